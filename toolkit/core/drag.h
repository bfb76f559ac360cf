#pragma once
// Pointer gadgets that controls embed: a move tracker (a view follows the pointer, and the pointer's velocity is
// sampled), a resize tracker, and a kinetic scroller (drag, then fling with constant deceleration). Between press and
// release a tracker holds one of the application's pointer-listener slots and leaves it when released or destroyed.

#include <array>
#include <cstdint>
#include <optional>

#include "toolkit/core/animation.h"
#include "toolkit/core/ref.h"
#include "toolkit/core/ui_app.h"

namespace kova::toolkit {

class CView;

enum class DragAxis : uint32_t { kHorizontal = 0, kVertical = 1, kBoth = 2 };

struct DragBounds {
  std::optional<int32_t> min_x, min_y, max_x, max_y;
};

class CDragTracker final : public CPointerListener {
 public:
  static constexpr int kSamples = 5;
  // A release closer than this to the press on both axes is no fling.
  static constexpr int32_t kFlingSlop = 10;

  CDragTracker() = default;
  ~CDragTracker();
  CDragTracker(const CDragTracker&) = delete;
  CDragTracker& operator=(const CDragTracker&) = delete;

  void SetTarget(CView* view);
  void SetAxis(DragAxis axis) { axis_ = axis; }
  void SetBounds(const DragBounds& bounds) { bounds_ = bounds; }

  void Press();
  void Release();
  void Move(int32_t x, int32_t y) override;
  void LeftUp(int32_t, int32_t) override { Release(); }

  bool IsActive() const { return active_; }
  int slot() const { return slot_; }
  // Average pixels per second over the last five moves, set by the release.
  double velocity_x() const { return velocity_x_; }
  double velocity_y() const { return velocity_y_; }

 private:
  bool active_ = false;
  bool pressed_ = false;
  WeakRef<CView> target_;
  DragAxis axis_ = DragAxis::kBoth;
  DragBounds bounds_;
  int32_t press_x_ = 0, press_y_ = 0;
  int32_t offset_x_ = 0, offset_y_ = 0;
  int slot_ = -1;
  uint64_t previous_time_ = 0, last_time_ = 0;
  int32_t previous_x_ = 0, previous_y_ = 0, last_x_ = 0, last_y_ = 0;
  std::array<double, kSamples> samples_x_{}, samples_y_{};
  int ring_ = 0;
  int sample_count_ = 0;
  double velocity_x_ = 0, velocity_y_ = 0;
};

class CResizeTracker final : public CPointerListener {
 public:
  CResizeTracker() = default;
  ~CResizeTracker();
  CResizeTracker(const CResizeTracker&) = delete;
  CResizeTracker& operator=(const CResizeTracker&) = delete;

  void SetTarget(CView* view) { target_ = view; }
  void SetAxis(DragAxis axis) { axis_ = axis; }
  void SetLimits(std::optional<int32_t> min_width, std::optional<int32_t> min_height, std::optional<int32_t> max_width,
                 std::optional<int32_t> max_height);

  void Press();
  void Release();
  void Move(int32_t x, int32_t y) override;
  void LeftUp(int32_t, int32_t) override { Release(); }
  bool IsActive() const { return active_; }

 private:
  bool active_ = false;
  WeakRef<CView> target_;
  DragAxis axis_ = DragAxis::kBoth;
  std::optional<int32_t> min_width_, min_height_, max_width_, max_height_;
  int32_t press_x_ = 0, press_y_ = 0;
  int32_t press_width_ = 0, press_height_ = 0;
  int slot_ = -1;
};

class CKineticScroller final : public CAnimationClient {
 public:
  static constexpr float kDeceleration = 1400.0f;  // pixels per second squared

  explicit CKineticScroller(DragAxis axis = DragAxis::kBoth);

  void SetTarget(CView* view);
  void SetBounds(const DragBounds& bounds) { bounds_ = bounds; }
  void SetPageSize(int32_t width, int32_t height) {
    page_width_ = width;
    page_height_ = height;
  }

  void Press();
  // The release: flings with the pointer's velocity when it moved fast and far enough.
  void Fling();
  void AnimateStep(uint32_t tag, double eased_progress) override;

  bool IsFlinging() const { return animation_.IsRunning(); }
  int32_t stop_x() const { return stop_x_; }
  int32_t stop_y() const { return stop_y_; }
  uint32_t duration() const { return animation_.record().duration; }
  CDragTracker& tracker() { return tracker_; }

 private:
  CDragTracker tracker_;
  CAnimation animation_;
  WeakRef<CView> target_;
  DragAxis axis_;
  float deceleration_ = kDeceleration;
  DragBounds bounds_;
  int32_t start_x_ = 0, start_y_ = 0, stop_x_ = 0, stop_y_ = 0;
  bool snap_to_pages_ = true;
  int32_t page_width_ = 0, page_height_ = 0;
  Easing fling_easing_ = EaseOutQuad;
};

}  // namespace kova::toolkit
