#pragma once
// The ids of the front end's pictures in the toolkit's image package (drawn in resources/art, rendered by the
// build). Ids below 16384 are the ones that page tables name; the others are our own.

#include <cstdint>

namespace kova::gui::theme {

inline constexpr uint16_t kOverlayImage = 1;
inline constexpr uint16_t kWordMarkImage = 4;
inline constexpr uint16_t kTitleImage = 5;
inline constexpr uint16_t kHelpIcon = 6;
inline constexpr uint16_t kFaqImage = 2573;
inline constexpr uint16_t kBackgroundImage = 16384;
inline constexpr uint16_t kToolbarImage = 16385;
inline constexpr uint16_t kSeparatorImage = 16386;
inline constexpr uint16_t kMonitorIcon = 16387;
inline constexpr uint16_t kRowArrowIcon = 16388;
inline constexpr uint16_t kRuleImage = 16389;
inline constexpr uint16_t kLanguageIcon = 16390;
inline constexpr uint16_t kFavouritesIcon = 16391;
inline constexpr uint16_t kFanIcon = 16392;
inline constexpr uint16_t kHotKeysIcon = 16393;
inline constexpr uint16_t kLastModifiedIcon = 16394;
inline constexpr uint16_t kOvModeIcon = 16395;
inline constexpr uint16_t kSearchIcon = 16396;
inline constexpr uint16_t kClockIcon = 16397;
// The switch of check-box rows: on and off in the normal, focused and disabled looks.
inline constexpr uint16_t kSwitchOn = 16398;
inline constexpr uint16_t kSwitchOff = 16399;
inline constexpr uint16_t kSwitchOnFocused = 16400;
inline constexpr uint16_t kSwitchOffFocused = 16401;
inline constexpr uint16_t kSwitchOnDisabled = 16402;
inline constexpr uint16_t kSwitchOffDisabled = 16403;
// The front page's tiles, the back arrow of its pages, and the Boot page's icons by kind of device.
inline constexpr uint16_t kFrontSetupIcon = 16404;
inline constexpr uint16_t kFrontContinueIcon = 16405;
inline constexpr uint16_t kFrontShellIcon = 16406;
inline constexpr uint16_t kFrontBootOrderIcon = 16407;
inline constexpr uint16_t kFrontBbsIcon = 16408;
inline constexpr uint16_t kBackIcon = 16409;
inline constexpr uint16_t kBootUnknownIcon = 16410;
inline constexpr uint16_t kBootFloppyIcon = 16411;
inline constexpr uint16_t kBootDiskIcon = 16412;
inline constexpr uint16_t kBootOpticalIcon = 16413;
inline constexpr uint16_t kBootCardIcon = 16414;
inline constexpr uint16_t kBootUsbIcon = 16415;
inline constexpr uint16_t kBootNetworkIcon = 16416;
inline constexpr uint16_t kBootExpansionIcon = 16417;
// Engine form pages: the hairline over the page, the arrow of a sub-form's back row.
inline constexpr uint16_t kFormHeaderImage = 16418;
inline constexpr uint16_t kBackArrowIcon = 16419;
// The fan page's presets: the pill behind a focused caption, behind one under the pointer, and none at rest.
inline constexpr uint16_t kFanPresetFocused = 16420;
inline constexpr uint16_t kFanPresetOver = 16421;
inline constexpr uint16_t kFanPresetAtRest = 16422;
// The fan page: its DC/PWM switch (DC chosen, then PWM, in the normal, focused and disabled looks), the fan-off
// tick box (off, off focused, on, on focused), the column divider, the chart's points, its grid (lit and dimmed),
// the profile slider's track and the turning fan.
inline constexpr uint16_t kDriveSwitchDc = 256;
inline constexpr uint16_t kDriveSwitchPwm = 257;
inline constexpr uint16_t kDriveSwitchDcFocused = 258;
inline constexpr uint16_t kDriveSwitchPwmFocused = 259;
inline constexpr uint16_t kDriveSwitchDcDisabled = 260;
inline constexpr uint16_t kDriveSwitchPwmDisabled = 261;
inline constexpr uint16_t kFanOffBox = 273;
inline constexpr uint16_t kFanOffBoxFocused = 274;
inline constexpr uint16_t kFanOffBoxTicked = 275;
inline constexpr uint16_t kFanOffBoxTickedFocused = 276;
inline constexpr uint16_t kFanDividerImage = 768;
inline constexpr uint16_t kFanPointImage = 1027;
inline constexpr uint16_t kFanPointActiveImage = 1028;
inline constexpr uint16_t kFanPointDisabledImage = 1029;
inline constexpr uint16_t kFanChartGrid = 1031;
inline constexpr uint16_t kFanChartGridDimmed = 1032;
inline constexpr uint16_t kFanSliderTrack = 1033;
inline constexpr uint16_t kTurningFanImage = 1034;
// The updater: its headings' bullet, the drive icon, the methods of its popup and the internet wizard's connection
// types and download note.
inline constexpr uint16_t kUpdaterBulletIcon = 2051;
inline constexpr uint16_t kInternetMethodIcon = 2564;
inline constexpr uint16_t kStorageMethodIcon = 2577;
inline constexpr uint16_t kUpdaterDriveIcon = 2582;
inline constexpr uint16_t kDhcpIcon = 2600;
inline constexpr uint16_t kPppoeIcon = 2601;
inline constexpr uint16_t kFixedIpIcon = 2602;
inline constexpr uint16_t kDownloadNoteIcon = 2603;

// The Ov Mode dashboard: the preset pictures (large, then small, by preset), the stopped fan, the fill under the
// temperature graph, the two decorations' 28 frames each, the graphs' grids with their axis labels, and its buttons'
// icons.
inline constexpr uint16_t kPresetLargeImage = 1796;
inline constexpr uint16_t kPresetSmallImage = 1800;
inline constexpr uint16_t kFanStoppedImage = 1837;
inline constexpr uint16_t kGraphFillImage = 1838;
inline constexpr uint16_t kDecorationAFirst = 2385;
inline constexpr uint16_t kDecorationBFirst = 2415;
inline constexpr uint16_t kDecorationFrames = 28;
inline constexpr uint16_t kTemperatureGrid = 16430;
inline constexpr uint16_t kCurvePreviewGrid = 16431;
inline constexpr uint16_t kPreviousIcon = 16432;
inline constexpr uint16_t kNextIcon = 16433;
inline constexpr uint16_t kPageUpIcon = 16435;
inline constexpr uint16_t kPageDownIcon = 16436;
// The tree map's expand-all button (normal, pointer over, focused) and, once pressed, its collapse-all look.
inline constexpr uint16_t kCollapseAllImage = 522;
inline constexpr uint16_t kExpandAllImage = 525;

}  // namespace kova::gui::theme
