#include "toolkit/core/animation.h"

#include "toolkit/core/ref.h"
#include "toolkit/core/ui_app.h"
#include "toolkit/core/ui_clock.h"

namespace kova::toolkit {
namespace {

class CAnimationTicker final : public CUiEventHandler {
 public:
  void OnUiEvent(UiEventId, uint32_t) override;
};

constinit Singleton<CAnimationManager> Manager;
constinit Singleton<CAnimationTicker> Ticker;

void CAnimationTicker::OnUiEvent(UiEventId, uint32_t) { GetAnimationManager().OnEvent(); }

}  // namespace

CAnimationManager& GetAnimationManager() {
  CAnimationManager& manager = Manager.Get();
  if (!manager.registered_) {
    manager.registered_ = true;
    GetUiApp().RegisterEventHandler(&Ticker.Get(), UiEventId::kAnimate, 0);
  }
  return manager;
}

double EaseLinear(const AnimationRecord& record) { return record.progress; }
double EaseOutQuad(const AnimationRecord& record) { return record.progress * (2 - record.progress); }
double EaseInCubic(const AnimationRecord& record) { return record.progress * record.progress * record.progress; }

CAnimation::CAnimation(CAnimationClient* client, uint32_t tag, Easing easing)
    : easing_(easing), client_(client), tag_(tag) {
  record_.listener = this;
}

CAnimation::~CAnimation() { GetAnimationManager().Unregister(slot_); }

void CAnimation::Start() {
  CAnimationManager& manager = GetAnimationManager();
  record_.start_time = UiMilliseconds();
  record_.paused_at = 0;
  record_.running = true;
  ++record_.starts;
  if (record_.listener != nullptr) record_.listener->OnStarted(record_);
  slot_ = manager.Register(&record_, slot_);
  manager.RequestTick();
}

void CAnimation::Stop() {
  record_.running = false;
  if (record_.listener != nullptr) record_.listener->OnStopped(record_);
}

void CAnimation::OnStarted(AnimationRecord&) {
  if (client_ != nullptr) client_->OnAnimationStart(tag_);
}

void CAnimation::OnFinished(AnimationRecord&) {
  if (client_ != nullptr) client_->OnAnimationFinish(tag_);
}

void CAnimation::OnProgress(AnimationRecord& record) {
  if (client_ != nullptr) client_->AnimateStep(tag_, easing_ != nullptr ? easing_(record) : record.progress);
}

int32_t CAnimationManager::Register(AnimationRecord* record, int32_t current_slot) {
  if (current_slot >= 0 && current_slot < kSlots && slots_[current_slot] == record) return current_slot;
  for (int32_t slot = 0; slot < kSlots; ++slot) {
    if (slots_[slot] == nullptr) {
      slots_[slot] = record;
      return slot;
    }
  }
  return -1;
}

void CAnimationManager::RequestTick() {
  if (!running_) {
    running_ = true;
    GetUiApp().RequestEvent(UiEventId::kAnimate);
  }
}

int CAnimationManager::RunningCount() const {
  int count = 0;
  for (const AnimationRecord* record : slots_) count += record != nullptr && record->running ? 1 : 0;
  return count;
}

void CAnimationManager::OnEvent() {
  const uint64_t now = UiMilliseconds();
  // Each slot is read again before use: a listener may destroy its own animation or others.
  for (int slot = 0; slot < kSlots; ++slot) {
    AnimationRecord* record = slots_[slot];
    if (record == nullptr) continue;
    record->last_tick_time = now;
    if (!record->running) {
      if (record->paused_at == 0) record->paused_at = now;
      continue;
    }
    if (record->paused_at != 0) {
      record->start_time += now - record->paused_at;
      record->paused_at = 0;
    }
    const uint32_t elapsed = static_cast<uint32_t>(now - record->start_time);
    for (int i = 0; i < 5 && slots_[slot] == record; ++i) {
      if (record->key_times[i] != kNoKeyTime && elapsed >= record->key_times[i]) {
        record->key_times[i] = kNoKeyTime;
        record->listener->OnKeyTime(*record, i);
      }
    }
    if (slots_[slot] != record) continue;
    const uint64_t end = static_cast<uint64_t>(record->delay) + record->duration;
    if (elapsed < end) {
      // During the delay the animation rests at its starting point.
      const double raw = elapsed <= record->delay || record->duration == 0
                             ? 0.0
                             : static_cast<double>(elapsed - record->delay) / record->duration;
      record->progress = record->reverse ? 1.0 - raw : raw;
      record->listener->OnProgress(*record);
    } else {
      record->progress = record->reverse ? 0.0 : 1.0;
      record->listener->OnProgress(*record);
      if (slots_[slot] != record) continue;
      const uint32_t starts = record->starts;
      record->listener->OnFinished(*record);
      // A client that started the animation again from its finish has its new run.
      if (slots_[slot] != record || record->starts != starts) continue;
      if (record->auto_reverse) {
        record->reverse = !record->reverse;
        record->start_time = UiMilliseconds();
        record->listener->OnReversed(*record);
        if (slots_[slot] != record) continue;
      } else if (record->repeat) {
        record->start_time = UiMilliseconds();
      } else {
        record->running = false;
      }
    }
  }
  // Counted afterwards: a listener may have started an animation in a slot that the walk had passed.
  running_ = RunningCount() > 0;
  if (running_) GetUiApp().RequestEvent(UiEventId::kAnimate);
}

}  // namespace kova::toolkit
