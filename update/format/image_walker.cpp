#include "update/format/image_walker.h"

#include <algorithm>

namespace kova::update {
namespace {

constexpr size_t kCapsuleFieldsEnd = 30;  // through the 16-bit image offset at 28
constexpr size_t kVolumeStep = 4096;
constexpr size_t kVolumeLengthOffset = 32;
constexpr size_t kVolumeSignatureOffset = 40;
constexpr size_t kVolumeHeaderLengthOffset = 48;
constexpr size_t kVolumeExtHeaderOffset = 52;
constexpr size_t kVolumeMinimumHeader = 56;
constexpr size_t kExtHeaderSizeOffset = 16;
constexpr size_t kFileHeader = 24;
constexpr size_t kLargeFileHeader = 32;
constexpr uint8_t kErasedState = 0xFF;
constexpr size_t kSectionHeader = 4;
constexpr size_t kExtendedSectionHeader = 8;
constexpr size_t kCompressionFields = 5;  // the 32-bit unpacked length and the type
constexpr size_t kLzmaHeader = 13;        // five property bytes and the 64-bit unpacked size

template <typename T>
T At(ByteView bytes, size_t offset) {
  return LoadUnaligned<T>(bytes.data() + offset);
}

uint32_t Size24(ByteView bytes, size_t offset) {
  return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<uint32_t>(bytes[offset + 2]) << 16;
}

size_t AlignUp(size_t value, size_t to) { return (value + to - 1) / to * to; }

// A section's whole size and its header's, when both lie within the bytes.
struct SectionBounds {
  size_t size;
  size_t header;
};

std::optional<SectionBounds> BoundsOf(ByteView sections, size_t offset) {
  if (sections.size() - offset < kSectionHeader) return std::nullopt;
  size_t size = Size24(sections, offset);
  size_t header = kSectionHeader;
  if (size == efi::kSectionSizeExtended) {
    if (sections.size() - offset < kExtendedSectionHeader) return std::nullopt;
    size = At<uint32_t>(sections, offset + 4);
    header = kExtendedSectionHeader;
  }
  if (size < header || size > sections.size() - offset) return std::nullopt;
  return SectionBounds{size, header};
}

// Where a volume's first file is: behind its header, or behind its extended header.
std::optional<size_t> FirstFileOffset(ByteView volume) {
  const size_t header = At<uint16_t>(volume, kVolumeHeaderLengthOffset);
  const size_t extended = At<uint16_t>(volume, kVolumeExtHeaderOffset);
  if (extended == 0) return AlignUp(header, 8);
  if (extended < header || extended > volume.size() - kExtHeaderSizeOffset - 4) return std::nullopt;
  const size_t end = extended + At<uint32_t>(volume, extended + kExtHeaderSizeOffset);
  if (end > volume.size()) return std::nullopt;
  return AlignUp(end, 8);
}

bool IsVolumeAt(ByteView data, size_t offset) {
  return data.size() - offset >= kVolumeMinimumHeader &&
         At<uint32_t>(data, offset + kVolumeSignatureOffset) == efi::kFirmwareVolumeSignature;
}

}  // namespace

std::optional<CapsuleHeader> ReadCapsuleHeader(ByteView file) {
  if (file.size() < kCapsuleFieldsEnd || At<efi::Guid>(file, 0) != kCapsuleGuid) return std::nullopt;
  return CapsuleHeader{At<uint32_t>(file, 24), At<uint16_t>(file, 28)};
}

ByteView SkipCapsuleHeader(ByteView file) {
  const auto header = ReadCapsuleHeader(file);
  if (!header || header->file_size != static_cast<uint32_t>(file.size()) || header->image_offset >= file.size()) {
    return file;
  }
  return file.subspan(header->image_offset);
}

bool CapsuleClaimFits(ByteView file) {
  if (file.size() >= sizeof(efi::Guid) && At<efi::Guid>(file, 0) == kCapsuleGuid) {
    const auto header = ReadCapsuleHeader(file);
    return header && header->file_size <= file.size();
  }
  return true;
}

ByteView SectionData(ByteView section) {
  const auto bounds = BoundsOf(section, 0);
  if (!bounds) return {};
  return section.subspan(bounds->header, bounds->size - bounds->header);
}

Result<FfsFile> ImageWalker::FindFfsFileInImage(ByteView data, const efi::Guid& name) {
  const Deeper deeper(depth_);
  if (deeper.too_deep()) return Status::kNotFound;
  size_t offset = 0;
  while (offset < data.size()) {
    if (!IsVolumeAt(data, offset)) {
      offset += kVolumeStep;
      continue;
    }
    const uint64_t length = At<uint64_t>(data, offset + kVolumeLengthOffset);
    const size_t header = At<uint16_t>(data, offset + kVolumeHeaderLengthOffset);
    // A volume whose sizes do not hold is no volume: the search goes on past its header.
    if (header < kVolumeMinimumHeader || length < header || length > data.size() - offset) {
      offset += kVolumeStep;
      continue;
    }
    if (auto found = FindInVolume(data.subspan(offset, length), name)) return found;
    offset += length;
  }
  return Status::kNotFound;
}

Result<FfsFile> ImageWalker::FindInVolume(ByteView volume, const efi::Guid& name) {
  const auto first = FirstFileOffset(volume);
  if (!first) return Status::kNotFound;
  for (size_t offset = *first; offset < volume.size() && volume.size() - offset >= kFileHeader;) {
    if (volume[offset + 23] == kErasedState) break;
    const bool large = (volume[offset + 19] & efi::kFfsAttribLargeFile) != 0;
    const size_t header = large ? kLargeFileHeader : kFileHeader;
    if (volume.size() - offset < header) break;
    const size_t size = large ? At<uint32_t>(volume, offset + 24) : Size24(volume, offset + 20);
    if (size < header || size > volume.size() - offset) break;
    FfsFile file{At<efi::Guid>(volume, offset), volume[offset + 18], volume.subspan(offset, size),
                 volume.subspan(offset + header, size - header)};
    if (file.name == name) return file;
    if (file.type == efi::fv_file::kFirmwareVolumeImage) {
      if (const auto image = FindFfsSection(file.contents, nullptr, efi::section::kFirmwareVolumeImage)) {
        if (auto found = FindFfsFileInImage(SectionData(*image), name)) return found;
      }
    }
    offset += AlignUp(size, 8);
  }
  return Status::kNotFound;
}

Result<ByteView> ImageWalker::FindFfsSection(ByteView data, const efi::Guid* file, uint8_t type) {
  if (file == nullptr) return FindInSections(data, type);
  const auto found = FindFfsFileInImage(data, *file);
  if (!found) return found.status();
  if (found->type == efi::fv_file::kRaw || found->type == efi::fv_file::kFfsPad) return Status::kNotFound;
  return FindInSections(found->contents, type);
}

Result<ByteView> ImageWalker::FindInSections(ByteView sections, uint8_t type) {
  const Deeper deeper(depth_);
  if (deeper.too_deep()) return Status::kNotFound;
  for (size_t offset = 0; sections.size() - offset >= kSectionHeader;) {
    if (At<uint32_t>(sections, offset) == 0xFFFFFFFF) break;
    const auto bounds = BoundsOf(sections, offset);
    if (!bounds) break;
    const ByteView section = sections.subspan(offset, bounds->size);
    const uint8_t kind = section[3];
    if (kind == type) return section;
    if (kind == efi::section::kGuidDefined) {
      // Once a GUID-defined section opens, its contents decide the search.
      if (const auto contents = unpacker_.ExtractGuided(section)) return FindInSections(*contents, type);
    } else if (kind == efi::section::kCompression) {
      if (auto found = DecompressSection(section, type)) return found;
    }
    offset += AlignUp(bounds->size, 4);
    if (offset > sections.size()) break;
  }
  return Status::kNotFound;
}

Result<ByteView> ImageWalker::DecompressSection(ByteView section, uint8_t type) {
  const auto bounds = BoundsOf(section, 0);
  if (!bounds || bounds->size - bounds->header < kCompressionFields) return Status::kInvalidParameter;
  const size_t fields = bounds->header;
  const uint32_t unpacked = At<uint32_t>(section, fields);
  const uint8_t compression = section[fields + 4];
  const ByteView data = section.subspan(fields + kCompressionFields, bounds->size - fields - kCompressionFields);
  if (compression == efi::kNotCompressed) return FindInSections(data, type);
  Result<ByteView> contents = Status::kNotFound;
  if (compression == efi::kStandardCompression) {
    if (unpacked > kMaxUnpackedSize) return Status::kOutOfResources;
    contents = unpacker_.Decompress(compression, data, unpacked);
  } else {
    if (data.size() <= kLzmaHeader) return Status::kInvalidParameter;
    const uint64_t size = At<uint64_t>(data, 5);
    if (size > kMaxUnpackedSize) return Status::kOutOfResources;
    contents = unpacker_.Decompress(compression, data, static_cast<uint32_t>(size));
  }
  if (!contents) return contents.status();
  return FindInSections(*contents, type);
}

}  // namespace kova::update
