#include "tests/update/firmware_image_builder.h"

#include "update/format/lzma.h"

namespace kova::update::test {

Result<ByteView> TestUnpacker::ExtractGuided(ByteView section) {
  const ByteView data = SectionData(section);
  if (data.size() < 20 || LoadUnaligned<efi::Guid>(data.data()) != kPlainGuidedSection) return Status::kNotFound;
  return data.subspan(20);
}

Result<ByteView> TestUnpacker::Decompress(uint8_t compression_type, ByteView data, uint32_t unpacked_size) {
  if (compression_type == efi::kStandardCompression) return Status::kUnsupported;
  auto decoded = std::make_unique<Bytes>(unpacked_size);
  Bytes scratch(kLzmaScratchBytes);
  KOVA_TRY(DecodeLzma(data, *decoded, scratch));
  outputs_.push_back(std::move(decoded));
  return ByteView(*outputs_.back());
}

}  // namespace kova::update::test
