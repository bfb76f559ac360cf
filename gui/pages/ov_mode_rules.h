#pragma once
// The rules behind the Ov Mode dashboard, apart from its widgets: which system-tuning preset the previous and next
// buttons lead to on this platform, what the memory-profile selector offers, and how the boot-priority rows map onto
// "BootOrder" (rows for the options that show, the order written back with every other entry left in its slot).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kova::gui::ov_mode {

// The system-tuning presets, as "Setup" byte 456 stores them.
enum Preset : uint8_t { kPowerSaving = 0, kNormal = 1, kOptimal = 2, kCustomized = 3 };

// What the platform leaves out: a limited platform has no "Customized" step, one without power saving skips it.
struct PresetLimits {
  bool limited = false;
  bool no_power_saving = false;
};
// From the platform status byte's low nibble and top bit, and the processor test.
PresetLimits LimitsFor(uint8_t status_nibble, bool status_top_bit, bool cpu_model_800f8);

uint8_t NextPreset(uint8_t preset, uint8_t count, PresetLimits limits);
uint8_t PreviousPreset(uint8_t preset, uint8_t count, PresetLimits limits);
// The stored preset kept below the count (0 for an empty count).
uint8_t ClampPreset(uint8_t preset, uint8_t count);

// The memory profiles offered for the service's availability mask (bit 0 profile 1, bit 1 profile 2; higher bits
// offer nothing). The last option is always "Disabled".
enum class ProfileOption : uint8_t { kProfile1, kProfile2, kDisabled };
std::vector<ProfileOption> ProfileOptions(uint8_t mask);
uint8_t DisabledIndex(uint8_t mask);
// The option shown for the service's current index (0xFF for none).
uint8_t ShownProfileIndex(uint8_t mask, uint8_t current);

// "BootOrder" as the boot-priority list edits it: the whole stored order and the slots of the entries that got a row.
class BootPriorityOrder {
 public:
  BootPriorityOrder() = default;
  // `shown(number)` says whether an entry gets a row (0xFFFF never does).
  template <typename Shown>
  static BootPriorityOrder From(std::span<const uint16_t> order, Shown shown) {
    BootPriorityOrder result;
    result.order_.assign(order.begin(), order.end());
    for (size_t i = 0; i < order.size(); ++i) {
      if (order[i] != kNoOption && shown(order[i])) result.slots_.push_back(i);
    }
    return result;
  }
  static constexpr uint16_t kNoOption = 0xFFFF;

  // The option numbers of the rows, top to bottom.
  std::vector<uint16_t> Rows() const;
  // Takes the rows' new order; false (and nothing changed) unless it is a permutation of the rows.
  bool Reorder(std::span<const uint16_t> rows);
  const std::vector<uint16_t>& order() const { return order_; }
  bool edited() const { return edited_; }

 private:
  std::vector<uint16_t> order_;
  std::vector<size_t> slots_;
  bool edited_ = false;
};

}  // namespace kova::gui::ov_mode
