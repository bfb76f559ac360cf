#include "post/flow/password_prompt.h"

#include <algorithm>

#include "engine/expr/record_conditions.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/hii/status_report.h"
#include "engine/hooks/hooks.h"
#include "engine/settings/passwords.h"
#include "engine/store/named_event.h"
#include "platform/efi/console_control.h"
#include "platform/efi/key_code_input.h"
#include "platform/efi/simple_text_input.h"
#include "platform/firmware.h"
#include "platform/pool.h"
#include "platform/protocol.h"
#include "platform/variable.h"
#include "post/flow/post_front_end.h"
#include "post/flow/post_hooks.h"
#include "post/flow/post_state.h"
#include "post/screen/post_graphics.h"
#include "post/screen/text_screen.h"

namespace kova::post {
namespace {

constexpr efi::Guid kSystemAccessGuid = {0xE770BB69, 0xBCB4, 0x4D04, {0x9E, 0x97, 0x23, 0xFF, 0x94, 0x56, 0xFE, 0xAC}};
constexpr efi::Guid kPromptStartEvent = {0x073E7E01, 0x2611, 0x4E85, {0xB8, 0x96, 0xA3, 0xB6, 0x76, 0x7C, 0xBA, 0x00}};
constexpr efi::Guid kFullAccessEvent = {0x541D5A75, 0x95EE, 0x43C7, {0x9E, 0x5D, 0x23, 0x94, 0xDC, 0x48, 0x62, 0x49}};
constexpr efi::Guid kUserAccessEvent = {0xAB1404CA, 0x4801, 0x4208, {0x98, 0xBF, 0x30, 0xD5, 0x21, 0xDA, 0xD4, 0xD3}};
constexpr efi::Guid kPromptFailedEvent = {0xD69240C0, 0xDD40, 0x4F2D, {0x98, 0x63, 0x48, 0x48, 0xDA, 0x6E, 0x61, 0x5F}};
constexpr efi::Guid kPromptEndEvent = {0xB9B038B0, 0xE2B6, 0x4AAB, {0x94, 0x35, 0x41, 0x65, 0xEC, 0xFE, 0xD0, 0x32}};

constexpr uint32_t kPromptProgressCode = 0x03051006;
constexpr uint32_t kPromptErrorCode = 0x03051001;
constexpr efi::StatusCodeType kPromptErrorType = efi::kErrorCode | efi::kErrorMajor;
constexpr uint16_t kEnterPasswordTitle = 19;
constexpr uint16_t kInvalidPasswordText = 20;
constexpr uint8_t kBoxAttribute = 0x1F;
constexpr uint8_t kFieldAttribute = 0x71;
constexpr uint64_t kKeyPollMicroseconds = 10000;

struct Key {
  uint16_t scan_code = 0;
  char16_t character = 0;
};

// The next key, polling (the prompt may run where waiting for an event is not allowed).
Key ReadKey() {
  const efi::SystemTable* table = GetSystemTable();
  for (;;) {
    if (table && table->console_in_handle) {
      if (auto* input = HandleProtocol<efi::KeyCodeInputProtocol>(table->console_in_handle)) {
        efi::KeyCodeRecord record{};
        const Status status = input->read_key(input, &record);
        const Key key{record.key.scan_code, static_cast<char16_t>(record.key.unicode_char)};
        const bool partial = (record.toggle_state & engine::kTogglePartialKey) != 0;
        SecureZero(&record, sizeof(record));
        if (!IsError(status)) {
          if (key.scan_code || key.character) return key;
          if (!partial) engine::InvokeHook(engine::HookId::kInputRejected, nullptr);
        }
        GetBootServices()->stall(kKeyPollMicroseconds);
        continue;
      }
    }
    if (table && table->con_in) {
      efi::InputKey raw{};
      if (!IsError(table->con_in->read_key_stroke(table->con_in, &raw))) {
        const Key key{raw.scan_code, static_cast<char16_t>(raw.unicode_char)};
        SecureZero(&raw, sizeof(raw));
        return key;
      }
    }
    GetBootServices()->stall(kKeyPollMicroseconds);
  }
}

std::u16string StringOf(uint16_t id) {
  return engine::FetchHiiString(engine::GetOwnHiiHandle(), id).value_or(std::u16string());
}

void ToTextMode() {
  if (auto* control = LocateProtocol<efi::ConsoleControlProtocol>()) {
    control->set_mode(control, efi::ConsoleScreenMode::kText);
  }
}

// A 40-byte field holding the entry's plain upper-case form.
void PlainForm(std::u16string_view entry, MutableByteView field) {
  std::fill(field.begin(), field.end(), uint8_t{0});
  for (size_t i = 0; i < entry.size() && 2 * i + 1 < field.size(); ++i) {
    char16_t c = entry[i];
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    field[2 * i] = static_cast<uint8_t>(c & 0xFF);
    field[2 * i + 1] = static_cast<uint8_t>(c >> 8);
  }
}

}  // namespace

Status SetSystemAccess(uint8_t level) {
  engine::SystemAccessLevel = level;
  if (level == access_level::kUndecided) return Status::kSuccess;
  const uint8_t value = level == access_level::kUser ? 1 : 0;
  return WriteVariableAs<uint8_t>(u"SystemAccess", kSystemAccessGuid, efi::kVariableBootServiceAccess, value);
}

uint8_t MatchPasswordEntry(std::u16string_view entry, ByteView record) {
  using engine::PasswordRecord;
  if (record.size() != PasswordRecord::kSize) return 0;
  auto plain = PoolBuffer::AllocateSecret(PasswordRecord::kFieldBytes);
  if (!plain) return 0;
  PlainForm(entry, plain->bytes());
  Bytes encoded = engine::EncodePasswordCopy(entry, PasswordRecord::kFieldBytes);
  uint8_t matched = 0;
  for (const uint8_t field : {uint8_t{1}, uint8_t{2}}) {
    const ByteView stored = record.subspan(field == 1 ? PasswordRecord::kFirstOffset : PasswordRecord::kSecondOffset,
                                           PasswordRecord::kFieldBytes);
    const bool set = std::any_of(stored.begin(), stored.end(), [](uint8_t b) { return b != 0; });
    if (!set) continue;
    const bool equal = std::equal(stored.begin(), stored.end(), plain->data()) ||
                       (encoded.size() == stored.size() && std::equal(stored.begin(), stored.end(), encoded.begin()));
    if (equal) matched = field;
  }
  SecureZero(encoded.data(), encoded.size());
  return matched;
}

uint8_t AccessLevelFor(uint8_t field, uint8_t installed_bits) {
  if (field == 0) return access_level::kUndecided;
  if ((installed_bits & engine::kSecondPasswordInstalled) == 0) return access_level::kFull;
  return field == 1 ? access_level::kUser : access_level::kFull;
}

void DrawPasswordBox(uint16_t title_id, int width, int* column, int* row) {
  if (PostUiProviderProtocol* provider = AttachPostUiProvider(); provider && provider->password_box) {
    uint64_t c = 0, r = 0;
    (void)provider->password_box(title_id, static_cast<uint64_t>(width), &c, &r);
    *column = static_cast<int>(c);
    *row = static_cast<int>(r);
    return;
  }
  ToTextMode();
  TextScreen& screen = GetTextScreen();
  screen.SelectTextMode();
  BlackGraphicsScreen();
  screen.ForgetConsole();
  screen.Flush();
  const std::u16string title = StringOf(title_id);
  const int columns = screen.columns();
  const int rows = screen.rows();
  int w = std::max(width + 4, DisplayWidth(title) + 6);
  int lines = 1;
  if (w >= columns - 2) {
    lines = (w + columns - 3) / (columns - 2);
    w = columns - 2;
  }
  const int top = std::max((rows - 5) / 2, 0);
  const int left = std::max((columns - w - 2) / 2, 0);
  screen.DrawBox(left, top, w, lines + 4, kBoxAttribute, true, false);
  screen.DrawLines(left + 2, top, w - 3, lines, title, kBoxAttribute);
  *column = (columns - w) / 2 + 1;
  *row = top + lines + 1;
  screen.MarkDirty(std::max(*row - lines - 1, 0), std::min(*row + 2, rows - 1));
  screen.Flush();
}

void ShowPasswordPrompt(int width, uint16_t string_id, int column, int row, bool wait) {
  if (PostUiProviderProtocol* provider = AttachPostUiProvider(); provider && provider->password_prompt_line) {
    (void)provider->password_prompt_line(static_cast<uint64_t>(width), string_id, static_cast<uint64_t>(column),
                                         static_cast<uint64_t>(row), wait);
    return;
  }
  TextScreen& screen = GetTextScreen();
  screen.FillArea(column, row, width, 1, kBoxAttribute);
  screen.PutString(column, row, StringOf(string_id), 0);
  screen.MarkDirty(std::max(row - 2, 0), std::min(row + 2, screen.rows() - 1));
  screen.Flush();
  if (!wait) return;
  while (ReadKey().character != u'\r') {
  }
  screen.PutString(column, row, std::u16string(static_cast<size_t>(std::max(width, 0)), u' '), kBoxAttribute);
  screen.MarkDirty(row, row);
  screen.Flush();
}

Status ReadMaskedString(std::span<char16_t> buffer, size_t maximum, int column, int row) {
  if (buffer.empty()) return Status::kInvalidParameter;
  maximum = std::min(maximum, buffer.size() - 1);
  if (PostUiProviderProtocol* provider = AttachPostUiProvider(); provider && provider->masked_input) {
    return provider->masked_input(buffer.data(), maximum, static_cast<uint64_t>(column), static_cast<uint64_t>(row));
  }
  std::fill(buffer.begin(), buffer.end(), u'\0');
  TextScreen& screen = GetTextScreen();
  efi::SimpleTextOutputProtocol* console = GetSystemTable() ? GetSystemTable()->con_out : nullptr;
  size_t length = 0;
  const auto redraw = [&] {
    std::u16string shown(maximum, u' ');
    std::fill_n(shown.begin(), length, u'*');
    screen.FillArea(column, row, static_cast<int>(maximum), 1, kFieldAttribute);
    screen.PutString(column, row, shown, kFieldAttribute);
    screen.MarkDirty(row, row);
    screen.Flush();
    if (console) {
      const size_t at = std::min(length, maximum > 0 ? maximum - 1 : 0);
      console->set_cursor_position(console, static_cast<uint64_t>(column) + at, static_cast<uint64_t>(row));
    }
  };
  redraw();
  for (;;) {
    Key key = ReadKey();
    if (key.scan_code == efi::scan::kEsc) {
      SecureZero(buffer.data(), buffer.size_bytes());
      return Status::kAborted;
    }
    if (key.character == u'\r') return Status::kSuccess;
    if (key.character == u'\b') {
      if (length > 0) buffer[--length] = u'\0';
    } else if (key.character >= 0x20 && key.character <= 0x7E && length < maximum) {
      buffer[length++] = key.character;
    }
    SecureZero(&key, sizeof(key));
    redraw();
  }
}

uint8_t PromptBootPassword(uint32_t* attempts) {
  engine::SignalNamedEvent(kPromptStartEvent);
  (void)engine::ReportStatusCodeValue(efi::kProgressCode, kPromptProgressCode);
  engine::InvokeHookWithArgs(engine::HookId::kPollPostKeys, PollPostHotkeys, nullptr, nullptr);
  if (const efi::SystemTable* table = GetSystemTable(); table && table->con_in) {
    table->con_in->reset(table->con_in, false);
  }
  TextScreen& screen = GetTextScreen();
  std::optional<PoolBuffer> saved = screen.Save();
  const int width = std::max<int>(kPasswordEntryLength, DisplayWidth(StringOf(kInvalidPasswordText)));
  int column = 0, row = 0;
  DrawPasswordBox(kEnterPasswordTitle, width, &column, &row);
  FlowLog("password prompt");

  auto entry = PoolBuffer::AllocateSecret((kPasswordEntryLength + 1) * sizeof(char16_t));
  uint8_t level = access_level::kUndecided;
  while (entry && attempts && *attempts != 0) {
    std::span<char16_t> text(reinterpret_cast<char16_t*>(entry->data()), kPasswordEntryLength + 1);
    if (ReadMaskedString(text, kPasswordEntryLength, column, row) == Status::kAborted) continue;
    const std::u16string_view typed(text.data(), std::char_traits<char16_t>::length(text.data()));
    Bytes record = engine::ReadPasswordVariable();
    const uint8_t field = MatchPasswordEntry(typed, record);
    SecureZero(record.data(), record.size());
    SecureZero(text.data(), text.size_bytes());
    if (field != 0) {
      level = AccessLevelFor(field, engine::GetPasswordInstalledBits());
      break;
    }
    --*attempts;
    ShowPasswordPrompt(width, kInvalidPasswordText, column, row, *attempts != 0);
  }
  entry.reset();

  if (level != access_level::kUndecided) {
    screen.ClearTextScreen();
    screen.Flush();
    (void)SetSystemAccess(level);
    engine::SignalNamedEvent(level == access_level::kFull ? kFullAccessEvent : kUserAccessEvent);
  } else {
    engine::SignalNamedEvent(kPromptFailedEvent);
    (void)engine::ReportStatusCodeValue(kPromptErrorType, kPromptErrorCode);
  }
  FlowLog("password prompt: level %u", level);
  engine::SignalNamedEvent(kPromptEndEvent);
  if (saved) screen.Restore(std::move(*saved));
  return level;
}

uint8_t RunBootPasswordCheck(uint64_t mode) {
  if (PostUiProviderProtocol* provider = AttachPostUiProvider(); provider && provider->check_boot_password) {
    const uint8_t level = static_cast<uint8_t>(provider->check_boot_password(mode));
    engine::SystemAccessLevel = level;
    return level;
  }
  uint32_t attempts = kPasswordAttempts;
  return PromptBootPassword(&attempts);
}

}  // namespace kova::post
