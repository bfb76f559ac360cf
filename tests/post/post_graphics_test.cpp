#include "post/screen/post_graphics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/startup/boot_logo_table.h"
#include "engine/startup/boot_screen.h"
#include "post/screen/logo_blt.h"
#include "tests/firmware/test_firmware.h"

namespace kova::post {
namespace {

constexpr uint32_t kMode1024x768 = 7;

Bytes ReadImage(const std::string& name) {
  std::ifstream file(std::string(KOVA_TEST_IMAGES) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

// A 24-bit BMP of the given pixels, rows bottom up.
Bytes MakeBmp(const BltImage& image) {
  const uint32_t stride = (image.width * 3 + 3) & ~3u;
  Bytes bmp(54 + size_t{stride} * image.height, 0);
  const auto put32 = [&](size_t at, uint32_t value) { std::memcpy(&bmp[at], &value, 4); };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, static_cast<uint32_t>(bmp.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, image.width);
  put32(22, image.height);
  bmp[26] = 1;
  bmp[28] = 24;
  for (uint32_t row = 0; row < image.height; ++row) {
    for (uint32_t column = 0; column < image.width; ++column) {
      const efi::BltPixel& p = image.data()[size_t{image.height - 1 - row} * image.width + column];
      uint8_t* out = &bmp[54 + size_t{row} * stride + size_t{column} * 3];
      out[0] = p.blue;
      out[1] = p.green;
      out[2] = p.red;
    }
  }
  return bmp;
}

TEST(Placement, CodesPutTheImageWhereTheirNamesSay) {
  const Size screen{1024, 768};
  const struct {
    uint32_t code;
    Size image;
    int64_t dx, dy;
    Point at;
  } cases[] = {
      {8, {300, 200}, 0, 0, {362, 193}},  // small: a little above the centre
      {8, {500, 400}, 0, 0, {262, 184}},  // more than 40 % of the height: the centre
      {2, {100, 50}, 10, 5, {914, 5}},    // the right edge 10 pixels from the screen's
      {5, {400, 19}, 0, 60, {312, 689}}, {4, {100, 50}, 4, 6, {920, 712}},
      {9, {10, 10}, -5, 7, {-5, 7}},     {42, {10, 10}, 3, 4, {3, 4}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlaceImage(c.code, screen, c.image, c.dx, c.dy), c.at) << "code " << c.code;
  }
}

TEST(Placement, AmongModesAtTheSameDistanceTheLaterWins) {
  const std::vector<std::optional<Size>> modes = {Size{800, 600}, std::nullopt, Size{1024, 768}, Size{1000, 800}};
  EXPECT_EQ(NearestMode(modes, {1012, 784}), 3u);
  EXPECT_EQ(NearestMode(modes, {640, 480}), 0u);
  EXPECT_EQ(NearestMode({}, {640, 480}), std::nullopt);
}

class LogoDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(firmware_.display().SetMode(kMode1024x768), Status::kSuccess);
    GetLogoState() = LogoState{};
    GetLogoState().native_mode = false;
    GetPostGraphics() = PostGraphics{};
  }
  void TearDown() override { engine::GetBootLogoTable() = engine::BootLogoTable{}; }

  test::TestFirmware firmware_;
};

TEST_F(LogoDrawing, A300By200LogoStandsAt362And193AsBmpAndAsJpeg) {
  const Bytes jpeg = ReadImage("logo_300x200.jpg");
  Result<BltImage> decoded = DecodeJpegToBlt(jpeg);
  ASSERT_TRUE(decoded.ok());
  const Bytes bmp = MakeBmp(*decoded);
  for (const Bytes* image : {&bmp, &jpeg}) {
    BlackGraphicsScreen();
    GetLogoState().counter = 1;
    Size drawn;
    ASSERT_EQ(DrawImage(*image, static_cast<uint32_t>(Placement::kCentre), 0, 0, true, &drawn), Status::kSuccess);
    GetLogoState().counter = 0;
    EXPECT_EQ(drawn, (Size{300, 200}));
    const Rect box = GetLogoState().box;
    EXPECT_EQ(box.left, 362);
    EXPECT_EQ(box.top, 193);
    EXPECT_EQ(box.right, 662);
    EXPECT_EQ(box.bottom, 393);
    // The picture's corners are on the screen, and nothing left of it.
    EXPECT_EQ(firmware_.display().Pixel(362, 193), decoded->data()[0]);
    EXPECT_EQ(firmware_.display().Pixel(661, 392), decoded->data()[299 + 199 * 300]);
    EXPECT_EQ(firmware_.display().Pixel(361, 193), efi::BltPixel{});
  }
}

TEST_F(LogoDrawing, InNativeModeTheLogoIsScaledToFortyPercentOfTheScreen) {
  BltImage big;
  big.width = 1024;
  big.height = 576;
  big.pixels = std::move(*PoolBuffer::Allocate(size_t{big.width} * big.height * 4));
  std::memset(big.pixels.data(), 0x80, big.pixels.size());
  GetLogoState().native_mode = true;
  GetLogoState().counter = 1;
  ASSERT_EQ(DrawImage(MakeBmp(big), static_cast<uint32_t>(Placement::kCentreTop), 0, 0, true), Status::kSuccess);
  GetLogoState().counter = 0;
  const Rect box = GetLogoState().box;
  EXPECT_EQ(box.width(), 409);
  EXPECT_EQ(box.height(), 230);
  // The centre stands 38.2 % down the screen.
  EXPECT_EQ(box.top, 768 * 382 / 1000 - 230 / 2);
}

// The large-screen image is drawn as the logo stage draws it: unscaled at the centre bottom, whatever the native
// mode, which stays as it was.
TEST_F(LogoDrawing, TheLargeScreenImageIsDrawnUnscaledAtTheCentreBottom) {
  BltImage black;
  black.width = 200;
  black.height = 100;
  black.pixels = std::move(*PoolBuffer::Allocate(size_t{black.width} * black.height * 4));
  std::memset(black.pixels.data(), 0, black.pixels.size());
  GetLogoState().native_mode = true;
  ASSERT_EQ(DrawLargeScreenImage(MakeBmp(black)), Status::kSuccess);
  const Rect box = GetLogoState().box;
  EXPECT_EQ(box.left, (1024 - 200) / 2);
  EXPECT_EQ(box.top, 768 - 100);
  EXPECT_EQ(box.width(), 200) << "not scaled";
  EXPECT_TRUE(GetLogoState().native_mode);
  EXPECT_EQ(GetLogoState().counter, 0);
}

TEST_F(LogoDrawing, DamagedOrForeignImagesAreRefusedAndOversizedOnesSkipped) {
  Bytes jpeg = ReadImage("logo_300x200.jpg");
  jpeg.resize(40);
  EXPECT_TRUE(IsError(DrawImage(jpeg, 8, 0, 0, true)));
  const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a'};
  EXPECT_EQ(DrawImage(gif, 8, 0, 0, true), Status::kUnsupported);
  EXPECT_EQ(firmware_.display().Pixel(512, 384), efi::BltPixel{});

  BltImage wide;
  wide.width = 2000;
  wide.height = 4;
  wide.pixels = std::move(*PoolBuffer::Allocate(size_t{wide.width} * wide.height * 4));
  std::memset(wide.pixels.data(), 0xFF, wide.pixels.size());
  EXPECT_EQ(DrawImage(MakeBmp(wide), 0, 0, 0, false), Status::kSuccess);
  EXPECT_EQ(firmware_.display().Pixel(0, 0), efi::BltPixel{});
}

TEST_F(LogoDrawing, AnImageWhollyOffTheScreenDrawsNothingAndLeavesTheBox) {
  const efi::BltPixel white{0xFF, 0xFF, 0xFF, 0};
  std::vector<efi::BltPixel> pixels(16, white);
  GetLogoState().counter = 1;
  DrawBltAtPlacement(pixels.data(), 9, {4, 4}, 2000, 10, 4);
  EXPECT_EQ(GetLogoState().counter, 1);
  DrawBltAtPlacement(pixels.data(), 9, {4, 4}, -2, 10, 4);
  EXPECT_EQ(GetLogoState().counter, 2);
  EXPECT_EQ(GetLogoState().box.left, 0);
  EXPECT_EQ(GetLogoState().box.width(), 2);
  EXPECT_EQ(firmware_.display().Pixel(1, 10), white);
  EXPECT_EQ(firmware_.display().Pixel(2, 10), efi::BltPixel{});
}

TEST_F(LogoDrawing, TheBootGraphicsTableSumsToZeroAndPointsAtTheLogoBitmap) {
  const Bytes jpeg = ReadImage("logo_300x200.jpg");
  GetLogoState().counter = 1;
  ASSERT_EQ(DrawImage(jpeg, 8, 0, 0, true), Status::kSuccess);
  GetLogoState().counter = 0;
  auto bmp = CaptureLogoAsBmp();
  ASSERT_TRUE(bmp);
  const uint8_t* file = bmp->data();
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(LoadUnaligned<int32_t>(file + 18), 300);
  EXPECT_EQ(LoadUnaligned<int32_t>(file + 22), 200);
  EXPECT_EQ(LoadUnaligned<uint16_t>(file + 28), 24);
  EXPECT_GE(bmp->size(), size_t{4} << 20);
  // The bottom row comes first; each pixel is blue, green, red.
  const efi::BltPixel bottom_left = firmware_.display().Pixel(362, 392);
  EXPECT_EQ(file[54], bottom_left.blue);
  EXPECT_EQ(file[56], bottom_left.red);

  ASSERT_EQ(InstallBgrt(std::move(*bmp), 362, 193, true), Status::kSuccess);
  const engine::BootLogoTable& kept = engine::GetBootLogoTable();
  const auto* bytes = reinterpret_cast<const uint8_t*>(&kept.table);
  uint8_t sum = 0;
  for (size_t i = 0; i < sizeof(kept.table); ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  EXPECT_EQ(sum, 0);
  EXPECT_EQ(kept.table.header.length, 56u);
  EXPECT_EQ(kept.table.status, 1);
  EXPECT_EQ(kept.table.image_offset_x, 362u);
  EXPECT_EQ(kept.table.image_address, reinterpret_cast<uint64_t>(kept.image.data()));

  // Leaving the logo clears the displayed bit and keeps the sum.
  engine::MarkBootLogoCleared();
  EXPECT_EQ(kept.table.status, 0);
  sum = 0;
  for (size_t i = 0; i < sizeof(kept.table); ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  EXPECT_EQ(sum, 0);
  engine::RemoveBootLogoTable();
  EXPECT_FALSE(engine::GetBootLogoTable().installed);
}

TEST_F(LogoDrawing, AProgressBarOfTenStepsUsesWholeStepsAndStopsAtTheEnd) {
  GetPostGraphics().logo_screen_active = true;
  ASSERT_EQ(StartProgressBar(100, 700, 105, 10, 10), Status::kSuccess);
  EXPECT_EQ(GetProgressBar().used_width, 100u);
  EXPECT_TRUE(GetProgressBar().drawn_on_logo);
  const efi::BltPixel grey{0xC0, 0xC0, 0xC0, 0};
  for (int step = 1; step <= 10; ++step) DrawProgressBar();
  EXPECT_EQ(firmware_.display().Pixel(150, 705), grey);
  EXPECT_EQ(firmware_.display().Pixel(200, 705), efi::BltPixel{});
  const uint64_t blts = firmware_.display().blt_count();
  DrawProgressBar();
  EXPECT_EQ(firmware_.display().blt_count(), blts);
  EXPECT_EQ(StartProgressBar(0, 0, 10, 10, 0), Status::kInvalidParameter);
}

}  // namespace
}  // namespace kova::post
