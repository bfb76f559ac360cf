#include "post/screen/logo_blt.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/firmware/test_firmware.h"

namespace kova::post {
namespace {

Bytes ReadImage(const std::string& name) {
  std::ifstream file(std::string(KOVA_TEST_IMAGES) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

TEST(LogoImage, AJpegOfOddWidthComesBackAtItsOwnSize) {
  test::TestFirmware firmware;
  Result<BltImage> image = DecodeJpegToBlt(ReadImage("logo_100x50.jpg"));
  ASSERT_TRUE(image.ok());
  EXPECT_EQ(image->width, 100u);
  EXPECT_EQ(image->height, 50u);
  EXPECT_EQ(image->pixels.size(), 100u * 50 * 4);
  // Yellow at the top, navy at the bottom.
  EXPECT_GT(image->data()[0].red, 200);
  EXPECT_LT(image->data()[0].blue, 60);
  EXPECT_GT(image->data()[49 * 100 + 99].blue, 80);
  EXPECT_LT(image->data()[49 * 100 + 99].red, 40);

  // A width that is a multiple of 16 keeps the decoded buffer.
  Result<BltImage> flat = DecodeJpegToBlt(ReadImage("flat_32x16.jpg"));
  ASSERT_TRUE(flat.ok());
  EXPECT_EQ(flat->width, 32u);
  EXPECT_NEAR(flat->data()[17].green, 0x66, 6);
}

TEST(LogoImage, ACallersBufferMustHoldThePicture) {
  test::TestFirmware firmware;
  const Bytes bmp = ReadImage("rgb24.bmp");
  const Bytes jpeg = ReadImage("logo_100x50.jpg");
  std::vector<uint8_t> small(16);
  size_t needed = 0;
  EXPECT_EQ(ConvertBmpToBlt(bmp, small, &needed, nullptr, nullptr), Status::kBufferTooSmall);
  EXPECT_EQ(needed, 37u * 21 * 4);
  EXPECT_EQ(DecodeJpegToBlt(jpeg, small, &needed, nullptr, nullptr), Status::kBufferTooSmall);
  EXPECT_EQ(needed, 100u * 50 * 4);

  std::vector<uint8_t> room(needed);
  uint32_t width = 0;
  uint32_t height = 0;
  EXPECT_EQ(DecodeJpegToBlt(jpeg, room, &needed, &width, &height), Status::kSuccess);
  EXPECT_EQ(width, 100u);
  EXPECT_EQ(height, 50u);
}

TEST(LogoImage, ADamagedLogoIsRefusedCleanly) {
  test::TestFirmware firmware;
  Bytes bmp = ReadImage("rgb24.bmp");
  bmp.resize(bmp.size() / 2);
  Bytes jpeg = ReadImage("logo_100x50.jpg");
  jpeg.resize(jpeg.size() / 2);
  EXPECT_EQ(ConvertBmpToBlt(bmp).status(), Status::kUnsupported);
  EXPECT_EQ(DecodeJpegToBlt(jpeg).status(), Status::kUnsupported);
  firmware.pool().FailAllocation(1);
  EXPECT_EQ(ConvertBmpToBlt(ReadImage("rgb24.bmp")).status(), Status::kOutOfResources);
}

}  // namespace
}  // namespace kova::post
