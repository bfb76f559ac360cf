#include "driver/hook_table.h"

#include <gtest/gtest.h>

namespace kova::test {
namespace {

using namespace kova::driver;

using engine::HookId;

TEST(BoardHookTable, HoldsEveryHookWithTheRightSignatures) {
  EXPECT_TRUE(engine::IsCompleteHookTable(BoardHookTable()));
  engine::SetHookTable(BoardHookTable());
  const auto unused27 = engine::FindHookHandlers(HookId::kUnused27);
  ASSERT_TRUE(unused27.has_value());
  EXPECT_TRUE(unused27->empty());
  EXPECT_FALSE(engine::FindHookHandlers(static_cast<HookId>(0xFFFF0028)).has_value());
  EXPECT_FALSE(engine::FindHookHandlers(static_cast<HookId>(0xFFFF0000)).has_value());
}

}  // namespace
}  // namespace kova::test
