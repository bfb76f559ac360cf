#pragma once
// The colours of the engine's text-mode popups and controls, by position in the colour scheme that the board's
// colour hook hands out.

#include <cstdint>
#include <optional>

#include "engine/hooks/hook_records.h"

namespace kova::engine {

// The scheme when no handler changes it.
inline constexpr ColorScheme kDefaultColorScheme = {0x70, 0x08, 0x70, 0x01, 0x70, 0x0F, 0x70, 0x01,
                                                    0x70, 0x0F, 0x01, 0x10, 0x0F, 0x0F, 0x10};

// Positions (from 0) that the text objects read.
inline constexpr int kSubtitleBackground = 0;
inline constexpr int kPopupForeground = 13;
inline constexpr int kPopupBackground = 14;

// The scheme after the board's colour hook, with the colours of the frame that is building its controls.
ColorScheme QueryTextColors();

// While a frame of the text-mode page builds its controls, they take its colours: the menu bar's tabs are drawn in
// the bar's own attributes. The scheme is whole again when the scope ends.
class ScopedFrameColors {
 public:
  explicit ScopedFrameColors(uint32_t frame_kind);
  ScopedFrameColors(const ScopedFrameColors&) = delete;
  ScopedFrameColors& operator=(const ScopedFrameColors&) = delete;
  ~ScopedFrameColors();

 private:
  std::optional<uint32_t> previous_;
};

// Attributes that the popups use beyond their scheme.
inline constexpr uint8_t kHighlightAttribute = 0x0F;
inline constexpr uint8_t kGrayedForeground = 0x08;

}  // namespace kova::engine
