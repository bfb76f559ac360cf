#pragma once
// Strings of HII package lists: fetched by id with a chain of language fallbacks, and written in one language or in
// every setup language. Wherever a package list is asked for, kOwnPackageList stands for the engine's own.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/efi/hii_package.h"

namespace kova::engine {

inline constexpr efi::StringId kNoString = 0xFFFF;

// The string in the language picked for `language`, then PlatformLang, then "en-US", then the package list's first
// language; EFI_NOT_FOUND without the String protocol, a language list or a pick.
Result<std::u16string> HiiGetStringForLanguage(efi::HiiHandle package_list, efi::StringId id,
                                               std::string_view language);

// The same in the language that "PlatformLang" holds now.
Result<std::u16string> HiiGetString(efi::HiiHandle package_list, efi::StringId id);

// The common string fetch: in `language` when one is given, else in the engine's display language (read from
// "PlatformLang" the first time); empty when the string cannot be had.
std::optional<std::u16string> FetchHiiString(efi::HiiHandle package_list, efi::StringId id,
                                             std::optional<std::u16string_view> language = std::nullopt);

// Writes the string in one language (id 0 makes a new string); the id, or kNoString when the package list lacks the
// language or the write fails.
efi::StringId SetHiiStringForLanguage(efi::HiiHandle package_list, efi::StringId id, std::u16string_view language,
                                      std::u16string_view text);

// Writes a run-time text under one id into every setup language, in table order. A language that the package list
// lacks keeps the id of the ones before.
efi::StringId SetStringAllLanguages(efi::HiiHandle package_list, efi::StringId id, std::u16string_view text);

// Makes a new string in every one of `languages`; kNoString when even the first fails.
efi::StringId AddStringToLanguages(efi::HiiHandle package_list, std::u16string_view text,
                                   std::span<const std::u16string> languages);

// The same over the setup languages.
efi::StringId AddStringToAllLanguages(efi::HiiHandle package_list, std::u16string_view text);

}  // namespace kova::engine
