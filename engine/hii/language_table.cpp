#include "engine/hii/language_table.h"

#include <optional>
#include <string_view>

#include "common/wide_text.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/hii/languages.h"
#include "platform/efi/guids.h"
#include "platform/firmware.h"
#include "platform/variable.h"

namespace kova::engine {
namespace {

// The name of a language, in that language, is string 1 of the driver's own package.
constexpr efi::StringId kLanguageNameString = 1;

std::vector<std::string> PlatformCodes() {
  std::vector<std::string> codes;
  for (const std::u16string_view name : {u"PlatformLangCodes", u"PlatformLang"}) {
    auto variable = ReadVariable(name, efi::kGlobalVariableGuid);
    if (!variable) continue;
    std::string_view list(reinterpret_cast<const char*>(variable->data.data()), variable->data.size());
    list = list.substr(0, list.find('\0'));
    while (!list.empty()) {
      const size_t end = list.find(';');
      if (end != 0) codes.emplace_back(list.substr(0, end));
      if (end == std::string_view::npos) break;
      list.remove_prefix(end + 1);
    }
    if (!codes.empty()) return codes;
  }
  codes.emplace_back(kEnglish);
  return codes;
}

std::vector<LanguageEntry> BuildLanguageTable() {
  const auto own_languages = GetSupportedLanguages(GetOwnHiiHandle());
  std::vector<LanguageEntry> table;
  for (std::string& code : PlatformCodes()) {
    if (own_languages && !LookUpLanguage(*own_languages, code)) continue;
    LanguageEntry entry;
    entry.wide_code = AsciiToWide(code);
    entry.code = std::move(code);
    entry.display_name = FetchHiiString(kOwnPackageList, kLanguageNameString, entry.wide_code).value_or(u"");
    table.push_back(std::move(entry));
  }
  if (table.empty()) table.push_back({std::string(kEnglish), AsciiToWide(kEnglish), u"", 0});

  std::vector<std::u16string> codes;
  for (const LanguageEntry& entry : table) codes.push_back(entry.wide_code);
  for (LanguageEntry& entry : table) entry.name_id = AddStringToLanguages(kOwnPackageList, entry.display_name, codes);
  return table;
}

}  // namespace

const std::vector<LanguageEntry>& GetLanguageTable() {
  static std::optional<std::vector<LanguageEntry>> table;
  static uint64_t built_under = 0;
  if (!table || built_under != FirmwareGeneration()) {
    table = BuildLanguageTable();
    built_under = FirmwareGeneration();
  }
  return *table;
}

}  // namespace kova::engine
