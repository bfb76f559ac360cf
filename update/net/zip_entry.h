#pragma once
// The firmware image inside the downloaded zip: the first local entry, deflated, checked by size and CRC-32.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/result.h"

namespace kova::update {

inline constexpr uint64_t kMaxUnzippedSize = 64ull << 20;
inline constexpr size_t kMaxUsbFileName = 127;

struct ZipEntryHeader {
  std::string name;  // as stored, possibly with folders
  uint32_t crc32 = 0;
  ByteView compressed;
  uint32_t uncompressed_size = 0;
};

// The first local header, held to the body: signature, deflate, sizes in the header, none of them 0.
Result<ZipEntryHeader> ReadFirstZipEntry(ByteView zip);

// Inflates the entry into `out`, which holds exactly its uncompressed size. kCrcError when the data is damaged.
Status InflateZipEntry(const ZipEntryHeader& entry, MutableByteView out);

// The name under which the entry may be written to a drive's root: its last component, at most 127 plain
// characters, ending in ".cap" or ".CAP". Empty for anything else, which is then not copied.
std::optional<std::u16string> UsbFileNameFor(std::string_view entry_name);

uint32_t Crc32Of(ByteView bytes);

}  // namespace kova::update
