#include "toolkit/core/timer_manager.h"

#include "toolkit/core/element.h"
#include "toolkit/core/view.h"

namespace kova::toolkit {
namespace {
constinit Singleton<CTimerManager> Manager;
}  // namespace

CTimerManager& GetTimerManager() { return Manager.Get(); }

CTimerManager::CTimerManager() { slot_ = GetUiApp().AddPeriodicTimer(this, kTickMilliseconds); }

uint32_t CTimerManager::AddViewTimer(CView* view, int32_t ticks, uint32_t argument) {
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    ViewTimer& timer = view_timers_[slot];
    if (!timer.active || !timer.view) {
      timer = {true, WeakRef<CView>(view), ticks, ticks, argument};
      return slot;
    }
  }
  return kNoTimer;
}

uint32_t CTimerManager::AddCallbackTimer(CElement* target, int32_t ticks) {
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    CallbackTimer& timer = callback_timers_[slot];
    if (!timer.active || !timer.target) {
      timer = {true, WeakRef<CElement>(target), ticks, ticks};
      return kCallbackTimerBit | slot;
    }
  }
  return kNoTimer;
}

void CTimerManager::Release(uint32_t handle) {
  if (handle == kNoTimer) return;
  const uint32_t slot = handle & ~kCallbackTimerBit;
  if (slot >= kSlots) return;
  if ((handle & kCallbackTimerBit) != 0) {
    callback_timers_[slot] = {};
  } else {
    view_timers_[slot] = {};
  }
}

bool CTimerManager::IsActive(uint32_t handle) const {
  if (handle == kNoTimer) return false;
  const uint32_t slot = handle & ~kCallbackTimerBit;
  if (slot >= kSlots) return false;
  return (handle & kCallbackTimerBit) != 0 ? callback_timers_[slot].active && callback_timers_[slot].target
                                           : view_timers_[slot].active && view_timers_[slot].view;
}

void CTimerManager::Tick() {
  for (ViewTimer& timer : view_timers_) {
    if (!timer.active) continue;
    const Ref<CView> view = timer.view.lock();
    if (!view) {
      timer = {};
      continue;
    }
    if (--timer.counter != 0) continue;
    timer.counter = timer.reload;
    view->OnTimer(timer.argument);
  }
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    CallbackTimer& timer = callback_timers_[slot];
    if (!timer.active) continue;
    const Ref<CElement> target = timer.target.lock();
    if (!target) {
      timer = {};
      continue;
    }
    if (--timer.counter != 0) continue;
    timer.counter = timer.reload;
    target->OnCallbackTimer(kCallbackTimerBit | slot);
  }
}

}  // namespace kova::toolkit
