#include "platform/hardware.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kova::test {
namespace {

// Records port writes; everything else answers zero.
class PortRecorder final : public Hardware {
 public:
  uint8_t In8(uint16_t) override { return 0; }
  uint16_t In16(uint16_t) override { return 0; }
  uint32_t In32(uint16_t) override { return 0; }
  void Out8(uint16_t port, uint8_t value) override { writes[port].push_back(static_cast<char>(value)); }
  void Out16(uint16_t, uint16_t) override {}
  void Out32(uint16_t, uint32_t) override {}
  uint8_t Read8(uint64_t) override { return 0; }
  uint16_t Read16(uint64_t) override { return 0; }
  uint32_t Read32(uint64_t) override { return 0; }
  uint64_t Read64(uint64_t) override { return 0; }
  void Write8(uint64_t, uint8_t) override {}
  void Write16(uint64_t, uint16_t) override {}
  void Write32(uint64_t, uint32_t) override {}
  void Write64(uint64_t, uint64_t) override {}
  uint64_t ReadMsr(uint32_t) override { return 0; }
  void WriteMsr(uint32_t, uint64_t) override {}
  CpuidResult Cpuid(uint32_t, uint32_t) override { return {}; }
  uint64_t ReadTsc() override { return 0; }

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
