#include "update/flash/firmware_sections.h"

#include <cstring>

#include "platform/efi/decompress.h"
#include "platform/efi/section_extraction.h"
#include "platform/firmware.h"
#include "platform/protocol.h"
#include "update/format/lzma.h"

namespace kova::update {

Result<ByteView> FirmwareSectionUnpacker::Keep(PoolBuffer contents) {
  outputs_.push_back(std::move(contents));
  return outputs_.back().view();
}

Result<ByteView> FirmwareSectionUnpacker::ExtractGuided(ByteView section) {
  const ByteView data = SectionData(section);
  if (data.size() < sizeof(efi::Guid)) return Status::kVolumeCorrupted;
  const efi::Guid guid = LoadUnaligned<efi::Guid>(data.data());
  auto* extraction = static_cast<efi::GuidedSectionExtractionProtocol*>(internal::LocateProtocol(guid));
  if (extraction == nullptr) return Status::kNotFound;
  void* output = nullptr;
  uint64_t size = 0;
  uint32_t authentication = 0;
  const Status status = extraction->extract_section(extraction, section.data(), &output, &size, &authentication);
  if (IsError(status) || output == nullptr) return IsError(status) ? status : Status::kNotFound;
  // The extraction hands over pool memory, which goes back once its copy is made.
  PoolPtr<uint8_t> extracted(static_cast<uint8_t*>(output));
  if ((authentication & efi::kAuthStatusTestFailed) != 0) return Status::kSecurityViolation;
  auto contents = PoolBuffer::Allocate(size);
  if (!contents) return Status::kOutOfResources;
  std::memcpy(contents->data(), extracted.get(), size);
  return Keep(std::move(*contents));
}

Result<ByteView> FirmwareSectionUnpacker::Decompress(uint8_t compression_type, ByteView data, uint32_t unpacked_size) {
  auto* decompress = LocateProtocol<efi::DecompressProtocol>();
  if (decompress == nullptr) return Status::kNotFound;
  if (compression_type != efi::kStandardCompression) {
    auto decoded = PoolBuffer::Allocate(unpacked_size);
    auto scratch = PoolBuffer::Allocate(kLzmaScratchBytes);
    if (!decoded || !scratch) return Status::kOutOfResources;
    KOVA_TRY(DecodeLzma(data, decoded->bytes(), scratch->bytes()));
    return Keep(std::move(*decoded));
  }
  uint32_t out_size = 0;
  uint32_t scratch_size = 0;
  const auto source_size = static_cast<uint32_t>(data.size());
  KOVA_TRY(decompress->get_info(decompress, data.data(), source_size, &out_size, &scratch_size));
  if (out_size > kMaxUnpackedSize || scratch_size > kMaxUnpackedSize) return Status::kOutOfResources;
  auto out = PoolBuffer::Allocate(out_size);
  auto scratch = PoolBuffer::Allocate(scratch_size);
  if (!out || !scratch) return Status::kOutOfResources;
  KOVA_TRY(decompress->decompress(decompress, data.data(), source_size, out->data(), out_size, scratch->data(),
                                  scratch_size));
  return Keep(std::move(*out));
}

}  // namespace kova::update
