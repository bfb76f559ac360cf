#include <gtest/gtest.h>

#include "common/wide_format.h"
#include "engine/startup/browser_entry.h"
#include "engine/tables/setup_data.h"
#include "platform/board/sata_controller.h"

namespace kova::test {
namespace {

// The GUIDs that other firmware and the build tools know the browser by, against their usual spelling.
TEST(BrowserGuids, MatchTheirSpelling) {
  const struct {
    const efi::Guid* guid;
    std::u16string_view text;
  } cases[] = {
      {&engine::kSetupDataGuid, u"FE612B72-203C-47B1-8560-A66D946EB371"},
      {&engine::kPostFrontEndProtocolGuid, u"8A91B1E1-56C7-4ADC-ABEB-1C2CA1729EFF"},
      {&engine::kLogoClearedProtocolGuid, u"73905351-EB4D-4637-A83B-D1BF6C1C48EB"},
      {&board::SataControllerInterface::kGuid, u"B2FA4764-3B6E-43D3-91DF-87D15A3E5668"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sprintf(u"%G", c.guid), c.text);
}

}  // namespace
}  // namespace kova::test
