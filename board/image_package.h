#pragma once
// The board's image packages: one firmware file for each package, named by the package GUID, whose raw section
// holds an index of encoded images (PNG, BMP or JPEG) by 16-bit id.
//
//   "KVIP", u16 version 1, u16 count, then count entries {u16 id, u16 reserved, u32 offset, u32 size},
//   little-endian; offsets from the start of the section. tools/image_package.py writes them.

#include <cstdint>
#include <optional>
#include <vector>

#include "common/bytes.h"

namespace kova::board {

class ImagePackage {
 public:
  // Empty when the index is malformed: wrong magic or version, or an entry outside the data. The package keeps a
  // view of `data`, which must outlive it.
  static std::optional<ImagePackage> Parse(ByteView data);

  // The encoded image, or empty when the package has no such id.
  std::optional<ByteView> Find(uint16_t id) const;
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    uint16_t id;
    ByteView image;
  };
  std::vector<Entry> entries_;
};

}  // namespace kova::board
