#pragma once
// Advanced Mode: the full settings view. A fixed 1024 x 768 frame with a top bar (clock, tool buttons), a tab bar
// with one tab for each top-level engine form, the page area in which one engine form shows at a time, a help line,
// the hardware-monitor column and the bottom bar. Forms become page trees on demand.

#include <cstdint>
#include <functional>
#include <optional>

#include "engine/tables/engine_tables.h"
#include "gui/items/item_tree.h"

namespace kova::gui {

// Builds the frame, its tabs and the pages of the start forms (once in each graphical setup run).
void InitAdvancedMode();
void FreeAdvancedMode();
ItemNode* AdvancedFrameRoot();
// The layout id of the tab bar inside the frame: its children are the tabs.
inline constexpr uint32_t kTabBarLayoutId = 28696;

// Shows a form page inside the frame, building it on demand; false when the page cannot be built.
bool OpenFormPage(uint16_t page_id);
// Makes the tab of a top form the chosen one without opening it (the form to show is opened next); false without
// such a tab. Any tab but the favourites tab ends the way in from the favourites.
bool SelectTabByFormId(uint16_t form_id);
// The top form (the one with a tab) above a page, or the page itself when its parents lead nowhere.
uint16_t TopFormPage(uint16_t page_id);
ItemNode* FindFormPageNode(uint16_t page_id);
ItemNode* FindFormPageNodeById(uint16_t form_id);
// The page of the first tab (the fallback start page).
std::optional<uint16_t> FirstTabPage();
// The page id that the driver list lives on, under which other drivers' forms are placed.
uint16_t DriverListPage();
// The page under which the parser places the top forms of other drivers' form sets: the driver list's, taken when
// setup starts (before the forms are parsed, from the setup data).
uint16_t DriverPageParent();
void TakeDriverPageParent();

// A page of a removed package list: searches skip it at once, and its tree goes at the end of the pass. When it is
// the form shown, the frame asks to stay on it: a form of the same package and form id that comes back in the same
// pass opens in its place (ReopenFormPage), and otherwise the driver list (or the first tab) opens.
void NoteFormPageRemoved(const engine::PageRecord& page);
void DrainRemovedFormPages();
// Opens a form again after its package list changed, on the row that had the focus.
void ReopenFormPage(uint16_t page_id);
// Opens the form page of a page id that still has its package; false otherwise.
bool GoToPageById(uint16_t page_id);

// A form of the board's form set whose rows a page makes itself (the favourites tab): run each time before the
// form's page is shown, with the page node, whose body it may replace.
void SetFormPageFiller(uint16_t form_id, std::function<void(ItemNode& page)> fill);

// ESC on the frame: the parent form, or false on a top form (the caller asks whether to leave).
bool GoToParentForm();
// The one-second tick of the frame: the clock and the questions with refresh intervals.
void TickAdvancedFrame();
// The values of the form shown, read again from the engine (after a driver's refresh group made it re-read them).
void RefreshShownFormValues();
// Notes the row that took the focus on the form shown: a rebuilt page comes back to it.
void RememberFocusedRow(const ItemDescriptor& row);
// Keeps the help line on the focused question's help text; run once a pass.
void UpdateHelpLine();
// Makes the next pass take the help text again, as after a change of language.
void RetakeHelpLine();

}  // namespace kova::gui
