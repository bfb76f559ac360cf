#pragma once
// The platform's hash service: a digest of a list of data elements with a named algorithm. The setup browser
// names the certificates it knows by their SHA-256 digests through it.

#include <cstddef>
#include <cstdint>

#include "platform/efi/base.h"

namespace kova::board {

inline constexpr efi::Guid kHashAlgorithmSha256 = {
    0x51AA59DE, 0xFDF2, 0x4EA3, {0xBC, 0x63, 0x87, 0x5F, 0xB7, 0x84, 0x2E, 0xE9}};
inline constexpr size_t kSha256DigestSize = 32;

struct HashDataElement {
  const uint8_t* data;
  uint64_t size;
};

struct HashServiceProtocol {
  static constexpr efi::Guid kGuid = {0x5F87BA17, 0x957D, 0x433D, {0x9E, 0x15, 0xC0, 0xE7, 0xC8, 0x79, 0x88, 0x99}};

  // The digest of the elements in order, into `digest` (kSha256DigestSize bytes for SHA-256). EFI_UNSUPPORTED for
  // an algorithm the service lacks.
  Status(EFIAPI* hash)(HashServiceProtocol* self, const efi::Guid* algorithm, uint64_t element_count,
                       const HashDataElement* elements, uint8_t* digest);
};

}  // namespace kova::board
