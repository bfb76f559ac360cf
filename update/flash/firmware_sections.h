#pragma once
// Unpacks sections with what the firmware offers: its GUID-defined section extractions, its Decompress protocol for
// the standard compression and the LZMA decoder for the rest. The firmware must have a Decompress protocol for any
// compressed section to open. Whatever it unpacked stays here until it goes; its memory is pool that may run out,
// which is the unpacking's kOutOfResources.

#include <vector>

#include "platform/pool.h"
#include "update/format/image_walker.h"

namespace kova::update {

class FirmwareSectionUnpacker : public SectionUnpacker {
 public:
  Result<ByteView> ExtractGuided(ByteView section) override;
  Result<ByteView> Decompress(uint8_t compression_type, ByteView data, uint32_t unpacked_size) override;

 private:
  Result<ByteView> Keep(PoolBuffer contents);

  std::vector<PoolBuffer> outputs_;
};

}  // namespace kova::update
