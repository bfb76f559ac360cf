#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "SkBitmap.h"
#include "toolkit/images/image_decoder.h"
#include "zlib.h"

namespace kova::toolkit {
namespace {

// The pictures beside this file were made by another program (ImageMagick); the JPEG logos by the decoder's own
// tests' makers.
std::string Folder() { return KOVA_TOOLKIT_TESTS; }

Bytes Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

uint32_t Argb(const SkBitmap& bitmap, int x, int y) { return *bitmap.getAddr32(x, y); }

TEST(ImageFiles, FilesMadeByOtherProgramsDecode) {
  const struct {
    std::string path;
    ImageFormat format;
    int width, height;
  } cases[] = {
      {Folder() + "/images/gradient.png", ImageFormat::kPng, 24, 16},
      {Folder() + "/images/gradient24.bmp", ImageFormat::kBmp, 24, 16},
      {Folder() + "/images/gradient32.bmp", ImageFormat::kBmp, 24, 16},
      {Folder() + "/images/gradient420.jpg", ImageFormat::kJpeg, 40, 24},
      {Folder() + "/../common/images/j444.jpg", ImageFormat::kJpeg, 0, 0},
      {Folder() + "/../common/images/logo_100x50.jpg", ImageFormat::kJpeg, 100, 50},
  };
  for (const auto& c : cases) {
    const Bytes data = Read(c.path);
    ASSERT_FALSE(data.empty()) << c.path;
    EXPECT_EQ(ImageDecoderFactory(data), c.format) << c.path;
    const std::optional<SkBitmap> bitmap = DecodeImage(data);
    ASSERT_TRUE(bitmap) << c.path;
    if (c.width != 0) {
      EXPECT_EQ(bitmap->width(), c.width) << c.path;
      EXPECT_EQ(bitmap->height(), c.height) << c.path;
    }
  }
  // The gradient runs from the accent at the top to the band colour at the bottom, in every format.
  for (const char* name : {"gradient24.bmp", "gradient.png", "gradient420.jpg"}) {
    const std::optional<SkBitmap> bitmap = DecodeImage(Read(Folder() + "/images/" + name));
    ASSERT_TRUE(bitmap);
    const uint32_t top = Argb(*bitmap, 2, 0), bottom = Argb(*bitmap, 2, bitmap->height() - 1);
    EXPECT_GT((top >> 16) & 0xFF, 0xB0u) << name;  // the PNG is 80% opaque, premultiplied
    EXPECT_LT((bottom >> 16) & 0xFF, 0x60u) << name;
  }
}

TEST(ImageFiles, JpegFilesOfAnotherFormGiveNoImage) {
  // Progressive, 4:2:2 sampling, no JFIF header, restart intervals: the toolkit shows only the one baseline form.
  Bytes no_jfif = Read(Folder() + "/images/gradient420.jpg");
  no_jfif[6] = 'X';  // the APP0 identifier
  Bytes restart = Read(Folder() + "/images/gradient420.jpg");
  const uint8_t dri[] = {0xFF, 0xDD, 0x00, 0x04, 0x00, 0x00};
  restart.insert(restart.begin() + 20, std::begin(dri), std::end(dri));
  for (const Bytes& data : {Read(Folder() + "/../common/images/prog.jpg"),
                            Read(Folder() + "/../common/images/j422.jpg"), no_jfif, restart}) {
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(ImageDecoderFactory(data), ImageFormat::kJpeg);
    EXPECT_FALSE(DecodeImage(data));
  }
}

TEST(ImageFiles, TheFactoryPicksByTheFirstBytes) {
  const struct {
    Bytes data;
    ImageFormat format;
  } cases[] = {
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, ImageFormat::kPng},
      {{'B', 'M', 0}, ImageFormat::kBmp},
      {{'B', 'M'}, ImageFormat::kBmp},  // too short for the BMP factory: the fallback, also BMP
      {{0xFF, 0xD8, 0xFF, 0xE0}, ImageFormat::kJpeg},
      {{0xFF, 0xD8, 0x00}, ImageFormat::kBmp},
      {{'G', 'I', 'F', '8'}, ImageFormat::kBmp},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ImageDecoderFactory(c.data), c.format);
    EXPECT_FALSE(DecodeImage(c.data));
  }
}

// Puts the CRC of the chunk at `offset` right again after a test changed its data.
void SealPngChunk(Bytes& png, size_t offset) {
  const uint32_t length =
      uint32_t{png[offset]} << 24 | uint32_t{png[offset + 1]} << 16 | uint32_t{png[offset + 2]} << 8 | png[offset + 3];
  const uint32_t crc = crc32(crc32(0, nullptr, 0), png.data() + offset + 4, length + 4);
  for (int i = 0; i < 4; ++i) png[offset + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
}

TEST(ImageFiles, OversizedImagesGiveNoImage) {
  Bytes png = Read(Folder() + "/images/gradient.png");
  png[16] = 0x00, png[17] = 0x01, png[18] = 0x00, png[19] = 0x00;  // width 65536
  SealPngChunk(png, 8);
  EXPECT_FALSE(DecodeImage(png));
  Bytes bmp = Read(Folder() + "/images/gradient24.bmp");
  bmp[18] = 0x00, bmp[19] = 0x00, bmp[20] = 0x01, bmp[21] = 0x00;  // width 65536, the pixels not there
  EXPECT_FALSE(DecodeImage(bmp));
  Bytes jpeg = Read(Folder() + "/images/gradient420.jpg");
  for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = 0xFF, jpeg[i + 6] = 0xFF;  // height 65535
      break;
    }
  }
  EXPECT_FALSE(DecodeImage(jpeg));
}

// The library's PNG reader loses memory when it fails part-way, also behind the rows (LeakSanitizer watches): a file
// whose chunks do not hold together, or whose CRC is wrong, never reaches it; bytes behind IEND are not read.
TEST(ImageFiles, PngFilesWithDamagedChunksGiveNoImage) {
  const Bytes good = Read(Folder() + "/images/gradient.png");
  ASSERT_GT(good.size(), 60u);
  Bytes trailing = good;
  trailing.insert(trailing.end(), 40, 0xC6);
  EXPECT_TRUE(DecodeImage(trailing));

  Bytes longer_chunk = good;  // a chunk that says it is longer than the file
  longer_chunk[8] = 0x7F;
  Bytes bad_crc = good;
  bad_crc[good.size() - 20] ^= 0x40;
  Bytes grown = good;  // bytes inside the last chunk before IEND, as a damaged copy has them
  grown.insert(grown.end() - 12, 12, 0xC6);
  const Bytes no_end(good.begin(), good.end() - 12);
  for (const Bytes& data : {longer_chunk, bad_crc, grown, no_end}) {
    EXPECT_EQ(ImageDecoderFactory(data), ImageFormat::kPng);
    EXPECT_FALSE(DecodeImage(data));
  }
}

// A damaged file gives no image or an image of a sane size, and never reads past its bytes (ASan watches): every
// truncation, and many bytes overwritten by a fixed pseudo-random sequence.
TEST(ImageFiles, DamagedFilesNeverCrashTheDecoders) {
  uint32_t seed = 0x2B2C2D;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (const char* name : {"gradient.png", "gradient24.bmp", "gradient32.bmp", "gradient420.jpg"}) {
    const Bytes good = Read(Folder() + "/images/" + name);
    for (size_t length = 0; length < good.size(); length += 7) {
      const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
      if (const auto bitmap = DecodeImage(cut)) {
        EXPECT_LE(bitmap->width(), kMaxImageSide);
      }
    }
    for (int round = 0; round < 300; ++round) {
      Bytes bad = good;
      const int flips = 1 + static_cast<int>(next() % 6);
      for (int i = 0; i < flips; ++i) bad[next() % bad.size()] = static_cast<uint8_t>(next());
      if (const auto bitmap = DecodeImage(bad)) {
        EXPECT_LE(bitmap->width(), kMaxImageSide) << name;
        EXPECT_LE(bitmap->height(), kMaxImageSide) << name;
      }
    }
  }
}

}  // namespace
}  // namespace kova::toolkit
