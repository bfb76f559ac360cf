#include "gui/session/updater_entry.h"

#include <cstdint>

#include "platform/hob_list.h"
#include "platform/variable.h"

namespace kova::gui {
namespace {

constexpr efi::Guid kEnterOvUpdateGuid = {0x96569704, 0xFCF8, 0x4D11, {0x99, 0x72, 0x95, 0xC0, 0xE1, 0xFF, 0x65, 0xB7}};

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
  const auto asked = ReadVariableAs<uint8_t>(u"EnterOvUpdate", kEnterOvUpdateGuid);
  return asked && *asked == 1;
}

}  // namespace kova::gui
