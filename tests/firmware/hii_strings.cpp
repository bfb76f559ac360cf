// String packages and the HII String protocol.

#include <algorithm>
#include <cstring>

#include "common/byte_reader.h"
#include "tests/firmware/hii.h"
#include "tests/firmware/pool.h"

namespace kova::test {
namespace {

namespace sb = efi::string_block;

std::optional<std::u16string> ReadUcs2(ByteReader& reader) {
  std::u16string text;
  for (;;) {
    const auto c = reader.Read<uint16_t>();
    if (!c) return std::nullopt;
    if (*c == 0) return text;
    text.push_back(static_cast<char16_t>(*c));
  }
}

// The strings of the packages here are ASCII when they use SCSU; other SCSU bytes are taken as Latin-1.
std::optional<std::u16string> ReadScsu(ByteReader& reader) {
  std::u16string text;
  for (;;) {
    const auto c = reader.Read<uint8_t>();
    if (!c) return std::nullopt;
    if (*c == 0) return text;
    text.push_back(static_cast<char16_t>(*c));
  }
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
         });
}

std::string_view PrimaryOf(std::string_view language) { return language.substr(0, language.find(';')); }

}  // namespace

std::optional<StringTable> ParseStringPackage(ByteView package) {
  ByteReader reader(package);
  const auto header = reader.Read<efi::HiiStringPackageHeader>();
  if (!header || header->header.type != efi::hii_package::kStrings || header->header.Length() != package.size() ||
      header->header_size < sizeof(efi::HiiStringPackageHeader) || header->header_size > package.size() ||
      header->string_info_offset < header->header_size || header->string_info_offset > package.size()) {
    return std::nullopt;
  }
  StringTable table;
  table.language_name = header->language_name;
  auto language =
      reader.At(sizeof(efi::HiiStringPackageHeader), header->header_size - sizeof(efi::HiiStringPackageHeader));
  if (!language) return std::nullopt;
  for (auto c = language->Read<char>(); c && *c != 0; c = language->Read<char>()) table.language.push_back(*c);

  auto blocks = reader.From(header->string_info_offset);
  if (!blocks) return std::nullopt;
  uint32_t id = 1;
  const auto add = [&](std::optional<std::u16string> text) {
    if (!text || id > 0xFFFF) return false;
    table.strings[static_cast<efi::StringId>(id++)] = std::move(*text);
    return true;
  };
  for (;;) {
    const auto type = blocks->Read<uint8_t>();
    if (!type) return std::nullopt;
    switch (*type) {
      case sb::kEnd:
        return table;
      case sb::kStringUcs2:
        if (!add(ReadUcs2(*blocks))) return std::nullopt;
        break;
      case sb::kStringUcs2Font:
        if (!blocks->Skip(1) || !add(ReadUcs2(*blocks))) return std::nullopt;
        break;
      case sb::kStringsUcs2:
      case sb::kStringsUcs2Font: {
        if (*type == sb::kStringsUcs2Font && !blocks->Skip(1)) return std::nullopt;
        const auto count = blocks->Read<uint16_t>();
        if (!count) return std::nullopt;
        for (uint16_t i = 0; i < *count; ++i) {
          if (!add(ReadUcs2(*blocks))) return std::nullopt;
        }
        break;
      }
      case sb::kStringScsu:
        if (!add(ReadScsu(*blocks))) return std::nullopt;
        break;
      case sb::kStringScsuFont:
        if (!blocks->Skip(1) || !add(ReadScsu(*blocks))) return std::nullopt;
        break;
      case sb::kStringsScsu:
      case sb::kStringsScsuFont: {
        if (*type == sb::kStringsScsuFont && !blocks->Skip(1)) return std::nullopt;
        const auto count = blocks->Read<uint16_t>();
        if (!count) return std::nullopt;
        for (uint16_t i = 0; i < *count; ++i) {
          if (!add(ReadScsu(*blocks))) return std::nullopt;
        }
        break;
      }
      case sb::kDuplicate: {
        const auto original = blocks->Read<uint16_t>();
        if (!original) return std::nullopt;
        const auto found = table.strings.find(*original);
        if (!add(found == table.strings.end() ? std::u16string() : found->second)) return std::nullopt;
        break;
      }
      case sb::kSkip1: {
        const auto count = blocks->Read<uint8_t>();
        if (!count) return std::nullopt;
        id += *count;
        break;
      }
      case sb::kSkip2: {
        const auto count = blocks->Read<uint16_t>();
        if (!count) return std::nullopt;
        id += *count;
        break;
      }
      case sb::kExt1: {
        const auto kind = blocks->Read<uint8_t>();
        const auto length = blocks->Read<uint8_t>();
        if (!kind || !length || *length < 3 || !blocks->Skip(*length - 3u)) return std::nullopt;
        break;
      }
      case sb::kExt2: {
        const auto kind = blocks->Read<uint8_t>();
        const auto length = blocks->Read<uint16_t>();
        if (!kind || !length || *length < 4 || !blocks->Skip(*length - 4u)) return std::nullopt;
        break;
      }
      case sb::kExt4: {
        const auto kind = blocks->Read<uint8_t>();
        const auto length = blocks->Read<uint32_t>();
        if (!kind || !length || *length < 6 || !blocks->Skip(*length - 6u)) return std::nullopt;
        break;
      }
      default:
        return std::nullopt;
    }
  }
}

Bytes MakeStringPackage(const StringTable& table) {
  Bytes package(sizeof(efi::HiiStringPackageHeader));
  for (const char c : table.language) package.push_back(static_cast<uint8_t>(c));
  package.push_back(0);
  const uint32_t header_size = static_cast<uint32_t>(package.size());
  efi::StringId next = 1;
  for (const auto& [id, text] : table.strings) {
    uint32_t gap = id - next;
    while (gap > 0) {
      const uint16_t skip = static_cast<uint16_t>(std::min<uint32_t>(gap, 0xFFFF));
      package.push_back(sb::kSkip2);
      AppendBytes(package, skip);
      gap -= skip;
    }
    package.push_back(sb::kStringUcs2);
    for (const char16_t c : text) AppendBytes(package, static_cast<uint16_t>(c));
    AppendBytes(package, uint16_t{0});
    next = static_cast<efi::StringId>(id + 1);
  }
  package.push_back(sb::kEnd);
  efi::HiiStringPackageHeader header{};
  header.header = efi::HiiPackageHeader::Make(static_cast<uint32_t>(package.size()), efi::hii_package::kStrings);
  header.header_size = header_size;
  header.string_info_offset = header_size;
  header.language_name = table.language_name;
  std::memcpy(package.data(), &header, sizeof(header));
  return package;
}

Bytes MakeStringPackage(std::string_view language, const std::vector<std::u16string>& strings,
                        efi::StringId language_name) {
  StringTable table;
  table.language = std::string(language);
  table.language_name = language_name;
  for (size_t i = 0; i < strings.size(); ++i) {
    if (!strings[i].empty()) table.strings[static_cast<efi::StringId>(i + 1)] = strings[i];
  }
  return MakeStringPackage(table);
}

Bytes MakePackageList(const efi::Guid& guid, const std::vector<Bytes>& packages) {
  Bytes list(sizeof(efi::HiiPackageListHeader));
  for (const auto& package : packages) AppendBytes(list, ByteView(package));
  AppendBytes(list, efi::HiiPackageHeader::Make(4, efi::hii_package::kEnd));
  const efi::HiiPackageListHeader header{guid, static_cast<uint32_t>(list.size())};
  std::memcpy(list.data(), &header, sizeof(header));
  return list;
}

StringTable* Hii::FindStrings(PackageList& list, std::string_view language) {
  for (auto& package : list.packages) {
    if (package.strings && EqualsIgnoringCase(PrimaryOf(package.strings->language), PrimaryOf(language))) {
      return &*package.strings;
    }
  }
  return nullptr;
}

std::optional<std::u16string> Hii::String(efi::HiiHandle handle, efi::StringId id, std::string_view language) const {
  auto* list = const_cast<Hii*>(this)->Find(handle);
  if (list == nullptr) return std::nullopt;
  const StringTable* table = const_cast<Hii*>(this)->FindStrings(*list, language);
  if (table == nullptr) return std::nullopt;
  const auto found = table->strings.find(id);
  if (found == table->strings.end()) return std::nullopt;
  return found->second;
}

Status Hii::NewString(efi::HiiHandle handle, efi::StringId* id, const char* language,
                      const efi::Char16* /*language_name*/, const efi::Char16* string) {
  if (id == nullptr || language == nullptr || string == nullptr) return Status::kInvalidParameter;
  PackageList* list = Find(handle);
  if (list == nullptr) return Status::kNotFound;
  efi::StringId last = 0;
  for (const auto& package : list->packages) {
    if (package.strings && !package.strings->strings.empty()) {
      last = std::max(last, package.strings->strings.rbegin()->first);
    }
  }
  if (last == 0xFFFF) return Status::kOutOfResources;
  const efi::StringId new_id = static_cast<efi::StringId>(last + 1);
  if (FindStrings(*list, language) == nullptr) {
    // A language the list lacks gets a package of its own.
    Package package{efi::hii_package::kStrings, {}, StringTable{language, 0, {}}};
    list->packages.push_back(std::move(package));
  }
  // The new id exists in every language of the list, so that no language has a hole where another has text.
  for (auto& package : list->packages) {
    if (!package.strings) continue;
    package.strings->strings[new_id] = string;
    package.bytes = MakeStringPackage(*package.strings);
  }
  *id = new_id;
  return Status::kSuccess;
}

Status Hii::GetString(const char* language, efi::HiiHandle handle, efi::StringId id, efi::Char16* string,
                      uint64_t* size) {
  if (language == nullptr || size == nullptr || id == 0) return Status::kInvalidParameter;
  if (string == nullptr && *size != 0) return Status::kInvalidParameter;
  PackageList* list = Find(handle);
  if (list == nullptr) return Status::kNotFound;
  const StringTable* table = FindStrings(*list, language);
  if (table == nullptr) return Status::kInvalidLanguage;
  const auto found = table->strings.find(id);
  if (found == table->strings.end()) return Status::kNotFound;
  const uint64_t needed = (found->second.size() + 1) * sizeof(efi::Char16);
  if (*size < needed) {
    *size = needed;
    return Status::kBufferTooSmall;
  }
  // NOLINTNEXTLINE(clang-analyzer-core.NonNullParamChecker): a size of one or more passed the null check above
  std::memcpy(string, found->second.c_str(), needed);
  *size = needed;
  return Status::kSuccess;
}

Status Hii::SetString(efi::HiiHandle handle, efi::StringId id, const char* language, const efi::Char16* string) {
  if (language == nullptr || string == nullptr || id == 0) return Status::kInvalidParameter;
  PackageList* list = Find(handle);
  if (list == nullptr) return Status::kNotFound;
  for (auto& package : list->packages) {
    if (!package.strings || !EqualsIgnoringCase(PrimaryOf(package.strings->language), PrimaryOf(language))) continue;
    const auto found = package.strings->strings.find(id);
    if (found == package.strings->strings.end()) return Status::kNotFound;
    found->second = string;
    package.bytes = MakeStringPackage(*package.strings);
    return Status::kSuccess;
  }
  return Status::kNotFound;
}

Status Hii::GetLanguages(efi::HiiHandle handle, char* languages, uint64_t* size) {
  if (size == nullptr || (languages == nullptr && *size != 0)) return Status::kInvalidParameter;
  PackageList* list = Find(handle);
  if (list == nullptr) return Status::kNotFound;
  std::string joined;
  for (const auto& package : list->packages) {
    if (!package.strings) continue;
    if (!joined.empty()) joined.push_back(';');
    joined += PrimaryOf(package.strings->language);
  }
  const uint64_t needed = joined.size() + 1;
  if (*size < needed) {
    *size = needed;
    return Status::kBufferTooSmall;
  }
  // NOLINTNEXTLINE(clang-analyzer-core.NonNullParamChecker): a size of one or more passed the null check above
  std::memcpy(languages, joined.c_str(), needed);
  *size = needed;
  return Status::kSuccess;
}

Status Hii::GetSecondaryLanguages(efi::HiiHandle handle, const char* primary, char* languages, uint64_t* size) {
  if (primary == nullptr || size == nullptr || (languages == nullptr && *size != 0)) {
    return Status::kInvalidParameter;
  }
  PackageList* list = Find(handle);
  if (list == nullptr) return Status::kNotFound;
  const StringTable* table = FindStrings(*list, primary);
  if (table == nullptr) return Status::kInvalidLanguage;
  const size_t separator = table->language.find(';');
  const std::string secondary = separator == std::string::npos ? std::string() : table->language.substr(separator + 1);
  const uint64_t needed = secondary.size() + 1;
  if (*size < needed) {
    *size = needed;
    return Status::kBufferTooSmall;
  }
  // NOLINTNEXTLINE(clang-analyzer-core.NonNullParamChecker): a size of one or more passed the null check above
  std::memcpy(languages, secondary.c_str(), needed);
  *size = needed;
  return Status::kSuccess;
}

}  // namespace kova::test
