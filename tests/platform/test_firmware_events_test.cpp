// Timers, notifications and TPLs of the test firmware, whose order host tests rely on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

std::vector<std::string>* g_log = nullptr;

void EFIAPI Record(efi::Event, void* context) { g_log->push_back(static_cast<const char*>(context)); }

TEST(TestFirmwareEvents, TimersFireAtTicksInTheOrderOfTheirTriggerTimes) {
  TestFirmware firmware;
  auto* bs = firmware.boot_services();
  std::vector<std::string> log;
  g_log = &log;
  efi::Event late, early, periodic, same;
  ASSERT_EQ(bs->create_event(efi::kEvtTimer | efi::kEvtNotifySignal, efi::kTplCallback, Record,
                             const_cast<char*>("late"), &late),
            Status::kSuccess);
  ASSERT_EQ(bs->create_event(efi::kEvtTimer | efi::kEvtNotifySignal, efi::kTplCallback, Record,
                             const_cast<char*>("early"), &early),
            Status::kSuccess);
  ASSERT_EQ(bs->create_event(efi::kEvtTimer | efi::kEvtNotifySignal, efi::kTplNotify, Record, const_cast<char*>("tick"),
                             &periodic),
            Status::kSuccess);
  ASSERT_EQ(bs->create_event(efi::kEvtTimer | efi::kEvtNotifySignal, efi::kTplCallback, Record,
                             const_cast<char*>("same"), &same),
            Status::kSuccess);
  bs->set_timer(late, efi::TimerDelay::kRelative, 250'000);   // 25 ms: the tick at 30 ms
  bs->set_timer(early, efi::TimerDelay::kRelative, 150'000);  // 15 ms: the tick at 20 ms
  bs->set_timer(same, efi::TimerDelay::kRelative, 200'000);   // 20 ms: also the tick at 20 ms, set later
  bs->set_timer(periodic, efi::TimerDelay::kPeriodic, 200'000);

  firmware.AdvanceTime(9);
  EXPECT_TRUE(log.empty());
  firmware.AdvanceTime(21);
  // At the 20 ms tick the notify-level timer runs before the two callback-level ones, which keep their order.
  EXPECT_EQ(log, (std::vector<std::string>{"tick", "early", "same", "late"}));
  log.clear();
  // Held at TPL_NOTIFY, the callback-level notifications wait for RestoreTPL; the notify-level one does not.
  bs->set_timer(early, efi::TimerDelay::kRelative, 0);
  const efi::Tpl old = bs->raise_tpl(efi::kTplNotify);
  firmware.AdvanceTime(10);
  EXPECT_TRUE(log.empty());
  bs->restore_tpl(old);
  EXPECT_EQ(log, (std::vector<std::string>{"tick", "early"}));
  for (efi::Event e : {late, early, periodic, same}) bs->close_event(e);
}

TEST(TestFirmwareEvents, StallAdvancesTheClockAndTheCounter) {
  TestFirmware firmware;
  auto* bs = firmware.boot_services();
  firmware.events().SetTscReadCost(0);
  const uint64_t before = firmware.events().ReadTsc();
  bs->stall(1000);
  EXPECT_EQ(firmware.events().ReadTsc() - before, Events::kDefaultTscHz / 1000);
  EXPECT_EQ(firmware.events().NowMilliseconds(), 1u);
}

TEST(TestFirmwareEvents, WaitForEventSleepsUntilATimerAndRefusesHigherTpls) {
  TestFirmware firmware;
  auto* bs = firmware.boot_services();
  efi::Event timer;
  ASSERT_EQ(bs->create_event(efi::kEvtTimer, 0, nullptr, nullptr, &timer), Status::kSuccess);
  bs->set_timer(timer, efi::TimerDelay::kRelative, 5'000'000);
  uint64_t index = 9;
  EXPECT_EQ(bs->wait_for_event(1, &timer, &index), Status::kSuccess);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(firmware.events().NowMilliseconds(), 500u);
  const efi::Tpl old = bs->raise_tpl(efi::kTplCallback);
  EXPECT_EQ(bs->wait_for_event(1, &timer, &index), Status::kUnsupported);
  bs->restore_tpl(old);
  bs->close_event(timer);
}

TEST(TestFirmwareEventsDeathTest, ALoopThatNeverEndsStopsAtTheTimeLimit) {
  EXPECT_DEATH(
      {
        TestFirmware firmware;
        firmware.events().SetTimeLimit(1000);
        for (;;) firmware.events().ReadTsc();
      },
      "does not end");
  EXPECT_DEATH(
      {
        TestFirmware firmware;
        uint64_t index = 0;
        firmware.boot_services()->wait_for_event(1, &firmware.system_table()->con_in->wait_for_key, &index);
      },
      "wait forever");
}

TEST(TestFirmwareEvents, SignallingOneEventOfAGroupSignalsAll) {
  TestFirmware firmware;
  auto* bs = firmware.boot_services();
  std::vector<std::string> log;
  g_log = &log;
  constexpr efi::Guid kGroup = {0x11112222, 0x3333, 0x4444, {5, 5, 6, 6, 7, 7, 8, 8}};
  efi::Event a, b;
  ASSERT_EQ(bs->create_event_ex(efi::kEvtNotifySignal, efi::kTplCallback, Record, "a", &kGroup, &a), Status::kSuccess);
  ASSERT_EQ(bs->create_event_ex(efi::kEvtNotifySignal, efi::kTplNotify, Record, "b", &kGroup, &b), Status::kSuccess);
  bs->signal_event(a);
  EXPECT_EQ(log, (std::vector<std::string>{"b", "a"}));
  bs->close_event(a);
  bs->close_event(b);
}

TEST(TestFirmwarePool, LeaksAndDoubleFreesAreFound) {
  TestFirmware firmware;
  auto* bs = firmware.boot_services();
  void* kept = nullptr;
  void* freed = nullptr;
  ASSERT_EQ(bs->allocate_pool(efi::MemoryType::kBootServicesData, 10, &kept), Status::kSuccess);
  ASSERT_EQ(bs->allocate_pool(efi::MemoryType::kBootServicesData, 10, &freed), Status::kSuccess);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(kept) % 8, 0u);
  EXPECT_EQ(bs->free_pool(freed), Status::kSuccess);
  EXPECT_EQ(bs->free_pool(freed), Status::kInvalidParameter);
  ASSERT_EQ(firmware.pool().faults().size(), 1u);
  EXPECT_NE(firmware.pool().faults()[0].find("freed twice"), std::string::npos);
  EXPECT_EQ(firmware.pool().DescribeLeaks().size(), 1u);
  firmware.pool().FailAllocation(2);
  void* first = nullptr;
  void* second = nullptr;
  EXPECT_EQ(bs->allocate_pool(efi::MemoryType::kBootServicesData, 1, &first), Status::kSuccess);
  EXPECT_EQ(bs->allocate_pool(efi::MemoryType::kBootServicesData, 1, &second), Status::kOutOfResources);
  bs->free_pool(first);
  bs->free_pool(kept);
  firmware.pool().Acknowledge();
}

}  // namespace
}  // namespace kova::test
