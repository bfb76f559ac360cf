#pragma once
// The colours of the engine's text-mode popups and controls, by position in the colour scheme that the board's
// colour hook hands out.

#include <cstdint>

#include "engine/hooks/hook_records.h"

namespace kova::engine {

// The scheme when no handler changes it.
inline constexpr ColorScheme kDefaultColorScheme = {0x70, 0x08, 0x70, 0x01, 0x70, 0x0F, 0x70, 0x01,
                                                    0x70, 0x0F, 0x01, 0x10, 0x0F, 0x0F, 0x10};

// Positions (from 0) that the text objects read.
inline constexpr int kSubtitleBackground = 0;
inline constexpr int kPopupForeground = 13;
inline constexpr int kPopupBackground = 14;

// The scheme after the board's colour hook.
ColorScheme QueryTextColors();

// Attributes that the popups use beyond their scheme.
inline constexpr uint8_t kHighlightAttribute = 0x0F;
inline constexpr uint8_t kGrayedForeground = 0x08;

}  // namespace kova::engine
