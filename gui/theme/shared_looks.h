#pragma once
// Looks that more than one page wears. The Advanced Mode frame and the Ov Mode dashboard share their ground, word
// mark and title and the top bar's clock, separator, toolbar and tool row, so that F7 between them keeps the bar in
// place. The boot-order lists (the Boot page, the dashboard's boot priority) share their rows: the icon of the kind
// of device, then the option's name, one look for each icon.

#include <array>
#include <cstdint>

#include "gui/items/style_table.h"
#include "gui/theme/colours.h"
#include "gui/theme/images.h"
#include "gui/theme/metrics.h"
#include "gui/theme/styles.h"

namespace kova::gui::theme {

inline constexpr auto kFullScreenPlace = Place(0, 0, 1024, 768);
inline constexpr auto kGroundPictureLook = Join(kFullScreenPlace, std::array{Image(kBackgroundImage)});
inline constexpr auto kOverlayPictureLook = Join(kFullScreenPlace, std::array{Image(kOverlayImage)});
inline constexpr auto kWordMarkLook = Join(Place(19, 15, 67, 14), std::array{Image(kWordMarkImage)});
inline constexpr auto kTitlePictureLook = Join(Place(105, 14, 360, 19), std::array{Image(kTitleImage)});
inline constexpr auto kClockBoxLook = Place(18, 40, 170, 36);
inline constexpr auto kClockLook = Join(Place(0, 0, 170, 36), std::array{TextColour(kValue), FontSize(kClockSize)});
inline constexpr auto kTopSeparatorLook = Join(Place(198, 45, 3, 24), std::array{Image(kSeparatorImage)});
inline constexpr auto kToolbarLook = Join(Place(202, 41, 812, 30), std::array{Image(kToolbarImage)});
inline constexpr auto kToolRowLook =
    Join(Place(214, 44, 800, 24), std::array{Attr(toolkit::attr::kLayoutValue7, kBarButtonGap)});

// The boot-order rows, by the icon index of their option (GetBootIconIndex).
inline constexpr size_t kBootIconCount = 8;
inline constexpr uint16_t kBootIcons[kBootIconCount] = {kBootUnknownIcon, kBootFloppyIcon,   kBootDiskIcon,
                                                        kBootOpticalIcon, kBootCardIcon,     kBootUsbIcon,
                                                        kBootNetworkIcon, kBootExpansionIcon};
inline constexpr int32_t kBootRowHeight = 28;

// A row as wide as its list: the icon at its left, the name from `text_x` on.
constexpr auto BootRowLook(int32_t width, int32_t text_x, uint32_t font_size, uint16_t icon) {
  return Join(
      std::array{Width(width), Height(kBootRowHeight), Icon(icon), Attr(toolkit::attr::kIconSize, 24),
                 Attr(toolkit::attr::kIconLayout, 1), Attr(toolkit::attr::kTextX, static_cast<uint32_t>(text_x)),
                 Attr(toolkit::attr::kTextAlign2, 1)},
      std::array{TextColour(kValue), FocusedTextColour(kOnAccent), OverTextColour(kValue), FontSize(font_size),
                 Background(kControlFill), Attr(toolkit::attr::kFocusedBackground, kAccent),
                 Attr(toolkit::attr::kOverBackground, kHoverFill),
                 Attr(toolkit::attr::kOverFocusedBackground, kAccent)});
}
using BootRowRows = decltype(BootRowLook(0, 0, 0, 0));
using BootRowLooks = std::array<BootRowRows, kBootIconCount>;
using BootRowStyles = std::array<StyleList, kBootIconCount>;

constexpr BootRowLooks MakeBootRowLooks(int32_t width, int32_t text_x, uint32_t font_size) {
  BootRowLooks looks{};
  for (size_t i = 0; i < kBootIconCount; ++i) looks[i] = BootRowLook(width, text_x, font_size, kBootIcons[i]);
  return looks;
}

// A page's style ids for the looks, by icon index: what the page's rows are styled with.
constexpr BootRowStyles MakeBootRowStyles(const std::array<uint32_t, kBootIconCount>& style_ids,
                                          const BootRowLooks& looks) {
  BootRowStyles styles{};
  for (size_t i = 0; i < kBootIconCount; ++i) styles[i] = {style_ids[i], looks[i]};
  return styles;
}

}  // namespace kova::gui::theme
