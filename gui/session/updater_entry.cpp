#include "gui/session/updater_entry.h"

#include <cstdint>

#include "platform/efi/guids.h"
#include "platform/hob_list.h"
#include "platform/variable.h"

namespace kova::gui {
namespace {

UpdaterEntry Entry;

}  // namespace

void SetUpdaterEntry(const UpdaterEntry& entry) { Entry = entry; }

Status OpenUpdater() { return Entry.enter != nullptr ? Entry.enter() : Status::kNotFound; }

void FreeUpdaterPages() {
  if (Entry.free != nullptr) Entry.free();
}

bool UpdaterRequestedAtStart() {
  const auto mode = GetBootMode();
  if (mode == efi::BootMode::kOnFlashUpdate || mode == efi::BootMode::kInRecoveryMode) return true;
  const auto asked = ReadVariableAs<uint8_t>(u"EnterOvUpdate", efi::kEnterOvUpdateGuid);
  return asked && *asked == 1;
}

}  // namespace kova::gui
