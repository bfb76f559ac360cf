#include "engine/expr/hii_wiring.h"

#include <gtest/gtest.h>

#include "engine/expr/control_callbacks.h"
#include "engine/hii/hii_protocols.h"
#include "tests/firmware/hii.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

using namespace kova::engine;
using efi::BrowserAction;
using efi::BrowserActionRequest;

struct Seen {
  BrowserAction action;
  uint16_t question;
  uint8_t type;
  uint8_t value;
};
std::vector<Seen> g_seen;

Status EFIAPI Callback(const efi::HiiConfigAccessProtocol*, BrowserAction action, efi::QuestionId question,
                       uint8_t type, efi::IfrTypeValue* value, BrowserActionRequest* request) {
  g_seen.push_back({action, question, type, value->u8});
  *request = BrowserActionRequest::kFormApply;
  return Status::kSuccess;
}

TEST(HiiWiring, ADriversCallbackIsReachedThroughItsPackageList) {
  TestFirmware firmware;
  ASSERT_EQ(LocateHiiProtocols(), Status::kSuccess);
  static efi::HiiConfigAccessProtocol access{nullptr, nullptr, Callback};
  const efi::Guid guid = {0x1234, 0x5678, 0x9ABC, {1, 2, 3, 4, 5, 6, 7, 8}};
  const auto driver = firmware.AddFormDriver(MakePackageList(guid, {}), &access);
  const auto other = firmware.AddFormDriver(MakePackageList(guid, {}));
  Bytes value(22, 0);
  value[0] = 7;
  BrowserActionRequest request = BrowserActionRequest::kNone;
  g_seen.clear();
  EXPECT_EQ(CallConfigAccess(reinterpret_cast<uintptr_t>(driver.hii), BrowserAction::kChanging, 5, 0, value, &request),
            Status::kSuccess);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].action, BrowserAction::kChanging);
  EXPECT_EQ(g_seen[0].question, 5);
  EXPECT_EQ(g_seen[0].value, 7);
  EXPECT_EQ(request, BrowserActionRequest::kFormApply);
  EXPECT_EQ(FindConfigAccess(reinterpret_cast<uintptr_t>(driver.hii)), Status::kSuccess);
  // A package list whose driver has no Config Access calls nobody.
  EXPECT_EQ(FindConfigAccess(reinterpret_cast<uintptr_t>(other.hii)), Status::kUnsupported);
  EXPECT_TRUE(IsError(
      CallConfigAccess(reinterpret_cast<uintptr_t>(other.hii), BrowserAction::kChanging, 5, 0, value, &request)));
  EXPECT_EQ(g_seen.size(), 1u);
}

// An action question's configuration string reaches the firmware's routing once the engine is connected to HII; a
// question without one routes nothing.
TEST(HiiWiring, AnActionQuestionsConfigurationIsRouted) {
  TestFirmware firmware;
  ASSERT_EQ(LocateHiiProtocols(), Status::kSuccess);
  const efi::Guid guid = {0x1234, 0x5678, 0x9ABC, {1, 2, 3, 4, 5, 6, 7, 9}};
  const std::u16string config = u"GUID=00&NAME=00&PATH=00&OFFSET=0&WIDTH=1&VALUE=01";
  const auto driver = firmware.AddFormDriver(MakePackageList(guid, {MakeStringPackage("en-US", {config})}));
  const CallbackSeams saved = GetCallbackSeams();
  ConnectExpressionsToHii();
  CallbackSeams seams = GetCallbackSeams();
  static uint16_t question_config = 0;
  seams.question_of = [](const ControlRecord&) -> std::optional<InteractiveQuestion> {
    InteractiveQuestion question;
    question.opcode = 0x0C;
    question.question_config = question_config;
    return question;
  };
  SetCallbackSeams(seams);
  ControlRecord action;
  action.hii_handle = reinterpret_cast<uintptr_t>(driver.hii);

  question_config = 0;
  EXPECT_EQ(RouteActionQuestionConfig(&action), Status::kSuccess);
  EXPECT_TRUE(firmware.hii().routed().empty()) << "no configuration, no call";
  question_config = 1;
  (void)RouteActionQuestionConfig(&action);
  ASSERT_EQ(firmware.hii().routed().size(), 1u);
  EXPECT_EQ(firmware.hii().routed()[0], config);
  SetCallbackSeams(saved);
}

}  // namespace
}  // namespace kova::test
