#include "post/dialogs/boot_menu.h"

#include <algorithm>
#include <optional>

#include "common/wide_format.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/hii/language_table.h"
#include "engine/hooks/hooks.h"
#include "engine/text/text_screen.h"
#include "kova/string_ids.h"
#include "platform/efi/simple_text_input.h"
#include "platform/firmware.h"
#include "platform/protocol.h"
#include "platform/tpl.h"
#include "platform/variable.h"

namespace kova::post {
namespace {

BootMenuSeams Seams;
std::vector<BootNowEntry> Entries;

constexpr size_t kLongestName = 28;
constexpr size_t kShortenedTo = 25;
constexpr int kMenuColumn = 17;
constexpr int kMenuWidth = 35;
constexpr int kNameColumn = 20;
constexpr int kFirstNameRow = 10;
constexpr int kMarkColumn = 50;
constexpr int kWindow = 8;
constexpr uint8_t kNameAttribute = 0x07;
constexpr uint8_t kSelectedAttribute = 0x0F;
constexpr uint64_t kKeyPollMicroseconds = 10000;

// A field of hexadecimal-looking decimal digits: each character counts as a digit of base 16.
uint64_t DigitsAsHex(std::string_view digits) {
  uint64_t value = 0;
  for (char c : digits) value = value * 16 + static_cast<uint64_t>(c - '0');
  return value;
}

// The next key typed after the keys already waiting, which are dropped. Above the application level, where no
// wait is allowed, it polls.
efi::InputKey NextKey(efi::SimpleTextInputProtocol& input) {
  efi::InputKey key{};
  while (input.read_key_stroke(&input, &key) == Status::kSuccess) {
  }
  for (;;) {
    uint64_t index = 0;
    if (CurrentTpl() > efi::kTplApplication ||
        IsError(GetBootServices()->wait_for_event(1, &input.wait_for_key, &index))) {
      GetBootServices()->stall(kKeyPollMicroseconds);
    }
    if (input.read_key_stroke(&input, &key) == Status::kSuccess) return key;
  }
}

class TextBbsMenu {
 public:
  void Run() {
    const efi::SystemTable* table = GetSystemTable();
    if (table == nullptr || table->con_out == nullptr || table->con_in == nullptr) return;
    engine::TextScreen& screen = engine::GetTextScreen();
    screen.SelectTextMode();
    screen.ClearGraphicsScreen();
    screen.ClearTextScreen();
    (void)screen.Init();
    for (const BootNowEntry& entry : Entries) names_.push_back(ShortenBootMenuName(entry.name));
    visible_ = std::min<int>(static_cast<int>(names_.size()), kWindow);
    screen.PutString(30, 8, u"BBS MENU", kSelectedAttribute);
    screen.DrawBoxFrame(kMenuColumn, 7, kMenuWidth, 3);
    Redraw();
    screen.MarkAllDirty();
    screen.Flush();
    efi::SimpleTextInputProtocol* input = table->con_in;
    while (true) {
      const efi::InputKey key = NextKey(*input);
      if (key.scan_code == efi::scan::kEsc) {
        ChosenBootMenuIndex = 0;
        engine::InvokeHook(engine::HookId::kResumeNormalBoot, nullptr);
        return;
      }
      if (key.unicode_char == u'\r') {
        if (current_ >= 0 && current_ < static_cast<int>(names_.size()))
          ChosenBootMenuIndex = static_cast<uint16_t>(current_);
        return;
      }
      if (key.scan_code == efi::scan::kUp && current_ > 0) {
        --current_;
        if (current_ < first_) first_ = current_;
      } else if (key.scan_code == efi::scan::kDown && current_ + 1 < static_cast<int>(names_.size())) {
        ++current_;
        if (current_ >= first_ + visible_) first_ = current_ - visible_ + 1;
      }
      Redraw();
      screen.Flush();
    }
  }

  int current() const { return current_; }

 private:
  void Redraw() {
    engine::TextScreen& screen = engine::GetTextScreen();
    screen.DrawBoxFrame(kMenuColumn, 9, kMenuWidth, visible_ + 2);
    if (screen.rows() > 9) {
      screen.PutString(kMenuColumn + kMenuWidth - 1, 9, u"\u2524", 0);
      screen.PutString(kMenuColumn, 9, u"\u251C", 0);
    }
    for (int i = 0; i < visible_; ++i) {
      const int entry = first_ + i;
      screen.PutString(kNameColumn, kFirstNameRow + i, std::u16string(kLongestName, u' '), kNameAttribute);
      screen.PutString(kNameColumn, kFirstNameRow + i, names_[entry],
                       entry == current_ ? kSelectedAttribute : kNameAttribute);
    }
    if (names_.size() > kWindow) {
      screen.PutString(kMarkColumn, kFirstNameRow, first_ > 0 ? u"\u25B2" : u" ", 0);
      screen.PutString(kMarkColumn, visible_ + 9,
                       first_ + visible_ < static_cast<int>(names_.size()) ? u"\u25BC" : u" ", 0);
    }
    screen.MarkAllDirty();
  }

  std::vector<std::u16string> names_;
  int visible_ = 0;
  int first_ = 0;
  int current_ = 0;
};

}  // namespace

uint16_t ChosenBootMenuIndex = 0;

const BootMenuSeams& GetBootMenuSeams() { return Seams; }
void SetBootMenuSeams(const BootMenuSeams& seams) { Seams = seams; }
const std::vector<BootNowEntry>& BootNowEntries() { return Entries; }

std::u16string ShortenBootMenuName(std::u16string_view name) {
  if (name.size() <= kLongestName) return std::u16string(name);
  return std::u16string(name.substr(0, kShortenedTo)) + u"...";
}

Status InitBootNowMenu() {
  // Once in the boot, that is under the firmware tables the driver runs with.
  static std::optional<uint64_t> before_boot_done_under;
  if (before_boot_done_under != FirmwareGeneration() && Seams.before_boot_processing) Seams.before_boot_processing();
  before_boot_done_under = FirmwareGeneration();
  const uint16_t counted = Seams.count_entries ? Seams.count_entries() : 0;
  (void)WriteVariableAs(kBootNowCountName, kBootNowCountGuid, efi::kVariableBootServiceAccess, counted);
  if (Seams.rebuild_variable_cache) KOVA_TRY(Seams.rebuild_variable_cache());
  if (Seams.want_screen) Seams.want_screen(engine::kWantedColumns, engine::kWantedRows);
  // The count read back; when it cannot be read, the entries just counted.
  const auto stored = ReadVariableAs<uint16_t>(kBootNowCountName, kBootNowCountGuid);
  const uint16_t count = stored ? std::min(*stored, counted) : counted;
  Entries.clear();
  for (uint16_t i = 0; i < count; ++i) {
    Entries.push_back({Seams.entry_name ? Seams.entry_name(i) : std::u16string(), i});
  }
  return Status::kSuccess;
}

void BootBbsSelection() {
  if (Seams.enter_setup_requested && Seams.enter_setup_requested()) return;
  if (Seams.boot_entry == nullptr) return;
  (void)Seams.boot_entry(ChosenBootMenuIndex);
  const uint16_t count = static_cast<uint16_t>(Entries.size());
  for (uint16_t i = 0; i < count; ++i) {
    if (i == ChosenBootMenuIndex) continue;
    if (Seams.entry_disabled && Seams.entry_disabled(i)) continue;
    (void)Seams.boot_entry(i);
  }
}

void ShowTextBbsMenu() {
  TextBbsMenu menu;
  menu.Run();
}

Result<VersionNumbers> ParseVersionRecord(std::string_view record) {
  if (record.size() < board::kVersionRecordLength) return Status::kBadBufferSize;
  VersionNumbers numbers;
  numbers.major = DigitsAsHex(record.substr(0, 1));
  numbers.minor = DigitsAsHex(record.substr(2, 2));
  numbers.build = DigitsAsHex(record.substr(5, 4));
  numbers.year = DigitsAsHex(record.substr(10, 4));
  return numbers;
}

namespace {

Result<VersionNumbers> ProviderNumbers() {
  auto* provider = LocateProtocol<VersionProviderProtocol>();
  if (provider == nullptr) return Status::kNotFound;
  char record[64] = {};
  uint64_t size = sizeof(record);
  KOVA_TRY(provider->read_record(board::kVersionRecordNumber, record, &size));
  return ParseVersionRecord(std::string_view(record, std::min<uint64_t>(size, sizeof(record))));
}

}  // namespace

Result<std::u16string> FillVersionFromProvider(std::u16string_view format) {
  const auto numbers = ProviderNumbers();
  if (!numbers) return numbers.status();
  return Sprintf(format, numbers->major, numbers->minor, numbers->build, numbers->year);
}

VersionNumbers CurrentVersionNumbers() { return ProviderNumbers().value_or(VersionNumbers{}); }

void RefreshVersionLine() {
  const VersionNumbers built_in;
  for (const engine::LanguageEntry& language : engine::GetLanguageTable()) {
    const auto format = engine::FetchHiiString(engine::kOwnPackageList, strings::kVersionLine, language.wide_code);
    if (!format) break;
    const std::u16string text = FillVersionFromProvider(*format).value_or(
        Sprintf(*format, built_in.major, built_in.minor, built_in.build, built_in.year));
    (void)engine::SetHiiStringForLanguage(engine::kOwnPackageList, strings::kVersionLine, language.wide_code, text);
  }
}

}  // namespace kova::post
