#include "board/volume_header.h"

#include "common/byte_reader.h"
#include "platform/efi/ffs.h"

namespace kova::board {

std::optional<uint64_t> VolumeLength(ByteView bytes, uint64_t limit) {
  const auto header = ByteReader(bytes).Read<efi::FirmwareVolumeHeader>();
  if (!header || header->signature != efi::kFirmwareVolumeSignature) return std::nullopt;
  const size_t header_length = header->header_length;
  if (header_length < sizeof(efi::FirmwareVolumeHeader) || header_length > bytes.size() || header_length % 2 != 0) {
    return std::nullopt;
  }
  uint16_t sum = 0;
  ByteReader words(bytes.first(header_length));
  while (const auto word = words.Read<uint16_t>()) sum = static_cast<uint16_t>(sum + *word);
  if (sum != 0) return std::nullopt;
  if (header->fv_length < header_length || header->fv_length > limit) return std::nullopt;
  return header->fv_length;
}

}  // namespace kova::board
