#pragma once
// The looks that the theme gives whole kinds of items: engine form rows by item style id, and the shared looks of
// text, controls and buttons that page tables join with their places.
//
//   constexpr auto kOkButton = Join(Place(86, 136, 120, 30), theme::ButtonText(120, theme::kBodySize),
//                                   theme::kAccentButtonLook);

#include <array>
#include <cstdint>

#include "gui/items/style_table.h"
#include "gui/theme/colours.h"
#include "gui/theme/metrics.h"
#include "toolkit/controls/control.h"

namespace kova::gui::theme {

// Text that lights up when its control is focused or under the pointer, and dims when disabled.
constexpr std::array<StyleRow, 5> TextLook(uint32_t colour, uint32_t size = kBodySize) {
  return {TextColour(colour), FocusedTextColour(kValue), DisabledTextColour(kDisabledText), OverTextColour(kValue),
          FontSize(size)};
}

// The text of a cell kFocusPad inside its box.
constexpr StyleRow TextInset(int32_t x = kFocusPad) { return Attr(toolkit::attr::kHMargin, static_cast<uint32_t>(x)); }

// The quiet frame of a value control: a faint fill and outline, the accent outline when focused, a lighter fill
// under the pointer, almost nothing when disabled.
inline constexpr std::array<StyleRow, 12> kControlLook = {Outline(toolkit::kLookNormal, kControlOutline),
                                                          Outline(toolkit::kLookFocused, kAccent),
                                                          Outline(toolkit::kLookDisabled, kRule),
                                                          Outline(toolkit::kLookOver, kLabel),
                                                          Outline(toolkit::kLookOverFocused, kAccent),
                                                          Fill(toolkit::kLookNormal, kControlFill),
                                                          Fill(toolkit::kLookFocused, kFocusFill),
                                                          Fill(toolkit::kLookDisabled, kDisabledFill),
                                                          Fill(toolkit::kLookOver, kHoverFill),
                                                          Fill(toolkit::kLookOverFocused, kFocusFill),
                                                          Attr(toolkit::attr::kDrawFill, 1),
                                                          Attr(toolkit::attr::kDrawBorder, 1)};

// A row-wide button (references, actions): nothing until focused or hovered.
inline constexpr std::array<StyleRow, 2> kQuietUntilFocused = {Outline(toolkit::kLookNormal, kTransparent),
                                                               Fill(toolkit::kLookNormal, kTransparent)};

// Tabs, bar buttons and dialog buttons: filled with the accent when focused.
inline constexpr std::array<StyleRow, 10> kAccentButtonLook = {Outline(toolkit::kLookNormal, kTransparent),
                                                               Outline(toolkit::kLookFocused, kAccent),
                                                               Outline(toolkit::kLookOver, kControlOutline),
                                                               Outline(toolkit::kLookOverFocused, kAccent),
                                                               Fill(toolkit::kLookNormal, kTransparent),
                                                               Fill(toolkit::kLookFocused, kAccent),
                                                               Fill(toolkit::kLookOver, kHoverFill),
                                                               Fill(toolkit::kLookOverFocused, kAccent),
                                                               Attr(toolkit::attr::kDrawFill, 1),
                                                               Attr(toolkit::attr::kDrawBorder, 1)};

// A button's title, centred both ways in its box: dark on the accent when focused.
constexpr std::array<StyleRow, 7> ButtonText(int32_t width, uint32_t size, uint32_t colour = kLabel) {
  return {TextColour(colour),
          FocusedTextColour(kOnAccent),
          OverTextColour(kValue),
          FontSize(size),
          TextAlign(1),
          TextAlign2(1),
          Attr(toolkit::attr::kButtonWidth, static_cast<uint32_t>(width))};
}

// Engine form items (rows, prompts, values, the page body), keyed by item style id.
StyleTable FormStyleTable();

// Style ids of the form page builder's own nodes.
inline constexpr uint32_t kFormPageStyle = 30748;
inline constexpr uint32_t kFormHeaderStyle = 30749;
inline constexpr uint32_t kFormBodyStyle = 30750;
// A reference's prompt: a row button that leaves room for the arrow beside it.
inline constexpr uint32_t kReferencePromptStyle = 0x10023;
// A text statement whose second text takes more than a line: its row grows with the text.
inline constexpr uint32_t kLongTextRowStyle = 0x10024;
inline constexpr uint32_t kLongTextValueStyle = 0x10025;

}  // namespace kova::gui::theme
