#include "driver/driver_entry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/startup/browser_entry.h"
#include "platform/efi/form_browser.h"
#include "tests/engine/fake_volume.h"
#include "toolkit/text/font_table.h"

namespace kova::test {
namespace {

constexpr efi::Guid kForeignGuid = {0x0BADF00D, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr efi::Guid kOwnListGuid = {0x4B4F5641, 0x5345, 0x5455, {'P', 0, 0, 0, 0, 0, 0, 1}};

TEST(DriverImageEntry, WithoutTheBlobTheDriverLeavesNothingInstalled) {
  TestFirmware firmware;
  firmware.SetImagePackageList(MakePackageList(kOwnListGuid, {MakeStringPackage("en-US", {u"English"})}));
  FakeVolume volume(firmware, {FakeVolume::GuidSection(kForeignGuid, Bytes(80, 0))});
  EXPECT_EQ(driver::DriverImageEntry(firmware.image_handle(), firmware.system_table()), Status::kNotFound);
  EXPECT_TRUE(firmware.hii().handles().empty());
  for (const efi::Guid& guid :
       {engine::kPostFrontEndProtocolGuid, efi::FormBrowser2Protocol::kGuid, engine::kLogoClearedProtocolGuid}) {
    EXPECT_TRUE(firmware.protocols().HandlesWith(guid).empty());
  }
}

TEST(DriverImageEntry, ADriverThatDoesNotStayReleasesItsTypefacesOnce) {
  TestFirmware firmware;
  FakeVolume volume(firmware, {});
  std::ifstream file(KOVA_TEST_FONT, std::ios::binary);
  const std::vector<char> font(std::istreambuf_iterator<char>(file), {});
  const sk_sp<SkTypeface> typeface = toolkit::TypefaceFromMemory(font.data(), font.size());
  ASSERT_NE(typeface, nullptr);
  toolkit::GetFontTable().Add(efi::Guid{}, typeface);

  EXPECT_EQ(driver::DriverImageEntry(firmware.image_handle(), firmware.system_table()), Status::kNotFound);
  EXPECT_TRUE(toolkit::GetFontTable().entries().empty());
  EXPECT_TRUE(typeface->unique()) << "nothing but the test holds it";

  toolkit::GetFontTable().Add(efi::Guid{}, typeface);
  EXPECT_EQ(driver::DriverImageEntry(firmware.image_handle(), firmware.system_table()), Status::kNotFound);
  EXPECT_EQ(toolkit::GetFontTable().entries().size(), 1u) << "released on the first failure only";
  toolkit::GetFontTable().Clear();
}

}  // namespace
}  // namespace kova::test
