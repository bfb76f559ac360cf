#pragma once
// Events, timers and task priority levels over a virtual clock. Time moves only when a test advances it, when the
// code under test stalls, or while it waits for an event; the timer interrupt ticks every 10 ms of that time, as on
// the real firmware, and the time-stamp counter follows it.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/efi/system_table.h"

namespace kova::test {

inline constexpr efi::Guid kEventGroupExitBootServices = {
    0x27ABF055, 0xB1B8, 0x4C26, {0x80, 0x48, 0x74, 0x8F, 0x37, 0xBA, 0xA2, 0xDF}};
inline constexpr efi::Guid kEventGroupVirtualAddressChange = {
    0x13FA7698, 0xC831, 0x49C7, {0x87, 0xEA, 0x8F, 0x43, 0xFC, 0xC2, 0x51, 0x96}};
inline constexpr efi::Guid kEventGroupReadyToBoot = {
    0x7CE88FB3, 0x4BD7, 0x4679, {0x87, 0xA8, 0xA8, 0xD8, 0xDE, 0xE5, 0x0D, 0x2B}};

class Events {
 public:
  // In the firmware's unit of 100 ns.
  static constexpr uint64_t kTick = 100'000;
  static constexpr uint64_t kDefaultTscHz = 2'100'000'000;

  Events() = default;
  Events(const Events&) = delete;
  Events& operator=(const Events&) = delete;

  // The boot services.
  efi::Tpl RaiseTpl(efi::Tpl new_tpl);
  void RestoreTpl(efi::Tpl old_tpl);
  Status CreateEvent(uint32_t type, efi::Tpl notify_tpl, efi::EventNotify notify, const void* context,
                     const efi::Guid* group, efi::Event* event);
  Status SetTimer(efi::Event event, efi::TimerDelay type, uint64_t trigger_time);
  Status WaitForEvent(uint64_t count, efi::Event* events, uint64_t* index);
  Status SignalEvent(efi::Event event);
  Status CloseEvent(efi::Event event);
  Status CheckEvent(efi::Event event);
  Status Stall(uint64_t microseconds);

  // The clock, for tests. Timers due on the way fire at their ticks, and so do the actions scheduled with At().
  void AdvanceTime(uint64_t milliseconds) { AdvanceBy(milliseconds * 10'000); }
  uint64_t now() const { return now_; }  // 100 ns units since power-on
  uint64_t NowMilliseconds() const { return now_ / 10'000; }
  // Runs `action` at the first tick at or after `milliseconds` from now, at the TPL that the tick finds (later, when
  // the TPL holds timers off); a test scripts input this way while the code under test waits.
  void At(uint64_t milliseconds_from_now, std::function<void()> action);
  // Called when WaitForEvent would wait with nothing armed that could end it; returns whether it did something.
  // Without one (or when it does nothing) the wait would hang the machine, so the test stops with a message.
  void SetIdleHandler(std::function<bool()> handler) { idle_ = std::move(handler); }

  // The time-stamp counter of the hardware seam. Each read lets `SetTscReadCost` of time pass (1 us unless set), so
  // that code which spins on the counter sees it move, as it would on the machine.
  uint64_t ReadTsc();
  void SetTscReadCost(uint64_t nanoseconds) { tsc_read_cost_ = nanoseconds / 100; }
  // Virtual time past this limit means a loop under test never ends: the test stops with a message, rather than
  // hang until the test runner's time-out. One hour unless set.
  void SetTimeLimit(uint64_t milliseconds) { time_limit_ = milliseconds * 10'000; }
  uint64_t tsc_frequency() const { return tsc_hz_; }

  // For the other parts of the test firmware.
  void SignalGroup(const efi::Guid& group);
  bool IsEvent(efi::Event event) const { return events_.count(event) != 0; }
  void OnClose(std::function<void(efi::Event)> listener) { close_listeners_.push_back(std::move(listener)); }
  efi::Tpl current_tpl() const { return current_; }
  size_t event_count() const { return events_.size(); }
  // Faults of the code under test: TPL misuse, waits that could never end.
  const std::vector<std::string>& faults() const { return faults_; }

 private:
  struct Record {
    uint32_t type = 0;
    efi::Tpl tpl = 0;
    efi::EventNotify notify = nullptr;
    void* context = nullptr;
    std::optional<efi::Guid> group;
    bool signaled = false;
    bool queued = false;
    // Timer: armed when due is set.
    std::optional<uint64_t> due;
    uint64_t period = 0;
    uint64_t timer_sequence = 0;
  };
  struct Scheduled {
    uint64_t due;
    uint64_t sequence;
    std::function<void()> action;
  };

  Record* Find(efi::Event event);
  void Signal(efi::Event event, Record& record);
  void SignalOne(efi::Event event, Record& record);
  void Queue(efi::Event event, Record& record);
  void DispatchAbove(efi::Tpl tpl);
  void AdvanceBy(uint64_t units);
  void Tick();
  void CheckTimers();
  void RunDueActions();
  bool SomethingArmed() const;
  void Fault(std::string text) { faults_.push_back(std::move(text)); }

  std::map<efi::Event, std::unique_ptr<Record>> events_;
  // Pending notifications for each TPL, in the order they were signalled.
  std::map<efi::Tpl, std::deque<efi::Event>> pending_;
  std::vector<Scheduled> scheduled_;
  std::vector<std::function<void(efi::Event)>> close_listeners_;
  std::function<bool()> idle_;
  efi::Tpl current_ = efi::kTplApplication;
  uint64_t now_ = 0;
  uint64_t last_tick_ = 0;
  bool timer_check_pending_ = false;
  uint64_t sequence_ = 0;
  uint64_t tsc_hz_ = kDefaultTscHz;
  uint64_t tsc_read_cost_ = 10;
  uint64_t time_limit_ = 3600ull * 10'000'000;
  std::vector<std::string> faults_;
};

}  // namespace kova::test
