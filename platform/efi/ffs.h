#pragma once
// The firmware file system: a volume header with its block map, files (8-byte aligned, each with a GUID, a type and
// a 24-bit or, for large files, 64-bit size) and sections inside files (4-byte aligned). All byte-packed.

#include "platform/efi/base.h"

namespace kova::efi {

inline constexpr Guid kFirmwareFileSystem2Guid = {
    0x8C8CE578, 0x8A3D, 0x4F1C, {0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3}};
inline constexpr Guid kFirmwareFileSystem3Guid = {
    0x5473C07A, 0x3DCB, 0x4DCA, {0xBD, 0x6F, 0x1E, 0x96, 0x89, 0xE7, 0x34, 0x9A}};

inline constexpr uint32_t kFirmwareVolumeSignature = 0x4856465F;  // "_FVH"
inline constexpr uint8_t kFirmwareVolumeRevision = 2;

// Volume attributes (the "FVB2" bits), shared by the volume header and the block protocol.
namespace fvb2 {
inline constexpr uint32_t kReadDisabledCap = 0x00000001;
inline constexpr uint32_t kReadEnabledCap = 0x00000002;
inline constexpr uint32_t kReadStatus = 0x00000004;
inline constexpr uint32_t kWriteDisabledCap = 0x00000008;
inline constexpr uint32_t kWriteEnabledCap = 0x00000010;
inline constexpr uint32_t kWriteStatus = 0x00000020;
inline constexpr uint32_t kLockCap = 0x00000040;
inline constexpr uint32_t kLockStatus = 0x00000080;
inline constexpr uint32_t kStickyWrite = 0x00000200;
inline constexpr uint32_t kMemoryMapped = 0x00000400;
inline constexpr uint32_t kErasePolarity = 0x00000800;
inline constexpr uint32_t kReadLockCap = 0x00001000;
inline constexpr uint32_t kReadLockStatus = 0x00002000;
inline constexpr uint32_t kWriteLockCap = 0x00004000;
inline constexpr uint32_t kWriteLockStatus = 0x00008000;
inline constexpr uint32_t kAlignmentMask = 0x001F0000;  // log2 of the alignment, shifted by 16
inline constexpr uint32_t kWeakAlignment = 0x80000000;
}  // namespace fvb2

#pragma pack(push, 1)

struct FvBlockMapEntry {
  uint32_t num_blocks;
  uint32_t length;
};
static_assert(sizeof(FvBlockMapEntry) == 8);

// The block map follows, ended by a {0, 0} entry; header_length covers it. The checksum makes the 16-bit words of
// the whole header sum to 0.
struct FirmwareVolumeHeader {
  uint8_t zero_vector[16];
  Guid file_system_guid;
  uint64_t fv_length;
  uint32_t signature;
  uint32_t attributes;
  uint16_t header_length;
  uint16_t checksum;
  uint16_t ext_header_offset;  // 0 when there is no extended header
  uint8_t reserved;
  uint8_t revision;
};
static_assert(sizeof(FirmwareVolumeHeader) == 56);
static_assert(offsetof(FirmwareVolumeHeader, fv_length) == 32 && offsetof(FirmwareVolumeHeader, signature) == 40);

struct FirmwareVolumeExtHeader {
  Guid fv_name;
  uint32_t ext_header_size;
};
static_assert(sizeof(FirmwareVolumeExtHeader) == 20);

struct FirmwareVolumeExtEntry {
  uint16_t ext_entry_size;
  uint16_t ext_entry_type;
};
static_assert(sizeof(FirmwareVolumeExtEntry) == 4);

namespace fv_file {
inline constexpr uint8_t kAll = 0x00;
inline constexpr uint8_t kRaw = 0x01;
inline constexpr uint8_t kFreeform = 0x02;
inline constexpr uint8_t kSecurityCore = 0x03;
inline constexpr uint8_t kPeiCore = 0x04;
inline constexpr uint8_t kDxeCore = 0x05;
inline constexpr uint8_t kPeim = 0x06;
inline constexpr uint8_t kDriver = 0x07;
inline constexpr uint8_t kCombinedPeimDriver = 0x08;
inline constexpr uint8_t kApplication = 0x09;
inline constexpr uint8_t kMm = 0x0A;
inline constexpr uint8_t kFirmwareVolumeImage = 0x0B;
inline constexpr uint8_t kCombinedMmDxe = 0x0C;
inline constexpr uint8_t kMmCore = 0x0D;
inline constexpr uint8_t kMmStandalone = 0x0E;
inline constexpr uint8_t kMmCoreStandalone = 0x0F;
inline constexpr uint8_t kOemMin = 0xC0;
inline constexpr uint8_t kOemMax = 0xDF;
inline constexpr uint8_t kDebugMin = 0xE0;
inline constexpr uint8_t kDebugMax = 0xEF;
inline constexpr uint8_t kFfsPad = 0xF0;
}  // namespace fv_file

// File attributes.
inline constexpr uint8_t kFfsAttribLargeFile = 0x01;
inline constexpr uint8_t kFfsAttribDataAlignment2 = 0x02;
inline constexpr uint8_t kFfsAttribFixed = 0x04;
inline constexpr uint8_t kFfsAttribDataAlignment = 0x38;
inline constexpr uint8_t kFfsAttribChecksum = 0x40;

// File state bits, set in order as a file is written. With erase polarity 1 they are stored inverted, so a valid
// file reads 0xF8.
inline constexpr uint8_t kFfsHeaderConstruction = 0x01;
inline constexpr uint8_t kFfsHeaderValid = 0x02;
inline constexpr uint8_t kFfsDataValid = 0x04;
inline constexpr uint8_t kFfsMarkedForUpdate = 0x08;
inline constexpr uint8_t kFfsDeleted = 0x10;
inline constexpr uint8_t kFfsHeaderInvalid = 0x20;

// The file checksum of a file without kFfsAttribChecksum.
inline constexpr uint8_t kFfsFixedChecksum = 0xAA;

constexpr uint32_t Load24(const uint8_t (&bytes)[3]) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 | static_cast<uint32_t>(bytes[2]) << 16;
}

constexpr void Store24(uint8_t (&bytes)[3], uint32_t value) {
  bytes[0] = static_cast<uint8_t>(value);
  bytes[1] = static_cast<uint8_t>(value >> 8);
  bytes[2] = static_cast<uint8_t>(value >> 16);
}

// The header checksum makes the header's bytes sum to 0, taken with itself, the file checksum and the state as 0.
struct FfsFileHeader {
  Guid name;
  uint8_t header_checksum;
  uint8_t file_checksum;
  uint8_t type;
  uint8_t attributes;
  uint8_t size[3];  // header included; 0 for a large file
  uint8_t state;
};
static_assert(sizeof(FfsFileHeader) == 24);

// The header of a file of 16 MiB or more, marked with kFfsAttribLargeFile.
struct FfsFileHeader2 {
  FfsFileHeader header;
  uint64_t extended_size;
};
static_assert(sizeof(FfsFileHeader2) == 32);

namespace section {
inline constexpr uint8_t kAll = 0x00;
inline constexpr uint8_t kCompression = 0x01;
inline constexpr uint8_t kGuidDefined = 0x02;
inline constexpr uint8_t kDisposable = 0x03;
inline constexpr uint8_t kPe32 = 0x10;
inline constexpr uint8_t kPic = 0x11;
inline constexpr uint8_t kTe = 0x12;
inline constexpr uint8_t kDxeDepex = 0x13;
inline constexpr uint8_t kVersion = 0x14;
inline constexpr uint8_t kUserInterface = 0x15;
inline constexpr uint8_t kCompatibility16 = 0x16;
inline constexpr uint8_t kFirmwareVolumeImage = 0x17;
inline constexpr uint8_t kFreeformSubtypeGuid = 0x18;
inline constexpr uint8_t kRaw = 0x19;
inline constexpr uint8_t kPeiDepex = 0x1B;
inline constexpr uint8_t kMmDepex = 0x1C;
}  // namespace section

// A size of 0xFFFFFF means the extended header follows with the real size.
inline constexpr uint32_t kSectionSizeExtended = 0xFFFFFF;

struct CommonSectionHeader {
  uint8_t size[3];  // header included
  uint8_t type;
};
static_assert(sizeof(CommonSectionHeader) == 4);

struct CommonSectionHeader2 {
  CommonSectionHeader header;
  uint32_t extended_size;
};
static_assert(sizeof(CommonSectionHeader2) == 8);

inline constexpr uint8_t kNotCompressed = 0x00;
inline constexpr uint8_t kStandardCompression = 0x01;

struct CompressionSection {
  CommonSectionHeader header;
  uint32_t uncompressed_length;
  uint8_t compression_type;
};
static_assert(sizeof(CompressionSection) == 9);

inline constexpr uint16_t kGuidedSectionProcessingRequired = 0x01;
inline constexpr uint16_t kGuidedSectionAuthStatusValid = 0x02;

// The section's data starts at data_offset from the section's start.
struct GuidDefinedSection {
  CommonSectionHeader header;
  Guid section_definition_guid;
  uint16_t data_offset;
  uint16_t attributes;
};
static_assert(sizeof(GuidDefinedSection) == 24);

struct GuidDefinedSection2 {
  CommonSectionHeader2 header;
  Guid section_definition_guid;
  uint16_t data_offset;
  uint16_t attributes;
};
static_assert(sizeof(GuidDefinedSection2) == 28);

// A freeform section named by GUID; its data follows.
struct FreeformSubtypeGuidSection {
  CommonSectionHeader header;
  Guid sub_type_guid;
};
static_assert(sizeof(FreeformSubtypeGuidSection) == 20);

// Followed by a zero-ended UTF-16 version string.
struct VersionSection {
  CommonSectionHeader header;
  uint16_t build_number;
};
static_assert(sizeof(VersionSection) == 6);

// A user-interface section holds a zero-ended UTF-16 file name after the common header.

#pragma pack(pop)

}  // namespace kova::efi
