#include "engine/text/subtitle_control.h"

#include <algorithm>

#include "common/engine_action.h"
#include "engine/expr/record_conditions.h"
#include "engine/hii/hii_strings.h"
#include "engine/hooks/hooks.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/text/action_reader.h"
#include "engine/text/text_colors.h"
#include "engine/text/text_lines.h"

namespace kova::engine {

Status SubtitleControl::Init(const ControlRecord& record) {
  KOVA_TRY(EngineControl::Init(record));
  background_ = QueryTextColors()[kSubtitleBackground];
  foreground_ = 0;
  alignment_ = Alignment::kLeft;
  scroll_offset_ = 0;
  refresh_countdown_ = refresh_interval();
  return Status::kSuccess;
}

uint8_t SubtitleControl::refresh_interval() const {
  return static_cast<uint8_t>((header_.flags & ControlRecord::kRefreshMask) >> 8);
}

Status SubtitleControl::SetHandler(NotifyHandler, ControlNotice*) { return Status::kUnsupported; }
Status SubtitleControl::SetFocus(bool) { return Status::kUnsupported; }

Status SubtitleControl::SetSize(uint16_t width, uint16_t height) {
  KOVA_TRY(EngineControl::SetSize(width, height));
  blank_line_.assign(width, u' ');
  return Status::kSuccess;
}

Status SubtitleControl::SetAlignment(uint8_t alignment) {
  if (alignment > static_cast<uint8_t>(Alignment::kRight)) return Status::kInvalidParameter;
  alignment_ = static_cast<Alignment>(alignment);
  return Status::kSuccess;
}

std::optional<std::u16string> SubtitleControl::Text() const {
  const uint16_t id = IfrTitleToken(header_.question);
  if (id == 0) return std::nullopt;
  auto text = FetchHiiString(reinterpret_cast<efi::HiiHandle>(header_.hii_handle), id);
  if (!text || text->empty()) return std::nullopt;
  return text;
}

Result<uint16_t> SubtitleControl::GetHeight(const FrameGeometry* frame) {
  if (frame != nullptr) width_ = frame->width > kSubtitleFrameMargin ? frame->width - kSubtitleFrameMargin : 1;
  const auto text = Text();
  if (!text) return Status::kOutOfResources;
  return static_cast<uint16_t>(WrapLines(*text, width_).size());
}

Status SubtitleControl::Draw() {
  uint8_t foreground = foreground_;
  switch (GetControlCondition(header_)) {
    case ControlCondition::kNormal:
      break;
    case ControlCondition::kGrayedOut:
      foreground = kGrayedForeground;
      break;
    default:
      return Status::kUnsupported;
  }
  const auto text = Text();
  if (!text) return Status::kOutOfResources;
  const uint8_t attribute = static_cast<uint8_t>(foreground | background_);
  TextScreen& screen = GetTextScreen();
  for (int r = 0; r < height_; ++r) screen.PutString(column_, row_ + r, blank_line_, attribute);

  const std::vector<std::u16string> lines = WrapLines(*text, width_);
  size_t first = 0;
  if (scrolls() && lines.size() > height_) {
    scroll_offset_ = std::min<uint16_t>(scroll_offset_, static_cast<uint16_t>(lines.size() - height_));
    first = scroll_offset_;
  } else {
    scroll_offset_ = 0;
  }
  const size_t shown = scrolls() ? std::min<size_t>(lines.size() - first, height_) : lines.size();
  for (size_t i = 0; i < shown; ++i) {
    screen.PutAlignedString(column_, column_ + width_, row_ + static_cast<int>(i), alignment_, lines[first + i],
                            attribute);
  }
  drawn_lines_ = static_cast<uint16_t>(shown);
  if (scrolls() && lines.size() <= height_) {
    for (int r = 0; r < height_; ++r) screen.PutString(column_ + width_, row_ + r, u" ", attribute);
  }
  screen.MarkDirty(row_, row_ + std::max<int>(height_, 1) - 1);
  if (scrolls() && lines.size() > height_) screen.Flush();
  return Status::kSuccess;
}

Status SubtitleControl::OnAction(ActionReader& action) {
  if (action.kind() == ActionKind::kTick) {
    if (refresh_countdown_ == 0) return Status::kUnsupported;
    if (--refresh_countdown_ > 0) return Status::kUnsupported;
    refresh_countdown_ = refresh_interval();
    return Status::kSuccess;
  }
  if (action.kind() != ActionKind::kKey || !scrolls()) return Status::kUnsupported;
  const EngineAction code = KeyToAction(action.key());
  if (code == EngineAction::kLetterK) {
    if (scroll_offset_ > 0) --scroll_offset_;
    (void)Draw();
  } else if (code == EngineAction::kLetterM) {
    ++scroll_offset_;
    (void)Draw();
  }
  // The key goes on to the others.
  return Status::kUnsupported;
}

}  // namespace kova::engine
