#include "driver/hook_table.h"

#include <gtest/gtest.h>

#include "post/dialogs/ui_service.h"
#include "post/policy/platform_hooks.h"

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

// The CSM policy is armed before the UI service that the board's pages use is installed.
TEST(BoardHookTable, TheSetupServicesStartWithTheCsmPolicyThenTheUiService) {
  engine::SetHookTable(BoardHookTable());
  const auto handlers = engine::FindHookHandlers(HookId::kSetupServicesStart);
  ASSERT_TRUE(handlers.has_value());
  ASSERT_EQ(handlers->size(), 4u);
  const engine::PlainRoutine expected[] = {engine::DoNothing, engine::DoNothing, post::ApplyCsmVgaPolicy,
                                           post::InstallUiServiceProtocol};
  for (size_t i = 0; i < handlers->size(); ++i) {
    const auto* routine = std::get_if<engine::PlainRoutine>(&(*handlers)[i]);
    ASSERT_NE(routine, nullptr) << i;
    EXPECT_EQ(*routine, expected[i]) << i;
  }
}

}  // namespace
}  // namespace kova::test
