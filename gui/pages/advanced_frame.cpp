#include "gui/pages/advanced_frame.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/wide_format.h"
#include "engine/expr/control_callbacks.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/store/store_seams.h"
#include "engine/text/date_time_controls.h"
#include "gui/board/board_info.h"
#include "gui/dialogs/confirmations.h"
#include "gui/dialogs/page_return.h"
#include "gui/fan/fan_page.h"
#include "gui/forms/dynamic_rows.h"
#include "gui/forms/form_pages.h"
#include "gui/items/layout_table.h"
#include "gui/items/widget_factory.h"
#include "gui/pages/hardware_monitor.h"
#include "gui/pages/language_popup.h"
#include "gui/pages/last_modified.h"
#include "gui/pages/pointer_tooltip.h"
#include "gui/session/graphical_setup.h"
#include "gui/session/hosted_window.h"
#include "gui/theme/colours.h"
#include "gui/theme/images.h"
#include "gui/theme/metrics.h"
#include "gui/theme/shared_looks.h"
#include "gui/theme/styles.h"
#include "kova/string_ids.h"
#include "platform/efi/system_table.h"
#include "platform/firmware.h"
#include "platform/hardware.h"
#include "platform/variable.h"
#include "toolkit/containers/page_container.h"
#include "toolkit/controls/control.h"
#include "toolkit/core/event_functor.h"
#include "toolkit/core/ui_app.h"

namespace kova::gui {
namespace {

namespace wc = widget_class;
using Kind = toolkit::WidgetValueKind;
using toolkit::kLookNormal;

// Node ids of the frame layout.
enum FrameNode : uint32_t {
  kRoot = 28672,
  kBackgroundLayer = 28673,
  kBackgroundImage = 28674,
  kOverlay = 28675,
  kSmallLogo = 28676,
  kTitle = 28677,
  kVersionLine = 28678,
  kTopBar = 28679,
  kClockBox = 28680,
  kClock = 28681,
  kSeparator = 28682,
  kToolbar = 28683,
  kToolRow = 28684,
  kHotKeys = 28685,
  kKeypad = 28686,
  kFavourites = 28687,
  kLanguage = 28690,
  kFans = 28691,
  kPageArea = 28695,
  kTabBar = kTabBarLayoutId,
  kTab = 28697,
  kFormContainer = 28698,
  kHelpIcon = 28702,
  kHelpLine = 28703,
  kMonitor = 28704,
  kMonitorPanel = 28705,
  kMonitorHeading = 28706,
  kMonitorIcon = 28707,
  kMonitorTitle = 28708,
  kBottomBar = 28712,
  kLastModified = 28715,
  kBottomSeparator = 28716,
  kOvMode = 28717,
  kFaq = 28718,
  kFaqNote = 28719,
  kFaqNoteBackground = 28720,
  kFaqNotePicture = 28722,
  kFaqNoteText = 28723,
};

// The tab bar presses the tab that it moves the focus to; the form container hands every move up to the page area.
constexpr uint32_t kActivateTabOnFocus = 388;
constexpr uint32_t kNavigationMode = 353;
constexpr uint32_t kPassEverythingUp = 7;
// The tag of a page container's slide and fade.
constexpr uint32_t kSlideAnimationTag = 1;

// Style ids that are not the node's own id.
constexpr uint32_t kTabStyle = 30745;
constexpr uint32_t kFormContainerStyle = 30747;
constexpr uint32_t kHelpLineStyle = 30753;

// Forms with a meaning of their own in the board's form set.
constexpr uint16_t kDriverListForm = 10010;
constexpr uint16_t kFavoritesForm = 10003;
constexpr uint16_t kStartForms[] = {10001, 10004, 10009, 10010, 10003, 10013, 10015, 10017, 10018};

constexpr efi::StringId kLanguageName = 1;
constexpr efi::StringId kVersionText = 4;
constexpr efi::StringId kFavouritesText = 1101;
constexpr efi::StringId kFanControlText = 1102;
constexpr efi::StringId kHotKeysText = 1103;
constexpr efi::StringId kLastModifiedText = 1104;
constexpr efi::StringId kOvModeText = 1105;
constexpr efi::StringId kFaqText = 1106;
constexpr efi::StringId kHardwareMonitorText = 1107;
constexpr efi::StringId kFaqNoteString = 1108;
constexpr efi::StringId kKeypadText = strings::kFrameKeypad;
constexpr efi::StringId kHotKeysTip = 520;
constexpr efi::StringId kLanguageTip = 525;

constexpr LayoutRow kFrameLayout[] = {
    {kRoot, 0, wc::kPageContainer, kRoot, 0, Kind::kNone, item_code::kFrameRoot},
    {kBackgroundLayer, kRoot, wc::kPageContainer, kBackgroundLayer},
    {kBackgroundImage, kRoot, wc::kImage, kBackgroundImage},
    {kOverlay, kRoot, wc::kImage, kOverlay},
    {kSmallLogo, kRoot, wc::kImage, kSmallLogo},
    {kTitle, kRoot, wc::kImage, kTitle},
    {kVersionLine, kRoot, wc::kTextLabel, kVersionLine, kVersionText, Kind::kText, item_code::kFixedText},
    {kPageArea, kRoot, wc::kSetupPage, kPageArea, 0, Kind::kNone, item_code::kFormPage},
    {kTabBar, kPageArea, wc::kHorizontalList, kTabBar, 0, Kind::kNone, item_code::kFramePart},
    {kFormContainer, kPageArea, wc::kPageContainer, kFormContainerStyle, 0, Kind::kNone, item_code::kFormPage},
    {kHelpIcon, kPageArea, wc::kImage, kHelpIcon},
    {kHelpLine, kPageArea, wc::kTextLabel, kHelpLineStyle, 0, Kind::kText, item_code::kRunTimeText},
    {kTopBar, kRoot, wc::kPageContainer, kTopBar},
    {kClockBox, kTopBar, wc::kPageContainer, kClockBox},
    {kClock, kClockBox, wc::kClock, kClock, 0, Kind::kText, item_code::kFixedTextAction},
    {kSeparator, kTopBar, wc::kImage, kSeparator},
    {kToolbar, kTopBar, wc::kImage, kToolbar},
    {kToolRow, kTopBar, wc::kHorizontalList, kToolRow},
    {kLanguage, kToolRow, wc::kPushButton, kLanguage, kLanguageName, Kind::kText, item_code::kHandlerButton},
    {kFavourites, kToolRow, wc::kPushButton, kFavourites, kFavouritesText, Kind::kText, item_code::kHandlerButton},
    {kFans, kToolRow, wc::kPushButton, kFans, kFanControlText, Kind::kText, item_code::kHandlerButton},
    {kHotKeys, kToolRow, wc::kPushButton, kHotKeys, kHotKeysText, Kind::kText, item_code::kHandlerButton},
    {kKeypad, kToolRow, wc::kPushButton, kKeypad, kKeypadText, Kind::kText, item_code::kHandlerButton},
    {kBottomBar, kRoot, wc::kPageContainer, kBottomBar},
    {kLastModified, kBottomBar, wc::kPushButton, kLastModified, kLastModifiedText, Kind::kText,
     item_code::kFixedTextAction},
    {kBottomSeparator, kBottomBar, wc::kImage, kBottomSeparator},
    {kOvMode, kBottomBar, wc::kPushButton, kOvMode, kOvModeText, Kind::kText, item_code::kFixedTextAction},
    {kFaq, kBottomBar, wc::kPushButton, kFaq, kFaqText, Kind::kText, item_code::kHandlerButton},
    {kMonitor, kRoot, wc::kPageContainer, kMonitor, 0, Kind::kNone, item_code::kHardwareMonitor},
    {kMonitorPanel, kMonitor, wc::kPageContainer, kMonitorPanel},
    {kMonitorHeading, kMonitorPanel, wc::kPageContainer, kMonitorHeading},
    {kMonitorIcon, kMonitorHeading, wc::kImage, kMonitorIcon},
    {kMonitorTitle, kMonitorHeading, wc::kTextLabel, kMonitorTitle, kHardwareMonitorText, Kind::kText,
     item_code::kFixedText},
    // The note that the FAQ button shows while the pointer is over it (or after a click), over everything else.
    {kFaqNote, kRoot, wc::kPageContainer, kFaqNote},
    {kFaqNoteBackground, kFaqNote, wc::kImage, kFaqNoteBackground},
    {kFaqNotePicture, kFaqNote, wc::kImage, kFaqNotePicture},
    {kFaqNoteText, kFaqNote, wc::kTextLabel, kFaqNoteText, kFaqNoteString, Kind::kText, item_code::kFixedText},
};

// The tables read as the screen they make. Node ids and pictures can share a name (kHelpIcon): pictures are named
// with theme:: where they do.
using namespace theme;

constexpr auto kFull = Place(0, 0, 1024, 768);
constexpr auto kGroundLayer = Join(kFull, std::array{Background(kGround)});
constexpr auto kVersionLineLook =
    Join(Place(0, 738, 1024, 24), std::array{TextColour(kLabel), FontSize(kSmallSize), TextAlign(1), TextAlign2(1)});
constexpr auto kPageAreaStyle = Place(0, 81, 1024, 607);
// Moving along the tabs opens each tab's form (the list presses the tab it focuses).
constexpr auto kTabBarStyle =
    Join(Place(44, 0, 752, kTabHeight),
         std::array{Attr(toolkit::attr::kLayoutValue7, kTabGap), Attr(kActivateTabOnFocus, 1)});
// The forms are cut at the container's edges: a form that slides in never passes over the monitor column.
constexpr auto kFormContainerLook = Join(
    Place(0, 30, 837, 466),
    std::array{Background(kPageArea), Attr(kNavigationMode, kPassEverythingUp), Attr(toolkit::attr::kClipChildren, 1)});
constexpr auto kHelpIconStyle = Join(Place(11, 518, 26, 26), std::array{Image(theme::kHelpIcon)});
constexpr auto kHelpLineLook = Join(Place(50, 514, 777, 34), std::array{TextColour(kLabel), FontSize(kBodySize)});
constexpr auto kTopBarStyle = Place(0, 0, 1024, 75);
constexpr int32_t kToolButtonWidth = 130;
constexpr int32_t kBarButtonWidth = 150;
constexpr int32_t kBarButtonHeight = 24;
// The tool buttons tell when the pointer comes and goes (for their tooltips).
constexpr auto kToolButton =
    Join(std::array{Width(kToolButtonWidth), Height(kBarButtonHeight), Attr(toolkit::attr::kReportPointer, 1)},
         ButtonText(kToolButtonWidth, kSmallSize), kAccentButtonLook);
constexpr auto BarButton(int32_t x) {
  return Join(Place(x, 2, kBarButtonWidth, kBarButtonHeight), ButtonText(kBarButtonWidth, kSmallSize),
              kAccentButtonLook);
}
constexpr auto kBottomBarStyle = Place(0, 708, 1024, 29);
constexpr auto kLastModifiedStyle = BarButton(24);
constexpr auto kBottomSeparatorStyle = Join(Place(184, 2, 3, 24), std::array{Image(kSeparatorImage)});
constexpr auto kOvModeStyle = BarButton(196);
// The FAQ button tells when the pointer comes and goes (for its note).
constexpr auto kFaqStyle = Join(BarButton(850), std::array{Attr(toolkit::attr::kReportPointer, 1)});
constexpr auto kFaqNoteStyle = Place(700, 609, 300, 100);
constexpr auto kFaqNoteBackgroundLook = Join(Place(0, 0, 300, 100), std::array{Background(kNoteBackground)});
constexpr auto kFaqNotePictureStyle = Join(Place(10, 10, 81, 81), std::array{Image(kFaqImage)});
constexpr auto kFaqNoteTextLook = Join(Place(101, 10, 190, 80), std::array{TextColour(kNoteText), FontSize(12)});
constexpr auto kTabLook =
    Join(std::array{Width(kTabWidth), Height(kTabHeight)}, ButtonText(kTabWidth, kTabSize), kAccentButtonLook);
constexpr auto kMonitorStyle = Place(844, 80, 180, 608);
constexpr auto kMonitorPanelLook = Join(Place(0, 0, 178, 604), std::array{Background(kPageArea)});
constexpr auto kMonitorHeadingStyle = Place(8, 10, 162, 20);
constexpr auto kMonitorIconStyle = Join(Place(0, 1, 18, 18), std::array{Image(theme::kMonitorIcon)});
constexpr auto kMonitorTitleLook = Join(Place(24, 0, 141, 20), std::array{TextColour(kHeading), FontSize(kSmallSize)});

constexpr StyleList kFrameStyles[] = {
    {kRoot, kFull},
    {kBackgroundLayer, kGroundLayer},
    {kBackgroundImage, kGroundPictureLook},
    {kOverlay, kOverlayPictureLook},
    {kSmallLogo, kWordMarkLook},
    {kTitle, kTitlePictureLook},
    {kVersionLine, kVersionLineLook},
    {kPageArea, kPageAreaStyle},
    {kTabBar, kTabBarStyle},
    {kFormContainerStyle, kFormContainerLook},
    {kHelpIcon, kHelpIconStyle},
    {kHelpLineStyle, kHelpLineLook},
    {kTopBar, kTopBarStyle},
    {kClockBox, kClockBoxLook},
    {kClock, kClockLook},
    {kSeparator, kTopSeparatorLook},
    {kToolbar, kToolbarLook},
    {kToolRow, kToolRowLook},
    {kLanguage, kToolButton},
    {kFavourites, kToolButton},
    {kFans, kToolButton},
    {kHotKeys, kToolButton},
    {kKeypad, kToolButton},
    {kBottomBar, kBottomBarStyle},
    {kLastModified, kLastModifiedStyle},
    {kBottomSeparator, kBottomSeparatorStyle},
    {kOvMode, kOvModeStyle},
    {kFaq, kFaqStyle},
    {kTabStyle, kTabLook},
    {kMonitor, kMonitorStyle},
    {kMonitorPanel, kMonitorPanelLook},
    {kMonitorHeading, kMonitorHeadingStyle},
    {kMonitorIcon, kMonitorIconStyle},
    {kMonitorTitle, kMonitorTitleLook},
    {kFaqNote, kFaqNoteStyle},
    {kFaqNoteBackground, kFaqNoteBackgroundLook},
    {kFaqNotePicture, kFaqNotePictureStyle},
    {kFaqNoteText, kFaqNoteTextLook},
};

// How the next form opening comes: a step in (a reference row), a step back (a back row, ESC), or the favourites
// tab itself.
enum class EntryDirection : uint8_t { kForward = 0, kBack = 1, kFromTreeMap = 2 };

struct FrameState {
  std::unique_ptr<ItemNode> root;
  ItemNode* tab_bar = nullptr;
  ItemNode* form_container = nullptr;
  ItemNode* help_line = nullptr;
  ItemNode* clock = nullptr;
  ItemNode* faq_note = nullptr;
  // For each tab's form, the form last shown under it.
  std::map<uint16_t, uint16_t> tab_pages;
  // Set while the form shown was reached from the favourites tab: that tab stays the chosen one, the form's own tab
  // does not remember it, and the way back from the first level below the tab (`back_count` 1) leads to the tab.
  bool favorites_mode = false;
  uint8_t back_count = 0;
  EntryDirection entry_direction = EntryDirection::kForward;
  ItemNode* previous_form_page = nullptr;
  uint16_t menu_root_page = 0;
  // Page nodes of removed package lists, dropped at the end of the pass; the form shown was one of them (its page
  // id, whose remembered row a reopened form takes over).
  std::vector<const ItemNode*> drop_list;
  bool removed_current = false;
  uint16_t removed_current_page = 0;
  std::u16string help_text;
  const toolkit::CView* help_for = nullptr;
};
FrameState& Frame() {
  static FrameState state;
  return state;
}

efi::HiiHandle HandleOf(const engine::PageRecord& page) {
  return reinterpret_cast<efi::HiiHandle>(static_cast<uintptr_t>(page.hii_handle));
}

struct PageFiller {
  uint16_t form_id = 0;
  std::function<void(ItemNode&)> fill;
};
std::vector<PageFiller>& Fillers() {
  static std::vector<PageFiller> fillers;
  return fillers;
}

void RunPageFiller(ItemNode& page) {
  if (!page.descriptor) return;
  auto record = engine::PageRecordAt(page.descriptor->page_id);
  if (!record || !InBoardFormSet(**record)) return;
  for (const PageFiller& filler : Fillers()) {
    if (filler.form_id == page.descriptor->form_id && filler.fill) filler.fill(page);
  }
}

std::u16string ClockText() {
  efi::Time now{};
  efi::RuntimeServices* runtime = GetRuntimeServices();
  if (runtime == nullptr || IsError(runtime->get_time(&now, nullptr))) return u"";
  // The short weekday names follow one another from Sunday, in the setup's language.
  const auto day = static_cast<efi::StringId>(strings::kShortSunday + engine::GetDayOfWeek(now) % 7);
  const std::u16string weekday = engine::FetchHiiString(engine::kOwnPackageList, day).value_or(u"");
  return Sprintf(u"%02d:%02d:%02d  %s %02d/%02d", now.hour, now.minute, now.second, weekday, now.month, now.day);
}

// The tab whose form is shown looks chosen even while the focus is inside the form.
void MarkChosenTab(uint16_t top_page) {
  FrameState& frame = Frame();
  if (frame.tab_bar == nullptr) return;
  for (auto& tab : frame.tab_bar->children) {
    toolkit::CControl* control = tab->control.get();
    if (control == nullptr || !tab->descriptor) continue;
    const bool chosen = tab->descriptor->page_id == top_page;
    // Left and right move on from the chosen tab.
    if (chosen && frame.tab_bar->view && tab->view) frame.tab_bar->view->SetCurrentChild(tab->view.get());
    control->SetTextColour(kLookNormal, chosen ? theme::kAccent : theme::kLabel);
    control->UpdateAppearance();
    if (toolkit::CView* view = control->GetView()) view->Invalidate();
  }
}

// The top-level form above a page (the one that has a tab), stopping at a repeated page.
uint16_t TopPageOf(uint16_t page_id) {
  uint16_t current = page_id;
  for (int guard = 0; guard < 64; ++guard) {
    auto record = engine::PageRecordAt(current);
    if (!record) return page_id;
    const uint16_t parent = (*record)->parent_page_id;
    if (parent == 0 || parent == Frame().menu_root_page || parent == current) return current;
    current = parent;
  }
  return page_id;
}

// The page of the tab that a form page shows under: the favourites tab's while the form was reached from it.
uint16_t TabPageFor(uint16_t page_id) {
  if (Frame().favorites_mode) {
    if (const auto favorites = FindFormById(kFavoritesForm)) return *favorites;
  }
  return TopPageOf(page_id);
}

// Below the favourites tab each form entered is one level more and each step back one less. Showing the form that
// is shown already (after Ov Mode, or with a changed list of favourites) enters nothing.
void CountFavoritesLevel(const ItemNode& page) {
  FrameState& frame = Frame();
  const EntryDirection direction = std::exchange(frame.entry_direction, EntryDirection::kForward);
  if (!frame.favorites_mode || &page == GetFrontEnd().current_form_page) return;
  if (direction == EntryDirection::kForward && frame.back_count < UINT8_MAX) ++frame.back_count;
  if (direction == EntryDirection::kBack && frame.back_count > 0) --frame.back_count;
}

void OpenTab(ItemDescriptor& tab, bool focus_into_page);
ItemNode* BuildAndPlaceFormPage(uint16_t page_id);

void BuildTabBar() {
  FrameState& frame = Frame();
  if (engine::GetEngineTables() == nullptr || frame.tab_bar == nullptr) return;
  for (const engine::PageRecord* form : BoardTopForms(frame.menu_root_page)) {
    const engine::PageRecord& page = *form;
    auto tab = MakeNode(wc::kPushButton, kTabStyle);
    tab->layout_id = kTab;
    tab->value_kind = Kind::kText;
    tab->wants_action = true;
    ItemDescriptor& d = tab->SetDescriptor(std::make_unique<ItemDescriptor>(ItemKind::kStatic, item_code::kFormLink));
    d.page_id = page.page_id;
    d.form_id = page.form_id;
    d.behaviour.text = [](const ItemDescriptor& self) -> std::optional<Bytes> {
      auto record = engine::PageRecordAt(self.page_id);
      if (!record) return std::nullopt;
      auto title = engine::FetchHiiString(HandleOf(**record), (*record)->title_string_id);
      if (!title) return std::nullopt;
      return TextBytes(*title);
    };
    // A tab opens its form with the focus on the form's first item; left and right anywhere in the page area move
    // along the tabs.
    d.behaviour.commit = [](ItemDescriptor& self, const WidgetEventData*) {
      if (!GetFrontEnd().focus_by_code) OpenTab(self, true);
    };
    frame.tab_bar->Append(std::move(tab));
  }
}

// Gives the first view of a form page that takes the key focus the focus.
void FocusFirstItem(ItemNode& page) {
  bool done = false;
  ForEachNode(page, [&](ItemNode& n) {
    if (done || !n.control || !n.view || !n.view->IsFocusable() || !IsShown(n.view.get())) return;
    toolkit::GetUiApp().SetKeyFocus(n.view.get());
    done = FocusedView() == n.view.get() && n.control->is_focused();
  });
}

// The focus order of the frame: its bars and tabs and the rows of the form shown, in tree order. The focus stays
// where it was when that view is still shown and `keep` is set.
void RebuildFrameFocus(bool keep) {
  FrameState& frame = Frame();
  if (!frame.root) return;
  const toolkit::WeakRef<toolkit::CView> focused(FocusedView());
  toolkit::CUiApp& app = toolkit::GetUiApp();
  app.ClearFocusGroups();
  ForEachNode(*frame.root, [](ItemNode& n) { RegisterShownFocus(n); });
  if (toolkit::CView* view = focused.get(); keep && view != nullptr && IsShown(view)) app.SetKeyFocus(view);
}

// One line in the log for each form shown, so that a board maker (and a test) sees what its lists gave.
void LogFormOpened(const ItemNode& page) {
  const ItemNode* body = FindFocusableNode(const_cast<ItemNode&>(page));
  if (body == nullptr || !page.descriptor) return;
  size_t entries = 0;
  for (const auto& row : body->children) entries += row->descriptor && row->descriptor->clone ? 1 : 0;
  char line[120];
  snprintf(line, sizeof line, "kova-setup: form %u shows %zu rows, %zu of them list entries\n",
           page.descriptor->form_id, body->children.size(), entries);
  DebugLog(line);
}

// The row last focused on each form page: its question and, for an entry of a list, the entry.
struct RememberedRow {
  engine::HiiHandleValue package = 0;
  uint16_t question_id = 0;
  uint16_t entry = 0;
};
std::map<uint16_t, RememberedRow>& RememberedRows() {
  static auto* rows = new std::map<uint16_t, RememberedRow>();
  return *rows;
}

RememberedRow RowKey(const ItemDescriptor& row) {
  return {row.control->hii_handle, row.control->question_id, row.clone ? row.clone->index : uint16_t{0}};
}

// A page shown again keeps the scroll position it had (or starts at the top when it was rebuilt), where the row that
// takes the focus may be out of sight: once the rows are laid out, the control around the focused view asks its
// list to scroll to it.
void ScrollIntoView(toolkit::CView& focused) {
  for (toolkit::CView* v = focused.GetParent(); v != nullptr; v = v->GetParent()) {
    if (v->GetOwner() == nullptr) continue;
    const toolkit::Ref<toolkit::CView> hold(v);
    toolkit::GetUpdateQueue().RunPending();
    toolkit::SetLastFocusedView(v);
    v->Notify(toolkit::control_event::kChildFocused);
    return;
  }
}

// Focuses the row remembered for the page; false when it is not there.
bool FocusRememberedRow(ItemNode& page) {
  if (!page.descriptor) return false;
  const auto found = RememberedRows().find(page.descriptor->page_id);
  if (found == RememberedRows().end()) return false;
  const RememberedRow want = found->second;
  ItemNode* row = nullptr;
  ForEachNode(page, [&](ItemNode& n) {
    const ItemDescriptor* d = n.descriptor.get();
    if (row != nullptr || d == nullptr || !d->is_engine() || d->type_code != item_code::kRow || !d->control) return;
    const RememberedRow key = RowKey(*d);
    if (key.package == want.package && key.question_id == want.question_id && key.entry == want.entry) row = &n;
  });
  if (row == nullptr) return false;
  FocusFirstItem(*row);
  return FocusedView() != nullptr && row->view && row->view->IsAncestorOf(FocusedView());
}

void ShowFaqNote(bool shown) {
  ItemNode* note = Frame().faq_note;
  toolkit::CView* view = note != nullptr ? note->view.get() : nullptr;
  if (view == nullptr || view->IsVisible() == shown) return;
  view->SetVisible(shown);
  if (shown) view->BringToFront();
  view->InvalidateRegion();
}

void ShowFormPage(ItemNode& page, bool focus_into_page) {
  const FocusByCode by_code;
  FrameState& frame = Frame();
  // The note goes with the page that the pointer left it on.
  ShowFaqNote(false);
  FrontEndState& state = GetFrontEnd();
  RunPageFiller(page);
  for (auto& other : frame.form_container->children) {
    if (other.get() != &page && other->view) other->view->SetVisible(false);
  }
  // The rows of the page's lists follow the engine's lists (boot options come and go while setup runs).
  const bool restore = state.restore_focus_pending;
  const bool rebuilt = RefreshPageItems(page);
  state.restore_focus_pending = state.restore_focus_pending || restore;
  if (!page.HasWidget()) {
    if (rebuilt) page.dirty = dirty::kFull;
    // Shown below, once its widgets have their places, sizes and states.
    CreateHiddenSubtreeWidgets(page);
    WalkItemTree(page, WalkMode::kAttach);
  } else {
    RefreshPageRows(page);
  }
  ApplyItemDirtyLevel(page);
  if (toolkit::CView* view = page.view.get()) {
    view->SetVisible(true);
    view->BringToFront();
    view->InvalidateRegion();
  }
  frame.previous_form_page = state.current_form_page;
  state.current_form_page = &page;
  // A tab reopens the form last shown under it; a form reached from the favourites is not one of its own.
  if (page.descriptor && !frame.favorites_mode) {
    frame.tab_pages[TopPageOf(page.descriptor->page_id)] = page.descriptor->page_id;
  }
  LogFormOpened(page);
  // A driver's FORM_APPLY or FORM_DISCARD acts on the form shown.
  if (page.descriptor) engine::CurrentPageId = page.descriptor->page_id;
  if (page.descriptor) MarkChosenTab(TabPageFor(page.descriptor->page_id));
  const toolkit::WeakRef<toolkit::CView> was_focused(FocusedView());
  RebuildFrameFocus(!focus_into_page);
  if (focus_into_page && !(state.restore_focus_pending && FocusRememberedRow(page))) FocusFirstItem(page);
  state.restore_focus_pending = false;
  // The list shows the row that took the focus, wherever it was scrolled to before.
  if (toolkit::CView* focused = FocusedView(); focused != nullptr && page.view && page.view->IsAncestorOf(focused)) {
    ScrollIntoView(*focused);
  }
  // A form without an item that takes the focus leaves it where it was (on its tab).
  if (FocusedView() == nullptr && was_focused.get() != nullptr && IsShown(was_focused.get())) {
    toolkit::GetUiApp().SetKeyFocus(was_focused.get());
  }
  if (page.descriptor) MarkChosenTab(TabPageFor(page.descriptor->page_id));
}

toolkit::CPageContainer* PageContainerOf(const ItemNode* page) {
  toolkit::CControl* control = page != nullptr ? page->control.get() : nullptr;
  return control != nullptr && toolkit::CPageContainer::IsPage(control) ? static_cast<toolkit::CPageContainer*>(control)
                                                                        : nullptr;
}

// A slide or fade still running ends where it would have ended: the page at its home, a faded page hidden.
void StopPageAnimations() {
  for (const ItemNode* page : {Frame().previous_form_page, GetFrontEnd().current_form_page}) {
    if (toolkit::CPageContainer* container = PageContainerOf(page)) {
      const toolkit::Ref<toolkit::CPageContainer> keep(container);
      container->OnAnimationFinish(kSlideAnimationTag);
    }
  }
}

// The form that was shown fades out while the new one slides in from the right.
void StartPageAnimations() {
  if (toolkit::CPageContainer* previous = PageContainerOf(Frame().previous_form_page)) {
    const toolkit::Ref<toolkit::CPageContainer> keep(previous);
    previous->OnAnimationFinish(kSlideAnimationTag);
    previous->SetFadeOut(true);
    previous->SyncScroll();
  }
  if (toolkit::CPageContainer* current = PageContainerOf(GetFrontEnd().current_form_page)) {
    const toolkit::Ref<toolkit::CPageContainer> keep(current);
    current->SyncScroll();
  }
}

bool HasPackage(uint16_t page_id) {
  auto record = engine::PageRecordAt(page_id);
  return record && (*record)->hii_handle != 0 && (*record)->hii_handle != engine::kRemovedPageHandle;
}

void OpenTab(ItemDescriptor& tab, bool focus_into_page) {
  FrameState& frame = Frame();
  StopPageAnimations();
  // The confirmations that return to the tab give the focus back to the tab chosen last.
  SetLastTabDescriptor(&tab);
  const ItemNode* was_shown = GetFrontEnd().current_form_page;
  const uint16_t was_form = was_shown != nullptr && was_shown->descriptor ? was_shown->descriptor->form_id : 0;
  // A tab leaves the way in from the favourites; the favourites tab starts it again, at its own level, and always
  // shows its own form.
  frame.favorites_mode = tab.form_id == kFavoritesForm && FindFormById(kFavoritesForm) == tab.page_id;
  if (frame.favorites_mode) {
    frame.back_count = 0;
    frame.entry_direction = EntryDirection::kFromTreeMap;
  }
  // Another tab opens the form last shown under it: the sub-form that the user left it on, or its own form.
  const auto found = frame.tab_pages.find(tab.page_id);
  const uint16_t last = found != frame.tab_pages.end() && !frame.favorites_mode ? found->second : tab.page_id;
  for (const uint16_t page_id : {last, tab.page_id}) {
    if (!HasPackage(page_id)) continue;
    ItemNode* page = FindFormPageNode(page_id);
    if (page == nullptr) page = BuildAndPlaceFormPage(page_id);
    if (page == nullptr) continue;
    CountFavoritesLevel(*page);
    if (page != GetFrontEnd().current_form_page || focus_into_page) ShowFormPage(*page, focus_into_page);
    // "Setup" byte 457 lets the forms slide when the user changes tabs; without it they switch at once.
    if (!IsPageAnimationOff() && was_shown != nullptr && page->descriptor && page->descriptor->form_id != was_form) {
      StartPageAnimations();
    }
    return;
  }
}

ItemNode* BuildAndPlaceFormPage(uint16_t page_id) {
  FrameState& frame = Frame();
  std::unique_ptr<ItemNode> page = BuildFormPage(page_id);
  if (!page) return nullptr;
  ApplyStyleTable(*page, theme::FormStyleTable());
  ItemNode& placed = frame.form_container->Append(std::move(page));
  if (frame.form_container->HasWidget()) {
    // Hidden while its widgets take their places and sizes: nothing of it needs compositing until it is shown.
    CreateHiddenSubtreeWidgets(placed);
    WalkItemTree(placed, WalkMode::kAttach);
  }
  return &placed;
}

// The bar buttons that open dialogs, and the monitor column with its readings.
void ConnectFrameButtons(ItemNode& root) {
  const auto on_commit = [&root](uint32_t id, void (*open)()) {
    if (ItemNode* button = FindNodeByLayoutId(root, id)) {
      button->descriptor->behaviour.commit = [open](ItemDescriptor&, const WidgetEventData*) { open(); };
    }
  };
  on_commit(kHotKeys, ShowGeneralHelp);
  on_commit(kKeypad, [] { (void)HostedWindowToggle(); });
  on_commit(kFaq, [] { ShowFaqNote(true); });
  // The tool buttons explain themselves under the pointer; the FAQ button shows its note.
  const auto on_pointer = [&root](uint32_t id, std::function<void(bool entered)> hover) {
    if (ItemNode* button = FindNodeByLayoutId(root, id)) {
      button->descriptor->behaviour.notice = [hover = std::move(hover)](ItemDescriptor&, WidgetActionCode code,
                                                                        const WidgetEventData*) {
        if (code == WidgetActionCode::kPointerEntered) hover(true);
        if (code == WidgetActionCode::kPointerLeft) hover(false);
      };
    }
  };
  const auto tooltip = [](efi::StringId text, TooltipNearEdge near_edge) {
    return [text, near_edge](bool entered) {
      if (entered) {
        ShowPointerTooltip(text, near_edge);
      } else {
        HidePointerTooltip();
      }
    };
  };
  on_pointer(kHotKeys, tooltip(kHotKeysTip, TooltipNearEdge::kMoveIn));
  on_pointer(kLanguage, tooltip(kLanguageTip, TooltipNearEdge::kLeaveOut));
  on_pointer(kFaq, ShowFaqNote);
  on_commit(kLastModified, ShowLastModified);
  // The language list opens under its button.
  on_commit(kLanguage, [] { ShowLanguagePopup(214, 71); });
  if (ItemNode* panel = FindNodeByLayoutId(root, kMonitorPanel)) BuildHardwareMonitorPanel(*panel);
  if (ItemNode* monitor = FindNodeByLayoutId(root, kMonitor)) {
    monitor->descriptor->behaviour.tick = [](ItemDescriptor&) { RotateHwMonitorLine(); };
  }
  RefreshAllHwMonitorValues();
}

}  // namespace

void InitAdvancedMode() {
  FrameState& frame = Frame();
  FreeAdvancedMode();
  std::vector<uint32_t> left_out;
  // The small logo goes when the board puts its own mark there; the keypad's button when no module offers one.
  if (BoardShowsItsOwnLogo()) left_out.push_back(kSmallLogo);
  if (!HostedWindowAvailable()) left_out.push_back(kKeypad);
  // Another driver's SendForm session has no dashboard to switch to.
  if (SendFormSession()) left_out.push_back(kOvMode);
  frame.root = BuildPageFromLayout(RemoveRecordsById(kFrameLayout, left_out));
  if (!frame.root) return;
  frame.tab_bar = FindNodeByLayoutId(*frame.root, kTabBar);
  frame.form_container = FindNodeByLayoutId(*frame.root, kFormContainer);
  frame.help_line = FindNodeByLayoutId(*frame.root, kHelpLine);
  frame.clock = FindNodeByLayoutId(*frame.root, kClock);
  frame.faq_note = FindNodeByLayoutId(*frame.root, kFaqNote);
  frame.root->wants_action = true;
  ItemBehaviour& root = frame.root->descriptor->behaviour;
  root.tick = [](ItemDescriptor&) { TickAdvancedFrame(); };
  frame.help_line->descriptor->behaviour.text = [](const ItemDescriptor&) -> std::optional<Bytes> {
    return TextBytes(Frame().help_text);
  };
  frame.clock->descriptor->behaviour.text = [](const ItemDescriptor&) -> std::optional<Bytes> {
    return TextBytes(ClockText());
  };
  frame.clock->descriptor->behaviour.never_focusable = true;
  for (uint32_t id : {kLanguage, kFavourites, kFans, kHotKeys, kKeypad, kLastModified, kOvMode, kFaq}) {
    if (ItemNode* button = FindNodeByLayoutId(*frame.root, id)) button->wants_action = true;
  }
  if (ItemNode* fans = FindNodeByLayoutId(*frame.root, kFans)) {
    fans->descriptor->behaviour.commit = [](ItemDescriptor&, const WidgetEventData*) { OpenFanPage(); };
    fans->descriptor->behaviour.notice = [](ItemDescriptor&, WidgetActionCode code, const WidgetEventData*) {
      OnFanButtonNotice(code);
    };
  }
  BuildTabBar();
  ApplyStyleTable(*frame.root, kFrameStyles);
  ConnectFrameButtons(*frame.root);
  for (uint16_t form : kStartForms) {
    if (auto page = FindFormById(form); page && FindFormPageNode(*page) == nullptr) BuildAndPlaceFormPage(*page);
  }
}

void FreeAdvancedMode() {
  FrameState& frame = Frame();
  FreeHardwareMonitor();
  if (frame.root) ReleaseItemWidget(*frame.root);
  frame = FrameState{};
}

ItemNode* AdvancedFrameRoot() { return Frame().root.get(); }

ItemNode* FindFormPageNode(uint16_t page_id) {
  FrameState& frame = Frame();
  if (frame.form_container == nullptr) return nullptr;
  const auto dropped = [&frame](const ItemNode* node) {
    return std::find(frame.drop_list.begin(), frame.drop_list.end(), node) != frame.drop_list.end();
  };
  for (auto& page : frame.form_container->children) {
    if (page->descriptor && page->descriptor->page_id == page_id && !dropped(page.get())) return page.get();
  }
  return nullptr;
}

void NoteFormPageRemoved(const engine::PageRecord& removed) {
  FrameState& frame = Frame();
  ItemNode* page = FindFormPageNode(removed.page_id);
  if (page == nullptr || page->descriptor->form_id != removed.form_id) return;
  frame.drop_list.push_back(page);
  if (page != GetFrontEnd().current_form_page) return;
  // The form shown: a driver that updates its forms removes and adds them again, and the form comes back.
  frame.removed_current = true;
  frame.removed_current_page = removed.page_id;
  engine::GetStayOnPageRequest() = {true, removed.hii_handle, removed.form_id};
}

void DrainRemovedFormPages() {
  FrameState& frame = Frame();
  if (frame.drop_list.empty() || frame.form_container == nullptr) return;
  FrontEndState& state = GetFrontEnd();
  const std::vector<const ItemNode*> drop = std::move(frame.drop_list);
  frame.drop_list.clear();
  for (const ItemNode* node : drop) {
    for (auto& page : frame.form_container->children) {
      if (page.get() != node) continue;
      if (page.get() == state.current_form_page) state.current_form_page = nullptr;
      if (page.get() == frame.previous_form_page) frame.previous_form_page = nullptr;
      ReleaseItemWidget(*page);
      frame.form_container->Remove(*page);
      break;
    }
  }
  if (!frame.removed_current) return;
  frame.removed_current = false;
  // A form that came back was opened again while its package was re-read.
  engine::GetStayOnPageRequest().requested = false;
  if (state.current_form_page != nullptr) return;
  // The form shown went with its driver: the frame falls back to the driver list, or to the first tab.
  const uint16_t fallback = DriverListPage();
  if ((fallback == 0 || !OpenFormPage(fallback)) && FirstTabPage()) OpenFormPage(*FirstTabPage());
}

void ReopenFormPage(uint16_t page_id) {
  FrameState& frame = Frame();
  // The form that came back under a new page id keeps the row that had the focus.
  if (frame.removed_current && frame.removed_current_page != page_id) {
    auto& rows = RememberedRows();
    if (const auto found = rows.find(frame.removed_current_page); found != rows.end()) rows[page_id] = found->second;
  }
  GetFrontEnd().restore_focus_pending = true;
  // The same form again: no level entered below the favourites tab.
  if (frame.removed_current && frame.favorites_mode) frame.entry_direction = EntryDirection::kFromTreeMap;
  // Behind a page of its own (the updater, the fan page) the form is rebuilt in the frame, but that page keeps the
  // key focus.
  ItemNode* shown = GetFrontEnd().shown_page;
  const toolkit::WeakRef<toolkit::CView> focused(FocusedView());
  (void)OpenFormPage(page_id);
  if (shown == nullptr || shown == frame.root.get()) return;
  toolkit::CUiApp& app = toolkit::GetUiApp();
  app.ClearFocusGroups();
  ForEachNode(*shown, [](ItemNode& n) { RegisterShownFocus(n); });
  if (toolkit::CView* view = focused.get(); view != nullptr && IsShown(view)) app.SetKeyFocus(view);
}

ItemNode* FindFormPageNodeById(uint16_t form_id) {
  auto page = FindFormById(form_id);
  return page ? FindFormPageNode(*page) : nullptr;
}

std::optional<uint16_t> FirstTabPage() {
  FrameState& frame = Frame();
  if (frame.tab_bar == nullptr || frame.tab_bar->children.empty()) return std::nullopt;
  return frame.tab_bar->children.front()->descriptor->page_id;
}

uint16_t DriverListPage() { return FindFormById(kDriverListForm).value_or(0); }

namespace {
uint16_t DriverPageParentId = 0;
}  // namespace

uint16_t DriverPageParent() { return DriverPageParentId; }

void TakeDriverPageParent() {
  DriverPageParentId = DriverListPage();
  const engine::EngineTables* tables = engine::GetEngineTables();
  if (DriverPageParentId != 0 || tables == nullptr) return;
  // Before the forms are parsed the board's pages are known by the setup data alone, without their package.
  const engine::TableSet& setup_data = tables->static_tables();
  for (const engine::PageRecord& page : setup_data.pages) {
    if (page.form_id == kDriverListForm && page.form_set_index < setup_data.form_sets.size() &&
        setup_data.form_sets[page.form_set_index].guid == kBoardFormSet) {
      DriverPageParentId = page.page_id;
      return;
    }
  }
}

bool GoToPageById(uint16_t page_id) { return HasPackage(page_id) && OpenFormPage(page_id); }

bool OpenFormPage(uint16_t page_id) {
  FrameState& frame = Frame();
  if (frame.form_container == nullptr) return false;
  StopPageAnimations();
  ItemNode* page = FindFormPageNode(page_id);
  if (page == nullptr) page = BuildAndPlaceFormPage(page_id);
  if (page == nullptr) return false;
  CountFavoritesLevel(*page);
  ShowFormPage(*page, true);
  return true;
}

bool SelectTabByFormId(uint16_t form_id) {
  FrameState& frame = Frame();
  if (frame.tab_bar == nullptr) return false;
  for (auto& tab : frame.tab_bar->children) {
    if (!tab->descriptor || tab->descriptor->form_id != form_id) continue;
    // Chosen by code, the tab opens nothing; the favourites' way in ends unless it is their tab.
    frame.favorites_mode = form_id == kFavoritesForm;
    frame.back_count = 0;
    frame.entry_direction = frame.favorites_mode ? EntryDirection::kFromTreeMap : EntryDirection::kForward;
    MarkChosenTab(tab->descriptor->page_id);
    return true;
  }
  return false;
}

uint16_t TopFormPage(uint16_t page_id) { return TopPageOf(page_id); }

void SetFormPageFiller(uint16_t form_id, std::function<void(ItemNode& page)> fill) {
  for (PageFiller& filler : Fillers()) {
    if (filler.form_id == form_id) {
      filler.fill = std::move(fill);
      return;
    }
  }
  Fillers().push_back({form_id, std::move(fill)});
}

bool GoToParentForm() {
  FrameState& frame = Frame();
  const ItemNode* current = GetFrontEnd().current_form_page;
  if (current == nullptr || !current->descriptor) return false;
  auto record = engine::PageRecordAt(current->descriptor->page_id);
  if (!record) return false;
  // One level below the favourites tab the way back leads to the tab, wherever the form lives.
  std::optional<uint16_t> target;
  if (frame.favorites_mode && frame.back_count == 1) {
    target = FindFormById(kFavoritesForm);
  } else if (const uint16_t parent = (*record)->parent_page_id; parent > 1 && parent != frame.menu_root_page) {
    target = parent;
  }
  if (!target) return false;
  frame.entry_direction = EntryDirection::kBack;
  if (GoToPageById(*target)) return true;
  frame.entry_direction = EntryDirection::kForward;
  return false;
}

void TickAdvancedFrame() {
  FrameState& frame = Frame();
  FrontEndState& state = GetFrontEnd();
  if (frame.clock != nullptr) frame.clock->Raise(dirty::kText);
  if (state.current_form_page != nullptr && state.page_tick_on) TickRefreshItems(*state.current_form_page);
  if (frame.root) ApplyItemDirtyLevel(*frame.root);
}

void RefreshShownFormValues() {
  ItemNode* page = GetFrontEnd().current_form_page;
  if (page == nullptr) return;
  RefreshPageRows(*page);
  ApplyItemDirtyLevel(*page);
}

void RememberFocusedRow(const ItemDescriptor& row) {
  if (!row.is_engine() || row.control == nullptr || row.control->page_id == 0) return;
  // The item that took the focus is the one dialogs give it back to.
  if (row.node != nullptr) {
    const toolkit::CView* focused = FocusedView();
    ForEachNode(*row.node, [&](ItemNode& n) {
      if (focused != nullptr && n.view.Is(focused) && n.descriptor)
        GetFrontEnd().focused_descriptor = n.descriptor.get();
    });
  }
  const ItemNode* page = GetFrontEnd().current_form_page;
  if (page == nullptr || !page->descriptor) return;
  RememberedRows()[page->descriptor->page_id] = RowKey(row);
}

void UpdateHelpLine() {
  FrameState& frame = Frame();
  if (frame.help_line == nullptr || GetFrontEnd().shown_page != frame.root.get()) return;
  const toolkit::CView* focused = FocusedView();
  if (focused == frame.help_for) return;
  frame.help_for = focused;
  std::u16string help;
  if (ItemNode* page = GetFrontEnd().current_form_page; page != nullptr && focused != nullptr) {
    ForEachNode(*page, [&](ItemNode& n) {
      if (n.view.Is(focused) && n.descriptor && n.descriptor->control != nullptr) {
        const engine::ControlRecord& control = *n.descriptor->control;
        if (control.help_string_id != 0 && control.help_string_id != engine::kNoString) {
          help = engine::FetchHiiString(reinterpret_cast<efi::HiiHandle>(static_cast<uintptr_t>(control.hii_handle)),
                                        control.help_string_id)
                     .value_or(u"");
        }
      }
    });
  }
  if (help == frame.help_text) return;
  frame.help_text = std::move(help);
  frame.help_line->Raise(dirty::kText);
  ApplyItemDirtyLevel(*frame.help_line);
}

void RetakeHelpLine() { Frame().help_for = nullptr; }

}  // namespace kova::gui
