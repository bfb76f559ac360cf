#pragma once
// The frame of the updater's popups: the page dimmed behind, a band across the middle of the screen, and on it a
// panel with a title, a rule under it, a row of large choices and, at its foot, the button on the right.

#include <array>
#include <cstdint>

#include "gui/items/style_table.h"
#include "gui/theme/colours.h"
#include "gui/theme/images.h"
#include "gui/theme/metrics.h"
#include "gui/theme/styles.h"

namespace kova::update::popup_frame {

inline constexpr int32_t kPanelTop = 229;
// The popup's root is a little taller than the screen.
inline constexpr auto kRootLook = gui::Place(0, 0, 1024, 786);
inline constexpr auto kScrimLook =
    gui::Join(gui::Place(0, 0, 1024, 768), std::array{gui::Background(gui::theme::kScrim)});
inline constexpr auto kBandLook =
    gui::Join(gui::Place(0, kPanelTop, 1024, 340), std::array{gui::Background(gui::theme::kBand)});
inline constexpr auto kPanelLook = gui::Place(256, kPanelTop, 512, 340);
inline constexpr auto kTitleLook =
    gui::Join(gui::Place(20, 10, 472, 30), std::array{gui::TextColour(gui::theme::kAccent), gui::FontSize(18)});
inline constexpr auto kRuleLook = gui::Join(gui::Place(20, 74, 472, 1), std::array{gui::Image(gui::theme::kRuleImage)});
inline constexpr auto kChoiceRowLook = gui::Place(0, 100, 512, 150);

// A button at the panel's foot, at `x` of the panel.
constexpr auto FootButton(int32_t x) {
  return gui::Join(gui::Place(x, 290, 130, 35), gui::theme::ButtonText(130, gui::theme::kBodySize, gui::theme::kValue),
                   gui::theme::kAccentButtonLook,
                   std::array{gui::Outline(toolkit::kLookNormal, gui::theme::kControlOutline),
                              gui::Fill(toolkit::kLookNormal, gui::theme::kControlFill)});
}
inline constexpr auto kLeftButtonLook = FootButton(222);
inline constexpr auto kRightButtonLook = FootButton(362);

}  // namespace kova::update::popup_frame
