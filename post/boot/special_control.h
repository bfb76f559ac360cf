#pragma once
// What a special reference of the text-mode setup does when it is entered. The setup data names the variables whose
// questions make a reference special, and for each its record: a flag byte (a built-in action of some kind, launching
// the firmware file that the record's GUID names, launching the files of its path list) and the action's kind. The
// entry the reference stands for is the value that its condition compares with.

#include <cstdint>

#include "engine/tables/engine_tables.h"

namespace kova::post {

namespace special_flag {
inline constexpr uint32_t kBuiltIn = 0x01;
inline constexpr uint32_t kLaunchFile = 0x02;
inline constexpr uint32_t kLaunchPaths = 0x04;
}  // namespace special_flag

namespace special_kind {
inline constexpr uint32_t kBootOverride = 1;
inline constexpr uint32_t kActionTable = 2;
inline constexpr uint32_t kDriverCallback = 3;
inline constexpr uint32_t kLegacyGroup = 7;
inline constexpr uint32_t kDiskSecurity = 8;
inline constexpr uint32_t kHealthDriver = 16;
inline constexpr uint32_t kHealthEntry = 17;
}  // namespace special_kind

// The entry of a reference that stands for none.
inline constexpr uint16_t kNoSpecialEntry = 0xFFFE;

// What the special controls need of the front end.
struct SpecialControlSeams {
  // The setup's action table (Save & Exit, Load Optimized Defaults, ...): runs the row with this code; false when
  // no row has it.
  bool (*run_action)(uint64_t code) = nullptr;
};
const SpecialControlSeams& GetSpecialControlSeams();
void SetSpecialControlSeams(const SpecialControlSeams& seams);

// Runs the action of a special reference: a boot override boots its entry, the action table runs its row, the
// driver hears of the entry, a legacy group or a disk is selected, driver health acts, files are launched. With a
// reset pending a launch saves and resets first; a boot flow that keeps the machine in setup launches nothing. A
// launch that fails puts the text screen back and says so. True when the page must be drawn again.
bool HandleSpecialControl(const engine::ControlRecord& control);
// Only the actions that launch nothing and leave the page as it is (the driver's callback, a legacy group, a disk,
// driver health), for a front end that does its own launching; false when the reference stands for none of them.
bool RunSpecialSelection(const engine::ControlRecord& control);

}  // namespace kova::post
