// What the board keeps across starts for the power-on flow: the record of a failed start that asks the user whether
// to enter setup.
#include <gtest/gtest.h>

#include "board/start_failure.h"
#include "platform/board/post_failure.h"
#include "platform/efi/guids.h"
#include "platform/efi/simple_text_input.h"
#include "platform/protocol.h"
#include "tests/firmware/test_firmware.h"

namespace kova::board {
namespace {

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
