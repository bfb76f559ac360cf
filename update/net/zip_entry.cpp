#include "update/net/zip_entry.h"

#include <zlib.h>

#include <algorithm>

#include "common/byte_reader.h"
#include "update/net/net_trace.h"

namespace kova::update {
namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr uint16_t kMethodDeflate = 8;
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDataDescriptor = 0x0008;  // sizes and CRC follow the data, not in the header

bool IsPlainNameCharacter(char c) {
  if (c >= 'a' && c <= 'z') return true;
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  return c == '.' || c == '_' || c == '-' || c == '+' || c == ' ' || c == '(' || c == ')';
}

}  // namespace

Result<ZipEntryHeader> ReadFirstZipEntry(ByteView zip) {
  ByteReader reader(zip);
  const auto signature = reader.Read<uint32_t>();
  if (!signature || *signature != kLocalHeaderSignature) return Status::kCompromisedData;
  const auto version = reader.Read<uint16_t>();
  const auto flags = reader.Read<uint16_t>();
  const auto method = reader.Read<uint16_t>();
  const auto time_and_date = reader.Read<uint32_t>();
  const auto crc = reader.Read<uint32_t>();
  const auto compressed_size = reader.Read<uint32_t>();
  const auto uncompressed_size = reader.Read<uint32_t>();
  const auto name_length = reader.Read<uint16_t>();
  const auto extra_length = reader.Read<uint16_t>();
  if (!version || !flags || !method || !time_and_date || !crc || !compressed_size || !uncompressed_size ||
      !name_length || !extra_length) {
    return Status::kCompromisedData;
  }
  if (*method != kMethodDeflate || (*flags & (kFlagEncrypted | kFlagDataDescriptor)) != 0) {
    return Status::kUnsupported;
  }
  if (*name_length == 0 || *uncompressed_size == 0 || *compressed_size == 0) return Status::kCompromisedData;
  if (*uncompressed_size > kMaxUnzippedSize) return Status::kBadBufferSize;
  const auto name = reader.ReadBytes(*name_length);
  if (!name || !reader.Skip(*extra_length)) return Status::kCompromisedData;
  const auto data = reader.ReadBytes(*compressed_size);
  if (!data) return Status::kCompromisedData;

  ZipEntryHeader entry;
  entry.name.assign(reinterpret_cast<const char*>(name->data()), name->size());
  entry.crc32 = *crc;
  entry.compressed = *data;
  entry.uncompressed_size = *uncompressed_size;
  return entry;
}

Status InflateZipEntry(const ZipEntryHeader& entry, MutableByteView out) {
  if (out.size() != entry.uncompressed_size) return Status::kBadBufferSize;
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return Status::kOutOfResources;
  stream.next_in = const_cast<Bytef*>(entry.compressed.data());
  stream.avail_in = static_cast<uInt>(entry.compressed.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_FINISH);
  const uint64_t produced = stream.total_out;
  inflateEnd(&stream);
  // The stream must end exactly where the header says the data ends, and its bytes must give the stored CRC.
  const uint32_t computed = Crc32Of(out.first(static_cast<size_t>(std::min<uint64_t>(produced, out.size()))));
  if (result == Z_STREAM_END && produced == out.size() && computed == entry.crc32) return Status::kSuccess;
  NetTrace("Check CRC32 error: %x != %x\n", entry.crc32, computed);
  return Status::kCrcError;
}

std::optional<std::u16string> UsbFileNameFor(std::string_view entry_name) {
  const size_t separator = entry_name.find_last_of("/\\");
  if (separator != std::string_view::npos) entry_name.remove_prefix(separator + 1);
  if (entry_name.size() <= 4 || entry_name.size() > kMaxUsbFileName) return std::nullopt;
  const std::string_view extension = entry_name.substr(entry_name.size() - 4);
  if (extension != ".cap" && extension != ".CAP") return std::nullopt;
  if (entry_name.front() == '.' || entry_name.front() == ' ') return std::nullopt;
  std::u16string name;
  for (const char c : entry_name) {
    if (!IsPlainNameCharacter(c)) return std::nullopt;
    name.push_back(static_cast<char16_t>(c));
  }
  return name;
}

uint32_t Crc32Of(ByteView bytes) {
  uLong crc = crc32(0, Z_NULL, 0);
  // zlib takes at most 4 GiB at a time; entries are far smaller, but the loop keeps that true for any caller.
  while (!bytes.empty()) {
    const size_t chunk = std::min<size_t>(bytes.size(), 1u << 30);
    crc = crc32(crc, bytes.data(), static_cast<uInt>(chunk));
    bytes = bytes.subspan(chunk);
  }
  return static_cast<uint32_t>(crc);
}

}  // namespace kova::update
