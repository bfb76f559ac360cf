#include "post/security/password_box.h"

#include <algorithm>
#include <optional>
#include <string>

#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "platform/efi/simple_text_input.h"
#include "platform/firmware.h"
#include "platform/pool.h"
#include "post/screen/text_screen.h"

namespace kova::post {
namespace {

constexpr uint8_t kBoxAttribute = 0x1F;    // white on blue
constexpr uint8_t kInputAttribute = 0x0F;  // white on black
constexpr uint64_t kPollMicroseconds = 10000;
constexpr int kBoxRows = 8;
constexpr char16_t kEnter = u'\r';
constexpr char16_t kBackspace = u'\b';

// One key from ConIn, polled; nothing when input fails.
std::optional<efi::InputKey> PollKey() {
  efi::SystemTable* st = GetSystemTable();
  if (st == nullptr || st->con_in == nullptr || st->boot_services == nullptr) return std::nullopt;
  for (;;) {
    efi::InputKey key{};
    const Status status = st->con_in->read_key_stroke(st->con_in, &key);
    if (status == Status::kSuccess) return key;
    if (status != Status::kNotReady) return std::nullopt;
    st->boot_services->stall(kPollMicroseconds);
  }
}

std::u16string OwnString(uint16_t id) {
  if (id == 0) return {};
  return engine::FetchHiiString(engine::GetOwnHiiHandle(), id).value_or(std::u16string());
}

class TextScreenPasswordBox final : public DiskPasswordBox {
 public:
  void Open(uint16_t title_id, int width) override {
    const std::u16string title = OwnString(title_id);
    TextScreen& screen = GetTextScreen();
    if (!screen.ready()) {
      if (IsError(screen.Init())) return;
      screen.SelectTextMode();
    }
    saved_ = screen.Save();
    width_ = std::min(width, screen.columns() - 6);
    column_ = std::max(0, (screen.columns() - width_ - 4) / 2);
    row_ = std::max(0, (screen.rows() - kBoxRows) / 2);
    screen.DrawBox(column_, row_, width_ + 4, kBoxRows, kBoxAttribute, true, true);
    screen.PutAlignedString(column_ + 1, column_ + width_ + 3, row_ + 1, Alignment::kCentre, title, kBoxAttribute);
    Show();
  }

  void ShowPrompt(uint16_t above_id, uint16_t below_id) override {
    Line(2, OwnString(above_id));
    Line(5, OwnString(below_id));
    Line(6, u"");
    DrawInput(0);
  }

  bool ReadMasked(TypedPassword& into) override {
    into.Wipe();
    for (;;) {
      const auto key = PollKey();
      if (!key || key->scan_code == efi::scan::kEsc) {
        into.Wipe();
        return false;
      }
      if (key->unicode_char == kEnter) return true;
      if (key->unicode_char == kBackspace) {
        into.RemoveLast();
      } else if (key->unicode_char >= u' ') {
        into.Append(key->unicode_char);
      }
      DrawInput(into.size());
    }
  }

  void ShowNotice(uint16_t text_id, bool wait) override {
    Line(6, OwnString(text_id));
    if (wait) (void)PollKey();
  }

  void Close() override {
    TextScreen& screen = GetTextScreen();
    if (saved_) screen.Restore(std::move(*saved_));
    saved_.reset();
    screen.Flush();
  }

 private:
  void Line(int offset, std::u16string_view text) {
    TextScreen& screen = GetTextScreen();
    if (!screen.ready()) return;
    screen.FillArea(column_ + 2, row_ + offset, width_, 1, kBoxAttribute);
    screen.PutString(column_ + 2, row_ + offset, text.substr(0, FitStringToWidth(text, width_)), kBoxAttribute);
    Show();
  }

  void DrawInput(size_t stars) {
    TextScreen& screen = GetTextScreen();
    if (!screen.ready()) return;
    screen.FillArea(column_ + 2, row_ + 3, width_, 1, kInputAttribute);
    screen.PutString(column_ + 2, row_ + 3, std::u16string(std::min<size_t>(stars, width_), u'*'), kInputAttribute);
    Show();
  }

  void Show() {
    TextScreen& screen = GetTextScreen();
    screen.MarkDirty(row_, row_ + kBoxRows);
    screen.Flush();
  }

  std::optional<PoolBuffer> saved_;
  int width_ = 0;
  int column_ = 0;
  int row_ = 0;
};

}  // namespace

DiskPasswordBox& DefaultDiskPasswordBox() {
  static TextScreenPasswordBox box;
  return box;
}

}  // namespace kova::post
