#include "engine/startup/boot_screen.h"

#include <gtest/gtest.h>

#include <vector>

namespace kova::engine {
namespace {

efi::BltPixel Grey(uint8_t value) { return {value, value, value, 0}; }

TEST(LogoScaling, TwoByTwoToFourByFourRepeatsTheLastRowAndColumn) {
  const std::vector<efi::BltPixel> source = {Grey(0), Grey(200), Grey(100), Grey(40)};
  std::vector<efi::BltPixel> target(16, efi::BltPixel{0, 0, 0, 0x77});
  ScaleImageBilinear(source, 2, 2, target, 4, 4);
  const uint8_t expected[4][4] = {{0, 100, 200, 200}, {50, 85, 120, 120}, {100, 70, 40, 40}, {100, 70, 40, 40}};
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      EXPECT_NEAR(target[row * 4 + column].green, expected[row][column], 1) << row << "," << column;
      EXPECT_EQ(target[row * 4 + column].reserved, 0x77);
    }
  }
}

TEST(LogoScaling, AnyEmptySizeOrShortBufferDoesNothing) {
  const std::vector<efi::BltPixel> source(4, Grey(9));
  std::vector<efi::BltPixel> target(4, Grey(1));
  ScaleImageBilinear(source, 2, 2, target, 0, 2);
  ScaleImageBilinear(source, 2, 2, target, 2, 0);
  ScaleImageBilinear(source, 0, 2, target, 2, 2);
  ScaleImageBilinear(source, 2, 2, target, 4, 4);
  for (const efi::BltPixel& pixel : target) EXPECT_EQ(pixel, Grey(1));
}

TEST(DisplayMode, TheNativeSizeComesFromThePreferredTiming) {
  Bytes edid(128, 0);
  edid[24] = 0x02;
  edid[56] = 0x80;  // 1920 = 0x780
  edid[58] = 0x70;
  edid[59] = 0x38;  // 1080 = 0x438
  edid[61] = 0x40;
  EXPECT_EQ(NativeSizeFromEdid(edid), (DisplaySize{1920, 1080}));
  edid[24] = 0;
  EXPECT_EQ(NativeSizeFromEdid(edid), std::nullopt);
  edid[24] = 0x02;
  edid.resize(127);
  EXPECT_EQ(NativeSizeFromEdid(edid), std::nullopt);
}

}  // namespace
}  // namespace kova::engine
