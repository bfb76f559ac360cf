#pragma once
// The layout of the text-mode screens for the screen's size: the margins and the prompt column that the controls
// read, and where the clickable areas of the text-mode page lie on 80 and on 100 columns.

#include <cstdint>
#include <optional>
#include <span>

#include "engine/expr/control_condition.h"
#include "engine/text/action_reader.h"
#include "engine/text/engine_object.h"

namespace kova::engine {

struct TextLayout {
  uint16_t margin = 2;
  uint16_t prompt_width = 24;
  uint16_t second_margin = 2;
  bool wide = false;  // the 100-column frame table
};
TextLayout& GetTextLayout();

// Selects the text mode and sets the layout for it.
void PrepareTextPopupLayout();

// What a click region of the text-mode page does.
enum class ClickTarget : uint8_t { kMainArea, kNothing, kLegend };
struct ClickArea {
  ClickRegionRow region;
  ClickTarget target;
};
// The page's regions for the layout in use.
std::span<const ClickArea> TextClickAreas();

// How a frame's controls fill it: the walk from `start` forward to the last control (or backward to the first)
// records each control that fits; one that is not shown (neither normal nor grayed out) is recorded without taking
// room, and the walk ends at the first that does not fit below the frame's height. The index recorded last;
// nothing when none was.
using ConditionOf = ControlCondition (*)(const EngineControl& control);
std::optional<uint16_t> FindFrameVisibleRange(std::span<EngineControl* const> controls, const FrameGeometry& frame,
                                              uint16_t start, bool forward, ConditionOf condition = nullptr);

}  // namespace kova::engine
