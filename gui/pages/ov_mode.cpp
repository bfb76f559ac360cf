/*
 * Builds a full-screen dashboard from layout and style tables and shows it in place of the
 * Advanced Mode frame. InitOvModePage makes the tree once; ShowOvMode then refreshes it from the
 * board, the cache and the fan profile each time it appears, and does nothing without that tree.
 * Board readings go into a map in the shared PageState, from which the items' text handlers read.
 * A chosen preset and a new boot order wait in that state until the user leaves or saves, while a
 * memory profile goes to its service at once.
 */
#include "gui/pages/ov_mode.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/store/variable_cache.h"
#include "gui/board/board_info.h"
#include "gui/dialogs/confirmations.h"
#include "gui/dialogs/page_return.h"
#include "gui/fan/fan_control.h"
#include "gui/fan/fan_curve_chart.h"
#include "gui/fan/fan_page.h"
#include "gui/items/layout_table.h"
#include "gui/items/widget_factory.h"
#include "gui/pages/advanced_frame.h"
#include "gui/pages/boot_menu.h"
#include "gui/pages/date_time_page.h"
#include "gui/pages/front_page.h"
#include "gui/pages/language_popup.h"
#include "gui/pages/ov_mode_rules.h"
#include "gui/pages/pointer_tooltip.h"
#include "gui/theme/colours.h"
#include "gui/theme/images.h"
#include "gui/theme/metrics.h"
#include "gui/theme/shared_looks.h"
#include "gui/theme/styles.h"
#include "kova/string_ids.h"
#include "platform/efi/guids.h"
#include "platform/firmware.h"
#include "platform/hardware.h"
#include "platform/variable.h"
#include "post/boot/boot_options.h"
#include "post/policy/platform_probes.h"
#include "toolkit/containers/drag_container.h"
#include "toolkit/controls/image_controls.h"
#include "toolkit/controls/separator_line.h"
#include "toolkit/core/ui_app.h"
#include "toolkit/images/image_cache.h"

namespace kova::gui {
namespace {

namespace wc = widget_class;
namespace st = strings;
using Kind = toolkit::WidgetValueKind;
using ov_mode::BootPriorityOrder;

// Node ids of the page.
enum OvNode : uint32_t {
  // Most ids also name the node's row in kStyles. The port labels and the rows made at run time
  // are the exceptions and use the separate style ids below.
  kRoot = 45056,
  kBody = 45057,
  kBackground = 45058,
  kOverlay = 45059,
  kWordMark = 45060,
  kTitle = 45061,
  kDecorationA = 45062,
  kDecorationB = 45063,
  kTopBar = 45064,
  kClockBox = 45065,
  kClock = 45066,
  kSeparator = 45067,
  kToolbar = 45068,
  kToolRow = 45069,
  kLanguage = 45074,
  kInfoPage = 45082,
  kInfoPanel = 45083,
  kInfoTitle = 45084,
  kBoardText = 45085,
  kProcessorText = 45086,
  kSpeedText = 45087,
  kMemoryText = 45088,
  kTemperaturePanel = 45089,
  kTemperatureTitle = 45090,
  kGraph = 45091,
  kTemperatureValue = 45092,
  kVoltagePanel = 45093,
  kVoltageTitle = 45094,
  kVoltageValue = 45095,
  kBoardTemperatureTitle = 45096,
  kBoardTemperatureValue = 45097,
  kGraphGrid = 45098,
  kMemoryPage = 45099,
  kDramPanel = 45100,
  kDramTitle = 45101,
  // The slots are reached as kFirstDimm + i, up to 45105, so these ids must stay consecutive and
  // free of other nodes.
  kFirstDimm = 45102,  // four slots
  kProfilePanel = 45111,
  kProfileTitle = 45112,
  kProfileSelector = 45113,
  kProfileText = 45114,
  kSataPanel = 45115,
  kSataList = 45116,
  kSataTitle = 45117,
  // The ports take 45118 to 45124, reached as kFirstPort + i both when handlers are attached and
  // when the ports are left out of the layout.
  kFirstPort = 45118,  // seven ports
  kFanPage = 45133,
  kFanTitle = 45134,
  kFanBox = 45135,
  kFanList = 45136,
  kPreviewTitle = 45137,
  kPreviewGrid = 45142,
  kPreview = 45143,
  kBreezeButton = 45144,
  kRightColumn = 45146,
  kTuningPage = 45148,
  kLargeImage = 45151,
  kSmallImage = 45155,
  kTuningTitle = 45156,
  kTuningHelp = 45157,
  kQuiet = 45158,
  kPerformance = 45159,
  kEnergySaving = 45160,
  kPresetButton = 45165,
  kPrevious = 45166,
  kNext = 45167,
  kBootPage = 45168,
  kBootTitle = 45169,
  kBootHelp = 45170,
  kSwitchAll = 45171,
  kBootList = 45172,
  kBootMenuPage = 45173,
  kBootRule = 45174,
  kBootMenuButton = 45175,
  kBottomBar = 45176,
  kBarSeparator1 = 45177,
  kDefault = 45178,
  kSaveExit = 45179,
  kAdvanced = 45180,
  kFaq = 45181,
  kBarSeparator2 = 45182,
  kBarSeparator3 = 45183,
};
// These two counts bound the loops over the board's slots and ports: a board that reports more has
// the surplus ignored, since the layout has no label for it.
constexpr size_t kDimmCount = 4;
constexpr size_t kPortCount = 7;

// Styles of the rows made at run time: a fan's row with its turning icon, label and speed; a boot row by the icon of
// its kind of device.
constexpr uint32_t kFanRowStyle = 47181;
constexpr uint32_t kFanIconStyle = 47182;
constexpr uint32_t kFanLabelStyle = 47183;
constexpr uint32_t kFanValueStyle = 47184;
// The boot rows' styles, by icon index.
constexpr std::array<uint32_t, theme::kBootIconCount> kBootRowStyleIds = {47228, 47229, 47230, 47231,
                                                                          47232, 47233, 47234, 47235};
// One style serves all seven port labels; their places come from the list that holds them, not
// from the style.
constexpr uint32_t kPortStyle = 47301;

// What the page's own items are.
constexpr uint32_t kRootCode = 0x1001A;
constexpr uint32_t kActionCode = 0x10015;
constexpr uint32_t kGraphCode = 0x10019;
constexpr uint32_t kSelectorCode = 0x41002;
constexpr uint32_t kStepCode = 0x10026;
constexpr uint32_t kDragListCode = 0x10053;
// ConnectPage makes every item with this code unfocusable, so a label that should take the focus
// needs another code.
constexpr uint32_t kText = item_code::kFixedText;

// The rows of the board-information rotation: the two fans (which make the fan list), then the voltage and the
// board temperature.
struct MonitorRow {
  // The index is what the board information provider is asked for. For indexes 16 to 21 the raw
  // number that comes with the text is also kept as a fan speed.
  int32_t info_index;
  efi::StringId label;
  efi::StringId value;
};
// The order matters twice: the first kFanRowCount rows become the fan list, and the tick walks all
// the rows in turn. With four rows each value is renewed every fourth second.
constexpr MonitorRow kMonitorRows[] = {
    {16, st::kFanCpu, st::kOvCpuFanValue},
    {17, st::kFanChassis, st::kOvChassisFanValue},
    {5, st::kOvCoreVoltage, st::kOvCoreVoltageValue},
    {7, st::kOvBoardTemperature, st::kOvBoardTemperatureValue},
};
constexpr size_t kFanRowCount = 2;

// Indexed by the preset number, as are the colours below and the two picture series. A new preset
// needs an entry in each of them, since ShowPresetLook checks its index against this table alone.
constexpr efi::StringId kPresetNames[] = {st::kOvPowerSaving, st::kOvNormal, st::kOvOptimal, st::kOvCustomized};
constexpr uint32_t kPresetColours[] = {0xFF6CE55A, 0xFFFFFFFF, 0xFFFF0037, 0xFF1CECFE};

// A row gives the node's id, its parent, the widget class, the style id, the string id, the kind
// of value and the item code. The fan rows and the boot rows are missing here because they are
// appended at run time.
constexpr LayoutRow kLayout[] = {
    {kRoot, 0, wc::kPageContainer, kRoot, 0, Kind::kNone, kRootCode},
    {kBody, kRoot, wc::kPageContainer, kBody},
    {kBackground, kBody, wc::kImage, kBackground},
    {kOverlay, kBody, wc::kImage, kOverlay},
    {kDecorationA, kBody, wc::kAnimatedImage, kDecorationA},
    {kDecorationB, kBody, wc::kAnimatedImage, kDecorationB},
    {kWordMark, kBody, wc::kImage, kWordMark},
    {kTitle, kBody, wc::kImage, kTitle},
    {kTopBar, kBody, wc::kPageContainer, kTopBar},
    {kClockBox, kTopBar, wc::kPageContainer, kClockBox},
    {kClock, kClockBox, wc::kClock, kClock, 0, Kind::kText, kActionCode},
    {kSeparator, kTopBar, wc::kImage, kSeparator},
    {kToolbar, kTopBar, wc::kImage, kToolbar},
    {kToolRow, kTopBar, wc::kHorizontalList, kToolRow},
    {kLanguage, kToolRow, wc::kPushButton, kLanguage, st::kLanguageName, Kind::kText, item_code::kHandlerButton},
    {kInfoPage, kBody, wc::kPageContainer, kInfoPage},
    {kInfoPanel, kInfoPage, wc::kPageContainer, kInfoPanel},
    {kInfoTitle, kInfoPanel, wc::kTextLabel, kInfoTitle, st::kOvInformation, Kind::kText, kText},
    {kBoardText, kInfoPanel, wc::kTextLabel, kBoardText, st::kInfoBoard, Kind::kText, kText},
    {kProcessorText, kInfoPanel, wc::kTextLabel, kProcessorText, st::kInfoProcessor, Kind::kText, kText},
    {kSpeedText, kInfoPanel, wc::kTextLabel, kSpeedText, st::kInfoSpeed, Kind::kText, kText},
    {kMemoryText, kInfoPanel, wc::kTextLabel, kMemoryText, st::kInfoMemory, Kind::kText, kText},
    {kTemperaturePanel, kInfoPage, wc::kPageContainer, kTemperaturePanel},
    {kTemperatureTitle, kTemperaturePanel, wc::kTextLabel, kTemperatureTitle, st::kOvCpuTemperature, Kind::kText,
     kText},
    {kGraphGrid, kTemperaturePanel, wc::kImage, kGraphGrid},
    {kGraph, kTemperaturePanel, wc::kHistoryGraph, kGraph, 0, Kind::kNone, kGraphCode},
    {kTemperatureValue, kTemperaturePanel, wc::kTextLabel, kTemperatureValue, st::kOvCpuTemperatureValue, Kind::kText,
     kText},
    {kVoltagePanel, kInfoPage, wc::kPageContainer, kVoltagePanel},
    {kVoltageTitle, kVoltagePanel, wc::kTextLabel, kVoltageTitle, st::kOvCoreVoltage, Kind::kText, kText},
    {kVoltageValue, kVoltagePanel, wc::kTextLabel, kVoltageValue, st::kOvCoreVoltageValue, Kind::kText, kText},
    {kBoardTemperatureTitle, kVoltagePanel, wc::kTextLabel, kBoardTemperatureTitle, st::kOvBoardTemperature,
     Kind::kText, kText},
    {kBoardTemperatureValue, kVoltagePanel, wc::kTextLabel, kBoardTemperatureValue, st::kOvBoardTemperatureValue,
     Kind::kText, kText},
    {kMemoryPage, kBody, wc::kPageContainer, kMemoryPage},
    {kDramPanel, kMemoryPage, wc::kPageContainer, kDramPanel},
    {kDramTitle, kDramPanel, wc::kTextLabel, kDramTitle, st::kOvDramStatus, Kind::kText, kText},
    {kFirstDimm, kDramPanel, wc::kTextLabel, kFirstDimm, st::kOvDimmA1, Kind::kText, kText},
    {kFirstDimm + 1, kDramPanel, wc::kTextLabel, kFirstDimm + 1, st::kOvDimmA2, Kind::kText, kText},
    {kFirstDimm + 2, kDramPanel, wc::kTextLabel, kFirstDimm + 2, st::kOvDimmB1, Kind::kText, kText},
    {kFirstDimm + 3, kDramPanel, wc::kTextLabel, kFirstDimm + 3, st::kOvDimmB2, Kind::kText, kText},
    {kSataPanel, kMemoryPage, wc::kPageContainer, kSataPanel},
    {kSataTitle, kSataPanel, wc::kTextLabel, kSataTitle, st::kOvSataInformation, Kind::kText, kText},
    {kSataList, kSataPanel, wc::kVerticalList, kSataList},
    {kFirstPort, kSataList, wc::kTextLabel, kPortStyle, st::kOvPort1, Kind::kText, kText},
    {kFirstPort + 1, kSataList, wc::kTextLabel, kPortStyle, st::kOvPort2, Kind::kText, kText},
    {kFirstPort + 2, kSataList, wc::kTextLabel, kPortStyle, st::kOvPort3, Kind::kText, kText},
    {kFirstPort + 3, kSataList, wc::kTextLabel, kPortStyle, st::kOvPort4, Kind::kText, kText},
    {kFirstPort + 4, kSataList, wc::kTextLabel, kPortStyle, st::kOvPort5, Kind::kText, kText},
    {kFirstPort + 5, kSataList, wc::kTextLabel, kPortStyle, st::kOvPort6, Kind::kText, kText},
    {kFirstPort + 6, kSataList, wc::kTextLabel, kPortStyle, st::kOvPort7, Kind::kText, kText},
    {kProfilePanel, kMemoryPage, wc::kPageContainer, kProfilePanel},
    {kProfileTitle, kProfilePanel, wc::kTextLabel, kProfileTitle, st::kOvMemoryProfile, Kind::kText, kText},
    {kProfileSelector, kProfilePanel, wc::kOptionSelector, kProfileSelector, 0, Kind::kOption, kSelectorCode},
    {kProfileText, kProfilePanel, wc::kTextLabel, kProfileText, st::kOvMemoryMode, Kind::kText, kText},
    {kFanPage, kBody, wc::kPageContainer, kFanPage},
    {kFanTitle, kFanPage, wc::kTextLabel, kFanTitle, st::kOvFanProfile, Kind::kText, kText},
    {kFanBox, kFanPage, wc::kPageContainer, kFanBox},
    {kFanList, kFanBox, wc::kVerticalList, kFanList},
    {kPreviewTitle, kFanPage, wc::kTextLabel, kPreviewTitle, st::kFanCpu, Kind::kText, kText},
    {kPreviewGrid, kFanPage, wc::kImage, kPreviewGrid},
    {kPreview, kFanPage, wc::kHistoryGraph, kPreview},
    {kBreezeButton, kFanPage, wc::kPushButton, kBreezeButton, st::kOvBreezeControl, Kind::kText,
     item_code::kHandlerButton},
    {kRightColumn, kBody, wc::kPageContainer, kRightColumn},
    {kTuningPage, kRightColumn, wc::kPageContainer, kTuningPage},
    {kTuningTitle, kTuningPage, wc::kTextLabel, kTuningTitle, st::kOvSystemTuning, Kind::kText, kText},
    {kTuningHelp, kTuningPage, wc::kTextLabel, kTuningHelp, st::kOvTuningHelp, Kind::kText, kText},
    {kSmallImage, kTuningPage, wc::kTransitionImage, kSmallImage, 0, Kind::kNone, kActionCode},
    {kLargeImage, kTuningPage, wc::kTransitionImage, kLargeImage, 0, Kind::kNone, kActionCode},
    {kQuiet, kTuningPage, wc::kTextLabel, kQuiet, st::kOvQuiet, Kind::kText, kText},
    {kPerformance, kTuningPage, wc::kTextLabel, kPerformance, st::kOvPerformance, Kind::kText, kText},
    {kEnergySaving, kTuningPage, wc::kTextLabel, kEnergySaving, st::kOvEnergySaving, Kind::kText, kText},
    {kPrevious, kTuningPage, wc::kPushButton, kPrevious, 0, Kind::kNone, kStepCode},
    {kPresetButton, kTuningPage, wc::kPushButton, kPresetButton, st::kOvNormal, Kind::kText, kActionCode},
    {kNext, kTuningPage, wc::kPushButton, kNext, 0, Kind::kNone, kStepCode},
    {kBootPage, kRightColumn, wc::kPageContainer, kBootPage},
    {kBootTitle, kBootPage, wc::kTextLabel, kBootTitle, st::kOvBootPriority, Kind::kText, kText},
    {kBootHelp, kBootPage, wc::kTextLabel, kBootHelp, st::kOvDragHelp, Kind::kText, kText},
    {kSwitchAll, kBootPage, wc::kPushButton, kSwitchAll, st::kOvSwitchAll, Kind::kText, kActionCode},
    {kBootList, kBootPage, wc::kDragList, kBootList, 0, Kind::kText, kDragListCode},
    {kBootMenuPage, kRightColumn, wc::kPageContainer, kBootMenuPage},
    {kBootRule, kBootMenuPage, wc::kImage, kBootRule},
    {kBootMenuButton, kBootMenuPage, wc::kPushButton, kBootMenuButton, st::kOvBootMenu, Kind::kText, kActionCode},
    {kBottomBar, kBody, wc::kPageContainer, kBottomBar},
    {kDefault, kBottomBar, wc::kPushButton, kDefault, st::kOvDefault, Kind::kText, kActionCode},
    {kBarSeparator1, kBottomBar, wc::kImage, kBarSeparator1},
    {kSaveExit, kBottomBar, wc::kPushButton, kSaveExit, st::kOvSaveExit, Kind::kText, kActionCode},
    {kBarSeparator2, kBottomBar, wc::kImage, kBarSeparator2},
    {kAdvanced, kBottomBar, wc::kPushButton, kAdvanced, st::kOvAdvancedMode, Kind::kText, kActionCode},
    {kBarSeparator3, kBottomBar, wc::kImage, kBarSeparator3},
    {kFaq, kBottomBar, wc::kPushButton, kFaq, st::kOvSearchFaq, Kind::kText, item_code::kHandlerButton},
};

// The board's own logo goes in place of the word mark.
constexpr uint32_t kBoardLogoRows[] = {kWordMark};

using namespace theme;  // the tables read as the page they make

// Places count from the parent: a label at the inset 12 in a panel at x 18 stands at 30 on the
// page.
constexpr int32_t kPanelInset = 12;
constexpr int32_t kLineHeight = 20;
constexpr auto kDecorationALook = Join(Place(0, 688, 370, 80), std::array{Focusable(false)});
constexpr auto kDecorationBLook = Join(Place(654, 0, 370, 80), std::array{Focusable(false)});
constexpr auto kTopBarLook = Place(0, 0, 1024, 76);
// The buttons with a tooltip tell when the pointer comes and goes.
constexpr auto kTellsPointer = std::array{Attr(toolkit::attr::kReportPointer, 1)};
constexpr auto kLanguageLook =
    Join(std::array{Width(130), Height(24)}, ButtonText(130, kSmallSize), kAccentButtonLook, kTellsPointer);
// A panel: the band's colour over the page.
constexpr auto Panel(int32_t x, int32_t y, int32_t w, int32_t h) {
  return Join(Place(x, y, w, h), std::array{Background(kBand)});
}
constexpr auto Heading(int32_t x, int32_t y, int32_t w) {
  return Join(Place(x, y, w, kLineHeight), std::array{TextColour(kHeading), FontSize(kBodySize), TextAlign(0)});
}
constexpr auto Line(int32_t x, int32_t y, int32_t w, int32_t h = kLineHeight, uint32_t colour = kLabel) {
  return Join(Place(x, y, w, h), std::array{TextColour(colour), FontSize(kSmallSize), TextAlign(0)});
}
constexpr auto Reading(int32_t x, int32_t y, int32_t w) {
  return Join(Place(x, y, w, 26), std::array{TextColour(kValue), FontSize(kTitleSize), TextAlign(0)});
}
// The three pages of the left side follow each other with a gap of 2: 80 to 208, 210 to 436 and
// 438 to 686. The right column ends at 686 too (80 + 606), so a change of one height has to be
// carried through the others.
constexpr auto kInfoPageLook = Place(0, 80, 726, 128);
constexpr auto kInfoPanelLook = Panel(18, 0, 280, 127);
constexpr auto kInfoTitleLook = Heading(kPanelInset, 8, 256);
constexpr auto kBoardTextLook = Line(kPanelInset, 32, 262);
constexpr auto kProcessorTextLook = Line(kPanelInset, 52, 262, 34, kValue);
constexpr auto kSpeedTextLook = Line(kPanelInset, 86, 262);
constexpr auto kMemoryTextLook = Line(kPanelInset, 104, 262);
// The three panels of this line are 4 apart: 18 to 298, 302 to 504 and 508 to 726.
constexpr auto kTemperaturePanelLook = Panel(302, 0, 202, 127);
constexpr auto kTemperatureTitleLook = Heading(kPanelInset, 8, 138);
// The graph: 160 samples, one for each pixel column, over a grid whose labels stand at its left.
constexpr auto kGraphGridLook = Join(Place(6, 28, 190, 96), std::array{Image(kTemperatureGrid)});
// The graph fills the area under its line with picture 1838 of the toolkit's package.
constexpr auto kGraphLook =
    Join(Place(32, 34, 160, 80), std::array{GuidAttr(toolkit::attr::kImagePackage, toolkit::kToolkitImagePackage)});
constexpr auto kTemperatureValueLook =
    Join(Place(150, 8, 44, kLineHeight), std::array{TextColour(kAccent), FontSize(kBodySize), TextAlign(2)});
constexpr auto kVoltagePanelLook = Panel(508, 0, 218, 127);
constexpr auto kVoltageTitleLook = Heading(kPanelInset, 8, 200);
constexpr auto kVoltageValueLook = Reading(kPanelInset, 32, 200);
constexpr auto kBoardTemperatureTitleLook = Heading(kPanelInset, 66, 200);
constexpr auto kBoardTemperatureValueLook = Reading(kPanelInset, 90, 200);
constexpr auto kMemoryPageLook = Place(0, 210, 726, 226);
constexpr auto kDramPanelLook = Panel(18, 0, 349, 150);
constexpr auto kDramTitleLook = Heading(kPanelInset, 8, 320);
constexpr auto Dimm(int32_t i) { return Line(kPanelInset, 36 + 26 * i, 330); }
constexpr auto kDimm0Look = Dimm(0);
constexpr auto kDimm1Look = Dimm(1);
constexpr auto kDimm2Look = Dimm(2);
constexpr auto kDimm3Look = Dimm(3);
constexpr auto kProfilePanelLook = Panel(18, 154, 349, 70);
constexpr auto kProfileTitleLook = Heading(kPanelInset, 6, 200);
constexpr auto kProfileSelectorLook = Join(Place(kPanelInset, 34, 112, 26), TextLook(kValue, kSmallSize), kControlLook);
constexpr auto kProfileTextLook = Line(134, 37, 206, kLineHeight, kValue);
constexpr auto kSataPanelLook = Panel(371, 0, 355, 224);
constexpr auto kSataTitleLook = Heading(kPanelInset, 8, 320);
constexpr auto kSataListLook =
    Join(Place(kPanelInset, 34, 335, 184), std::array{Attr(toolkit::attr::kLayoutValue0, 4), Focusable(false)});
constexpr auto kPortLook = Line(0, 0, 335, 22);
constexpr auto kFanPageLook = Place(0, 438, 726, 248);
constexpr auto kFanTitleLook = Heading(18, 6, 300);
constexpr auto kFanBoxLook = Panel(18, 32, 349, 206);
constexpr auto kFanListLook =
    Join(Place(0, 8, 349, 190), std::array{Attr(toolkit::attr::kLayoutValue0, 6), Focusable(false)});
constexpr auto kFanRowLook = Place(0, 0, 349, 40);
constexpr auto kFanIconLook = Join(Place(kPanelInset, 9, 22, 22), std::array{Focusable(false)});
constexpr auto kFanLabelLook = Line(46, 10, 120, kLineHeight, kLabel);
constexpr auto kFanValueLook =
    Join(Place(170, 8, 168, 24), std::array{TextColour(kValue), FontSize(kBodySize), TextAlign(2)});
constexpr auto kPreviewTitleLook = Heading(371, 6, 300);
// The preview's curve is drawn over 236 x 143 of its 270 x 169, centred; the grid carries the axis labels around
// that area.
constexpr int32_t kPreviewWidth = 236;
constexpr int32_t kPreviewHeight = 143;
constexpr auto kPreviewGridLook = Join(Place(371, 30, 355, 169), std::array{Image(kCurvePreviewGrid)});
// The margins centre the curve's area: (270 - 236) / 2 = 17 across and (169 - 143) / 2 = 13 down.
// They must change together with kPreviewWidth and kPreviewHeight, to which PreviewProfile scales
// the curve.
constexpr auto kPreviewLook = Join(
    Place(405, 30, 270, 169), std::array{Attr(toolkit::attr::kGraphXMargin, 17), Attr(toolkit::attr::kGraphYMargin, 13),
                                         Attr(toolkit::attr::kGraphCurveColour, kAccent)});
constexpr auto kBreezeButtonLook =
    Join(Place(422, 208, 160, 28), ButtonText(160, kSmallSize, kValue), kControlLook, kTellsPointer);
constexpr auto kRightColumnLook = Place(732, 80, 286, 606);
constexpr auto kTuningPageLook = Panel(0, 0, 286, 228);
constexpr auto kTuningTitleLook = Heading(13, 7, 260);
constexpr auto kTuningHelpLook = Line(13, 30, 262, 50);
// Both pictures start at index 1, the place of the normal preset in kPresetNames, and so agree
// with the button's text in the layout until ShowPresetLook sets the real preset.
constexpr auto kSmallImageLook = Join(Place(18, 104, 50, 44), std::array{Image(kPresetSmallImage + 1)});
constexpr auto kLargeImageLook = Join(Place(90, 86, 90, 80), std::array{Image(kPresetLargeImage + 1)});
constexpr auto Legend(int32_t y) { return Line(190, y, 90, kLineHeight, kLabel); }
constexpr auto kQuietLook = Legend(92);
constexpr auto kPerformanceLook = Legend(114);
constexpr auto kEnergySavingLook = Legend(136);
constexpr auto Step(int32_t x, uint16_t icon) {
  return Join(Place(x, 176, 26, 26),
              std::array{Icon(icon), Attr(toolkit::attr::kIconSize, 16), Attr(toolkit::attr::kIconLayout, 3)},
              kAccentButtonLook);
}
constexpr auto kPreviousLook = Step(50, kPreviousIcon);
constexpr auto kNextLook = Step(210, kNextIcon);
constexpr auto kPresetButtonLook = Join(Place(78, 175, 130, 28), ButtonText(130, kBodySize, kValue), kControlLook);
// OnSwitchAllBoot repeats the 232 and the 306 when it folds the list back, so the two places have
// to be changed together.
constexpr auto kBootPageLook = Panel(0, 232, 286, 306);
constexpr auto kBootTitleLook = Heading(13, 10, 170);
constexpr auto kBootHelpLook = Line(13, 36, 262);
constexpr auto kSwitchAllLook = Join(Place(186, 8, 89, 26), ButtonText(89, kSmallSize), kControlLook);
// The boot list holds whole rows of 28 and a gap of 4: seven of them, fourteen when it takes the whole column.
constexpr int32_t kBootRowPitch = 32;
// Seven rows without the gap after the last: 7 * 32 - 4 = 220. From y 66 the list then ends at
// 286, inside the page's 306.
constexpr int32_t kBootListHeight = 7 * kBootRowPitch - kRowGap;
// Fourteen rows give 14 * 32 - 4 = 444 and end at 510, inside the 538 that the page has when it
// fills the column.
constexpr int32_t kWholeColumnListHeight = 14 * kBootRowPitch - kRowGap;
constexpr auto kBootListLook =
    Join(Place(13, 66, 262, kBootListHeight),
         std::array{Attr(toolkit::attr::kLayoutValue0, 0), Attr(toolkit::attr::kLayoutValue7, kRowGap)});
// Begins at 540, just below the 538 to which the boot page can grow, so this part stays visible
// when the list is expanded.
constexpr auto kBootMenuPageLook = Place(0, 540, 286, 66);
constexpr auto kBootRuleLook = Join(Place(0, 0, 286, 2), std::array{Image(kRuleImage)});
constexpr auto kBootMenuButtonLook = Join(Place(13, 16, 262, 34), ButtonText(262, kBodySize, kValue), kControlLook);
constexpr auto kBottomBarLook = Place(0, 708, 1024, 29);
constexpr auto BarButton(int32_t x) {
  return Join(Place(x, 2, 150, 26), ButtonText(150, kSmallSize), kAccentButtonLook);
}
constexpr auto BarSeparator(int32_t x) { return Join(Place(x, 3, 3, 24), std::array{Image(kSeparatorImage)}); }
constexpr auto kDefaultLook = BarButton(24);
constexpr auto kSaveExitLook = BarButton(196);
constexpr auto kAdvancedLook = BarButton(368);
constexpr auto kFaqLook = Join(BarButton(850), kTellsPointer);
// A separator stands 10 after the button on its left and 12 before the next: the first button ends
// at 24 + 150 = 174, the line is at 184 and the next button at 196.
constexpr auto kBarSeparator1Look = BarSeparator(184);
constexpr auto kBarSeparator2Look = BarSeparator(356);
constexpr auto kBarSeparator3Look = BarSeparator(528);
// A boot row: the icon of its kind of device, then its name.
constexpr auto kBootRowLooks = MakeBootRowLooks(244, 34, kSmallSize);
constexpr auto kBootRowStyles = MakeBootRowStyles(kBootRowStyleIds, kBootRowLooks);

// Keyed by style id. The fan row styles match no node when the page is first styled; BuildFanList
// applies the table again to its own list. The boot rows have their own table, which goes to
// FillBootOptionList.
constexpr StyleList kStyles[] = {
    {kRoot, kFullScreenPlace},
    {kBody, kFullScreenPlace},
    {kBackground, kGroundPictureLook},
    {kOverlay, kOverlayPictureLook},
    {kDecorationA, kDecorationALook},
    {kDecorationB, kDecorationBLook},
    {kWordMark, kWordMarkLook},
    {kTitle, kTitlePictureLook},
    {kTopBar, kTopBarLook},
    {kClockBox, kClockBoxLook},
    {kClock, kClockLook},
    {kSeparator, kTopSeparatorLook},
    {kToolbar, kToolbarLook},
    {kToolRow, kToolRowLook},
    {kLanguage, kLanguageLook},
    {kInfoPage, kInfoPageLook},
    {kInfoPanel, kInfoPanelLook},
    {kInfoTitle, kInfoTitleLook},
    {kBoardText, kBoardTextLook},
    {kProcessorText, kProcessorTextLook},
    {kSpeedText, kSpeedTextLook},
    {kMemoryText, kMemoryTextLook},
    {kTemperaturePanel, kTemperaturePanelLook},
    {kTemperatureTitle, kTemperatureTitleLook},
    {kGraphGrid, kGraphGridLook},
    {kGraph, kGraphLook},
    {kTemperatureValue, kTemperatureValueLook},
    {kVoltagePanel, kVoltagePanelLook},
    {kVoltageTitle, kVoltageTitleLook},
    {kVoltageValue, kVoltageValueLook},
    {kBoardTemperatureTitle, kBoardTemperatureTitleLook},
    {kBoardTemperatureValue, kBoardTemperatureValueLook},
    {kMemoryPage, kMemoryPageLook},
    {kDramPanel, kDramPanelLook},
    {kDramTitle, kDramTitleLook},
    {kFirstDimm, kDimm0Look},
    {kFirstDimm + 1, kDimm1Look},
    {kFirstDimm + 2, kDimm2Look},
    {kFirstDimm + 3, kDimm3Look},
    {kProfilePanel, kProfilePanelLook},
    {kProfileTitle, kProfileTitleLook},
    {kProfileSelector, kProfileSelectorLook},
    {kProfileText, kProfileTextLook},
    {kSataPanel, kSataPanelLook},
    {kSataTitle, kSataTitleLook},
    {kSataList, kSataListLook},
    {kPortStyle, kPortLook},
    {kFanPage, kFanPageLook},
    {kFanTitle, kFanTitleLook},
    {kFanBox, kFanBoxLook},
    {kFanList, kFanListLook},
    {kFanRowStyle, kFanRowLook},
    {kFanIconStyle, kFanIconLook},
    {kFanLabelStyle, kFanLabelLook},
    {kFanValueStyle, kFanValueLook},
    {kPreviewTitle, kPreviewTitleLook},
    {kPreviewGrid, kPreviewGridLook},
    {kPreview, kPreviewLook},
    {kBreezeButton, kBreezeButtonLook},
    {kRightColumn, kRightColumnLook},
    {kTuningPage, kTuningPageLook},
    {kTuningTitle, kTuningTitleLook},
    {kTuningHelp, kTuningHelpLook},
    {kSmallImage, kSmallImageLook},
    {kLargeImage, kLargeImageLook},
    {kQuiet, kQuietLook},
    {kPerformance, kPerformanceLook},
    {kEnergySaving, kEnergySavingLook},
    {kPrevious, kPreviousLook},
    {kNext, kNextLook},
    {kPresetButton, kPresetButtonLook},
    {kBootPage, kBootPageLook},
    {kBootTitle, kBootTitleLook},
    {kBootHelp, kBootHelpLook},
    {kSwitchAll, kSwitchAllLook},
    {kBootList, kBootListLook},
    {kBootMenuPage, kBootMenuPageLook},
    {kBootRule, kBootRuleLook},
    {kBootMenuButton, kBootMenuButtonLook},
    {kBottomBar, kBottomBarLook},
    {kDefault, kDefaultLook},
    {kSaveExit, kSaveExitLook},
    {kAdvanced, kAdvancedLook},
    {kFaq, kFaqLook},
    {kBarSeparator1, kBarSeparator1Look},
    {kBarSeparator2, kBarSeparator2Look},
    {kBarSeparator3, kBarSeparator3Look},
};

// The "Setup" bytes that the page reads.
constexpr size_t kNoStoragePortsByte = 252;
constexpr size_t kStartInOvModeByte = 455;
// Marks two different things: in requested_preset that the user has chosen nothing since the page
// was shown, in shown_preset that no preset has been drawn yet. It lies outside kPresetNames, so
// the range checks catch it.
constexpr uint8_t kNoPreset = 0xFF;

// The temperature graph's history: one sample for each pixel column of the graph.
constexpr size_t kGraphSamples = 160;

// Borrowed pointers: the row lies in the constant table, the icon belongs to the page's tree. An
// entry is valid only as long as that tree, and FreeOvModePage drops both together.
struct FanRowNodes {
  const MonitorRow* row = nullptr;
  ItemNode* icon = nullptr;
};

// Everything that the page remembers between calls. FreeOvModePage replaces it as a whole, so a
// new member needs a default that is right for a page not yet built.
struct PageState {
  std::unique_ptr<ItemNode> root;
  // The preset in effect on the page, either read from the board or chosen here. It reaches the
  // board only through StorePreset.
  uint8_t preset = ov_mode::kNormal;
  uint8_t preset_count = 4;
  // Set when the user steps through the presets. While it holds a number, ShowTuningPreset trusts
  // the page's preset and does not read the board's.
  uint8_t requested_preset = kNoPreset;
  // The preset last drawn, from which the next transition starts.
  uint8_t shown_preset = kNoPreset;
  uint8_t monitor_step = 0;
  // Raw speeds by information index; an index that is missing counts as a stopped fan.
  std::map<int32_t, uint64_t> fan_speeds;
  // What the board last gave for a string id. An entry here hides the string of the package.
  std::map<efi::StringId, std::u16string> texts;
  // The oldest sample comes first. It is kept apart from the graph widget, so the history is still
  // there when the page is shown again.
  std::vector<uint16_t> samples;
  std::vector<FanRowNodes> fans;
  BootPriorityOrder boot;
  bool boot_expanded = false;
  // Tells ShowOvMode that the boot list was filled before and has to be emptied first.
  bool shown_before = false;
  uint8_t profile_index = 0;
  // The frame's focus when Ov Mode was shown over it.
  const ItemDescriptor* frame_focus = nullptr;
};
// Allocated once and never deleted, so no destructor of the page's widgets runs at program end.
// FreeOvModePage empties the object but leaves it in place, and references to it stay good.
PageState& Page() {
  static auto* page = new PageState();
  return *page;
}

// Gives null before the page is built, after it is freed and for nodes left out of the layout, so
// callers have to test the result.
ItemNode* Node(uint32_t id) { return Page().root ? FindNodeByLayoutId(*Page().root, id) : nullptr; }

toolkit::CControl* ControlOf(uint32_t id) {
  ItemNode* node = Node(id);
  return node != nullptr ? node->control.get() : nullptr;
}

// The cast is not checked: T must be the class that kLayout gives for the id, such as
// CHistoryGraph for kGraph. Null passes through when the node has no widget at the moment.
template <typename T>
T* WidgetOf(uint32_t id) {
  return static_cast<T*>(ControlOf(id));
}

// The view points into the cached variable itself and is meant for use at once, not for keeping.
std::optional<MutableByteView> CachedSetup() {
  const BoardInfoSeams& seams = GetBoardInfoSeams();
  if (seams.find_cached_variable == nullptr) return std::nullopt;
  return seams.find_cached_variable(u"Setup", efi::kSetupVariableGuid);
}

// A missing variable and an offset past its end both read as 0. The two users test for 1, so a
// missing byte means no to both.
uint8_t SetupByte(size_t offset) {
  const auto setup = CachedSetup();
  return setup && offset < setup->size() ? (*setup)[offset] : 0;
}

std::u16string OwnString(efi::StringId id) { return engine::FetchHiiString(engine::kOwnPackageList, id).value_or(u""); }

// A text of the page: what the board last gave for it, else the string package's.
std::optional<Bytes> TextOf(efi::StringId id) {
  // A board text found here is the same in each language, while the fallback is fetched anew at
  // each call and so follows a change of language.
  const auto& texts = Page().texts;
  if (const auto found = texts.find(id); found != texts.end()) return TextBytes(found->second);
  return TextBytes(OwnString(id));
}

// Without a value the previous text stays, so a reading that fails once does not blank its label.
void SetText(efi::StringId id, std::optional<std::u16string> text) {
  if (text) Page().texts[id] = std::move(*text);
}

// Only marks the item; the text changes on screen when ApplyItemDirtyLevel next runs over the
// tree.
void RaiseText(uint32_t id) {
  if (ItemNode* node = Node(id)) node->Raise(dirty::kText);
}

void Invalidate(uint32_t id) {
  if (toolkit::CControl* control = ControlOf(id); control != nullptr && control->GetView() != nullptr)
    control->GetView()->Invalidate();
}

// ---- Board information

std::optional<std::u16string> InfoText(int32_t index, uint64_t* raw = nullptr) {
  // The raw reading is handed out even when no text came back, and is 0 unless the provider sets
  // it. A caller can thus keep the old text and still record that a fan stands.
  std::optional<std::u16string> text;
  uint64_t reading = 0;
  GetBoardInfoProvider().get_board_info_text(index, text, reading);
  if (raw != nullptr) *raw = reading;
  return text;
}

// Fills the text map in one go, when the page is built and each time it is shown; in between, the
// tick renews only the monitor rows and the processor temperature.
void ReadBoardTexts() {
  const BoardInfoProvider& board = GetBoardInfoProvider();
  SetText(st::kInfoBoard, InfoText(0));
  SetText(st::kInfoProcessor, InfoText(1));
  SetText(st::kInfoSpeed, InfoText(2));
  SetText(st::kInfoMemory, InfoText(8));
  constexpr efi::StringId kDimmTexts[kDimmCount] = {st::kOvDimmA1, st::kOvDimmA2, st::kOvDimmB1, st::kOvDimmB2};
  for (uint8_t slot = 0; slot < board.dimm_slot_count && slot < kDimmCount; ++slot) {
    std::optional<std::u16string> text;
    board.get_dimm_slot_text(slot, text);
    SetText(kDimmTexts[slot], std::move(text));
  }
  constexpr efi::StringId kPortTexts[kPortCount] = {st::kOvPort1, st::kOvPort2, st::kOvPort3, st::kOvPort4,
                                                    st::kOvPort5, st::kOvPort6, st::kOvPort7};
  for (uint8_t n = 0; n < board.storage_count && n < kPortCount; ++n) {
    const std::u16string_view text = board.get_storage_record(n);
    // An empty record keeps what the label had, which is the string package's text if no record
    // ever came.
    if (!text.empty()) SetText(kPortTexts[n], std::u16string(text));
  }
  for (const MonitorRow& row : kMonitorRows) {
    uint64_t raw = 0;
    SetText(row.value, InfoText(row.info_index, &raw));
    // Of the rows in the table, 16 and 17 fall into this range. The voltage (5) and the board
    // temperature (7) have a text only, and their raw numbers are dropped.
    if (row.info_index >= 16 && row.info_index <= 21) Page().fan_speeds[row.info_index] = raw;
  }
  SetText(st::kOvCpuTemperatureValue, InfoText(6));
}

uint16_t ProcessorTemperature() {
  const uint64_t degrees = GetBoardInfoProvider().get_board_value(board_value::kProcessorTemperature);
  // Limits the value before narrowing it: 70000 becomes 65535, where a plain cast would give 4464.
  return static_cast<uint16_t>(std::min<uint64_t>(degrees, 0xFFFF));
}

toolkit::CHistoryGraph* Graph() { return WidgetOf<toolkit::CHistoryGraph>(kGraph); }

// The graph shows the page's history (the widget's own samples start empty whenever its size is set).
void ShowSamples() {
  toolkit::CHistoryGraph* graph = Graph();
  if (graph == nullptr) return;
  std::vector<uint16_t>& shown = graph->samples();
  const std::vector<uint16_t>& history = Page().samples;
  // Aligns both rows at their newest sample. With 160 in the history and a widget of 100,
  // shown[99] takes history[159] and shown[0] takes history[60]; a wider widget gets zeros at its
  // left end.
  for (size_t i = 0; i < shown.size(); ++i) {
    const size_t from_end = shown.size() - 1 - i;
    shown[i] = from_end < history.size() ? history[history.size() - 1 - from_end] : 0;
  }
  if (graph->GetView() != nullptr) graph->GetView()->Invalidate();
}

void AddTemperatureSample() {
  std::vector<uint16_t>& history = Page().samples;
  // Dropping the oldest sample keeps the length constant. The history must not be empty here;
  // InitOvModePage fills it before the page, whose tick leads here, is built.
  history.erase(history.begin());
  history.push_back(ProcessorTemperature());
  if (toolkit::CHistoryGraph* graph = Graph()) {
    graph->AddSample(history.back());
  }
}

// ---- Fans

void SetFanAnimation(bool start) {
  for (const FanRowNodes& fan : Page().fans) {
    auto* icon = fan.icon != nullptr ? static_cast<toolkit::CAnimatedImage*>(fan.icon->control.get()) : nullptr;
    if (icon == nullptr) continue;
    const auto found = Page().fan_speeds.find(fan.row->info_index);
    const uint64_t rpm = found != Page().fan_speeds.end() ? found->second : 0;
    // The picture follows the speed even when the animation is being stopped, so a standing fan
    // looks different from one that is merely not animated.
    icon->fixedImageId = rpm == 0 ? kFanStoppedImage : kTurningFanImage;
    if (rpm != 0 && start) {
      // A speed below 1000 selects mode 1, any other mode 0: 800 gives 1 and 1000 gives 0. The
      // mode is set at every call, so a fan that changes speed changes its animation without a
      // restart.
      icon->SetMode(rpm < 1000 ? 1 : 0);
      // Enabled only when it is not running yet, because this is called again every fourth second
      // for fans that already turn.
      if (!icon->running()) icon->Enable(true);
    } else if (icon->running() || rpm == 0) {
      icon->Enable(false);
    }
  }
}

// Appends one panel with icon, label and speed for each fan row. It neither clears the list nor
// the fans vector, so it may run once for each built page.
void BuildFanList() {
  ItemNode* list = Node(kFanList);
  if (list == nullptr) return;
  for (size_t i = 0; i < kFanRowCount; ++i) {
    const MonitorRow& row = kMonitorRows[i];
    ItemNode& panel = list->Append(MakeNode(wc::kPageContainer, kFanRowStyle));
    ItemNode& icon = panel.Append(MakeNode(wc::kAnimatedImage, kFanIconStyle));
    icon.SetDescriptor(std::make_unique<ItemDescriptor>(ItemKind::kStatic, 0)).behaviour.never_focusable = true;
    ItemNode& label = panel.Append(MakeNode(wc::kTextLabel, kFanLabelStyle));
    label.value_kind = Kind::kText;
    label.SetDescriptor(std::make_unique<ItemDescriptor>(ItemKind::kStatic, kText)).string_id = row.label;
    label.descriptor->behaviour.never_focusable = true;
    ItemNode& value = panel.Append(MakeNode(wc::kTextLabel, kFanValueStyle));
    value.value_kind = Kind::kText;
    ItemDescriptor& d = value.SetDescriptor(std::make_unique<ItemDescriptor>(ItemKind::kStatic, kText));
    d.string_id = row.value;
    d.behaviour.never_focusable = true;
    // The handler captures the string id by value and asks TextOf each time, so a new reading
    // needs only an entry in the map and a refresh of the list.
    d.behaviour.text = [id = row.value](const ItemDescriptor&) { return TextOf(id); };
    Page().fans.push_back({&row, &icon});
  }
  // These nodes did not exist when the page was styled, so the table is applied once more, to this
  // list alone.
  ApplyStyleTable(*list, kStyles);
}

// The CPU fan's profile in the preview's pixels, with its mode: what the graph draws in curve mode.
Bytes PreviewProfile() {
  // Works on a copy: the conversion to pixels would otherwise overwrite the profile that the fan
  // page edits and the fan control uses.
  fan::FanProfile copy = fan::WorkingProfile(fan::kCpuFanId);
  const toolkit::ScaleFactors& s = toolkit::GetScaleFactors();
  // The curve's area is scaled to the screen first, so the points are in real pixels.
  fan::ConvertAllFanCurves(copy, s.X(kPreviewWidth), s.Y(kPreviewHeight));
  Bytes bytes(sizeof(copy));
  std::memcpy(bytes.data(), &copy, sizeof(copy));
  return bytes;
}

// The axis records of the two graphs: the temperature graph's full scale is 100 degrees, the preview draws curves.
Bytes AxisRecord(bool curve, uint16_t full_scale) {
  // Byte 0 chooses curve mode and bytes 6 and 7 hold the full scale; the rest stays zero.
  // AxisRecord(false, 100) puts 100 into byte 6, AxisRecord(true, 0) sets byte 0 alone.
  Bytes record(16, 0);
  record[0] = curve ? 1 : 0;
  std::memcpy(record.data() + 6, &full_scale, sizeof(full_scale));
  return record;
}

// Replaces the value when the id is there and appends it otherwise, so repeated calls do not pile
// up entries for the same attribute.
void SetAttribute(ItemNode& node, uint32_t id, Bytes value) {
  for (toolkit::AttributeNode& a : node.attributes) {
    if (a.id == id) {
      a.value = std::move(value);
      return;
    }
  }
  node.attributes.push_back({id, std::move(value)});
}

// Puts the records into the nodes' attributes without touching a widget, for use while the page is
// being built. DrawFanCurvePreviewB is the counterpart for a page that is on screen.
void DrawFanCurvePreviewA() {
  if (ItemNode* preview = Node(kPreview)) {
    SetAttribute(*preview, toolkit::attr::kGraphCurves, PreviewProfile());
    SetAttribute(*preview, toolkit::attr::kGraphOptions, AxisRecord(true, 0));
  }
  if (ItemNode* graph = Node(kGraph)) SetAttribute(*graph, toolkit::attr::kGraphOptions, AxisRecord(false, 100));
}

void DrawFanCurvePreviewB() {
  ItemNode* preview = Node(kPreview);
  if (preview == nullptr) return;
  SetAttribute(*preview, toolkit::attr::kGraphCurves, PreviewProfile());
  // Without a widget the new curve simply waits in the node's attributes. With one, the attributes
  // are handed over again and the view is redrawn.
  if (toolkit::CControl* control = preview->control.get()) {
    control->SetProperties(preview->attributes);
    if (control->GetView() != nullptr) control->GetView()->Invalidate();
  }
}

// ---- System tuning

ov_mode::PresetLimits PlatformLimits() {
  // The result of the read below is ignored, so these values stand when it leaves them untouched.
  uint8_t nibble = 0;
  bool top_bit = false;
  (void)post::ReadPlatformStatusByte(nibble, top_bit);
  return ov_mode::LimitsFor(nibble, top_bit, post::IsCpuModel800F8());
}

void ReadProfileSelection() {
  // The provider gets the page's present values to write over, so a provider that sets nothing
  // leaves them as they are. The preset is then brought into the range that the count allows.
  uint8_t preset = Page().preset, count = Page().preset_count;
  GetBoardInfoProvider().get_tuning_preset(preset, count);
  Page().preset_count = count;
  Page().preset = ov_mode::ClampPreset(preset, count);
}

void ShowPresetLook(uint8_t preset, bool animate) {
  PageState& page = Page();
  // Leaves before shown_preset is touched, so an unknown number changes neither the picture nor
  // the start of the next transition.
  if (preset >= std::size(kPresetNames)) return;
  if (ItemNode* button = Node(kPresetButton)) {
    button->descriptor->string_id = kPresetNames[preset];
    button->Raise(dirty::kText);
    ApplyItemDirtyLevel(*button);
  }
  // A button without a widget still got its new name above through the descriptor; colour and
  // pictures need the live widgets, so the page has to be on screen for them.
  if (toolkit::CControl* button = ControlOf(kPresetButton)) {
    // The preset's colour; focused, the name stays dark on the accent as on every button.
    for (const toolkit::Look look : {toolkit::kLookNormal, toolkit::kLookOver}) {
      button->SetTextColour(look, kPresetColours[preset]);
    }
    button->UpdateAppearance();
    Invalidate(kPresetButton);
  }
  // When nothing was drawn before, the start equals the target, and the test in the loop then sets
  // the picture without a transition.
  const uint8_t before = page.shown_preset < std::size(kPresetNames) ? page.shown_preset : preset;
  const std::pair<uint32_t, uint16_t> images[] = {{kSmallImage, kPresetSmallImage}, {kLargeImage, kPresetLargeImage}};
  for (const auto& [id, first] : images) {
    auto* image = WidgetOf<toolkit::CTransitionImage>(id);
    if (image == nullptr) continue;
    // The old picture goes to the back layer and the new one to the front before the transition
    // starts: from preset 1 to 2 these are first + 1 and first + 2.
    if (animate && before != preset) {
      if (toolkit::CView* back = image->back_layer())
        back->SetImageById(toolkit::kToolkitImagePackage, static_cast<uint16_t>(first + before));
      image->SetImageId(static_cast<uint16_t>(first + preset));
      image->StartTransition();
    } else {
      image->SetImageId(static_cast<uint16_t>(first + preset));
    }
    Invalidate(id);
  }
  // Has to come after the loop, since the transition's starting picture was derived from the old
  // value.
  page.shown_preset = preset;
}

void ShowTuningPreset() {
  PageState& page = Page();
  // With no choice pending the board is the authority: its preset is read again and drawn at once.
  // With a choice pending only a real change is drawn, and that one is animated.
  if (page.requested_preset == kNoPreset) {
    ReadProfileSelection();
    ShowPresetLook(page.preset, false);
    return;
  }
  if (page.preset != page.shown_preset) ShowPresetLook(page.preset, true);
}

void OnProfileNext() {
  PageState& page = Page();
  page.preset = ov_mode::NextPreset(page.preset, page.preset_count, PlatformLimits());
  // Must be set before ShowTuningPreset, which would otherwise read the preset from the board
  // again and lose the step just made.
  page.requested_preset = page.preset;
  ShowTuningPreset();
}

void OnProfilePrevious() {
  PageState& page = Page();
  page.preset = ov_mode::PreviousPreset(page.preset, page.preset_count, PlatformLimits());
  page.requested_preset = page.preset;
  ShowTuningPreset();
}

// Writes only what the user chose on this page; a preset merely read from the board is not written
// back. The request stays set, so a second call passes the same preset again until the page is
// shown anew.
void StorePreset() {
  const BoardInfoProvider& board = GetBoardInfoProvider();
  if (Page().requested_preset != kNoPreset) board.set_tuning_preset(Page().preset);
}

// ---- Memory profile

uint8_t ProfileMask() {
  board::MemoryProfileProtocol* service = MemoryProfileService();
  // Only the two lowest bits count, one for each of the two profiles that the selector can offer.
  // A missing service or function gives 0, which the rest of the page treats as no profiles.
  return service != nullptr && service->profile_mask != nullptr ? service->profile_mask() & 3 : 0;
}

uint8_t ServiceIndex(uint8_t mask) {
  board::MemoryProfileProtocol* service = MemoryProfileService();
  // 0xFF stays when there is no profile to ask about or the service has no such function;
  // ShownProfileIndex then settles on the row to show.
  uint8_t current = 0xFF;
  if (mask != 0 && service != nullptr && service->current_option != nullptr) service->current_option(&current);
  return ov_mode::ShownProfileIndex(mask, current);
}

std::u16string ServiceModeName() {
  board::MemoryProfileProtocol* service = MemoryProfileService();
  if (service == nullptr) return OwnString(st::kDisabled);
  const size_t length =
      std::u16string_view(service->mode_name, board::MemoryProfileProtocol::kModeNameCharacters).find(u'\0');
  return std::u16string(service->mode_name, length == std::u16string_view::npos
                                                ? board::MemoryProfileProtocol::kModeNameCharacters
                                                : length);
}

// The text beside the selector, and the selector following the chosen index.
void ShowProfileText(std::u16string text) {
  Page().texts[st::kOvMemoryMode] = std::move(text);
  RaiseText(kProfileText);
  // A full refresh and not only the text, so that the selector asks for its options and its
  // current index again.
  if (ItemNode* selector = Node(kProfileSelector)) selector->Raise(dirty::kFull);
}

// Forced (the defaults were loaded) or without profiles: "Disabled". Otherwise the service's choice and the memory
// mode in use, which is named also when no profile is chosen.
void UpdateProfileModeText(bool force) {
  const uint8_t mask = ProfileMask();
  PageState& page = Page();
  if (force || mask == 0) {
    // The index is set before ShowProfileText marks the selector, whose handlers read it from the
    // page state.
    page.profile_index = mask == 0 ? 0 : ov_mode::DisabledIndex(mask);
    ShowProfileText(OwnString(st::kDisabled));
    return;
  }
  page.profile_index = ServiceIndex(mask);
  ShowProfileText(ServiceModeName());
}

toolkit::ValueRecord ProfileOptionRecord() {
  toolkit::OptionList list;
  const uint8_t mask = ProfileMask();
  // Each option's value is its position in the list that the mask gives, not a fixed profile
  // number. OnProfileSelect hands that position to the service as it is.
  for (const ov_mode::ProfileOption option : ov_mode::ProfileOptions(mask)) {
    const efi::StringId text = option == ov_mode::ProfileOption::kProfile1   ? st::kOvProfile1
                               : option == ov_mode::ProfileOption::kProfile2 ? st::kOvProfile2
                                                                             : st::kDisabled;
    list.options.push_back({OwnString(text), list.options.size()});
  }
  list.current = Page().profile_index;
  return list;
}

void OnProfileSelect(ItemDescriptor& row, const WidgetEventData* data) {
  if (data == nullptr) return;
  GetFrontEnd().focused_descriptor = &row;
  const uint8_t mask = ProfileMask();
  // Limited before it is narrowed: a cast alone would turn 256 into 0, the first option, while
  // here every number past the end means disabled.
  const auto index = static_cast<uint8_t>(std::min<uint32_t>(data->number, ov_mode::DisabledIndex(mask)));
  if (board::MemoryProfileProtocol* service = MemoryProfileService(); service != nullptr && service->apply_option)
    (void)service->apply_option(index);
  Page().profile_index = index;
  // Read after apply_option, so the text names the mode that the service reports once the choice
  // has been made.
  ShowProfileText(index == ov_mode::DisabledIndex(mask) ? OwnString(st::kDisabled) : ServiceModeName());
  if (Page().root) ApplyItemDirtyLevel(*Page().root);
}

// ---- Boot priority

void FreeBootPriorityNodes() {
  if (ItemNode* list = Node(kBootList)) ClearBootOptionList(*list);
}

// An option number in the order without a record counts as not shown, just like a hidden one.
bool ShowsOption(uint16_t number) {
  const engine::BootOptionRecord* option = post::GetBootOptionTables().FindBoot(number);
  return option != nullptr && !option->hidden();
}

void BuildBootPriorityList() {
  PageState& page = Page();
  ItemNode* list = Node(kBootList);
  // Emptied before the early returns, so that without a list or a cached order no edit of an
  // earlier showing is left to be saved.
  page.boot = BootPriorityOrder();
  if (list == nullptr) return;
  const auto cached = engine::CacheCopyBuffer(engine::variable_index::kBootOrder);
  if (!cached) return;
  // Gets the whole cached order together with the test for visible options. The list shows Rows(),
  // while order() is what goes back into the cache.
  page.boot = BootPriorityOrder::From(ReadU16Array(*cached), ShowsOption);
  FillBootOptionList(*list, page.boot.Rows(), kBootRowStyles);
}

void RebuildFocus();

toolkit::CView* ViewOf(uint32_t id) {
  ItemNode* node = Node(id);
  return node != nullptr ? node->view.get() : nullptr;
}

// "Switch all": the boot list takes the whole column, and back.
void OnSwitchAllBoot() {
  PageState& page = Page();
  toolkit::CView* tuning = ViewOf(kTuningPage);
  toolkit::CView* boot = ViewOf(kBootPage);
  toolkit::CView* list = ViewOf(kBootList);
  // Tested before the flag is flipped, so that the flag and the places on screen cannot get out of
  // step while the page has no views.
  if (tuning == nullptr || boot == nullptr || list == nullptr) return;
  page.boot_expanded = !page.boot_expanded;
  const toolkit::ScaleFactors& s = toolkit::GetScaleFactors();
  tuning->SetVisible(!page.boot_expanded);
  // Expanded, the page starts at the column's top and is 232 + 306 = 538 high; folded back, it
  // gets the numbers of kBootPageLook. They are scaled here because the views work in screen
  // pixels.
  boot->SetY(s.Y(page.boot_expanded ? 0 : 232));
  boot->SetHeight(s.Y(page.boot_expanded ? 538 : 306));
  list->SetHeight(s.Y(page.boot_expanded ? kWholeColumnListHeight : kBootListHeight));
  if (auto* drag = WidgetOf<toolkit::CDragListContainer>(kBootList)) drag->ResetContent();
  if (toolkit::CView* column = ViewOf(kRightColumn)) column->InvalidateRegion();
  // The tuning page has just been hidden or shown, so its buttons have to leave or rejoin the
  // focus groups.
  RebuildFocus();
}

// ---- Page

ItemNode* Root() { return Page().root.get(); }

void RebuildFocus() {
  ItemNode* root = Root();
  // The focus groups belong to the application, so they may be rebuilt from this tree only while
  // it is the page shown.
  if (root == nullptr || GetFrontEnd().shown_page != root) return;
  // A weak reference, since the view may be destroyed while the groups are rebuilt; it is asked
  // again before the focus goes back to it.
  const toolkit::WeakRef<toolkit::CView> focused(FocusedView());
  toolkit::CUiApp& app = toolkit::GetUiApp();
  // Lives to the end of the function and so covers each focus change made below.
  const FocusByCode by_code;
  app.ClearFocusGroups();
  ForEachNode(*root, [](ItemNode& n) { RegisterShownFocus(n); });
  if (toolkit::CView* view = focused.get(); view != nullptr && IsShown(view)) app.SetKeyFocus(view);
  // Covers the case in which the old view is gone or hidden: the focus then moves to something
  // that is in the groups.
  app.EnsureFocusInGroups();
}

void AnimateDecorations(bool on) {
  const std::pair<uint32_t, uint16_t> decorations[] = {{kDecorationA, kDecorationAFirst},
                                                       {kDecorationB, kDecorationBFirst}};
  for (const auto& [id, first] : decorations) {
    auto* image = WidgetOf<toolkit::CAnimatedImage>(id);
    if (image == nullptr) continue;
    image->rotateFixedImage = false;
    image->fixedImageId = first;
    if (on) {
      image->SetMode(5);
      // The callback holds a plain pointer to the image, so it must be removed before the widget
      // goes; FreeOvModePage switches the decorations off first. The remainder makes the pictures
      // run in a cycle from the first one on.
      image->frameCallback = [image, first = first](uint64_t ticks) {
        image->fixedImageId = static_cast<uint16_t>(first + ticks % kDecorationFrames);
      };
      image->Enable(true);
    } else {
      image->frameCallback = nullptr;
      image->Enable(false);
    }
  }
}

// One board reading renewed each second, in turn; every fourth second the graph takes a sample.
void OnHwMonitorTick() {
  PageState& page = Page();
  // The step is left at 4 after the last row, which the code below tests for, and wraps here on
  // the next tick.
  if (page.monitor_step >= std::size(kMonitorRows)) page.monitor_step = 0;
  const MonitorRow& row = kMonitorRows[page.monitor_step];
  uint64_t raw = 0;
  SetText(row.value, InfoText(row.info_index, &raw));
  if (row.info_index >= 16 && row.info_index <= 21) page.fan_speeds[row.info_index] = raw;
  for (uint32_t id : {kVoltageValue, kBoardTemperatureValue}) RaiseText(id);
  if (ItemNode* list = Node(kFanList)) RefreshSubtreeText(*list);
  ++page.monitor_step;
  // True after the board temperature, the fourth row. Both fan speeds were renewed in the same
  // round, so the icons follow fresh numbers. At one sample every 4 seconds the 160 samples cover
  // 640 seconds.
  if (page.monitor_step == std::size(kMonitorRows)) {
    SetFanAnimation(true);
    AddTemperatureSample();
    SetText(st::kOvCpuTemperatureValue, InfoText(6));
    RaiseText(kTemperatureValue);
  }
  // The calls above have mostly marked items; this one brings the marks of the whole tree to the
  // screen.
  if (page.root) ApplyItemDirtyLevel(*page.root);
}

// Replaces the item's commit handler, so an item has one click action. An id that is not in the
// tree is skipped, which lets ConnectPage name parts that the layout may lack.
void OnClick(uint32_t id, std::function<void()> run) {
  ItemNode* node = Node(id);
  if (node == nullptr) return;
  node->wants_action = true;
  node->descriptor->behaviour.commit = [run = std::move(run)](ItemDescriptor&, const WidgetEventData*) { run(); };
}

// Uses the notice handler and leaves commit alone, so the same item can have a click action too,
// as the language and FAQ buttons do.
void OnHover(uint32_t id, efi::StringId tip) {
  ItemNode* node = Node(id);
  if (node == nullptr) return;
  node->wants_action = true;
  node->descriptor->behaviour.notice = [tip](ItemDescriptor&, WidgetActionCode code, const WidgetEventData*) {
    if (code == WidgetActionCode::kPointerEntered) ShowPointerTooltip(tip);
    if (code == WidgetActionCode::kPointerLeft) HidePointerTooltip();
  };
}

void ConnectPage() {
  // The tree must already stand in Page().root, because Node() looks there. The fan rows are not
  // in it yet; BuildFanList gives them their handlers itself.
  ItemNode& root = *Page().root;
  root.wants_action = true;
  root.descriptor->behaviour.tick = [](ItemDescriptor& d) {
    // Ticks that come while another page is shown are ignored, so the rotation and the graph stand
    // still behind a popup.
    if (d.node != nullptr && GetFrontEnd().shown_page == d.node) OnHwMonitorTick();
  };
  // ESC on the dashboard leaves setup as on a top form of Advanced Mode.
  root.descriptor->behaviour.cancel = [](ItemDescriptor&) {
    ShowLeaveSetupConfirm();
    return true;
  };
  ForEachNode(root, [](ItemNode& n) {
    if (n.descriptor && n.descriptor->type_code == kText) n.descriptor->behaviour.never_focusable = true;
  });
  // The speed and the memory follow their labels, in the language shown.
  for (const auto& [id, label] :
       {std::pair{st::kInfoSpeed, st::kInfoSpeedLabel}, {st::kInfoMemory, st::kInfoMemoryLabel}}) {
    if (ItemNode* node = Node(id == st::kInfoSpeed ? kSpeedText : kMemoryText)) {
      node->descriptor->behaviour.text = [id = id, label = label](const ItemDescriptor&) -> std::optional<Bytes> {
        const auto& texts = Page().texts;
        const auto found = texts.find(id);
        // Without a board text the string package's own text is shown alone; the label is put in
        // front only of a value that the board gave.
        if (found == texts.end()) return TextOf(id);
        return TextBytes(OwnString(label) + found->second);
      };
    }
  }
  for (const efi::StringId id : {st::kInfoBoard, st::kInfoProcessor, st::kOvCpuTemperatureValue,
                                 st::kOvCoreVoltageValue, st::kOvBoardTemperatureValue, st::kOvMemoryMode}) {
    // Matches by string id and not by node id, so every item that shows the text gets the handler.
    ForEachNode(root, [id](ItemNode& n) {
      if (n.descriptor && n.descriptor->string_id == id)
        n.descriptor->behaviour.text = [id](const ItemDescriptor&) { return TextOf(id); };
    });
  }
  for (uint32_t i = 0; i < kDimmCount + kPortCount; ++i) {
    // Numbers 0 to 3 are the memory slots and 4 to 10 the ports: i = 4 gives kFirstPort. Ports
    // that were left out of the layout are missing here and are skipped.
    ItemNode* node = Node(i < kDimmCount ? kFirstDimm + i : kFirstPort + (i - kDimmCount));
    if (node == nullptr) continue;
    node->descriptor->behaviour.text = [](const ItemDescriptor& self) { return TextOf(self.string_id); };
  }
  if (ItemNode* clock = Node(kClock)) {
    clock->descriptor->behaviour.never_focusable = true;
    clock->descriptor->behaviour.text = [](const ItemDescriptor&) -> std::optional<Bytes> {
      // The clock has no time source of its own: it asks the text handler of the frame's clock
      // item and shows nothing of its own when the frame or that item is absent.
      if (AdvancedFrameRoot() == nullptr) return std::nullopt;
      const ItemNode* frame_clock = FindNodeByLayoutId(*AdvancedFrameRoot(), 28681);
      if (frame_clock == nullptr || !frame_clock->descriptor || !frame_clock->descriptor->behaviour.text)
        return std::nullopt;
      return frame_clock->descriptor->behaviour.text(*frame_clock->descriptor);
    };
    clock->descriptor->behaviour.commit = [](ItemDescriptor&, const WidgetEventData*) { OpenDateTimePage(); };
    clock->descriptor->behaviour.tick = [](ItemDescriptor& self) {
      if (self.node != nullptr) self.node->Raise(dirty::kText);
    };
  }
  if (ItemNode* selector = Node(kProfileSelector)) {
    selector->wants_action = true;
    selector->storage_kind = toolkit::ItemStorageKind::kOptionList;
    ItemBehaviour& b = selector->descriptor->behaviour;
    b.options = [](const ItemDescriptor&) { return ProfileOptionRecord(); };
    b.text = [](const ItemDescriptor&) -> std::optional<Bytes> {
      // The index is handed over as two bytes, the low one first.
      const uint16_t index = Page().profile_index;
      return Bytes{static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8)};
    };
    b.commit = OnProfileSelect;
  }
  if (ItemNode* list = Node(kBootList)) {
    list->wants_action = true;
    list->descriptor->behaviour.text = [](const ItemDescriptor&) -> std::optional<Bytes> {
      // The list identifies its rows by boot option number, and the commit handler below gets the
      // numbers back in their new order.
      return toolkit::CDragListContainer::MakeIdData(Page().boot.Rows());
    };
    list->descriptor->behaviour.commit = [](ItemDescriptor& self, const WidgetEventData* data) {
      GetFrontEnd().focused_descriptor = &self;
      if (data == nullptr) return;
      const std::vector<uint16_t> rows = ReadU16Array(data->value);
      // Changes the order in the page state only. SaveBootPriority carries it to the cache, and a
      // refused order leaves nothing to save beyond what was there.
      const bool taken = Page().boot.Reorder(rows);
      char line[96];
      snprintf(line, sizeof line, "kova-setup: ov mode boot priority of %zu rows %s\n", rows.size(),
               taken ? "taken" : "refused");
      DebugLog(line);
    };
  }
  OnClick(kLanguage, [] { ShowLanguagePopup(214, 71); });
  OnHover(kLanguage, st::kTipLanguage);
  OnClick(kBreezeButton, OpenFanPage);
  if (ItemNode* breeze = Node(kBreezeButton)) {
    // Here the fan page's own handler gets every notice code, in place of the plain tooltip of
    // OnHover.
    breeze->descriptor->behaviour.notice = [](ItemDescriptor&, WidgetActionCode code, const WidgetEventData*) {
      OnFanButtonNotice(code);
    };
  }
  OnClick(kSmallImage, OnProfileNext);
  OnClick(kLargeImage, OnProfileNext);
  OnClick(kPresetButton, OnProfileNext);
  OnClick(kPrevious, OnProfilePrevious);
  OnClick(kNext, OnProfileNext);
  OnClick(kSwitchAll, OnSwitchAllBoot);
  OnClick(kBootMenuButton, ShowBootMenu);
  OnClick(kDefault, [] {
    const ItemNode* setup = GetFrontEnd().setup_page;
    // The question is asked only while setup stands on the frame or on this page, not when some
    // other page has become the setup page.
    if (setup != nullptr && (setup == AdvancedFrameRoot() || setup == Root())) ShowLoadDefaultsConfirm();
  });
  OnClick(kSaveExit, OnOvModeSaveKey);
  OnClick(kAdvanced, LeaveOvModeToAdvanced);
  OnClick(kFaq, [] { ShowPointerTooltip(st::kFrameFaqNote); });
  OnHover(kFaq, st::kFrameFaqNote);
}

void BuildOvModePanels() {
  PageState& page = Page();
  // Without the storage ports' data, the SATA panel keeps only its title.
  std::vector<uint32_t> left_out;
  // The rows are removed from the layout before the tree is built, so no empty nodes remain, and
  // later lookups of these ids give null.
  if (BoardShowsItsOwnLogo()) left_out.insert(left_out.end(), std::begin(kBoardLogoRows), std::end(kBoardLogoRows));
  if (SetupByte(kNoStoragePortsByte) == 1) {
    for (uint32_t i = 0; i < kPortCount; ++i) left_out.push_back(kFirstPort + i);
  }
  page.root = BuildPageFromLayout(RemoveRecordsById(kLayout, left_out));
  if (!page.root) return;
  DrawFanCurvePreviewA();
  ConnectPage();
  ApplyStyleTable(*page.root, kStyles);
  // Done again after styling, so the curve and axis records are among the attributes whatever the
  // style table did with them.
  DrawFanCurvePreviewA();
}

}  // namespace

void InitOvModePage(ItemNode& frame_root) {
  // Makes a second call start from an empty state, without fan entries or texts that belong to an
  // earlier tree.
  FreeOvModePage();
  PageState& page = Page();
  // The graph starts level at the first reading and moves from there.
  page.samples.assign(kGraphSamples, ProcessorTemperature());
  ReadBoardTexts();
  SyncOcSettingsFromSetup();
  ReadProfileSelection();
  BuildOvModePanels();
  if (!page.root) return;
  // Needs the finished tree, as does the profile text after it, which marks nodes for a refresh.
  BuildFanList();
  UpdateProfileModeText(false);
  constexpr uint32_t kFrameOvModeButton = 28717;
  // The frame's button opens the dashboard only when the page was built: a failed build returns
  // above, and the button keeps its old behaviour.
  if (ItemNode* button = FindNodeByLayoutId(frame_root, kFrameOvModeButton); button && button->descriptor) {
    button->wants_action = true;
    button->descriptor->behaviour.commit = [](ItemDescriptor&, const WidgetEventData*) { ShowOvMode(); };
  }
}

void FreeOvModePage() {
  PageState& page = Page();
  if (page.root) {
    // Stops the animations while their widgets still exist. The widgets go next, and the nodes
    // with their descriptors last, when the state is replaced.
    AnimateDecorations(false);
    ReleaseItemWidget(*page.root);
  }
  page = PageState{};
}

ItemNode* OvModeRoot() { return Page().root.get(); }

bool StartsInOvMode() { return SetupByte(kStartInOvModeByte) == 1; }

void ShowOvMode() {
  PageState& page = Page();
  ItemNode* root = page.root.get();
  if (root == nullptr) return;
  FrontEndState& state = GetFrontEnd();
  // Remembered only when coming from the frame. When the dashboard is shown again over itself, the
  // focused item is one of its own and would be no use on return.
  if (state.setup_page == AdvancedFrameRoot()) page.frame_focus = state.focused_descriptor;
  HidePointerTooltip();
  if (page.shown_before) FreeBootPriorityNodes();
  // The list is rebuilt from the cache each time, so a change of the boot order made on another
  // page shows here, and an order dragged here but not saved is gone.
  BuildBootPriorityList();
  UpdateProfileModeText(false);
  SyncOcSettingsFromSetup();
  ReadProfileSelection();
  ReadBoardTexts();
  RefreshSubtreeText(*root);
  root->Raise(dirty::kFull);
  ItemNode* preset = Node(kPresetButton);
  ShowPageNode(root, preset != nullptr ? preset->descriptor.get() : nullptr);
  // Comes after ShowPageNode, which gives the graph its widget; the history could not be copied
  // into it before.
  ShowSamples();
  (void)fan::InitFanControl();
  // Drawn again after the fan control has been initialised, since the preview copies the working
  // profile at the moment of the call.
  DrawFanCurvePreviewB();
  SetFanAnimation(true);
  // Clears the choice of an earlier visit, so that the next line shows the board's preset, and
  // leaving without a new choice stores nothing.
  page.requested_preset = kNoPreset;
  ShowTuningPreset();
  state.setup_page = root;
  state.focused_descriptor = root->descriptor.get();
  page.shown_before = true;
  // Works only when this page is the one shown, so it has to follow ShowPageNode. It then
  // registers the boot rows made above as well.
  RebuildFocus();
  AnimateDecorations(true);
  DebugLog("kova-setup: ov mode shown\n");
}

void LeaveOvModeToAdvanced() {
  PageState& page = Page();
  ItemNode* frame = AdvancedFrameRoot();
  if (page.root == nullptr || frame == nullptr) return;
  HidePointerTooltip();
  SetFanAnimation(false);
  // Order and preset are stored before the frame's pages are refreshed below, so that those show
  // the values just chosen.
  SaveBootPriority();
  StorePreset();
  AnimateDecorations(false);
  FrontEndState& state = GetFrontEnd();
  state.setup_page = frame;
  // The focus goes back to the item that had it when the dashboard was opened, or to the frame
  // itself when none is remembered or its id is no longer known.
  state.focused_descriptor = page.frame_focus != nullptr && DescriptorFromActionId(page.frame_focus->action_id())
                                 ? page.frame_focus
                                 : frame->descriptor.get();
  RefreshMainPages();
  ReturnToTab();
  if (ItemNode* current = state.current_form_page; current != nullptr && current->descriptor) {
    // Opens the form again that was current before, so that its rows are built from the values as
    // they are now.
    OpenFormPage(current->descriptor->page_id);
  }
  DebugLog("kova-setup: advanced mode shown\n");
}

// Switches between the two modes. On any other page, a popup for instance, the key does nothing.
void OnOvModeKey() {
  const ItemNode* shown = GetFrontEnd().shown_page;
  if (shown == nullptr || Root() == nullptr) return;
  if (shown == Root()) {
    LeaveOvModeToAdvanced();
  } else if (shown == AdvancedFrameRoot()) {
    ShowOvMode();
  }
}

void OnOvModeBootMenuKey() { OnBootMenuKey(Root()); }

void OnOvModeSaveKey() {
  const ItemNode* shown = GetFrontEnd().shown_page;
  // The edits are stored first because the save that follows works on the cache. From another page
  // nothing of the dashboard is stored, but the save itself still goes on.
  if (shown != nullptr && shown == Root()) {
    SaveBootPriority();
    StorePreset();
  }
  OnSaveKey();
}

void SaveBootPriority() {
  BootPriorityOrder& boot = Page().boot;
  // An order that the user did not touch is never written, so merely visiting the page leaves the
  // variable alone.
  if (!boot.edited()) return;
  const auto cached = engine::CacheCopyBuffer(engine::variable_index::kBootOrder);
  // Each entry takes two bytes, so 6 entries must meet 12 cached bytes. Another size means that
  // options came or went since the list was read, and the edit is then dropped.
  const bool same_size = cached && cached->size() == boot.order().size() * 2;
  if (same_size) (void)engine::CacheSetBytes(engine::variable_index::kBootOrder, 0, U16ArrayBytes(boot.order()));
  char line[96];
  snprintf(line, sizeof line, "kova-setup: ov mode boot order of %zu entries %s\n", boot.order().size(),
           same_size ? "cached" : "dropped: the cached order changed");
  DebugLog(line);
  // Applied once: a later save must not write it over an order changed elsewhere.
  boot = BootPriorityOrder::From(boot.order(), ShowsOption);
}

void OvModeBeforeSave() {
  const ItemNode* setup = GetFrontEnd().setup_page;
  // Tests the setup page and not the page shown, as OnOvModeSaveKey does, so the edits are taken
  // also when a dialog is what the user sees at that moment.
  if (setup == nullptr || setup != Root()) return;
  SaveBootPriority();
  StorePreset();
}

void OvModeDefaultsLoaded() {
  PageState& page = Page();
  if (page.root == nullptr) return;
  // A preset or an order chosen before the defaults were loaded must not be written over them by
  // the next save, so both are forgotten, even when the page is not in use.
  page.requested_preset = kNoPreset;
  page.boot = BootPriorityOrder();
  UpdateProfileModeText(true);
  // Otherwise the list and the preset can wait, because ShowOvMode builds both afresh.
  if (GetFrontEnd().setup_page != page.root.get()) return;
  FreeBootPriorityNodes();
  BuildBootPriorityList();
  // With the request cleared above, this reads the preset from the board again and draws it
  // without a transition.
  ShowTuningPreset();
}

// Copies the CPU fan's working profile into the preview again; without a built page it does
// nothing.
void RefreshOvModeFanPreview() { DrawFanCurvePreviewB(); }

}  // namespace kova::gui
