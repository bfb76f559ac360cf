#include "engine/hii/languages.h"

#include <gtest/gtest.h>

namespace kova::test {
namespace {

using namespace kova::engine;

TEST(PickLanguage, TheFirstRequestThatMatchesChoosesTheSupportedEntry) {
  const struct {
    std::string_view supported;
    std::initializer_list<std::string_view> requests;
    std::string_view chosen;
  } cases[] = {
      {"en;fr-FR", {"en-US"}, "en"},
      {"fr-FR;en-US", {"fr"}, "fr-FR"},
      {"de-DE;en-US", {"ja-JP", "en-US"}, "en-US"},
      {"en-GB;en-AU;fr-FR", {"en-US"}, "en-AU"},  // through the region: the last such entry wins
      {"en-GB;en-US;en-AU", {"en-US"}, "en-US"},  // a whole match ends the scan
      {"zh-cht;chs", {"chs"}, "chs"},
      {"en-us;fr-FR", {"en-US"}, "en-us"},                  // without regard to case
      {"ja-JP;en-US", {"", "xx", "ja-JP;en-US"}, "ja-JP"},  // a list matches its own first entry
      {"fr-FR", {"en-US", "en-US"}, ""},
      {"", {"en-US"}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PickLanguage(c.supported, c.requests).value_or(""), c.chosen) << c.supported;
  }
}

TEST(LookUpLanguage, DropsTrailingPartsUntilAnEntryMatches) {
  const struct {
    std::string_view supported;
    std::string_view code;
    std::string_view found;
  } cases[] = {
      {"en-US;fr-FR", "fr-FR", "fr-FR"},  {"en;fr", "en-US", "en"}, {"en-US", "en", ""},
      {"zh-cht;chs", "ZH-CHT", "zh-cht"}, {"de-DE", "de-AT", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LookUpLanguage(c.supported, c.code).value_or(""), c.found) << c.code;
}

TEST(DisplayLanguage, AcceptsCodesUpToItsBound) {
  EXPECT_TRUE(SetDisplayLanguage(""));
  EXPECT_TRUE(GetDisplayLanguage().empty());
  EXPECT_TRUE(SetDisplayLanguage("de-DE"));
  EXPECT_FALSE(SetDisplayLanguage(std::string(40, 'x')));
  EXPECT_EQ(GetDisplayLanguage(), "de-DE");
  SetDisplayLanguage("");
}

}  // namespace
}  // namespace kova::test
