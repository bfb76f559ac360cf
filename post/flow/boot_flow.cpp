#include "post/flow/boot_flow.h"

#include <algorithm>

#include "engine/expr/record_conditions.h"
#include "engine/forms/setup_forms.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/settings/passwords.h"
#include "engine/startup/browser_entry.h"
#include "engine/store/named_event.h"
#include "engine/tables/engine_tables.h"
#include "platform/efi/console_control.h"
#include "platform/efi/simple_text_output.h"
#include "platform/firmware.h"
#include "platform/protocol.h"
#include "platform/variable.h"
#include "post/boot/launch.h"
#include "post/flow/post_front_end.h"
#include "post/flow/post_state.h"
#include "post/screen/post_graphics.h"
#include "post/screen/text_screen.h"

namespace kova::post {
namespace {

constexpr efi::Guid kTpmBootFlowGuid = {0xB6460A49, 0x0AC1, 0x484F, {0xAE, 0x58, 0xF1, 0x6E, 0xB2, 0x39, 0xDB, 0x3D}};
constexpr efi::Guid kBeforeShellEventGuid = {
    0x06449BC5, 0x4494, 0x4F8C, {0x87, 0x73, 0x1D, 0x24, 0x64, 0xC0, 0xE7, 0xEC}};
constexpr efi::Guid kOemLogoProviderGuid = {
    0x8FE545E5, 0xDCA9, 0x4D52, {0xBF, 0xCD, 0x8F, 0x13, 0xE7, 0x17, 0x01, 0x5F}};

// The OEM-logo provider: the second member hands out the logo and its position, the first releases it.
struct OemLogoProvider {
  Status(EFIAPI* release)(OemLogoProvider* self);
  Status(EFIAPI* get_logo)(OemLogoProvider* self, uint64_t* x, uint64_t* y, void** image);
};

Status RequestSetupFromBootFlow(const BootFlowRecord&) {
  const uint8_t installed = engine::GetPasswordInstalledBits();
  const bool user_only = installed == engine::kFirstPasswordInstalled ||
                         (installed == (engine::kFirstPasswordInstalled | engine::kSecondPasswordInstalled) &&
                          engine::SystemAccessLevel == access_level::kUser);
  if (!user_only) {
    engine::PostStatus = post_status::kBootMenuRequested;
    GetPostFlow().enter_setup_requested = true;
  }
  return Status::kSuccess;
}

Status BootHotKeyOption(const BootFlowRecord&) {
  const auto option = GetPostFlow().hot_key_option;
  if (!option) return Status::kNotFound;
  return LaunchBootOption(*option);
}

Status SetBootFlowSeven(const BootFlowRecord&) {
  GetPostFlow().pending_boot_flow = boot_flow::kSingleAttempt;
  return Status::kSuccess;
}

Status DrawOemLogoForBootFlow(const BootFlowRecord&) {
  void* interface = nullptr;
  if (const Status status = GetBootServices()->locate_protocol(&kOemLogoProviderGuid, nullptr, &interface);
      IsError(status) || !interface) {
    return IsError(status) ? status : Status::kNotFound;
  }
  auto* provider = static_cast<OemLogoProvider*>(interface);
  uint64_t x = 0, y = 0;
  void* image = nullptr;
  if (const Status status = provider->get_logo(provider, &x, &y, &image); IsError(status)) return status;
  const auto* bytes = static_cast<const uint8_t*>(image);
  if (bytes && bytes[0] == 'B' && bytes[1] == 'M') {
    // The file's own size field bounds what is read.
    const uint32_t size = LoadUnaligned<uint32_t>(bytes + 2);
    (void)DrawImage(ByteView(bytes, size), static_cast<uint32_t>(Placement::kCustom), static_cast<int64_t>(x),
                    static_cast<int64_t>(y), false);
  }
  return provider->release(provider);
}

Status (*OemHotKeyRoutine)(const BootFlowRecord&) = nullptr;

Status RunOemHotKey(const BootFlowRecord& record) {
  return OemHotKeyRoutine ? OemHotKeyRoutine(record) : Status::kSuccess;
}

constexpr BootFlowRecord Row(uint32_t condition, uint16_t page_class, uint16_t subclass, uint16_t form,
                             std::array<bool, 5> bytes, Status (*callback)(const BootFlowRecord&) = nullptr) {
  BootFlowRecord record;
  record.condition = condition;
  record.page_class = page_class;
  record.page_subclass = subclass;
  record.form_id = form;
  record.open_page_before_wait = bytes[0];
  record.keep_callback_status = bytes[1];
  record.fallback_not_started = bytes[2];
  record.fallback_launches_defaults = bytes[3];
  record.ends_wait = bytes[4];
  record.callback = callback;
  return record;
}

const BootFlowRecord kBootFlowTable[] = {
    Row(boot_flow::kNormal, 0, 0, 0, {0, 1, 0, 0, 0}),
    Row(boot_flow::kUpdater, 1, 0, engine::setup_form::kMain, {1, 1, 0, 0, 0}),
    Row(0xA002, 1, 0, engine::setup_form::kMain, {1, 1, 0, 0, 0}),
    Row(boot_flow::kSetupOnly, 0xF00C, 0, 1, {1, 0, 0, 1, 0}),
    Row(2, 0x40, 0, 1, {1, 1, 0, 1, 0}),
    Row(9, 0x79, 0, 1, {1, 1, 0, 1, 0}),
    Row(boot_flow::kFirmwareUi, 1, 0, engine::setup_form::kMain, {1, 1, 0, 1, 0}),
    Row(boot_flow::kOemLogo, 0, 0, 0, {0, 1, 0, 0, 0}, DrawOemLogoForBootFlow),
    Row(boot_flow::kHotKeyOption, 0, 0, 0, {0, 1, 0, 0, 0}, BootHotKeyOption),
    Row(boot_flow::kBootMenu, 0, 0, 0, {0, 1, 0, 0, 0}, RequestSetupFromBootFlow),
    Row(boot_flow::kOemHotKey, 0, 0, 0, {0, 1, 0, 0, 0}, RunOemHotKey),
    Row(boot_flow::kNoWait, 0, 0, 0, {0, 1, 1, 0, 1}),
    Row(boot_flow::kSingleAttempt, 0, 0, 0, {0, 1, 0, 1, 1}, SetBootFlowSeven),
};

// The record's message on a clear text screen of the console's size (never more than the screen buffer holds);
// it closes itself after the record's seconds.
void ShowBootFlowMessage(const BootFlowRecord& record) {
  if (auto* control = LocateProtocol<efi::ConsoleControlProtocol>()) {
    control->set_mode(control, efi::ConsoleScreenMode::kText);
  }
  efi::SimpleTextOutputProtocol* console = GetSystemTable() ? GetSystemTable()->con_out : nullptr;
  if (!console) return;
  console->reset(console, false);
  TextScreen& screen = GetTextScreen();
  uint64_t columns = 0, rows = 0;
  if (!console->mode || IsError(console->query_mode(console, console->mode->mode, &columns, &rows))) {
    screen.SetGeometry(kFallbackColumns, kFallbackRows);
  } else {
    screen.SetGeometry(static_cast<int>(std::min<uint64_t>(columns, kWantedColumns)),
                       static_cast<int>(std::min<uint64_t>(rows, kWantedRows)));
  }
  screen.ClearTextScreen();
  const auto text = engine::FetchHiiString(engine::GetOwnHiiHandle(), record.message_id);
  if (!text) return;
  efi::Event closing = nullptr;
  (void)RunInfoBox(u"", text->c_str(), record.message_seconds, &closing);
}

}  // namespace

const BootFlowRecord* FindBootFlowRecord(uint32_t flow) {
  for (const BootFlowRecord& record : kBootFlowTable) {
    if (record.condition == flow) return &record;
  }
  return nullptr;
}

void SetOemHotKeyRoutine(Status (*routine)(const BootFlowRecord& record)) { OemHotKeyRoutine = routine; }

uint32_t EffectiveBootFlow() {
  if (const auto tpm = ReadVariableAs<uint32_t>(u"TPMBootFlow", kTpmBootFlowGuid); tpm && *tpm != 0) return *tpm;
  return ReadBootFlow();
}

void OpenBootFlowPage(const BootFlowRecord& record) {
  const engine::EngineTables* tables = engine::GetEngineTables();
  if (!tables) return;
  const auto pages = tables->pages();
  const auto form_sets = tables->form_sets();
  for (uint32_t i = 0; i < pages.size(); ++i) {
    if (pages[i].form_set_index >= form_sets.size()) continue;
    const engine::FormSetGuidEntry& form_set = form_sets[pages[i].form_set_index];
    if (form_set.class_id == record.page_class && form_set.subclass == record.page_subclass &&
        pages[i].form_id == record.form_id) {
      GetPostFlow().enter_setup_requested = true;
      GetPostFlow().setup_start_page = i;
      return;
    }
  }
}

Status RunBootFlow() {
  const BootFlowRecord* record = FindBootFlowRecord(EffectiveBootFlow());
  return record ? RunBootFlowRecord(*record) : Status::kSuccess;
}

Status RunBootFlowRecord(const BootFlowRecord& record) {
  Status result = record.callback ? record.callback(record) : Status::kSuccess;
  // Only the record makes a run setup-only: a callback's own EFI_UNSUPPORTED does not.
  if (!record.keep_callback_status) result = Status::kUnsupported;
  if (record.message_id != 0) ShowBootFlowMessage(record);
  if (record.open_page_before_wait && record.page_class != 0) OpenBootFlowPage(record);
  if (record.ends_wait) {
    GetPostFlow().enter_setup_requested = false;
    return Status::kNotStarted;
  }
  return result;
}

Status RunBootFlowFallbackBoot() {
  const BootFlowRecord* record = FindBootFlowRecord(EffectiveBootFlow());
  if (!record) return Status::kSuccess;
  if (record->page_class != 0) {
    OpenBootFlowPage(*record);
    return Status::kNotStarted;
  }
  const Status result = record->fallback_not_started ? Status::kNotStarted : Status::kUnsupported;
  if (record->fallback_launches_defaults) {
    (void)LaunchFileFromAnyVolume(kRemovableMediaFile);
    engine::SignalNamedEvent(kBeforeShellEventGuid);
    (void)LaunchFvFileByGuid(kBuiltInShellFile);
  }
  return result;
}

}  // namespace kova::post
