#include "post/boot/special_control.h"

#include <string_view>

#include "engine/expr/control_callbacks.h"
#include "engine/expr/control_values.h"
#include "engine/health/driver_health.h"
#include "engine/settings/save_discard.h"
#include "engine/store/variable_cache.h"
#include "engine/text/message_box.h"
#include "engine/text/text_layout.h"
#include "kova/string_ids.h"
#include "platform/efi/simple_text_output.h"
#include "platform/firmware.h"
#include "post/boot/boot_options.h"
#include "post/boot/boot_pages.h"
#include "post/boot/launch.h"
#include "post/flow/post_state.h"
#include "post/screen/text_screen.h"
#include "post/security/disk_security.h"

namespace kova::post {
namespace {

constexpr uint8_t kLaunchAttribute = 0x0F;  // white on black, for what the launched image writes

SpecialControlSeams& Seams() {
  static SpecialControlSeams seams;
  return seams;
}

// A clear console with its cursor off, for the image that is launched.
void PrepareConsole() {
  efi::SimpleTextOutputProtocol* console = GetSystemTable() ? GetSystemTable()->con_out : nullptr;
  if (console == nullptr) return;
  console->enable_cursor(console, false);
  console->set_attribute(console, kLaunchAttribute);
  console->clear_screen(console);
}

// Whether a launch may go ahead. A pending reset saves and resets instead; a boot flow that keeps the machine in
// setup launches nothing.
bool MayLaunch() {
  if (engine::ResetNeeded) {
    (void)engine::SaveChangesAndReset();
    return false;
  }
  return !GetPostFlow().setup_only_flow;
}

// The option number of the n-th legacy option, whose group the BBS-priority page shows.
std::optional<uint16_t> LegacyOptionAt(size_t n) {
  size_t seen = 0;
  for (const BootOptionRecord& option : GetBootOptionTables().boot()) {
    if (!option.is_legacy()) continue;
    if (seen++ == n) return option.number;
  }
  return std::nullopt;
}

// Each "|"-separated entry of the list until one starts.
bool LaunchPathList(std::u16string_view list) {
  while (!list.empty()) {
    const size_t bar = list.find(u'|');
    const std::u16string_view path = list.substr(0, bar);
    list = bar == std::u16string_view::npos ? std::u16string_view() : list.substr(bar + 1);
    if (!path.empty() && !IsError(LaunchFileFromAnyVolume(path))) return true;
  }
  return false;
}

// The built-in actions that launch nothing and leave the page as it is; false for the other kinds.
bool RunSelection(const engine::ControlRecord& control, uint32_t kind, uint16_t n) {
  switch (kind) {
    case special_kind::kDriverCallback:
      (void)engine::InvokeConfigAccessCallback(control.hii_handle, n, 0);
      return true;
    case special_kind::kLegacyGroup:
      // No such group leaves the selection as it was.
      if (const auto number = LegacyOptionAt(n)) SelectLegacyGroup(*number);
      return true;
    case special_kind::kDiskSecurity:
      (void)RefreshIdeSecDevForDisk(n);
      return true;
    case special_kind::kHealthDriver:
      (void)engine::UpdateDriverHealthCount(n);
      return true;
    case special_kind::kHealthEntry: {
      engine::ControlRecord record = control;
      engine::HandleDriverHealthEntry(record, n);
      return true;
    }
    default:
      return false;
  }
}

// A built-in action of the record's kind for entry n; true when the page must be drawn again.
bool RunBuiltIn(const engine::ControlRecord& control, uint32_t kind, uint16_t n, bool& launched, bool& failed) {
  switch (kind) {
    case special_kind::kBootOverride:
      if (!MayLaunch()) return true;
      PrepareConsole();
      launched = true;
      failed = IsError(BootEntryByIndex(n));
      engine::PrepareTextPopupLayout();
      return true;
    case special_kind::kActionTable:
      if (Seams().run_action != nullptr) (void)Seams().run_action(n);
      return true;
    default:
      (void)RunSelection(control, kind, n);
      return false;
  }
}

struct FoundEntry {
  const engine::ConditionGuidEntry* record;
  uint16_t n;
};
std::optional<FoundEntry> FindEntry(const engine::ControlRecord& control) {
  const uint16_t n = engine::GetConditionQuestionValue(control);
  if (n == kNoSpecialEntry) return std::nullopt;
  uint32_t variable = engine::GetConditionVariableIndex(control);
  const auto found = engine::FindConditionEqualityOpcode(control, variable);
  if (!found || found->entry == nullptr) return std::nullopt;
  return FoundEntry{found->entry, n};
}

}  // namespace

const SpecialControlSeams& GetSpecialControlSeams() { return Seams(); }
void SetSpecialControlSeams(const SpecialControlSeams& seams) { Seams() = seams; }

bool RunSpecialSelection(const engine::ControlRecord& control) {
  const auto found = FindEntry(control);
  if (!found || (found->record->flags & special_flag::kBuiltIn) == 0) return false;
  return RunSelection(control, found->record->kind, found->n);
}

bool HandleSpecialControl(const engine::ControlRecord& control) {
  const auto found = FindEntry(control);
  if (!found) return false;
  const engine::ConditionGuidEntry& entry = *found->record;
  const uint16_t n = found->n;

  TextScreen& screen = GetTextScreen();
  std::optional<PoolBuffer> saved = screen.ready() ? screen.Save() : std::nullopt;
  bool redraw = false;
  bool launched = false;
  bool failed = false;
  if ((entry.flags & special_flag::kBuiltIn) != 0) redraw = RunBuiltIn(control, entry.kind, n, launched, failed);
  if ((entry.flags & special_flag::kLaunchFile) != 0) {
    redraw = true;
    if (MayLaunch()) {
      launched = true;
      failed = IsError(LaunchFvFileByGuid(entry.variable_guid));
    }
  }
  if ((entry.flags & special_flag::kLaunchPaths) != 0 && !launched && !entry.path_list.empty()) {
    redraw = true;
    if (MayLaunch()) {
      PrepareConsole();
      launched = true;
      failed = !LaunchPathList(entry.path_list);
    }
  }
  if (launched && failed) {
    if (saved) screen.Restore(std::move(*saved));
    (void)engine::EngineMessageBox({strings::kSecureBootViolation, strings::kSecureBootViolationText},
                                   static_cast<uint8_t>(engine::BoxButtons::kOk));
  }
  return redraw;
}

}  // namespace kova::post
