#include "board/image_package.h"

#include <gtest/gtest.h>

#include "board/volume_header.h"

namespace kova::board {
namespace {

Bytes Package(std::initializer_list<std::pair<uint16_t, Bytes>> images, uint16_t version = 1) {
  Bytes bytes = {'K', 'V', 'I', 'P', static_cast<uint8_t>(version), 0, static_cast<uint8_t>(images.size()), 0};
  uint32_t offset = 8 + 12 * static_cast<uint32_t>(images.size());
  Bytes data;
  for (const auto& [id, image] : images) {
    const uint32_t size = static_cast<uint32_t>(image.size());
    const uint8_t entry[12] = {static_cast<uint8_t>(id),
                               static_cast<uint8_t>(id >> 8),
                               0,
                               0,
                               static_cast<uint8_t>(offset),
                               static_cast<uint8_t>(offset >> 8),
                               0,
                               0,
                               static_cast<uint8_t>(size),
                               0,
                               0,
                               0};
    bytes.insert(bytes.end(), entry, entry + 12);
    data.insert(data.end(), image.begin(), image.end());
    offset += size;
  }
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

TEST(ImagePackage, ImagesAreFoundByTheirIds) {
  const Bytes bytes = Package({{2560, {1, 2, 3}}, {2561, {4, 5}}, {2385, {6}}});
  const auto package = ImagePackage::Parse(bytes);
  ASSERT_TRUE(package);
  EXPECT_EQ(package->size(), 3u);
  const auto arrow = package->Find(2560);
  ASSERT_TRUE(arrow);
  EXPECT_EQ(Bytes(arrow->begin(), arrow->end()), (Bytes{1, 2, 3}));
  EXPECT_EQ(Bytes(package->Find(2385)->begin(), package->Find(2385)->end()), Bytes{6});
  EXPECT_FALSE(package->Find(2562));
}

TEST(ImagePackage, MalformedIndexesAreRefused) {
  Bytes past_the_end = Package({{1, {1, 2, 3}}});
  past_the_end[16] = 4;  // size 4 of 3 bytes
  Bytes far_offset = Package({{1, {1}}});
  far_offset[14] = 0xFF;
  Bytes truncated = Package({{1, {1}}, {2, {2}}});
  truncated.resize(20);
  Bytes bad_magic = Package({});
  bad_magic[0] = 'X';
  for (const Bytes& bad :
       {Bytes{}, bad_magic, Package({}, 2), past_the_end, far_offset, truncated, Package({{1, {}}})}) {
    EXPECT_FALSE(ImagePackage::Parse(bad));
  }
  EXPECT_TRUE(ImagePackage::Parse(Package({})));
}

// A volume header as the build writes it: 72 bytes with a block map of one entry, checksummed.
Bytes VolumeHeader(uint64_t length) {
  Bytes header(72, 0);
  const auto put = [&](size_t at, uint64_t value, size_t size) {
    for (size_t i = 0; i < size; ++i) header[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  put(32, length, 8);
  put(40, 0x4856465F, 4);
  put(44, 0x00030C06, 4);
  put(48, 72, 2);
  put(55, 2, 1);
  put(56, length / 4096, 4);
  put(60, 4096, 4);
  uint16_t sum = 0;
  for (size_t i = 0; i < header.size(); i += 2) sum = static_cast<uint16_t>(sum + (header[i] | header[i + 1] << 8));
  put(50, static_cast<uint16_t>(-sum), 2);
  return header;
}

TEST(VolumeHeader, OnlyASoundHeaderThatFitsTheChipCounts) {
  EXPECT_EQ(VolumeLength(VolumeHeader(0x10000), 0x1000000), 0x10000u);
  EXPECT_FALSE(VolumeLength(VolumeHeader(0x2000000), 0x1000000));  // larger than the chip
  Bytes corrupt = VolumeHeader(0x10000);
  corrupt[33] ^= 1;
  EXPECT_FALSE(VolumeLength(corrupt, 0x1000000));
  EXPECT_FALSE(VolumeLength(Bytes(256, 0xFF), 0x1000000));  // an erased chip
  EXPECT_FALSE(VolumeLength(ByteView(VolumeHeader(0x10000)).first(60), 0x1000000));
}

}  // namespace
}  // namespace kova::board
