// Firmware images from USB drives and downloads: the walker looks for the flash driver's PE32 section through
// volumes, files, GUID-defined sections (opened as plain data here) and LZMA sections.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "update/format/image_walker.h"
#include "update/format/lzma.h"

namespace {

class FuzzUnpacker : public kova::update::SectionUnpacker {
 public:
  kova::Result<kova::ByteView> ExtractGuided(kova::ByteView section) override {
    const kova::ByteView data = kova::update::SectionData(section);
    if (data.size() < 20) return kova::Status::kNotFound;
    return data.subspan(20);
  }
  kova::Result<kova::ByteView> Decompress(uint8_t, kova::ByteView data, uint32_t unpacked_size) override {
    // Keeps the fuzzer's memory small: the walker allows far more.
    if (unpacked_size > (1u << 20)) return kova::Status::kOutOfResources;
    auto decoded = std::make_unique<kova::Bytes>(unpacked_size);
    kova::Bytes scratch(kova::update::kLzmaScratchBytes);
    KOVA_TRY(kova::update::DecodeLzma(data, *decoded, scratch));
    outputs_.push_back(std::move(decoded));
    return kova::ByteView(*outputs_.back());
  }

 private:
  std::vector<std::unique_ptr<kova::Bytes>> outputs_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kova::ByteView file(data, size);
  if (!kova::update::CapsuleClaimFits(file)) return 0;
  FuzzUnpacker unpacker;
  kova::update::ImageWalker walker(unpacker);
  const auto found = walker.FindFfsSection(kova::update::SkipCapsuleHeader(file), &kova::update::kFlashDriverFileGuid,
                                           kova::efi::section::kPe32);
  if (found) (void)kova::update::SectionData(*found);
  return 0;
}
