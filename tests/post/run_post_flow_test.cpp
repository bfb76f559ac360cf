// The power-on flow on the test firmware, in the runs that return: a single-attempt boot flow, and a call made while
// the flow already runs.
#include <gtest/gtest.h>

#include <span>

#include "board/start_failure.h"

#include "engine/expr/record_conditions.h"
#include "engine/hii/hii_strings.h"
#include "engine/hooks/hooks.h"
#include "engine/startup/boot_screen.h"
#include "engine/startup/browser_entry.h"
#include "platform/device_path.h"
#include "platform/variable.h"
#include "post/boot/boot_options.h"
#include "post/flow/boot_flow.h"
#include "post/flow/post_front_end.h"
#include "post/flow/post_state.h"
#include "tests/engine/text_fixture.h"

namespace kova::test {
namespace {

using namespace kova::post;

Bytes LoadOption(std::u16string_view description, std::u16string_view file) {
  const auto path = DevicePath::FilePath(file);
  Bytes out;
  AppendBytes(out, uint32_t{1});
  AppendBytes(out, static_cast<uint16_t>(path->bytes().size()));
  for (const char16_t c : description) AppendBytes(out, c);
  AppendBytes(out, char16_t{0});
  AppendBytes(out, path->bytes());
  return out;
}

class PostFlowRun : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    engine::PostStatus = 0;
    engine::SystemAccessLevel = 0;
  }
  void TearDown() override {
    ReleasePostFlow();
    GetBootOptionTables() = BootOptionTables();
    engine::SetBootScreenSeams({});
    engine::SystemAccessLevel = 0;
    TextTest::TearDown();
  }
};

TEST_F(PostFlowRun, ASingleAttemptFlowReturnsAfterItsAttemptWithTheTitleLinesWritten) {
  firmware_.variables().Put(u"Boot0001", kVariableNonVolatileAccess, LoadOption(u"Missing", u"\\EFI\\none.efi"));
  const uint16_t order[] = {1};
  firmware_.variables().Put(u"BootOrder", kVariableNonVolatileAccess, BytesOf(order));
  ASSERT_EQ(WriteBootFlow(boot_flow::kSingleAttempt), Status::kSuccess);

  EXPECT_EQ(RunPostFlow(), Status::kSuccess);
  EXPECT_EQ(ReadBootFlow(), 0u);
  EXPECT_EQ(GetPostFlow().nesting_count, 0u);
  // The title line's year, as setup and the boot menu show it.
  EXPECT_EQ(engine::FetchHiiString(engine::kOwnPackageList, 3).value_or(u""),
            u"Setup Utility - Copyright (C) 2020 Kova");
}

Status SetupSeen = Status::kSuccess;
int SetupRuns = 0;

TEST_F(PostFlowRun, ACallWhileTheFlowRunsOpensSetupAndNeverBoots) {
  engine::BootScreenSeams seams;
  seams.start_graphical_setup = [](efi::Handle, efi::SystemTable*) {
    ++SetupRuns;
    return SetupSeen;
  };
  engine::SetBootScreenSeams(seams);
  const struct {
    uint8_t level;
    Status setup;
    Status returned;
    int runs;
  } cases[] = {
      {0, Status::kSuccess, Status::kSuccess, 1},
      {2, Status::kAborted, Status::kAborted, 1},
      {1, Status::kSuccess, Status::kUnsupported, 0},  // the user level never enters setup from POST
  };
  for (const auto& c : cases) {
    engine::SystemAccessLevel = c.level;
    SetupSeen = c.setup;
    SetupRuns = 0;
    GetPostFlow().nesting_count = 1;
    EXPECT_EQ(RunPostFlow(), c.returned) << static_cast<int>(c.level);
    EXPECT_EQ(SetupRuns, c.runs) << static_cast<int>(c.level);
    EXPECT_EQ(GetPostFlow().nesting_count, 1u);
    EXPECT_TRUE(GetPostFlow().post_output_enabled);
  }
}

int Polls = 0;
int SetupAtPoll = 0;

// The hook table becomes `rows` (a look at the hot keys that counts in Polls, and kept for the test's length), and
// setup notes at which look it ran, then leaves the flow, as a call made while the flow runs does.
void RecordSetupAtPoll(std::span<const engine::HookRow> rows) {
  engine::SetHookTable(rows);
  engine::BootScreenSeams seams;
  seams.start_graphical_setup = [](efi::Handle, efi::SystemTable*) {
    SetupAtPoll = Polls;
    ++GetPostFlow().nesting_count;
    return Status::kSuccess;
  };
  engine::SetBootScreenSeams(seams);
}

TEST_F(PostFlowRun, AFallbackThatAsksForAnotherRoundBootsAgainUntilAHotKeyAsksForSetup) {
  firmware_.variables().Put(u"Boot0001", kVariableNonVolatileAccess, LoadOption(u"Missing", u"\\EFI\\none.efi"));
  const uint16_t order[] = {1};
  firmware_.variables().Put(u"BootOrder", kVariableNonVolatileAccess, BytesOf(order));
  ASSERT_EQ(WriteBootFlow(boot_flow::kNoWait), Status::kSuccess);
  // The hot keys are looked at after every round; the sixth look finds DEL.
  static constexpr engine::HookHandler kPoll[] = {+[](efi::Event, void*) {
    if (++Polls == 6) GetPostFlow().enter_setup_requested = true;
  }};
  static constexpr engine::HookRow kRows[] = {{engine::HookId::kPollPostKeys, kPoll}};
  RecordSetupAtPoll(kRows);

  EXPECT_EQ(RunPostFlow(), Status::kSuccess);
  EXPECT_EQ(SetupAtPoll, 6) << "setup only when the hot key asked for it";
  engine::SetHookTable({});
}

TEST_F(PostFlowRun, ARecordedStartFailureAsksAndItsAnswerChoosesSetup) {
  static constexpr engine::HookHandler kPoll[] = {+[](efi::Event, void*) { ++Polls; }};
  static constexpr engine::HookRow kRows[] = {{engine::HookId::kPollPostKeys, kPoll}};
  RecordSetupAtPoll(kRows);
  const board::StartFailureRecord record{1, 0};
  ASSERT_EQ(board::InstallStartFailure(&record), Status::kSuccess);
  const struct {
    uint16_t scan;
    char16_t character;
    bool setup_at_once;
  } answers[] = {{efi::scan::kF1, 0, true}, {0, u'x', false}};
  for (const auto& answer : answers) {
    Polls = 0;
    SetupAtPoll = 0;
    GetPostFlow() = PostFlowState{};
    firmware_.keyboard().Press(answer.scan, answer.character);
    EXPECT_EQ(RunPostFlow(), Status::kSuccess);
    EXPECT_TRUE(Written(u"Press F1 to enter setup"));
    // Setup at once: after the POST screen's first look at the keys and the flow's own, before the wait's.
    EXPECT_EQ(SetupAtPoll <= 2, answer.setup_at_once) << SetupAtPoll;
  }
  EXPECT_EQ(board::StartFailureRefreshCount(), 2u);
  board::RemoveStartFailure();
  engine::SetHookTable({});
}

TEST_F(PostFlowRun, ABootFlowMessageShowsOnAClearTextScreenAndClosesAfterItsSeconds) {
  engine::TextScreen& screen = engine::GetTextScreen();
  screen.PutString(2, 2, u"Left over from the logo", 0x07);
  screen.MarkAllDirty();
  screen.Flush();
  BootFlowRecord record;
  record.condition = 0x77;
  record.message_id = 201;
  record.message_seconds = 2;
  EXPECT_EQ(RunBootFlowRecord(record), Status::kSuccess);
  EXPECT_TRUE(ScreenShows(u"Short message"));
  EXPECT_FALSE(ScreenShows(u"Left over"));
  // The text screen takes the console's size, which its buffer holds.
  EXPECT_EQ(screen.columns(), firmware_.console().columns());
  EXPECT_LE(screen.columns() * screen.rows(), engine::kWantedColumns * engine::kWantedRows);
  firmware_.events().AdvanceTime(2100);
  EXPECT_FALSE(ScreenShows(u"Short message"));
}

}  // namespace
}  // namespace kova::test
