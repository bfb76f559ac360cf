#include "engine/text/text_layout.h"

#include "engine/expr/record_conditions.h"
#include "engine/text/text_screen.h"

namespace kova::engine {
namespace {

constexpr uint16_t kWidePromptWidth = 37;
constexpr int kWideColumns = 100;

constexpr ClickArea kNarrowAreas[] = {
    {{1, 3, 52, 21, 0}, ClickTarget::kMainArea},
    {{54, 3, 78, 11, 1}, ClickTarget::kNothing},
    {{54, 13, 78, 21, 1}, ClickTarget::kLegend},
};
constexpr ClickArea kWideAreas[] = {
    {{1, 3, 65, 29, 0}, ClickTarget::kMainArea},
    {{67, 3, 99, 14, 1}, ClickTarget::kNothing},
    {{67, 16, 99, 29, 1}, ClickTarget::kLegend},
};

}  // namespace

TextLayout& GetTextLayout() {
  static TextLayout layout;
  return layout;
}

void PrepareTextPopupLayout() {
  TextScreen& screen = GetTextScreen();
  screen.SelectTextMode();
  TextLayout& layout = GetTextLayout();
  layout = TextLayout{};
  if (screen.columns() == kWideColumns) {
    layout.prompt_width = kWidePromptWidth;
    layout.wide = true;
  }
}

std::span<const ClickArea> TextClickAreas() {
  if (GetTextLayout().wide) return kWideAreas;
  return kNarrowAreas;
}

std::optional<uint16_t> FindFrameVisibleRange(std::span<EngineControl* const> controls, const FrameGeometry& frame,
                                              uint16_t start, bool forward, ConditionOf condition) {
  std::optional<uint16_t> recorded;
  int used = 0;
  for (int i = start; i >= 0 && i < static_cast<int>(controls.size()); i += forward ? 1 : -1) {
    EngineControl& control = *controls[i];
    const ControlCondition shown = condition ? condition(control) : GetControlCondition(control.header());
    if (shown != ControlCondition::kNormal && shown != ControlCondition::kGrayedOut) {
      recorded = static_cast<uint16_t>(i);
      continue;
    }
    const auto height = control.GetHeight(&frame);
    const int rows = height ? *height : 1;
    if (used + rows >= frame.height) break;
    used += rows;
    recorded = static_cast<uint16_t>(i);
  }
  return recorded;
}

}  // namespace kova::engine
