#include "post/flow/post_front_end.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/wide_format.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/hii/language_table.h"
#include "engine/hii/render_string.h"
#include "engine/hooks/hooks.h"
#include "engine/settings/passwords.h"
#include "engine/startup/boot_logo_table.h"
#include "engine/startup/boot_screen.h"
#include "engine/startup/browser_entry.h"
#include "platform/efi/console_control.h"
#include "platform/efi/device_path.h"
#include "platform/efi/firmware_volume.h"
#include "platform/efi/pointer_service.h"
#include "platform/efi/simple_text_input.h"
#include "platform/firmware.h"
#include "platform/hardware.h"
#include "platform/protocol.h"
#include "platform/variable.h"
#include "post/boot/boot_hot_keys.h"
#include "post/boot/boot_options.h"
#include "post/dialogs/boot_menu.h"
#include "post/flow/post_hooks.h"
#include "post/flow/post_state.h"
#include "post/screen/post_graphics.h"
#include "post/screen/text_screen.h"

namespace kova::post {
namespace {

constexpr efi::Guid kSignOnFile = {0xA59A0056, 0x3341, 0x44B5, {0x9C, 0x9C, 0x6D, 0x76, 0xF7, 0x67, 0x38, 0x17}};
constexpr efi::Guid kSignOnRecordGuid = {0x2EBE0275, 0x6458, 0x4AF9, {0x91, 0xED, 0xD3, 0xF4, 0xED, 0xB1, 0x00, 0xAA}};
constexpr uint8_t kSectionFreeformSubtypeGuid = 0x18;
constexpr efi::StringId kVersionLineString = 4;
constexpr int kGraphicTextHeight = 19;

constexpr uint32_t kGopArrived = 1;
constexpr uint32_t kConsoleControlArrived = 2;
constexpr uint32_t kTextInputArrived = 4;
constexpr uint32_t kTextOutputArrived = 8;
constexpr uint32_t kPointerArrived = 16;
constexpr uint32_t kConsolesNeeded = kGopArrived | kConsoleControlArrived | kTextInputArrived | kTextOutputArrived;

PostFlowState Flow;
PostUiProviderProtocol* Provider = nullptr;
std::u16string SignOn;

struct ConsoleNotifyRecord {
  efi::Handle handle = nullptr;
  ScopedEvent event;
  uint32_t arrival_bit = 0;
  const efi::Guid* protocol = nullptr;
  bool device_path_required = false;
  void* registration = nullptr;
  void* interface = nullptr;
};
std::array<ConsoleNotifyRecord, 5> Consoles;
// Set while the console notifications are registered at the driver's start.
bool RegisteringConsoles = false;
// The power-on password check still to run: consoles that were there before the driver may lack their keyboard
// until the platform has connected its devices, so a check at the driver's own start waits for the flow.
bool PasswordCheckPending = false;
ScopedEvent GopArrival;

efi::SimpleTextOutputProtocol* ConOut() { return GetSystemTable() ? GetSystemTable()->con_out : nullptr; }

efi::BltPixel PixelOf(uint32_t rgb) {
  return {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb >> 16), 0};
}

// The cells shared with an outside provider.
struct SharedCells {
  uint64_t post_status = 0;
  std::array<uint8_t, 4> flags{};
  uint16_t boot_option_count = 0;
  uint16_t driver_option_count = 0;
  uint64_t language_count = 0;
};
SharedCells Shared;

void ShareWithProvider(PostUiProviderProtocol& provider) {
  if (!provider.share_data) return;
  const auto share = [&](uint64_t index, void* first, void* second) {
    (void)provider.share_data(index, 1, first, second);
  };
  efi::HiiHandle own = engine::GetOwnHiiHandle();
  share(0, &own, nullptr);
  const auto& languages = engine::GetLanguageTable();
  Shared.language_count = languages.size();
  share(3, const_cast<engine::LanguageEntry*>(languages.data()), &Shared.language_count);
  share(4, &GetPostGraphics().gop, nullptr);
  Shared.post_status = engine::PostStatus;
  share(5, &Shared.post_status, nullptr);
  share(6, &GetPostGraphics().logo_screen_active, nullptr);
  Shared.flags[2] = Flow.post_screen_started ? 1 : 0;
  share(7, Shared.flags.data(), nullptr);
  Shared.boot_option_count = static_cast<uint16_t>(GetBootOptionTables().boot().size());
  Shared.driver_option_count = static_cast<uint16_t>(GetBootOptionTables().drivers().size());
  share(8, &Shared.boot_option_count, nullptr);
  share(9, &Shared.driver_option_count, nullptr);
  share(12, &engine::GetBootLogoTable().table, nullptr);
  share(13, &engine::GetBootLogoTable().key, nullptr);
}

// Slot 1 and 2.
Status WriteMessage(const char16_t* text, MessageMode mode) {
  if (!Flow.post_output_enabled) return Status::kUnsupported;
  if (!ConOut()) return Status::kNotReady;
  if (!text) return Status::kInvalidParameter;
  return GetTextScreen().WritePostMessage(text, mode);
}

Status EFIAPI PostWriteMessage(const char16_t* text) { return WriteMessage(text, MessageMode::kMessage); }

Status EFIAPI PostWriteMessageAtCursor(const char16_t* text, uint64_t mode) {
  if (mode != 1) return Status::kUnsupported;
  return WriteMessage(text, MessageMode::kPlain);
}

Status EFIAPI PostDrawGraphicText(const char16_t* text, int64_t dx, int64_t dy, uint32_t placement, uint32_t foreground,
                                  uint32_t background) {
  if (!ConOut()) return Status::kNotReady;
  efi::GraphicsOutputProtocol* gop = LocateGop();
  if (IsError(engine::LocateHiiProtocols()) || !gop || !GetPostGraphics().logo_screen_active) {
    return Status::kUnsupported;
  }
  if (!text || *text == 0) return Status::kSuccess;
  auto rendered = engine::RenderStringToBitmap(text, PixelOf(foreground), PixelOf(background));
  if (!rendered) return rendered.status();
  const uint32_t height = std::min<uint32_t>(rendered->height, kGraphicTextHeight);
  DrawBltAtPlacement(reinterpret_cast<const efi::BltPixel*>(rendered->pixels.data()), placement,
                     {rendered->width, height}, dx, dy, rendered->width);
  return Status::kSuccess;
}

// Puts captured pixels back after a box; when the logo is gone, the POST text screen takes its place.
void RestoreScreenImage(std::optional<ScreenCapture> capture) {
  if (capture) {
    if (auto* control = LocateProtocol<efi::ConsoleControlProtocol>()) {
      control->set_mode(control, efi::ConsoleScreenMode::kGraphics);
    }
    PutScreenBack(*capture);
  }
  if (ConOut() && (!GetPostGraphics().logo_screen_active || !LocateGop())) {
    GetTextScreen().ForgetConsole();
    BlackGraphicsScreen();
    engine::MarkBootLogoCleared();
    SwitchToPostTextScreen();
  }
}

Status EFIAPI PostMessageBox(const char16_t* title, const char16_t* message, uint8_t type, uint8_t* pressed) {
  if (!ConOut()) return Status::kNotReady;
  if (PostUiProviderProtocol* provider = AttachPostUiProvider(); provider && provider->message_box) {
    return provider->message_box(title, message, type, pressed);
  }
  std::optional<ScreenCapture> capture;
  const bool on_text_screen = engine::PostStatus == post_status::kTextScreen && LocateGop();
  if (on_text_screen) capture = CaptureGopScreen();
  const Status status = RunPostMessageBox(title, message, type, pressed);
  if (on_text_screen && engine::PostStatus == post_status::kTextScreen) RestoreScreenImage(std::move(capture));
  return status;
}

Status EFIAPI ShowPostScreen() {
  if (!Flow.post_output_enabled || !GetPostGraphics().logo_screen_active || !LocateGop()) {
    return Status::kUnsupported;
  }
  GetPostGraphics().logo_screen_active = false;
  BlackGraphicsScreen();
  engine::MarkBootLogoCleared();
  GetTextScreen().MarkAllDirty();
  GetTextScreen().Flush();
  SwitchToPostTextScreen();
  return Status::kSuccess;
}

Status EFIAPI PostSetCursor(uint64_t column, uint64_t row) {
  const TextScreen& screen = GetTextScreen();
  if (column >= static_cast<uint64_t>(screen.columns()) || row >= static_cast<uint64_t>(screen.rows())) {
    return Status::kUnsupported;
  }
  PostMessageArea& area = GetTextScreen().message_area();
  area.cursor_column = static_cast<int>(column);
  area.cursor_row = static_cast<int>(row);
  return Status::kSuccess;
}

Status EFIAPI PostGetCursor(uint64_t* column, uint64_t* row) {
  if (!column || !row) return Status::kInvalidParameter;
  TextScreen& screen = GetTextScreen();
  const PostMessageArea& area = screen.message_area();
  *column = static_cast<uint64_t>(std::clamp(area.cursor_column, 0, screen.columns() - 1));
  *row = static_cast<uint64_t>(std::clamp(area.cursor_row, 0, screen.rows() - 1));
  return Status::kSuccess;
}

Status EFIAPI PostProgressStart(uint64_t x, uint64_t y, uint64_t width, uint64_t height, uint64_t steps) {
  if (PostUiProviderProtocol* provider = AttachPostUiProvider(); provider && provider->progress_start) {
    return provider->progress_start(x, y, width, height, steps);
  }
  return StartProgressBar(x, y, width, height, steps);
}

Status EFIAPI PostProgressStep() {
  if (PostUiProviderProtocol* provider = AttachPostUiProvider(); provider && provider->progress_step) {
    return provider->progress_step();
  }
  if (!GetProgressBar().active) return Status::kUnsupported;
  DrawProgressBar();
  return Status::kSuccess;
}

uint32_t EFIAPI QueryPostPhase() { return engine::PostStatus; }

Status EFIAPI PostInfoBox(const char16_t* title, const char16_t* message, uint64_t timeout, efi::Event* event) {
  if (!ConOut()) return Status::kNotReady;
  if (PostUiProviderProtocol* provider = AttachPostUiProvider(); provider && provider->info_box) {
    return provider->info_box(title, message, timeout, event);
  }
  return RunInfoBox(title, message, timeout, event);
}

Status EFIAPI PostSetTextAttribute(uint8_t attribute) {
  GetTextScreen().message_area().attribute = attribute;
  return Status::kSuccess;
}

Status EFIAPI PostChoiceMenu(efi::HiiHandle handle, uint16_t title_id, uint16_t help_id, PostMenuItem* items,
                             uint16_t count, uint16_t* chosen) {
  if (!ConOut() || engine::PostStatus < post_status::kWaitingForKeys) return Status::kNotReady;
  if (PostUiProviderProtocol* provider = AttachPostUiProvider(); provider && provider->choice_menu) {
    return provider->choice_menu(handle, title_id, help_id, items, count, chosen);
  }
  return RunPostMenu(handle, title_id, help_id, items, count, chosen);
}

Status EFIAPI PostOptionMessageBox(const char16_t* title, const char16_t* message, const char16_t* footer,
                                   uint32_t style, uint8_t type, const uint16_t* button_ids, uint16_t button_count,
                                   const PostKey* keys, uint16_t key_count, uint8_t* pressed, PostKey* key) {
  if (!ConOut()) return Status::kNotReady;
  if (PostUiProviderProtocol* provider = AttachPostUiProvider(); provider && provider->option_message_box) {
    return provider->option_message_box(title, message, footer, style, type, button_ids, button_count, keys, key_count,
                                        pressed, key);
  }
  return RunOptionMessageBox(title, message, footer, style, type, button_ids, button_count, keys, key_count, pressed,
                             key);
}

Status EFIAPI PostStatusTextBox(uint8_t action, const char16_t* title, const char16_t* message, const char16_t* footer,
                                uint64_t percentage, void** box, PostKey* key) {
  if (!ConOut()) return Status::kNotReady;
  if (PostUiProviderProtocol* provider = AttachPostUiProvider(); provider && provider->status_text_box) {
    return provider->status_text_box(action, title, message, footer, percentage, box, key);
  }
  return RunStatusTextBox(action, title, message, footer, percentage, box, key);
}

Status EFIAPI PostGetTextAttribute(uint8_t* attribute) {
  if (!attribute) return Status::kInvalidParameter;
  *attribute = GetTextScreen().message_area().attribute;
  return Status::kSuccess;
}

Status EFIAPI PostInputForm(efi::HiiHandle handle, uint16_t title_id, InputFormField* fields, uint16_t count,
                            InputValidator validator) {
  if (!ConOut()) return Status::kNotReady;
  if (PostUiProviderProtocol* provider = AttachPostUiProvider(); provider && provider->input_form) {
    return provider->input_form(handle, title_id, fields, count, validator);
  }
  return RunInputForm(handle, title_id, fields, count, validator);
}

constexpr PostFrontEndProtocol kDefaults = {
    RunPostFlow,          PostWriteMessage,     PostWriteMessageAtCursor,
    PostDrawGraphicText,  PostMessageBox,       ShowPostScreen,
    PostSetCursor,        PostGetCursor,        PostProgressStart,
    PostProgressStep,     QueryPostPhase,       PostInfoBox,
    PostSetTextAttribute, PostChoiceMenu,       PostOptionMessageBox,
    PostStatusTextBox,    PostGetTextAttribute, PostInputForm,
};
PostFrontEndProtocol FrontEnd = kDefaults;

Status EFIAPI NotifyLogoCleared() {
  engine::MarkBootLogoCleared();
  return Status::kSuccess;
}
LogoClearedProtocol LogoCleared = {NotifyLogoCleared};

// The sign-on record of the firmware volume: the first freeform section of its file that begins with its GUID.
std::optional<std::u16string> ReadSignOn() {
  for (efi::Handle handle : LocateHandles<efi::FirmwareVolume2Protocol>()) {
    const auto* volume = HandleProtocol<efi::FirmwareVolume2Protocol>(handle);
    if (!volume) continue;
    for (uint64_t instance = 0;; ++instance) {
      void* buffer = nullptr;
      uint64_t size = 0;
      uint32_t authentication = 0;
      if (IsError(volume->read_section(volume, &kSignOnFile, kSectionFreeformSubtypeGuid, instance, &buffer, &size,
                                       &authentication)) ||
          !buffer) {
        break;
      }
      const Bytes section(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + size);
      internal::FreePool(buffer);
      if (section.size() < 16 || LoadUnaligned<efi::Guid>(section.data()) != kSignOnRecordGuid) continue;
      // A damaged record or an old version skips the sign-on.
      if (section.size() < 24 || std::memcmp(section.data() + 16, "$SGN$", 5) != 0 || section[21] < 2) {
        return std::u16string();
      }
      const auto end = std::find(section.begin() + 24, section.end(), uint8_t{0});
      if (end == section.end()) return std::u16string();
      const std::u16string format(section.begin() + 24, end);
      const VersionNumbers numbers = CurrentVersionNumbers();
      return Sprintf(format, numbers.major, numbers.minor, numbers.build, numbers.year);
    }
  }
  return std::nullopt;
}

void FitTextModeAtStart() {
  efi::SimpleTextOutputProtocol* console = ConOut();
  if (!console) return;
  TextScreen& screen = GetTextScreen();
  uint64_t columns = kFallbackColumns, rows = kFallbackRows;
  if (!console->mode || IsError(console->query_mode(console, console->mode->mode, &columns, &rows))) {
    columns = kFallbackColumns;
    rows = kFallbackRows;
  }
  const uint64_t wanted_columns = static_cast<uint64_t>(screen.columns());
  const uint64_t wanted_rows = static_cast<uint64_t>(screen.rows());
  if (columns < wanted_columns || rows < wanted_rows) {
    // The wanted size is min(console, 100 x 31) in each direction.
    const int fit_columns = static_cast<int>(std::min(columns, wanted_columns));
    screen.NarrowTo(fit_columns);
    screen.SetGeometry(fit_columns, static_cast<int>(std::min(rows, wanted_rows)));
  } else if (columns > wanted_columns && rows > wanted_rows && !GetPostGraphics().logo_screen_active) {
    screen.SelectTextMode();
  }
}

void InitPostScreen() {
  Consoles[1].interface = LocateProtocol<efi::ConsoleControlProtocol>();
  (void)engine::GetLanguageTable();
  const Bytes record = engine::ReadPasswordVariable();
  GetPostGraphics().logo_screen_active =
      record.size() >= engine::PasswordRecord::kSize && record[engine::PasswordRecord::kQuietBootOffset] != 0;
  FitTextModeAtStart();
  if (const auto sign_on = ReadSignOn()) {
    SignOn = *sign_on;
  } else if (auto version = engine::FetchHiiString(engine::GetOwnHiiHandle(), kVersionLineString)) {
    const VersionNumbers numbers = CurrentVersionNumbers();
    SignOn = Sprintf(*version, numbers.major, numbers.minor, numbers.build, numbers.year);
  }
  if (RegisteringConsoles) {
    PasswordCheckPending = true;
  } else {
    (void)engine::InvokePostPasswordHook();
  }
  if ((Flow.console_arrival_mask & kGopArrived) && GetPostGraphics().logo_screen_active && LocateGop()) {
    engine::PostStatus = post_status::kLogoShown;
    if (auto* control = LocateProtocol<efi::ConsoleControlProtocol>()) {
      control->set_mode(control, efi::ConsoleScreenMode::kGraphics);
    }
    engine::InvokeHook(engine::HookId::kPostLogo, DrawPostLogoAndPrompt);
    GetProgressBar().drawn_on_logo = true;
    if (GetProgressBar().active) (void)PostProgressStep();
  }
  if (ConOut()) {
    if (!GetPostGraphics().logo_screen_active || !LocateGop()) {
      GetPostGraphics().logo_screen_active = false;
      BlackGraphicsScreen();
      engine::MarkBootLogoCleared();
      SwitchToPostTextScreen();
      if (!SignOn.empty()) (void)GetTextScreen().WritePostMessage(SignOn + u"\r\n", MessageMode::kMessage);
    }
    engine::InvokeHook(engine::HookId::kPostScreenShown, nullptr);
  }
  StartPostKeyTimer();
}

void FinishConsoleStart() {
  InitBootHotKeys();
  FlowLog("boot hot keys: %zu", GetBootHotKeyTable().entries().size());
  if (Flow.console_arrival_mask & kGopArrived) LocateGop();
}

void EFIAPI ConsoleProtocolNotify(efi::Event, void* context) {
  auto* record = static_cast<ConsoleNotifyRecord*>(context);
  if (!record || engine::PostStatus >= post_status::kSetupEntered) return;
  // New arrivals first; a protocol that was there before the registration is found by a search.
  std::vector<efi::Handle> candidates;
  efi::BootServices* boot = GetBootServices();
  for (;;) {
    uint64_t count = 0;
    efi::Handle* handles = nullptr;
    if (IsError(boot->locate_handle_buffer(efi::LocateSearchType::kByRegisterNotify, record->protocol,
                                           record->registration, &count, &handles)) ||
        count == 0 || !handles) {
      break;
    }
    candidates.push_back(handles[0]);
    internal::FreePool(handles);
  }
  if (candidates.empty() && (Flow.console_arrival_mask & record->arrival_bit) == 0) {
    candidates = internal::LocateHandles(*record->protocol);
  }
  bool found = false;
  for (efi::Handle handle : candidates) {
    if (record->device_path_required && !HandleProtocol<efi::DevicePathProtocol>(handle)) continue;
    record->handle = handle;
    record->interface = internal::HandleProtocol(handle, *record->protocol);
    found = true;
    break;
  }
  if (!found) return;
  if (Flow.console_arrival_mask & record->arrival_bit) return;
  if (record->arrival_bit == kGopArrived)
    GetPostGraphics().gop = static_cast<efi::GraphicsOutputProtocol*>(record->interface);
  // Key input counts once the system table has its console input; the table itself is left alone.
  if (record->arrival_bit == kTextInputArrived && !GetSystemTable()->con_in) return;
  Flow.console_arrival_mask |= record->arrival_bit;
  if ((Flow.console_arrival_mask & kConsolesNeeded) == kConsolesNeeded && GetSystemTable()->con_in) {
    StartPostScreenOnce();
  }
}

void EFIAPI OnGopArrival(efi::Event, void*) { LocateGop(); }

}  // namespace

PostFlowState& GetPostFlow() { return Flow; }

void FlowLog(const char* format, ...) {
  char line[200] = "kova-setup: ";
  const size_t prefix = std::strlen(line);
  va_list arguments;
  va_start(arguments, format);
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): va_start above sets it; the analyzer misses that
  std::vsnprintf(line + prefix, sizeof(line) - prefix - 1, format, arguments);
  va_end(arguments);
  std::strncat(line, "\n", sizeof(line) - std::strlen(line) - 1);
  DebugLog(line);
}

uint32_t ReadBootFlow() {
  const auto flow = ReadVariableAs<uint32_t>(kBootFlowVariable, kBootFlowVariableGuid);
  return flow ? *flow : 0;
}

Status WriteBootFlow(uint32_t flow) {
  return WriteVariableAs<uint32_t>(kBootFlowVariable, kBootFlowVariableGuid, efi::kVariableBootServiceAccess, flow);
}

PostFrontEndProtocol& GetPostFrontEnd() { return FrontEnd; }
const PostFrontEndProtocol& PostFrontEndDefaults() { return kDefaults; }
LogoClearedProtocol& GetLogoCleared() { return LogoCleared; }

PostUiProviderProtocol* AttachPostUiProvider() {
  if (!Provider) Provider = LocateProtocol<PostUiProviderProtocol>();
  if (!Provider) return nullptr;
  ShareWithProvider(*Provider);
  const engine::EngineFirmwareTables& firmware = engine::GetEngineFirmware();
  if (Provider->init) (void)Provider->init(firmware.image, firmware.system_table);
  return Provider;
}

Status RegisterConsoleNotifications() {
  const struct {
    const efi::Guid* guid;
    uint32_t bit;
    bool device_path;
  } watched[] = {
      {&efi::GraphicsOutputProtocol::kGuid, kGopArrived, true},
      {&efi::ConsoleControlProtocol::kGuid, kConsoleControlArrived, false},
      {&efi::SimpleTextInputProtocol::kGuid, kTextInputArrived, false},
      {&efi::SimpleTextOutputProtocol::kGuid, kTextOutputArrived, false},
      {&efi::PointerServiceProtocol::kGuid, kPointerArrived, false},
  };
  efi::BootServices* boot = GetBootServices();
  RegisteringConsoles = true;
  for (size_t i = 0; i < Consoles.size(); ++i) {
    ConsoleNotifyRecord& record = Consoles[i];
    record.arrival_bit = watched[i].bit;
    record.protocol = watched[i].guid;
    record.device_path_required = watched[i].device_path;
    auto event = ScopedEvent::Create(efi::kEvtNotifySignal, efi::kTplCallback, ConsoleProtocolNotify, &record);
    if (!event) continue;
    record.event = std::move(*event);
    if (IsError(boot->register_protocol_notify(record.protocol, record.event.get(), &record.registration))) continue;
    (void)record.event.Signal();
  }
  RegisteringConsoles = false;
  auto gop = ScopedEvent::Create(efi::kEvtNotifySignal, efi::kTplCallback, OnGopArrival);
  if (!gop) return gop.status();
  GopArrival = std::move(*gop);
  void* registration = nullptr;
  const Status status =
      boot->register_protocol_notify(&efi::GraphicsOutputProtocol::kGuid, GopArrival.get(), &registration);
  if (IsError(status)) return status;
  (void)GopArrival.Signal();
  return Status::kSuccess;
}

Status ShowSecurityNotice(efi::StringId title, efi::StringId message) {
  constexpr uint32_t kNoticeStyle = 5;
  constexpr uint8_t kCallerButtons = 4;
  constexpr uint16_t kOkButton = 56;
  const auto title_text = engine::FetchHiiString(engine::GetOwnHiiHandle(), title).value_or(std::u16string());
  const auto message_text = engine::FetchHiiString(engine::GetOwnHiiHandle(), message).value_or(std::u16string());
  uint8_t pressed = 0;
  return FrontEnd.option_message_box(title_text.c_str(), message_text.c_str(), nullptr, kNoticeStyle, kCallerButtons,
                                     &kOkButton, 1, nullptr, 0, &pressed, nullptr);
}

void ReleasePostFlow() {
  for (ConsoleNotifyRecord& record : Consoles) record = ConsoleNotifyRecord{};
  GopArrival.Close();
  Flow.post_key_timer.Close();
  Flow = PostFlowState{};
  GetTextScreen().Release();
}

void RunPendingPasswordCheck() {
  if (!PasswordCheckPending) return;
  PasswordCheckPending = false;
  (void)engine::InvokePostPasswordHook();
}

void StartPostScreenOnce() {
  if (Flow.post_screen_started) return;
  Flow.post_screen_started = true;
  FlowLog("POST screen: consoles %x, quiet boot %d", Flow.console_arrival_mask,
          engine::ReadPasswordVariable().size() > engine::PasswordRecord::kQuietBootOffset
              ? engine::ReadPasswordVariable()[engine::PasswordRecord::kQuietBootOffset]
              : -1);
  InitPostScreen();
  FinishConsoleStart();
}

}  // namespace kova::post
