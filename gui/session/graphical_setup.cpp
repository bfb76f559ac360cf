#include "gui/session/graphical_setup.h"

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "SkGraphics.h"
#include "engine/browser/main_loop_work.h"
#include "engine/expr/control_callbacks.h"
#include "engine/expr/record_conditions.h"
#include "engine/forms/form_parser.h"
#include "engine/hooks/hooks.h"
#include "engine/settings/save_discard.h"
#include "engine/startup/boot_screen.h"
#include "engine/startup/browser_entry.h"
#include "engine/store/defaults.h"
#include "engine/store/store_seams.h"
#include "engine/store/variable_cache.h"
#include "gui/board/board_info.h"
#include "gui/dialogs/confirmations.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/page_return.h"
#include "gui/dialogs/password_page.h"
#include "gui/fan/fan_page.h"
#include "gui/forms/form_pages.h"
#include "gui/items/widget_factory.h"
#include "gui/pages/advanced_frame.h"
#include "gui/pages/boot_menu.h"
#include "gui/pages/date_time_page.h"
#include "gui/pages/front_page.h"
#include "gui/pages/language_popup.h"
#include "gui/pages/last_modified.h"
#include "gui/pages/ov_mode.h"
#include "gui/pages/screen_capture.h"
#include "gui/pages/vovuvarade_page.h"
#include "gui/session/function_keys.h"
#include "gui/session/hosted_window.h"
#include "gui/session/pointer_device.h"
#include "gui/session/post_boxes.h"
#include "gui/session/updater_entry.h"
#include "gui/theme/metrics.h"
#include "platform/efi/firmware_volume.h"
#include "platform/efi/image_provider.h"
#include "platform/efi/simple_text_input.h"
#include "platform/firmware.h"
#include "platform/hardware.h"
#include "platform/protocol.h"
#include "post/flow/post_hooks.h"
#include "post/flow/post_state.h"
#include "toolkit/core/desktop.h"
#include "toolkit/core/render_manager.h"
#include "toolkit/images/image_cache.h"
#include "toolkit/text/font_table.h"

namespace kova::gui {
namespace {

using toolkit::KeyRecord;

constexpr uint8_t kRawSection = 0x19;
constexpr uint8_t kPostStatusSetupRunning = 5;
constexpr uint8_t kPostStatusBootMenu = 6;

// The setup fonts, by firmware file: Latin and Cyrillic first (the default), then the CJK cut, then a spare.
constexpr efi::Guid kFontFiles[] = {
    {0x10131007, 0x9EDD, 0x469F, {0xA0, 0x7A, 0x6D, 0x87, 0x5C, 0x1F, 0xF8, 0x5F}},
    {0x5C617E2E, 0xB148, 0x41C2, {0xA6, 0xBA, 0x88, 0x6B, 0xC6, 0xA0, 0x94, 0x20}},
    {0xF1D5B606, 0xABF8, 0x4DD1, {0x93, 0xF3, 0x16, 0x5E, 0xFB, 0x07, 0xC8, 0xA1}},
};

// Decodes the keys that the engine's key decoder leaves undecided: the console's usual navigation keys.
EngineAction DecodeKey(const KeyRecord& key) {
  switch (key.scan_code) {
    case efi::scan::kUp:
      return EngineAction::kUp;
    case efi::scan::kDown:
      return EngineAction::kDown;
    case efi::scan::kRight:
      return EngineAction::kRight;
    case efi::scan::kLeft:
      return EngineAction::kLeft;
    case efi::scan::kHome:
      return EngineAction::kHome;
    case efi::scan::kEnd:
      return EngineAction::kEnd;
    case efi::scan::kPageUp:
      return EngineAction::kPageUp;
    case efi::scan::kPageDown:
      return EngineAction::kPageDown;
    case efi::scan::kEsc:
      return EngineAction::kEscape;
    default:
      break;
  }
  switch (key.character) {
    case u'\r':
      return EngineAction::kEnter;
    case u'\t':
      return (key.shift_state & (efi::kLeftShiftPressed | efi::kRightShiftPressed)) != 0 ? EngineAction::kShiftTab
                                                                                         : EngineAction::kTab;
    case u'\b':
      return EngineAction::kBackspace;
    case u'+':
      return EngineAction::kPlus;
    case u'-':
      return EngineAction::kMinus;
    case u' ':
      return EngineAction::kSpace;
    default:
      break;
  }
  if (key.character >= u'0' && key.character <= u'9') return EngineAction::kDigit;
  if ((key.character >= u'a' && key.character <= u'z') || (key.character >= u'A' && key.character <= u'Z')) {
    return EngineAction::kLetter;
  }
  return EngineAction::kNone;
}

// What the toolkit needs of the setup: key decoding and the main loop's own work.
class SetupHost final : public toolkit::CUiHost {
 public:
  EngineAction KeyToAction(const KeyRecord& key) override {
    engine::KeyRecord record{key.scan_code, key.character, key.shift_state, key.toggle_state, {}, 0, 0};
    const EngineAction action = engine::KeyToAction(record);
    return action != EngineAction::kNone ? action : DecodeKey(key);
  }
  // The box runs modally; when it closes, the page comes back with the focus on the edit box it covered.
  void ShowRangeError(toolkit::CView* /*edit_box*/) override {
    (void)ShowMessageBox(message_text::kInvalidInputRange, MessageBoxType::kOk);
  }
  void OpenInputPanel(uint32_t mode) override { HostedWindowShowForEdit(static_cast<uint8_t>(mode)); }
  void CloseInputPanel() override { HostedWindowDeactivate(); }
  void RunPassWork() override {
    UpdateHelpLine();
    engine::DrainPendingFormUpdates();
    DrainRemovedFormPages();
    // A driver signalled the refresh group of some questions: they are read again, and the form shown follows.
    if (engine::ServeRefreshGroups() != 0) RefreshShownFormValues();
  }
};

struct RunState {
  bool active = false;
  // Another driver's SendForm started this run: leaving returns to it.
  bool send_form = false;
  bool prepared = false;
  Status exit_status = Status::kSuccess;
  std::vector<std::unique_ptr<Bytes>> fonts;
};
RunState& Run() {
  static RunState state;
  return state;
}

SetupHost& Host() {
  static SetupHost host;
  return host;
}

void LoadSetupFonts() {
  toolkit::CFontTable& table = toolkit::GetFontTable();
  table.Clear();
  Run().fonts.clear();
  for (const efi::Guid& file : kFontFiles) {
    for (const efi::Handle handle : LocateHandles<efi::FirmwareVolume2Protocol>()) {
      auto* volume = HandleProtocol<efi::FirmwareVolume2Protocol>(handle);
      void* buffer = nullptr;
      uint64_t size = 0;
      uint32_t authentication = 0;
      if (volume == nullptr ||
          IsError(volume->read_section(volume, &file, kRawSection, 0, &buffer, &size, &authentication))) {
        continue;
      }
      auto bytes =
          std::make_unique<Bytes>(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + size);
      GetBootServices()->free_pool(buffer);
      if (auto typeface = toolkit::TypefaceFromMemory(bytes->data(), bytes->size())) {
        table.Add(file, std::move(typeface));
        Run().fonts.push_back(std::move(bytes));
      }
      break;
    }
  }
  char line[80];
  snprintf(line, sizeof line, "kova-setup: setup fonts: %zu of %zu\n", table.entries().size(), std::size(kFontFiles));
  DebugLog(line);
}

void Leave(Status status) {
  Run().exit_status = status;
  toolkit::GetUiApp().Stop();
}

// ESC on a top form: a run for another driver's SendForm returns to it; setup itself asks first and then goes to
// the front page, from which the user boots, opens a shell or comes back.
bool OnTopFormEscape(ItemDescriptor&) {
  if (GoToParentForm()) return true;
  if (Run().send_form) {
    engine::DiscardAllChanges(false);
    Leave(Status::kSuccess);
    return true;
  }
  OnEscapeKey();
  return true;
}

// The front page and its Boot and BBS pages take part in the confirmations: the layout is saved with the settings,
// leaving Advanced Mode shows the front page, and the Boot page's exit box saves its order or shows it again.
void ConnectFrontPages() {
  ConfirmationHooks& hooks = GetConfirmationHooks();
  hooks.save_front_layout = SaveFPLayoutOrder;
  hooks.save_ov_mode = OvModeBeforeSave;
  hooks.defaults_loaded = OvModeDefaultsLoaded;
  hooks.front_page = FrontPageRoot;
  hooks.take_edited_boot_order = TakeEditedBootOrder;
  hooks.show_bbs_page = ShowBbsMenuPage;
}

void DisconnectFrontPages() {
  ConfirmationHooks& hooks = GetConfirmationHooks();
  hooks.save_front_layout = nullptr;
  hooks.save_ov_mode = nullptr;
  hooks.defaults_loaded = nullptr;
  hooks.front_page = nullptr;
  hooks.take_edited_boot_order = nullptr;
  hooks.show_bbs_page = nullptr;
}

void FreeDialogPages() {
  FreeScreenCapture();
  FreeDateTimePage();
  FreeVoVuvarade();
  FreeMessageBoxPage();
  FreePasswordPage();
  FreeLastModifiedPages();
  FreeLanguagePopup();
  ResetConfirmationState();
  ResetPageReturn();
}

// One black pixel fills the screen: a screen-sized buffer could be more memory than is left when setup ends.
void ClearScreen(efi::GraphicsOutputProtocol* gop, uint32_t width, uint32_t height) {
  efi::BltPixel black{};
  (void)gop->blt(gop, &black, efi::BltOperation::kVideoFill, 0, 0, 0, 0, width, height, 0);
}

// The chipset's reset control register resets the machine at once when its full-reset bit is set; otherwise the
// firmware's cold reset does.
void ColdReset() {
  constexpr uint16_t kResetControl = 0xCF9;
  constexpr uint8_t kFullResetBit = 0x08;
  constexpr uint8_t kFullHardReset = 0x0E;
  engine::InvokeHook(engine::HookId::kBeforeSetupReset, engine::DoNothing);
  Hardware& hardware = GetHardware();
  if ((hardware.In8(kResetControl) & kFullResetBit) != 0) {
    hardware.Out8(kResetControl, kFullHardReset);
    return;
  }
  if (efi::RuntimeServices* runtime = GetRuntimeServices()) {
    runtime->reset_system(efi::ResetType::kCold, Status::kSuccess, 0, nullptr);
  }
}

Status BuildGraphicalSetup(uint32_t width, uint32_t height) {
  // The last run's stop is over: this run's pages are built and focused as a running setup's.
  toolkit::GetUiApp().ClearStop();
  toolkit::GetDesktopElement().Build(width, height, toolkit::GetScaleFactors().vertical);
  LoadSetupFonts();
  SetFunctionKeyHandlers({.favourites = OnVoVuvaradeKey,
                          .ov_mode = OnOvModeKey,
                          .boot_menu = OnOvModeBootMenuKey,
                          .screenshot = CaptureScreen,
                          .fans = OnFanKey,
                          .save = OnOvModeSaveKey,
                          .load_previous = OnLoadPreviousKey,
                          .load_defaults = OnLoadDefaultsKey,
                          .help = OnHelpKey});
  // The pages that exist before anything shows; a SendForm session has only its forms.
  if (!Run().send_form) {
    BuildFrontPages();
    ConnectFrontPages();
  }
  // The F8 hot key asked for the boot menu: it comes first, and setup follows when nothing booted.
  if (engine::PostStatus == kPostStatusBootMenu) {
    post::GetPostFlow().enter_setup_requested = false;
    LeaveGraphicalToBootMenu();
    post::GetPostFlow().enter_setup_requested = true;
  }
  engine::PostStatus = kPostStatusSetupRunning;
  const Status status = SetupUiStart();
  if (IsError(status)) return status;
  // The updater comes over the frame, which leaving it shows again (recovery mode resets instead).
  if (!Run().send_form && UpdaterRequestedAtStart()) (void)OpenUpdater();
  Run().exit_status = Status::kSuccess;
  toolkit::GetUiApp().RunMainLoop();
  return Run().exit_status;
}

// One line in the log when the frame shows, so that a board maker (and a test) sees what setup opened with.
void LogSetupShown(uint16_t page_id) {
  const toolkit::CDesktopElement& desktop = toolkit::GetDesktopElement();
  size_t rows = 0;
  if (const ItemNode* page = GetFrontEnd().current_form_page) {
    if (const ItemNode* body = page->children.empty() ? nullptr : page->children.front().get()) {
      rows = body->children.size();
    }
  }
  char line[160];
  const ItemNode* tab_bar = AdvancedFrameRoot() ? FindNodeByLayoutId(*AdvancedFrameRoot(), kTabBarLayoutId) : nullptr;
  snprintf(line, sizeof line, "kova-setup: graphical setup at %ux%u on page %u with %zu rows and %zu tabs\n",
           desktop.screen_width(), desktop.screen_height(), page_id, rows, tab_bar ? tab_bar->children.size() : 0);
  DebugLog(line);
}

}  // namespace

void SetDisplayMode1024(efi::GraphicsOutputProtocol* gop) {
  if (gop == nullptr || gop->mode == nullptr) return;
  for (uint32_t mode = 0; mode < gop->mode->max_mode; ++mode) {
    uint64_t size = 0;
    efi::GraphicsOutputModeInformation* info = nullptr;
    if (IsError(gop->query_mode(gop, mode, &size, &info)) || info == nullptr) return;
    const bool wide = info->horizontal_resolution == theme::kDesignWidth;
    GetBootServices()->free_pool(info);
    if (wide) {
      if (mode != gop->mode->mode) (void)gop->set_mode(gop, mode);
      return;
    }
  }
}

Status SetupUiStart() {
  RunState& run = Run();
  if (!run.prepared) {
    engine::BeforeBootProcessing();
    // Other drivers' top forms go under the driver list as they are parsed.
    TakeDriverPageParent();
    engine::FormParser& parser = engine::EnsureFormParser();
    if (IsError(parser.InitDynamicParsing())) return Status::kNotReady;
    engine::RunFormCallbacks(engine::EngineCallbackAction::kFormOpen);
    // A variable that the store does not hold yet (a new machine's "Setup") starts from its standard defaults.
    if (IsError(engine::LoadDefaultsCopies()) ||
        IsError(engine::InitVariableCache(&engine::GetVariableCache().standard))) {
      engine::FreeNvramSnapshot();
      return Status::kNotReady;
    }
    engine::RunFormCallbacks(engine::EngineCallbackAction::kRetrieve);
    engine::FreeNvramSnapshot();
    engine::InvokeHook(engine::HookId::kSetupFormsReady, post::FixupFormsForBootFlow);
    engine::InvokeHook(engine::HookId::kSetupServicesStart, engine::DoNothing);
    // The reset-request store tells of this setup's save alone: it starts at 0, and a save that needs a reset sets it.
    if (const auto store = engine::FindSpecialStoreVariable()) {
      constexpr uint16_t kNoResetRequest = 0;
      (void)engine::CacheSetBytes(*store, 0, BytesOf(kNoResetRequest));
    }
    TakeStartLanguage();
    SyncDisplayLanguage();
    TakeDriverPageParent();
    InitBoardInformation();
    InitAdvancedMode();
    BuildMessageBoxPage();
    if (ItemNode* frame = AdvancedFrameRoot()) {
      frame->descriptor->behaviour.cancel = OnTopFormEscape;
      ConnectDateTimePage(*frame);
      InitVoVuvarade(*frame);
      // A SendForm session has no dashboard.
      if (!run.send_form) InitOvModePage(*frame);
    }
    GetConfirmationHooks().save_favourites = SaveFavorites;
    run.prepared = true;
  }
  ItemNode* frame = AdvancedFrameRoot();
  if (frame == nullptr) return Status::kNotFound;
  FrontEndState& state = GetFrontEnd();
  state.setup_page = frame;
  state.focused_descriptor = frame->descriptor.get();
  // The page that the boot flow chose opens first; otherwise "Main", and a session without it (another driver's
  // forms) opens its first tab.
  const std::optional<uint16_t> boot_flow_page = TakeBootFlowStartPage();
  std::optional<uint16_t> start = FindFormById(kMainForm);
  if (!start || FindFormPageNode(*start) == nullptr) start = FirstTabPage();
  if (!start) {
    const engine::EngineTables* tables = engine::GetEngineTables();
    for (const engine::PageRecord& page : tables != nullptr ? tables->pages() : std::span<const engine::PageRecord>{}) {
      if (page.hii_handle != 0 && page.hii_handle != engine::kRemovedPageHandle) {
        start = page.page_id;
        break;
      }
    }
  }
  if (!start) return Status::kNotFound;
  const FocusByCode by_code;
  ShowPageNode(frame, nullptr);
  if (boot_flow_page && OpenFormPage(*boot_flow_page)) {
    start = boot_flow_page;
  } else if (!OpenFormPage(*start)) {
    return Status::kNotFound;
  }
  // Taken once the pages stand, so that it holds what they show (repairs included).
  TakeSetupEntrySnapshot();
  LogSetupShown(*start);
  if (StartsInOvMode()) ShowOvMode();
  return Status::kSuccess;
}

std::optional<uint16_t> TakeBootFlowStartPage() {
  // Page 0 is the engine's root page, never a form: it means that the boot flow chose none.
  if (Run().send_form) return std::nullopt;
  const uint32_t page = std::exchange(post::GetPostFlow().setup_start_page, 0);
  if (page == 0 || page > 0xFFFF) return std::nullopt;
  auto record = engine::PageRecordAt(page);
  if (!record || (*record)->hii_handle == 0 || (*record)->hii_handle == engine::kRemovedPageHandle) {
    return std::nullopt;
  }
  return static_cast<uint16_t>(page);
}

void EndSetupSession() {
  HostedWindowStop();
  RestoreLanguageOnLeave();
}

void StopSetup() { Leave(Status::kSuccess); }

bool SendFormSession() { return Run().send_form; }

bool GraphicalSetupActive() { return Run().active || engine::SetupSessionActive; }

Status StartGraphicalSetup(efi::Handle /*image*/, efi::SystemTable* /*system_table*/) {
  auto* gop = LocateProtocol<efi::GraphicsOutputProtocol>();
  if (gop == nullptr || gop->mode == nullptr || gop->mode->info == nullptr) return Status::kNotFound;
  SetDisplayMode1024(gop);
  const uint32_t width = gop->mode->info->horizontal_resolution;
  const uint32_t height = gop->mode->info->vertical_resolution;
  toolkit::SetScaleFactors(toolkit::ScaleFactorsFor(width, height));
  toolkit::GetScreenBlitter().Init(gop, width, height);
  auto* pointer = LocateProtocol<efi::PointerServiceProtocol>();
  if (pointer == nullptr) return Status::kNotFound;
  (void)pointer->set_range(pointer, 0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
  (void)pointer->set_mode(pointer, efi::PointerMode::kTracking);
  (void)pointer->set_visibility(pointer, efi::PointerVisibility::kShown);
  CServicePointer device(pointer, width, height);
  toolkit::CUiApp& app = toolkit::GetUiApp();
  app.SetPointerDevice(&device);
  app.SetHost(&Host());

  RunState& run = Run();
  run.active = true;
  auto* images = LocateProtocol<efi::ImageProviderProtocol>();
  if (images != nullptr) (void)images->open_package(images, &toolkit::kToolkitImagePackage);
  ReplacePostBoxes();
  const Status status = BuildGraphicalSetup(width, height);
  if (images != nullptr) (void)images->close_package(images, &toolkit::kToolkitImagePackage);

  RestorePostBoxes();
  HostedWindowStop();
  // Read before the front end's state is forgotten.
  const bool reset = GetFrontEnd().reset_requested;
  ClearScreen(gop, width, height);
  FreeDialogPages();
  FreeUpdaterPages();
  FreeFanPage();
  FreeOvModePage();
  FreeAdvancedMode();
  DisconnectFrontPages();
  FreeFrontPages();
  ResetShownPageState();
  // A request to stay on a form does not outlive the pages.
  engine::GetStayOnPageRequest() = {};
  (void)pointer->release(pointer);
  app.SetPointerDevice(nullptr);
  toolkit::GetFontTable().Clear();
  run.fonts.clear();
  SkGraphics::PurgeFontCache();
  if (run.prepared) {
    (void)engine::BrowserCleanup(Status::kSuccess);
    run.prepared = false;
  }
  run.active = false;
  if (reset || engine::ResetNeeded) ColdReset();
  return status;
}

Status RunGraphicalSetupSession() {
  Run().send_form = true;
  const Status status = StartGraphicalSetup(GetImageHandle(), GetSystemTable());
  Run().send_form = false;
  return status;
}

}  // namespace kova::gui
