/*
 * Index arithmetic over presets, memory profiles and boot rows, with no widget or storage access.
 * Presets step round a ring whose top depends on the count and the platform limits, a profile
 * choice is a position in the list built from the mask, and boot rows are written back through the
 * slots they came from.
 */
#include "gui/pages/ov_mode_rules.h"

#include <algorithm>

namespace kova::gui::ov_mode {

PresetLimits LimitsFor(uint8_t status_nibble, bool status_top_bit, bool cpu_model_800f8) {
  const uint8_t n = status_nibble & 0x0F;
  // Nibble 2 limits the platform but keeps power saving, 3 to 5 do both, and 1 limits only
  // together with the top bit.
  return {.limited = (n == 1 && status_top_bit) || (n >= 2 && n <= 5),
          .no_power_saving = (n >= 3 && n <= 5) || cpu_model_800f8};
}

namespace {
// The last preset that the buttons reach: "Customized" is only ever the result of editing, and a limited platform
// stops one earlier.
int TopPreset(uint8_t count, PresetLimits limits) { return static_cast<int>(count) - (limits.limited ? 3 : 2); }
}  // namespace

uint8_t NextPreset(uint8_t preset, uint8_t count, PresetLimits limits) {
  // With a count of 4 the top is 2, or 1 when limited; from the top or beyond it the step wraps to
  // 0.
  int next = preset < TopPreset(count, limits) ? preset + 1 : 0;
  if (limits.no_power_saving && next == kPowerSaving) next = kNormal;
  return static_cast<uint8_t>(std::max(next, 0));
}

uint8_t PreviousPreset(uint8_t preset, uint8_t count, PresetLimits limits) {
  if (preset == 0) return static_cast<uint8_t>(std::max(TopPreset(count, limits), 0));
  int previous = preset - 1;
  if (limits.no_power_saving && previous == kPowerSaving) previous = kOptimal;
  // Has to follow the power-saving test: with both limits, 1 steps to 0, turns into 2 and ends at
  // 1.
  if (limits.limited && previous == kOptimal) previous = kNormal;
  return static_cast<uint8_t>(previous);
}

uint8_t ClampPreset(uint8_t preset, uint8_t count) {
  if (count == 0) return 0;
  return std::min<uint8_t>(preset, static_cast<uint8_t>(count - 1));
}

std::vector<ProfileOption> ProfileOptions(uint8_t mask) {
  std::vector<ProfileOption> options;
  if ((mask & 1) != 0) options.push_back(ProfileOption::kProfile1);
  if ((mask & 2) != 0) options.push_back(ProfileOption::kProfile2);
  options.push_back(ProfileOption::kDisabled);
  return options;
}

uint8_t DisabledIndex(uint8_t mask) { return static_cast<uint8_t>(ProfileOptions(mask).size() - 1); }

uint8_t ShownProfileIndex(uint8_t mask, uint8_t current) {
  if ((mask & 3) == 0) return 0;
  // Mask 2 offers two options, so a current index of 2 or 0xFF shows as 1, "Disabled".
  if (current == 0xFF || current > DisabledIndex(mask)) return DisabledIndex(mask);
  return current;
}

std::vector<uint16_t> BootPriorityOrder::Rows() const {
  std::vector<uint16_t> rows;
  rows.reserve(slots_.size());
  for (const size_t slot : slots_) rows.push_back(order_[slot]);
  return rows;
}

bool BootPriorityOrder::Reorder(std::span<const uint16_t> rows) {
  std::vector<uint16_t> want(rows.begin(), rows.end());
  std::vector<uint16_t> have = Rows();
  if (want.size() != have.size()) return false;
  std::sort(want.begin(), want.end());
  std::sort(have.begin(), have.end());
  if (want != have) return false;
  // Entries without a row keep their slots: order {1, 5, 2} with 5 hidden and new rows {2, 1}
  // becomes {2, 5, 1}.
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (order_[slots_[i]] != rows[i]) edited_ = true;
    order_[slots_[i]] = rows[i];
  }
  return true;
}

}  // namespace kova::gui::ov_mode
