/*
 * Builds and runs the page on which a user picks a fan, chooses a preset or shapes its manual
 * curve, and applies the result. OpenFanPage makes the node tree from constant layout and style
 * tables, adds a list row and a chart for each fan, and selects the first one. After that, control
 * arrives through handlers stored on the nodes. They read and change the chosen fan's chart, and
 * ApplySelectedFan turns that chart's state into a call to the fan control. The handlers share the
 * single PageState behind Page(), whose current index must be set before any helper that asks for
 * the current chart.
 */
#include "gui/fan/fan_page.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "gui/board/board_info.h"
#include "gui/dialogs/confirmations.h"
#include "gui/dialogs/page_return.h"
#include "gui/fan/fan_control.h"
#include "gui/fan/fan_curve_chart.h"
#include "gui/items/layout_table.h"
#include "gui/items/widget_factory.h"
#include "gui/pages/advanced_frame.h"
#include "gui/pages/ov_mode.h"
#include "gui/theme/colours.h"
#include "gui/theme/images.h"
#include "gui/theme/metrics.h"
#include "gui/theme/styles.h"
#include "kova/string_ids.h"
#include "platform/board/fan_controller.h"
#include "platform/efi/simple_text_input.h"
#include "platform/firmware.h"
#include "platform/hardware.h"
#include "toolkit/controls/check_box.h"
#include "toolkit/controls/image_controls.h"
#include "toolkit/core/desktop.h"
#include "toolkit/core/ui_app.h"

namespace kova::gui {
namespace {

namespace wc = widget_class;
using Kind = toolkit::WidgetValueKind;
using fan::CFanCurveChart;
using fan::FanProfile;
using toolkit::ControlState;

// Node ids of the page.
enum FanNode : uint32_t {
  kRoot = 40960,
  kGround = 40961,
  kBand = 40962,
  kGridLit = 40963,
  kGridDimmed = 40964,
  kLeftColumn = 40965,
  kFanList = 40966,
  kOptimizeAll = 40967,
  kListRule = 40968,
  kDivider = 40970,
  kDriveRow = 40971,
  kDriveSwitch = 40972,
  kCharts = 40973,
  kBottomPanel = 40974,
  kProfileRow = 40975,
  kSliderTrack = 40976,
  kStandardButton = 40977,
  kSilentButton = 40978,
  kTurboButton = 40979,
  kFullSpeedButton = 40980,
  kManualButton = 40981,
  kFanOffButton = 40982,
  kFanOffLabel = 40983,
  kButtonRow = 40984,
  kUndo = 40985,
  kApply = 40986,
  kExit = 40988,
  kTitle = 40989,
  kHelp = 40990,
};
// Nodes added for each fan.
constexpr uint32_t kFanRowStyle = 43016;
constexpr uint32_t kFanButtonStyle = 43017;
constexpr uint32_t kFanIconStyle = 43018;
constexpr uint32_t kChartStyle = 0xE000;

// What the page's own items are.
constexpr uint32_t kPageRootCode = 0x1001B;
constexpr uint32_t kButtonCode = 0x10015;
constexpr uint32_t kSwitchCode = 0x41003;
constexpr uint32_t kFanButtonCode = 0x10027;
constexpr uint32_t kChartCode = 0x10038;

// The preset buttons by mode.
constexpr uint32_t kPresetOfMode[fan::kModeCount] = {kStandardButton, kSilentButton, kTurboButton, kManualButton,
                                                     kFullSpeedButton};

// The id is the key for the working profile and the apply call, and SpinIcons also passes it to
// the board as the index of the speed reading.
struct FanRow {
  uint32_t fan_id;
  efi::StringId label;
};
// The order here is the order of the list and of PageState::fans, so the first entry is the fan
// selected when the page opens.
constexpr FanRow kFanTable[] = {{fan::kCpuFanId, strings::kFanCpu}, {fan::kChassisFanId, strings::kFanChassis}};

// The same id stands as a row's node id and as its style id, which is how kFanStyles finds the
// node's look. A parent's row comes before those of its children. BuildFanTuningPage uses the
// descriptors of the root, title, help and fan-off label without a test, and OnCommit passes over
// a node that has none.
constexpr LayoutRow kFanLayout[] = {
    {kRoot, 0, wc::kPageContainer, kRoot, 0, Kind::kNone, kPageRootCode},
    {kGround, kRoot, wc::kImage, kGround},
    {kBand, kRoot, wc::kImage, kBand},
    {kGridLit, kRoot, wc::kImage, kGridLit},
    {kGridDimmed, kRoot, wc::kImage, kGridDimmed},
    {kTitle, kRoot, wc::kTextLabel, kTitle, strings::kFanTitle, Kind::kText, item_code::kFixedText},
    {kHelp, kRoot, wc::kTextLabel, kHelp, strings::kFanHelp, Kind::kText, item_code::kFixedText},
    {kLeftColumn, kRoot, wc::kPageContainer, kLeftColumn},
    {kOptimizeAll, kLeftColumn, wc::kPushButton, kOptimizeAll, strings::kFanOptimizeAll, Kind::kText, kButtonCode},
    {kListRule, kLeftColumn, wc::kImage, kListRule},
    {kFanList, kLeftColumn, wc::kVerticalList, kFanList},
    {kDivider, kRoot, wc::kImage, kDivider},
    {kDriveRow, kRoot, wc::kPageContainer, kDriveRow},
    {kDriveSwitch, kDriveRow, wc::kCheckBox, kDriveSwitch, 0, Kind::kBoolean, kSwitchCode},
    {kCharts, kRoot, wc::kPageContainer, kCharts},
    {kBottomPanel, kRoot, wc::kPageContainer, kBottomPanel},
    {kProfileRow, kBottomPanel, wc::kPageContainer, kProfileRow},
    {kSliderTrack, kProfileRow, wc::kImage, kSliderTrack},
    {kStandardButton, kProfileRow, wc::kPushButton, kStandardButton, strings::kFanStandard, Kind::kText, kButtonCode},
    {kSilentButton, kProfileRow, wc::kPushButton, kSilentButton, strings::kFanSilent, Kind::kText, kButtonCode},
    {kTurboButton, kProfileRow, wc::kPushButton, kTurboButton, strings::kFanTurbo, Kind::kText, kButtonCode},
    {kFullSpeedButton, kProfileRow, wc::kPushButton, kFullSpeedButton, strings::kFanFullSpeed, Kind::kText,
     kButtonCode},
    {kManualButton, kProfileRow, wc::kPushButton, kManualButton, strings::kFanManual, Kind::kText, kButtonCode},
    {kFanOffButton, kProfileRow, wc::kImageButton, kFanOffButton, 0, Kind::kNone, kButtonCode},
    {kFanOffLabel, kProfileRow, wc::kTextLabel, kFanOffLabel, strings::kFanOff, Kind::kText, item_code::kFixedText},
    {kButtonRow, kBottomPanel, wc::kPageContainer, kButtonRow},
    {kUndo, kButtonRow, wc::kPushButton, kUndo, strings::kFanUndo, Kind::kText, kButtonCode},
    {kApply, kButtonRow, wc::kPushButton, kApply, strings::kFanApply, Kind::kText, kButtonCode},
    {kExit, kButtonRow, wc::kPushButton, kExit, strings::kFanExit, Kind::kText, kButtonCode},
};

using namespace theme;

// Places are x, y, width and height in the 1024 x 768 design, relative to the parent: "Optimize
// All" at 0, 0 in the left column stands at 133, 239 on the page.
constexpr auto kFullScreen = Place(0, 0, 1024, 768);
constexpr auto kGroundLook = Join(kFullScreen, std::array{Background(theme::kGround)});
constexpr auto kBandLook = Join(Place(0, 94, 1024, 610), std::array{Background(theme::kBand)});
// Both grids have the same place, and SwapFanChartBackground shows one or the other. Moving one
// means moving both, or the grid would jump when the focus enters the list.
constexpr auto kGridLook = Join(Place(304, 233, 546, 289), std::array{Image(kFanChartGrid)});
constexpr auto kGridDimmedLook = Join(Place(304, 233, 546, 289), std::array{Image(kFanChartGridDimmed)});
constexpr auto kTitleLook = Join(Place(130, 100, 600, 24), std::array{TextColour(kHeading), FontSize(kTitleSize)});
constexpr auto kHelpLook = Join(Place(130, 126, 780, 48), std::array{TextColour(kLabel), FontSize(kSmallSize)});
constexpr auto kLeftColumnLook = Place(133, 239, 128, 332);
constexpr int32_t kColumnWidth = 128;
constexpr auto kOptimizeLook =
    Join(Place(0, 0, kColumnWidth, 30), ButtonText(kColumnWidth, kSmallSize, kValue), kControlLook);
constexpr auto kListRuleLook = Join(Place(0, 39, kColumnWidth, 1), std::array{Image(kRuleImage)});
// The list fills what the button and the rule leave of the column: 45 + 287 = 332, the height in
// kLeftColumnLook.
constexpr auto kFanListLook =
    Join(Place(0, 45, kColumnWidth, 287), std::array{Attr(toolkit::attr::kLayoutValue0, kRowGap)});
constexpr auto kFanRowLook = Place(0, 0, kColumnWidth, kFanRowHeight);
constexpr auto kFanButtonLook =
    Join(Place(0, 0, kColumnWidth, kFanRowHeight), ButtonText(kColumnWidth, kSmallSize), kAccentButtonLook);
// Centred in the row's height at the left end of the button. It takes no focus, so the button is
// the row's one stop.
constexpr auto kFanIconLook =
    Join(Place(6, (kFanRowHeight - kFanIconSize) / 2, kFanIconSize, kFanIconSize), std::array{Focusable(false)});
constexpr auto kDividerLook = Join(Place(269, 230, 4, 390), std::array{Image(kFanDividerImage)});
constexpr auto kDriveRowLook = Place(331, 197, 496, 37);
constexpr auto kDriveSwitchLook = Join(
    Place(303, 6, 188, 25),
    std::array{Attr(549, kDriveSwitchDc), Attr(550, kDriveSwitchPwm), Attr(557, kDriveSwitchDcFocused),
               Attr(558, kDriveSwitchPwmFocused), Attr(553, kDriveSwitchDcFocused), Attr(554, kDriveSwitchPwmFocused),
               Attr(551, kDriveSwitchDcDisabled), Attr(552, kDriveSwitchPwmDisabled),
               Attr(toolkit::attr::kLabelStyle, 2), TextColour(kValue), FontSize(kSmallSize)});
constexpr auto kChartsLook = Place(325, 244, 515, 266);
// The 10-pixel margins surround the plotting area: 495 + 2 * 10 = 515 and 246 + 2 * 10 = 266. A
// point centred on a value at the edge of the plot thus still has room to be drawn. A change of
// margin needs a matching change of size here and in kChartsLook.
constexpr auto kChartLook =
    Join(Place(0, 0, 515, 266), std::array{Attr(fan::chart_attr::kXMargin, 10), Attr(fan::chart_attr::kYMargin, 10)});
// Reaches the right edge of the design, 285 + 739 = 1024, and the lower edge of the band, 555 +
// 149 = 704 = 94 + 610.
constexpr auto kBottomPanelLook = Place(285, 555, 739, 149);
constexpr auto kProfileRowLook = Place(4, 4, 700, 85);
// Runs from about the middle of the first preset to the middle of the last. The track covers x 39
// to 380, and the 80-pixel presets at 0 and 338 have their middles at 40 and 378.
constexpr auto kTrackLook = Join(Place(39, 28, 341, 15), std::array{Image(kFanSliderTrack)});
// A preset: its stop on the track and its caption below it, so that the pointer presses it anywhere, the stop
// included. Focused or under the pointer, a pill lights up behind the caption alone and the track stays in view.
constexpr auto PresetLook(int32_t x) {
  return Join(Place(x, 11, 80, 52), ButtonText(80, kSmallSize),
              std::array{TextAlign2(2), DisabledTextColour(kDisabledText),
                         Attr(toolkit::attr::kFocusedImageId, kFanPresetFocused),
                         Attr(toolkit::attr::kOverImageId, kFanPresetOver),
                         Attr(toolkit::attr::kOverFocusedImageId, kFanPresetFocused),
                         // Last: the control shows each picture as it reads it, and at rest it shows none.
                         Attr(toolkit::attr::kImageId, kFanPresetAtRest)});
}
constexpr auto kFanOffButtonLook =
    Join(Place(476, 36, 18, 18),
         std::array{Attr(toolkit::attr::kImageId, kFanOffBox), Attr(toolkit::attr::kFocusedImageId, kFanOffBoxFocused),
                    Attr(toolkit::attr::kOverImageId, kFanOffBoxTicked),
                    Attr(toolkit::attr::kOverFocusedImageId, kFanOffBoxTickedFocused)});
constexpr auto kFanOffLabelLook = Join(Place(504, 34, 120, 22), TextLook(kLabel, kSmallSize));
// The steps between presets are 83 to 85 pixels and each is 80 wide, so neighbours never overlap
// and a press falls to one of them.
constexpr auto kStandardLook = PresetLook(0);
constexpr auto kSilentLook = PresetLook(83);
constexpr auto kTurboLook = PresetLook(168);
constexpr auto kFullSpeedLook = PresetLook(253);
constexpr auto kManualLook = PresetLook(338);
constexpr auto kButtonRowLook = Place(4, 85, 711, 64);
constexpr auto RowButton(int32_t x) {
  return Join(Place(x, 19, 130, 35), ButtonText(130, kBodySize, kValue), kControlLook,
              std::array{DisabledTextColour(kDisabledText)});
}

constexpr auto kUndoLook = RowButton(14);
constexpr auto kApplyLook = RowButton(338);
constexpr auto kExitLook = RowButton(476);

// The three fan styles are shared by the nodes of every fan, so the table has to be applied after
// the fan rows have been added.
constexpr StyleList kFanStyles[] = {
    {kRoot, kFullScreen},
    {kGround, kGroundLook},
    {kBand, kBandLook},
    {kGridLit, kGridLook},
    {kGridDimmed, kGridDimmedLook},
    {kTitle, kTitleLook},
    {kHelp, kHelpLook},
    {kLeftColumn, kLeftColumnLook},
    {kOptimizeAll, kOptimizeLook},
    {kListRule, kListRuleLook},
    {kFanList, kFanListLook},
    {kFanRowStyle, kFanRowLook},
    {kFanButtonStyle, kFanButtonLook},
    {kFanIconStyle, kFanIconLook},
    {kDivider, kDividerLook},
    {kDriveRow, kDriveRowLook},
    {kDriveSwitch, kDriveSwitchLook},
    {kCharts, kChartsLook},
    {kChartStyle, kChartLook},
    {kBottomPanel, kBottomPanelLook},
    {kProfileRow, kProfileRowLook},
    {kSliderTrack, kTrackLook},
    {kStandardButton, kStandardLook},
    {kSilentButton, kSilentLook},
    {kTurboButton, kTurboLook},
    {kFullSpeedButton, kFullSpeedLook},
    {kManualButton, kManualLook},
    {kFanOffButton, kFanOffButtonLook},
    {kFanOffLabel, kFanOffLabelLook},
    {kButtonRow, kButtonRowLook},
    {kUndo, kUndoLook},
    {kApply, kApplyLook},
    {kExit, kExitLook},
};

// The pointers belong to the tree under PageState::root and hold only as long as it does. They are
// kept because the nodes of different fans carry the same style ids, so a search by id could not
// tell one fan from another.
struct FanEntry {
  FanRow row;
  ItemNode* button = nullptr;
  ItemNode* icon = nullptr;
  ItemNode* chart = nullptr;
};

// The root owns the tree, and fans points into it, so the two are replaced together. The current
// index counts in fans, not in fan ids.
struct PageState {
  std::unique_ptr<ItemNode> root;
  std::vector<FanEntry> fans;
  size_t current = 0;
  bool tip_shown = false;
  // Whether the points stand where they were last applied: Undo and Apply have nothing to do.
  bool clean = true;
};
PageState& Page() {
  static PageState state;
  return state;
}

// Searches the tree anew on each call and gives null while no page is built, so callers need no
// separate test for an open page.
ItemNode* Node(uint32_t id) { return Page().root ? FindNodeByLayoutId(*Page().root, id) : nullptr; }

toolkit::CControl* ControlOf(uint32_t id) {
  ItemNode* node = Node(id);
  return node != nullptr ? node->control.get() : nullptr;
}

// The cast relies on AddFanRow making this node with the fan-curve widget class. The result is
// null until the node has its control.
CFanCurveChart* ChartOf(const FanEntry& entry) {
  return entry.chart != nullptr ? static_cast<CFanCurveChart*>(entry.chart->control.get()) : nullptr;
}

// Null while no fans have been added, since index 0 is then already past the end.
FanEntry* Current() {
  PageState& page = Page();
  return page.current < page.fans.size() ? &page.fans[page.current] : nullptr;
}

CFanCurveChart* CurrentChart() {
  FanEntry* entry = Current();
  return entry != nullptr ? ChartOf(*entry) : nullptr;
}

// Also makes the control visible, so a caller that wants it hidden has to hide it after this call
// or not make the call.
void SetState(uint32_t id, ControlState state) {
  if (toolkit::CControl* control = ControlOf(id)) {
    control->SetState(state);
    control->UpdateAppearance();
    // The focus order learns at once whether the control takes the focus now.
    if (IsShown(control->GetView())) control->RegisterFocus();
    if (toolkit::CView* view = control->GetView()) view->Invalidate();
  }
}

void Repaint(CFanCurveChart* chart) {
  if (chart != nullptr && chart->GetView() != nullptr) chart->GetView()->Invalidate();
}

// The manual curve as the chart shows it: no point lower than the base temperature and the minimum duty, the last
// at full duty.
fan::FanCurve ChartManualCurve(const FanProfile& working) {
  // A copy, so the working profile keeps its own values. Raising all points to the same floor
  // leaves a rising curve rising: with a base of 20, temperatures 10, 30, 50 become 20, 30, 50.
  fan::FanCurve curve = working.manual;
  for (size_t k = 0; k < fan::kPointCount; ++k) {
    curve.t[k] = std::max(curve.t[k], working.base_temperature);
    curve.d[k] = std::max(curve.d[k], working.minimum_duty);
  }
  curve.d[fan::kPointCount - 1] = fan::kFullDuty;
  return curve;
}

// A profile copy for the chart: that manual curve and every other in chart pixels.
FanProfile ChartProfile(const FanProfile& working) {
  FanProfile copy = working;
  // The limits are applied before the conversion, because the base temperature and the minimum
  // duty are curve values and could not be compared with pixels.
  copy.manual = ChartManualCurve(working);
  fan::ConvertAllFanCurves(copy, fan::kPlotWidth, fan::kPlotHeight);
  return copy;
}

// Gives the key focus to the preset button of a mode, not to a row of the fan list. A mode past
// the table is ignored, which keeps the lookup in bounds.
void FocusFanRow(uint32_t mode) {
  if (mode >= fan::kModeCount) return;
  toolkit::CControl* control = ControlOf(kPresetOfMode[mode]);
  if (control == nullptr || control->GetView() == nullptr) return;
  const FocusByCode by_code;
  toolkit::GetUiApp().SetKeyFocus(control->GetView());
}

// The chosen preset and the chosen fan read in the accent.
void MarkChosen() {
  // With no chart, no preset matches and all of them get the plain label colour.
  const CFanCurveChart* chart = CurrentChart();
  for (uint32_t mode = 0; mode < fan::kModeCount; ++mode) {
    if (toolkit::CControl* control = ControlOf(kPresetOfMode[mode])) {
      control->SetTextColour(toolkit::kLookNormal, chart != nullptr && chart->mode() == mode ? kAccent : kLabel);
      control->UpdateAppearance();
      if (control->GetView() != nullptr) control->GetView()->Invalidate();
    }
  }
  for (size_t i = 0; i < Page().fans.size(); ++i) {
    ItemNode* button = Page().fans[i].button;
    if (toolkit::CControl* control = button != nullptr ? button->control.get() : nullptr) {
      control->SetTextColour(toolkit::kLookNormal, i == Page().current ? kAccent : kLabel);
      control->UpdateAppearance();
      if (control->GetView() != nullptr) control->GetView()->Invalidate();
    }
  }
}

// Expects the chosen fan to be set already, because the switch's text handler reads the drive type
// from the current chart.
void ShowFanDriveSwitch(bool show) {
  for (uint32_t id : {kDriveRow, kDriveSwitch}) {
    if (toolkit::CControl* control = ControlOf(id)) control->GetView()->SetVisible(show);
  }
  if (ItemNode* node = Node(kDriveSwitch); node != nullptr && show) {
    // The switch does not follow the chart by itself. Marking its text dirty makes it ask the text
    // handler again, so it shows this fan's drive and not that of the fan chosen before.
    node->Raise(dirty::kText);
    ApplyItemDirtyLevel(*node);
  }
}

// The argument is true for a clean page: true greys Undo and Apply, false enables them. The
// handlers that call this then run RebuildFanFocus, since the two buttons enter or leave the focus
// order.
void SetFanPageDirty(bool clean) {
  Page().clean = clean;
  const ControlState state = clean ? ControlState::kDisabled : ControlState::kNormal;
  SetState(kUndo, state);
  SetState(kApply, state);
}

// The box can be used in Manual mode only, and it is shown only for a fan whose profile offers the
// choice. The tick comes from the current chart, so the fan has to be selected first.
void SetFanOffButtonState(bool available, uint32_t mode) {
  for (uint32_t id : {kFanOffButton, kFanOffLabel}) {
    toolkit::CControl* control = ControlOf(id);
    if (control == nullptr) continue;
    SetState(id, mode == fan::kManual ? ControlState::kNormal : ControlState::kDisabled);
    // Must follow SetState, which shows the control: in the other order the box would reappear for
    // a fan that cannot be switched off.
    control->GetView()->SetVisible(available);
  }
  if (auto* button = static_cast<toolkit::CImageButton*>(ControlOf(kFanOffButton)); button != nullptr) {
    const CFanCurveChart* chart = CurrentChart();
    button->toggled = chart != nullptr && chart->fan_off;
    button->UpdateAppearance();
  }
}

void SwapFanChartBackground(bool lit) {
  if (toolkit::CControl* control = ControlOf(kGridLit)) control->GetView()->SetVisible(lit);
  if (toolkit::CControl* control = ControlOf(kGridDimmed)) control->GetView()->SetVisible(!lit);
}

// Compares the manual curve in the chart's profile with the points on the screen. Both are in
// pixels and are turned back into curve values first, so a shift of a pixel that still gives the
// same value is not a difference. Without a chart there is none either.
bool ProfileDiffersFromChart() {
  const CFanCurveChart* chart = CurrentChart();
  if (chart == nullptr) return false;
  fan::ChartPoints stored;
  for (size_t k = 0; k < fan::kPointCount; ++k) {
    stored[k] = {static_cast<int32_t>(chart->profile().manual.t[k]),
                 static_cast<int32_t>(chart->profile().manual.d[k])};
  }
  return !(fan::ChartToCurvePoints(stored) == fan::ChartToCurvePoints(chart->GetPoints()));
}

// While the fan list has the key focus, the chart is dimmed and what works on the chosen fan stands greyed: the
// user picks a fan first (Enter or a click), which brings the focus to its profile.
void ShowFanSelection(bool list_focused) {
  SwapFanChartBackground(!list_focused);
  CFanCurveChart* chart = CurrentChart();
  const ControlState state = list_focused ? ControlState::kDisabled : ControlState::kNormal;
  // The points stand greyed with the rest (they show in Manual mode only).
  for (const FanEntry& entry : Page().fans) {
    // Goes through the charts of all fans, not just the visible one, so that a fan chosen later
    // does not come up with points in the wrong state.
    if (CFanCurveChart* each = ChartOf(entry)) each->SetPointsEnabled(!list_focused);
  }
  // A state shows its control: the switch is touched only where the fan has one.
  if (chart != nullptr && chart->drive_type != fan::kFixedDrive) SetState(kDriveSwitch, state);
  for (const uint32_t id : kPresetOfMode) SetState(id, state);
  if (chart != nullptr) chart->RegisterPointFocus();
  // Undo and Apply come back as the points left them.
  const ControlState edits = list_focused || Page().clean ? ControlState::kDisabled : ControlState::kNormal;
  SetState(kUndo, edits);
  SetState(kApply, edits);
  // Tested first because SetState would show the box. With the list unfocused, state is normal, so
  // Manual mode enables the box and any other mode greys it.
  if (chart != nullptr && chart->profile().fan_off_available != 0) {
    const ControlState fan_off = list_focused || chart->mode() != fan::kManual ? ControlState::kDisabled : state;
    SetState(kFanOffButton, fan_off);
    SetState(kFanOffLabel, fan_off);
  }
}

// The focus order of the page, as Tab walks it: "Optimize All", the fans, the chosen fan's drive switch, its
// profiles, "Fan off", the points of its manual curve, Undo, Apply and Exit; of these, what shows now. The focus
// stays where it was while that is still shown and enabled.
void RebuildFanFocus() {
  PageState& page = Page();
  // Another page may be shown while this tree still exists. Clearing the groups then would take
  // away that page's focus order.
  if (!page.root || GetFrontEnd().shown_page != page.root.get()) return;
  // Noted before the groups are cleared, and weakly, so that a view destroyed in the meantime
  // reads as null and is not focused again.
  const toolkit::WeakRef<toolkit::CView> focused(FocusedView());
  toolkit::CUiApp& app = toolkit::GetUiApp();
  const FocusByCode by_code;
  app.ClearFocusGroups();
  const auto add = [](uint32_t id) {
    if (ItemNode* node = Node(id)) RegisterShownFocus(*node);
  };
  add(kOptimizeAll);
  for (const FanEntry& entry : page.fans) RegisterShownFocus(*entry.button);
  add(kDriveSwitch);
  // Follows the buttons from left to right, with Full Speed before Manual. kPresetOfMode has them
  // the other way round, so it cannot be used for this.
  for (const uint32_t id : {kStandardButton, kSilentButton, kTurboButton, kFullSpeedButton, kManualButton}) add(id);
  add(kFanOffButton);
  if (CFanCurveChart* chart = CurrentChart()) chart->RegisterPointFocus();
  for (const uint32_t id : {kUndo, kApply, kExit}) add(id);
  // A control that has just been greyed or hidden, such as Apply after it was pressed, fails this
  // test, and the focus then goes to one of the registered controls.
  if (toolkit::CView* view = focused.get(); view != nullptr && IsShown(view) && view->IsEnabled()) {
    app.SetKeyFocus(view);
  } else {
    app.EnsureFocusInGroups();
  }
}

// Sends what the current chart holds, whether or not the page is clean. The curve goes along in
// every mode, converted from pixels back to curve values. The CPU fan also appears in a preview on
// another page, which is refreshed only for that fan.
void ApplySelectedFan() {
  const CFanCurveChart* chart = CurrentChart();
  const FanEntry* entry = Current();
  if (chart == nullptr || entry == nullptr) return;
  const fan::FanCurve curve = fan::ChartToCurvePoints(chart->GetPoints());
  fan::ApplyFanMode(entry->row.fan_id, chart->mode(), curve, chart->drive_type, chart->fan_off ? 1 : 0);
  if (entry->row.fan_id == fan::kCpuFanId) RefreshOvModeFanPreview();
}

void HideFanCharts() {
  for (const FanEntry& entry : Page().fans) {
    if (CFanCurveChart* chart = ChartOf(entry)) chart->GetView()->SetVisible(false);
  }
}

void ShowDriveSwitchFor(const CFanCurveChart& chart) { ShowFanDriveSwitch(chart.drive_type != fan::kFixedDrive); }

// Charts are hidden first and the index changed next, because the helpers that follow work on the
// current chart. An index past the list changes nothing.
void SelectFan(size_t index) {
  PageState& page = Page();
  if (index >= page.fans.size()) return;
  HideFanCharts();
  page.current = index;
  CFanCurveChart* chart = CurrentChart();
  if (chart == nullptr) return;
  chart->GetView()->SetVisible(true);
  ShowDriveSwitchFor(*chart);
  SetFanOffButtonState(chart->profile().fan_off_available != 0, chart->mode());
  // Comes before ShowFanSelection, which sets Undo and Apply by this flag.
  SetFanPageDirty(true);
  MarkChosen();
  ShowFanSelection(false);
  // The focus leaves the list for the fan's profile before the order is made again, so that the list's greying
  // does not come back with it.
  FocusFanRow(chart->mode());
  RebuildFanFocus();
}

// A preset takes effect at once, without Apply. Choosing Manual also loads the defaults for the
// fan's present drive type and puts the chart's points on that curve.
void OnFanPreset(uint32_t mode) {
  CFanCurveChart* chart = CurrentChart();
  const FanEntry* entry = Current();
  if (chart == nullptr || entry == nullptr) return;
  if (mode == fan::kManual) {
    // The load has to come before WorkingProfile is read, so that the points are taken from the
    // profile it leaves.
    fan::LoadDefaultFanProfile(entry->row.fan_id, chart->drive_type);
    fan::FanCurve curve = fan::WorkingProfile(entry->row.fan_id).manual;
    fan::CurveToChartPoints(curve, fan::kPlotWidth, fan::kPlotHeight);
    for (size_t k = 0; k < fan::kPointCount; ++k) {
      chart->SetPoint(k, {static_cast<int32_t>(curve.t[k]), static_cast<int32_t>(curve.d[k])});
    }
  }
  chart->SetMode(mode);
  Repaint(chart);
  SetFanOffButtonState(chart->profile().fan_off_available != 0, mode);
  // For any mode but Manual the argument is true, so the page is clean. In Manual it is dirty only
  // if the chart is marked changed and its points also differ from the profile.
  SetFanPageDirty(!(mode == fan::kManual && chart->changed && ProfileDiffersFromChart()));
  ApplySelectedFan();
  MarkChosen();
  RebuildFanFocus();
  // A profile chosen with the pointer takes the key focus, as one chosen with the keys has it.
  FocusFanRow(mode);
}

// In Manual mode the points are saved first, so a later Undo returns to what was applied here. The
// drive switch ends in this function too.
void OnFanApply() {
  CFanCurveChart* chart = CurrentChart();
  if (chart == nullptr) return;
  if (chart->mode() == fan::kManual) chart->SnapshotPoints();
  ApplySelectedFan();
  SetFanPageDirty(true);
  Repaint(chart);
  RebuildFanFocus();
  FocusFanRow(chart->mode());
}

// Only the chart goes back and nothing is sent to the fan control. That is enough for dragged
// points and the fan-off box, whose handlers do not send anything before Apply.
void OnFanUndo() {
  CFanCurveChart* chart = CurrentChart();
  if (chart == nullptr) return;
  if (chart->mode() == fan::kManual) chart->RestorePoints();
  if (auto* button = static_cast<toolkit::CImageButton*>(ControlOf(kFanOffButton)); button != nullptr) {
    // Read after RestorePoints, which brings back the fan-off choice along with the points.
    button->toggled = chart->fan_off;
    button->UpdateAppearance();
  }
  Repaint(chart);
  SetFanPageDirty(true);
  RebuildFanFocus();
  FocusFanRow(chart->mode());
}

// Runs on the chart's commit. A point put back on its old value makes the page clean again,
// because the curves are compared rather than the moves counted.
void OnFanChartChanged() {
  SetFanPageDirty(!ProfileDiffersFromChart());
  RebuildFanFocus();
}

// A nonzero number means DC; zero or missing data means PWM. The change loads that drive's default
// profile and is applied at once through OnFanApply, while the chosen mode is kept.
void OnFanDriveSwitch(const WidgetEventData* data) {
  CFanCurveChart* chart = CurrentChart();
  const FanEntry* entry = Current();
  if (chart == nullptr || entry == nullptr) return;
  const bool dc = data != nullptr && data->number != 0;
  if (dc) chart->fan_off = false;
  const uint32_t drive = dc ? fan::kDc : fan::kPwm;
  fan::LoadDefaultFanProfile(entry->row.fan_id, drive);
  // Taken before SetProfile, because the mode on the chart is to outlive the new profile.
  const uint32_t mode = chart->mode();
  FanProfile copy = ChartProfile(fan::WorkingProfile(entry->row.fan_id));
  copy.drive_type = drive;
  // Cleared in the copy as well as on the chart, so the new profile does not bring the fan-off
  // choice back under DC.
  if (dc) copy.fan_off = 0;
  // These three calls depend on their order. SetProfile gives the chart new saved points, SetMode
  // puts the mode back, and RestorePoints, which acts in Manual mode only, then moves the points
  // to the saved ones.
  chart->SetProfile(copy);
  chart->SetMode(mode);
  chart->RestorePoints();
  Repaint(chart);
  SetFanOffButtonState(copy.fan_off_available != 0, mode);
  if (ItemNode* node = Node(kDriveSwitch)) {
    node->Raise(dirty::kText);
    ApplyItemDirtyLevel(*node);
  }
  OnFanApply();
}

// Changes the chart alone; the fan control hears of it on Apply. The page becomes dirty on each
// press, with no comparison against the applied choice.
void OnFanOffButton() {
  CFanCurveChart* chart = CurrentChart();
  if (chart == nullptr) return;
  chart->fan_off = !chart->fan_off;
  chart->changed = true;
  if (auto* button = static_cast<toolkit::CImageButton*>(ControlOf(kFanOffButton)); button != nullptr) {
    button->toggled = chart->fan_off;
    button->UpdateAppearance();
  }
  SetFanPageDirty(false);
  Repaint(chart);
  RebuildFanFocus();
}

// Asks the board to measure the fans again, then takes the new minimum duties into every chart.
void OnOptimizeAll() {
  if (efi::BootServices* boot = GetBootServices()) {
    // A null handle asks the firmware to create a new one, so each press can install the GUID
    // afresh; a second install on one handle would be refused. The protocol has no interface, as
    // its appearance is the whole message.
    efi::Handle handle = nullptr;
    (void)boot->install_protocol_interface(&handle, &board::kFanCalibrationRequestGuid, efi::InterfaceType::kNative,
                                           nullptr);
  }
  (void)fan::InitFanControl();
  // Runs after InitFanControl, so the working profiles it reads are the newly loaded ones. Points
  // not yet applied are replaced on every chart, which is why the page is marked clean below.
  for (const FanEntry& entry : Page().fans) {
    CFanCurveChart* chart = ChartOf(entry);
    if (chart == nullptr) continue;
    const FanProfile& working = fan::WorkingProfile(entry.row.fan_id);
    chart->SetProfile(ChartProfile(working));
    chart->SetMode(working.mode);
    chart->RestorePoints();
    Repaint(chart);
  }
  RefreshOvModeFanPreview();
  SetFanPageDirty(true);
  MarkChosen();
  RebuildFanFocus();
  if (CFanCurveChart* chart = CurrentChart()) {
    SetFanOffButtonState(chart->profile().fan_off_available != 0, chart->mode());
    // Needed a second time because the fan-off box may have been shown, hidden or greyed by the
    // line before, and the order lists only what shows now.
    RebuildFanFocus();
    FocusFanRow(chart->mode());
  }
}

// Called on each tick of the page as well as on opening and closing. An icon turns only while its
// fan reports a speed above zero.
void SpinIcons(bool on) {
  const BoardInfoProvider& board = GetBoardInfoProvider();
  for (const FanEntry& entry : Page().fans) {
    auto* icon = entry.icon != nullptr ? static_cast<toolkit::CAnimatedImage*>(entry.icon->control.get()) : nullptr;
    if (icon == nullptr) continue;
    const uint64_t rpm = board.get_board_value(static_cast<int32_t>(entry.row.fan_id));
    const bool turning = on && rpm > 0;
    // Faster fans turn faster.
    icon->SetMode(rpm >= 1500 ? 2 : 5);
    // Acts only on a change, so an animation already running is not started again at every tick.
    if (turning != icon->running()) icon->Enable(turning);
  }
}

// Hides the tree but does not free it: the Exit handler that leads here is stored in one of its
// nodes and would be destroyed while running. The tree stays until FreeFanPage is called, at the
// latest when the page is next opened.
void OnFanPageExit() {
  PageState& page = Page();
  SpinIcons(false);
  if (page.root && page.root->view) page.root->view->SetVisible(false);
  FrontEndState& state = GetFrontEnd();
  if (state.current_form_page != nullptr) {
    RefreshSubtreeText(*state.current_form_page);
    ApplyItemDirtyLevel(*state.current_form_page);
  }
  // The control that had the focus when the page opened has it again.
  ReturnToSetupPage();
}

// Tab on a fan of the list goes on to the chosen fan's profile, which stands greyed only while the list has the
// focus (Shift+Tab and the other keys take the page's order).
bool TabFromFanList() {
  // The handler's character argument does not tell Shift+Tab from Tab, so the full key record is
  // read. A true result means the key is used up; false leaves it to the usual focus order.
  const toolkit::KeyRecord& key = toolkit::GetUiApp().current_key();
  const bool shift = (key.shift_state & (efi::kLeftShiftPressed | efi::kRightShiftPressed)) != 0;
  const CFanCurveChart* chart = CurrentChart();
  if (key.character != u'\t' || shift || chart == nullptr) return false;
  const toolkit::CView* focused = FocusedView();
  const bool on_list = std::any_of(Page().fans.begin(), Page().fans.end(), [&](const FanEntry& entry) {
    return entry.button != nullptr && entry.button->view.Is(focused);
  });
  if (!on_list) return false;
  // Must come before the focus moves, because the preset buttons are greyed while the list has the
  // focus.
  ShowFanSelection(false);
  FocusFanRow(chart->mode());
  return true;
}

// Nodes made one by one may come without a descriptor, so one is added where it is missing. The
// behaviour handlers are then set on it.
ItemDescriptor& Describe(ItemNode& node, uint32_t type_code) {
  if (!node.descriptor) node.SetDescriptor(std::make_unique<ItemDescriptor>(ItemKind::kStatic, type_code));
  node.wants_action = true;
  return *node.descriptor;
}

// Replaces the commit handler of a node from the layout. A missing node, or one without a
// descriptor, is passed over silently, so a wrong id shows up only as a control that does nothing.
void OnCommit(uint32_t id, std::function<void(const WidgetEventData*)> handler) {
  ItemNode* node = Node(id);
  if (node == nullptr || !node->descriptor) return;
  node->wants_action = true;
  node->descriptor->behaviour.commit = [handler = std::move(handler)](ItemDescriptor&, const WidgetEventData* data) {
    handler(data);
  };
}

void AddFanRow(ItemNode& list, ItemNode& charts, const FanRow& row) {
  FanEntry entry{row};
  ItemNode& panel = list.Append(MakeNode(wc::kPageContainer, kFanRowStyle));
  ItemNode& button = panel.Append(MakeNode(wc::kPushButton, kFanButtonStyle));
  ItemDescriptor& d = Describe(button, kFanButtonCode);
  d.string_id = row.label;
  button.value_kind = Kind::kText;
  // The size before this entry is added is the index it will have. It is captured by value, so
  // entries must not be reordered or removed while the page lives.
  const size_t index = Page().fans.size();
  d.behaviour.commit = [index](ItemDescriptor&, const WidgetEventData*) { SelectFan(index); };
  // This is what greys and lights the page: the focus coming to a fan's button dims the chart and
  // greys the controls, and its leaving brings them back.
  d.behaviour.notice = [](ItemDescriptor&, WidgetActionCode code, const WidgetEventData*) {
    if (code == WidgetActionCode::kFocusGained) ShowFanSelection(true);
    if (code == WidgetActionCode::kFocusLost) ShowFanSelection(false);
  };
  ItemNode& icon = panel.Append(MakeNode(wc::kAnimatedImage, kFanIconStyle));
  ItemNode& chart = charts.Append(MakeNode(wc::kFanCurveChart, kChartStyle));
  // Does not say which chart changed. That works because only the chosen fan's chart is visible,
  // and the handler acts on the current one.
  Describe(chart, kChartCode).behaviour.commit = [](ItemDescriptor&, const WidgetEventData*) { OnFanChartChanged(); };
  entry.button = &button;
  entry.icon = &icon;
  entry.chart = &chart;
  Page().fans.push_back(entry);
}

// Handlers for the fixed controls come first, then the fan rows, the styles for all nodes, and
// last the chart profiles. No controls are used here; OpenFanPage turns to them after
// ShowPageNode.
void BuildFanTuningPage() {
  PageState& page = Page();
  page.root = BuildPageFromLayout(kFanLayout);
  if (!page.root) return;
  ItemNode& root = *page.root;
  root.wants_action = true;
  root.descriptor->behaviour.cancel = [](ItemDescriptor&) {
    OnFanPageExit();
    return true;
  };
  root.descriptor->behaviour.tick = [](ItemDescriptor&) { SpinIcons(true); };
  root.descriptor->behaviour.key = [](ItemDescriptor&, char16_t) { return TabFromFanList(); };
  for (uint32_t id : {kTitle, kHelp, kFanOffLabel}) {
    if (ItemNode* node = Node(id)) node->descriptor->behaviour.never_focusable = true;
  }
  OnCommit(kOptimizeAll, [](const WidgetEventData*) { OnOptimizeAll(); });
  OnCommit(kUndo, [](const WidgetEventData*) { OnFanUndo(); });
  OnCommit(kApply, [](const WidgetEventData*) { OnFanApply(); });
  OnCommit(kExit, [](const WidgetEventData*) { OnFanPageExit(); });
  OnCommit(kFanOffButton, [](const WidgetEventData*) { OnFanOffButton(); });
  OnCommit(kDriveSwitch, OnFanDriveSwitch);
  for (uint32_t mode = 0; mode < fan::kModeCount; ++mode) {
    OnCommit(kPresetOfMode[mode], [mode](const WidgetEventData*) { OnFanPreset(mode); });
  }
  if (ItemNode* drive = Node(kDriveSwitch)) {
    // One byte, 1 for DC and 0 for any other drive or no chart, matching the number that
    // OnFanDriveSwitch reads back.
    drive->descriptor->behaviour.text = [](const ItemDescriptor&) -> std::optional<Bytes> {
      const CFanCurveChart* chart = CurrentChart();
      return Bytes{static_cast<uint8_t>(chart != nullptr && chart->drive_type == fan::kDc ? 1 : 0)};
    };
  }
  ItemNode* list = Node(kFanList);
  ItemNode* charts = Node(kCharts);
  // Leaves the fan list empty, which OpenFanPage takes as a failed build and answers by freeing
  // the page.
  if (list == nullptr || charts == nullptr) return;
  for (const FanRow& row : kFanTable) AddFanRow(*list, *charts, row);
  ApplyStyleTable(root, kFanStyles);
  // Each chart gets its fan's profile in chart pixels.
  for (const FanEntry& entry : page.fans) {
    const FanProfile copy = ChartProfile(fan::WorkingProfile(entry.row.fan_id));
    Bytes bytes(sizeof(copy));
    // The profile travels as raw bytes in an attribute, so FanProfile has to stay trivially
    // copyable: a string or vector member would break this.
    std::memcpy(bytes.data(), &copy, sizeof(copy));
    entry.chart->attributes.push_back({fan::chart_attr::kProfile, std::move(bytes)});
  }
}

// One line for each fan when the page opens, so that a board maker (and a test) sees what it starts from.
void LogFanProfiles() {
  for (const FanEntry& entry : Page().fans) {
    const FanProfile& p = fan::WorkingProfile(entry.row.fan_id);
    const fan::FanCurve& m = p.manual;
    char line[200];
    // snprintf ends the text within the buffer, so a line of more than 199 characters is cut off,
    // not written past the end.
    snprintf(line, sizeof line, "kova-setup: fan %u mode %u drive %u minimum %u manual %u/%u %u/%u %u/%u %u/%u %u/%u\n",
             p.fan_id, p.mode, p.drive_type, p.minimum_duty, m.t[0], m.d[0], m.t[1], m.d[1], m.t[2], m.d[2], m.t[3],
             m.d[3], m.t[4], m.d[4]);
    DebugLog(line);
  }
}

}  // namespace

// Null before the first opening and after FreeFanPage, but not after Exit, which only hides the
// page. Compare it with the shown page to learn whether the page is open.
ItemNode* FanPageRoot() { return Page().root.get(); }

// The icons are stopped and the widgets released while the nodes still exist. The whole state is
// then reset at once, so no fan entry is left pointing into the freed tree. Without a page only
// the reset happens.
void FreeFanPage() {
  PageState& page = Page();
  if (page.root) {
    SpinIcons(false);
    ReleaseItemWidget(*page.root);
  }
  page = PageState{};
}

void OpenFanPage() {
  // Has to be first: the lines below clear the focus groups, and Exit returns to the control
  // remembered here.
  RememberFocusForReturn();
  const FocusByCode by_code;
  toolkit::CUiApp& app = toolkit::GetUiApp();
  app.CancelPointerGestures();
  app.ClearFocusGroups();
  // Hides the fan button's tooltip. This must happen before FreeFanPage, which resets tip_shown,
  // as the tooltip would then stay up with nothing left to hide it.
  OnFanButtonNotice(WidgetActionCode::kPointerLeft);
  FreeFanPage();
  (void)fan::InitFanControl();
  BuildFanTuningPage();
  PageState& page = Page();
  if (!page.root || page.fans.empty()) {
    FreeFanPage();
    return;
  }
  // The loop below needs the controls, so it comes after this call.
  ShowPageNode(page.root.get(), page.fans.front().button->descriptor.get());
  for (const FanEntry& entry : page.fans) {
    if (auto* icon = static_cast<toolkit::CAnimatedImage*>(entry.icon->control.get())) {
      icon->fixedImageId = kTurningFanImage;
      // The icon lies over the left end of the fan's button, and without this it could take a
      // press meant for the button.
      icon->GetView()->SetInteractive(false);
    }
    const FanProfile& working = fan::WorkingProfile(entry.row.fan_id);
    if (CFanCurveChart* chart = ChartOf(entry)) {
      chart->SetMode(working.mode);
      chart->fan_off = working.fan_off != 0;
    }
  }
  SpinIcons(true);
  // Comes after the loop, because the selection reads the chart's mode and fan-off choice for the
  // presets, the box and the focus.
  SelectFan(0);
  SwapFanChartBackground(true);
  LogFanProfiles();
}

// Opens the page only from the advanced frame or the page of OvModeRoot. Pressed while the fan
// page itself is shown, the key does nothing, so the page is not rebuilt under the user.
void OnFanKey() {
  const ItemNode* shown = GetFrontEnd().shown_page;
  if (shown == nullptr || (shown != AdvancedFrameRoot() && shown != OvModeRoot())) return;
  OpenFanPage();
}

void OnFanButtonNotice(WidgetActionCode code) {
  toolkit::CTooltip* tooltip = toolkit::GetDesktopElement().tooltip();
  toolkit::CView* tip = tooltip != nullptr ? tooltip->GetView() : nullptr;
  if (tip == nullptr) return;
  if (code != WidgetActionCode::kPointerEntered) {
    // The tooltip belongs to the desktop and may be in use for something else, so it is hidden
    // only if it was shown from here.
    if (Page().tip_shown) tip->SetVisible(false);
    Page().tip_shown = false;
    return;
  }
  const toolkit::ScaleFactors& s = toolkit::GetScaleFactors();
  const toolkit::CUiApp& app = toolkit::GetUiApp();
  const toolkit::CDesktopElement& desktop = toolkit::GetDesktopElement();
  const int32_t x = app.pointer_x(), y = app.pointer_y();
  // Near the right or lower edge, where the scaled reach would pass the end of the screen, no
  // tooltip is shown; it is not moved to fit.
  if (x + s.X(kTooltipReachX) > static_cast<int32_t>(desktop.screen_width()) ||
      y + s.Y(kTooltipReachY) > static_cast<int32_t>(desktop.screen_height())) {
    return;
  }
  // Set before the sizes below, which are taken from the text's view. A string that cannot be
  // fetched becomes an empty text.
  tooltip->SetText(engine::FetchHiiString(engine::kOwnPackageList, strings::kTipFans).value_or(u""));
  tip->SetX(x);
  tip->SetY(y + s.Y(kTooltipOffsetY));
  // The scaled width is a minimum: a longer text widens the box to its own width plus 6 pixels,
  // and the height works the same way.
  tip->SetWidth(std::max(s.X(kTooltipWidth), tooltip->text()->GetView()->GetWidth() + 6));
  tip->SetHeight(std::max(s.Y(kTooltipHeight), tooltip->text()->GetView()->GetHeight() + 6));
  tip->SetVisible(true);
  tip->BringToFront();
  Page().tip_shown = true;
}

}  // namespace kova::gui
