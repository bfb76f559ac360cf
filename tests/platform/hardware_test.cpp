#include "platform/hardware.h"
#include "platform/inert_hardware.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kova::test {
namespace {

// Records port writes on an otherwise empty machine.
class PortRecorder final : public InertHardware {
 public:
  void Out8(uint16_t port, uint8_t value) override { writes[port].push_back(static_cast<char>(value)); }

  std::map<uint16_t, std::string> writes;
};

TEST(Hardware, ASimulationTakesThePlaceOfTheMachineAndCanBeRemoved) {
  PortRecorder recorder;
  SetHardware(&recorder);
  DebugLog("boot\n");
  GetHardware().Out8(0x80, 0x42);
  SetHardware(nullptr);
  DebugLog("lost");
  EXPECT_EQ(recorder.writes[kDebugPort], "boot\n");
  EXPECT_EQ(recorder.writes[0x80], "\x42");
  // Without a simulation the host's default has nothing behind its ports, as an empty machine reads.
  EXPECT_EQ(GetHardware().In8(0x80), 0xFF);
  const uint64_t before = GetHardware().ReadTsc();
  EXPECT_LT(before, GetHardware().ReadTsc());
}

}  // namespace
}  // namespace kova::test
