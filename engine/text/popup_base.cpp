#include "engine/text/popup_base.h"

#include <algorithm>

#include "engine/ifr/ifr_opcodes.h"
#include "engine/text/text_lines.h"

namespace kova::engine {

Status PopupBase::Draw() {
  TextScreen& screen = GetTextScreen();
  if (width_ > screen.columns()) width_ = static_cast<uint16_t>(std::max(screen.columns() - kPopupScreenMargin, 1));
  // A box taller than the screen starts on its first row and is cut at its last.
  top_ = std::max((screen.rows() - height_) / 2, 0);
  left_ = std::max((screen.columns() - width_) / 2, 0);
  const uint8_t attr = attribute();

  if (!has_below_text()) {
    screen.DrawBox(left_, top_, width_, height_, attr, frame_, true);
    if (title_) DrawPopupTitle(*title_, top_);
    return Status::kSuccess;
  }
  const int above = title_ ? 2 : 0;
  const std::vector<std::u16string_view> lines = SplitAtLineEnds(*below_text_);
  const int below = static_cast<int>(lines.size()) + 1;
  const int area_top = std::max(top_ - above, 0);
  screen.FillArea(left_, area_top, width_, top_ + height_ + below - area_top, attr);
  if (title_) screen.DrawBoxFrame(left_, std::max(top_ - 2, 0), width_, 3);
  screen.DrawBoxFrame(left_, top_ + height_ - 1, width_, below + 1);
  screen.DrawBoxFrame(left_, area_top, width_, top_ + height_ + below - area_top);
  if (title_) DrawPopupTitle(*title_, top_ - 1);
  for (size_t i = 0; i < lines.size(); ++i) {
    DrawPopupTitle(CutWithEllipsis(lines[i], width_ - 2, width_ - 5), top_ + height_ + static_cast<int>(i));
  }
  return Status::kSuccess;
}

void PopupBase::DrawPopupTitle(std::u16string_view text, int row) {
  TextScreen& screen = GetTextScreen();
  const uint8_t opcode = header_.question != nullptr ? header_.question[0] : 0;
  std::u16string shown(text);
  if (header_.control_type == control_type::kSelection || opcode == ifr::kString || opcode == ifr::kRef) {
    shown = StripColourEscapes(shown);
  }
  if (opcode == ifr::kPassword || opcode == ifr::kString) {
    const int columns = std::max(width_ - 3, 1);
    const int lines = (static_cast<int>(shown.size()) + width_ - 1) / std::max<int>(width_, 1);
    screen.DrawLines(left_ + 2, row, columns, std::max(lines, 1), shown, 0);
    return;
  }
  if (DisplayWidth(shown) > width_) {
    const size_t fits = FitStringToWidth(shown, width_);
    shown = shown.substr(0, fits > 7 ? fits - 7 : 0) + u"...";
  }
  screen.PutAlignedString(0, screen.columns(), row, Alignment::kCentre, u" " + shown + u" ", 0);
}

}  // namespace kova::engine
