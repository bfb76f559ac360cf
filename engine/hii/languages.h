#pragma once
// Language codes: the platform's language, the languages of a package list, and the choice of one of them for a
// request. Codes are ASCII and compare without regard to case, since drivers write "en-us" as often as "en-US".

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/efi/hii_package.h"

namespace kova::engine {

inline constexpr std::string_view kEnglish = "en-US";

// "PlatformLang", read when nothing is cached or when `force` is set; "en-US" when it cannot be read.
const std::string& GetPlatformLang(bool force);

// The ';'-separated language list of a package list, or empty when it has none or cannot be read.
std::optional<std::string> GetSupportedLanguages(efi::HiiHandle package_list);

// The supported entry chosen for the first request that matches one: a request matches an entry that it is a
// prefix of ("en" matches "en-US"), and a request with a region also matches an entry that agrees with it up to its
// first '-' (en-US matches en or en-GB), the last such entry winning. A request may itself be a ';'-list, which
// matches its own first entry.
std::optional<std::string> PickLanguage(std::string_view supported, std::initializer_list<std::string_view> requests);

// The supported entry for a code by RFC 4646 lookup: the code itself, then the code without its last '-' part, and
// so on.
std::optional<std::string> LookUpLanguage(std::string_view supported, std::string_view code);

// The language in which the engine shows its strings; empty until the first fetch reads it from "PlatformLang".
// A code longer than kMaxDisplayLanguage is not taken.
inline constexpr size_t kMaxDisplayLanguage = 39;
const std::string& GetDisplayLanguage();
bool SetDisplayLanguage(std::string_view code);

bool SameLanguageCode(std::string_view a, std::string_view b);

}  // namespace kova::engine
