// What the board keeps across starts for the power-on flow: the user's setup timeout, and the record of a failed
// start that asks the user whether to enter setup.
#include <gtest/gtest.h>

#include <optional>

#include "board/setup_timeout.h"
#include "board/start_failure.h"
#include "engine/store/named_event.h"
#include "platform/board/post_failure.h"
#include "platform/efi/guids.h"
#include "platform/efi/simple_text_input.h"
#include "platform/protocol.h"
#include "platform/variable.h"
#include "tests/firmware/test_firmware.h"

namespace kova::board {
namespace {

constexpr efi::Guid kBoardSettingsGuid = {0x6B8E2F15, 0x3C4A, 0x4D71, {0x9E, 0x02, 0x5A, 0x1B, 0xC7, 0x38, 0xE4, 0x90}};

std::optional<uint16_t> Timeout() {
  const auto value = ReadVariableAs<uint16_t>(u"Timeout", efi::kGlobalVariableGuid);
  return value ? std::optional<uint16_t>(*value) : std::nullopt;
}

TEST(SetupTimeout, TheSavedValueComesBackOverTheFirmwaresZero) {
  const struct {
    std::optional<uint16_t> kept;
    std::optional<uint16_t> restored;
  } cases[] = {
      {std::nullopt, std::nullopt},  // never saved: the flow's own rule (10 s, written back) applies
      {3, 3},
      {0, 0},  // a 0 that the user saved means no wait
      {0xFFFF, 0xFFFF},
  };
  for (const auto& c : cases) {
    test::TestFirmware firmware;
    // What the firmware's own boot manager leaves at every start.
    ASSERT_EQ(WriteVariableAs<uint16_t>(u"Timeout", efi::kGlobalVariableGuid, kVariableNonVolatileAccess, 0),
              Status::kSuccess);
    if (c.kept) {
      ASSERT_EQ(WriteVariableAs<uint16_t>(u"KovaSetupTimeout", kBoardSettingsGuid, kVariableNonVolatileAccess, *c.kept),
                Status::kSuccess);
    }
    EXPECT_EQ(RestoreSetupTimeout(), Status::kSuccess);
    EXPECT_EQ(Timeout(), c.restored);
  }
}

TEST(SetupTimeout, ASaveOfSetupKeepsTheTimeoutForTheNextStart) {
  test::TestFirmware firmware;
  ASSERT_EQ(WatchSetupTimeout(), Status::kSuccess);
  ASSERT_EQ(WriteVariableAs<uint16_t>(u"Timeout", efi::kGlobalVariableGuid, kVariableNonVolatileAccess, 5),
            Status::kSuccess);
  engine::SignalNamedEvent(engine::kAfterSaveEventGuid);
  EXPECT_EQ(ReadVariableAs<uint16_t>(u"KovaSetupTimeout", kBoardSettingsGuid).value_or(0), 5);

  // The next start: the firmware writes 0, the board puts 5 back.
  ASSERT_EQ(WriteVariableAs<uint16_t>(u"Timeout", efi::kGlobalVariableGuid, kVariableNonVolatileAccess, 0),
            Status::kSuccess);
  ASSERT_EQ(RestoreSetupTimeout(), Status::kSuccess);
  EXPECT_EQ(Timeout(), uint16_t{5});
}

TEST(StartFailure, TheRecordRefreshesAndF1AsksForSetup) {
  test::TestFirmware firmware;
  EXPECT_EQ(InstallStartFailure(), Status::kNotStarted) << "off unless the machine asks";
  EXPECT_EQ(LocateProtocol<PostFailureStateProtocol>(), nullptr);

  const StartFailureRecord record{1, 0};
  ASSERT_EQ(InstallStartFailure(&record), Status::kSuccess);
  auto* state = LocateProtocol<PostFailureStateProtocol>();
  auto* policy = LocateProtocol<PostFailurePolicyProtocol>();
  ASSERT_NE(state, nullptr);
  ASSERT_NE(policy, nullptr);
  EXPECT_EQ(state->first_flag, 1);
  EXPECT_EQ(state->second_flag, 0);
  state->refresh();
  EXPECT_EQ(StartFailureRefreshCount(), 1u);
  EXPECT_EQ(policy->check(state), 0u);

  const struct {
    uint16_t scan;
    char16_t character;
    uint8_t answer;
  } keys[] = {{efi::scan::kF1, 0, 1}, {0, u'x', 0}, {efi::scan::kEsc, 0, 0}};
  for (const auto& key : keys) {
    firmware.keyboard().Press(key.scan, key.character);
    uint8_t answer = 0xAA;
    EXPECT_EQ(state->ask(&answer), Status::kSuccess);
    EXPECT_EQ(answer, key.answer) << key.scan;
  }
  EXPECT_NE(firmware.console().Screen().find(u"Press F1 to enter setup"), std::u16string::npos);
  RemoveStartFailure();
  EXPECT_EQ(LocateProtocol<PostFailureStateProtocol>(), nullptr);
}

}  // namespace
}  // namespace kova::board
