#include "engine/hii/hii_strings.h"

#include <gtest/gtest.h>

#include "engine/hii/hii_protocols.h"
#include "engine/hii/language_table.h"
#include "engine/hii/languages.h"
#include "engine/hii/render_string.h"
#include "engine/hii/string_width.h"
#include "platform/efi/guids.h"
#include "platform/variable.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

using namespace kova::engine;

constexpr efi::Guid kListGuid = {0x600DF00D, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

class HiiStrings : public ::testing::Test {
 protected:
  // The display language is the user's choice for the whole boot; each test starts before any choice.
  void SetUp() override { SetDisplayLanguage(""); }
  void TearDown() override { SetDisplayLanguage(""); }

  // Registers a package list with one string package per language.
  efi::HiiHandle Register(const std::vector<std::pair<std::string, std::vector<std::u16string>>>& languages) {
    std::vector<Bytes> packages;
    for (const auto& [language, strings] : languages) packages.push_back(MakeStringPackage(language, strings));
    efi::Guid guid = kListGuid;
    guid.data1 += next_list_++;
    const Bytes list = MakePackageList(guid, packages);
    efi::HiiHandle handle = nullptr;
    EXPECT_EQ(firmware_.hii().NewPackageList(reinterpret_cast<const efi::HiiPackageListHeader*>(list.data()), nullptr,
                                             &handle),
              Status::kSuccess);
    return handle;
  }

  // The language variables as the firmware sets them; PlatformLangCodes is locked for the driver.
  void SetPlatformLang(std::u16string_view name, std::string_view value) {
    Bytes data(value.begin(), value.end());
    data.push_back(0);
    firmware_.variables().Put(name, kVariableNonVolatileAccess, data);
  }

  TestFirmware firmware_;
  uint32_t next_list_ = 0;
};

TEST_F(HiiStrings, AFetchFallsBackToEnglishAndThenToTheFirstLanguage) {
  SetPlatformLang(u"PlatformLang", "de-DE");
  const efi::HiiHandle english = Register({{"fr-FR", {u"Bonjour"}}, {"en-US", {u"Hello"}}});
  const efi::HiiHandle neither = Register({{"ja-JP", {u"Konnichiwa"}}, {"fr-FR", {u"Bonjour"}}});
  const efi::HiiHandle german = Register({{"en-US", {u"Hello"}}, {"de-DE", {u"Hallo"}}});
  EXPECT_EQ(FetchHiiString(english, 1).value_or(u"?"), u"Hello");
  EXPECT_EQ(FetchHiiString(neither, 1).value_or(u"?"), u"Konnichiwa");
  EXPECT_EQ(FetchHiiString(german, 1).value_or(u"?"), u"Hallo");
  EXPECT_EQ(FetchHiiString(german, 1, u"en-US").value_or(u"?"), u"Hello");
  EXPECT_EQ(GetDisplayLanguage(), "de-DE");
  EXPECT_FALSE(FetchHiiString(german, 7).has_value());

  EXPECT_EQ(HiiGetString(german, 1).value_or(u"?"), u"Hallo");
  EXPECT_EQ(HiiGetStringForLanguage(german, 1, "en").value_or(u"?"), u"Hello");
  // The common fetch keeps the display language it read first; HiiGetString reads "PlatformLang" on every call.
  SetPlatformLang(u"PlatformLang", "en-US");
  EXPECT_EQ(FetchHiiString(german, 1).value_or(u"?"), u"Hallo");
  EXPECT_EQ(HiiGetString(german, 1).value_or(u"?"), u"Hello");
}

TEST_F(HiiStrings, TheOwnPackageListIsNamedByMinusOne) {
  SetOwnHiiHandle(Register({{"en-US", {u"Kova"}}}));
  EXPECT_EQ(FetchHiiString(kOwnPackageList, 1, u"en-US").value_or(u"?"), u"Kova");
}

TEST_F(HiiStrings, WritesReachEveryLanguageThePackageListHas) {
  SetPlatformLang(u"PlatformLangCodes", "en-US;fr-FR;de-DE");
  SetOwnHiiHandle(Register({{"en-US", {u"English"}}, {"fr-FR", {u"Fran\u00e7ais"}}, {"de-DE", {u"Deutsch"}}}));
  const efi::HiiHandle two = Register({{"en-US", {u"a"}}, {"fr-FR", {u"b"}}});

  const efi::StringId id = SetStringAllLanguages(two, 0, u"run-time text");
  ASSERT_NE(id, kNoString);
  EXPECT_EQ(firmware_.hii().String(two, id, "en-US").value_or(u"?"), u"run-time text");
  EXPECT_EQ(firmware_.hii().String(two, id, "fr-FR").value_or(u"?"), u"run-time text");
  EXPECT_EQ(SetStringAllLanguages(two, id, u"changed"), id) << "German is missing, the id stays";
  EXPECT_EQ(firmware_.hii().String(two, id, "fr-FR").value_or(u"?"), u"changed");

  EXPECT_EQ(SetHiiStringForLanguage(two, 1, u"de-DE", u"x"), kNoString);
  EXPECT_EQ(SetHiiStringForLanguage(two, 1, u"fr-FR", u"c"), 1);
  EXPECT_EQ(SetHiiStringForLanguage(two, 1, u"en-GB", u"d"), kNoString);
  EXPECT_EQ(SetHiiStringForLanguage(two, 99, u"en-US", u"d"), kNoString);
}

TEST_F(HiiStrings, TheLanguageTableSkipsLanguagesTheDriverLacks) {
  SetPlatformLang(u"PlatformLangCodes", "en-us;xx-XX;fr-FR");
  SetOwnHiiHandle(Register({{"en-US", {u"English"}}, {"fr-FR", {u"Fran\u00e7ais"}}}));
  const auto& table = GetLanguageTable();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].code, "en-us");
  EXPECT_EQ(table[0].display_name, u"English");
  EXPECT_EQ(table[1].wide_code, u"fr-FR");
  EXPECT_EQ(table[1].display_name, u"Fran\u00e7ais");
  // Each name can be shown whatever the language.
  for (const auto& entry : table) {
    EXPECT_EQ(firmware_.hii().String(GetOwnHiiHandle(), entry.name_id, "fr-FR").value_or(u"?"), entry.display_name);
  }
  EXPECT_EQ(&GetLanguageTable(), &table) << "built once";
}

TEST_F(HiiStrings, WidthsComeFromTheFontsGlyphs) {
  EXPECT_EQ(GetStringDisplayWidth(u"ab"), 38);
  EXPECT_EQ(GetStringDisplayWidth(u"\u4E2D"), 38) << "a double-width character takes two cells";
  EXPECT_EQ(GetStringDisplayWidth(u""), 0);
  // A character that the font lacks is measured as a space.
  ASSERT_EQ(Hii::GlyphWidth(u'\uE000'), 0);
  EXPECT_EQ(GetStringDisplayWidth(u"a\uE000"), 38);

  SetPlatformLang(u"PlatformLang", "en-US");
  const efi::HiiHandle list = Register({{"en-US", {u"ab", u"one\r\nthree"}}});
  EXPECT_EQ(GetStringColumns(list, 1), 2);
  EXPECT_EQ(GetStringColumns(list, kNoString), 0);
  EXPECT_EQ(GetMultiLineStringColumns(list, 2), 5);
  ReleaseGlyphWidthCache();
}

TEST_F(HiiStrings, WithoutTheFontServiceNothingIsMeasured) {
  EXPECT_EQ(GetStringDisplayWidth(u"ab"), 38);
  const auto font_handles = firmware_.protocols().HandlesWith(efi::HiiFontProtocol::kGuid);
  ASSERT_EQ(font_handles.size(), 1u);
  firmware_.protocols().UninstallProtocolInterface(font_handles[0], &efi::HiiFontProtocol::kGuid,
                                                   firmware_.hii().font());
  EXPECT_EQ(GetStringDisplayWidth(u"ab"), 0) << "not even from the widths measured before";
  ReleaseGlyphWidthCache();
}

TEST_F(HiiStrings, ALineRendersIntoABitmapOfItsWidth) {
  const efi::BltPixel white{255, 255, 255, 0}, blue{128, 0, 0, 0};
  auto rendered = RenderStringToBitmap(u"Hi", white, blue);
  ASSERT_TRUE(rendered.ok());
  EXPECT_EQ(rendered->width, 16u);
  EXPECT_EQ(rendered->height, 19u);
  ASSERT_EQ(rendered->pixels.size(), 16u * 19 * 4);
  const auto* pixels = reinterpret_cast<const efi::BltPixel*>(rendered->pixels.data());
  size_t foreground = 0, background = 0;
  for (size_t i = 0; i < size_t{16} * 19; ++i) {
    foreground += pixels[i] == white;
    background += pixels[i] == blue;
  }
  EXPECT_GT(foreground, 0u);
  EXPECT_EQ(foreground + background, 16u * 19);
}

TEST_F(HiiStrings, CollationPrefersTheCurrentProtocol) {
  const auto collation = LocateUnicodeCollation();
  ASSERT_TRUE(collation.ok());
  EXPECT_NE(collation->current, nullptr);
  EXPECT_EQ(collation->legacy, nullptr);
}

// Protocols located and strings read under one firmware are never used under the next one.
TEST(HiiFirmwareLifetime, ANewFirmwareIsAskedAfresh) {
  for (const char16_t* text : {u"First", u"Second"}) {
    TestFirmware firmware;
    SetDisplayLanguage("");
    const Bytes list = MakePackageList(kListGuid, {MakeStringPackage("en-US", {text})});
    efi::HiiHandle handle = nullptr;
    ASSERT_EQ(firmware.hii().NewPackageList(reinterpret_cast<const efi::HiiPackageListHeader*>(list.data()), nullptr,
                                            &handle),
              Status::kSuccess);
    EXPECT_EQ(GetHiiProtocols().string, nullptr) << "nothing located yet under this firmware";
    EXPECT_EQ(GetLibraryStringProtocol(), firmware.hii().strings());
    EXPECT_EQ(FetchHiiString(handle, 1).value_or(u"?"), text);
    EXPECT_EQ(GetHiiProtocols().string, firmware.hii().strings());
    SetDisplayLanguage("");
  }
}

}  // namespace
}  // namespace kova::test
