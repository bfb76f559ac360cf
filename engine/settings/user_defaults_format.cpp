#include <algorithm>
#include <cstring>

#include "common/byte_reader.h"
#include "engine/settings/user_defaults.h"

namespace kova::engine {

Bytes EncodeUserDefaults(const std::vector<UserDefaultsRecord>& records) {
  Bytes image;
  AppendBytes(image, static_cast<uint32_t>(records.size()));
  for (const UserDefaultsRecord& record : records) {
    AppendBytes(image, record.index);
    AppendBytes(image, static_cast<uint16_t>(record.value.size()));
    AppendBytes(image, record.guid);
    Bytes name(UserDefaultsRecord::kNameBytes, 0);
    const size_t units = std::min(record.name.size(), UserDefaultsRecord::kNameBytes / 2 - 1);
    std::memcpy(name.data(), record.name.data(), units * 2);
    AppendBytes(image, ByteView(name));
    AppendBytes(image, ByteView(record.value));
  }
  return image;
}

std::vector<UserDefaultsRecord> ParseUserDefaults(ByteView image) {
  std::vector<UserDefaultsRecord> records;
  ByteReader reader(image);
  const auto count = reader.Read<uint32_t>();
  if (!count) return records;
  for (uint32_t i = 0; i < *count; ++i) {
    const auto index = reader.Read<uint32_t>();
    const auto size = reader.Read<uint16_t>();
    const auto guid = reader.Read<efi::Guid>();
    const auto name = reader.ReadBytes(UserDefaultsRecord::kNameBytes);
    if (!index || !size || !guid || !name) break;
    const auto value = reader.ReadBytes(*size);
    if (!value) break;
    UserDefaultsRecord record{*index, *guid, {}, Bytes(value->begin(), value->end())};
    for (size_t at = 0; at + 1 < name->size(); at += 2) {
      const char16_t unit = LoadUnaligned<char16_t>(&(*name)[at]);
      if (unit == 0) break;
      record.name.push_back(unit);
    }
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace kova::engine
