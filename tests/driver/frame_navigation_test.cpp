// The way through the favourites tab, on the test firmware: a form reached from the tab shows under the tab, the way
// back from it leads to the tab, its own tab does not remember it, and leaving by another tab or by a favourite's
// own place ends all that.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/tables/engine_tables.h"
#include "gui/forms/form_pages.h"
#include "gui/items/widget_factory.h"
#include "gui/pages/advanced_frame.h"
#include "gui/pages/favourite_list.h"
#include "gui/pages/vovuvarade_page.h"
#include "gui/session/graphical_setup.h"
#include "tests/driver/gui_session_harness.h"

namespace kova::test {
namespace {

constexpr uint16_t kScanLeft = 4;
constexpr uint16_t kMoreReference = 113;  // Main's reference to form 10411
constexpr uint16_t kMoreCheckBox = 130;   // on form 10411

uint16_t ShownForm() {
  const gui::ItemNode* page = gui::GetFrontEnd().current_form_page;
  return page != nullptr && page->descriptor ? page->descriptor->form_id : 0;
}

// The form of the tab that looks chosen (the one that left and right move on from).
uint16_t ChosenTab() {
  gui::ItemNode* bar = gui::FindNodeByLayoutId(*gui::AdvancedFrameRoot(), 28696);
  if (bar == nullptr || !bar->view) return 0;
  for (auto& tab : bar->children) {
    if (tab->view && tab->view.get() == bar->view->GetCurrentChild()) return tab->descriptor->form_id;
  }
  return 0;
}

struct Seen {
  uint16_t form = 0;
  uint16_t tab = 0;
};

TEST(FavouritesTab, AFormReachedFromItShowsUnderItAndTheWayBackLeadsToIt) {
  GuiSession session(std::vector<uint8_t>(459, 0));
  std::vector<Seen> seen;
  const auto look = [&seen] { seen.push_back({ShownForm(), ChosenTab()}); };
  ScriptedKeys keys({
      [] {
        // The one favourite: Main's reference to its sub-form.
        gui::Favorites().Clear();
        (void)gui::Favorites().Add(*gui::FavoriteEntryOf(*PageControlOf(kMoreReference)));
        return Press(kScanLeft);  // to the favourites tab
      },
      [&] {
        look();
        // Shown again (as after a change of the list): no level entered.
        (void)gui::OpenFormPage(gui::GetFrontEnd().current_form_page->descriptor->page_id);
        return Type(u'\r');  // the reference
      },
      [&] {
        look();
        return Press(kScanEscape);
      },
      [&]() -> std::optional<toolkit::KeyRecord> {
        look();
        // From the favourites page, a setting opens where it lives: under Main, and back from there to Main.
        gui::GoToFavoriteSetting(*PageControlOf(kMoreCheckBox));
        look();
        return Press(kScanEscape);
      },
      [&] {
        look();
        return Press(kScanLeft);
      },
      [&] {
        look();
        return Type(u'\r');
      },
      [&] {
        look();
        return Press(kScanRight);  // Main's tab, from the favourites tab still chosen
      },
      [&]() -> std::optional<toolkit::KeyRecord> {
        look();
        gui::StopSetup();
        return std::nullopt;
      },
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  EXPECT_TRUE(keys.finished());
  const std::vector<Seen> expected = {
      {10003, 10003},  // the favourites tab
      {10411, 10003},  // its favourite's form, under it
      {10003, 10003},  // ESC: back to the tab, not to Main
      {10411, 10004},  // a favourite opened at its own place, under its own tab
      {10004, 10004},  // whose way back is its parent's
      {10003, 10003},  // Left: the favourites tab again
      {10411, 10003},
      {10004, 10004},  // Main opens its own form: the one reached from the favourites is not Main's to remember
  };
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].form, expected[i].form) << "step " << i;
    EXPECT_EQ(seen[i].tab, expected[i].tab) << "step " << i;
  }
}

}  // namespace
}  // namespace kova::test
