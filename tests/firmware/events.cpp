#include "tests/firmware/events.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace kova::test {
namespace {

constexpr uint32_t kKnownTypeBits = efi::kEvtTimer | efi::kEvtRuntime | efi::kEvtNotifyWait | efi::kEvtNotifySignal;
// The timer interrupt checks the timer list at this level; code at or above it holds timers off.
constexpr efi::Tpl kTimerCheckTpl = efi::kTplHighLevel - 1;

}  // namespace

Events::Record* Events::Find(efi::Event event) {
  const auto found = events_.find(event);
  return found == events_.end() ? nullptr : found->second.get();
}

efi::Tpl Events::RaiseTpl(efi::Tpl new_tpl) {
  const efi::Tpl old = current_;
  if (new_tpl < current_ || new_tpl > efi::kTplHighLevel) {
    char line[96];
    std::snprintf(line, sizeof(line), "RaiseTPL(%lu) at TPL %lu", static_cast<unsigned long>(new_tpl),
                  static_cast<unsigned long>(current_));
    Fault(line);
    if (new_tpl > efi::kTplHighLevel) return old;
  }
  current_ = std::max(current_, new_tpl);
  return old;
}

void Events::RestoreTpl(efi::Tpl old_tpl) {
  if (old_tpl > current_) {
    char line[96];
    std::snprintf(line, sizeof(line), "RestoreTPL(%lu) at TPL %lu", static_cast<unsigned long>(old_tpl),
                  static_cast<unsigned long>(current_));
    Fault(line);
    return;
  }
  const bool tick_pending = old_tpl < kTimerCheckTpl && timer_check_pending_;
  if (tick_pending) {
    current_ = kTimerCheckTpl;
    timer_check_pending_ = false;
    CheckTimers();
  }
  DispatchAbove(old_tpl);
  current_ = old_tpl;
  if (tick_pending) RunDueActions();
}

Status Events::CreateEvent(uint32_t type, efi::Tpl notify_tpl, efi::EventNotify notify, const void* context,
                           const efi::Guid* group, efi::Event* event) {
  if (event == nullptr) return Status::kInvalidParameter;
  std::optional<efi::Guid> event_group;
  if (group != nullptr) event_group = *group;
  // The two special signal types name their groups by type; with an explicit group they are refused.
  if (type == efi::kEvtSignalExitBootServices || type == efi::kEvtSignalVirtualAddressChange) {
    if (group != nullptr) return Status::kInvalidParameter;
    event_group =
        type == efi::kEvtSignalExitBootServices ? kEventGroupExitBootServices : kEventGroupVirtualAddressChange;
  } else if ((type & ~kKnownTypeBits) != 0) {
    return Status::kInvalidParameter;
  }
  const uint32_t notify_bits = type & (efi::kEvtNotifyWait | efi::kEvtNotifySignal);
  if (notify_bits == (efi::kEvtNotifyWait | efi::kEvtNotifySignal)) return Status::kInvalidParameter;
  if (notify_bits != 0) {
    if (notify == nullptr || notify_tpl <= efi::kTplApplication || notify_tpl >= efi::kTplHighLevel) {
      return Status::kInvalidParameter;
    }
  }
  auto record = std::make_unique<Record>();
  record->type = type;
  record->tpl = notify_tpl;
  record->notify = notify_bits != 0 ? notify : nullptr;
  record->context = const_cast<void*>(context);
  record->group = event_group;
  efi::Event handle = record.get();
  events_[handle] = std::move(record);
  *event = handle;
  return Status::kSuccess;
}

Status Events::SetTimer(efi::Event event, efi::TimerDelay type, uint64_t trigger_time) {
  Record* record = Find(event);
  if (record == nullptr || (record->type & efi::kEvtTimer) == 0) return Status::kInvalidParameter;
  switch (type) {
    case efi::TimerDelay::kCancel:
      record->due.reset();
      return Status::kSuccess;
    case efi::TimerDelay::kRelative:
      record->period = 0;
      break;
    case efi::TimerDelay::kPeriodic:
      // A period of 0 signals on every tick.
      record->period = trigger_time == 0 ? kTick : trigger_time;
      break;
    default:
      return Status::kInvalidParameter;
  }
  record->due = now_ + trigger_time;
  record->timer_sequence = ++sequence_;
  return Status::kSuccess;
}

Status Events::SignalEvent(efi::Event event) {
  Record* record = Find(event);
  if (record == nullptr) return Status::kInvalidParameter;
  const efi::Tpl old = RaiseTpl(efi::kTplHighLevel);
  Signal(event, *record);
  RestoreTpl(old);
  return Status::kSuccess;
}

void Events::SignalGroup(const efi::Guid& group) {
  const efi::Tpl old = RaiseTpl(efi::kTplHighLevel);
  for (auto& [handle, record] : events_) {
    if (record->group == group) SignalOne(handle, *record);
  }
  RestoreTpl(old);
}

void Events::Signal(efi::Event event, Record& record) {
  if (record.group) {
    const efi::Guid group = *record.group;
    for (auto& [handle, member] : events_) {
      if (member->group == group) SignalOne(handle, *member);
    }
    return;
  }
  SignalOne(event, record);
}

void Events::SignalOne(efi::Event event, Record& record) {
  if (record.signaled) return;
  record.signaled = true;
  if ((record.type & efi::kEvtNotifySignal) != 0) Queue(event, record);
}

void Events::Queue(efi::Event event, Record& record) {
  if (record.queued) return;
  record.queued = true;
  pending_[record.tpl].push_back(event);
}

void Events::DispatchAbove(efi::Tpl tpl) {
  for (;;) {
    auto level = pending_.rbegin();
    while (level != pending_.rend() && level->second.empty()) ++level;
    if (level == pending_.rend() || level->first <= tpl) return;
    const efi::Tpl notify_tpl = level->first;
    const efi::Event event = level->second.front();
    level->second.pop_front();
    Record* record = Find(event);
    if (record == nullptr) continue;
    record->queued = false;
    // A signal-type event is reset as its notification runs, so that it can be signalled again from within.
    if ((record->type & efi::kEvtNotifySignal) != 0) record->signaled = false;
    current_ = notify_tpl;
    record->notify(event, record->context);
    if (current_ != notify_tpl) {
      Fault("a notify function returned at another TPL than it was called at");
      current_ = notify_tpl;
    }
  }
}

Status Events::CloseEvent(efi::Event event) {
  const auto found = events_.find(event);
  if (found == events_.end()) return Status::kInvalidParameter;
  for (auto& [tpl, queue] : pending_) queue.erase(std::remove(queue.begin(), queue.end(), event), queue.end());
  events_.erase(found);
  for (const auto& listener : close_listeners_) listener(event);
  return Status::kSuccess;
}

Status Events::CheckEvent(efi::Event event) {
  Record* record = Find(event);
  if (record == nullptr || (record->type & efi::kEvtNotifySignal) != 0) return Status::kInvalidParameter;
  if (!record->signaled && (record->type & efi::kEvtNotifyWait) != 0) {
    const efi::Tpl old = RaiseTpl(efi::kTplHighLevel);
    Queue(event, *record);
    RestoreTpl(old);
    record = Find(event);
    if (record == nullptr) return Status::kInvalidParameter;
  }
  if (!record->signaled) return Status::kNotReady;
  record->signaled = false;
  return Status::kSuccess;
}

Status Events::WaitForEvent(uint64_t count, efi::Event* events, uint64_t* index) {
  if (count == 0 || events == nullptr || index == nullptr) return Status::kInvalidParameter;
  if (current_ != efi::kTplApplication) return Status::kUnsupported;
  for (;;) {
    for (uint64_t i = 0; i < count; ++i) {
      const Status status = CheckEvent(events[i]);
      if (status != Status::kNotReady) {
        *index = i;
        return status;
      }
    }
    if (!SomethingArmed()) {
      if (idle_ && idle_()) continue;
      // On the machine this is a hang; here the test stops at once and says why.
      std::fprintf(stderr,
                   "test firmware: WaitForEvent would wait forever: no timer or scheduled action is armed and no idle "
                   "handler did anything\n");
      std::abort();
    }
    // Sleep until the next tick, as the processor would halt until the timer interrupt.
    AdvanceBy(kTick - now_ % kTick);
  }
}

Status Events::Stall(uint64_t microseconds) {
  AdvanceBy(microseconds * 10);
  return Status::kSuccess;
}

void Events::At(uint64_t milliseconds_from_now, std::function<void()> action) {
  scheduled_.push_back({now_ + milliseconds_from_now * 10'000, ++sequence_, std::move(action)});
}

uint64_t Events::ReadTsc() {
  AdvanceBy(tsc_read_cost_);
  return static_cast<uint64_t>(static_cast<unsigned __int128>(now_) * tsc_hz_ / 10'000'000);
}

bool Events::SomethingArmed() const {
  if (!scheduled_.empty()) return true;
  return std::any_of(events_.begin(), events_.end(), [](const auto& entry) { return entry.second->due.has_value(); });
}

void Events::AdvanceBy(uint64_t units) {
  const uint64_t target = now_ + units;
  if (target > time_limit_) {
    std::fprintf(stderr,
                 "test firmware: the virtual clock passed its limit of %llu ms; a loop under test does not end\n",
                 static_cast<unsigned long long>(time_limit_ / 10'000));
    std::abort();
  }
  while (last_tick_ + kTick <= target) {
    last_tick_ += kTick;
    now_ = last_tick_;
    Tick();
  }
  now_ = target;
}

void Events::Tick() {
  if (current_ >= kTimerCheckTpl) {
    timer_check_pending_ = true;
    return;
  }
  RunDueActions();
  const efi::Tpl old = current_;
  current_ = kTimerCheckTpl;
  CheckTimers();
  RestoreTpl(old);
}

void Events::RunDueActions() {
  // They stand for the world outside (a key pressed, a drive plugged in) and run at the TPL the tick found, before
  // the timer list is walked.
  std::vector<Scheduled> due_actions;
  for (auto it = scheduled_.begin(); it != scheduled_.end();) {
    if (it->due <= now_) {
      due_actions.push_back(std::move(*it));
      it = scheduled_.erase(it);
    } else {
      ++it;
    }
  }
  std::sort(due_actions.begin(), due_actions.end(), [](const Scheduled& a, const Scheduled& b) {
    return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
  });
  for (auto& scheduled : due_actions) scheduled.action();
}

void Events::CheckTimers() {
  // Timers fire in the order of their trigger times; equal ones in the order they were set.
  std::vector<std::pair<efi::Event, Record*>> expired;
  for (auto& [handle, record] : events_) {
    if (record->due && *record->due <= now_) expired.emplace_back(handle, record.get());
  }
  std::sort(expired.begin(), expired.end(), [](const auto& a, const auto& b) {
    return *a.second->due != *b.second->due ? *a.second->due < *b.second->due
                                            : a.second->timer_sequence < b.second->timer_sequence;
  });
  for (auto& [handle, record] : expired) {
    if (record->period != 0) {
      uint64_t next = *record->due + record->period;
      if (next <= now_) next = now_ + record->period;
      record->due = next;
    } else {
      record->due.reset();
    }
    Signal(handle, *record);
  }
}

}  // namespace kova::test
