#include "post/policy/signature_lists.h"

#include <algorithm>
#include <iterator>

namespace kova::post {
namespace {

using efi::Guid;

// The types of list that a key variable may hold.

constexpr Guid kCertX509Sha256 = {0x3BD2A492, 0x96C0, 0x4079, {0xB4, 0x20, 0xFC, 0xF9, 0x8E, 0xF1, 0x03, 0xED}};
constexpr Guid kCertX509Sha384 = {0x7076876E, 0x80C2, 0x4EE6, {0xAA, 0xD2, 0x28, 0xB3, 0x49, 0xA6, 0x86, 0x5B}};
constexpr Guid kCertX509Sha512 = {0x446DBF63, 0x2502, 0x4CDA, {0xBC, 0xFA, 0x24, 0x65, 0xD2, 0xB0, 0xFE, 0x9D}};
constexpr Guid kCertRsa2048Sha256 = {0xE2B36190, 0x879B, 0x4A3D, {0xAD, 0x8D, 0xF2, 0xE7, 0xBB, 0xA3, 0x27, 0x84}};
constexpr Guid kCertRsa2048Sha1 = {0x67F8444F, 0x8743, 0x48F1, {0xA3, 0x28, 0x1E, 0xAA, 0xB8, 0x73, 0x60, 0x80}};
constexpr Guid kCertExternalManagement = {0x452E8CED, 0xDFFF, 0x4B8C, {0xAE, 0x01, 0x51, 0x18, 0x86, 0x2E, 0x68, 0x2C}};
constexpr Guid kKnownListTypes[] = {kCertX509Sha256,    kCertX509Sha384,  kCertX509Sha512,
                                    kCertSha256,        kCertX509,        kCertRsa2048,
                                    kCertRsa2048Sha256, kCertRsa2048Sha1, kCertExternalManagement};

}  // namespace

std::optional<SignatureListHeader> SignatureListAt(ByteView lists, size_t offset) {
  if (offset > lists.size() || lists.size() - offset < kSignatureListHeaderSize) return std::nullopt;
  return LoadUnaligned<SignatureListHeader>(lists.data() + offset);
}

Status ValidateSignatureLists(ByteView lists, size_t& count) {
  count = 0;
  if (lists.data() == nullptr || lists.empty() || lists.size() > kMaxSignatureListSize)
    return Status::kSecurityViolation;
  size_t offset = 0;
  size_t accepted = 0;
  // A remainder too short for a list header, or shorter than the list it starts, ends the walk.
  while (const auto header = SignatureListAt(lists, offset)) {
    const size_t remaining = lists.size() - offset;
    if (remaining < header->list_size) break;
    const bool known =
        std::find(std::begin(kKnownListTypes), std::end(kKnownListTypes), header->type) != std::end(kKnownListTypes);
    if (!known || header->list_size < kMinSignatureListSize || header->list_size > kMaxSignatureListSize ||
        header->header_size != 0 || header->signature_size < kSignatureOwnerSize) {
      return Status::kSecurityViolation;
    }
    count += (header->list_size - kSignatureListHeaderSize + header->signature_size - 1) / header->signature_size;
    ++accepted;
    if (remaining == header->list_size) break;
    offset += header->list_size;
  }
  return accepted > 0 ? Status::kSuccess : Status::kSecurityViolation;
}

}  // namespace kova::post
