#include "engine/text/text_layout.h"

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

}  // namespace kova::engine
