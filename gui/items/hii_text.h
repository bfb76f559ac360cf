#pragma once
// SetHiiStringF: the one way by which a run-time text of the front end and the updater reaches a string package.
// The text is formatted into the run-time text buffer (at most 1023 characters; the rest is cut) and set under the
// id in every language that the package lists, in the package's order.

#include <cstddef>
#include <span>
#include <string_view>

#include "common/status.h"
#include "common/wide_format.h"
#include "platform/efi/hii_package.h"

namespace kova::gui {

inline constexpr size_t kRunTimeTextCharacters = 1023;

// The status of the first step that failed: locating the String protocol, reading the package's languages, or
// setting the string in one of them (the languages after it keep their old text).
Status SetHiiStringFormatted(efi::HiiHandle package, efi::StringId id, std::u16string_view format,
                             std::span<const FormatArg> args);

template <typename... Args>
Status SetHiiStringF(efi::HiiHandle package, efi::StringId id, std::u16string_view format, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
  return SetHiiStringFormatted(package, id, format, std::span<const FormatArg>(list, sizeof...(Args)));
}

}  // namespace kova::gui
