/*
 * Turns a memory question's prompt id into the text of the value that the DRAM controller is
 * running with, for one channel at a time. KindOf comes first: it probes the hardware, records in
 * the caller's DramChannels which channels hold memory, and tells timings from voltages. ItemText
 * and the readers under it rely on those flags and do not probe again. The platform nibble picks
 * the controller, and with it the table that maps a key to a register field. Both controllers are
 * read through shared select or index registers, so each read sets its target first.
 */
#include "gui/board/dram_registers.h"

#include <algorithm>

#include "common/wide_format.h"
#include "platform/hardware.h"

namespace kova::gui {
namespace {

// PCI Express configuration space of bus 0 through the memory-mapped window.
constexpr uint64_t kDctSelect = 0xF80C110C;     // D18F1x10C
constexpr uint64_t kDctFunction2 = 0xF80C2000;  // D18F2x000
constexpr uint64_t kDctIndex = 0xF80C2098;      // D18F2x98
constexpr uint64_t kDctIndexData = 0xF80C209C;  // D18F2x9C
constexpr uint64_t kDctChannelProbeA = 0x40;    // D18F2x40, D18F2x48: chip-select bases
constexpr uint64_t kDctChannelProbeB = 0x48;
constexpr uint32_t kDctIndexReady = 1u << 31;
constexpr uint64_t kSmnIndex = 0xF80000B8;  // D0F0xB8
constexpr uint64_t kSmnData = 0xF80000BC;   // D0F0xBC
constexpr uint32_t kUmcChannelA = 0x50000;
constexpr uint32_t kUmcChannelB = 0x150000;
constexpr uint32_t kUmcProbe = 0x200;  // with the channel base: the channel's configuration word
constexpr uint32_t kUmcProbeMask = 0x7F;

// Keys whose channel B value sits elsewhere in the same register.
constexpr uint16_t kWideTimingKey = 2065;     // channel B in bits 16 up
constexpr uint16_t kByteTimingKey = 2245;     // channel B in bits 8 up
constexpr uint16_t kPlusOneTimingKey = 2121;  // the register holds the value less one

// The mask applies after the shift, so it is right-aligned: key 2059 in the DCT table, with a
// register word of 0x27000000, gives 0x27, or 39. `reg` is an offset, added to kDctFunction2 for
// the DCT and to the channel's SMN base for the UMC.
struct RegisterRow {
  uint16_t key;
  uint16_t reg;
  uint8_t shift;
  uint32_t mask;
};

constexpr RegisterRow kDctTable[] = {
    {2053, 0x200, 0, 0x1F}, {2055, 0x200, 8, 0x1F},   {2057, 0x200, 16, 0x1F},  {2059, 0x200, 24, 0x3F},
    {2121, 0x94, 20, 0x1},  {2061, 0x204, 0, 0x7F},   {2160, 0x204, 24, 0xF},   {2162, 0x204, 8, 0xF},
    {2168, 0x204, 12, 0xF}, {2063, 0x20C, 8, 0xF},    {2170, 0x20C, 12, 0xF},   {2158, 0x20C, 0, 0x1F},
    {2164, 0x22C, 0, 0x1F}, {2166, 0x204, 16, 0x3F},  {2065, 0x2A0, 0, 0x7FF},  {2180, 0x218, 30, 0x3},
    {2182, 0x218, 24, 0xF}, {2184, 0x218, 16, 0xF},   {2186, 0x218, 8, 0xF},    {2188, 0x218, 0, 0xF},
    {2190, 0x21C, 28, 0xF}, {2192, 0x21C, 24, 0xF},   {2194, 0x21C, 16, 0x1F},  {2196, 0x21C, 8, 0x1F},
    {2223, 0x214, 16, 0xF}, {2225, 0x214, 8, 0xF},    {2227, 0x214, 0, 0xF},    {2229, 0x20C, 20, 0x7FF},
    {2221, 0x94, 15, 0x1},  {2231, 0x208, 20, 0x3FF}, {2233, 0x208, 0, 0xFFFF}, {2235, 0x220, 8, 0x3F},
    {2237, 0x220, 0, 0xF},  {2239, 0x224, 24, 0xFF},  {2241, 0x224, 8, 0xF},    {2243, 0x224, 0, 0x1F},
    {2245, 0x228, 0, 0xFF}, {2249, 0x22C, 24, 0xFF},
};

// `index` is what goes into the index register. There is no shift, because these fields all start
// at bit 0 of the data word.
struct IndexRow {
  uint16_t key;
  uint32_t index;
  uint32_t mask;
};

// The DCT-index keys up to this one read their code in the short rate table, the later ones in the long one.
constexpr uint16_t kLastShortRateKey = 2126;

constexpr IndexRow kDctIndexTable[] = {
    {2123, 0x3041, 0x3F},  {2124, 0x209041, 0x3F}, {2125, 0x4041, 0x3F}, {2126, 0x102041, 0x3F},
    {2127, 0x10041, 0x7F}, {2128, 0x18041, 0x7F},  {2129, 0x1B04D, 0xF},
};

// Some keys, such as 2053, are in the DCT table too but with another register and mask, so a row
// holds only for its own controller. Keys 2271, 2273 and 2275 split one word at 0x260 into fields
// of 11, 11 and 10 bits.
constexpr RegisterRow kUmcTable[] = {
    {2053, 0x204, 0, 0x3F},  {2057, 0x208, 16, 0x3F}, {2059, 0x204, 8, 0x7F},   {2198, 0x204, 16, 0x3F},
    {2200, 0x204, 24, 0x3F}, {2168, 0x20C, 8, 0x1F},  {2162, 0x20C, 0, 0x1F},   {2251, 0x208, 0, 0xFF},
    {2253, 0x20C, 0, 0x1F},  {2255, 0x20C, 8, 0x1F},  {2257, 0x210, 0, 0x7F},   {2259, 0x214, 8, 0x1F},
    {2261, 0x214, 16, 0x7F}, {2263, 0x218, 0, 0x7F},  {2265, 0x21C, 20, 0xFFF}, {2267, 0x220, 24, 0xF},
    {2269, 0x224, 24, 0xF},  {2271, 0x260, 0, 0x7FF}, {2273, 0x260, 11, 0x7FF}, {2275, 0x260, 22, 0x3FF},
    {2277, 0x214, 0, 0x3F},  {2279, 0x20C, 24, 0x1F}, {2281, 0x228, 8, 0x1F},   {2283, 0x228, 0, 0xF},
    {2285, 0x224, 16, 0xF},  {2287, 0x224, 8, 0xF},   {2289, 0x224, 0, 0xF},    {2291, 0x220, 16, 0xF},
    {2293, 0x220, 8, 0xF},   {2295, 0x220, 0, 0xF},   {2297, 0x254, 24, 0x1F},
};

// The voltages of the memory forms, by prompt.
constexpr uint16_t kVoltageKeys[] = {1876, 1902, 1984, 1987, 1990, 1993, 1997, 2005, 2007};

template <typename Table>
bool HasKey(const Table& table, uint16_t key) {
  return std::any_of(std::begin(table), std::end(table), [key](const auto& row) { return row.key == key; });
}

// The DCT-index timings are refresh and turn-around rates whose register codes stand for these texts.
struct RateText {
  // The texts are padded to five characters, the width that "%5d" gives the plain timings, so both
  // kinds line up in a column.
  uint32_t code;
  const char16_t* text;
};
constexpr RateText kShortRates[] = {{0, u"    0"},  {1, u"  120"},  {3, u"   60"}, {7, u"   40"},
                                    {15, u"   30"}, {31, u"   24"}, {63, u"   20"}};
constexpr RateText kLongRates[] = {
    {0, u"    0"},   {1, u"  480"},   {4, u"  240"},   {5, u"  160"},   {12, u"  120"},
    {13, u"   96"},  {15, u"   80"},  {21, u"   68"},  {48, u"   60"},  {49, u" 53.3"},
    {52, u"   48"},  {53, u" 43.6"},  {112, u"   40"}, {113, u" 36.9"}, {116, u" 34.3"},
    {117, u"   32"}, {124, u"   30"}, {125, u" 28.2"}, {127, u" 26.7"},
};

// A code without a row reads like code 0: code 2 in the short table gives "    0".
template <size_t N>
const char16_t* RateTextOf(const RateText (&table)[N], uint32_t code) {
  for (const RateText& rate : table)
    if (rate.code == code) return rate.text;
  return u"    0";
}

}  // namespace

MemoryController ControllerOfNibble(uint8_t nibble) {
  switch (nibble) {
    case 1:
      return MemoryController::kDct;
    case 2:
    case 3:
    case 4:
    case 5:
      return MemoryController::kUmc;
    default:
      return MemoryController::kNone;
  }
}

bool IsDramVoltageItem(uint16_t key) {
  return std::find(std::begin(kVoltageKeys), std::end(kVoltageKeys), key) != std::end(kVoltageKeys);
}

// Only the low three bits change; the rest of the register is written back as read. The selection
// stays in the hardware until the next call, so every function 2 read that depends on the channel
// needs its own call first.
void DramRegisters::SelectDct(uint8_t dct) {
  Hardware& hardware = GetHardware();
  const uint32_t select = hardware.Read32(kDctSelect) & ~0x7u;
  hardware.Write32(kDctSelect, select | (dct & 1));
}

uint32_t DramRegisters::SmnRead(uint32_t address) {
  Hardware& hardware = GetHardware();
  hardware.Write32(kSmnIndex, address);
  return hardware.Read32(kSmnData);
}

uint32_t DramRegisters::UmcChannelBase(uint8_t channel) const {
  // Generations 2 and 5 wire the channels the other way round.
  const bool exchanged = nibble_ == 2 || nibble_ == 5;
  // With nibble 2, channel 0 compares true with true and gets kUmcChannelB, so key 2053 is read at
  // 0x150204; with nibble 3 the same cell is read at 0x50204.
  return (channel == 0) != exchanged ? kUmcChannelA : kUmcChannelB;
}

std::optional<DramItemKind> DramRegisters::KindOf(uint16_t key) {
  Hardware& hardware = GetHardware();
  bool timing = false;
  switch (controller()) {
    case MemoryController::kDct:
      for (const uint8_t dct : {0, 1}) {
        SelectDct(dct);
        // One non-zero base register of the two is enough to count the channel as present. The
        // loop ends with DCT 1 selected.
        const bool present = hardware.Read32(kDctFunction2 + kDctChannelProbeA) != 0 ||
                             hardware.Read32(kDctFunction2 + kDctChannelProbeB) != 0;
        (dct == 0 ? channels_.a : channels_.b) = present;
      }
      timing = HasKey(kDctTable, key) || HasKey(kDctIndexTable, key);
      break;
    case MemoryController::kUmc:
      // The probe goes through UmcChannelBase like the timing reads, so a flag and the values
      // shown under it belong to the same physical channel even where the two are exchanged.
      channels_.a = (SmnRead(UmcChannelBase(0) + kUmcProbe) & kUmcProbeMask) != 0;
      channels_.b = (SmnRead(UmcChannelBase(1) + kUmcProbe) & kUmcProbeMask) != 0;
      timing = HasKey(kUmcTable, key);
      break;
    // The channel flags keep their earlier values here, and voltages are still recognised below.
    case MemoryController::kNone:
      break;
  }
  if (timing) return DramItemKind::kTiming;
  if (IsDramVoltageItem(key)) return DramItemKind::kVoltage;
  return std::nullopt;
}

// `found` is only ever set to true, so the caller must pass it in as false. It becomes true for an
// absent channel as well, where the value stays 0.
uint32_t DramRegisters::ReadDctTiming(uint16_t key, uint8_t channel, bool& found) {
  uint32_t value = 0;
  const bool present = channel == 0 ? channels_.a : channels_.b;
  for (const RegisterRow& row : kDctTable) {
    if (row.key != key) continue;
    found = true;
    if (!present) continue;
    SelectDct(channel);
    const uint32_t word = GetHardware().Read32(kDctFunction2 + row.reg);
    uint8_t shift = row.shift;
    if (channel == 0 && (key == kWideTimingKey || key == kByteTimingKey)) shift = 0;
    // For a word of 0x01180104, channel A reads 0x104 (260) and channel B reads 0x118 (280).
    if (channel == 1 && key == kWideTimingKey) shift = 16;
    if (channel == 1 && key == kByteTimingKey) shift = 8;
    value = (word >> shift) & row.mask;
    // The field is one bit wide, so a present channel shows 1 or 2.
    if (key == kPlusOneTimingKey) value += 1;
  }
  return value;
}

// An unknown key or an absent channel returns 0 without touching `text`, so the caller passes an
// empty string to get an empty cell.
uint32_t DramRegisters::FormatDctIndexTiming(uint16_t key, uint8_t channel, std::u16string& text) {
  const bool present = channel == 0 ? channels_.a : channels_.b;
  Hardware& hardware = GetHardware();
  for (const IndexRow& row : kDctIndexTable) {
    if (row.key != key || !present) continue;
    SelectDct(channel);
    hardware.Write32(kDctIndex, row.index);
    // The controller sets the ready bit when the data register holds the value; one that never does shows nothing.
    bool ready = false;
    // The limit counts register reads, not time. The data register is read only after the ready
    // bit was seen.
    for (int poll = 0; poll < kIndexReadyPolls && !ready; ++poll)
      ready = (hardware.Read32(kDctIndex) & kDctIndexReady) != 0;
    if (!ready) {
      text.clear();
      return 0;
    }
    const uint32_t value = hardware.Read32(kDctIndexData) & row.mask;
    // The table matters because codes overlap: 15 is "   30" for key 2126 but "   80" for key
    // 2127.
    text = key <= kLastShortRateKey ? RateTextOf(kShortRates, value) : RateTextOf(kLongRates, value);
    return value;
  }
  return 0;
}

// An empty result differs from a value of 0: ItemText leaves the cell blank for the first and
// prints "    0" for the second.
std::optional<uint32_t> DramRegisters::ReadUmcTiming(uint16_t key, uint8_t channel) {
  const bool present = channel == 0 ? channels_.a : channels_.b;
  if (!present) return std::nullopt;
  std::optional<uint32_t> value;
  for (const RegisterRow& row : kUmcTable)
    if (row.key == key) value = (SmnRead(UmcChannelBase(channel) + row.reg) >> row.shift) & row.mask;
  return value;
}

std::u16string DramRegisters::ItemText(uint16_t key, uint8_t column) {
  // Column 4 shows a fixed "  0" whatever the key or controller, so it has to be handled before
  // the next line blanks the columns above 1.
  if (column == 4) return Sprintf(u"%3d", 0);
  if (column > 1) return {};
  switch (controller()) {
    case MemoryController::kDct: {
      // Keys outside the direct table go to the index table, which checks the channel itself; a
      // key in neither comes back as an empty text.
      if (!HasKey(kDctTable, key)) {
        std::u16string text;
        FormatDctIndexTiming(key, column, text);
        return text;
      }
      // Without this check an absent channel would show "    0", since ReadDctTiming returns 0 for
      // it and still reports the key as found.
      if (!(column == 0 ? channels_.a : channels_.b)) return {};
      bool found = false;
      const uint32_t value = ReadDctTiming(key, column, found);
      return found ? Sprintf(u"%5d", value) : std::u16string();
    }
    case MemoryController::kUmc: {
      const auto value = ReadUmcTiming(key, column);
      return value ? Sprintf(u"%5d", *value) : std::u16string();
    }
    case MemoryController::kNone:
      break;
  }
  return {};
}

std::u16string FormatDramVoltage(uint64_t millivolts) {
  if (millivolts == 0) return u"0.000V";
  const uint64_t volts = millivolts / 1000;
  const uint64_t rest = millivolts % 1000;
  // The leading zeros of the fraction are written out in the format, as a bare width does not
  // zero-fill: 1005 gives "1.005V", 1050 gives "1.050V" and 1350 gives "1.350V".
  if (rest < 10) return Sprintf(u"%d.00%1dV", volts, rest);
  if (rest < 100) return Sprintf(u"%d.0%2dV", volts, rest);
  return Sprintf(u"%d.%3dV", volts, rest);
}

}  // namespace kova::gui
