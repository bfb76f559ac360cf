// The order of the writes of a save, on the test firmware: Save & Exit from the summary writes the favourites, the
// front page's layout and the settings, and the log of the changes last; Save & reset without the summary writes
// the layout and the settings, and neither favourites nor log.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/tables/engine_tables.h"
#include "gui/dialogs/confirmations.h"
#include "gui/forms/form_pages.h"
#include "gui/pages/favourite_list.h"
#include "gui/pages/last_modified.h"
#include "gui/session/graphical_setup.h"
#include "tests/driver/gui_session_harness.h"

namespace kova::test {
namespace {

constexpr uint16_t kFanModeQuestion = 110;
constexpr std::string_view kAnnouncement = "kova-setup: save writes ";

std::vector<std::string> Announced(const std::string& log) {
  std::vector<std::string> names;
  for (size_t at = log.find(kAnnouncement); at != std::string::npos; at = log.find(kAnnouncement, at + 1)) {
    const size_t start = at + kAnnouncement.size();
    names.push_back(log.substr(start, log.find('\n', start) - start));
  }
  return names;
}

// The names that the save wrote, in order, with the ones of interest only.
std::vector<std::string> Only(const std::vector<std::string>& names, const std::vector<std::string>& wanted) {
  std::vector<std::string> kept;
  for (const std::string& name : names) {
    if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) kept.push_back(name);
  }
  return kept;
}

const std::vector<std::string> kOfInterest = {"FavList", "FPLayoutOrder", "Setup", "BiosEventLog"};

// Runs setup with a favourite and a changed setting, saves through the summary or the Save & reset box, and gives
// what was written and what was announced, in order, of the variables of interest; `last` is the last write of all.
struct SaveRun {
  std::vector<std::string> written;
  std::vector<std::string> announced;
  std::string last;
  size_t resets = 0;
  bool finished = false;
};
SaveRun RunSave(bool through_summary) {
  GuiSession session(std::vector<uint8_t>(459, 0));
  TestFirmware& firmware = session.firmware();
  gui::ResetSetupEntrySnapshot();
  gui::Favorites().Reset();
  (void)firmware.variables().Remove(u"BiosEventLog", gui::kEventLogGuid);
  (void)firmware.variables().Remove(u"FavList", gui::kFavoritesGuid);
  std::vector<std::string> all;
  firmware.variables().SetWriteObserver([&all](const VariableStore::Variable& variable) {
    all.emplace_back(variable.name.begin(), variable.name.end());
  });
  ScriptedKeys keys({
      [] {
        // A favourite to store, and a changed setting to log.
        if (const auto entry = gui::FavoriteEntryOf(*PageControlOf(kFanModeQuestion))) gui::Favorites().Add(*entry);
        return Type(u'+');
      },
      [through_summary]() -> std::optional<toolkit::KeyRecord> {
        if (through_summary) return Press(kScanF10);
        gui::ShowSaveAndResetConfirm();
        return std::nullopt;
      },
      [] { return Type(u'\r'); },
  });
  toolkit::GetUiApp().SetKeyInput(&keys);
  EXPECT_EQ(gui::StartGraphicalSetup(firmware.image_handle(), firmware.system_table()), Status::kSuccess);
  toolkit::GetUiApp().SetKeyInput(nullptr);
  firmware.variables().SetWriteObserver(nullptr);
  return {Only(all, kOfInterest), Only(Announced(firmware.hardware().debug_log()), kOfInterest),
          all.empty() ? std::string() : all.back(), firmware.TakeResets().size(), keys.finished()};
}

TEST(SaveOrder, TheSummaryWritesFavouritesThenLayoutThenSettingsAndTheLogLast) {
  const SaveRun run = RunSave(true);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.resets, 1u);
  const std::vector<std::string> order = {"FavList", "FPLayoutOrder", "Setup", "BiosEventLog"};
  EXPECT_EQ(run.written, order);
  EXPECT_EQ(run.announced, order) << "each write is announced, in the same order";
  EXPECT_EQ(run.last, "BiosEventLog") << "the log comes after every other write";
}

TEST(SaveOrder, SaveAndResetWithoutTheSummaryWritesLayoutAndSettingsButNoFavouritesOrLog) {
  const SaveRun run = RunSave(false);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.resets, 1u);
  EXPECT_EQ(run.written, (std::vector<std::string>{"FPLayoutOrder", "Setup"}));
}

}  // namespace
}  // namespace kova::test
