#include "engine/text/edit_popup.h"

#include <algorithm>

#include "common/engine_action.h"
#include "engine/hii/hii_strings.h"
#include "engine/hooks/hooks.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/text/action_reader.h"
#include "engine/text/text_colors.h"
#include "engine/text/text_lines.h"

namespace kova::engine {
namespace {

// The lock keys, by their position on the keyboard: pressed alone they carry no character and mean nothing here.
constexpr uint32_t kCapsLockKey = 31;
constexpr uint32_t kScrollLockKey = 103;
constexpr uint32_t kNumLockKey = 85;
constexpr char16_t kMaskCharacter = u'*';

void Wipe(std::vector<char16_t>& buffer) {
  volatile char16_t* cell = buffer.data();
  for (size_t i = 0; i < buffer.size(); ++i) cell[i] = 0;
}

}  // namespace

EditPopup::~EditPopup() {
  if (saved_screen_) GetTextScreen().Restore(std::move(*saved_screen_));
  WipeEntries();
}

void EditPopup::WipeEntries() {
  // The entry may have held a password: nothing of it stays in memory, neither its text nor the earlier copy.
  Wipe(entry_);
  Wipe(earlier_);
  length_ = 0;
  earlier_length_ = 0;
}

void EditPopup::SetMode(EditMode mode) {
  mode_ = mode;
  if (mode == EditMode::kMasked) mask_ = kMaskCharacter;
}

void EditPopup::SetText(std::u16string_view text) {
  if (entry_.empty()) {
    entry_.assign(text.size() + 1, 0);
  }
  const size_t room = entry_.size() - 1;
  const size_t kept = std::min(text.size(), maximum_ != 0 ? std::min<size_t>(maximum_, room) : room);
  std::fill(entry_.begin(), entry_.end(), 0);
  std::copy_n(text.begin(), kept, entry_.begin());
  length_ = kept;
}

void EditPopup::Resize(uint16_t maximum) {
  std::vector<char16_t> grown(static_cast<size_t>(maximum) + 1, 0);
  length_ = std::min<size_t>(length_, maximum);
  std::copy_n(entry_.begin(), length_, grown.begin());
  Wipe(entry_);
  entry_ = std::move(grown);
  maximum_ = maximum;
  Wipe(earlier_);
  earlier_.assign(entry_.size(), 0);
  earlier_length_ = 0;
}

Status EditPopup::Init(const ControlRecord& record) {
  KOVA_TRY(EngineControl::Init(record));
  const ColorScheme colors = QueryTextColors();
  foreground_ = colors[kPopupForeground];
  background_ = colors[kPopupBackground];
  (void)EngineObject::SetHandler(nullptr, nullptr);
  frame_ = true;
  title_.reset();
  if (const uint16_t prompt = IfrPromptToken(record.question); prompt != 0 && prompt != kNoString) {
    title_ = FetchHiiString(reinterpret_cast<efi::HiiHandle>(record.hii_handle), prompt);
  }
  const auto maximum = static_cast<uint16_t>(std::min<uint64_t>(IfrMaximum(record.question), 0xFFFF));
  const int columns = GetTextScreen().columns();
  int width = std::max(title_ ? DisplayWidth(*title_) : 0, static_cast<int>(maximum)) + 4;
  if (width > columns - kPopupScreenMargin) width = std::max(columns - kPopupScreenMargin, 4);
  Resize(maximum);
  if (!saved_screen_) saved_screen_ = GetTextScreen().Save();
  const int height = maximum / width + 3;
  return SetSize(static_cast<uint16_t>(width), static_cast<uint16_t>(height));
}

Status EditPopup::SetSize(uint16_t width, uint16_t height) {
  KOVA_TRY(EngineControl::SetSize(width, height));
  blank_line_.assign(width > 2 ? width - 2 : 0, u' ');
  return Status::kSuccess;
}

Status EditPopup::Draw() { return draw_override_ ? draw_override_(*this) : DrawOwn(); }

Status EditPopup::DrawOwn() {
  KOVA_TRY(PopupBase::Draw());
  TextScreen& screen = GetTextScreen();
  const int rows = maximum_ / std::max<int>(width_, 1) + 1;
  const int first_row = top_ + height_ - 1 - rows;
  const uint8_t attr = attribute();
  for (int r = 0; r < rows; ++r) screen.PutString(left_ + 1, first_row + r, blank_line_, attr);

  std::vector<std::u16string> lines;
  if (masked()) {
    lines.emplace_back(length_, mask_);
  } else {
    lines = WrapLines(entry(), std::max(width_ - 2, 1));
  }
  if (lines.empty()) lines.emplace_back();
  drawn_lines_ = static_cast<uint16_t>(std::min<size_t>(lines.size(), rows));
  for (int r = 0; r < drawn_lines_; ++r) screen.PutString(left_ + 1, first_row + r, lines[r], attr);
  const int last = drawn_lines_ - 1;
  const int used = DisplayWidth(lines[last]);
  if (used >= width_ - 2 && last + 1 < rows) {
    cursor_column_ = left_ + 1;
    cursor_row_ = first_row + last + 1;
  } else {
    cursor_column_ = left_ + 1 + used;
    cursor_row_ = first_row + last;
  }
  screen.MarkDirty(std::max(top_ - 2, 0), top_ + height_);
  return Status::kSuccess;
}

void EditPopup::SaveEarlierText() {
  if (edit_state_) return;
  std::copy(entry_.begin(), entry_.end(), earlier_.begin());
  earlier_length_ = length_;
  edit_state_ = true;
}

void EditPopup::Reject() { InvokeHook(HookId::kInputRejected, nullptr); }

void EditPopup::FillNotice(ControlNotice& notice) const {
  notice.kind = NoticeKind::kValueChanged;
  notice.variable_index = header_.variable_index;
  notice.offset = IfrVarOffset(header_);
  notice.width = IfrStorageWidth(header_.question);
  notice.text = entry();
  notice.value = ByteView(reinterpret_cast<const uint8_t*>(entry_.data()), length_ * sizeof(char16_t));
}

Status EditPopup::OnAction(ActionReader& action) {
  if (action.kind() == ActionKind::kNone || action.kind() == ActionKind::kTick) return Status::kUnsupported;
  EngineAction code = EngineAction::kNone;
  if (action.kind() == ActionKind::kClick) {
    code = ClickToAction(&action.click());
    const ClickRecord& click = action.click();
    const bool outside = static_cast<int>(click.column) < left_ || static_cast<int>(click.column) >= left_ + width_ ||
                         static_cast<int>(click.row) < top_ || static_cast<int>(click.row) >= top_ + height_;
    if (outside && (code == EngineAction::kEnter || code == EngineAction::kClick1)) code = EngineAction::kEscape;
  } else {
    code = KeyToAction(action.key());
  }
  switch (code) {
    case EngineAction::kLeft:
    case EngineAction::kRight:
    case EngineAction::kUp:
    case EngineAction::kDown:
    case EngineAction::kTab:
      return Draw();
    case EngineAction::kEnter:
      if (has_handler() && cookie() != nullptr) {
        FillNotice(*cookie());
        Notify(cookie());
      }
      edit_state_ = false;
      return Draw();
    case EngineAction::kEscape:
      if (edit_state_) {
        std::copy(earlier_.begin(), earlier_.end(), entry_.begin());
        length_ = earlier_length_;
      }
      if (has_handler() && cookie() != nullptr) {
        FillNotice(*cookie());
        Notify(nullptr);
      }
      edit_state_ = false;
      return Draw();
    case EngineAction::kBackspace:
      if (length_ > 0) {
        SaveEarlierText();
        entry_[--length_] = 0;
      }
      return Draw();
    default:
      break;
  }
  if (action.kind() == ActionKind::kClick) return Status::kSuccess;
  const KeyRecord& key = action.key();
  if (key.character == 0 || key.character == u'\r') {
    const bool lock = key.key_code == kCapsLockKey || key.key_code == kScrollLockKey || key.key_code == kNumLockKey;
    if (!lock && (key.scan_code != 0 || key.character != 0)) Reject();
    return Status::kSuccess;
  }
  if (masked() && (key.character < 0x20 || key.character > 0x7E)) {
    Reject();
    return Status::kSuccess;
  }
  if (length_ >= maximum_) {
    Reject();
    return Status::kSuccess;
  }
  SaveEarlierText();
  entry_[length_++] = key.character;
  return Draw();
}

}  // namespace kova::engine
