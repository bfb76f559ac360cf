#pragma once
// The looks that every dialog shares: the dimmed screen behind it, the band across the middle, its title and text,
// its buttons and its lists. Dialog tables join these with their places.

#include <array>

#include "gui/theme/images.h"
#include "gui/theme/styles.h"

namespace kova::gui::theme {

inline constexpr uint32_t kDialogTitleSize = 18;
inline constexpr uint32_t kDialogTextSize = 14;
inline constexpr int32_t kDialogButtonWidth = 130;
inline constexpr int32_t kDialogButtonHeight = 35;
// Dialog pages are a little taller than the screen, so that nothing of the page below shows at its foot.
inline constexpr int32_t kDialogPageHeight = 786;

inline constexpr auto kDialogPage = Place(0, 0, 1024, kDialogPageHeight);
inline constexpr auto kDialogDimming = Join(Place(0, 0, 1024, 768), std::array{Background(kScrim)});
constexpr auto DialogBand(int32_t y, int32_t height) {
  return Join(Place(0, y, 1024, height), std::array{Background(kBand)});
}
constexpr auto DialogTitle(int32_t x, int32_t y, int32_t width) {
  return Join(Place(x, y, width, 30), std::array{TextColour(kAccent), FontSize(kDialogTitleSize)});
}
// A dialog's text starts under its title, however many lines it has.
constexpr auto DialogText(int32_t x, int32_t y, int32_t width, int32_t height) {
  return Join(Place(x, y, width, height), std::array{TextColour(kValue), FontSize(kDialogTextSize), TextAlign(0)});
}
constexpr auto DialogButton(int32_t x, int32_t y, int32_t width = kDialogButtonWidth) {
  return Join(Place(x, y, width, kDialogButtonHeight), ButtonText(width, kBodySize, kValue), kAccentButtonLook,
              std::array{Outline(toolkit::kLookNormal, kControlOutline), Fill(toolkit::kLookNormal, kControlFill)});
}
// A list of a dialog: rows in the label grey, the current row in the accent.
constexpr auto DialogList(int32_t x, int32_t y, int32_t width, int32_t height) {
  return Join(
      Place(x, y, width, height), TextLook(kLabel, kBodySize), kControlLook,
      std::array{Attr(toolkit::attr::kListTextColour, kLabel), Attr(toolkit::attr::kListBackground, kBand),
                 Attr(toolkit::attr::kListFocusedTextColour, kOnAccent),
                 Attr(toolkit::attr::kListFocusedBackground, kAccent), Attr(toolkit::attr::kListOverTextColour, kValue),
                 Attr(toolkit::attr::kListOverBackground, kRaised)});
}
// A text field of a dialog: typed from the left, clear of the box's edge, as a form's field.
constexpr auto DialogField(int32_t x, int32_t y, int32_t width) {
  return Join(Place(x, y, width, 30), TextLook(kValue), kControlLook,
              std::array{Attr(toolkit::attr::kTextX, static_cast<uint32_t>(kFocusPad))});
}
// The line under a dialog's title.
constexpr auto DialogRule(int32_t x, int32_t y, int32_t width) {
  return Join(Place(x, y, width, 1), std::array{Image(kRuleImage)});
}

}  // namespace kova::gui::theme
