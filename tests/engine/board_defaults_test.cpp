#include <gtest/gtest.h>

#include "engine/store/vrec_store.h"
#include "kova/board_defaults.h"
#include "platform/efi/guids.h"
#include "tests/engine/store_fixture.h"

namespace kova::test {
namespace {

using namespace kova::engine;

// The images that the build makes from the board's forms read back as the forms' defaults.
TEST(BoardDefaults, TheBuiltImagesHoldTheFormsDefaults) {
  const VrecStore standard{ByteView(board::kStandardDefaultsImage)};
  const VrecStore manufacturing{ByteView(board::kManufacturingDefaultsImage)};
  for (const VrecStore* store : {&standard, &manufacturing}) {
    const auto setup = store->Lookup(u"Setup", kSetupGuid);
    ASSERT_TRUE(setup.ok());
    ASSERT_EQ(setup->size(), 459u);
    EXPECT_EQ((*setup)[442], 2) << "CSM disabled";
    EXPECT_EQ((*setup)[42], 1) << "firmware TPM";
    const auto timeout = store->Lookup(u"Timeout", efi::kGlobalVariableGuid);
    const auto passwords = store->Lookup(u"ZELBRWSetup", kEngineGuid);
    ASSERT_TRUE(passwords.ok());
    EXPECT_EQ((*passwords)[80], 1) << "the logo at boot";
    EXPECT_FALSE(store->Lookup(u"PlatformLang", efi::kGlobalVariableGuid).ok());
    if (store == &standard) {
      ASSERT_TRUE(timeout.ok());
      EXPECT_EQ(Bytes(timeout->begin(), timeout->end()), (Bytes{10, 0}));
    }
  }
}

}  // namespace
}  // namespace kova::test
