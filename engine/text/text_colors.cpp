#include "engine/text/text_colors.h"

#include "engine/hooks/hooks.h"

namespace kova::engine {
namespace {

constexpr uint32_t kMenuFrame = 4;

// The kind of the frame that builds its controls now, if any.
std::optional<uint32_t>& BuildingFrame() {
  static std::optional<uint32_t> kind;
  return kind;
}

}  // namespace

ColorScheme QueryTextColors() {
  ColorScheme colors = kDefaultColorScheme;
  (void)QueryColors(colors);
  if (BuildingFrame() == kMenuFrame) {
    // The current tab (positions 2 and 3) and the other tabs (13 and 14).
    colors[2] = 0x01;
    colors[3] = 0x70;
    colors[13] = 0x07;
    colors[14] = 0x10;
  }
  return colors;
}

ScopedFrameColors::ScopedFrameColors(uint32_t frame_kind) : previous_(BuildingFrame()) { BuildingFrame() = frame_kind; }

ScopedFrameColors::~ScopedFrameColors() { BuildingFrame() = previous_; }

}  // namespace kova::engine
