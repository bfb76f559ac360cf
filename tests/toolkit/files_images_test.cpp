/*
 * Checks the path from a file name to a decoded image against a simulated firmware. Small BMP and
 * PNG files are built byte by byte in memory, so a test can predict each pixel and damage a chosen
 * header field. The FilesTest fixture mounts two volumes, and its tests go up in layers: file
 * handles and streams, then the image cache on top of them, then a view that shows what the cache
 * returns. Firmware services are stood in for by structs of static callbacks, which share their
 * data through static members.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "platform/efi/block_io.h"
#include "platform/efi/image_provider.h"
#include "platform/protocol.h"
#include "tests/firmware/test_firmware.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/core/desktop.h"
#include "toolkit/core/render_manager.h"
#include "toolkit/files/file_stream.h"
#include "toolkit/images/image_cache.h"
#include "toolkit/images/image_decoder.h"
#include "zlib.h"

namespace kova::toolkit {
namespace {

// A 24-bit bottom-up BMP of width x height in one colour (0xRRGGBB).
Bytes Bmp(int32_t width, int32_t height, uint32_t rgb) {
  // BMP rows are padded to a multiple of four bytes. A width of 5 needs 15 bytes, and (15 + 3) &
  // ~3 gives 16, so one zero byte follows each row.
  const uint32_t row = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  const uint32_t pixels = row * static_cast<uint32_t>(height);
  Bytes out;
  const auto u16 = [&](uint16_t v) { AppendBytes(out, v); };
  const auto u32 = [&](uint32_t v) { AppendBytes(out, v); };
  // The comma operator runs these calls from left to right, which fixes the byte layout: a 14-byte
  // file header, then a 40-byte info header, hence the pixel offset of 54. The damage table
  // further down relies on these positions: file size at 2, pixel offset at 10, info header at 14,
  // width at 18 and height at 22.
  u16(0x4D42), u32(54 + pixels), u32(0), u32(54);
  u32(40), u32(static_cast<uint32_t>(width)), u32(static_cast<uint32_t>(height)), u16(1), u16(24), u32(0), u32(pixels),
      u32(2835), u32(2835), u32(0), u32(0);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // The low byte goes first, so 0x336699 is stored as 99 66 33, the blue, green, red order of
      // a 24-bit BMP.
      out.push_back(static_cast<uint8_t>(rgb));
      out.push_back(static_cast<uint8_t>(rgb >> 8));
      out.push_back(static_cast<uint8_t>(rgb >> 16));
    }
    for (uint32_t pad = static_cast<uint32_t>(width) * 3; pad < row; ++pad) out.push_back(0);
  }
  return out;
}

// The image must be non-null and the position inside it; nothing is checked here, so callers
// assert or know both.
uint32_t PixelOf(const SharedImage& image, int x, int y) { return *image->getAddr32(x, y); }

TEST(ImageDecoder, DamagedOrOversizedBmpHeadersGiveNoImage) {
  // Three pixels take 9 bytes, padded to 12, so the two rows and the headers make 78 bytes.
  // Decoding the intact file first shows that the failures below come from the damage and not from
  // the builder.
  const Bytes good = Bmp(3, 2, 0x336699);
  const std::optional<SkBitmap> decoded = DecodeImage(good);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width(), 3);
  EXPECT_EQ(*decoded->getAddr32(0, 0), 0xFF336699u);  // blue, green, red, alpha in memory
  const struct {
    size_t offset;
    uint32_t value;
  } damage[] = {
      {2, 0xFFFFFFF0},   // file size beyond the data
      {10, 0x7FFFFFFF},  // pixel offset beyond the data
      {14, 12},          // info header too small
      {14, 200},         // info header too large
      {18, 0x7FFFFFFF},  // width that would ask for gigabytes
      {22, 0x80000001},  // height likewise, top-down
      {18, 0},           // no width
  };
  for (const auto& d : damage) {
    Bytes bad = good;
    // Four bytes are overwritten at an offset such as 2 or 10, which is not a multiple of four,
    // hence the unaligned store. Each case starts from a fresh copy, so the damage never adds up.
    StoreUnaligned(bad.data() + d.offset, d.value);
    EXPECT_FALSE(DecodeImage(bad)) << d.offset;
  }
  // Twenty bytes end six bytes into the info header. The next two inputs are a PNG signature with
  // almost nothing behind it and no data at all; each must give an empty result.
  EXPECT_FALSE(DecodeImage(ByteView(good).first(20)));
  EXPECT_FALSE(DecodeImage(Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0}));
  EXPECT_FALSE(DecodeImage(Bytes{}));
}

// The order in which the volumes are added sets their numbers: the first is fs0 and the USB volume
// is fs1, as the name cases below expect. The two pointers refer to volumes owned by the firmware
// member and are valid only while it lives.
class FilesTest : public ::testing::Test {
 protected:
  FilesTest() {
    kova_ = &firmware.volumes().Add(u"KOVA", false);
    usb_ = &firmware.volumes().Add(u"USB DISK", true);
  }
  kova::test::TestFirmware firmware;
  kova::test::Volume* kova_;
  kova::test::Volume* usb_;
};

// A block service over a volume image in memory: four blocks of 16 bytes.
struct VolumeBlocks {
  static constexpr uint64_t kBlockSize = 16;
  static constexpr uint64_t kBlocks = 4;
  static inline uint8_t image[kBlockSize * kBlocks];
  static Status EFIAPI Address(const efi::FirmwareVolumeBlockProtocol*, efi::PhysicalAddress* address) {
    *address = reinterpret_cast<efi::PhysicalAddress>(image);
    return Status::kSuccess;
  }
  static Status EFIAPI BlockSize(const efi::FirmwareVolumeBlockProtocol*, efi::Lba lba, uint64_t* size,
                                 uint64_t* count) {
    // The count covers the blocks from the asked one to the end: block 1 gives 4 - 1 = 3. Asking
    // at or past the end is an error, which also keeps the subtraction from wrapping.
    if (lba >= kBlocks) return Status::kInvalidParameter;
    *size = kBlockSize;
    *count = kBlocks - lba;
    return Status::kSuccess;
  }
};

TEST_F(FilesTest, AnEmptyFileNameOpensTheWholeFirmwareVolume) {
  // This check has to run before the block protocol is installed, because the same name succeeds
  // afterwards.
  EXPECT_FALSE(CFileHandle::Open("fv0:", efi::kFileModeRead, 0));  // no block service: no mapped volume
  // Each byte holds its own index, so the data read shows the offset it came from.
  for (size_t i = 0; i < sizeof(VolumeBlocks::image); ++i) VolumeBlocks::image[i] = static_cast<uint8_t>(i);
  efi::FirmwareVolumeBlockProtocol blocks{};
  blocks.get_physical_address = VolumeBlocks::Address;
  blocks.get_block_size = VolumeBlocks::BlockSize;
  efi::Handle handle = firmware.firmware_volume().handle();
  ASSERT_EQ(firmware.protocols().InstallProtocolInterface(&handle, &efi::FirmwareVolumeBlockProtocol::kGuid,
                                                          efi::InterfaceType::kNative, &blocks),
            Status::kSuccess);
  std::unique_ptr<CFileHandle> volume = CFileHandle::Open("fv0:", efi::kFileModeRead, 0);
  ASSERT_TRUE(volume);
  EXPECT_EQ(volume->kind(), CFileHandle::Kind::kFirmwareVolume);
  EXPECT_EQ(volume->GetSize(), 64u);
  uint8_t bytes[4] = {};
  size_t count = sizeof(bytes);
  // A read of 4 from 58 gives the bytes 58 to 61 and leaves the position at 62. Another 4 would
  // end at 66, past the 64 bytes of the volume, so the second read reports the end of the file.
  ASSERT_EQ(volume->Seek(58, Whence::kStart), Status::kSuccess);
  ASSERT_EQ(volume->Read(bytes, count), Status::kSuccess);
  EXPECT_EQ(bytes[0], 58);
  EXPECT_EQ(bytes[3], 61);
  EXPECT_EQ(volume->Read(bytes, count), Status::kEndOfFile);
}

TEST_F(FilesTest, BuiltInFilesOpenByTheirExactNameAndNeverReadPartly) {
  // Static storage keeps these bytes valid however long the registration lasts.
  static const uint8_t kFont[] = {1, 2, 3, 4, 5};
  RegisterBuiltInFile("DroidSans.ttf", kFont);
  EXPECT_FALSE(CFileStream::Open("droidsans.ttf"));
  std::unique_ptr<CFileStream> stream = CFileStream::Open("DroidSans.ttf");
  ASSERT_TRUE(stream);
  uint8_t buffer[8];
  EXPECT_EQ(stream->Read(buffer, 3), 3u);
  // The position is 3 of 5 and three more bytes would reach 6. The read is refused as a whole and
  // the position stays where it was. Seeking to 5, the end itself, is allowed, while 6 is not.
  EXPECT_EQ(stream->Read(buffer, 3), 0u);  // would pass the end: nothing
  EXPECT_EQ(stream->position(), 3u);
  EXPECT_EQ(stream->Seek(5, Whence::kStart), Status::kSuccess);
  EXPECT_EQ(stream->Seek(6, Whence::kStart), Status::kInvalidParameter);
  EXPECT_EQ(stream->Seek(int64_t{1} << 62, Whence::kCurrent), Status::kInvalidParameter);
}

TEST_F(FilesTest, NamesFindTheirVolumeByNumberLabelOrSearch) {
  usb_->WriteFile(u"\\img\\a.bin", Bytes{7, 7, 7});
  usb_->WriteFile(u"\\x.bin", Bytes{1, 2});
  // An empty size means that the name must not open. The third case names fs0, and the file lies
  // only on the USB volume, so a name with a volume number must not fall back to searching the
  // others.
  const struct {
    const char* name;
    std::optional<uint64_t> size;
  } cases[] = {
      {"file://fs1:\\img\\a.bin", 3},
      {"file://img\\a.bin", 3},  // searched on every volume
      {"file://fs0:\\img\\a.bin", std::nullopt},
      {"file://missing.png", std::nullopt},
  };
  for (const auto& c : cases) {
    std::unique_ptr<CFileStream> stream = CFileStream::Open(c.name);
    EXPECT_EQ(stream ? std::optional(stream->size()) : std::nullopt, c.size) << c.name;
  }
  // The underscore in the name matches the space in the label "USB DISK".
  std::unique_ptr<CFileHandle> labelled = CFileHandle::Open("USB_DISK:\\x.bin", 1, 3);
  ASSERT_TRUE(labelled);
  EXPECT_EQ(labelled->GetSize(), 2u);
  uint8_t two[2];
  size_t count = 2;
  EXPECT_EQ(labelled->Read(two, count), Status::kSuccess);
  EXPECT_EQ(two[1], 2);
  count = 1;
  EXPECT_EQ(labelled->Read(two, count), Status::kEndOfFile);
  EXPECT_EQ(labelled->Seek(2, Whence::kStart), Status::kSuccess);
  // A handle accepts a seek to its end and answers kNotFound one byte beyond it, where the
  // built-in stream above answers kInvalidParameter.
  EXPECT_EQ(labelled->Seek(3, Whence::kStart), Status::kNotFound);

  // The numbers in such a name are hexadecimal, so a length of 20 is 32 bytes. Only the kind and
  // the size are checked, and nothing is read from the address.
  std::unique_ptr<CFileHandle> memory = CFileHandle::Open("A:1000:20", 1, 3);
  ASSERT_TRUE(memory);
  EXPECT_EQ(memory->kind(), CFileHandle::Kind::kMemory);
  EXPECT_EQ(memory->GetSize(), 0x20u);
  for (const char* refused : {"fs9:\\x.bin", "fv7:\\x", "B9:0", "L3:", "Q:x", "A:zz", ""}) {
    EXPECT_FALSE(CFileHandle::Open(refused, 1, 3)) << refused;
  }
  EXPECT_FALSE(CFileStream::Open("file://" + std::string(600, 'a')));
}

// "BN:offset[:length]" reads block device N (numbered as the firmware lists them) from a byte offset, to its end
// when no length is given.
TEST_F(FilesTest, ABlockDeviceNameReadsItsBytesFromAnOffset) {
  const std::vector<efi::Handle> devices = LocateHandles<efi::BlockIoProtocol>();
  ASSERT_GE(devices.size(), 2u);
  const auto* media = HandleProtocol<efi::BlockIoProtocol>(devices[1])->media;
  auto* disk = HandleProtocol<efi::DiskIoProtocol>(devices[1]);
  ASSERT_NE(disk, nullptr);
  // last_block is the number of the last block and not a count, hence the + 1. The multiplication
  // is done in 64 bits so that a large device does not overflow.
  const uint64_t device_size = uint64_t{media->block_size} * (media->last_block + 1);
  uint8_t expected[16];
  for (size_t i = 0; i < sizeof(expected); ++i) expected[i] = static_cast<uint8_t>(0xA0 + i);
  // The pattern is written straight to the device before a handle is opened, so what the handles
  // read below can be compared with it.
  ASSERT_EQ(disk->write_disk(disk, media->media_id, 0x200, sizeof(expected), expected), Status::kSuccess);

  const struct {
    const char* name;
    // Offsets and lengths are hexadecimal with or without 0x: 200 is byte 512 and a length of 10
    // is 16 bytes. A length of 0 means the same as none, up to the end of the device.
    uint64_t size;
  } cases[] = {{"B1:200", device_size - 0x200}, {"B1:0x200:0", device_size - 0x200}, {"B1:200:10", 16}};
  for (const auto& c : cases) {
    std::unique_ptr<CFileHandle> bytes = CFileHandle::Open(c.name, 1, 3);
    ASSERT_TRUE(bytes) << c.name;
    EXPECT_EQ(bytes->kind(), CFileHandle::Kind::kBlockDevice) << c.name;
    EXPECT_EQ(bytes->GetSize(), c.size) << c.name;
    uint8_t read[16] = {};
    size_t count = sizeof(read);
    ASSERT_EQ(bytes->Read(read, count), Status::kSuccess) << c.name;
    EXPECT_TRUE(std::equal(std::begin(read), std::end(read), std::begin(expected))) << c.name;
    EXPECT_EQ(bytes->Seek(c.size, Whence::kStart), Status::kSuccess) << c.name;
    EXPECT_EQ(bytes->Seek(c.size + 1, Whence::kStart), Status::kNotFound) << c.name;
  }
  // The same name is opened again to show that the length is a hard limit. After 16 bytes one more
  // read reports the end, although the device itself goes on.
  std::unique_ptr<CFileHandle> part = CFileHandle::Open("B1:200:10", 1, 3);
  uint8_t one = 0;
  size_t count = 16;
  uint8_t sixteen[16];
  ASSERT_EQ(part->Read(sixteen, count), Status::kSuccess);
  count = 1;
  EXPECT_EQ(part->Read(&one, count), Status::kEndOfFile);
}

TEST_F(FilesTest, TheImageCacheDecodesOnceAndFallsBackToThePlaceholder) {
  usb_->WriteFile(u"\\logo.bmp", Bmp(4, 4, 0xF2B700));
  CImageCache& cache = GetImageCache();
  const SharedImage first = cache.GetImageByPath("file://logo.bmp");
  ASSERT_TRUE(first);
  // The file changes on the volume but the cache must hand out the very same image, so the
  // comparison is with the earlier object and not only its pixels.
  usb_->WriteFile(u"\\logo.bmp", Bmp(4, 4, 0x000000));
  EXPECT_EQ(cache.GetImageByPath("file://logo.bmp"), first);  // read once

  // No placeholder on the volumes: a missing image is no image, and the next request tries the file again.
  EXPECT_FALSE(cache.GetImageByPath("file://later.bmp"));
  usb_->WriteFile(u"\\later.bmp", Bmp(2, 2, 0x112233));
  EXPECT_TRUE(cache.GetImageByPath("file://later.bmp"));
  EXPECT_FALSE(cache.GetImageByPath("file://" + std::string(300, 'x')));

  // Raw pixels replace what their name held; too few of them give a transparent image of the size.
  const efi::Guid name{1, 2, 3, {4}};
  const uint32_t red[4] = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000};
  const SharedImage old_image = cache.GetImageFromBuffer(AsBytes(red, sizeof(red)), 2, 2, name);
  const uint32_t green[4] = {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00};
  const SharedImage new_image = cache.GetImageFromBuffer(AsBytes(green, sizeof(green)), 2, 2, name);
  EXPECT_EQ(PixelOf(old_image, 0, 0), 0xFFFF0000u);  // still whole for whoever holds it
  EXPECT_EQ(PixelOf(new_image, 1, 1), 0xFF00FF00u);
  // Eight bytes are two pixels where 2 x 2 needs sixteen bytes, so the result is the blank image
  // and pixel (1, 1) reads 0.
  EXPECT_EQ(PixelOf(cache.GetImageFromBuffer(AsBytes(green, 8), 2, 2, name), 1, 1), 0u);
}

// The board's image provider as the cache sees it: each id an image of its own size, and a log of the asks.
struct ProviderLog {
  struct Ask {
    uint16_t id;
    uint32_t frame_count;
    uint32_t frame_index;
    bool operator==(const Ask&) const = default;
  };
  static inline std::vector<Ask> asks;
  static inline std::map<uint16_t, Bytes> images;
  static Status EFIAPI Image(efi::ImageProviderProtocol*, const efi::Guid*, uint16_t id, const void** data,
                             uint64_t* size) {
    return Serve(id, 0, 0, data, size);
  }
  static Status EFIAPI Frame(efi::ImageProviderProtocol*, const efi::Guid*, uint16_t id, uint32_t count, uint32_t index,
                             const void** data, uint64_t* size) {
    return Serve(id, count, index, data, size);
  }
  static Status Serve(uint16_t id, uint32_t count, uint32_t index, const void** data, uint64_t* size) {
    asks.push_back({id, count, index});
    // The map keeps the served bytes alive after the callback returns, as the caller gets only a
    // pointer. Entries of a std::map do not move when others are added, so pointers for other ids
    // stay valid; asking for the same id again replaces its bytes.
    Bytes& image = images[id];
    image = Bmp(1 + id % 7, 1, 0x102030);
    *data = image.data();
    *size = image.size();
    return Status::kSuccess;
  }
};

TEST_F(FilesTest, ImagesByIdComeFromTheProviderOnceAndByFileGuidFromTheVolume) {
  efi::ImageProviderProtocol provider{};
  provider.get_image = &ProviderLog::Image;
  provider.get_frame = &ProviderLog::Frame;
  efi::Handle handle = nullptr;
  ASSERT_EQ(firmware.protocols().InstallProtocolInterface(&handle, &efi::ImageProviderProtocol::kGuid,
                                                          efi::InterfaceType::kNative, &provider),
            Status::kSuccess);
  // The log is static and would still hold the requests of an earlier run in the same process.
  ProviderLog::asks.clear();
  CImageCache& cache = GetImageCache();
  const efi::Guid first_package{0x11, 1, 1, {1}};
  const efi::Guid other_package{0x22, 2, 2, {2}};
  const SharedImage frame = cache.GetImageById(first_package, 2400);
  ASSERT_TRUE(frame);
  // The width tells which id was served: 2400 % 7 is 6, so this image is 7 pixels wide.
  EXPECT_EQ(frame->width(), 1 + 2400 % 7);
  ASSERT_TRUE(cache.GetImageById(first_package, 2415));
  const SharedImage plain = cache.GetImageById(first_package, 3001);
  // The id alone is the key: another package's image under the same id is the first one.
  EXPECT_EQ(cache.GetImageById(other_package, 3001), plain);
  EXPECT_EQ(cache.GetImageById(first_package, 2400), frame);
  // Five requests led to three asks, because the repeated ids came from the cache. Ids 2400 and
  // 2415 went through get_frame with a count and an index, while 3001 went through get_image,
  // which is logged with two zeros.
  EXPECT_EQ(ProviderLog::asks, (std::vector<ProviderLog::Ask>{{2400, 28, 15}, {2415, 28, 0}, {3001, 0, 0}}));

  // Id 0: the GUID names a file of the firmware volume, whose raw section holds the image.
  const efi::Guid file{0x33, 3, 3, {3}};
  firmware.firmware_volume().AddFile(file, 2, {{0x19, Bmp(5, 3, 0xF2B700)}});
  const SharedImage from_volume = cache.GetImageById(file, 0);
  ASSERT_TRUE(from_volume);
  EXPECT_EQ(from_volume->width(), 5);
  EXPECT_EQ(cache.GetImageById(file, 0), from_volume);
  // The count is still three, so a request with id 0 does not go to the provider.
  EXPECT_EQ(ProviderLog::asks.size(), 3u);
}

TEST_F(FilesTest, AViewWithoutItsImageDrawsNothingAndHasNoImageSize) {
  // The blitter gets its screen and the desktop its size before a view is made under that desktop.
  // Only the bare view pointer is kept, so the parent has to hold the view.
  test::FrameBuffer screen(64, 64);
  GetScreenBlitter().Init(screen.gop(), 64, 64);
  GetDesktopElement().Build(64, 64);
  CView* view = CView::Create(GetDesktopElement().desktop_view()).get();
  view->SetBounds(0, 0, 16, 16);
  view->SetImageByPath("file://nothing.png");
  view->ShowImage(true);
  EXPECT_EQ(view->GetImageWidth(), 0);
  GetRenderManager().PaintAndComposite();
  EXPECT_EQ(screen.At(5, 5), (efi::BltPixel{0, 0, 0, 0xFF}));
  usb_->WriteFile(u"\\invalid.png", Bmp(2, 2, 0xFF0000));  // a placeholder under the placeholder's name
  view->SetImageByPath("file://logo.bmp");
  // A missing image is tried again on the next request, but the placeholder is not, even though a
  // file of its name now exists. The cache must not still hold a logo.bmp from another test, or
  // the width would be that image's.
  EXPECT_EQ(view->GetImageWidth(), 0);  // the placeholder was looked for once, at the first failure
}

}  // namespace
}  // namespace kova::toolkit

namespace kova::toolkit {
namespace {

// PNG lengths, sizes and checksums are stored with the highest byte first, unlike the fields of a
// BMP.
void PutBe32(Bytes& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// The length counts the data alone, while the checksum covers the type and the data, so the two
// are joined first. The type must have at least four characters.
void Chunk(Bytes& out, const char* type, const Bytes& data) {
  PutBe32(out, static_cast<uint32_t>(data.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  PutBe32(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// An RGBA PNG of one colour, its pixels in one stored (uncompressed) deflate block.
Bytes Png(uint32_t width, uint32_t height, uint32_t rgba) {
  Bytes raw;
  for (uint32_t y = 0; y < height; ++y) {
    // Each row starts with a filter byte, and 0 means unfiltered.
    raw.push_back(0);
    for (uint32_t x = 0; x < width; ++x) PutBe32(raw, rgba);
  }
  // Two bytes of zlib header are followed by the mark of a final stored block, then its length and
  // the complement of that length, low byte first. A 4 x 3 image has 3 * (1 + 16) = 51 bytes,
  // giving 33 00 CC FF in hex. The length field has 16 bits, so the raw data must stay below 65536
  // bytes.
  Bytes z{0x78,
          0x01,
          0x01,
          static_cast<uint8_t>(raw.size()),
          static_cast<uint8_t>(raw.size() >> 8),
          static_cast<uint8_t>(~raw.size()),
          static_cast<uint8_t>(~raw.size() >> 8)};
  z.insert(z.end(), raw.begin(), raw.end());
  // The closing checksum of a zlib stream is taken over the uncompressed bytes.
  PutBe32(z, static_cast<uint32_t>(adler32(1, raw.data(), static_cast<uInt>(raw.size()))));
  Bytes header;
  PutBe32(header, width);
  PutBe32(header, height);
  header.insert(header.end(), {8, 6, 0, 0, 0});
  Bytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  return png;
}

TEST(ImageDecoder, PngDecodesAndMutatedFilesNeverCrash) {
  const Bytes png = Png(4, 3, 0x3366CCFF);
  const std::optional<SkBitmap> decoded = DecodeImage(png);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width(), 4);
  EXPECT_EQ(*decoded->getAddr32(3, 2), 0xFF3366CCu);
  // One row of 5000 pixels is 20001 raw bytes, which still fits the stored block. The file is well
  // formed, and only its size can be the reason for the refusal.
  EXPECT_FALSE(DecodeImage(Png(5000, 1, 0)));  // wider than anything the setup shows

  // Damaged copies of both kinds decode or fail, under the sanitizers, but never read or allocate wildly.
  std::mt19937 rng(7);
  for (const Bytes& original : {png, Bmp(5, 3, 0x123456)}) {
    for (int round = 0; round < 2000; ++round) {
      Bytes mutated = original;
      const int flips = static_cast<int>(rng() % 4) + 1;
      // One to four bytes are replaced by random ones. About one copy in eight is then also cut to
      // a random shorter length, which can be zero.
      for (int f = 0; f < flips; ++f) mutated[rng() % mutated.size()] = static_cast<uint8_t>(rng());
      if (rng() % 8 == 0) mutated.resize(rng() % mutated.size());
      const std::optional<SkBitmap> result = DecodeImage(mutated);
      // A result is no failure, since a changed pixel byte leaves a file that decodes. What does
      // decode must keep to the size limit.
      if (result) {
        EXPECT_LE(result->width(), kMaxImageSide);
      }
    }
  }
}

}  // namespace
}  // namespace kova::toolkit
