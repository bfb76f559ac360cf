#include "board/flash_update_capsule.h"

#include <bearssl_hash.h>
#include <bearssl_rsa.h>

#include <algorithm>
#include <array>

#include "common/byte_reader.h"

namespace kova::board {
namespace {

constexpr uint8_t kCapsuleGuid[16] = {0x8B, 0xA6, 0x3C, 0x4A, 0x23, 0x77, 0xFB, 0x48,
                                      0x80, 0x3D, 0x57, 0x8C, 0xC1, 0xFE, 0xC4, 0x4D};
constexpr uint8_t kIdentityFileGuid[16] = {0xA2, 0xE8, 0xB1, 0xC4, 0x37, 0x6F, 0x05, 0x4D,
                                           0x9A, 0x1C, 0x2E, 0x8B, 0x7D, 0x40, 0xF6, 0x15};
constexpr char kMagic[8] = {'K', 'O', 'V', 'A', 'C', 'A', 'P', '1'};
constexpr size_t kFixedFieldsEnd = kCapsuleSignatureOffset;
constexpr size_t kVolumeHeader = 72;
constexpr uint8_t kSectionRaw = 0x19;

// A NUL-padded text field; empty when it holds no terminator or anything but printable ASCII.
std::optional<std::string> FixedText(ByteView field) {
  const auto end = std::find(field.begin(), field.end(), 0);
  if (end == field.end()) return std::nullopt;
  std::string text(field.begin(), end);
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) return std::nullopt;
  return text;
}

bool SignatureHolds(ByteView file, ByteView signature, const SigningKey& key) {
  br_sha256_context context;
  br_sha256_init(&context);
  br_sha256_update(&context, file.data(), kCapsuleSignatureOffset);
  const std::array<uint8_t, kCapsuleSignatureSize> zero{};
  br_sha256_update(&context, zero.data(), zero.size());
  const ByteView rest = file.subspan(kCapsuleSignatureOffset + kCapsuleSignatureSize);
  br_sha256_update(&context, rest.data(), rest.size());
  uint8_t digest[br_sha256_SIZE];
  br_sha256_out(&context, digest);

  br_rsa_public_key public_key{const_cast<uint8_t*>(key.modulus.data()), key.modulus.size(),
                               const_cast<uint8_t*>(key.exponent.data()), key.exponent.size()};
  uint8_t signed_digest[br_sha256_SIZE];
  if (br_rsa_i31_pkcs1_vrfy(signature.data(), signature.size(), BR_HASH_OID_SHA256, sizeof(signed_digest), &public_key,
                            signed_digest) != 1) {
    return false;
  }
  return std::equal(std::begin(digest), std::end(digest), std::begin(signed_digest));
}

bool IsVolumeOfLength(ByteView volume) {
  if (volume.size() < kVolumeHeader) return false;
  const char signature[4] = {'_', 'F', 'V', 'H'};
  return std::equal(std::begin(signature), std::end(signature), volume.begin() + 40) &&
         LoadUnaligned<uint64_t>(volume.data() + 32) == volume.size();
}

}  // namespace

CapsuleCheck CheckCapsule(const uint8_t* file, size_t limit, std::string_view model, const SigningKey& key) {
  CapsuleCheck check;
  if (file == nullptr || limit < kCapsuleHeaderSize) return check;
  // The fixed fields first: only they say how much there is to read.
  ByteReader header(file, kFixedFieldsEnd);
  const auto guid = header.ReadBytes(16);
  header.Skip(8);
  const auto file_size = header.Read<uint32_t>();
  const auto offset = header.Read<uint16_t>();
  header.Skip(2);
  const auto magic = header.ReadBytes(8);
  if (!guid || !std::equal(guid->begin(), guid->end(), std::begin(kCapsuleGuid)) || !magic ||
      !std::equal(magic->begin(), magic->end(), std::begin(kMagic)) || !file_size || *offset != kCapsuleHeaderSize ||
      *file_size > limit || *file_size <= kCapsuleHeaderSize) {
    return check;
  }
  const auto model_text = FixedText(*header.ReadBytes(32));
  const auto major = FixedText(*header.ReadBytes(8));
  const auto minor = FixedText(*header.ReadBytes(8));
  const auto date = FixedText(*header.ReadBytes(16));
  const auto volume_size = header.Read<uint32_t>();
  const auto signature_size = header.Read<uint32_t>();
  if (!model_text || !major || !minor || !date || *signature_size != kCapsuleSignatureSize) return check;

  check.file = ByteView(file, *file_size);
  check.identity = {*model_text, *major, *minor, *date};
  if (*model_text != model) {
    check.fault = CapsuleFault::kOtherModel;
    return check;
  }
  if (!SignatureHolds(check.file, check.file.subspan(kCapsuleSignatureOffset, kCapsuleSignatureSize), key)) {
    check.fault = CapsuleFault::kBadSignature;
    return check;
  }
  check.volume = check.file.subspan(kCapsuleHeaderSize);
  if (*volume_size != check.volume.size() || !IsVolumeOfLength(check.volume)) {
    check.fault = CapsuleFault::kBadVolume;
    return check;
  }
  check.fault = CapsuleFault::kNone;
  return check;
}

std::optional<FirmwareIdentity> FindFirmwareIdentity(ByteView volume) {
  if (!IsVolumeOfLength(volume)) return std::nullopt;
  const size_t header = LoadUnaligned<uint16_t>(volume.data() + 48);
  for (size_t offset = (header + 7) & ~size_t{7}; offset + 24 <= volume.size();) {
    const ByteView file = volume.subspan(offset);
    if (file[23] == 0xFF) break;
    const size_t size = file[20] | file[21] << 8 | file[22] << 16;
    if (size < 24 || size > file.size()) break;
    if (std::equal(std::begin(kIdentityFileGuid), std::end(kIdentityFileGuid), file.begin())) {
      const ByteView section = file.subspan(24, size - 24);
      if (section.size() < 4 || section[3] != kSectionRaw) return std::nullopt;
      const size_t section_size = section[0] | section[1] << 8 | section[2] << 16;
      if (section_size < 4 || section_size > section.size()) return std::nullopt;
      ByteView text = section.subspan(4, section_size - 4);
      std::string parts[4];
      for (std::string& part : parts) {
        const auto end = std::find(text.begin(), text.end(), 0);
        if (end == text.end()) return std::nullopt;
        part.assign(text.begin(), end);
        text = text.subspan(end - text.begin() + 1);
      }
      return FirmwareIdentity{parts[0], parts[1], parts[2], parts[3]};
    }
    offset += (size + 7) & ~size_t{7};
  }
  return std::nullopt;
}

const char* CapsuleFaultText(CapsuleFault fault) {
  switch (fault) {
    case CapsuleFault::kNone:
      return "";
    case CapsuleFault::kNotACapsule:
      return "The file is no firmware capsule of this board.";
    case CapsuleFault::kOtherModel:
      return "The firmware is made for another board.";
    case CapsuleFault::kBadSignature:
      return "The firmware's signature does not verify.";
    case CapsuleFault::kBadVolume:
      return "The firmware holds no volume of the size it names.";
  }
  return "";
}

}  // namespace kova::board
