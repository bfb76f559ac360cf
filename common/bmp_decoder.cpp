#include "common/bmp_decoder.h"

#include "common/byte_reader.h"

namespace kova {
namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kSmallestInfoHeader = 40;

uint32_t TableColour(const BmpLayout& layout, uint32_t index) {
  if (size_t{index} * 4 + 4 > layout.colour_table.size()) return 0;  // past a short table: black
  const uint8_t* entry = layout.colour_table.data() + size_t{index} * 4;
  return uint32_t{entry[2]} << 16 | uint32_t{entry[1]} << 8 | entry[0];
}

void Put(uint32_t& pixel, uint32_t colour) { pixel = (pixel & 0xFF000000u) | colour; }

}  // namespace

Result<BmpLayout> ReadBmpLayout(ByteView file) {
  ByteReader reader(file);
  const auto magic = reader.Read<uint16_t>();
  if (!magic || *magic != 0x4D42) return Status::kUnsupported;  // "BM"
  ByteReader header(file);
  const auto at = [&](size_t offset, auto type) -> std::optional<decltype(type)> {
    auto field = header.At(offset, sizeof(type));
    if (!field) return std::nullopt;
    return field->template Read<decltype(type)>();
  };
  const auto pixel_offset = at(10, uint32_t{});
  const auto info_size = at(14, uint32_t{});
  const auto width = at(18, uint32_t{});
  const auto height = at(22, uint32_t{});
  const auto bits = at(28, uint16_t{});
  const auto compression = at(30, uint32_t{});
  const auto colours_used = at(46, uint32_t{});
  if (!pixel_offset || !info_size || !width || !height || !bits || !compression || !colours_used) {
    return Status::kUnsupported;
  }
  if (*info_size < kSmallestInfoHeader || *compression != 0) return Status::kUnsupported;
  if (*bits != 1 && *bits != 4 && *bits != 8 && *bits != 24 && *bits != 32) return Status::kUnsupported;

  BmpLayout layout;
  layout.width = *width;
  layout.height = *height;
  layout.bits_per_pixel = *bits;
  if (layout.width == 0 || layout.height == 0 || layout.pixel_count() >= kMaxDecodedPixels) {
    return Status::kUnsupported;
  }

  // The colour table follows the info header, whatever that header's size.
  if (*bits <= 8) {
    const uint64_t full = uint64_t{1} << *bits;
    const uint64_t entries = *colours_used != 0 && *colours_used < full ? *colours_used : full;
    const uint64_t table_start = kFileHeaderSize + uint64_t{*info_size};
    if (table_start + entries * 4 > file.size()) return Status::kUnsupported;
    layout.colour_table = file.subspan(static_cast<size_t>(table_start), static_cast<size_t>(entries * 4));
  }

  const uint64_t row_bytes = (uint64_t{layout.width} * *bits + 31) / 32 * 4;
  const uint64_t pixel_end = uint64_t{*pixel_offset} + row_bytes * layout.height;
  if (*pixel_offset < kFileHeaderSize + kSmallestInfoHeader || pixel_end > file.size()) {
    return Status::kUnsupported;
  }
  layout.pixel_offset = *pixel_offset;
  layout.row_bytes = static_cast<size_t>(row_bytes);
  return layout;
}

void DecodeBmp(ByteView file, const BmpLayout& layout, std::span<uint32_t> pixels) {
  if (pixels.size() < layout.pixel_count()) return;
  for (uint32_t i = 0; i < layout.height; ++i) {
    const uint8_t* source = file.data() + layout.pixel_offset + size_t{i} * layout.row_bytes;
    uint32_t* row = pixels.data() + size_t{layout.height - 1 - i} * layout.width;
    for (uint32_t x = 0; x < layout.width; ++x) {
      switch (layout.bits_per_pixel) {
        case 1:
          Put(row[x], TableColour(layout, (source[x / 8] >> (7 - x % 8)) & 1));
          break;
        case 4:
          Put(row[x], TableColour(layout, x % 2 == 0 ? source[x / 2] >> 4 : source[x / 2] & 0x0F));
          break;
        case 8:
          Put(row[x], TableColour(layout, source[x]));
          break;
        case 24: {
          const uint8_t* p = source + size_t{x} * 3;
          Put(row[x], uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
          break;
        }
        default: {
          const uint8_t* p = source + size_t{x} * 4;
          Put(row[x], uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
          break;
        }
      }
    }
  }
}

}  // namespace kova
