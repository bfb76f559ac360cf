#pragma once
// The boot flows: a number in "BootFlow" that decides how one power-on ends. Each row of the table names the flow it
// serves, a setup page to open, and what the two runs of the table do: before the wait (RunBootFlow) and after the
// boot attempts (RunBootFlowFallbackBoot).

#include <cstdint>
#include <optional>

#include "common/status.h"

namespace kova::post {

struct BootFlowRecord {
  uint32_t condition = 0;
  // The setup page to open: form-set class (0: none), subclass and form id.
  uint16_t page_class = 0;
  uint16_t page_subclass = 0;
  uint16_t form_id = 0;
  // A message shown before the wait, and the seconds after which it closes (0: it stays).
  uint16_t message_id = 0;
  uint16_t message_seconds = 0;
  bool open_page_before_wait = false;
  // False makes the run setup-only.
  bool keep_callback_status = true;
  // After the boot attempts: EFI_NOT_STARTED (true) or EFI_UNSUPPORTED.
  bool fallback_not_started = false;
  // After the boot attempts: the removable-media file and the built-in shell are launched.
  bool fallback_launches_defaults = false;
  // Before the wait: no wait, and no setup.
  bool ends_wait = false;
  Status (*callback)(const BootFlowRecord& record) = nullptr;
};

const BootFlowRecord* FindBootFlowRecord(uint32_t flow);

// "TPMBootFlow" when it exists and is not 0, else "BootFlow", else 0.
uint32_t EffectiveBootFlow();

// EFI_SUCCESS without a record; EFI_NOT_STARTED when the record ends the wait; EFI_UNSUPPORTED when the run is
// setup-only; else the callback's status.
Status RunBootFlow();
// The same run for one record.
Status RunBootFlowRecord(const BootFlowRecord& record);
// EFI_SUCCESS without a record; EFI_NOT_STARTED after opening the record's page; else by the record, after its
// launches.
Status RunBootFlowFallbackBoot();
// Selects the record's page as the first page of setup and asks for setup; nothing when no page matches.
void OpenBootFlowPage(const BootFlowRecord& record);

// The callback of the OEM hot-key flow, filled in when a callback claims a key.
void SetOemHotKeyRoutine(Status (*routine)(const BootFlowRecord& record));

}  // namespace kova::post
