#include "toolkit/core/drag.h"

#include <cmath>
#include <cstdlib>

#include "toolkit/core/ui_clock.h"
#include "toolkit/core/view.h"

namespace kova::toolkit {
namespace {

int32_t Clamp(int32_t value, std::optional<int32_t> low, std::optional<int32_t> high) {
  if (low && value < *low) value = *low;
  if (high && value > *high) value = *high;
  return value;
}

bool MovesX(DragAxis axis) { return axis != DragAxis::kVertical; }
bool MovesY(DragAxis axis) { return axis != DragAxis::kHorizontal; }

}  // namespace

// Move tracker -----------------------------------------------------------------------------------------------------

CDragTracker::~CDragTracker() { GetUiApp().RemovePointerListener(slot_, this); }

void CDragTracker::SetTarget(CView* view) { target_ = view; }

void CDragTracker::Press() {
  pressed_ = true;
  if (const CView* target = target_.get()) {
    const CUiApp& app = GetUiApp();
    press_x_ = app.pointer_x();
    press_y_ = app.pointer_y();
    offset_x_ = target->GetScreenX() - press_x_;
    offset_y_ = target->GetScreenY() - press_y_;
    if (slot_ < 0) slot_ = GetUiApp().AddPointerListener(this);
    active_ = true;
  }
  last_x_ = previous_x_ = GetUiApp().pointer_x();
  last_y_ = previous_y_ = GetUiApp().pointer_y();
  last_time_ = previous_time_ = ReadTimeStampCounter();
  ring_ = 0;
  sample_count_ = 0;
}

void CDragTracker::Move(int32_t x, int32_t y) {
  if (active_) {
    if (const Ref<CView> target = target_.lock()) {
      const CView* parent = target->GetParent();
      const int32_t parent_x = parent != nullptr ? parent->GetScreenX() : 0;
      const int32_t parent_y = parent != nullptr ? parent->GetScreenY() : 0;
      const int32_t new_x = Clamp(x + offset_x_ - parent_x, bounds_.min_x, bounds_.max_x);
      const int32_t new_y = Clamp(y + offset_y_ - parent_y, bounds_.min_y, bounds_.max_y);
      if (MovesX(axis_)) target->SetX(new_x);
      if (MovesY(axis_)) target->SetY(new_y);
    }
  }
  previous_x_ = last_x_;
  previous_y_ = last_y_;
  previous_time_ = last_time_;
  last_x_ = x;
  last_y_ = y;
  last_time_ = ReadTimeStampCounter();
  double elapsed_ms = static_cast<double>(TicksToNanoseconds(last_time_ - previous_time_)) / 1e6;
  if (elapsed_ms == 0) elapsed_ms = 1.0;
  samples_x_[ring_] = (last_x_ - previous_x_) * 1000.0 / elapsed_ms;
  samples_y_[ring_] = (last_y_ - previous_y_) * 1000.0 / elapsed_ms;
  ++sample_count_;
  ring_ = (ring_ + 1) % kSamples;
}

void CDragTracker::Release() {
  // The application's release and the control's both end the drag; the first one computes the velocity.
  if (!pressed_) return;
  pressed_ = false;
  if (slot_ >= 0) {
    GetUiApp().RemovePointerListener(slot_, this);
    slot_ = -1;
  }
  active_ = false;
  velocity_x_ = velocity_y_ = 0;
  const CUiApp& app = GetUiApp();
  const bool far =
      std::abs(app.pointer_x() - press_x_) > kFlingSlop || std::abs(app.pointer_y() - press_y_) > kFlingSlop;
  if (sample_count_ >= kSamples && far) {
    double sum_x = 0, sum_y = 0;
    for (int i = 0; i < kSamples; ++i) {
      sum_x += samples_x_[i];
      sum_y += samples_y_[i];
    }
    velocity_x_ = sum_x / 5.0;
    velocity_y_ = sum_y / 5.0;
  }
  sample_count_ = 0;
}

// Resize tracker ---------------------------------------------------------------------------------------------------

CResizeTracker::~CResizeTracker() { GetUiApp().RemovePointerListener(slot_, this); }

void CResizeTracker::SetLimits(std::optional<int32_t> min_width, std::optional<int32_t> min_height,
                               std::optional<int32_t> max_width, std::optional<int32_t> max_height) {
  min_width_ = min_width;
  min_height_ = min_height;
  max_width_ = max_width;
  max_height_ = max_height;
}

void CResizeTracker::Press() {
  const CView* target = target_.get();
  if (target == nullptr) return;
  press_x_ = GetUiApp().pointer_x();
  press_y_ = GetUiApp().pointer_y();
  press_width_ = target->GetWidth();
  press_height_ = target->GetHeight();
  if (slot_ < 0) slot_ = GetUiApp().AddPointerListener(this);
  active_ = true;
}

void CResizeTracker::Move(int32_t x, int32_t y) {
  if (!active_) return;
  const Ref<CView> target = target_.lock();
  if (!target) return;
  const int32_t width = Clamp(press_width_ + (x - press_x_), min_width_, max_width_);
  const int32_t height = Clamp(press_height_ + (y - press_y_), min_height_, max_height_);
  if (MovesX(axis_)) target->SetWidth(width);
  if (MovesY(axis_)) target->SetHeight(height);
}

void CResizeTracker::Release() {
  if (slot_ >= 0) {
    GetUiApp().RemovePointerListener(slot_, this);
    slot_ = -1;
  }
  active_ = false;
}

// Kinetic scroller -------------------------------------------------------------------------------------------------

CKineticScroller::CKineticScroller(DragAxis axis) : animation_(this, 0, EaseLinear), axis_(axis) {
  tracker_.SetAxis(axis);
}

void CKineticScroller::SetTarget(CView* view) {
  target_ = view;
  tracker_.SetTarget(view);
}

void CKineticScroller::Press() {
  animation_.Stop();
  tracker_.Press();
}

void CKineticScroller::Fling() {
  tracker_.Release();
  const auto vx = static_cast<int32_t>(tracker_.velocity_x());
  const auto vy = static_cast<int32_t>(tracker_.velocity_y());
  const bool none =
      (axis_ == DragAxis::kHorizontal && vx == 0) || (axis_ == DragAxis::kVertical && vy == 0) || (vx == 0 && vy == 0);
  const CView* target = target_.get();
  if (none || target == nullptr) return;
  const double tx = std::fabs(static_cast<double>(static_cast<float>(vx) / deceleration_));
  const double ty = std::fabs(static_cast<double>(static_cast<float>(vy) / deceleration_));
  const double t = std::max(std::max(tx, ty), 0.5);
  start_x_ = target->GetX();
  start_y_ = target->GetY();
  const double ax = vx < 0 ? -deceleration_ : deceleration_;
  const double ay = vy < 0 ? -deceleration_ : deceleration_;
  // Each axis comes to rest after its own time: v^2 / (2 x deceleration) beyond the start.
  stop_x_ = static_cast<int32_t>(vx * tx + start_x_ - ax * tx * tx * 0.5);
  stop_y_ = static_cast<int32_t>(vy * ty + start_y_ - ay * ty * ty * 0.5);
  if (snap_to_pages_) {
    if (page_width_ != 0) {
      const int32_t p = vx < 0 ? -page_width_ : page_width_;
      stop_x_ = ((stop_x_ + p / 2) / p) * p;
    }
    if (page_height_ != 0) {
      const int32_t p = vy < 0 ? -page_height_ : page_height_;
      stop_y_ = ((stop_y_ + p / 2) / p) * p;
    }
  }
  animation_.Stop();
  animation_.SetDuration(static_cast<uint32_t>(t * 1000.0));
  animation_.SetEasing(fling_easing_);
  animation_.Start();
}

void CKineticScroller::AnimateStep(uint32_t, double p) {
  const Ref<CView> target = target_.lock();
  if (!target) {
    animation_.Stop();
    return;
  }
  const int32_t x = Clamp(static_cast<int32_t>((stop_x_ - start_x_) * p + start_x_), bounds_.min_x, bounds_.max_x);
  const int32_t y = Clamp(static_cast<int32_t>((stop_y_ - start_y_) * p + start_y_), bounds_.min_y, bounds_.max_y);
  if (MovesX(axis_)) target->SetX(x);
  if (MovesY(axis_)) target->SetY(y);
}

}  // namespace kova::toolkit
