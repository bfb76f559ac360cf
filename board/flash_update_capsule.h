#pragma once
// The board's firmware capsules: a signed header in front of the firmware volume that the flash chip receives.
// Layout (little-endian): 0 the capsule GUID, 16 the header size, 20 flags, 24 the file size, 28 the volume's offset
// (16 bits, 4096), 32 "KOVACAP1", 40 the model (32 bytes), 72 and 80 the two version parts (8 bytes each), 88 the
// date (16 bytes), 104 the volume size, 108 the signature size (256), 112 the signature: RSA PKCS#1 v1.5 with
// SHA-256 over the whole file, its signature bytes taken as zero. `tools/capsule.py` writes them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace kova::board {

inline constexpr size_t kCapsuleHeaderSize = 4096;
inline constexpr size_t kCapsuleSignatureOffset = 112;
inline constexpr size_t kCapsuleSignatureSize = 256;

// What a firmware says of itself: in a capsule's header, and in the identity file of its volume.
struct FirmwareIdentity {
  std::string model;
  std::string version_major;
  std::string version_minor;
  std::string date;
};

enum class CapsuleFault {
  kNone,
  kNotACapsule,   // no capsule of this board, or one whose sizes do not hold
  kOtherModel,    // made for another board
  kBadSignature,  // not signed with the board's key, or changed since
  kBadVolume,     // signed, but no volume of the right size behind the header
};

struct CapsuleCheck {
  CapsuleFault fault = CapsuleFault::kNotACapsule;
  FirmwareIdentity identity;
  ByteView file;    // as long as its header says
  ByteView volume;  // what the flash chip receives
};

// The public key that the board trusts: the big-endian modulus and exponent.
struct SigningKey {
  ByteView modulus;
  ByteView exponent;
};

// Judges the capsule that starts at `file`, which its caller has seen to hold as many bytes as its size field
// says; sizes beyond `limit` are refused before anything behind the header is read.
CapsuleCheck CheckCapsule(const uint8_t* file, size_t limit, std::string_view model, const SigningKey& key);

// The identity file among the files of a volume; empty when it has none.
std::optional<FirmwareIdentity> FindFirmwareIdentity(ByteView volume);

// The message for each fault, as the flash service reports it.
const char* CapsuleFaultText(CapsuleFault fault);

}  // namespace kova::board
