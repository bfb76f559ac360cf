// What a setup session reaches through the driver's wiring: the board's load-defaults hook when the optimized
// defaults are loaded, and the POST flow's hot-key poll and enter-setup request around another driver's SendForm.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "driver/hook_table.h"
#include "engine/hooks/hooks.h"
#include "gui/dialogs/confirmations.h"
#include "post/flow/post_hooks.h"
#include "post/flow/post_state.h"
#include "tests/driver/gui_session_harness.h"

namespace kova::test {
namespace {

constexpr size_t kRatioOffset = 121;

uint8_t CachedSetupByte(size_t offset) {
  uint8_t value = 0;
  (void)engine::CacheGetBytes(engine::variable_index::kTpm, offset, MutableByteView(&value, 1));
  return value;
}

struct LoadDefaultsCall {
  const engine::CacheEntries* copy;
  std::optional<engine::Confirmation> confirmation;
};
std::vector<LoadDefaultsCall> LoadDefaultsCalls;

// The board's own handler, watched.
void WatchedRunLoadDefaults(const engine::CacheEntries& copy, std::optional<engine::Confirmation> confirmation) {
  LoadDefaultsCalls.push_back({&copy, confirmation});
  post::RunLoadDefaults(copy, confirmation);
}
constexpr engine::HookHandler kWatchedLoadDefaults[] = {WatchedRunLoadDefaults};

// The board's table with its load-defaults row watched.
std::vector<engine::HookRow> WatchedBoardTable() {
  const auto board = driver::BoardHookTable();
  std::vector<engine::HookRow> rows(board.begin(), board.end());
  for (engine::HookRow& row : rows) {
    if (row.id == engine::HookId::kLoadDefaults) row.handlers = kWatchedLoadDefaults;
  }
  return rows;
}

TEST(SessionSeams, F5LoadsTheOptimizedDefaultsThroughTheBoardsHook) {
  std::vector<uint8_t> stored(459, 0);
  stored[kRatioOffset] = 40;
  GuiSession session(stored);
  const std::vector<engine::HookRow> rows = WatchedBoardTable();
  engine::SetHookTable(rows);
  LoadDefaultsCalls.clear();
  uint8_t ratio = 0;
  ScriptedKeys keys({
      [] { return Press(kScanF5); }, [] { return Type(u'\r'); },  // Ok
      [&] {
        ratio = CachedSetupByte(kRatioOffset);
        gui::ShowLeaveSetupConfirm();
        return std::optional<toolkit::KeyRecord>();
      },
      [] { return Type(u'\r'); },  // Ok: leave
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  EXPECT_TRUE(keys.finished());
  engine::SetHookTable(driver::BoardHookTable());
  ASSERT_EQ(LoadDefaultsCalls.size(), 1u);
  EXPECT_EQ(LoadDefaultsCalls[0].copy, &engine::GetVariableCache().standard) << "the optimized copy";
  EXPECT_FALSE(LoadDefaultsCalls[0].confirmation.has_value()) << "the box asked already";
  EXPECT_EQ(ratio, 36) << "the board's handler loaded the form's default";
}

TEST(SessionSeams, SendFormStopsTheHotKeyPollAndKeepsTheEnterSetupRequest) {
  GuiSession session(std::vector<uint8_t>(459, 0));
  post::PostFlowState& flow = post::GetPostFlow();
  post::StartPostKeyTimer();
  ASSERT_TRUE(flow.post_key_timer);
  flow.enter_setup_requested = true;
  bool poll_stopped = false;
  ScriptedKeys keys({
      [&] {
        poll_stopped = !flow.post_key_timer;
        // What the session does with the request is its own; the flow gets back the one from before.
        flow.enter_setup_requested = false;
        gui::ShowLeaveSetupConfirm();
        return std::optional<toolkit::KeyRecord>();
      },
      [] { return Type(u'\r'); },  // Ok: leave
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  EXPECT_TRUE(keys.finished());
  EXPECT_TRUE(poll_stopped);
  EXPECT_TRUE(flow.enter_setup_requested);
  EXPECT_TRUE(flow.post_screen_started);
}

}  // namespace
}  // namespace kova::test
