#pragma once
// A reader of the firmware's variable-store records ("VREC"), for the defaults images that the firmware build puts
// into NVRAM. It works on the image's bytes alone and needs no runtime service. Every record is checked against the
// image before any of its fields is used: a damaged record is skipped, and a size field that cannot be trusted ends
// the walk.
//
// The image is records from its start and a table of GUIDs that grows downward from its end (GUID index 0 is the
// last 16 bytes). A record:
//   0-3 "VREC"   4-5 size (header included)   6-8 next link (24 bits, to the record that replaces the data)
//   9 attributes   10 GUID index, or 10-25 the GUID   then the name (ASCII or UCS-2, terminated)   then the data
//   last bytes: an extended header when flagged (first byte its attributes, last two bytes its size)

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/bytes.h"
#include "common/result.h"
#include "platform/efi/base.h"

namespace kova::engine {

struct VrecLayout {
  static constexpr uint32_t kSignature = 0x43455256;  // "VREC"
  static constexpr size_t kMinimumSize = 11;          // a size of 10 or less is invalid
  static constexpr uint16_t kErasedSize = 0xFFFF;
  static constexpr uint32_t kNoLink = 0xFFFFFF;
  static constexpr size_t kGuidIndexOffset = 10;
  static constexpr size_t kInlineGuidOffset = 10;
  static constexpr size_t kDataOnlyDataOffset = 10;
  static constexpr size_t kNameAfterIndex = 11;
  static constexpr size_t kNameAfterGuid = 26;
  static constexpr size_t kMinimumExtendedHeader = 3;

  // Attribute bits.
  static constexpr uint8_t kValid = 0x80;
  static constexpr uint8_t kExtendedHeader = 0x10;
  static constexpr uint8_t kDataOnly = 0x08;
  static constexpr uint8_t kInlineGuid = 0x04;
  static constexpr uint8_t kAsciiName = 0x02;
  static constexpr uint8_t kErased = 0xFF;
  // Extended attribute bits.
  static constexpr uint8_t kChecksum = 0x01;
};

class VrecStore {
 public:
  // The records start at `first_offset`; when no usable record is found from there and the record there is
  // invalid, the store is empty.
  explicit VrecStore(ByteView image, size_t first_offset = 0);

  // Positions of records in the image.
  bool IsValid(size_t record) const;
  std::optional<size_t> First() const;
  std::optional<size_t> Next(size_t record) const;
  // The first usable record named `name` with `guid`.
  std::optional<size_t> Find(std::u16string_view name, const efi::Guid& guid) const;
  // The data of the last valid record of the record's next-link chain.
  std::optional<ByteView> LatestData(size_t record) const;

  // The variable's current data, or EFI_NOT_FOUND.
  Result<ByteView> Lookup(std::u16string_view name, const efi::Guid& guid) const;

  // GetVariable's contract: EFI_INVALID_PARAMETER for a null size or a null buffer with a non-zero size,
  // EFI_NOT_FOUND, EFI_BUFFER_TOO_SMALL with the size set, or the data copied and its size returned.
  Status GetVariable(std::u16string_view name, const efi::Guid& guid, uint64_t* size, void* buffer) const;

  size_t end() const { return end_; }

 private:
  struct Header {
    uint16_t size;
    uint32_t link;
    uint8_t attributes;
  };
  std::optional<Header> ReadHeader(size_t record) const;
  // Where the record's data starts and how long it is; empty when its fields do not fit the record.
  struct Span {
    size_t offset;
    size_t size;
  };
  std::optional<Span> DataOf(size_t record, const Header& header) const;
  std::optional<size_t> NameLength(size_t record, const Header& header) const;
  std::optional<efi::Guid> GuidOf(size_t record, const Header& header) const;
  bool IsUsable(size_t record) const;
  bool Matches(size_t record, std::u16string_view name, const efi::Guid& guid) const;

  ByteView image_;
  size_t first_ = 0;
  size_t end_ = 0;
};

}  // namespace kova::engine
