#include "board/image_package.h"

#include "common/byte_reader.h"

namespace kova::board {
namespace {

constexpr uint32_t kMagic = 0x5049564B;  // "KVIP"
constexpr uint16_t kVersion = 1;

struct IndexEntry {
  uint16_t id;
  uint16_t reserved;
  uint32_t offset;
  uint32_t size;
};
static_assert(sizeof(IndexEntry) == 12);

}  // namespace

std::optional<ImagePackage> ImagePackage::Parse(ByteView data) {
  ByteReader reader(data);
  const auto magic = reader.Read<uint32_t>();
  const auto version = reader.Read<uint16_t>();
  const auto count = reader.Read<uint16_t>();
  if (!magic || *magic != kMagic || !version || *version != kVersion || !count) return std::nullopt;
  ImagePackage package;
  for (uint16_t i = 0; i < *count; ++i) {
    const auto entry = reader.Read<IndexEntry>();
    if (!entry || entry->size == 0 || entry->offset > data.size() || entry->size > data.size() - entry->offset) {
      return std::nullopt;
    }
    package.entries_.push_back({entry->id, data.subspan(entry->offset, entry->size)});
  }
  return package;
}

std::optional<ByteView> ImagePackage::Find(uint16_t id) const {
  for (const Entry& entry : entries_) {
    if (entry.id == id) return entry.image;
  }
  return std::nullopt;
}

}  // namespace kova::board
