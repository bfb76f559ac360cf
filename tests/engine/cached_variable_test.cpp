#include "engine/store/cached_variable.h"

#include <gtest/gtest.h>

#include "platform/variable.h"
#include "tests/engine/store_fixture.h"

namespace kova::test {
namespace {

using namespace kova::engine;

class CachedVariable : public StoreTest {};

TEST_F(CachedVariable, TheLiveCachedBytesAreFoundByExactNameAndGuid) {
  firmware_.variables().Put(u"Setup", kSetupGuid, kVariableNonVolatileAccess, Bytes(16, 0));
  BuildCache();
  const auto setup = FindCachedVariable(u"Setup", kSetupGuid);
  ASSERT_TRUE(setup.has_value());
  ASSERT_FALSE(setup->empty());
  (*setup)[0] = 0x5A;
  EXPECT_EQ(Cached(0)[0], 0x5A) << "a write into the bytes is a write into the cache";
  EXPECT_FALSE(FindCachedVariable(u"setup", kSetupGuid)) << "case counts";
  EXPECT_FALSE(FindCachedVariable(u"Setup", kEngineGuid)) << "the GUID counts";
}

}  // namespace
}  // namespace kova::test
