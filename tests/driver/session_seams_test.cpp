// What a setup session reaches through the driver's wiring: the board's load-defaults hook when the optimized
// defaults are loaded, the POST flow's hot-key poll and enter-setup request around another driver's SendForm, and
// the form shown as the page that a driver's apply or discard request acts on, a driver's refresh group, and the
// defaults that the start of setup raises its hooks with.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "driver/hook_table.h"
#include "engine/expr/control_callbacks.h"
#include "engine/expr/record_conditions.h"
#include "engine/hooks/hooks.h"
#include "gui/dialogs/confirmations.h"
#include "post/flow/post_hooks.h"
#include "post/flow/post_state.h"
#include "tests/driver/gui_session_harness.h"

namespace kova::test {
namespace {

constexpr size_t kFanModeOffset = 120;
constexpr size_t kRatioOffset = 121;

void EFIAPI IgnoreSignal(efi::Event, void*) {}

uint8_t CachedSetupByte(size_t offset) {
  uint8_t value = 0;
  (void)engine::CacheGetBytes(engine::variable_index::kSetup, offset, MutableByteView(&value, 1));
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

// A board that leaves a hook out of its table gets the hook's default routine: before setup the second password is
// settled (none is set: full access), and the forms get their fix-ups (the menu root has no tab of its own).
TEST(SessionSeams, WithoutTheirRowsTheStartsHooksRunTheirDefaults) {
  constexpr uint16_t kMenuRootForm = 10001;
  GuiSession session(std::vector<uint8_t>(459, 0));
  const auto board = driver::BoardHookTable();
  std::vector<engine::HookRow> rows;
  for (const engine::HookRow& row : board) {
    if (row.id != engine::HookId::kBeforeBoot && row.id != engine::HookId::kSetupFormsReady) rows.push_back(row);
  }
  engine::SetHookTable(rows);
  const auto root_flags = [](const std::vector<engine::PageRecord>& pages) -> std::optional<uint32_t> {
    for (const engine::PageRecord& page : pages) {
      if (page.form_id == kMenuRootForm) return page.flags;
    }
    return std::nullopt;
  };
  std::optional<uint32_t> static_flags, merged_flags;
  uint8_t access = 0;
  ScriptedKeys keys({
      [&] {
        access = engine::SystemAccessLevel;
        const engine::EngineTables* tables = engine::GetEngineTables();
        static_flags = root_flags(tables->static_tables().pages);
        if (const engine::TableSet* merged = engine::GetEngineTables()->merged_tables()) {
          merged_flags = root_flags(merged->pages);
        }
        gui::ShowLeaveSetupConfirm();
        return std::optional<toolkit::KeyRecord>();
      },
      [] { return Type(u'\r'); },  // Ok: leave
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  engine::SetHookTable(board);
  EXPECT_TRUE(keys.finished());
  EXPECT_EQ(access, post::access_level::kFull);
  ASSERT_TRUE(static_flags && merged_flags);
  EXPECT_EQ(*static_flags & engine::PageRecord::kNotATab, 0u) << "the setup data gives the root a tab";
  EXPECT_NE(*merged_flags & engine::PageRecord::kNotATab, 0u) << "the fix-up took it away";
}

// The voltage's driver changes the stored value under setup and signals the question's refresh group: the next pass
// of the main loop reads it again, and the form shows it.
TEST(SessionSeams, ARefreshGroupThatItsDriverSignalsIsReadAgainAndShown) {
  constexpr size_t kVoltageOffset = 123;
  constexpr uint16_t kVoltageQuestion = 120;
  constexpr efi::Guid kRefreshGroup = {0x3E7A51C4, 0x9B02, 0x4D6F, {0xA8, 0xE3, 0x5C, 0x1B, 0x20, 0xF9, 0xD4, 0x87}};
  std::vector<uint8_t> stored(459, 0);
  stored[kVoltageOffset] = 10;
  GuiSession session(stored);
  TestFirmware& firmware = session.firmware();
  // The number that the voltage's cell holds (its two value bytes).
  const auto shown_voltage = [] {
    std::optional<uint16_t> value;
    gui::ForEachNode(*gui::GetFrontEnd().current_form_page, [&](gui::ItemNode& n) {
      if (n.descriptor && n.descriptor->control && n.descriptor->control->question_id == kVoltageQuestion &&
          n.descriptor->type_code == gui::item_code::kValueCell && n.descriptor->text.size() >= 2) {
        value = static_cast<uint16_t>(n.descriptor->text[0] | n.descriptor->text[1] << 8);
      }
    });
    return value;
  };
  std::optional<uint16_t> before, after;
  uint8_t cached = 0;
  ScriptedKeys keys({
      [] { return Press(kScanRight); },  // the Tuning tab's form
      [&] {
        before = shown_voltage();
        std::vector<uint8_t> changed = stored;
        changed[kVoltageOffset] = 55;
        firmware.variables().Put(u"Setup", kSetupGuid, 7, changed);
        efi::Event event = nullptr;
        EXPECT_EQ(GetBootServices()->create_event_ex(efi::kEvtNotifySignal, efi::kTplCallback, IgnoreSignal, nullptr,
                                                     &kRefreshGroup, &event),
                  Status::kSuccess);
        (void)GetBootServices()->signal_event(event);
        (void)GetBootServices()->close_event(event);
        return std::optional<toolkit::KeyRecord>();
      },
      [&] {
        after = shown_voltage();
        cached = CachedSetupByte(kVoltageOffset);
        gui::ShowLeaveSetupConfirm();
        return std::optional<toolkit::KeyRecord>();
      },
      [] { return Type(u'\r'); },  // Ok: leave
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  EXPECT_TRUE(keys.finished());
  EXPECT_EQ(before, 10);
  EXPECT_EQ(cached, 55) << "the cache holds what the store holds now";
  EXPECT_EQ(after, 55) << "and the form shows it";
}

// A driver's callback that answers FORM_APPLY writes the values of the form shown; FORM_DISCARD reads them back.
TEST(SessionSeams, ADriversApplyAndDiscardActOnTheFormShown) {
  GuiSession session(std::vector<uint8_t>(459, 0));
  TestFirmware& firmware = session.firmware();
  const auto stored_fan_mode = [&firmware] {
    const auto setup = firmware.variables().Read(u"Setup", kSetupGuid);
    return setup && setup->size() > kFanModeOffset ? (*setup)[kFanModeOffset] : uint8_t{0xFF};
  };
  uint8_t chosen = 0, applied = 0xFF, changed_again = 0, after_discard = 0xFF;
  ScriptedKeys keys({
      [] { return Type(u'+'); },  // Main opens on the fan mode: the next option, in the cache only
      [&] {
        chosen = CachedSetupByte(kFanModeOffset);
        (void)engine::ProcessActionRequest(efi::BrowserActionRequest::kFormApply);
        applied = stored_fan_mode();
        return Type(u'+');
      },
      [&] {
        changed_again = CachedSetupByte(kFanModeOffset);
        (void)engine::ProcessActionRequest(efi::BrowserActionRequest::kFormDiscard);
        engine::DiscardRequested = false;
        after_discard = CachedSetupByte(kFanModeOffset);
        gui::ShowLeaveSetupConfirm();
        return std::optional<toolkit::KeyRecord>();
      },
      [] { return Type(u'\r'); },  // Ok: leave
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  EXPECT_TRUE(keys.finished());
  ASSERT_NE(chosen, 0) << "plus chose another fan mode";
  EXPECT_EQ(applied, chosen) << "the apply wrote the form's value";
  ASSERT_NE(changed_again, chosen);
  EXPECT_EQ(after_discard, chosen) << "the discard read the stored value back";
}

}  // namespace
}  // namespace kova::test
