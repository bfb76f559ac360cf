#include "gui/items/hii_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/hii/hii_protocols.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

constexpr efi::Guid kListGuid = {0x7E47F00D, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

efi::HiiHandle Register(TestFirmware& firmware,
                        const std::vector<std::pair<std::string, std::vector<std::u16string>>>& languages) {
  std::vector<Bytes> packages;
  for (const auto& [language, strings] : languages) packages.push_back(MakeStringPackage(language, strings));
  const Bytes list = MakePackageList(kListGuid, packages);
  efi::HiiHandle handle = nullptr;
  EXPECT_EQ(
      firmware.hii().NewPackageList(reinterpret_cast<const efi::HiiPackageListHeader*>(list.data()), nullptr, &handle),
      Status::kSuccess);
  return handle;
}

TEST(SetHiiStringF, FormatsCutsAt1023CharactersAndSetsEveryLanguageOfThePackage) {
  TestFirmware firmware;
  const efi::HiiHandle package =
      Register(firmware, {{"en-US", {u"a", u"b"}}, {"fr-FR", {u"c", u"d"}}, {"ja-JP", {u"e", u"f"}}});
  const std::u16string long_text(1500, u'x');
  const struct {
    std::u16string_view format;
    std::u16string_view argument;
    uint32_t number;
    std::u16string expected;
  } cases[] = {
      {u"%s: %d%%", u"Fan", 40, u"Fan: 40%"},
      {u"%s", long_text, 0, std::u16string(1023, u'x')},
      {u"<%s> %d", long_text, 7, u"<" + std::u16string(1022, u'x')},
      {u"", u"", 0, u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gui::SetHiiStringF(package, 2, c.format, c.argument, c.number), Status::kSuccess) << c.expected.size();
    for (const char* language : {"en-US", "fr-FR", "ja-JP"}) {
      EXPECT_EQ(firmware.hii().String(package, 2, language).value_or(u"?"), c.expected) << language;
    }
  }
  EXPECT_EQ(firmware.hii().String(package, 1, "fr-FR").value_or(u"?"), u"c") << "other ids keep their text";
}

TEST(SetHiiStringF, StopsAtTheFirstLanguageThatRefusesAndReportsItsStatus) {
  TestFirmware firmware;
  // French lacks the second string: English takes the text, French and Japanese keep theirs.
  const efi::HiiHandle package =
      Register(firmware, {{"en-US", {u"a", u"b"}}, {"fr-FR", {u"c"}}, {"ja-JP", {u"e", u"f"}}});
  EXPECT_EQ(gui::SetHiiStringF(package, 2, u"new %d", 2), Status::kNotFound);
  EXPECT_EQ(firmware.hii().String(package, 2, "en-US").value_or(u"?"), u"new 2");
  EXPECT_EQ(firmware.hii().String(package, 2, "ja-JP").value_or(u"?"), u"f");

  EXPECT_EQ(gui::SetHiiStringF(nullptr, 1, u"x"), Status::kNotFound) << "no such package list";
  engine::SetOwnHiiHandle(package);
  EXPECT_EQ(gui::SetHiiStringF(engine::kOwnPackageList, 1, u"%s", u"own"), Status::kSuccess);
  EXPECT_EQ(firmware.hii().String(package, 1, "ja-JP").value_or(u"?"), u"own");
}

}  // namespace
}  // namespace kova::test
