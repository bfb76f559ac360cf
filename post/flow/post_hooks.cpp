#include "post/flow/post_hooks.h"

#include <algorithm>

#include "common/shift_state.h"
#include "engine/expr/record_conditions.h"
#include "engine/forms/setup_forms.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/hooks/hooks.h"
#include "engine/settings/passwords.h"
#include "engine/settings/save_discard.h"
#include "engine/startup/boot_logo_table.h"
#include "engine/startup/boot_screen.h"
#include "engine/startup/browser_entry.h"
#include "engine/tables/engine_tables.h"
#include "engine/text/text_layout.h"
#include "platform/efi/console_control.h"
#include "platform/efi/guids.h"
#include "platform/efi/key_code_input.h"
#include "platform/efi/simple_text_input.h"
#include "platform/efi/simple_text_output.h"
#include "platform/firmware.h"
#include "platform/hob_list.h"
#include "platform/protocol.h"
#include "platform/variable.h"
#include "post/boot/boot_hot_keys.h"
#include "post/boot/boot_options.h"
#include "post/boot/launch.h"
#include "post/dialogs/boot_menu.h"
#include "post/flow/boot_flow.h"
#include "post/flow/password_prompt.h"
#include "post/flow/post_front_end.h"
#include "post/flow/post_state.h"
#include "post/screen/post_graphics.h"
#include "post/screen/text_screen.h"

namespace kova::post {
namespace {

constexpr efi::Guid kLogoFile = {0x7BB28B99, 0x61BB, 0x11D5, {0x9A, 0x5D, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
constexpr efi::Guid kTextHeaderFile = {0x63819805, 0x67BB, 0x46EF, {0xAA, 0x8D, 0x15, 0x24, 0xA1, 0x9A, 0x01, 0xE4}};
constexpr efi::Guid kOemBadgingGuid = {0x170E13C0, 0xBF1B, 0x4218, {0x87, 0x1D, 0x2A, 0xBD, 0xC6, 0xF8, 0x87, 0xBC}};
constexpr efi::Guid kSecurityFormSetGuid = {
    0x941BC855, 0xBF7E, 0x4FCB, {0x88, 0x2F, 0x7A, 0xEA, 0xD1, 0x5C, 0x9D, 0x47}};

constexpr char16_t kSetupPrompt[] = u"Please press DEL or F2 to enter UEFI BIOS setting";
constexpr uint32_t kPromptColour = 0x989898;
constexpr int64_t kPromptRise = 60;
constexpr uint32_t kLargeScreenWidth = 3840;
constexpr uint32_t kLargeScreenHeight = 2160;
constexpr size_t kBoardItemPromptByte = 7;
constexpr uint32_t kPostKeyPeriodMs = 500;
// A halted machine looks for a console once a second, and waits a little before it asks for a key again.
constexpr uint64_t kHaltNoConsoleMicroseconds = 1'000'000;
constexpr uint64_t kHaltRetryMicroseconds = 100'000;
// Timeouts from this many seconds on wait the longest that still ends: ten times it would reach the endless mark.
constexpr uint16_t kFirstClampedSeconds = 6553;
constexpr uint32_t kLongestTimedWait = 0xFFFE;
constexpr int kTextCellWidth = 8;
constexpr int kTextCellHeight = 19;
constexpr efi::StringId kBootMenuMessage = 23;
constexpr efi::StringId kBootMenuTitle = 78;
constexpr efi::StringId kBootMenuLegend = 82;
constexpr efi::StringId kEnterSetupItem = 83;
constexpr uint8_t kBootModeFlashUpdate = 0x12;

// Scan codes of the key-code input service.
constexpr uint32_t kEitherShift = 0x80000003;

struct KeyActionRow {
  EngineAction action;
  char16_t character;
  uint16_t scan_code;
  uint32_t shift_state;
};

constexpr KeyActionRow kKeyActionTable[] = {
    {EngineAction::kEnter, 0x0D, 0, 0},
    {EngineAction::kTab, 0x09, 0, 0},
    {EngineAction::kShiftTab, 0x09, 0, kEitherShift},
    {EngineAction::kBackspace, 0x08, 0, 0},
    {EngineAction::kMinus, u'-', 0, 0},
    {EngineAction::kSpace, u' ', 0, 0},
    {EngineAction::kPlus, u'+', 0, 0},
    {EngineAction::kLeft, 0, efi::scan::kLeft, 0},
    {EngineAction::kRight, 0, efi::scan::kRight, 0},
    {EngineAction::kUp, 0, efi::scan::kUp, 0},
    {EngineAction::kDown, 0, efi::scan::kDown, 0},
    {EngineAction::kEscape, 0, efi::scan::kEsc, 0},
    {EngineAction::kPageUp, 0, efi::scan::kPageUp, 0},
    {EngineAction::kPageDown, 0, efi::scan::kPageDown, 0},
    {EngineAction::kLetterK, u'k', 0, 0},
    {EngineAction::kLetterM, u'm', 0, 0},
    {EngineAction::kHome, 0, efi::scan::kHome, 0},
    {EngineAction::kEnd, 0, efi::scan::kEnd, 0},
};
static_assert(std::size(kKeyActionTable) == 18);

constexpr engine::ColorScheme kDefaultColors = {0x70, 0x08, 0x70, 0x01, 0x70, 0x0F, 0x70, 0x01,
                                                0x70, 0x0F, 0x01, 0x10, 0x0F, 0x0F, 0x10};

// The firmware's badging interface: images by instance, each with a display attribute and a position.
struct OemBadgingProtocol {
  Status(EFIAPI* get_image)(OemBadgingProtocol* self, uint32_t* instance, uint32_t* format, uint8_t** image,
                            uint64_t* image_size, uint32_t* attribute, uint64_t* x, uint64_t* y);
};

struct PageFixup {
  const efi::Guid* form_set;
  uint16_t form_id;
};
using engine::kSetupFormSetGuid;
namespace setup_form = engine::setup_form;
constexpr PageFixup kMakeTopLevel[] = {
    {&kSetupFormSetGuid, setup_form::kFavorites}, {&kSetupFormSetGuid, setup_form::kMain},
    {&kSetupFormSetGuid, setup_form::kTuning},    {&kSetupFormSetGuid, setup_form::kAdvanced},
    {&kSetupFormSetGuid, setup_form::kMonitor},   {&kSetupFormSetGuid, setup_form::kBoot},
    {&kSetupFormSetGuid, setup_form::kTools},     {&kSetupFormSetGuid, setup_form::kExit}};
constexpr PageFixup kMarkPages[] = {{&kSetupFormSetGuid, setup_form::kMenuRoot},
                                    {&kSetupFormSetGuid, setup_form::kBeyondExit},
                                    {&kSecurityFormSetGuid, 0}};

std::span<const OemHotKeyCallback> OemHotKeyCallbacks;

efi::SimpleTextOutputProtocol* ConOut() { return GetSystemTable() ? GetSystemTable()->con_out : nullptr; }

void ConsoleToMode(efi::ConsoleScreenMode mode) {
  if (auto* control = LocateProtocol<efi::ConsoleControlProtocol>()) control->set_mode(control, mode);
}

bool IsLargeScreen(Size screen) { return screen.width >= kLargeScreenWidth || screen.height >= kLargeScreenHeight; }

bool SetupPromptWanted() {
  const auto items = ReadVariable(u"SIBoardItemControl", kBoardItemControlGuid);
  return items && items->data.size() > kBoardItemPromptByte && items->data[kBoardItemPromptByte] != 0;
}

// Draws one image of the logo; the first call of a logo grows the box from nothing.
bool DrawLogoImage(ByteView image, uint32_t placement, int64_t dx, int64_t dy, bool& first) {
  const bool ok = !IsError(DrawImage(image, placement, dx, dy, first));
  first = false;
  return ok;
}

efi::KeyCodeInputProtocol* KeyInput() {
  const efi::SystemTable* table = GetSystemTable();
  if (!table || !table->con_in || !table->console_in_handle) return nullptr;
  return HandleProtocol<efi::KeyCodeInputProtocol>(table->console_in_handle);
}

bool IsPartialWithoutKey(const efi::KeyCodeRecord& key) {
  return (key.toggle_state & engine::kTogglePartialKey) != 0 && key.key.scan_code == 0 && key.key.unicode_char == 0;
}

engine::KeyRecord AsKeyRecord(const efi::KeyCodeRecord& key) {
  engine::KeyRecord record{};
  std::memcpy(&record, &key, sizeof(record));
  return record;
}

void ActOnHotKey(const engine::KeyRecord& key) {
  PostFlowState& flow = GetPostFlow();
  FlowLog("hot key: scan %x, character %x, shift %x", key.scan_code, static_cast<unsigned>(key.character),
          key.shift_state);
  const bool plain = MatchShiftState(0, key.shift_state);
  if (plain && (key.scan_code == efi::scan::kDelete || key.scan_code == efi::scan::kF2 ||
                (key.character == u'.' && key.scan_code == 0))) {
    flow.enter_setup_requested = true;
    return;
  }
  if (plain && key.scan_code == efi::scan::kF8) {
    if (!flow.boot_menu_message_shown) {
      flow.boot_menu_message_shown = true;
      if (auto text = engine::FetchHiiString(engine::GetOwnHiiHandle(), kBootMenuMessage)) {
        (void)GetPostFrontEnd().write_message(text->c_str());
      }
    }
    flow.pending_boot_flow = boot_flow::kBootMenu;
    return;
  }
  for (const BootHotKeyEntry& entry : GetBootHotKeyTable().entries()) {
    if (entry.unicode_char == key.character && entry.scan_code == key.scan_code &&
        MatchShiftState(entry.shift_state, key.shift_state)) {
      flow.pending_boot_flow = boot_flow::kHotKeyOption;
      flow.hot_key_option = entry.boot_option;
      return;
    }
  }
  if (CheckOemHotkeyCallbacks(key)) {
    flow.pending_boot_flow = boot_flow::kOemHotKey;
    return;
  }
  if (plain && key.character == u'\t' && key.scan_code == 0 && GetPostGraphics().logo_screen_active) {
    GetPostGraphics().logo_screen_active = false;
    BlackGraphicsScreen();
    engine::MarkBootLogoCleared();
    engine::InvokeHook(engine::HookId::kQuietLogoDismissed, nullptr);
    SwitchToPostTextScreen();
  }
}

}  // namespace

void DrawPostLogoAndPrompt() {
  LogoState& logo = GetLogoState();
  bool all_drawn = true;
  bool first = true;
  if (const auto image = engine::ReadFirmwareRawSection(kLogoFile)) {
    const auto record = ReadVariable(u"ZELBRWSetup", kPasswordRecordGuid);
    uint32_t placement = static_cast<uint32_t>(Placement::kCentre);
    if (record && record->data.size() > engine::PasswordRecord::kQuietBootOffset &&
        record->data[engine::PasswordRecord::kQuietBootOffset] == 2) {
      engine::SelectDisplayModeFromEdid();
      logo.native_mode = true;
      placement = static_cast<uint32_t>(Placement::kCentreTop);
    } else {
      logo.native_mode = false;
    }
    logo.counter = 1;
    all_drawn &= DrawLogoImage(*image, placement, 0, 0, first);
  }
  if (logo.counter == 0) logo.counter = 1;
  for (efi::Handle handle : internal::LocateHandles(kOemBadgingGuid)) {
    auto* badging = static_cast<OemBadgingProtocol*>(internal::HandleProtocol(handle, kOemBadgingGuid));
    if (!badging) continue;
    for (uint32_t instance = 0;; ++instance) {
      uint32_t format = 0, attribute = 0;
      uint8_t* image = nullptr;
      uint64_t size = 0, x = 0, y = 0;
      if (IsError(badging->get_image(badging, &instance, &format, &image, &size, &attribute, &x, &y)) || !image) break;
      all_drawn &=
          DrawLogoImage(ByteView(image, size), attribute, static_cast<int64_t>(x), static_cast<int64_t>(y), first);
      internal::FreePool(image);
    }
  }
  logo.counter = 0;
  const auto screen = GetScreenResolution();
  FlowLog("logo drawn %d: (%lld, %lld) to (%lld, %lld) on %u x %u", all_drawn && !first ? 1 : 0,
          static_cast<long long>(logo.box.left), static_cast<long long>(logo.box.top),
          static_cast<long long>(logo.box.right), static_cast<long long>(logo.box.bottom), screen ? screen->width : 0,
          screen ? screen->height : 0);
  if (all_drawn && !first) {
    if (auto bmp = CaptureLogoAsBmp(); bmp && logo.native_mode) {
      // The table says the logo is displayed while it is.
      (void)InstallBgrt(std::move(*bmp), static_cast<uint32_t>(logo.box.left), static_cast<uint32_t>(logo.box.top),
                        true);
    }
    if (screen && !IsLargeScreen(*screen) && SetupPromptWanted()) {
      (void)GetPostFrontEnd().draw_graphic_text(kSetupPrompt, 0, kPromptRise,
                                                static_cast<uint32_t>(Placement::kCentreBottom), kPromptColour, 0);
    }
  }
  if (screen) {
    GetPostFlow().logo_width = screen->width;
    GetPostFlow().logo_height = screen->height;
  }
}

void DrawPostLogoLargeScreen() {
  const auto screen = GetScreenResolution();
  if (!screen || !IsLargeScreen(*screen)) return;
  const auto image = engine::ReadFirmwareRawSection(kLargeScreenLogoFile);
  if (!image) return;
  LogoState& logo = GetLogoState();
  logo.native_mode = false;
  logo.counter = 1;
  (void)DrawImage(*image, static_cast<uint32_t>(Placement::kCentreBottom), 0, 0, true);
  logo.counter = 0;
}

uint64_t CheckBootPassword() {
  if (engine::SystemAccessLevel != access_level::kUndecided) return 0;
  if ((engine::GetPasswordInstalledBits() & engine::kFirstPasswordInstalled) == 0) return 0;
  const uint8_t level = RunBootPasswordCheck(0);
  if (level == access_level::kUndecided) HaltForWrongPassword();
  return 1;
}

void CheckSecondPasswordHook() {
  if (engine::SystemAccessLevel != access_level::kUndecided) return;
  if ((engine::GetPasswordInstalledBits() & engine::kSecondPasswordInstalled) == 0) {
    (void)SetSystemAccess(access_level::kFull);
    return;
  }
  if (RunBootPasswordCheck(1) == access_level::kUndecided) HaltForWrongPassword();
}

void HaltForWrongPassword() {
  const efi::SystemTable* table = GetSystemTable();
  for (;;) {
    if (!table || !table->con_in) {
      GetBootServices()->stall(kHaltNoConsoleMicroseconds);
      continue;
    }
    uint64_t index = 0;
    efi::Event wait = table->con_in->wait_for_key;
    if (IsError(GetBootServices()->wait_for_event(1, &wait, &index))) GetBootServices()->stall(kHaltRetryMicroseconds);
    efi::InputKey key{};
    (void)table->con_in->read_key_stroke(table->con_in, &key);
  }
}

void InitTextModeAndOsIndications() {
  PostMessageArea& area = GetTextScreen().message_area();
  area = PostMessageArea{};
  area.bottom = kFallbackRows;
  area.right = kFallbackColumns;
  (void)ProcessOsIndications();
}

Status ProcessOsIndications() {
  constexpr uint64_t kBootToFirmwareUi = 1;
  constexpr uint32_t kSupportedAttributes = efi::kVariableBootServiceAccess | efi::kVariableRuntimeAccess;
  // A firmware that keeps this variable for itself refuses the write; the indications are handled all the same.
  (void)WriteVariableAs<uint64_t>(u"OsIndicationsSupported", efi::kGlobalVariableGuid, kSupportedAttributes,
                                  kBootToFirmwareUi);
  const auto indications = ReadVariable(u"OsIndications", efi::kGlobalVariableGuid);
  if (!indications) {
    return WriteVariableAs<uint64_t>(u"OsIndications", efi::kGlobalVariableGuid, kVariableNonVolatileAccess, 0);
  }
  if (indications->data.size() != sizeof(uint64_t)) return Status::kSuccess;
  const uint64_t value = LoadUnaligned<uint64_t>(indications->data.data());
  if ((value & kBootToFirmwareUi) == 0) return Status::kSuccess;
  (void)WriteBootFlow(boot_flow::kFirmwareUi);
  return WriteVariableAs<uint64_t>(u"OsIndications", efi::kGlobalVariableGuid, indications->attributes,
                                   value & ~kBootToFirmwareUi);
}

EngineAction MapKeyToActionOf(const engine::KeyRecord& key) {
  for (const KeyActionRow& row : kKeyActionTable) {
    if (row.character == key.character && row.scan_code == key.scan_code &&
        MatchShiftState(row.shift_state, key.shift_state)) {
      return row.action;
    }
  }
  const char16_t c = key.character;
  if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return EngineAction::kLetter;
  if (c >= u'0' && c <= u'9') return EngineAction::kDigit;
  return EngineAction::kNone;
}

EngineAction MapKeyToAction(engine::KeyRecord& key) { return MapKeyToActionOf(key); }

EngineAction MapClickToAction(const engine::ClickRecord* click) {
  if (!click) return EngineAction::kNone;
  switch (click->kind) {
    case 1:
      return EngineAction::kEscape;
    case 2:
      return EngineAction::kClick1;
    case 4:
      return EngineAction::kEnter;
    case 6:
      return EngineAction::kClick2;
    case 9:
      return EngineAction::kClick3;
    default:
      return EngineAction::kNone;
  }
}

void PollPostHotkeys(efi::Event, void*) {
  efi::KeyCodeInputProtocol* input = KeyInput();
  const PostFlowState& flow = GetPostFlow();
  if (!input || flow.enter_setup_requested || flow.pending_boot_flow != 0) return;
  for (;;) {
    efi::KeyCodeRecord key{};
    if (IsError(input->read_key(input, &key)) || IsPartialWithoutKey(key)) return;
    // Type-ahead is dropped: only the first key of a burst counts.
    for (;;) {
      efi::KeyCodeRecord more{};
      if (IsError(input->read_key(input, &more)) || IsPartialWithoutKey(more)) break;
    }
    ActOnHotKey(AsKeyRecord(key));
    if (flow.enter_setup_requested || flow.pending_boot_flow != 0) return;
  }
}

bool CheckOemHotkeyCallbacks(const engine::KeyRecord& key) {
  for (const OemHotKeyCallback callback : OemHotKeyCallbacks) {
    Status (*routine)(const BootFlowRecord&) = nullptr;
    if (callback(key.character, key.scan_code, key.shift_state, &routine) && routine) {
      SetOemHotKeyRoutine(routine);
      return true;
    }
  }
  return false;
}

void StopPostTimer() { GetPostFlow().post_key_timer.Close(); }

uint64_t GetDefaultColors(engine::ColorScheme& colors) {
  colors = kDefaultColors;
  return 0;
}

void ShowPostBootMenu() {
  PostFrontEndProtocol& front_end = GetPostFrontEnd();
  GetTextScreen().ClearTextScreen();
  engine::PrepareTextPopupLayout();
  // The entries in the boot table's order, the order in which BootEntryByIndex counts them.
  const size_t entries = GetBootOptionTables().CountBootEntries();
  std::vector<PostMenuItem> items(entries + 1, PostMenuItem{});
  for (size_t i = 0; i < entries; ++i) {
    const auto name = GetBootOptionTables().BootOptionNameAt(i, false);
    items[i].string_id = (IsBootEntryDisabled(i, false, true) || !name)
                             ? kMenuUnlisted
                             : engine::AddStringToAllLanguages(engine::GetOwnHiiHandle(), *name);
  }
  items[entries].string_id = kEnterSetupItem;
  uint16_t chosen = 0;
  const Status status = front_end.choice_menu(nullptr, kBootMenuTitle, kBootMenuLegend, items.data(),
                                              static_cast<uint16_t>(items.size()), &chosen);
  if (status == Status::kAborted) engine::InvokeHook(engine::HookId::kResumeNormalBoot, nullptr);
  if (IsError(status)) {
    ChosenBootMenuIndex = 0;
  } else if (chosen == entries) {
    GetPostFlow().enter_setup_requested = true;
  } else {
    ChosenBootMenuIndex = chosen;
  }
  GetPostFlow().pending_boot_flow = 0;
  (void)WriteBootFlow(0);
}

void RunLoadDefaults(const engine::CacheEntries& defaults_copy, std::optional<engine::Confirmation> confirmation) {
  engine::LoadDefaultValues(defaults_copy, confirmation);
}

void FlashUpdateBootModeReset() {
  const auto mode = GetBootMode();
  if (mode && static_cast<uint32_t>(*mode) == kBootModeFlashUpdate) {
    GetRuntimeServices()->reset_system(efi::ResetType::kCold, Status::kSuccess, 0, nullptr);
  }
}

void FixupFormsForBootFlow() {
  engine::EngineTables* tables = engine::GetEngineTables();
  engine::TableSet* merged = tables ? tables->merged_tables() : nullptr;
  if (!merged) return;
  const auto matches = [&](const engine::PageRecord& page, const PageFixup& row) {
    return page.form_id == row.form_id && page.form_set_index < merged->form_sets.size() &&
           merged->form_sets[page.form_set_index].guid == *row.form_set;
  };
  for (engine::PageRecord& page : merged->pages) {
    for (const PageFixup& row : kMakeTopLevel) {
      if (matches(page, row)) page.parent_page_id = 0;
    }
    for (const PageFixup& row : kMarkPages) {
      if (matches(page, row))
        page.flags = (page.flags | engine::PageRecord::kNotATab) & ~engine::PageRecord::kDriverPage;
    }
  }
}

void SwitchToPostTextScreen() {
  efi::SimpleTextOutputProtocol* console = ConOut();
  if (!console) return;
  if (engine::PostStatus <= post_status::kGraphicalSetup) engine::PostStatus = post_status::kTextScreen;
  ConsoleToMode(efi::ConsoleScreenMode::kText);
  TextScreen& screen = GetTextScreen();
  uint64_t columns = 0, rows = 0;
  if (!console->mode || IsError(console->query_mode(console, console->mode->mode, &columns, &rows))) {
    screen.SetGeometry(kFallbackColumns, kFallbackRows);
  } else if (static_cast<uint64_t>(screen.columns()) < columns && static_cast<uint64_t>(screen.rows()) < rows) {
    screen.SelectTextMode();
  } else {
    screen.SetGeometry(static_cast<int>(std::min<uint64_t>(columns, kWantedColumns)),
                       static_cast<int>(std::min<uint64_t>(rows, kWantedRows)));
  }
  console->enable_cursor(console, false);
  console->set_attribute(console, kDefaultAttribute);
  console->clear_screen(console);
  screen.ForgetConsole();
  if (engine::PostStatus > post_status::kGraphicalSetup) {
    engine::MarkBootLogoCleared();
    return;
  }
  int covered_rows = 0;
  if (LocateGop()) {
    if (const auto header = engine::ReadFirmwareRawSection(kTextHeaderFile); header && GetScreenResolution()) {
      const Size display = *GetScreenResolution();
      const int64_t left = (int64_t{display.width} - int64_t{screen.columns()} * kTextCellWidth) / 2;
      const int64_t top = (int64_t{display.height} - int64_t{screen.rows()} * kTextCellHeight) / 2;
      Size drawn;
      if (!IsError(DrawImage(*header, static_cast<uint32_t>(Placement::kLeftTop), std::max<int64_t>(left, 0),
                             std::max<int64_t>(top, 0), false, &drawn))) {
        covered_rows = static_cast<int>((drawn.height + kTextCellHeight - 1) / kTextCellHeight);
      }
      engine::MarkBootLogoCleared();
    }
  }
  console->enable_cursor(console, false);
  screen.ReservePostTopRows(covered_rows);
  engine::InvokeHook(engine::HookId::kPostTextScreenShown, nullptr);
}

void StartPostKeyTimer() {
  PostFlowState& flow = GetPostFlow();
  if (flow.post_key_timer) return;
  auto timer = TimerEvent::Create(engine::RaiseHookPollPostKeys, nullptr, efi::kTplCallback);
  if (!timer) return;
  flow.post_key_timer = std::move(*timer);
  (void)flow.post_key_timer.SetPeriodicMilliseconds(kPostKeyPeriodMs);
  GetBootServices()->signal_event(flow.post_key_timer.get());
}

uint32_t TimeoutTenths(uint16_t seconds) {
  if (seconds == kEndlessWait) return kEndlessWait;
  if (seconds >= kFirstClampedSeconds) return kLongestTimedWait;
  return uint32_t{seconds} * 10;
}

}  // namespace kova::post
