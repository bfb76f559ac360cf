#pragma once
// Timers counted in 100 ms ticks: view timers call a view's OnTimer, callback timers an element's OnCallbackTimer.
// Both hold their targets weakly, so a destroyed target simply ends its timer.

#include <array>
#include <cstdint>

#include "toolkit/core/ref.h"
#include "toolkit/core/ui_app.h"

namespace kova::toolkit {

class CElement;
class CView;

inline constexpr uint32_t kNoTimer = 0xFFFFFFFF;
inline constexpr uint32_t kCallbackTimerBit = 0x80000000;

class CTimerManager final : public CPeriodicTimer {
 public:
  static constexpr int kSlots = 64;
  static constexpr int32_t kTickMilliseconds = 100;

  CTimerManager();

  // The slot index, or kNoTimer when all 64 are active.
  uint32_t AddViewTimer(CView* view, int32_t ticks, uint32_t argument);
  // kCallbackTimerBit + the slot index, or kNoTimer when all 64 are active.
  uint32_t AddCallbackTimer(CElement* target, int32_t ticks);
  // Stops a timer by its handle; kNoTimer and unknown handles are ignored.
  void Release(uint32_t handle);
  bool IsActive(uint32_t handle) const;

  void Tick() override;

 private:
  struct ViewTimer {
    bool active = false;
    WeakRef<CView> view;
    int32_t reload = 0;
    int32_t counter = 0;
    uint32_t argument = 0;
  };
  struct CallbackTimer {
    bool active = false;
    WeakRef<CElement> target;
    int32_t reload = 0;
    int32_t counter = 0;
  };
  std::array<ViewTimer, kSlots> view_timers_;
  std::array<CallbackTimer, kSlots> callback_timers_;
  int slot_ = -1;
};

CTimerManager& GetTimerManager();

}  // namespace kova::toolkit
