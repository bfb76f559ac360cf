/*
 * Formats a text once, asks the HII String protocol which languages the package lists, and writes
 * the text under the id in each of them. The first step that fails ends the work with its status.
 */
#include "gui/items/hii_text.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/hii/hii_protocols.h"

namespace kova::gui {

Status SetHiiStringFormatted(efi::HiiHandle package, efi::StringId id, std::u16string_view format,
                             std::span<const FormatArg> args) {
  std::array<char16_t, kRunTimeTextCharacters + 1> text{};
  if (FormatWide(text, format, args) < 0) return Status::kInvalidParameter;
  const efi::HiiStringProtocol* strings = engine::GetLibraryStringProtocol();
  if (strings == nullptr) return Status::kNotFound;
  package = engine::ResolvePackageList(package);

  // The size of the package's language list, asked with an empty buffer.
  char probe[1] = {};
  uint64_t size = 0;
  Status status = strings->get_languages(strings, package, probe, &size);
  if (status != Status::kBufferTooSmall) return status;
  std::string languages(size, '\0');
  status = strings->get_languages(strings, package, languages.data(), &size);
  if (IsError(status)) return status;
  // The size counts the terminator, so the list is cut at the first NUL; find gives npos when
  // there is none, and the minimum then keeps the full size.
  languages.resize(std::min<size_t>(languages.find('\0'), languages.size()));

  for (size_t start = 0; start < languages.size();) {
    const size_t end = std::min(languages.find(';', start), languages.size());
    const std::string code = languages.substr(start, end - start);
    // For "en-US;fr-FR" end is 5, then 11, so start goes 0, 6, 12 and the loop stops.
    start = end + 1;
    if (code.empty()) continue;
    status = strings->set_string(strings, package, id, code.c_str(), text.data(), nullptr);
    if (IsError(status)) return status;
  }
  return Status::kSuccess;
}

}  // namespace kova::gui
