#pragma once
// Owners of firmware events: ScopedEvent closes its event when it goes, TimerEvent adds the timer calls. Timer
// periods are in the firmware's unit of 100 ns; the helpers take milliseconds.

#include <cstdint>
#include <utility>

#include "common/result.h"
#include "platform/efi/system_table.h"

namespace kova {

inline constexpr uint64_t kTimerUnitsPerMillisecond = 10'000;

class ScopedEvent {
 public:
  // `type` is a set of kEvt* flags; notify may be null for events that are only waited on or checked.
  static Result<ScopedEvent> Create(uint32_t type, efi::Tpl notify_tpl = efi::kTplCallback,
                                    efi::EventNotify notify = nullptr, void* context = nullptr);
  // An event in a group (ready to boot, exit boot services...), signalled with the group.
  static Result<ScopedEvent> CreateInGroup(const efi::Guid& group, efi::Tpl notify_tpl, efi::EventNotify notify,
                                           void* context = nullptr, uint32_t type = efi::kEvtNotifySignal);

  ScopedEvent() = default;
  explicit ScopedEvent(efi::Event event) : event_(event) {}
  ScopedEvent(ScopedEvent&& other) noexcept : event_(std::exchange(other.event_, nullptr)) {}
  ScopedEvent& operator=(ScopedEvent&& other) noexcept;
  ScopedEvent(const ScopedEvent&) = delete;
  ScopedEvent& operator=(const ScopedEvent&) = delete;
  ~ScopedEvent() { Close(); }

  efi::Event get() const { return event_; }
  explicit operator bool() const { return event_ != nullptr; }

  Status Signal() const;
  // kSuccess (and the signal taken) when signalled, kNotReady when not.
  Status Check() const;
  // Waits until the event is signalled; only at TPL_APPLICATION.
  Status Wait() const;

  void Close();
  efi::Event Release() { return std::exchange(event_, nullptr); }

 private:
  efi::Event event_ = nullptr;
};

class TimerEvent {
 public:
  // Without a notify function the timer is checked or waited on; with one, it calls it at notify_tpl.
  static Result<TimerEvent> Create(efi::EventNotify notify = nullptr, void* context = nullptr,
                                   efi::Tpl notify_tpl = efi::kTplCallback);

  TimerEvent() = default;

  Status SetPeriodic(uint64_t units_of_100ns) const { return Set(efi::TimerDelay::kPeriodic, units_of_100ns); }
  Status SetRelative(uint64_t units_of_100ns) const { return Set(efi::TimerDelay::kRelative, units_of_100ns); }
  Status SetPeriodicMilliseconds(uint64_t ms) const { return SetPeriodic(ms * kTimerUnitsPerMillisecond); }
  Status SetRelativeMilliseconds(uint64_t ms) const { return SetRelative(ms * kTimerUnitsPerMillisecond); }
  Status Cancel() const { return Set(efi::TimerDelay::kCancel, 0); }

  efi::Event get() const { return event_.get(); }
  explicit operator bool() const { return static_cast<bool>(event_); }
  Status Check() const { return event_.Check(); }
  Status Wait() const { return event_.Wait(); }
  void Close() { event_.Close(); }

 private:
  explicit TimerEvent(ScopedEvent event) : event_(std::move(event)) {}
  Status Set(efi::TimerDelay type, uint64_t trigger_time) const;

  ScopedEvent event_;
};

}  // namespace kova
