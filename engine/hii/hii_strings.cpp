#include "engine/hii/hii_strings.h"

#include <vector>

#include "common/wide_text.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/language_table.h"
#include "engine/hii/languages.h"
#include "platform/efi/guids.h"
#include "platform/pool.h"
#include "platform/protocol.h"
#include "platform/variable.h"

namespace kova::engine {
namespace {

constexpr size_t kLanguageListBuffer = 4096;
constexpr char kDefaultLanguageCode[] = "DEFAULT_LANGUAGE_CODE";

// A GetString call in the firmware's manner: `size` in bytes, answered with the size needed.
struct StringRequest {
  efi::HiiHandle package_list;
  efi::StringId id;
  uint64_t size = 0;
  char16_t* buffer = nullptr;
};

Status GetStringIn(const efi::HiiStringProtocol* strings, const std::string& language, StringRequest& request) {
  return strings->get_string(strings, language.c_str(), request.package_list, request.id, request.buffer, &request.size,
                             nullptr);
}

// Tries each supported language in turn while the firmware answers that the string lacks it.
Status GetStringInAnySupportedLanguage(const efi::HiiStringProtocol* strings, std::string_view supported,
                                       StringRequest& request) {
  Status status = Status::kNotFound;
  while (true) {
    const size_t end = supported.find(';');
    status = GetStringIn(strings, std::string(supported.substr(0, end)), request);
    if (status != Status::kInvalidLanguage || end == std::string_view::npos) return status;
    supported.remove_prefix(end + 1);
  }
}

// Both library fetches: the caller's code first, or without one PlatformLang as it is now.
Status GetStringWithFallbacks(std::optional<std::string_view> code, StringRequest& request) {
  const efi::HiiStringProtocol* strings = GetLibraryStringProtocol();
  if (!strings) return Status::kNotFound;
  const auto supported = GetSupportedLanguages(request.package_list);
  if (!supported) return Status::kNotFound;
  const std::string platform = GetPlatformLang(!code.has_value());
  const auto language = PickLanguage(*supported, {code.value_or(platform), platform, kEnglish, kEnglish, *supported});
  if (!language) return Status::kNotFound;
  const Status status = GetStringIn(strings, *language, request);
  if (status != Status::kInvalidLanguage) return status;
  return GetStringInAnySupportedLanguage(strings, *supported, request);
}

// Probes the size, then reads the string into a buffer of that size.
Result<std::u16string> ReadString(StringRequest request, std::optional<std::string_view> code) {
  request.size = 0;
  request.buffer = nullptr;
  Status status = GetStringWithFallbacks(code, request);
  if (status != Status::kBufferTooSmall) return IsError(status) ? status : Status::kNotFound;
  auto buffer = PoolBuffer::Allocate(request.size + sizeof(char16_t));
  if (!buffer) return Status::kOutOfResources;
  request.buffer = reinterpret_cast<char16_t*>(buffer->data());
  KOVA_TRY(GetStringWithFallbacks(code, request));
  std::u16string text(request.buffer, request.size / sizeof(char16_t));
  if (const size_t end = text.find(u'\0'); end != std::u16string::npos) text.resize(end);
  return text;
}

}  // namespace

Result<std::u16string> HiiGetStringForLanguage(efi::HiiHandle package_list, efi::StringId id,
                                               std::string_view language) {
  return ReadString({ResolvePackageList(package_list), id}, language);
}

Result<std::u16string> HiiGetString(efi::HiiHandle package_list, efi::StringId id) {
  return ReadString({ResolvePackageList(package_list), id}, std::nullopt);
}

std::optional<std::u16string> FetchHiiString(efi::HiiHandle package_list, efi::StringId id,
                                             std::optional<std::u16string_view> language) {
  if (IsError(LocateHiiProtocols())) return std::nullopt;
  std::string code;
  if (language) {
    code = WideToAscii(*language);
  } else if (!GetDisplayLanguage().empty()) {
    code = GetDisplayLanguage();
  } else {
    auto variable = ReadVariable(u"PlatformLang", efi::kGlobalVariableGuid);
    if (!variable) return std::nullopt;
    code.assign(variable->data.begin(), variable->data.end());
    if (const size_t end = code.find('\0'); end != std::string::npos) code.resize(end);
    SetDisplayLanguage(code);
  }
  StringRequest request{ResolvePackageList(package_list), id};

  // Some string services refuse a size probe without a buffer; they are asked again with an empty one.
  char16_t probe_buffer[1] = {u'\0'};
  bool probed_with_buffer = false;
  Status status = GetStringWithFallbacks(code, request);
  if (status == Status::kInvalidParameter) {
    request = {request.package_list, id, 0, probe_buffer};
    probed_with_buffer = true;
    status = GetStringWithFallbacks(code, request);
  }
  if (IsError(status) && status != Status::kBufferTooSmall && request.size == 0) {
    const efi::HiiStringProtocol* strings = GetHiiProtocols().string;
    for (const char* fallback : {kDefaultLanguageCode, "en-US"}) {
      request = {request.package_list, id, 0, nullptr};
      status = GetStringIn(strings, fallback, request);
      if (!IsError(status) || status == Status::kBufferTooSmall || request.size != 0) {
        code = fallback;
        break;
      }
    }
    if (request.size == 0) {
      if (probed_with_buffer) return std::u16string();
      return std::nullopt;
    }
  }
  auto text = ReadString({request.package_list, id}, code);
  if (!text) return std::nullopt;
  return std::move(*text);
}

efi::StringId SetHiiStringForLanguage(efi::HiiHandle package_list, efi::StringId id, std::u16string_view language,
                                      std::u16string_view text) {
  if (IsError(LocateHiiProtocols()) || text.data() == nullptr) return kNoString;
  const efi::HiiStringProtocol* strings = GetHiiProtocols().string;
  package_list = ResolvePackageList(package_list);
  const std::string code = WideToAscii(language);

  std::string supported(kLanguageListBuffer, '\0');
  uint64_t size = supported.size();
  Status status = strings->get_languages(strings, package_list, supported.data(), &size);
  if (status == Status::kBufferTooSmall) {
    supported.assign(size, '\0');
    status = strings->get_languages(strings, package_list, supported.data(), &size);
  }
  if (IsError(status)) return kNoString;
  supported.resize(supported.find('\0') == std::string::npos ? supported.size() : supported.find('\0'));
  if (supported.empty()) return kNoString;

  const auto target = LookUpLanguage(supported, code);
  if (!target) return kNoString;
  const std::u16string terminated(text);
  if (id == 0) {
    efi::StringId new_id = 0;
    status = strings->new_string(strings, package_list, &new_id, target->c_str(), nullptr, terminated.c_str(), nullptr);
    return IsError(status) ? kNoString : new_id;
  }
  status = strings->set_string(strings, package_list, id, target->c_str(), terminated.c_str(), nullptr);
  return IsError(status) ? kNoString : id;
}

efi::StringId SetStringAllLanguages(efi::HiiHandle package_list, efi::StringId id, std::u16string_view text) {
  for (const LanguageEntry& language : GetLanguageTable()) {
    const efi::StringId result = SetHiiStringForLanguage(package_list, id, language.wide_code, text);
    if (result != kNoString) id = result;
  }
  return id;
}

efi::StringId AddStringToLanguages(efi::HiiHandle package_list, std::u16string_view text,
                                   std::span<const std::u16string> languages) {
  if (languages.empty()) return kNoString;
  const efi::StringId first = SetHiiStringForLanguage(package_list, 0, languages[0], text);
  if (first == kNoString) return kNoString;
  efi::StringId id = first;
  size_t creator = 0;
  // Each pass over the languages starts again when one of them had to make the string anew; a language makes it
  // at most once, so the passes end.
  for (size_t pass = 0; pass <= languages.size(); ++pass) {
    bool restarted = false;
    for (size_t i = 0; i < languages.size(); ++i) {
      if (i == creator) continue;
      if (SetHiiStringForLanguage(package_list, id, languages[i], text) != kNoString) continue;
      const efi::StringId created = SetHiiStringForLanguage(package_list, 0, languages[i], text);
      if (created == kNoString) return first;
      id = created;
      creator = i;
      restarted = true;
      break;
    }
    if (!restarted) break;
  }
  return id;
}

efi::StringId AddStringToAllLanguages(efi::HiiHandle package_list, std::u16string_view text) {
  std::vector<std::u16string> languages;
  for (const LanguageEntry& language : GetLanguageTable()) languages.push_back(language.wide_code);
  return AddStringToLanguages(package_list, text, languages);
}

}  // namespace kova::engine
