// The DRAM values beside the memory forms' questions, read from simulated controller registers.
#include "gui/board/dram_registers.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/firmware/smn_registers.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

using gui::DramChannels;
using gui::DramItemKind;
using gui::DramRegisters;

// The older controller: two DCTs behind a select register, each with its own function-2 registers, and a timing
// index/data pair whose ready bit the controller sets once the data is there.
class DctRegisters {
 public:
  explicit DctRegisters(SimulatedHardware& hardware) {
    hardware.AttachMemory(
        0xF80C110C, {[this] { return uint64_t{select_}; }, [this](uint64_t v) { select_ = static_cast<uint32_t>(v); }});
    for (uint32_t reg = 0x40; reg <= 0x2A0; reg += 4) {
      if (reg == 0x98 || reg == 0x9C) continue;
      hardware.AttachMemory(0xF80C2000 + reg, {[this, reg] { return uint64_t{dct[select_ & 1][reg]}; }, nullptr});
    }
    hardware.AttachMemory(0xF80C2098, {[this] { return uint64_t{index_ | (ready ? 1u << 31 : 0)}; },
                                       [this](uint64_t v) { index_ = static_cast<uint32_t>(v); }});
    hardware.AttachMemory(0xF80C209C, {[this] { return uint64_t{indexed[select_ & 1][index_]}; }, nullptr});
  }
  std::map<uint32_t, uint32_t> dct[2];
  std::map<uint32_t, uint32_t> indexed[2];
  bool ready = true;

 private:
  uint32_t select_ = 0;
  uint32_t index_ = 0;
};

TEST(DramRegisters, UmcTimingsAreReadPerChannelAndGenerationsTwoAndFiveExchangeTheChannels) {
  TestFirmware firmware;
  SmnRegisters smn(firmware.hardware());
  smn.registers[0x50200] = 0x01;                                 // channel at base 0x50000 holds memory
  smn.registers[0x150200] = 0x00;                                // the other does not
  smn.registers[0x50204] = 0x26'20'2A'10;                        // tCL 16, tRAS 42, tRCDRD 32, tRCDWR 38
  smn.registers[0x50260] = 0x2C8u << 22 | 0x1F4u << 11 | 0x258;  // tRFC 600, tRFC2 500, tRFC4 712
  const struct {
    uint16_t key;
    const char16_t* text;
  } cases[] = {{2053, u"   16"}, {2059, u"   42"}, {2198, u"   32"}, {2200, u"   38"},
               {2271, u"  600"}, {2273, u"  500"}, {2275, u"  712"}};
  DramChannels channels;
  for (const uint8_t nibble : {3, 4}) {
    DramRegisters registers(nibble, channels);
    for (const auto& c : cases) {
      EXPECT_EQ(registers.KindOf(c.key), DramItemKind::kTiming) << c.key;
      EXPECT_EQ(registers.ItemText(c.key, 0), c.text) << c.key;
      EXPECT_EQ(registers.ItemText(c.key, 1), u"") << "channel B is empty";
    }
    EXPECT_TRUE(channels.a);
    EXPECT_FALSE(channels.b);
  }
  DramRegisters exchanged(2, channels);
  EXPECT_EQ(exchanged.KindOf(2053), DramItemKind::kTiming);
  EXPECT_FALSE(channels.a);
  EXPECT_TRUE(channels.b);
  EXPECT_EQ(exchanged.ItemText(2053, 1), u"   16");
  // The other columns of a memory row.
  EXPECT_EQ(exchanged.ItemText(2053, 2), u"");
  EXPECT_EQ(exchanged.ItemText(2053, 4), u"  0");
  // Voltages are DRAM items of their own kind; other prompts are none, and without a controller only voltages are.
  EXPECT_EQ(exchanged.KindOf(1984), DramItemKind::kVoltage);
  EXPECT_EQ(exchanged.KindOf(2121), std::nullopt) << "a DCT-only key";
  DramRegisters none(0, channels);
  EXPECT_EQ(none.KindOf(2053), std::nullopt);
  EXPECT_EQ(none.KindOf(2007), DramItemKind::kVoltage);
}

TEST(DramRegisters, DctTimingsSelectTheirDctAndTakeChannelBFromWhereItSits) {
  TestFirmware firmware;
  DctRegisters dct(firmware.hardware());
  dct.dct[0][0x40] = 1;  // a chip select on each DCT
  dct.dct[1][0x48] = 1;
  dct.dct[0][0x200] = 0x0B;  // tCL of channel A
  dct.dct[1][0x200] = 0x0D;
  dct.dct[0][0x2A0] = 0x0123'0456;  // one register holds both channels' values for 2065 and 2245
  dct.dct[1][0x2A0] = 0x0321'0654;
  dct.dct[0][0x228] = 0x0000'1234;
  dct.dct[1][0x228] = 0x0000'5678;
  dct.dct[0][0x94] = 1u << 20;  // a value stored less one
  const struct {
    uint16_t key;
    uint8_t channel;
    uint32_t value;
  } cases[] = {{2053, 0, 0x0B}, {2053, 1, 0x0D}, {2065, 0, 0x456}, {2065, 1, 0x321},
               {2245, 0, 0x34}, {2245, 1, 0x56}, {2121, 0, 2},     {2121, 1, 1}};
  DramChannels channels;
  DramRegisters registers(1, channels);
  ASSERT_EQ(registers.KindOf(2053), DramItemKind::kTiming);
  ASSERT_TRUE(channels.a && channels.b);
  for (const auto& c : cases) {
    bool found = false;
    EXPECT_EQ(registers.ReadDctTiming(c.key, c.channel, found), c.value) << c.key << " " << int{c.channel};
    EXPECT_TRUE(found);
  }
  EXPECT_EQ(registers.ItemText(2053, 1), u"   13");
  bool found = false;
  EXPECT_EQ(registers.ReadDctTiming(2251, 0, found), 0u);
  EXPECT_FALSE(found) << "a UMC-only key";
}

TEST(DramRegisters, IndexedDctTimingsBecomeRatesAndAControllerThatNeverAnswersShowsNothing) {
  TestFirmware firmware;
  DctRegisters dct(firmware.hardware());
  dct.dct[0][0x40] = 1;
  dct.indexed[0][0x10041] = 49;   // 2127
  dct.indexed[0][0x3041] = 0x07;  // 2123
  dct.indexed[0][0x4041] = 0x05;  // 2125: no rate of its own
  DramChannels channels;
  DramRegisters registers(1, channels);
  ASSERT_EQ(registers.KindOf(2127), DramItemKind::kTiming);
  EXPECT_EQ(registers.ItemText(2127, 0), u" 53.3");
  EXPECT_EQ(registers.ItemText(2123, 0), u"   40");
  EXPECT_EQ(registers.ItemText(2125, 0), u"    0");
  EXPECT_EQ(registers.ItemText(2127, 1), u"") << "no memory on channel B";
  dct.ready = false;
  firmware.hardware().ClearLog();
  std::u16string text = u"old";
  EXPECT_EQ(registers.FormatDctIndexTiming(2127, 0, text), 0u);
  EXPECT_EQ(text, u"");
  size_t polls = 0;
  for (const auto& access : firmware.hardware().accesses()) polls += !access.write && access.address == 0xF80C2098;
  EXPECT_EQ(polls, size_t{DramRegisters::kIndexReadyPolls});
}

TEST(DramRegisters, VoltagesReadAsVoltsWithThreeDecimals) {
  const struct {
    uint64_t millivolts;
    const char16_t* text;
  } cases[] = {{0, u"0.000V"},    {1350, u"1.350V"}, {1205, u"1.205V"},
               {1050, u"1.050V"}, {1005, u"1.005V"}, {12000, u"12.000V"}};
  for (const auto& c : cases) EXPECT_EQ(gui::FormatDramVoltage(c.millivolts), c.text) << c.millivolts;
}

}  // namespace
}  // namespace kova::test
