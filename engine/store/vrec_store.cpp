#include "engine/store/vrec_store.h"

#include <cstring>

#include "common/byte_reader.h"

namespace kova::engine {
namespace {

using L = VrecLayout;

constexpr size_t kGuidSize = sizeof(efi::Guid);

}  // namespace

VrecStore::VrecStore(ByteView image, size_t first_offset) : image_(image), end_(image.size()) {
  first_ = first_offset <= end_ ? first_offset : end_;
  const auto found = First();
  if (found) {
    first_ = *found;
  } else if (!IsValid(first_)) {
    end_ = first_;
  }
}

std::optional<VrecStore::Header> VrecStore::ReadHeader(size_t record) const {
  if (record > end_ || end_ - record < L::kMinimumSize) return std::nullopt;
  ByteReader reader(image_.subspan(record, end_ - record));
  const auto signature = reader.Read<uint32_t>();
  const auto size = reader.Read<uint16_t>();
  const auto link = reader.ReadBytes(3);
  const auto attributes = reader.Read<uint8_t>();
  if (!signature || !size || !link || !attributes || *signature != L::kSignature) return std::nullopt;
  const uint32_t next = (*link)[0] | (*link)[1] << 8 | (*link)[2] << 16;
  return Header{*size, next, *attributes};
}

std::optional<size_t> VrecStore::NameLength(size_t record, const Header& header) const {
  const size_t name_offset = (header.attributes & L::kInlineGuid) ? L::kNameAfterGuid : L::kNameAfterIndex;
  if (name_offset > header.size) return std::nullopt;
  const uint8_t* name = image_.data() + record + name_offset;
  const size_t room = header.size - name_offset;
  const size_t unit = (header.attributes & L::kAsciiName) ? 1 : 2;
  for (size_t at = 0; at + unit <= room; at += unit) {
    if (name[at] == 0 && (unit == 1 || name[at + 1] == 0)) return at + unit;
  }
  return std::nullopt;
}

std::optional<VrecStore::Span> VrecStore::DataOf(size_t record, const Header& header) const {
  size_t offset = L::kDataOnlyDataOffset;
  if (!(header.attributes & L::kDataOnly)) {
    const auto name_length = NameLength(record, header);
    if (!name_length) return std::nullopt;
    offset = ((header.attributes & L::kInlineGuid) ? L::kNameAfterGuid : L::kNameAfterIndex) + *name_length;
  }
  size_t extended = 0;
  if (header.attributes & L::kExtendedHeader) {
    if (header.size < L::kDataOnlyDataOffset + 2) return std::nullopt;
    extended = LoadUnaligned<uint16_t>(image_.data() + record + header.size - 2);
    if (extended < L::kMinimumExtendedHeader) return std::nullopt;
  }
  if (offset > header.size || extended > header.size - offset) return std::nullopt;
  return Span{offset, header.size - extended - offset};
}

std::optional<efi::Guid> VrecStore::GuidOf(size_t record, const Header& header) const {
  if (header.attributes & L::kInlineGuid) {
    if (header.size < L::kNameAfterGuid) return std::nullopt;
    return LoadUnaligned<efi::Guid>(image_.data() + record + L::kInlineGuidOffset);
  }
  const size_t index = image_[record + L::kGuidIndexOffset];
  const size_t back = kGuidSize * (index + 1);
  if (back > image_.size()) return std::nullopt;
  return LoadUnaligned<efi::Guid>(image_.data() + image_.size() - back);
}

bool VrecStore::IsValid(size_t record) const {
  const auto header = ReadHeader(record);
  if (!header || header->attributes == L::kErased) return false;
  if (header->size == L::kErasedSize || header->size < L::kMinimumSize || header->size > end_ - record) return false;
  if (header->link != L::kNoLink && (header->link < header->size || header->link >= end_ - record)) return false;
  if (!DataOf(record, *header)) return false;
  if (!(header->attributes & L::kDataOnly) && !GuidOf(record, *header)) return false;
  if ((header->attributes & L::kExtendedHeader) && (header->attributes & L::kValid)) {
    const size_t extended = LoadUnaligned<uint16_t>(image_.data() + record + header->size - 2);
    const uint8_t extended_attributes = image_[record + header->size - extended];
    if (extended_attributes & L::kChecksum) {
      const uint8_t* bytes = image_.data() + record;
      uint8_t sum = bytes[4] + bytes[5] + bytes[9];
      for (size_t i = L::kGuidIndexOffset; i < header->size; ++i) sum += bytes[i];
      if (sum != 0) return false;
    }
  }
  return true;
}

bool VrecStore::IsUsable(size_t record) const {
  if (!IsValid(record)) return false;
  const uint8_t attributes = image_[record + 9];
  return (attributes & L::kValid) && !(attributes & L::kDataOnly);
}

std::optional<size_t> VrecStore::First() const {
  if (IsUsable(first_)) return first_;
  return Next(first_);
}

std::optional<size_t> VrecStore::Next(size_t record) const {
  for (;;) {
    // Records are stepped over by their size fields; a size that cannot be trusted ends the walk.
    const auto header = ReadHeader(record);
    size_t size = 0;
    if (header) {
      size = header->size;
    } else if (record <= end_ && end_ - record >= 6) {
      size = LoadUnaligned<uint16_t>(image_.data() + record + 4);
    }
    if (size == L::kErasedSize || size < L::kMinimumSize || size > end_ - record) return std::nullopt;
    record += size;
    if (IsUsable(record)) return record;
  }
}

bool VrecStore::Matches(size_t record, std::u16string_view name, const efi::Guid& guid) const {
  const auto header = ReadHeader(record);
  if (!header) return false;
  const auto length = NameLength(record, *header);
  if (!length) return false;
  const size_t name_offset = (header->attributes & L::kInlineGuid) ? L::kNameAfterGuid : L::kNameAfterIndex;
  const uint8_t* stored = image_.data() + record + name_offset;
  const bool ascii = header->attributes & L::kAsciiName;
  const size_t units = ascii ? *length : *length / 2;
  // The terminator is part of the comparison, so a longer or shorter name never matches.
  if (units != name.size() + 1) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t unit = ascii ? stored[i] : LoadUnaligned<char16_t>(stored + 2 * i);
    if (unit != name[i]) return false;
  }
  const auto stored_guid = GuidOf(record, *header);
  return stored_guid && *stored_guid == guid;
}

std::optional<size_t> VrecStore::Find(std::u16string_view name, const efi::Guid& guid) const {
  for (auto record = First(); record; record = Next(*record)) {
    if (Matches(*record, name, guid)) return record;
  }
  return std::nullopt;
}

std::optional<ByteView> VrecStore::LatestData(size_t record) const {
  if (!IsValid(record)) return std::nullopt;
  // Links only point forward (a link is at least its record's size), so the chain ends.
  for (;;) {
    const auto header = ReadHeader(record);
    if (header->link == L::kNoLink || !IsValid(record + header->link)) break;
    record += header->link;
  }
  const auto header = ReadHeader(record);
  const auto data = DataOf(record, *header);
  return image_.subspan(record + data->offset, data->size);
}

Result<ByteView> VrecStore::Lookup(std::u16string_view name, const efi::Guid& guid) const {
  const auto record = Find(name, guid);
  if (!record) return Status::kNotFound;
  const auto data = LatestData(*record);
  if (!data) return Status::kNotFound;
  return *data;
}

Status VrecStore::GetVariable(std::u16string_view name, const efi::Guid& guid, uint64_t* size, void* buffer) const {
  if (!size || (!buffer && *size != 0)) return Status::kInvalidParameter;
  const auto data = Lookup(name, guid);
  if (!data) return data.status();
  if (*size < data->size()) {
    *size = data->size();
    return Status::kBufferTooSmall;
  }
  if (!data->empty()) std::memcpy(buffer, data->data(), data->size());
  *size = data->size();
  return Status::kSuccess;
}

}  // namespace kova::engine
