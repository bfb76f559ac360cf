#pragma once
// A firmware image as the updater reads it: an optional capsule header in front, then firmware volumes with their
// files and sections, sections that hold others (GUID-defined and compressed ones) included. Every size is held
// to its container, nesting is bounded, and what an unpacked section holds lives as long as the unpacker.

#include <cstdint>
#include <optional>

#include "common/bytes.h"
#include "common/result.h"
#include "platform/efi/ffs.h"

namespace kova::update {

inline constexpr efi::Guid kCapsuleGuid = {
    0x4A3CA68B, 0x7723, 0x48FB, {0x80, 0x3D, 0x57, 0x8C, 0xC1, 0xFE, 0xC4, 0x4D}};
// The platform's flash driver, whose PE32 section every firmware image carries.
inline constexpr efi::Guid kFlashDriverFileGuid = {
    0x97AF1D95, 0x203C, 0x42DE, {0x8D, 0x6B, 0xD1, 0x3E, 0xB7, 0xE5, 0xA5, 0x5A}};

// Nothing unpacks beyond this, whatever a section claims.
inline constexpr uint32_t kMaxUnpackedSize = 64u << 20;
inline constexpr int kMaxNesting = 12;

// The capsule header of a file: bytes 24-27 its whole size, 28-29 where the image starts.
struct CapsuleHeader {
  uint32_t file_size;
  uint16_t image_offset;
};

// The header when the file starts with the capsule GUID and is long enough to hold its fields.
std::optional<CapsuleHeader> ReadCapsuleHeader(ByteView file);
// The image behind the capsule header; the whole file when it has none or when its size field is not the file's.
ByteView SkipCapsuleHeader(ByteView file);
// False for a file that is shorter than its capsule header says, which nobody may read as far as it claims.
bool CapsuleClaimFits(ByteView file);

// The bytes behind a section's header (4 bytes, or 8 for a section with the extended size); empty when malformed.
ByteView SectionData(ByteView section);

// Unpacks what sections hold: the platform's extraction of GUID-defined sections and its decompressors. What it
// returns stays valid while the unpacker lives.
class SectionUnpacker {
 public:
  virtual ~SectionUnpacker() = default;
  // The contents of a GUID-defined section (header included in `section`); an error when no extraction is known
  // for its GUID or the extraction's authentication test failed.
  virtual Result<ByteView> ExtractGuided(ByteView section) = 0;
  // A compression section's data after its type byte, unpacked to `unpacked_size` bytes (for LZMA the size from
  // its header).
  virtual Result<ByteView> Decompress(uint8_t compression_type, ByteView data, uint32_t unpacked_size) = 0;
};

struct FfsFile {
  efi::Guid name{};
  uint8_t type = 0;
  ByteView whole;
  ByteView contents;  // behind the 24-byte header, or the 32-byte one of a large file
};

// Finds files and sections in an image, into volumes inside files and into sections inside sections.
class ImageWalker {
 public:
  explicit ImageWalker(SectionUnpacker& unpacker) : unpacker_(unpacker) {}

  // The file with this name in any volume of the data (volumes start at a multiple of 4 KiB, or right after
  // another volume), or in a volume inside one of their files.
  Result<FfsFile> FindFfsFileInImage(ByteView data, const efi::Guid& name);
  // The first section of this type (header included): inside the named file, or, without a name, in the data as a
  // plain run of sections.
  Result<ByteView> FindFfsSection(ByteView data, const efi::Guid* file, uint8_t type);
  // The first section of this type inside a compression section.
  Result<ByteView> DecompressSection(ByteView section, uint8_t type);

 private:
  // Counts the nesting while a search goes deeper.
  class Deeper {
   public:
    explicit Deeper(int& depth) : depth_(depth) { ++depth_; }
    ~Deeper() { --depth_; }
    bool too_deep() const { return depth_ > kMaxNesting; }

   private:
    int& depth_;
  };

  Result<FfsFile> FindInVolume(ByteView volume, const efi::Guid& name);
  Result<ByteView> FindInSections(ByteView sections, uint8_t type);

  SectionUnpacker& unpacker_;
  int depth_ = 0;
};

}  // namespace kova::update
