#pragma once
// What a special reference of the text-mode setup does when it is entered. The setup data names the variables whose
// questions make a reference special, and for each its record: a flag byte (a built-in action of some kind, launching
// the firmware file that the record's GUID names, launching the files of its path list) and the action's kind. The
// entry the reference stands for is the value that its condition compares with.

#include <cstdint>
#include <optional>

#include "common/status.h"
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

// The entry that a special reference stands for: the record of its list in the setup data and the entry's number
// (the value that the reference's condition compares with, or the index of a list's row).
struct SpecialReference {
  const engine::ConditionGuidEntry* record = nullptr;
  uint16_t entry = kNoSpecialEntry;
};
// The entry of a reference by its condition; none when the condition names no special variable, or no entry.
std::optional<SpecialReference> FindSpecialReference(const engine::ControlRecord& control);

// Why the launches of a special control started nothing, as the user is told: Secure Boot refused the image (its
// signature, or access to it), no volume held the file, or it was there and did not start.
enum class LaunchFailure { kNone, kRefused, kNotFound, kFailed };
// The failure that a launch's status stands for; kNone for a launch that started.
LaunchFailure LaunchFailureOf(Status status);

// How the front end that runs a special control hands the screen to a launched image and takes it back.
class LaunchScreen {
 public:
  // Before the first launch.
  virtual void Take() = 0;
  // After the launches. Unless `failure` is kNone, nothing started: the screen comes back as it was and the user is
  // told why.
  virtual void GiveBack(LaunchFailure failure) = 0;
  // A reset was pending: the changes were saved in its place, and the machine resets when setup ends.
  virtual void SavedForReset() {}

 protected:
  ~LaunchScreen() = default;
};

// Runs the action of a special reference: a boot override boots its entry, the action table runs its row, the
// driver hears of the entry, a legacy group or a disk is selected, driver health acts, files are launched. With a
// reset pending a launch saves and resets first; a boot flow that keeps the machine in setup launches nothing. True
// when the reference did its whole work (a launch, an action): the page must be drawn again, and nothing opens.
bool RunSpecialReference(const engine::ControlRecord& control, const SpecialReference& reference, LaunchScreen& screen);
// Whether running the reference launches an image (a boot override, a firmware file, a path list), so that the
// front end keeps its screen around it.
bool LaunchesImage(const SpecialReference& reference);
// The same for the text-mode setup, by the reference's condition, on the text screen: a launch that fails puts the
// text screen back as it was on entry and says so in the engine's message box.
bool HandleSpecialControl(const engine::ControlRecord& control);

}  // namespace kova::post
