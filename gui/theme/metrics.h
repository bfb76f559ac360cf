#pragma once
// Sizes and fonts of the graphical setup, in pixels of the 1024 x 768 design (attribute lists scale them to the
// screen). Even row heights and margins everywhere: pages take these, never numbers of their own.

#include <cstdint>

namespace kova::gui::theme {

inline constexpr uint32_t kDesignWidth = 1024;
inline constexpr uint32_t kDesignHeight = 768;

// Type sizes.
inline constexpr uint32_t kSmallSize = 13;
inline constexpr uint32_t kBodySize = 16;
inline constexpr uint32_t kTabSize = 15;
inline constexpr uint32_t kClockSize = 17;
inline constexpr uint32_t kTitleSize = 20;

// Form rows.
inline constexpr int32_t kRowHeight = 30;
inline constexpr int32_t kRowGap = 4;
inline constexpr int32_t kRowInset = 12;
inline constexpr int32_t kPromptWidth = 400;
inline constexpr int32_t kValueX = 430;
inline constexpr int32_t kValueWidth = 340;
inline constexpr int32_t kCornerRadius = 4;
// A focusable cell's box starts this far before its text, so that a focus outline frames the text.
inline constexpr int32_t kFocusPad = 8;

// Tabs and bar buttons.
inline constexpr int32_t kTabWidth = 91;
inline constexpr int32_t kTabHeight = 29;
inline constexpr int32_t kTabGap = 2;
inline constexpr int32_t kBarButtonGap = 12;

// The fan page's list: a row for each fan, its turning icon at the left.
inline constexpr int32_t kFanRowHeight = 40;
inline constexpr int32_t kFanIconSize = 22;

// Tooltips: shown below-right of the pointer when they reach no further than the screen's edge.
inline constexpr int32_t kTooltipReachX = 115;
inline constexpr int32_t kTooltipReachY = 57;
// Where a tooltip that must show goes when the pointer is too near the right edge: this far in from it.
inline constexpr int32_t kTooltipMoveInX = 125;
inline constexpr int32_t kTooltipOffsetY = 32;
inline constexpr int32_t kTooltipWidth = 115;
inline constexpr int32_t kTooltipHeight = 25;
inline constexpr int32_t kFanTooltipWidth = 140;

}  // namespace kova::gui::theme
