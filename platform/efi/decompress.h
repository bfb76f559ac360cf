#pragma once
// The firmware's decompressor for the standard compression of firmware files.

#include "platform/efi/base.h"

namespace kova::efi {

struct DecompressProtocol {
  static constexpr Guid kGuid = {0xD8117CFE, 0x94A6, 0x11D4, {0x9A, 0x3A, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};

  Status(EFIAPI* get_info)(DecompressProtocol* self, const void* source, uint32_t source_size,
                           uint32_t* destination_size, uint32_t* scratch_size);
  Status(EFIAPI* decompress)(DecompressProtocol* self, const void* source, uint32_t source_size, void* destination,
                             uint32_t destination_size, void* scratch, uint32_t scratch_size);
};
static_assert(sizeof(DecompressProtocol) == 16);

}  // namespace kova::efi
