/*
 * Builds and runs a full-screen page with the top forms in a column on the left, the chosen form's
 * questions as a tree in the middle and the favourites on the right. InitVoVuvarade loads the
 * favourites and builds the item nodes, ShowVoVuvaradePage puts them on screen and FreeVoVuvarade
 * drops them. Choosing a form shows its tree, choosing a tree row adds that question to
 * Favorites(), and choosing a favourite opens the form the question lives on. Changes go to
 * Favorites() first, and the rows are then remade from it. FillFavoritesTab shows the same list as
 * real question rows on a tab of the setup page.
 */
#include "gui/pages/vovuvarade_page.h"

#include <algorithm>
#include <memory>
#include <string>

#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "gui/dialogs/confirmations.h"
#include "gui/dialogs/page_return.h"
#include "gui/forms/dynamic_rows.h"
#include "gui/forms/form_pages.h"
#include "gui/items/layout_table.h"
#include "gui/items/widget_factory.h"
#include "gui/pages/advanced_frame.h"
#include "gui/pages/favourite_list.h"
#include "gui/pages/pointer_tooltip.h"
#include "gui/theme/colours.h"
#include "gui/theme/images.h"
#include "gui/theme/metrics.h"
#include "gui/theme/styles.h"
#include "kova/string_ids.h"
#include "platform/efi/simple_text_input.h"
#include "toolkit/containers/vertical_list.h"
#include "toolkit/core/ui_app.h"

namespace kova::gui {
namespace {

namespace wc = widget_class;
namespace ct = engine::control_type;
using Kind = toolkit::WidgetValueKind;

// Each id serves twice: as the node's layout id, which FindNodeByLayoutId looks up, and as its
// style id, the key into kStyles. An enumerator here hides a theme constant of the same name,
// which is why theme::kBand and theme::kHelpIcon are written out in full below.
enum PageNode : uint32_t {
  kRoot = 36864,
  kGround = 36865,
  kBand = 36866,
  kTitle = 36867,
  kTreeMapTitle = 36868,
  kFavoritesTitle = 36869,
  kFormColumn = 36870,
  kFormList = 36871,
  kTreeBody = 36872,
  kFavoritesColumn = 36874,
  kFavoritesList = 36875,
  kTreeButtons = 36876,
  kPageUpButton = 36878,
  kPageDownButton = 36879,
  kExpandButton = 36880,
  kExpandText = 36881,
  kButtonRow = 36887,
  kHelpText = 36888,
  kRecoverButton = 36889,
  kDeleteButton = 36890,
  kExitButton = 36891,
  kHelpIcon = 36899,
};

// Styles of the rows made at run time.
constexpr uint32_t kFormRowStyle = 38920;
// Dresses the list that holds one form's tree; the ids around it dress single rows.
constexpr uint32_t kTreeStyle = 38922;
constexpr uint32_t kFavoriteRowStyle = 38925;
constexpr uint32_t kExpandingRowStyle = 38942;
constexpr uint32_t kTreeRowStyle = 38943;

constexpr uint32_t kPageRoot = 0x1001C;
// Tree rows and favourite rows carry the same type code; what tells them apart is the commit
// behaviour each is given.
constexpr uint32_t kTreeRow = item_code::kFavoriteEntry;

// The form behind the favourites tab. It gets no row in the form list, and FillFavoritesTab is
// registered as its filler.
constexpr uint16_t kFavoritesForm = 10003;
constexpr uint16_t kHiddenControlsForm = 10005;
// Forms that a tree row names but never opens: lists that the engine builds, and pages of their own.
constexpr uint16_t kNotExpanded[] = {10025, 10022, 10023, 10024, 10039, 10082, 10260, 10028, 10029};

// The fixed part of the page. Both vertical lists and the tree body start empty: BuildFormList and
// BuildFavoritesList fill the lists, and BuildTree adds a tree to the body when its form is first
// chosen.
constexpr LayoutRow kLayout[] = {
    {kRoot, 0, wc::kPageContainer, kRoot, 0, Kind::kNone, kPageRoot},
    {kGround, kRoot, wc::kPageContainer, kGround},
    {kBand, kRoot, wc::kPageContainer, kBand},
    {kTitle, kRoot, wc::kTextLabel, kTitle, strings::kFrameFavourites, Kind::kText, item_code::kFixedText},
    {kTreeMapTitle, kRoot, wc::kTextLabel, kTreeMapTitle, strings::kTreeMap, Kind::kText, item_code::kFixedText},
    {kFavoritesTitle, kRoot, wc::kTextLabel, kFavoritesTitle, strings::kFavoritesList, Kind::kText,
     item_code::kFixedText},
    {kFormColumn, kRoot, wc::kPageContainer, kFormColumn},
    {kFormList, kFormColumn, wc::kVerticalList, kFormList},
    {kTreeBody, kRoot, wc::kPageContainer, kTreeBody},
    {kTreeButtons, kRoot, wc::kPageContainer, kTreeButtons},
    {kPageUpButton, kTreeButtons, wc::kPushButton, kPageUpButton, 0, Kind::kNone, item_code::kFixedTextAction},
    {kPageDownButton, kTreeButtons, wc::kPushButton, kPageDownButton, 0, Kind::kNone, item_code::kFixedTextAction},
    {kExpandButton, kTreeButtons, wc::kImageButton, kExpandButton, 0, Kind::kNone, item_code::kFixedTextAction},
    {kExpandText, kTreeButtons, wc::kTextLabel, kExpandText, strings::kExpandAll, Kind::kText, item_code::kFixedText},
    {kFavoritesColumn, kRoot, wc::kPageContainer, kFavoritesColumn},
    {kFavoritesList, kFavoritesColumn, wc::kVerticalList, kFavoritesList},
    {kHelpIcon, kRoot, wc::kImage, kHelpIcon},
    {kHelpText, kRoot, wc::kTextLabel, kHelpText, strings::kFavoritesHelp, Kind::kText, item_code::kFixedText},
    {kButtonRow, kRoot, wc::kPageContainer, kButtonRow},
    {kRecoverButton, kButtonRow, wc::kPushButton, kRecoverButton, strings::kRecoverDefault, Kind::kText,
     item_code::kFixedTextAction},
    {kDeleteButton, kButtonRow, wc::kPushButton, kDeleteButton, strings::kDeleteAll, Kind::kText,
     item_code::kFixedTextAction},
    {kExitButton, kButtonRow, wc::kPushButton, kExitButton, strings::kFavoritesExit, Kind::kText,
     item_code::kFixedTextAction},
};

using namespace theme;  // the table reads as the page it makes

constexpr int32_t kListRowHeight = 26;
constexpr int32_t kPageButtonWidth = 126;
constexpr auto kRootStyle = Place(0, 0, 1024, 768);
constexpr auto kGroundStyle = Join(kRootStyle, std::array{Image(kBackgroundImage)});
constexpr auto kBandStyle = Join(Place(0, 54, 1024, 649), std::array{Background(kPageArea)});
constexpr auto kTitleStyle = Join(Place(24, 18, 400, 24), std::array{TextColour(kAccent), FontSize(kClockSize)});
constexpr auto Heading(int32_t x) {
  return Join(Place(x, 82, 380, 22), std::array{TextColour(kHeading), FontSize(kBodySize)});
}
constexpr auto kTreeMapTitleStyle = Heading(14);
constexpr auto kFavoritesTitleStyle = Heading(624);
constexpr auto Column(int32_t x, int32_t y, int32_t w, int32_t h) {
  return Join(Place(x, y, w, h), std::array{Background(theme::kBand)});
}
constexpr auto kFormColumnStyle = Column(15, 108, 127, 550);
constexpr auto kFormListStyle = Join(Place(2, 2, 123, 546), std::array{Attr(toolkit::attr::kLayoutValue0, 2)});
constexpr auto kTreeBodyStyle = Column(143, 108, 469, 516);
// A form's tree holds whole rows (nineteen), centred in the body, so that no row stands cut at its foot.
constexpr int32_t kTreeRowsShown = 19;
// 19 rows of 26 make 494 pixels. In a body 516 high that leaves 22, so the tree starts at 11 and
// ends at 505. A new row height or body height needs the row count worked out again.
constexpr int32_t kTreeHeight = kTreeRowsShown * kListRowHeight;
constexpr auto kTreeStyleRows = Place(4, (516 - kTreeHeight) / 2, 461, kTreeHeight);
constexpr auto kTreeButtonsStyle = Column(143, 626, 469, 31);
constexpr int32_t kTreeButtonSize = 24;
constexpr auto TreeButton(int32_t x, uint16_t icon) {
  return Join(Place(x, 3, kTreeButtonSize, kTreeButtonSize),
              std::array{Icon(icon), Attr(toolkit::attr::kIconSize, 18), Attr(toolkit::attr::kIconLayout, 3)},
              kAccentButtonLook);
}
constexpr auto kPageUpStyle = TreeButton(9, kPageUpIcon);
constexpr auto kPageDownStyle = TreeButton(48, kPageDownIcon);
// The expand-all button shows its state in its pictures: normal, pointer over, focused.
constexpr auto ExpandLook(uint16_t first) {
  // The three pictures must have consecutive ids starting at `first`. The focused picture also
  // stands for focused with the pointer over it, so focus wins over the pointer.
  return Join(
      Place(90, 3, kTreeButtonSize, kTreeButtonSize),
      std::array{Attr(toolkit::attr::kImageId, first), Attr(toolkit::attr::kOverImageId, first + 1),
                 Attr(toolkit::attr::kFocusedImageId, first + 2), Attr(toolkit::attr::kOverFocusedImageId, first + 2)});
}
constexpr auto kExpandStyle = ExpandLook(kExpandAllImage);
constexpr auto kCollapseStyle = ExpandLook(kCollapseAllImage);
// The text beside the buttons, its line centred on theirs.
constexpr auto kExpandTextStyle = Join(Place(118, 5, 220, 20), std::array{TextColour(kLabel), FontSize(kSmallSize)});
// The favourites list (5, 2, 372 x 353 in its column) holds thirteen whole rows of 27, with the thumb of its scroll
// bar beside them when there are more; the two pixels below the thirteenth row never show a text.
constexpr int32_t kFavoriteRowHeight = 27;
constexpr auto kFavoritesColumnStyle = Column(624, 108, 382, 357);
constexpr auto kFavoritesListStyle = Place(5, 2, 372, 353);
constexpr auto kHelpIconStyle = Join(Place(623, 515, 26, 26), std::array{Image(theme::kHelpIcon)});
// The help starts beside its icon and runs down from there.
constexpr auto kHelpTextStyle =
    Join(Place(657, 516, 349, 100), std::array{TextColour(kLabel), FontSize(kSmallSize), TextAlign(0)});
constexpr auto kButtonRowStyle = Place(623, 624, 384, 35);
// Buttons are 126 wide and placed 129 apart, which leaves gaps of 3; the third ends at 258 + 126 =
// 384, the full width of the button row.
constexpr auto PageButton(int32_t x) {
  return Join(Place(x, 0, kPageButtonWidth, 35), ButtonText(kPageButtonWidth, kSmallSize, kValue), kAccentButtonLook,
              std::array{Outline(toolkit::kLookNormal, kControlOutline), Fill(toolkit::kLookNormal, kControlFill)});
}
constexpr auto kRecoverStyle = PageButton(0);
constexpr auto kDeleteStyle = PageButton(129);
constexpr auto kExitStyle = PageButton(258);
// The look shared by form, tree and favourite rows. The width is given twice, once for the row and
// once as the button width attribute, so both must come from the same argument.
constexpr auto ListRow(int32_t width, uint32_t colour, int32_t height = kListRowHeight) {
  return Join(std::array{Width(width), Height(height)}, TextLook(colour, kSmallSize),
              std::array{Attr(toolkit::attr::kButtonWidth, static_cast<uint32_t>(width)), TextAlign(0), TextAlign2(1),
                         TextInset()},
              kControlLook, kQuietUntilFocused);
}
constexpr auto kFormRowLook = ListRow(123, kLabel);
constexpr auto kTreeRowLook = ListRow(461, kValue);
constexpr auto kExpandingRowLook = ListRow(461, kAccent);
// 364 of the list's 372 pixels, so 8 remain at the side for the scroll bar's thumb.
constexpr auto kFavoriteRowLook = ListRow(364, kValue, kFavoriteRowHeight);

// Used for the whole page and again for each part made later: whoever appends rows or a tree has
// to apply this table to them before their widgets are made. The last five entries belong to those
// run-time nodes.
constexpr StyleList kStyles[] = {
    {kRoot, kRootStyle},
    {kGround, kGroundStyle},
    {kBand, kBandStyle},
    {kTitle, kTitleStyle},
    {kTreeMapTitle, kTreeMapTitleStyle},
    {kFavoritesTitle, kFavoritesTitleStyle},
    {kFormColumn, kFormColumnStyle},
    {kFormList, kFormListStyle},
    {kTreeBody, kTreeBodyStyle},
    {kTreeButtons, kTreeButtonsStyle},
    {kPageUpButton, kPageUpStyle},
    {kPageDownButton, kPageDownStyle},
    {kExpandButton, kExpandStyle},
    {kExpandText, kExpandTextStyle},
    {kFavoritesColumn, kFavoritesColumnStyle},
    {kFavoritesList, kFavoritesListStyle},
    {kHelpIcon, kHelpIconStyle},
    {kHelpText, kHelpTextStyle},
    {kButtonRow, kButtonRowStyle},
    {kRecoverButton, kRecoverStyle},
    {kDeleteButton, kDeleteStyle},
    {kExitButton, kExitStyle},
    {kFormRowStyle, kFormRowLook},
    {kTreeStyle, kTreeStyleRows},
    {kTreeRowStyle, kTreeRowLook},
    {kExpandingRowStyle, kExpandingRowLook},
    {kFavoriteRowStyle, kFavoriteRowLook},
};

// `root` owns the whole node tree and the plain pointers point into it, so they are valid only as
// long as it is. FreeVoVuvarade replaces the whole state at once for that reason. The pointers
// stay null when the page could not be built, and the functions below test for that.
struct PageState {
  std::unique_ptr<ItemNode> root;
  ItemNode* form_list = nullptr;
  ItemNode* tree_body = nullptr;
  ItemNode* favorites_list = nullptr;
  ItemNode* help_text = nullptr;
  uint16_t menu_root_page = 0;
  // The help shown under the favourites; empty for the operating instructions.
  std::u16string help;
  // The top form whose tree shows, and whether the trees show the questions below their references.
  uint16_t current_form = 0;
  bool expanded = false;
};
// The one state that all functions here share, made on the first call.
PageState& Page() {
  static PageState state;
  return state;
}

// The record keeps the handle as an integer; it goes through uintptr_t so that the cast to a
// pointer starts from an integer of pointer size.
efi::HiiHandle PackageOf(const engine::ControlRecord& control) {
  return reinterpret_cast<efi::HiiHandle>(static_cast<uintptr_t>(control.hii_handle));
}

// A prompt that cannot be fetched reads as empty text, so its row still appears but without words.
std::u16string PromptText(const engine::ControlRecord& control) {
  return engine::FetchHiiString(PackageOf(control), PromptOf(control)).value_or(u"");
}

bool IsLivePage(const engine::PageRecord& page) {
  return page.hii_handle != 0 && page.hii_handle != engine::kRemovedPageHandle;
}

std::unique_ptr<ItemNode> StaticNode(uint32_t class_id, uint32_t style_id, uint32_t type_code) {
  auto node = MakeNode(class_id, style_id);
  node->SetDescriptor(std::make_unique<ItemDescriptor>(ItemKind::kStatic, type_code));
  node->value_kind = Kind::kText;
  node->wants_action = true;
  return node;
}

// The key focus order of the page: every shown control, in tree order.
void RebuildFocus(toolkit::CView* focus) {
  // Has to run after every change of what is shown, because only nodes shown at that moment are
  // registered. `focus` may be null or hidden; it is then passed over and EnsureFocusInGroups
  // settles where the focus goes. The groups are cleared first so that views of removed rows do
  // not linger in them.
  PageState& page = Page();
  if (!page.root) return;
  const FocusByCode by_code;
  toolkit::CUiApp& app = toolkit::GetUiApp();
  app.ClearFocusGroups();
  ForEachNode(*page.root, [](ItemNode& n) { RegisterShownFocus(n); });
  if (focus != nullptr && IsShown(focus)) app.SetKeyFocus(focus);
  app.EnsureFocusInGroups();
}

// Remakes a list's widgets after its rows changed, when the page has widgets.
void RefreshList(ItemNode& list) {
  // Before the page has widgets the changed nodes are enough, since the widgets are made from them
  // later.
  if (!list.HasWidget()) return;
  RecreateSubtreeWidgets(list);
  if (list.view) list.view->InvalidateRegion();
}

void ShowHelp(std::u16string help) {
  // The text is only stored here; the help node's text behaviour, set in BuildVoVuvaradePage,
  // reads it back when the node is refreshed. An empty string brings the operating instructions
  // back.
  PageState& page = Page();
  page.help = std::move(help);
  if (page.help_text == nullptr) return;
  page.help_text->Raise(dirty::kText);
  ApplyItemDirtyLevel(*page.help_text);
}

// The focused question's help text shows under the favourites, for a tree row and a favourite alike.
void ShowQuestionHelp(ItemDescriptor& self, WidgetActionCode code, const WidgetEventData*) {
  // Only gaining the focus counts, so the last question's help stays while the focus is on a
  // button. A question without help, or whose help cannot be fetched, passes an empty string and
  // so shows the operating instructions instead of the previous question's help.
  if (code != WidgetActionCode::kFocusGained || self.control == nullptr) return;
  const engine::ControlRecord& control = *self.control;
  std::u16string help;
  if (control.help_string_id != 0 && control.help_string_id != engine::kNoString) {
    help = engine::FetchHiiString(PackageOf(control), control.help_string_id).value_or(u"");
  }
  ShowHelp(std::move(help));
}

void AppendFavoriteRow(ItemNode& list, const engine::ControlRecord& control) {
  auto row = StaticNode(wc::kPushButton, kFavoriteRowStyle, kTreeRow);
  ItemDescriptor& d = *row->descriptor;
  // The row points at the engine's record and does not own it, so the record must outlive the row.
  d.control = &control;
  d.behaviour.text = [](const ItemDescriptor& self) -> std::optional<Bytes> {
    return TextBytes(PromptText(*self.control));
  };
  d.behaviour.commit = [](ItemDescriptor& self, const WidgetEventData*) { GoToFavoriteSetting(*self.control); };
  d.behaviour.notice = ShowQuestionHelp;
  list.Append(std::move(row));
}

// Makes the rows anew from the stored entries, in their order. An entry whose question is not
// found gets no row but stays in the list, so a row's index need not equal its entry's index.
void BuildFavoritesList() {
  PageState& page = Page();
  if (page.favorites_list == nullptr) return;
  page.favorites_list->children.clear();
  for (const FavoriteEntry& entry : Favorites().entries()) {
    if (const engine::ControlRecord* control = FindFavoriteControl(entry)) {
      AppendFavoriteRow(*page.favorites_list, *control);
    }
  }
  ApplyStyleTable(*page.favorites_list, kStyles);
}

// The focused view may belong to one of the rows about to go. The weak reference then yields null,
// and RebuildFocus leaves the choice to the application instead of using a dead view. Whether
// there were widgets is noted before the rows are replaced.
void RebuildFavoritesList() {
  PageState& page = Page();
  if (page.favorites_list == nullptr) return;
  const bool had_widgets = page.favorites_list->HasWidget();
  const toolkit::WeakRef<toolkit::CView> focused(FocusedView());
  BuildFavoritesList();
  if (!had_widgets) return;
  RefreshList(*page.favorites_list);
  RebuildFocus(focused.get());
}

// A favourite added below the rows in sight scrolls into sight; the focus stays on the row that added it.
void ShowNewestFavorite() {
  ItemNode* list = Page().favorites_list;
  if (list == nullptr || !list->HasWidget() || list->children.empty()) return;
  // The cast relies on kLayout making this node a vertical list.
  auto* control = static_cast<toolkit::CVerticalListContainer*>(list->control.get());
  if (control == nullptr) return;
  // The new row's height counts at once, not only after the pass.
  control->FitContent();
  (void)control->HandleKey(toolkit::kShowLastRowAction);
}

// Removes the focused favourite and gives the focus to the row after it, or before it when it was the last.
bool RemoveFocusedFavorite() {
  PageState& page = Page();
  if (page.favorites_list == nullptr) return false;
  // A reference to the vector itself, not to its rows: the rebuild below replaces the rows in this
  // same vector, so `rows` then shows the new ones.
  auto& rows = page.favorites_list->children;
  const toolkit::CView* focused = FocusedView();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i]->view.Is(focused) || rows[i]->descriptor->control == nullptr) continue;
    const auto entry = FavoriteEntryOf(*rows[i]->descriptor->control);
    if (!entry || !Favorites().Remove(*entry)) return false;
    // The index is meant for the list after removal. With five rows, removing row 2 gives 2, where
    // the old row 3 now stands; removing row 4 gives 3; removing the only row gives SIZE_MAX, and
    // no row is chosen.
    const size_t next = i + 1 < rows.size() ? i : (i == 0 ? SIZE_MAX : i - 1);
    RebuildFavoritesList();
    // The bounds are tested again because the rebuilt list decides how many rows there are.
    if (next != SIZE_MAX && next < rows.size() && rows[next]->view) RebuildFocus(rows[next]->view.get());
    return true;
  }
  return false;
}

// The full question tree is built each time, and rows below a reference are dropped here while the
// page is collapsed. A reference keeps its " >" and its colour either way: they mark that it leads
// to another form, not that it is open.
void AppendTreeRows(ItemNode& tree, uint16_t page_id) {
  for (const TreeRow& row : BuildFormQuestionTree(page_id)) {
    if (row.depth > 0 && !Page().expanded) continue;
    auto node = StaticNode(wc::kPushButton, row.expands ? kExpandingRowStyle : kTreeRowStyle, kTreeRow);
    ItemDescriptor& d = *node->descriptor;
    d.control = row.control;
    // Depth and mark are captured by value because the rows being walked are gone after the loop.
    // Each level indents by four spaces, so a question at depth 2 starts after eight.
    d.behaviour.text = [depth = row.depth, expands = row.expands](const ItemDescriptor& self) -> std::optional<Bytes> {
      std::u16string text(static_cast<size_t>(depth) * 4, u' ');
      text += PromptText(*self.control);
      if (expands) text += u" >";
      return TextBytes(text);
    };
    // Choosing a tree row only adds its question; removal happens in the favourites list.
    d.behaviour.commit = [](ItemDescriptor& self, const WidgetEventData*) { ToggleFavorite(*self.control); };
    d.behaviour.notice = ShowQuestionHelp;
    tree.Append(std::move(node));
  }
}

// A form's tree is kept once it has been built, and is found again by the form id on its
// descriptor. Null means that the form has not been shown yet.
ItemNode* FindTree(uint16_t form_id) {
  PageState& page = Page();
  if (page.tree_body == nullptr) return nullptr;
  for (auto& tree : page.tree_body->children) {
    if (tree->descriptor && tree->descriptor->form_id == form_id) return tree.get();
  }
  return nullptr;
}

// Returns null when no page has this form id. The page id is stored on the tree as well, because
// ToggleExpandAll refills the rows from it.
ItemNode* BuildTree(uint16_t form_id) {
  PageState& page = Page();
  auto page_id = FindFormById(form_id);
  if (!page_id || page.tree_body == nullptr) return nullptr;
  auto tree = MakeNode(wc::kVerticalList, kTreeStyle);
  ItemDescriptor& d = tree->SetDescriptor(std::make_unique<ItemDescriptor>(ItemKind::kStatic, 0));
  d.form_id = form_id;
  d.page_id = *page_id;
  AppendTreeRows(*tree, *page_id);
  ItemNode& placed = page.tree_body->Append(std::move(tree));
  ApplyStyleTable(placed, kStyles);
  // Widgets are made here only if the body already has its own; otherwise the tree stays a bare
  // node without a view.
  if (page.tree_body->HasWidget()) RecreateSubtreeWidgets(placed);
  return &placed;
}

// The top forms of the board's form set, as the tab bar lists them.
void BuildFormList() {
  // Needs the engine's tables, and leaves the list empty without them. The rows are not styled
  // here; BuildVoVuvaradePage applies the table to the whole page afterwards.
  PageState& page = Page();
  if (engine::GetEngineTables() == nullptr || page.form_list == nullptr) return;
  for (const engine::PageRecord* form : BoardTopForms(page.menu_root_page)) {
    const engine::PageRecord& record = *form;
    if (record.form_id == kHiddenControlsForm || record.form_id == kFavoritesForm) continue;
    auto row = StaticNode(wc::kPushButton, kFormRowStyle, item_code::kFormLink);
    ItemDescriptor& d = *row->descriptor;
    d.form_id = record.form_id;
    d.page_id = record.page_id;
    d.behaviour.text = [](const ItemDescriptor& self) -> std::optional<Bytes> {
      // The title is looked up each time the text is asked for, by page id, so the row holds no
      // pointer to the record. If the record is gone the row gives no text at all.
      auto form = engine::PageRecordAt(self.page_id);
      if (!form) return std::nullopt;
      auto title = engine::FetchHiiString(reinterpret_cast<efi::HiiHandle>(static_cast<uintptr_t>((*form)->hii_handle)),
                                          (*form)->title_string_id);
      return TextBytes(title.value_or(u""));
    };
    d.behaviour.commit = [](ItemDescriptor& self, const WidgetEventData*) { SelectFavoriteForm(self.form_id); };
    page.form_list->Append(std::move(row));
  }
}

void LeavePage() {
  // Without a setup page there is nowhere to return to, and the page stays. If the tab is not the
  // form shown, `changed` stays set and FillFavoritesTab acts on it the next time it runs.
  FrontEndState& state = GetFrontEnd();
  if (state.setup_page == nullptr) return;
  ReturnToSetupPage();
  // The favourites tab, when it is the form shown, takes the new list at once.
  if (ItemNode* current = state.current_form_page; current != nullptr && current->descriptor &&
                                                   current->descriptor->form_id == kFavoritesForm &&
                                                   Favorites().changed) {
    OpenFormPage(current->descriptor->page_id);
  }
}

// The favourites tab: its body holds a form row for every favourite whose question exists, rebuilt after a change.
void FillFavoritesTab(ItemNode& page) {
  // The rows here are made by BuildControlRow from the question itself, unlike those on the
  // favourites page, which only lead to it.
  FavoriteList& favorites = Favorites();
  // The body is recognised as the first child with the page body code, which is why the new one is
  // inserted at the front below.
  const bool has_body = !page.children.empty() && page.children.front()->descriptor &&
                        page.children.front()->descriptor->type_code == item_code::kPageBody;
  // Nothing is done if the list is unchanged and a body exists. The flag is cleared only when a
  // rebuild really follows.
  if (!favorites.changed && has_body) return;
  favorites.changed = false;
  if (has_body) {
    // The widgets are released while their node still exists; the erase then destroys the node.
    ReleaseItemWidget(*page.children.front());
    page.children.erase(page.children.begin());
  }
  auto body = MakeNode(wc::kVerticalList, theme::kFormBodyStyle);
  ItemDescriptor& bd = body->SetDescriptor(std::make_unique<ItemDescriptor>(ItemKind::kEngine, item_code::kPageBody));
  bd.page_id = page.descriptor->page_id;
  bd.form_id = page.descriptor->form_id;
  for (const FavoriteEntry& entry : favorites.entries()) {
    if (const engine::ControlRecord* control = FindFavoriteControl(entry)) BuildControlRow(*body, *control);
  }
  ApplyStyleTable(*body, theme::FormStyleTable());
  // The body goes straight into the children vector instead of through Append, so its parent is
  // set by hand.
  body->parent = &page;
  ItemNode& placed = *page.children.insert(page.children.begin(), std::move(body))->get();
  // A page without widgets needs only the nodes. One that is already made up needs the body's
  // widgets created and then attached.
  if (page.HasWidget()) {
    CreateSubtreeWidgets(placed);
    WalkItemTree(placed, WalkMode::kAttach);
  }
}

// Trees without a view are passed over, so the result is null until one has been made and shown.
ItemNode* ShownTree() {
  PageState& page = Page();
  if (page.tree_body == nullptr) return nullptr;
  for (auto& tree : page.tree_body->children) {
    if (tree->view && tree->view->IsVisible()) return tree.get();
  }
  return nullptr;
}

// The page buttons move the tree shown as the page keys do.
void PageTree(EngineAction action) {
  ItemNode* tree = ShownTree();
  if (tree == nullptr || tree->control.get() == nullptr) return;
  (void)tree->control->HandleKey(action);
}

// The top form whose tree shows reads in the accent in the form list.
void MarkChosenForm() {
  // The colour is set on the control and not in the style table, where every form row has the
  // label colour. SelectFavoriteForm therefore calls this on each choice, and the row chosen
  // before gets its plain colour back in the same pass.
  PageState& page = Page();
  if (page.form_list == nullptr) return;
  for (auto& row : page.form_list->children) {
    toolkit::CControl* control = row->control.get();
    if (control == nullptr || !row->descriptor) continue;
    control->SetTextColour(toolkit::kLookNormal, row->descriptor->form_id == page.current_form ? kAccent : kLabel);
    control->UpdateAppearance();
    if (control->GetView() != nullptr) control->GetView()->Invalidate();
  }
}

// "expand all" shows the questions below every reference; "collapse all" only each form's own. The trees are made
// again; the one shown comes back at its top.
void ToggleExpandAll() {
  // The flag is turned first because AppendTreeRows and the two looks below read it. The button
  // names and pictures what the next press does: once expanded, it offers to collapse.
  PageState& page = Page();
  page.expanded = !page.expanded;
  if (ItemNode* text = FindNodeByLayoutId(*page.root, kExpandText)) {
    text->descriptor->string_id = page.expanded ? strings::kCollapseAll : strings::kExpandAll;
    text->Raise(dirty::kText);
    ApplyItemDirtyLevel(*text);
  }
  if (ItemNode* button = FindNodeByLayoutId(*page.root, kExpandButton)) {
    if (toolkit::CControl* control = button->control.get()) {
      control->SetProperties(
          BuildAttributeList(page.expanded ? kCollapseStyle : kExpandStyle, toolkit::GetScaleFactors()));
      control->UpdateAppearance();
      if (control->GetView() != nullptr) control->GetView()->Invalidate();
    }
  }
  if (page.tree_body == nullptr) return;
  const toolkit::WeakRef<toolkit::CView> focused(FocusedView());
  // All kept trees are refilled, not just the one shown; otherwise a form visited earlier would
  // come back with rows of the old kind.
  for (auto& tree : page.tree_body->children) {
    if (tree->HasWidget()) {
      // Row widgets are released before the clear destroys the nodes that hold them.
      for (auto& row : tree->children) ReleaseItemWidget(*row);
    }
    tree->children.clear();
    AppendTreeRows(*tree, tree->descriptor->page_id);
    ApplyStyleTable(*tree, kStyles);
    RefreshList(*tree);
    // The trees share one place in the body, so after their widgets are made again all but the
    // chosen form's are hidden.
    if (tree->view) tree->view->SetVisible(tree->descriptor->form_id == page.current_form);
  }
  RebuildFocus(focused.get());
}

// Delete arrives as a scan code and not as a character, so the key is read from the application
// and the character argument is ignored. False is returned for any other key, and also when no
// favourite was removed.
bool OnPageKey(ItemDescriptor&, char16_t) {
  if (toolkit::GetUiApp().current_key().scan_code != efi::scan::kDelete) return false;
  return RemoveFocusedFavorite();
}

// Makes nodes only, not widgets. If the layout fails, `root` and the pointers stay null and the
// other functions do nothing.
void BuildVoVuvaradePage() {
  PageState& page = Page();
  page.root = BuildPageFromLayout(kLayout);
  if (!page.root) return;
  page.form_list = FindNodeByLayoutId(*page.root, kFormList);
  page.tree_body = FindNodeByLayoutId(*page.root, kTreeBody);
  page.favorites_list = FindNodeByLayoutId(*page.root, kFavoritesList);
  page.help_text = FindNodeByLayoutId(*page.root, kHelpText);
  page.root->wants_action = true;
  ItemBehaviour& root = page.root->descriptor->behaviour;
  root.cancel = [](ItemDescriptor&) {
    LeavePage();
    return true;
  };
  root.key = OnPageKey;
  // Shows the stored help if there is some, and otherwise the string that kLayout gives this node,
  // taken from the program's own string package.
  page.help_text->descriptor->behaviour.text = [](const ItemDescriptor& self) -> std::optional<Bytes> {
    if (!Page().help.empty()) return TextBytes(Page().help);
    return TextBytes(engine::FetchHiiString(engine::kOwnPackageList, self.string_id).value_or(u""));
  };
  page.help_text->descriptor->behaviour.never_focusable = true;
  // `run` is captured by value because the behaviour is called long after this function has
  // returned. The id must be one from kLayout, as the node found is used directly.
  const auto button = [&](uint32_t id, void (*run)()) {
    ItemNode* node = FindNodeByLayoutId(*page.root, id);
    node->wants_action = true;
    node->descriptor->behaviour.commit = [run](ItemDescriptor&, const WidgetEventData*) { run(); };
  };
  button(kRecoverButton, RecoverDefaultFavorites);
  button(kPageUpButton, [] { PageTree(EngineAction::kPageUp); });
  button(kPageDownButton, [] { PageTree(EngineAction::kPageDown); });
  button(kExpandButton, ToggleExpandAll);
  FindNodeByLayoutId(*page.root, kExpandText)->descriptor->behaviour.never_focusable = true;
  button(kDeleteButton, DeleteCheckedFavorites);
  button(kExitButton, LeavePage);
  BuildFormList();
  BuildFavoritesList();
  // Comes last so that the form rows, which BuildFormList leaves unstyled, get their look here.
  ApplyStyleTable(*page.root, kStyles);
}

// Decides whether the questions of the destination are listed below the reference. The path holds
// the pages from the top form down to the current one, and a page already on it is refused, which
// ends loops: if A leads to B and B back to A, the path is A, B and the second A is not entered. A
// page reached through two separate branches is still listed under both.
bool Expands(uint16_t destination_page, const std::vector<uint16_t>& path) {
  auto record = engine::PageRecordAt(destination_page);
  if (!record || !IsLivePage(**record)) return false;
  const uint16_t form = (*record)->form_id;
  if (form == 0 || form == kHiddenControlsForm) return false;
  if (std::find(std::begin(kNotExpanded), std::end(kNotExpanded), form) != std::end(kNotExpanded)) return false;
  return std::find(path.begin(), path.end(), destination_page) == path.end();
}

// Goes depth first, so a reference is followed directly by the questions it leads to. The page is
// pushed on the path before its controls and popped after them; the return for a missing page
// comes before the push, which keeps the two in balance.
void AppendQuestionRows(uint16_t page_id, std::vector<uint16_t>& path, std::vector<TreeRow>& rows) {
  auto record = engine::PageRecordAt(page_id);
  if (!record) return;
  path.push_back(page_id);
  for (uint32_t position : (*record)->controls) {
    const engine::ControlRecord* control = ControlAt(position);
    if (control == nullptr || control->question == nullptr || IsDynamicControl(*control)) continue;
    const uint16_t type = control->control_type;
    // Leaves out what cannot be a favourite row here: labels, plain text, subtitles, conditions,
    // rules and anything without a prompt.
    if (type == ct::kLabel || type == ct::kText || type == ct::kSubtitle || PromptOf(*control) == 0) continue;
    if (type == ct::kInconsistentIf || type == ct::kNoSubmitIf || type == ct::kRule) continue;
    const bool reference = type == ct::kSubmenu && control->destination_page_id != page_id;
    const bool expands = reference && Expands(control->destination_page_id, path);
    // The depth is the path's length less one: the form's own questions have a path of one page
    // and depth 0, those below a reference have two pages and depth 1. A reference that does not
    // expand still gets its row.
    rows.push_back({control, static_cast<uint8_t>(path.size() - 1), expands});
    if (expands) AppendQuestionRows(control->destination_page_id, path, rows);
  }
  path.pop_back();
}

}  // namespace

// Gives the rows in display order, with pointers to the engine's records, and no rows if the page
// does not exist.
std::vector<TreeRow> BuildFormQuestionTree(uint16_t page_id) {
  std::vector<TreeRow> rows;
  std::vector<uint16_t> path;
  AppendQuestionRows(page_id, path, rows);
  return rows;
}

// May be called again: the old page is freed first. The favourites must be loaded and the defaults
// brought in before the page is built, because building it makes the favourite rows.
void InitVoVuvarade(ItemNode& frame_root) {
  FreeVoVuvarade();
  FavoriteList& favorites = Favorites();
  favorites.LoadOnce();
  if (!DeletedAllFavorites()) SyncDefaultFavorites(false);
  // Makes FillFavoritesTab build the tab's body anew the next time it runs, even if loading
  // altered nothing.
  favorites.changed = true;
  BuildVoVuvaradePage();
  SetFormPageFiller(kFavoritesForm, FillFavoritesTab);
  constexpr uint32_t kFrameFavoritesButton = 28687;
  // A frame without this button is accepted; OnVoVuvaradeKey also opens the page.
  if (ItemNode* button = FindNodeByLayoutId(frame_root, kFrameFavoritesButton); button && button->descriptor) {
    button->wants_action = true;
    button->descriptor->behaviour.commit = [](ItemDescriptor&, const WidgetEventData*) { ShowVoVuvaradePage(); };
    button->descriptor->behaviour.notice = [](ItemDescriptor&, WidgetActionCode code, const WidgetEventData*) {
      if (code == WidgetActionCode::kPointerEntered) ShowPointerTooltip(strings::kTipFavorites);
      if (code == WidgetActionCode::kPointerLeft) HidePointerTooltip();
    };
  }
}

// The widgets are released while their nodes still exist, and the fresh state then destroys the
// nodes and clears the pointers into them. The favourites themselves live in Favorites() and are
// not touched.
void FreeVoVuvarade() {
  PageState& page = Page();
  if (page.root) ReleaseItemWidget(*page.root);
  page = PageState{};
}

ItemNode* VoVuvaradeRoot() { return Page().root.get(); }

// The help is cleared before the texts are refreshed, so the page opens with the operating
// instructions. The focus is remembered before the page changes. The form is selected only after
// the page is shown, since BuildTree makes widgets only when the body has them. Each visit starts
// at the main form, while the expanded state is kept from the last one.
void ShowVoVuvaradePage() {
  PageState& page = Page();
  if (!page.root) return;
  HidePointerTooltip();
  page.help.clear();
  RememberFocusForReturn();
  RefreshSubtreeText(*page.root);
  ShowPageNode(page.root.get(), nullptr);
  SelectFavoriteForm(kMainForm);
}

void OnVoVuvaradeKey() {
  // The key works only while the advanced frame itself is the page shown.
  if (GetFrontEnd().shown_page != AdvancedFrameRoot()) return;
  ShowVoVuvaradePage();
}

// Hides every tree, then shows the chosen form's, building it on the first visit. For a form id
// that no page has, the body stays empty.
void SelectFavoriteForm(uint16_t form_id) {
  PageState& page = Page();
  if (page.tree_body == nullptr) return;
  page.current_form = form_id;
  MarkChosenForm();
  for (auto& tree : page.tree_body->children) {
    if (tree->view) tree->view->SetVisible(false);
  }
  ItemNode* tree = FindTree(form_id);
  if (tree == nullptr) tree = BuildTree(form_id);
  if (tree == nullptr) return;
  // Stays null if the tree has no row that takes the focus; RebuildFocus then leaves the choice to
  // the application.
  toolkit::CView* first = nullptr;
  if (tree->view) {
    tree->view->SetVisible(true);
    tree->view->InvalidateRegion();
    for (auto& row : tree->children) {
      if (row->view && row->view->IsFocusable()) {
        first = row->view.get();
        break;
      }
    }
  }
  if (page.tree_body->view) page.tree_body->view->InvalidateRegion();
  // Must follow the changes of visibility, because only shown controls are registered for the
  // focus.
  RebuildFocus(first);
}

// Adds and never removes: if the question has no entry, or Add refuses it, nothing changes.
void ToggleFavorite(const engine::ControlRecord& control) {
  const auto entry = FavoriteEntryOf(control);
  if (!entry || !Favorites().Add(*entry)) return;
  // Ends the "all deleted" state, so InitVoVuvarade brings in the defaults again when it next
  // runs.
  SetDeletedAllFavorites(false);
  RebuildFavoritesList();
  ShowNewestFavorite();
}

namespace {

// Every favourite that has a row goes; one whose question this firmware lacks stays stored.
void RemoveListedFavorites() {
  // Takes the entries out of Favorites() but leaves the row nodes alone, so the loop is not
  // disturbed. The caller has to rebuild the list afterwards, or the rows would show favourites
  // that are gone.
  PageState& page = Page();
  if (page.favorites_list == nullptr) return;
  for (auto& row : page.favorites_list->children) {
    if (row->descriptor->control == nullptr) continue;
    if (const auto entry = FavoriteEntryOf(*row->descriptor->control)) Favorites().Remove(*entry);
  }
}

}  // namespace

// Removes every listed favourite; there is no selection by row. The flag set first keeps
// InitVoVuvarade from bringing the defaults back.
void DeleteCheckedFavorites() {
  SetDeletedAllFavorites(true);
  RemoveListedFavorites();
  RebuildFavoritesList();
}

// The listed favourites go before the defaults come in, so what the user added is lost, except
// entries that have no row. Clearing the flag undoes an earlier "delete all".
void RecoverDefaultFavorites() {
  RemoveListedFavorites();
  SyncDefaultFavorites(true);
  Favorites().changed = true;
  SetDeletedAllFavorites(false);
  RebuildFavoritesList();
}

void GoToFavoriteSetting(const engine::ControlRecord& control) {
  FrontEndState& state = GetFrontEnd();
  if (state.setup_page == nullptr) return;
  // The setup page has to be shown before a tab and a form can be opened on it. A tab that cannot
  // be selected does not stop the form from being opened.
  ShowPageNode(state.setup_page, state.focused_descriptor);
  // The setting opens where it lives, under its own form's tab.
  if (const auto top = engine::PageRecordAt(TopFormPage(control.page_id))) (void)SelectTabByFormId((*top)->form_id);
  if (!OpenFormPage(control.page_id) || state.current_form_page == nullptr) return;
  // The question's row on its form: its first control that takes the focus.
  ItemNode* target = nullptr;
  // The question is matched by the address of its record, so `control` must be the engine's own
  // record and not a copy. The row container carries the same code path but is skipped in favour
  // of a control inside it that takes the focus. The walk goes on after a match, and the first
  // test keeps the first one.
  ForEachNode(*state.current_form_page, [&](ItemNode& n) {
    if (target != nullptr || !n.descriptor || n.descriptor->control != &control || !n.view) return;
    if (n.descriptor->type_code == item_code::kRow || !n.view->IsFocusable()) return;
    target = &n;
  });
  // The form stays open even when the question has no control that takes the focus; the focus is
  // then left as it was.
  if (target == nullptr) return;
  const FocusByCode by_code;
  toolkit::GetUiApp().SetKeyFocus(target->view.get());
}

// Does nothing until the favourites have been loaded, since the list in memory does not stand for
// the stored one before that. A failed save is not reported.
void SaveFavorites() {
  if (Favorites().loaded()) (void)Favorites().Save();
}

}  // namespace kova::gui
