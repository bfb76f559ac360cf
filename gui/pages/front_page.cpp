/*
 * Builds three node trees from constexpr layout tables and keeps them, with the two orders the
 * user can drag, in the one FrontPages object that Pages() returns. The drag lists hold no order
 * of their own here: their text callback hands out the current order as ids, and their commit
 * callback stores the order that comes back. BuildFrontPages must run before a page can be shown,
 * and LoadBootPriorityList needs the Boot page's tree to put its rows into. The front page's order
 * reaches its variable through SaveFPLayoutOrder, while the boot order is only handed out as bytes
 * by TakeEditedBootOrder.
 */
#include "gui/pages/front_page.h"

#include <algorithm>
#include <cstring>

#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "gui/board/board_info.h"
#include "gui/dialogs/confirmations.h"
#include "gui/items/layout_table.h"
#include "gui/items/widget_factory.h"
#include "gui/pages/boot_menu.h"
#include "gui/session/graphical_setup.h"
#include "gui/theme/images.h"
#include "gui/theme/shared_looks.h"
#include "gui/theme/styles.h"
#include "platform/efi/guids.h"
#include "platform/variable.h"
#include "post/boot/boot_options.h"
#include "post/boot/launch.h"
#include "post/flow/post_state.h"
#include "toolkit/containers/drag_container.h"
#include "toolkit/core/render_manager.h"
#include "toolkit/core/ui_app.h"

namespace kova::gui {
namespace {

namespace wc = widget_class;
using Kind = toolkit::WidgetValueKind;

constexpr efi::Guid kFrontPageOrderGuid = {
    0x4DB88A62, 0x6721, 0x47A0, {0x90, 0x82, 0x28, 0x0B, 0x00, 0x32, 0x35, 0x94}};
constexpr char16_t kFrontPageOrderName[] = u"FPLayoutOrder";
// The UEFI attribute bits for non-volatile, boot-service and runtime access (1 + 2 + 4).
constexpr uint32_t kOrderAttributes = 7;

// Item codes of the three pages.
constexpr uint32_t kFrontRootCode = 0x10037;
constexpr uint32_t kFrontOrderCode = 0x10031;
constexpr uint32_t kBootRootCode = 0x10050;
constexpr uint32_t kBootBackCode = 0x10051;
constexpr uint32_t kBootSideCode = 0x10052;
constexpr uint32_t kBootOrderCode = 0x10053;
constexpr uint32_t kBootEntryCode = 0x10054;
constexpr uint32_t kBbsRootCode = 0x10071;
constexpr uint32_t kBbsBackCode = 0x10070;
constexpr uint32_t kBbsListCode = 0x10072;
constexpr uint32_t kBbsEntryCode = 0x10073;

// Own strings.
constexpr efi::StringId kFooterText = 164;
constexpr efi::StringId kStartText = 1140;
constexpr efi::StringId kEnterSetupText = 1141;
constexpr efi::StringId kContinueText = 1142;
constexpr efi::StringId kShellText = 1143;
constexpr efi::StringId kBootOrderText = 1144;
constexpr efi::StringId kBbsMenuText = 1145;
constexpr efi::StringId kBootPageText = 1146;

// Node ids (the rows of the tables) and the style ids that are not a node's own.
enum FrontNode : uint32_t {
  // The ids run on from 40 to 61, and most serve both to find a node and to pick its style. A
  // style id used beside them must stay out of that range, as kBbsEntryStyle does with 23.
  kFrontRoot = 40,
  kFrontBackground,
  kFrontButtons,
  kFrontFooter,
  kFrontTitle,
  kEnterSetupButton,
  kContinueButton,
  kShellButton,
  kBootOrderButton,
  kBbsMenuButton,
  kBootRoot,
  kBootBackground,
  kBootBack,
  kBootTitle,
  kBootSide,
  kBootSideButton,
  kBootList,
  kBbsRoot,
  kBbsBackground,
  kBbsBack,
  kBbsTitle,
  kBbsList,
};
constexpr uint32_t kBbsEntryStyle = 23;
// The styles of a Boot page row, by icon index.
constexpr std::array<uint32_t, theme::kBootIconCount> kBootRowStyleIds = {0x101F, 0x1000B, 0x10007, 0x1000A,
                                                                          0x1022, 0x10008, 0x10009, 0x1020};

// Rows 0 to 4 are the frame and rows 5 to 9 the buttons. The stored order holds these row indices,
// so moving or inserting a row changes what a saved order means and has to go together with
// kFirstFrontButtonRow.
constexpr LayoutRow kFrontLayout[] = {
    {kFrontRoot, 0, wc::kPageContainer, kFrontRoot, 0, Kind::kNone, kFrontRootCode},
    {kFrontBackground, kFrontRoot, wc::kImage, kFrontBackground},
    {kFrontButtons, kFrontRoot, wc::kDragList, kFrontButtons, 0, Kind::kText, kFrontOrderCode},
    {kFrontFooter, kFrontRoot, wc::kTextLabel, kFrontFooter, kFooterText, Kind::kText, item_code::kRunTimeText},
    {kFrontTitle, kFrontRoot, wc::kTextLabel, kFrontTitle, kStartText, Kind::kText, item_code::kRunTimeText},
    {kEnterSetupButton, kFrontButtons, wc::kPushButton, kEnterSetupButton, kEnterSetupText, Kind::kText, 0x10032},
    {kContinueButton, kFrontButtons, wc::kPushButton, kContinueButton, kContinueText, Kind::kText, 0x10033},
    {kShellButton, kFrontButtons, wc::kPushButton, kShellButton, kShellText, Kind::kText, 0x10034},
    {kBootOrderButton, kFrontButtons, wc::kPushButton, kBootOrderButton, kBootOrderText, Kind::kText, 0x10035},
    {kBbsMenuButton, kFrontButtons, wc::kPushButton, kBbsMenuButton, kBbsMenuText, Kind::kText, 0x10036},
};

// The fourth column is the style, which need not be the node's own id: the background uses the
// front page's. The options themselves are not in the table; FillBootOptionList appends them under
// kBootList.
constexpr LayoutRow kBootLayout[] = {
    {kBootRoot, 0, wc::kPageContainer, kBootRoot, 0, Kind::kNone, kBootRootCode},
    {kBootBackground, kBootRoot, wc::kImage, kFrontBackground},
    {kBootBack, kBootRoot, wc::kPushButton, kBootBack, 0, Kind::kNone, kBootBackCode},
    {kBootTitle, kBootRoot, wc::kTextLabel, kBootTitle, kBootPageText, Kind::kText, item_code::kRunTimeText},
    {kBootSide, kBootRoot, wc::kVerticalList, kBootSide, 0, Kind::kNone, kBootSideCode},
    {kBootSideButton, kBootSide, wc::kPushButton, kBootSideButton, kBootOrderText, Kind::kText,
     item_code::kRunTimeText},
    {kBootList, kBootRoot, wc::kDragList, kBootList, 0, Kind::kText, kBootOrderCode},
};

// Background, back button and title borrow the styles of the other two pages, so kBbsBackground,
// kBbsBack and kBbsTitle have no entry in kStyles. The borrowing row must name a style that is
// listed there.
constexpr LayoutRow kBbsLayout[] = {
    {kBbsRoot, 0, wc::kPageContainer, kBbsRoot, 0, Kind::kNone, kBbsRootCode},
    {kBbsBackground, kBbsRoot, wc::kImage, kFrontBackground},
    {kBbsBack, kBbsRoot, wc::kPushButton, kBootBack, 0, Kind::kNone, kBbsBackCode},
    {kBbsTitle, kBbsRoot, wc::kTextLabel, kBootTitle, kBbsMenuText, Kind::kText, item_code::kRunTimeText},
    {kBbsList, kBbsRoot, wc::kVerticalList, kBbsList, 0, Kind::kNone, kBbsListCode},
};

using namespace theme;  // the tables read as the pages they make

// Five tiles and the four gaps between them fill the row exactly: 5 * 156 + 4 * 16 = 844, the
// width given in kTileRow. A change of tile width, gap or button count has to keep this sum.
constexpr int32_t kTileWidth = 156;
constexpr int32_t kTileHeight = 122;
constexpr int32_t kTileGap = 16;
constexpr int32_t kIconAbove = 3;
// The tiles stand in one row that the pointer rearranges.
constexpr auto kTileRow = Join(Place(90, 105, 844, 508), std::array{Attr(toolkit::attr::kLayoutValue0, 1),
                                                                    Attr(toolkit::attr::kLayoutValue7, kTileGap)});
constexpr auto kFooter = Join(Place(90, 705, 400, 24), TextLook(kLabel, kSmallSize));
constexpr auto kPageTitle =
    Join(Place(90, 50, 240, 36), std::array{TextColour(kHeading), FontSize(kTitleSize), TextAlign(0)});
// A tile: its icon above its title, the quiet frame of a control that takes the accent's outline when focused (a
// filled accent would hide the icon).
constexpr auto Tile(uint16_t icon) {
  return Join(std::array{Width(kTileWidth), Height(kTileHeight), Icon(icon), Attr(toolkit::attr::kIconSize, 58),
                         Attr(toolkit::attr::kIconLayout, kIconAbove)},
              std::array{TextColour(kValue), FocusedTextColour(kValue), OverTextColour(kValue), FontSize(kBodySize),
                         TextAlign(1), Attr(toolkit::attr::kButtonWidth, kTileWidth)},
              kControlLook);
}
constexpr auto kBackButton =
    Join(Place(40, 80, 48, 48),
         std::array{Icon(kBackIcon), Attr(toolkit::attr::kIconSize, 48), Attr(toolkit::attr::kIconLayout, kIconAbove)},
         kAccentButtonLook);
constexpr auto kSubTitle =
    Join(Place(100, 86, 400, 36), std::array{TextColour(kHeading), FontSize(kTitleSize), TextAlign(0)});
constexpr auto kSide = Join(Place(0, 140, 320, 568), std::array{Attr(toolkit::attr::kLayoutValue7, kRowGap)});
constexpr auto kSideButton =
    Join(std::array{X(40), Width(260), Height(40)}, ButtonText(260, kBodySize, kAccent), kAccentButtonLook);
constexpr auto kOrderList = Join(Place(340, 130, 580, 568), std::array{Attr(toolkit::attr::kLayoutValue0, 0),
                                                                       Attr(toolkit::attr::kLayoutValue7, kRowGap)});
// A Boot page row: the icon of its kind of device, then its name, across the list.
constexpr auto kBootRowLooks = MakeBootRowLooks(560, 36, kBodySize);
constexpr auto kBootRowStyles = MakeBootRowStyles(kBootRowStyleIds, kBootRowLooks);
constexpr auto kBbsListLook = Join(Place(340, 130, 580, 568), std::array{Attr(toolkit::attr::kLayoutValue7, kRowGap)});
constexpr auto kBbsRow = Join(std::array{Width(560), Height(36), TextAlign(0), Attr(toolkit::attr::kTextX, 12)},
                              ButtonText(560, kBodySize, kValue), kAccentButtonLook,
                              std::array{Fill(toolkit::kLookNormal, kControlFill), TextAlign(0)});

constexpr auto kSetupTile = Tile(kFrontSetupIcon);
constexpr auto kContinueTile = Tile(kFrontContinueIcon);
constexpr auto kShellTile = Tile(kFrontShellIcon);
constexpr auto kBootOrderTile = Tile(kFrontBootOrderIcon);
constexpr auto kBbsTile = Tile(kFrontBbsIcon);

// One table serves all three pages, and each builder applies it to its own tree. The rows of the
// Boot page's list are not covered, because they take their looks from kBootRowStyles.
constexpr StyleList kStyles[] = {
    {kFrontRoot, kFullScreenPlace},
    {kBootRoot, kFullScreenPlace},
    {kBbsRoot, kFullScreenPlace},
    {kFrontBackground, kGroundPictureLook},
    {kFrontButtons, kTileRow},
    {kFrontFooter, kFooter},
    {kFrontTitle, kPageTitle},
    {kEnterSetupButton, kSetupTile},
    {kContinueButton, kContinueTile},
    {kShellButton, kShellTile},
    {kBootOrderButton, kBootOrderTile},
    {kBbsMenuButton, kBbsTile},
    {kBootBack, kBackButton},
    {kBootTitle, kSubTitle},
    {kBootSide, kSide},
    {kBootSideButton, kSideButton},
    {kBootList, kOrderList},
    {kBbsList, kBbsListLook},
    {kBbsEntryStyle, kBbsRow},
};

// FreeFrontPages empties only the three trees. Both orders and the unsaved flag outlive them, so
// they can still be read and saved after the pages are gone, until the next build reads them
// again.
struct FrontPages {
  std::unique_ptr<ItemNode> front;
  std::unique_ptr<ItemNode> boot;
  std::unique_ptr<ItemNode> bbs;
  std::vector<uint16_t> order;  // the front page's, as row indices
  // The order waits for the next save: the one read at start (the table order on a new machine) and every new one
  // that the user drags.
  bool order_unsaved = false;
  // Option numbers in the order the Boot page shows them; empty when "BootOrder" could not be
  // read.
  std::vector<uint16_t> edited_boot_order;
};
// Allocated on first use and never deleted, so no destructor of the trees runs when static objects
// are torn down.
FrontPages& Pages() {
  static auto* pages = new FrontPages();
  return *pages;
}

// The page is null before BuildFrontPages and after FreeFrontPages; the call then does nothing.
void ShowPage(ItemNode* page) {
  if (page == nullptr) return;
  ShowPageNode(page, nullptr);
}

// Guards the two ways of launching something from these pages: in a setup-only flow a click on the
// shell tile or on a BBS entry has no effect.
bool StayInSetup() { return post::GetPostFlow().setup_only_flow; }

void LaunchShell() {
  if (StayInSetup()) return;
  LaunchWithScreenSaved([] {
    // The shell inside the firmware comes first; a file on a volume is tried only when that launch
    // returns an error.
    if (IsError(post::LaunchFvFileByGuid(post::kBuiltInShellFile))) {
      (void)post::LaunchFileFromAnyVolume(u"shell.efi");
    }
  });
}

// Whether the order on the Boot page differs from the one the firmware boots by.
bool BootOrderEdited() {
  // The variable is read again on each call, so an order that has been written since compares as
  // unedited. A missing variable counts as an empty order, which equals the empty list the page
  // then has. Position matters: {0, 1} and {1, 0} differ.
  auto stored = ReadVariable(u"BootOrder", efi::kGlobalVariableGuid);
  return ReadU16Array(stored ? ByteView(stored->data) : ByteView()) != Pages().edited_boot_order;
}

// ESC and the back button of the Boot page return to the front page; when the order was changed, the exit box
// asks first whether the new order is saved.
void LeaveBootPage() {
  if (BootOrderEdited()) {
    ShowBootOrderExitConfirm();
  } else {
    ShowFrontPage();
  }
}

void BuildFrontPage() {
  FrontPages& pages = Pages();
  auto stored = ReadVariable(kFrontPageOrderName, kFrontPageOrderGuid);
  pages.order = ParseFrontPageOrder(stored ? ByteView(stored->data) : ByteView());
  pages.order_unsaved = true;
  // The buttons are linked in the stored order.
  std::vector<LayoutRow> rows(std::begin(kFrontLayout), std::begin(kFrontLayout) + kFirstFrontButtonRow);
  // ParseFrontPageOrder returns nothing but a permutation of 5 to 9, so the index stays inside the
  // table and no button is left out. The order {6, 5, 7, 8, 9} links the continue button before
  // the one that enters setup.
  for (const uint16_t index : pages.order) rows.push_back(kFrontLayout[index]);
  pages.front = BuildPageFromLayout(rows);
  ItemNode& root = *pages.front;
  root.wants_action = true;
  root.descriptor->behaviour.covers_hosted_window = true;
  ItemNode* list = FindNodeByLayoutId(root, kFrontButtons);
  list->wants_action = true;
  list->descriptor->behaviour.text = [](const ItemDescriptor&) -> std::optional<Bytes> {
    return toolkit::CDragListContainer::MakeIdData(Pages().order);
  };
  list->descriptor->behaviour.commit = [](ItemDescriptor&, const WidgetEventData* data) {
    if (data == nullptr) return;
    const std::vector<uint16_t> order = ReadU16Array(data->value);
    // An order equal to the current one must not set the unsaved flag. The second test relies on
    // ParseFrontPageOrder giving back a valid order unchanged and the table order for an invalid
    // one, so whatever is not a permutation differs from its own parse and is dropped.
    if (order == Pages().order || ParseFrontPageOrder(U16ArrayBytes(order)) != order) return;
    Pages().order = order;
    Pages().order_unsaved = true;
  };
  // Handlers are plain function pointers, so only lambdas without captures fit; they reach the
  // pages through Pages() when clicked. The captured root is used only during this build. The
  // button is dereferenced without a test, which holds because every button row was linked above.
  const auto on_click = [&root](uint32_t id, void (*handler)()) {
    ItemNode* button = FindNodeByLayoutId(root, id);
    button->wants_action = true;
    button->descriptor->behaviour.commit = [handler](ItemDescriptor&, const WidgetEventData*) { handler(); };
  };
  on_click(kEnterSetupButton, [] { (void)SetupUiStart(); });
  on_click(kContinueButton, [] { toolkit::GetUiApp().Stop(); });
  on_click(kShellButton, LaunchShell);
  // Opening the page from its tile reads "BootOrder" again, so an arrangement dragged earlier and
  // not saved is replaced. ShowBootOrderPage skips this reload.
  on_click(kBootOrderButton, [] {
    (void)LoadBootPriorityList();
    ShowPage(Pages().boot.get());
  });
  on_click(kBbsMenuButton, [] { ShowPage(Pages().bbs.get()); });
  ApplyStyleTable(root, kStyles);
}

void BuildBootOrderPage() {
  FrontPages& pages = Pages();
  pages.boot = BuildPageFromLayout(kBootLayout);
  ItemNode& root = *pages.boot;
  root.wants_action = true;
  root.descriptor->behaviour.cancel = [](ItemDescriptor&) {
    LeaveBootPage();
    return true;
  };
  ItemNode* back = FindNodeByLayoutId(root, kBootBack);
  back->wants_action = true;
  back->descriptor->behaviour.commit = [](ItemDescriptor&, const WidgetEventData*) { LeaveBootPage(); };
  ItemNode* list = FindNodeByLayoutId(root, kBootList);
  list->wants_action = true;
  list->descriptor->behaviour.text = [](const ItemDescriptor&) -> std::optional<Bytes> {
    return toolkit::CDragListContainer::MakeIdData(Pages().edited_boot_order);
  };
  list->descriptor->behaviour.commit = [](ItemDescriptor&, const WidgetEventData* data) {
    // Each option takes two bytes, so with three options only a value of 6 bytes is taken. A value
    // of another length leaves the order as it was, and the number of entries stays that of the
    // loaded list.
    if (data != nullptr && data->value.size() == Pages().edited_boot_order.size() * 2) {
      Pages().edited_boot_order = ReadU16Array(data->value);
    }
  };
  // The styles can be applied before the options are loaded, because FillBootOptionList styles its
  // own rows. The load finds its list through Pages().boot, so it has to come after the tree is
  // stored there.
  ApplyStyleTable(root, kStyles);
  (void)LoadBootPriorityList();
}

void BuildBbsMenuPage() {
  FrontPages& pages = Pages();
  pages.bbs = BuildPageFromLayout(kBbsLayout);
  ItemNode& root = *pages.bbs;
  root.wants_action = true;
  // ESC and the back button ask the exit box, whose Ok returns to the front page and Cancel to this one.
  root.descriptor->behaviour.cancel = [](ItemDescriptor&) {
    ShowBbsMenuExitConfirm();
    return true;
  };
  ItemNode* back = FindNodeByLayoutId(root, kBbsBack);
  back->wants_action = true;
  back->descriptor->behaviour.commit = [](ItemDescriptor&, const WidgetEventData*) { ShowBbsMenuExitConfirm(); };
  ItemNode* list = FindNodeByLayoutId(root, kBbsList);
  const std::vector<std::u16string> names = BootEntryNames();
  // The position of a row is also the index it boots by: BootEntryNames counts the entries from 0
  // and the click passes the same i to BootEntryByIndex. Leaving out or sorting rows here would
  // launch the wrong entry.
  for (size_t i = 0; i < names.size(); ++i) {
    auto row = MakeNode(wc::kPushButton, kBbsEntryStyle);
    row->value_kind = Kind::kText;
    row->wants_action = true;
    ItemDescriptor& d = row->SetDescriptor(std::make_unique<ItemDescriptor>(ItemKind::kStatic, kBbsEntryCode));
    // These rows show a string id, so the name found at run time is first added to the package
    // list. The rows of the Boot page supply their text through a callback instead.
    d.string_id = engine::AddStringToAllLanguages(engine::kOwnPackageList, names[i]);
    d.behaviour.commit = [i](ItemDescriptor&, const WidgetEventData*) {
      if (StayInSetup()) return;
      LaunchWithScreenSaved([i] { (void)post::BootEntryByIndex(i); });
    };
    list->Append(std::move(row));
  }
  // Has to follow the loop, since the entry rows get their kBbsEntryStyle look from this pass over
  // the tree.
  ApplyStyleTable(root, kStyles);
}

}  // namespace

// Sorts a copy and compares it with 5, 6, 7, 8, 9. For {7, 5, 6, 9, 8} the copy matches and the
// order is returned as stored; for {5, 5, 6, 7, 8} the second number is 5 instead of 6, and the
// table order is returned. Empty input, as from a missing variable, gives the table order too.
std::vector<uint16_t> ParseFrontPageOrder(ByteView stored) {
  std::vector<uint16_t> order = ReadU16Array(stored);
  std::vector<uint16_t> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  // The size is tested in bytes, before the loop, so that sorted[i] is never read past its end. It
  // also rejects 11 bytes, which ReadU16Array would cut down to five numbers.
  bool valid = stored.size() == size_t{2} * kFrontButtonCount;
  for (uint16_t i = 0; valid && i < kFrontButtonCount; ++i) valid = sorted[i] == kFirstFrontButtonRow + i;
  if (valid) return order;
  std::vector<uint16_t> table_order;
  for (uint16_t i = 0; i < kFrontButtonCount; ++i) table_order.push_back(kFirstFrontButtonRow + i);
  return table_order;
}

// The flag starts false and is first set by BuildFrontPage, so a save before any build does not
// replace the stored order with an empty one.
void SaveFPLayoutOrder() {
  FrontPages& pages = Pages();
  if (!pages.order_unsaved) return;
  (void)WriteVariable(kFrontPageOrderName, kFrontPageOrderGuid, kOrderAttributes, U16ArrayBytes(pages.order));
  pages.order_unsaved = false;
}

// Both getters return the live vector, which a drag, a reload or a new build changes; a caller
// that needs the old order must copy it.
const std::vector<uint16_t>& FrontPageOrder() { return Pages().order; }
const std::vector<uint16_t>& EditedBootOrder() { return Pages().edited_boot_order; }

uint16_t GetBootIconIndex(uint16_t option) {
  const engine::BootOptionRecord* record = post::GetBootOptionTables().FindBoot(option);
  // Four bytes are the header of a device path node: type, subtype and a 16-bit length. Anything
  // shorter has no type to look at.
  if (record == nullptr || record->device_path.size() < 4) return 2;
  const ByteView path(record->device_path);
  // A BIOS Boot Specification node carries its device type in bytes 4 and 5, low byte first, hence
  // the demand for six bytes. The bytes 05 01 xx xx 03 00 give type 3, a CD-ROM, while a hard
  // disk's type 2 takes the general icon. The mask ignores the top bit of the node type.
  if ((path[0] & 0x7F) == 0x05 && path[1] == 0x01 && path.size() >= 6) {
    const uint16_t type = static_cast<uint16_t>(path[4] | path[5] << 8);
    return type == 1 || type == 3 || type == 5 ? type : 2;
  }
  // A media node of the CD-ROM subtype. Only the first node of the path is examined, so a path
  // that begins with another kind of node gives 2.
  if (path[0] == 0x04 && path[1] == 0x02) return 3;
  return 2;
}

// Returns early without touching the order when the Boot page is not built. Otherwise rows and
// order are emptied before the variable is read, so a missing "BootOrder" leaves both empty rather
// than showing the previous ones.
Status LoadBootPriorityList() {
  FrontPages& pages = Pages();
  ItemNode* list = pages.boot ? FindNodeByLayoutId(*pages.boot, kBootList) : nullptr;
  if (list == nullptr) return Status::kNotFound;
  ClearBootOptionList(*list);
  pages.edited_boot_order.clear();
  auto stored = ReadVariable(u"BootOrder", efi::kGlobalVariableGuid);
  if (!stored) return Status::kNotFound;
  pages.edited_boot_order = ReadU16Array(stored->data);
  FillBootOptionList(*list, pages.edited_boot_order, kBootRowStyles);
  return Status::kSuccess;
}

void FillBootOptionList(ItemNode& list, std::span<const uint16_t> options, const theme::BootRowStyles& row_styles) {
  ClearBootOptionList(list);
  for (const uint16_t number : options) {
    // GetBootIconIndex returns 1, 2, 3 or 5, all below the icon count; the modulo keeps the access
    // in range should another index be added.
    list.Append(MakeBootOptionRow(number, row_styles[GetBootIconIndex(number) % theme::kBootIconCount].style_id));
  }
  // The rows must be in the list by now to receive their looks, and the list is marked for
  // recreation only after that.
  ApplyStyleTable(list, row_styles);
  list.Raise(dirty::kRecreate);
}

// Widgets are released while their nodes still exist; clearing the children destroys the nodes, so
// pointers to the old rows are invalid afterwards.
void ClearBootOptionList(ItemNode& list) {
  if (list.HasWidget()) {
    for (auto& row : list.children) ReleaseItemWidget(*row);
  }
  list.children.clear();
}

std::vector<uint16_t> ReadU16Array(ByteView stored) {
  std::vector<uint16_t> numbers(stored.size() / 2);
  // Copying avoids any demand on the alignment of the stored bytes. The test keeps null pointers
  // of an empty vector or view away from memcpy.
  if (!numbers.empty()) std::memcpy(numbers.data(), stored.data(), numbers.size() * 2);
  return numbers;
}

Bytes U16ArrayBytes(std::span<const uint16_t> numbers) {
  Bytes out(numbers.size() * 2);
  if (!numbers.empty()) std::memcpy(out.data(), numbers.data(), out.size());
  return out;
}

// The row keeps the option's number, not its record, and looks the record up each time its text is
// asked for. A changed name is thus picked up, and an option that has disappeared shows a single
// space.
std::unique_ptr<ItemNode> MakeBootOptionRow(uint16_t number, uint32_t style_id) {
  auto row = MakeNode(wc::kIconTextButton, style_id);
  row->value_kind = Kind::kText;
  row->wants_action = true;
  ItemDescriptor& d = row->SetDescriptor(std::make_unique<ItemDescriptor>(ItemKind::kStatic, kBootEntryCode));
  d.behaviour.text = [number](const ItemDescriptor&) -> std::optional<Bytes> {
    auto& boot = post::GetBootOptionTables();
    const engine::BootOptionRecord* option = boot.FindBoot(number);
    return TextBytes(option != nullptr ? boot.NameOf(*option).value_or(option->name) : u" ");
  };
  return row;
}

// An entry without a name still gets an empty string, so that the indices of the names and of the
// entries stay the same.
std::vector<std::u16string> BootEntryNames() {
  const post::BootOptionTables& tables = post::GetBootOptionTables();
  std::vector<std::u16string> names;
  for (size_t i = 0; i < tables.CountBootEntries(); ++i)
    names.push_back(tables.BootOptionNameAt(i, false).value_or(u""));
  return names;
}

void BuildFrontPages() {
  // Releases the widgets of an earlier build before its trees are replaced.
  FreeFrontPages();
  BuildFrontPage();
  BuildBootOrderPage();
  BuildBbsMenuPage();
}

void FreeFrontPages() {
  FrontPages& pages = Pages();
  for (auto* page : {&pages.front, &pages.boot, &pages.bbs}) {
    // The widgets go first because they are reached through the nodes that reset() destroys. A
    // page that was never built is skipped, so repeated calls do no harm.
    if (*page) ReleaseItemWidget(**page);
    page->reset();
  }
}

ItemNode* FrontPageRoot() { return Pages().front.get(); }
ItemNode* BootOrderPageRoot() { return Pages().boot.get(); }
ItemNode* BbsMenuRoot() { return Pages().bbs.get(); }

// Copies the order and leaves it in place, so the page can still be shown with it. An empty order
// gives nullopt instead of zero bytes, which keeps a caller from storing an empty "BootOrder".
std::optional<Bytes> TakeEditedBootOrder() {
  const std::vector<uint16_t>& order = Pages().edited_boot_order;
  if (order.empty()) return std::nullopt;
  return U16ArrayBytes(order);
}

// Shows the tree as it stands, without reading "BootOrder", so the user's arrangement survives a
// cancelled exit box.
void ShowBootOrderPage() { ShowPage(Pages().boot.get()); }
void ShowBbsMenuPage() { ShowPage(Pages().bbs.get()); }

void ShowFrontPage() {
  FrontEndState& state = GetFrontEnd();
  ItemNode* front = FrontPageRoot();
  if (front == nullptr) return;
  state.setup_page = front;
  // The focus belonged to the page being left, so it is dropped before the front page is shown.
  state.focused_descriptor = nullptr;
  ShowPageNode(front, nullptr);
}

void OnBootMenuKey(const ItemNode* ov_mode_root) {
  // The null test is needed on its own: without it, a missing Ov Mode page would match a shown
  // page that is null as well.
  if (ov_mode_root == nullptr || GetFrontEnd().shown_page != ov_mode_root) return;
  constexpr size_t kBootMenuKeyByte = 1;
  if (BoardItemControlByte(kBootMenuKeyByte) == 0) return;
  ShowBootMenu();
}

}  // namespace kova::gui
