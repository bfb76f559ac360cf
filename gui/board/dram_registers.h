#pragma once
// The DRAM controller's timing registers, as the memory forms show them beside their questions: which prompts are
// DRAM items, which channels hold memory, and the value that each channel runs now. The older DCT controller is
// reached through the data fabric's configuration space (function 2 of device 0x18, with a DCT select in function
// 1 and an index/data pair for the timings behind an index); the UMC controllers through the system management
// network's index/data pair in the root complex. Each read selects its DCT or SMN address right before the data.

#include <cstdint>
#include <optional>
#include <string>

namespace kova::gui {

// The memory-controller generation in the platform status byte's low nibble.
enum class MemoryController : uint8_t { kNone = 0, kDct = 1, kUmc = 2 };
MemoryController ControllerOfNibble(uint8_t nibble);

// What a prompt is among the DRAM items.
enum class DramItemKind : uint8_t { kTiming = 1, kVoltage = 0xFF };

// The channel flags, refreshed by every DramItemKindOf.
struct DramChannels {
  bool a = false;
  bool b = false;
};

class DramRegisters {
 public:
  // The channel flags live with the caller: they are read by later calls.
  DramRegisters(uint8_t platform_nibble, DramChannels& channels) : nibble_(platform_nibble), channels_(channels) {}

  // Reads the channel flags again; the item's kind when the prompt is a timing of this controller or a voltage.
  std::optional<DramItemKind> KindOf(uint16_t key);
  const DramChannels& channels() const { return channels_; }

  // The DCT controller's register value of a key, shifted and masked for the channel (0 A, 1 B); `found` tells
  // whether the key has a row. An absent channel reads 0.
  uint32_t ReadDctTiming(uint16_t key, uint8_t channel, bool& found);
  // A DCT-index timing: the value, and its text into `text` ("    0" for values without a meaning). An absent
  // channel or a controller that never answers leaves the text empty and reads 0.
  uint32_t FormatDctIndexTiming(uint16_t key, uint8_t channel, std::u16string& text);
  // A UMC timing of the channel; nothing for an absent channel or a key without a row.
  std::optional<uint32_t> ReadUmcTiming(uint16_t key, uint8_t channel);

  // The text of a timing cell for a column (0 channel A, 1 channel B, others as the memory forms lay them out).
  std::u16string ItemText(uint16_t key, uint8_t column);

  MemoryController controller() const { return ControllerOfNibble(nibble_); }

  // The bounded wait for the DCT index register's ready bit.
  static constexpr int kIndexReadyPolls = 1000;

 private:
  void SelectDct(uint8_t dct);
  uint32_t SmnRead(uint32_t address);
  // The SMN base of a channel: the channels are exchanged on some generations.
  uint32_t UmcChannelBase(uint8_t channel) const;

  uint8_t nibble_;
  DramChannels& channels_;
};

// Whether the key is one of the memory forms' voltages.
bool IsDramVoltageItem(uint16_t key);

// "1.350V" and the like, from millivolts; "0.000V" for 0.
std::u16string FormatDramVoltage(uint64_t millivolts);

}  // namespace kova::gui
