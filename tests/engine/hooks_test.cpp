#include "engine/hooks/hooks.h"

#include <gtest/gtest.h>

#include <string>

namespace kova::test {
namespace {

using namespace kova::engine;

// What the handlers of the test table did, in order.
std::string Calls;

void First() { Calls += "1"; }
void Second() { Calls += "2"; }
void Fallback() { Calls += "d"; }
uint64_t Doubling(uint64_t argument) { return Calls += "a", argument * 2; }
uint64_t Tripling(uint64_t argument) { return Calls += "b", argument * 3; }
uint64_t FallbackSquare(uint64_t argument) { return Calls += "d", argument * argument; }
uint64_t ReturnsOne() { return 0x101; }
uint64_t ReturnsTwo() { return 0x202; }
uint64_t DefaultPassword() { return 0x44; }
EngineAction EnterAndSpoil(KeyRecord& key) {
  Calls += static_cast<char>(key.character);
  key.character = u'x';
  return EngineAction::kEnter;
}
EngineAction EscapeAndSpoil(KeyRecord& key) {
  Calls += static_cast<char>(key.character);
  key.character = u'y';
  return EngineAction::kEscape;
}
EngineAction DefaultKey(KeyRecord&) { return EngineAction::kTab; }
void PollA(efi::Event event, void* context) { Calls += event == context ? "p" : "q"; }

constexpr HookHandler kInOrder[] = {First, Second, First};
constexpr HookHandler kArgs[] = {Doubling, Tripling};
constexpr HookHandler kPasswords[] = {ReturnsOne, ReturnsTwo};
constexpr HookHandler kKeys[] = {EnterAndSpoil, EscapeAndSpoil};
constexpr HookHandler kPoll[] = {PollA, PollA};

constexpr HookRow kTestTable[] = {
    {HookId::kPostLogo, kInOrder}, {HookId::kPostPasswordCheck, kPasswords},
    {HookId::kKeyToAction, kKeys}, {HookId::kPollPostKeys, kPoll},
    {HookId::kUnused10, kArgs},    {HookId::kUnused11, {}},
    {HookId::kUnused27, {}},       {HookId::kClickToAction, {}},
};

class HookDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    Calls.clear();
    SetHookTable(kTestTable);
    SetHookDefaults({});
  }
};

TEST_F(HookDispatch, PresentIdsRunTheirListAndAbsentIdsTheDefault) {
  const struct {
    HookId id;
    std::string calls;
  } cases[] = {
      {HookId::kPostLogo, "121"},  // in table order, a routine may stand twice
      {HookId::kUnused27, ""},     // an empty list runs nothing, not even the default
      {HookId::kBeforeBoot, "d"},  // absent: the default once
      {HookId::kUnused10, ""},     // handlers of another signature are not called by this invoker
  };
  for (const auto& c : cases) {
    Calls.clear();
    InvokeHook(c.id, Fallback);
    EXPECT_EQ(Calls, c.calls) << std::hex << static_cast<uint32_t>(c.id);
  }
}

TEST_F(HookDispatch, AHookWithAnArgumentReturnsTheLastResult) {
  const struct {
    HookId id;
    uint64_t result;
    std::string calls;
  } cases[] = {
      {HookId::kUnused10, 21, "ab"},
      {HookId::kUnused11, 0, ""},
      {HookId::kUnused12, 49, "d"},
  };
  for (const auto& c : cases) {
    Calls.clear();
    EXPECT_EQ(InvokeHookWithArg(c.id, FallbackSquare, 7), c.result);
    EXPECT_EQ(Calls, c.calls);
  }
}

TEST_F(HookDispatch, ThePasswordHookOrsTheLowBytes) {
  EXPECT_EQ(InvokePostPasswordHook(), 0x03);
  SetHookTable({});
  SetHookDefaults({.check_boot_password = DefaultPassword});
  EXPECT_EQ(InvokePostPasswordHook(), 0x44);
  SetHookDefaults({});
  EXPECT_EQ(InvokePostPasswordHook(), 0);
}

TEST_F(HookDispatch, EachKeyHandlerSeesTheKeyAsTheCallerGaveIt) {
  const KeyRecord key{.character = u'k'};
  EXPECT_EQ(KeyToAction(key), EngineAction::kEscape);
  EXPECT_EQ(Calls, "kk");
  EXPECT_EQ(key.character, u'k');

  SetHookTable({});
  SetHookDefaults({.map_key_to_action = DefaultKey});
  EXPECT_EQ(KeyToAction(key), EngineAction::kTab);
}

TEST_F(HookDispatch, AnEmptyListGivesNoAction) {
  const ClickRecord click{1, 2, 4};
  EXPECT_EQ(ClickToAction(&click), EngineAction::kNone);
  ColorScheme colors{};
  SetHookTable({});
  EXPECT_EQ(QueryColors(colors), 0u);
  EXPECT_EQ(ClickToAction(&click), EngineAction::kNone);
}

TEST_F(HookDispatch, ThePostKeyPollPassesItsArguments) {
  int marker = 0;
  RaiseHookPollPostKeys(&marker, &marker);
  RaiseHookPollPostKeys(nullptr, &marker);
  EXPECT_EQ(Calls, "ppqq");
}

TEST(HookTable, CompletenessIsCheckedAtCompileTime) {
  static constexpr HookRow kMissing[] = {{HookId::kPostLogo, {}}};
  EXPECT_FALSE(IsCompleteHookTable(kMissing));
  EXPECT_FALSE(IsCompleteHookTable(kTestTable));
}

}  // namespace
}  // namespace kova::test
