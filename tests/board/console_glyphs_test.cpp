#include "board/console_glyphs.h"

#include <gtest/gtest.h>

#include "common/bytes.h"
#include "platform/efi/hii_database.h"
#include "platform/efi/hii_package.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

constexpr efi::Guid kListGuid = board::kConsoleGlyphsFileGuid;

// A package list with one simple-font package: `narrow` and `wide` glyphs, announced as `announced_wide` wide ones.
Bytes GlyphList(uint16_t narrow, uint16_t wide, uint16_t announced_wide, bool end = true) {
  Bytes font;
  const size_t body = narrow * sizeof(efi::NarrowGlyph) + wide * sizeof(efi::WideGlyph);
  AppendBytes(font, efi::HiiPackageHeader::Make(static_cast<uint32_t>(8 + body), efi::hii_package::kSimpleFonts));
  AppendBytes(font, narrow);
  AppendBytes(font, announced_wide);
  for (uint16_t i = 0; i < narrow; ++i) {
    efi::NarrowGlyph glyph{};
    glyph.unicode_weight = static_cast<char16_t>(0x2190 + i);
    AppendBytes(font, glyph);
  }
  for (uint16_t i = 0; i < wide; ++i) {
    efi::WideGlyph glyph{};
    glyph.unicode_weight = static_cast<char16_t>(0x4E00 + i);
    glyph.attributes = efi::kGlyphWide;
    AppendBytes(font, glyph);
  }
  if (end) AppendBytes(font, efi::HiiPackageHeader::Make(4, efi::hii_package::kEnd));
  Bytes list;
  AppendBytes(list, efi::HiiPackageListHeader{kListGuid, static_cast<uint32_t>(20 + font.size())});
  list.insert(list.end(), font.begin(), font.end());
  return list;
}

size_t RegisteredFontLists(TestFirmware& firmware) {
  efi::HiiDatabaseProtocol* database = firmware.hii().database();
  uint64_t length = 0;
  const Status status =
      database->list_package_lists(database, efi::hii_package::kSimpleFonts, nullptr, &length, nullptr);
  return status == Status::kBufferTooSmall ? length / sizeof(efi::HiiHandle) : 0;
}

TEST(ConsoleGlyphs, AWholeListIsRegisteredAndABrokenOneIsRefused) {
  Bytes long_header = GlyphList(1, 2, 2);
  long_header[16] += 1;  // the list claims a byte more than there is
  Bytes no_end = GlyphList(1, 2, 2, false);
  const struct {
    const char* what;
    Bytes list;
    Status status;
  } cases[] = {
      {"narrow and wide glyphs", GlyphList(4, 3, 3), Status::kSuccess},
      {"wide glyphs alone", GlyphList(0, 5, 5), Status::kSuccess},
      {"more glyphs announced than there are", GlyphList(1, 2, 3), Status::kVolumeCorrupted},
      {"fewer glyphs announced than there are", GlyphList(1, 2, 1), Status::kVolumeCorrupted},
      {"a list longer than its bytes", long_header, Status::kVolumeCorrupted},
      {"no end package", no_end, Status::kVolumeCorrupted},
      {"only a header", Bytes(long_header.begin(), long_header.begin() + 10), Status::kVolumeCorrupted},
  };
  for (const auto& c : cases) {
    TestFirmware firmware;
    EXPECT_EQ(board::InstallConsoleGlyphs(c.list), c.status) << c.what;
    EXPECT_EQ(RegisteredFontLists(firmware), c.status == Status::kSuccess ? 1u : 0u) << c.what;
  }
}

TEST(ConsoleGlyphs, WithoutTheirFirmwareFileNothingIsRegistered) {
  TestFirmware firmware;
  EXPECT_EQ(board::InstallConsoleGlyphs(), Status::kNotFound);
  EXPECT_EQ(RegisteredFontLists(firmware), 0u);
}

}  // namespace
}  // namespace kova::test
