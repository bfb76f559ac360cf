#pragma once
// EFI_SIGNATURE_LIST, as the secure-boot key variables hold them: {signature type GUID, u32 list size, u32 header
// size, u32 signature size}, the header, then signatures that each start with a 16-byte owner GUID. The checks here
// read only inside the value they are given.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/bytes.h"
#include "common/status.h"
#include "platform/efi/base.h"

namespace kova::post {

inline constexpr efi::Guid kCertX509 = {0xA5C059A1, 0x94E4, 0x4AA7, {0x87, 0xB5, 0xAB, 0x15, 0x5C, 0x2B, 0xF0, 0x72}};
inline constexpr efi::Guid kCertRsa2048 = {
    0x3C5766E8, 0x269C, 0x4E34, {0xAA, 0x14, 0xED, 0x77, 0x6E, 0x85, 0xB3, 0xB6}};
inline constexpr efi::Guid kCertSha256 = {0xC1C41626, 0x504C, 0x4092, {0xAC, 0xA9, 0x41, 0xF9, 0x36, 0x93, 0x43, 0x28}};

inline constexpr size_t kSignatureListHeaderSize = 28;
inline constexpr size_t kSignatureOwnerSize = 16;
inline constexpr size_t kMinSignatureListSize = 45;
inline constexpr size_t kMaxSignatureListSize = 0x20000;

struct SignatureListHeader {
  efi::Guid type;
  uint32_t list_size;
  uint32_t header_size;
  uint32_t signature_size;
};
static_assert(sizeof(SignatureListHeader) == kSignatureListHeaderSize);

// The header of the list at `offset`, when a whole header lies there.
std::optional<SignatureListHeader> SignatureListAt(ByteView lists, size_t offset);

// Checks a variable of signature lists: each of a known type, 45 to 0x20000 bytes, with no header, and with
// signatures of at least 16 bytes (their owner). Counts the signatures into `count`. EFI_SECURITY_VIOLATION for an
// empty or too large buffer and for any refused list; the walk ends at a remainder too short for the next list.
Status ValidateSignatureLists(ByteView lists, size_t& count);

}  // namespace kova::post
