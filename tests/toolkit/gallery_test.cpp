/*
 * Draws each gallery page on the fixture's screen and compares the pixels with a named reference
 * picture. The fixture fills the font table before a test body builds its page, as the builders
 * require. Each test holds its Gallery until the comparison is done, because the Gallery owns the
 * controls being drawn.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/toolkit/gallery.h"
#include "tests/toolkit/picture.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/core/desktop.h"
#include "toolkit/text/font_table.h"

namespace kova::toolkit {
namespace {

// The product's own cut-down Latin font, as the build made it: the machine test's gallery draws with the same bytes.
const std::string& LatinFont() {
  // Read once and never freed, so the bytes outlive any typeface made from them.
  static const std::string* font = [] {
    const char* build = std::getenv("KOVA_BUILD");
    const std::string folder = build != nullptr ? build : KOVA_BUILD_FOLDER;
    std::ifstream in(folder + "/generated/fonts/latin.ttf", std::ios::binary);
    // A file that cannot be opened gives an empty string, which each test asserts against before
    // building.
    return new std::string(std::istreambuf_iterator<char>(in), {});
  }();
  return *font;
}

class GalleryTest : public ::testing::Test, public test::ToolkitFixture {
 protected:
  GalleryTest() : test::ToolkitFixture(Gallery::kWidth, Gallery::kHeight) {
    GetFontTable().Clear();
    if (!LatinFont().empty())
      GetFontTable().Add(efi::Guid{}, TypefaceFromMemory(LatinFont().data(), LatinFont().size()));
  }
  ~GalleryTest() override { GetFontTable().Clear(); }

  test::Picture Shot() const {
    test::Picture picture{static_cast<int32_t>(screen.width()), static_cast<int32_t>(screen.height()), {}};
    for (const efi::BltPixel& p : screen.pixels()) {
      // Packs to 0x00RRGGBB: red 0xF2, green 0xB7, blue 0 becomes 0x00F2B700.
      picture.pixels.push_back(static_cast<uint32_t>(p.red) << 16 | static_cast<uint32_t>(p.green) << 8 | p.blue);
    }
    return picture;
  }
};

TEST_F(GalleryTest, EveryControlInEveryStateLooksAsItsReferencePicture) {
  ASSERT_FALSE(LatinFont().empty()) << "the build's Latin font is missing";
  const Gallery gallery = BuildGallery();
  Render();
  EXPECT_EQ(test::CompareWithReference(Shot(), "gallery", gallery.masked), "");
}

TEST_F(GalleryTest, EveryContainerLooksAsItsReferencePicture) {
  ASSERT_FALSE(LatinFont().empty());
  const Gallery gallery = BuildGallery2();
  Render();
  EXPECT_EQ(test::CompareWithReference(Shot(), "gallery_containers", gallery.masked), "");
}

TEST_F(GalleryTest, TheGalleryAfterKeysAndAFullRepaintLooksTheSame) {
  ASSERT_FALSE(LatinFont().empty());
  const Gallery gallery = BuildGallery();
  Render();
  // The open date popup takes keys: the month column, one step up. Then everything is drawn again from scratch.
  for (const uint16_t key : {2, 3}) {
    // One key per pass, since only the first key queued for a pass reaches the listeners.
    keys.keys.push_back(test::Key(key));
    Pass();
  }
  Render();
  const test::Picture incremental = Shot();
  GetDesktopElement().desktop_view()->Invalidate();
  GetDesktopElement().desktop_view()->InvalidateRegion();
  Render();
  const test::Picture full = Shot();
  // Compared as a bool, so a failure does not print 786432 pixels; masked areas count here too.
  EXPECT_EQ(incremental.pixels == full.pixels, true);
  EXPECT_EQ(test::CompareWithReference(incremental, "gallery_after_keys", gallery.masked), "");
}

}  // namespace
}  // namespace kova::toolkit
