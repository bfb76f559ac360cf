#include "engine/hii/languages.h"

#include <vector>

#include "engine/hii/hii_protocols.h"
#include "platform/efi/guids.h"
#include "platform/firmware.h"
#include "platform/variable.h"

namespace kova::engine {
namespace {

std::string PlatformLangCache;
uint64_t PlatformLangReadUnder = 0;
std::string DisplayLanguage;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Splits a ';'-list into its entries.
std::vector<std::string_view> Entries(std::string_view list) {
  std::vector<std::string_view> entries;
  while (!list.empty()) {
    const size_t end = list.find(';');
    entries.push_back(list.substr(0, end));
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return entries;
}

enum class Match { kNone, kThroughRegion, kWhole };

Match Compare(std::string_view request, std::string_view entry) {
  bool hyphen = false;
  size_t i = 0;
  for (;; ++i) {
    const bool request_ended = i >= request.size() || request[i] == ';' || request[i] == '\0';
    if (!request_ended && request[i] == '-') hyphen = true;
    if (request_ended || i >= entry.size() || Lower(request[i]) != Lower(entry[i])) break;
  }
  if (i == 0) return Match::kNone;
  if (i >= request.size() || request[i] == ';' || request[i] == '\0') return Match::kWhole;
  return hyphen ? Match::kThroughRegion : Match::kNone;
}

std::string ReadAsciiVariable(std::u16string_view name) {
  auto variable = ReadVariable(name, efi::kGlobalVariableGuid);
  if (!variable) return {};
  std::string text(variable->data.begin(), variable->data.end());
  if (const size_t end = text.find('\0'); end != std::string::npos) text.resize(end);
  return text;
}

}  // namespace

bool SameLanguageCode(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

const std::string& GetPlatformLang(bool force) {
  if (PlatformLangCache.empty() || force || PlatformLangReadUnder != FirmwareGeneration()) {
    PlatformLangCache = ReadAsciiVariable(u"PlatformLang");
    PlatformLangReadUnder = FirmwareGeneration();
    if (PlatformLangCache.empty()) PlatformLangCache = kEnglish;
  }
  return PlatformLangCache;
}

std::optional<std::string> GetSupportedLanguages(efi::HiiHandle package_list) {
  const efi::HiiStringProtocol* strings = GetLibraryStringProtocol();
  if (!strings) return std::nullopt;
  uint64_t size = 0;
  if (strings->get_languages(strings, package_list, nullptr, &size) != Status::kBufferTooSmall || size == 0) {
    return std::nullopt;
  }
  std::string languages(size, '\0');
  if (IsError(strings->get_languages(strings, package_list, languages.data(), &size))) return std::nullopt;
  if (const size_t end = languages.find('\0'); end != std::string::npos) languages.resize(end);
  if (languages.empty()) return std::nullopt;
  return languages;
}

std::optional<std::string> PickLanguage(std::string_view supported, std::initializer_list<std::string_view> requests) {
  const auto entries = Entries(supported);
  for (const std::string_view request : requests) {
    std::optional<std::string_view> chosen;
    for (const std::string_view entry : entries) {
      const Match match = Compare(request, entry);
      if (match == Match::kNone) continue;
      chosen = entry;
      if (match == Match::kWhole) break;
    }
    if (chosen) return std::string(*chosen);
  }
  return std::nullopt;
}

std::optional<std::string> LookUpLanguage(std::string_view supported, std::string_view code) {
  const auto entries = Entries(supported);
  while (!code.empty()) {
    for (const std::string_view entry : entries) {
      if (SameLanguageCode(entry, code)) return std::string(entry);
    }
    const size_t hyphen = code.rfind('-');
    if (hyphen == std::string_view::npos) break;
    code = code.substr(0, hyphen);
  }
  return std::nullopt;
}

const std::string& GetDisplayLanguage() { return DisplayLanguage; }

bool SetDisplayLanguage(std::string_view code) {
  if (code.size() > kMaxDisplayLanguage) return false;
  DisplayLanguage = code;
  return true;
}

}  // namespace kova::engine
