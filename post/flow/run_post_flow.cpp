// The power-on flow: the hot keys and the setup timeout, the boot-flow table, then setup or the boot attempts
// (BootNext, the active BootOrder entries, the boot-flow fallback). It returns only when a single-attempt flow has
// had its attempt, or, when called while it runs, after setup.

#include <algorithm>

#include "engine/expr/record_conditions.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/hii/language_table.h"
#include "engine/hooks/hooks.h"
#include "engine/settings/passwords.h"
#include "engine/startup/boot_logo_table.h"
#include "engine/startup/boot_screen.h"
#include "engine/startup/browser_entry.h"
#include "engine/store/legacy_dev_order.h"
#include "engine/store/named_event.h"
#include "engine/store/variable_cache.h"
#include "engine/support/support.h"
#include "platform/board/post_failure.h"
#include "platform/efi/guids.h"
#include "platform/efi/legacy_bios.h"
#include "platform/efi/simple_text_input.h"
#include "platform/efi/simple_text_output.h"
#include "platform/firmware.h"
#include "platform/hardware.h"
#include "platform/hob_list.h"
#include "platform/protocol.h"
#include "platform/tpl.h"
#include "platform/variable.h"
#include "post/boot/boot_options.h"
#include "post/boot/launch.h"
#include "post/boot/load_option.h"
#include "post/dialogs/engine_handlers.h"
#include "post/flow/boot_flow.h"
#include "post/flow/post_front_end.h"
#include "post/flow/post_hooks.h"
#include "post/flow/post_state.h"
#include "post/screen/post_graphics.h"

namespace kova::post {
namespace {

constexpr efi::Guid kCmosFailFlagGuid = {0xC89DC9C7, 0x5105, 0x472C, {0xA7, 0x43, 0xB1, 0x62, 0x1E, 0x14, 0x2B, 0x41}};
// The points of the flow that other drivers may wait for.
constexpr efi::Guid kPostFailureCheckEvent = {
    0x4B4F5641, 0x5046, 0x4300, {0x81, 0x2A, 0x6B, 0x3F, 0x10, 0x02, 0x00, 0x01}};
constexpr efi::Guid kPostWaitStartEvent = {
    0x4B4F5641, 0x5046, 0x4300, {0x81, 0x2A, 0x6B, 0x3F, 0x10, 0x02, 0x00, 0x02}};
constexpr efi::Guid kPostWaitEndEvent = {0x4B4F5641, 0x5046, 0x4300, {0x81, 0x2A, 0x6B, 0x3F, 0x10, 0x02, 0x00, 0x03}};
constexpr efi::Guid kSetupReturnedEvent = {
    0x4B4F5641, 0x5046, 0x4300, {0x81, 0x2A, 0x6B, 0x3F, 0x10, 0x02, 0x00, 0x04}};
constexpr efi::Guid kFirstBootAttemptEvent = {
    0x4B4F5641, 0x5046, 0x4300, {0x81, 0x2A, 0x6B, 0x3F, 0x10, 0x02, 0x00, 0x05}};

constexpr uint16_t kDefaultTimeoutSeconds = 10;
constexpr uint64_t kWaitPollMicroseconds = 1000;
constexpr uint16_t kKeyboardControllerStatus = 0x64;
constexpr uint16_t kPostCodePort = 0x80;
constexpr uint64_t kKeyboardWaitMicroseconds = 1000000;
constexpr uint64_t kKeyPollMicroseconds = 10000;
constexpr uint64_t kMillisecondsPerTenth = 100;
constexpr uint32_t kKeyboardPollMs = 100;
constexpr efi::StringId kNoOptionToBoot = 18;
constexpr char16_t kSetupDidNotStart[] = u"Setup could not start.\r\n";
constexpr size_t kSetupVariableSize = 459;
using board::PostFailurePolicyProtocol;
using board::PostFailureStateProtocol;

Status ClearBootFlow() {
  PostFlowState& flow = GetPostFlow();
  flow.pending_boot_flow = 0;
  if (flow.nesting_count > 0) --flow.nesting_count;
  return WriteBootFlow(0);
}

void PollHotKeys() { engine::InvokeHookWithArgs(engine::HookId::kPollPostKeys, PollPostHotkeys, nullptr, nullptr); }

void DropToApplicationLevel() {
  GetBootServices()->raise_tpl(efi::kTplHighLevel);
  GetBootServices()->restore_tpl(efi::kTplApplication);
}

// A hot key that arrived while the keyboard controller was still busy is caught by polling for one second.
void WaitForKeyboardController() {
  Hardware& hardware = GetHardware();
  const uint8_t status = hardware.In8(kKeyboardControllerStatus);
  if ((status & 0x01) == 0) return;
  auto timer = TimerEvent::Create(engine::RaiseHookPollPostKeys, nullptr, efi::kTplCallback);
  if (timer) (void)timer->SetPeriodicMilliseconds(kKeyboardPollMs);
  hardware.Out8(kPostCodePort, status);
  GetBootServices()->stall(kKeyboardWaitMicroseconds);
  PollHotKeys();
}

uint32_t ReadTimeoutTenths() {
  uint16_t seconds = kDefaultTimeoutSeconds;
  const Bytes stored = engine::ReadListedVariable(engine::variable_index::kTimeout);
  if (stored.size() >= sizeof(uint16_t)) {
    seconds = LoadUnaligned<uint16_t>(stored.data());
  } else {
    const uint16_t value = kDefaultTimeoutSeconds;
    (void)engine::WriteListedVariable(engine::variable_index::kTimeout, BytesOf(value));
  }
  return TimeoutTenths(seconds);
}

void CheckPostFailure() {
  engine::SignalNamedEvent(kPostFailureCheckEvent);
  auto* state = LocateProtocol<PostFailureStateProtocol>();
  if (!state) return;
  Bytes setup(kSetupVariableSize, 0);
  bool setup_read = false;
  if (ReadBootFlow() == boot_flow::kSingleAttempt) {
    if (auto stored = ReadVariable(u"Setup", efi::kSetupVariableGuid)) {
      std::copy_n(stored->data.begin(), std::min(stored->data.size(), setup.size()), setup.begin());
      setup_read = true;
      if (setup[4] != 0 && setup[5] != 2 && state->refresh) state->refresh();
    }
    state->first_flag = 0;
  } else if (state->refresh) {
    state->refresh();
  }
  auto* policy = LocateProtocol<PostFailurePolicyProtocol>();
  if (!policy || !policy->check) return;
  const bool setup_says = setup_read && setup[368] == 1 && setup[367] == 11;
  if (policy->check(state) != 0 || !(state->first_flag == 1 || state->second_flag == 1 || setup_says)) return;
  FlowLog("start failure: asking");
  BlackGraphicsScreen();
  engine::MarkBootLogoCleared();
  uint8_t answer = 0;
  const Status asked = state->ask ? state->ask(&answer) : Status::kUnsupported;
  if (asked == board::kEnterSetupAnswer || answer == 1) {
    GetPostFlow().enter_setup_requested = true;
    GetPostFlow().pending_boot_flow = 0;
    (void)WriteBootFlow(0);
  }
  if (auto flag = ReadVariable(u"CMOSfailflag", kCmosFailFlagGuid);
      flag && flag->data.size() >= 2 && flag->data[1] == 1) {
    flag->data[1] = 0;
    (void)WriteVariable(u"CMOSfailflag", kCmosFailFlagGuid, kVariableNonVolatileAccess, ByteView(flag->data).first(2));
  }
}

// The wait for hot keys until the timeout.
void WaitForHotKeys(uint32_t tenths, bool wait_over) {
  PostFlowState& flow = GetPostFlow();
  bool over = wait_over;
  std::optional<TimerEvent> timer;
  if (!over && tenths != kEndlessWait) {
    auto created = TimerEvent::Create(engine::SetFlagNotify, &over, efi::kTplCallback);
    if (created) {
      timer = std::move(*created);
      (void)timer->SetRelativeMilliseconds(uint64_t{tenths} * kMillisecondsPerTenth);
    }
  }
  engine::SignalNamedEvent(kPostWaitStartEvent);
  while (!*static_cast<volatile bool*>(&over)) {
    if (flow.enter_setup_requested || flow.pending_boot_flow != 0) {
      over = true;
      break;
    }
    PollHotKeys();
    engine::InvokeHook(engine::HookId::kPostWaitTick, nullptr);
    GetBootServices()->stall(kWaitPollMicroseconds);
  }
  engine::SignalNamedEvent(kPostWaitEndEvent);
  if (timer) timer->Close();
  if (!flow.setup_only_flow && flow.pending_boot_flow != 0) {
    (void)WriteBootFlow(flow.pending_boot_flow);
    (void)RunBootFlow();
  }
}

struct SetupRun {
  bool ran = false;
  Status status = Status::kUnsupported;
};

SetupRun RunSetup() {
  PostFlowState& flow = GetPostFlow();
  if (engine::SystemAccessLevel == access_level::kUser) flow.enter_setup_requested = false;
  if (!flow.enter_setup_requested) return {};
  flow.post_output_enabled = false;
  engine::SetupSessionActive = true;
  engine::PostStatus = engine::PostStatus == post_status::kBootMenuRequested ? post_status::kBootMenuRequested
                                                                             : post_status::kSetupEntered;
  if (const efi::SystemTable* table = GetSystemTable(); table && table->con_in) {
    table->con_in->reset(table->con_in, false);
  }
  // The second password is asked here, before setup or the boot menu opens.
  engine::BeforeBootProcessing();
  const Status status = engine::RunGraphicalSetup();
  engine::SignalNamedEvent(kSetupReturnedEvent);
  engine::SetupSessionActive = false;
  flow.post_output_enabled = true;
  FlowLog("setup returned %llx", static_cast<unsigned long long>(status));
  if (IsError(status)) {
    if (efi::SimpleTextOutputProtocol* console = GetSystemTable() ? GetSystemTable()->con_out : nullptr) {
      console->output_string(console, const_cast<char16_t*>(kSetupDidNotStart));
    }
  }
  return {true, status};
}

// "Setup could not start": the flow goes on booting, after the user saw why.
bool SetupCouldNotStart(const SetupRun& run) { return run.ran && IsError(run.status); }

void TellNothingToBoot() {
  FlowLog("nothing to boot");
  efi::SystemTable* table = GetSystemTable();
  if (!table) return;
  if (table->con_out) {
    const auto text = engine::FetchHiiString(engine::GetOwnHiiHandle(), kNoOptionToBoot);
    const std::u16string line = text.value_or(u"No option to boot to.\r\n\r\n\r");
    table->con_out->output_string(table->con_out, const_cast<char16_t*>(line.c_str()));
  }
  if (table->con_in) {
    uint64_t index = 0;
    efi::Event wait = table->con_in->wait_for_key;
    if (IsError(GetBootServices()->wait_for_event(1, &wait, &index))) {
      // At a raised level waiting is refused: poll for the key instead.
      efi::InputKey key{};
      while (IsError(table->con_in->read_key_stroke(table->con_in, &key))) {
        GetBootServices()->stall(kKeyPollMicroseconds);
      }
    }
  }
}

bool LegacyEntryUsable(const BootOptionRecord& option) {
  const Bytes order = engine::CacheCopyBuffer(engine::variable_index::kLegacyDevOrder).value_or(Bytes());
  // The group must lie inside the variable with its first entry.
  const uint64_t first_member = uint64_t{option.group_offset} + engine::kLegacyGroupHeaderSize;
  if (first_member + sizeof(uint16_t) > order.size()) return false;
  const uint16_t length = LoadUnaligned<uint16_t>(&order[option.group_offset + engine::kLegacyGroupLengthAt]);
  if (length == 0 || length >= order.size()) return false;
  return (LoadUnaligned<uint16_t>(&order[first_member]) & engine::kDisabledBbsMark) == 0;
}

enum class BootOutcome { kEnterSetup, kReturn, kNothingBooted, kNoActiveEntry };

// The leading active BootOrder entries, with the fallback after the last one; a fallback that asks for another round
// (EFI_NOT_STARTED) gets one, after a look at the hot keys, until they ask for setup.
BootOutcome TryBootOrder(Status& status) {
  PostFlowState& flow = GetPostFlow();
  const auto stored = ReadVariable(u"BootOrder", efi::kGlobalVariableGuid);
  const std::vector<uint16_t> order = stored ? ParseOrder(stored->data) : std::vector<uint16_t>();
  size_t k = 0;
  while (k < order.size()) {
    const BootOptionRecord* option = GetBootOptionTables().FindBoot(order[k]);
    if (!option || !option->active()) break;
    ++k;
  }
  if (k == 0) return BootOutcome::kNoActiveEntry;
  bool first_attempt = true;
  for (;;) {
    for (size_t j = 0; j < k; ++j) {
      const BootOptionRecord* option = GetBootOptionTables().FindBoot(order[j]);
      if (!option || !option->active()) continue;
      if (option->is_legacy() && !LegacyEntryUsable(*option)) continue;
      status = LaunchBootOption(order[j], std::span(order).subspan(j, k - j));
      FlowLog("Boot%04X returned %llx", order[j], static_cast<unsigned long long>(status));
      if (first_attempt) {
        first_attempt = false;
        engine::SignalNamedEvent(kFirstBootAttemptEvent);
        if (flow.pending_boot_flow == boot_flow::kSingleAttempt) {
          status = ClearBootFlow();
          return BootOutcome::kReturn;
        }
      }
    }
    status = RunBootFlowFallbackBoot();
    if (status != Status::kNotStarted) return BootOutcome::kNothingBooted;
    PollHotKeys();
    if (flow.enter_setup_requested) return BootOutcome::kEnterSetup;
  }
}

}  // namespace

Status EFIAPI RunPostFlow() {
  PostFlowState& flow = GetPostFlow();
  Status status = Status::kUnsupported;
  const bool nested = flow.nesting_count++ != 0;
  bool setup_chosen = nested;
  bool setup_unavailable = false;

  if (!nested) {
    // The updater opens in setup when asked, and in the update boot modes (flash update, recovery).
    const auto mode = GetBootMode();
    const auto update = ReadVariableAs<uint8_t>(u"EnterOvUpdate", efi::kEnterOvUpdateGuid);
    if ((update && *update == 1) || mode == efi::BootMode::kOnFlashUpdate || mode == efi::BootMode::kInRecoveryMode) {
      flow.pending_boot_flow = boot_flow::kUpdater;
    }
    engine::InvokeHook(engine::HookId::kPostFlowStart, nullptr);
    if (GetPostFlow().post_screen_started && GetPostGraphics().logo_screen_active) {
      // The platform connected its consoles again since the POST screen started, which blanks the screen.
      DrawPostLogoAndPrompt();
    }
    StartPostScreenOnce();
    if (!engine::GetVariableCache().entries) (void)engine::InitVariableCache();
    flow.post_key_timer.Close();
    // After the timer: the prompt reads the keys alone.
    RunPendingPasswordCheck();
    if (!flow.enter_setup_requested && ReadBootFlow() == boot_flow::kSingleAttempt) WaitForKeyboardController();

    DropToApplicationLevel();
    (void)GetBootOptionTables().Enumerate();
    (void)engine::GetLanguageTable();
    UpdateTitleStrings();
    engine::PostStatus = post_status::kWaitingForKeys;

    uint32_t tenths = ReadTimeoutTenths();
    bool wait_over = tenths == 0;
    PollHotKeys();
    if (flow.pending_boot_flow != 0 || flow.enter_setup_requested) {
      const uint32_t stored = ReadBootFlow();
      if (stored == boot_flow::kSingleAttempt) {
        if (flow.pending_boot_flow != boot_flow::kSingleAttempt || flow.enter_setup_requested) {
          (void)ClearBootFlow();
          return Status::kUnsupported;
        }
        flow.pending_boot_flow = 0;
      } else if (stored == 0) {
        (void)WriteBootFlow(flow.pending_boot_flow);
      } else {
        flow.pending_boot_flow = 0;
      }
    }
    CheckPostFailure();
    const Status table = RunBootFlow();
    if (table == Status::kUnsupported) {
      flow.setup_only_flow = true;
      tenths = kEndlessWait;
    } else if (table == Status::kNotStarted) {
      wait_over = true;
    }
    if (flow.pending_boot_flow == boot_flow::kSingleAttempt) {
      if (engine::SystemAccessLevel == access_level::kUndecided &&
          (engine::GetPasswordInstalledBits() & engine::kFirstPasswordInstalled)) {
        (void)ClearBootFlow();
        return Status::kUnsupported;
      }
    } else {
      flow.pending_boot_flow = 0;
    }
    FlowLog("waiting %u tenths, boot flow %x", wait_over ? 0u : tenths, EffectiveBootFlow());
    WaitForHotKeys(tenths, wait_over);
    setup_chosen = flow.enter_setup_requested;
    FlowLog("wait over: setup %d, boot flow %x", setup_chosen ? 1 : 0, EffectiveBootFlow());
  }

  for (;;) {
    // Setup that could not start last time is not retried at once: the user first learns that nothing boots.
    if (setup_chosen && setup_unavailable) {
      TellNothingToBoot();
      PollHotKeys();
    }
    flow.enter_setup_requested = setup_chosen;
    const SetupRun run = RunSetup();
    if (run.ran) {
      status = run.status;
      setup_unavailable = SetupCouldNotStart(run);
    }
    if (flow.nesting_count != 1) {
      --flow.nesting_count;
      return status;
    }
    // A setup-only flow enters setup again, unless setup cannot run at all or may not be entered.
    if (flow.setup_only_flow && run.ran && !SetupCouldNotStart(run)) {
      setup_chosen = true;
      continue;
    }

    if (engine::ReadPasswordVariable().size() < engine::PasswordRecord::kSize) {
      (void)engine::BrowserCleanup(engine::EnsurePasswordVariable());
    }
    engine::PostStatus = post_status::kBooting;
    engine::InvokeHook(engine::HookId::kResumeNormalBoot, nullptr);

    if (const auto next = ReadVariable(u"BootNext", efi::kGlobalVariableGuid); next && next->data.size() == 2) {
      (void)DeleteVariable(u"BootNext", efi::kGlobalVariableGuid);
      if (flow.pending_boot_flow == boot_flow::kSingleAttempt) return ClearBootFlow();
      status = LaunchBootOption(LoadUnaligned<uint16_t>(next->data.data()));
      FlowLog("BootNext Boot%04X returned %llx", LoadUnaligned<uint16_t>(next->data.data()),
              static_cast<unsigned long long>(status));
    }

    const BootOutcome outcome = TryBootOrder(status);
    if (outcome == BootOutcome::kReturn) return status;
    if (outcome == BootOutcome::kEnterSetup) {
      setup_chosen = true;
      continue;
    }
    if (outcome == BootOutcome::kNoActiveEntry) {
      status = RunBootFlowFallbackBoot();
      while (status == Status::kNotStarted && !flow.enter_setup_requested) {
        TellNothingToBoot();
        PollHotKeys();
        if (flow.enter_setup_requested) break;
        status = RunBootFlowFallbackBoot();
        flow.pending_boot_flow = 0;
      }
      if (flow.enter_setup_requested) {
        setup_chosen = true;
        continue;
      }
    }
    // Nothing booted. The user level may not enter setup: the legacy boot is tried and the loop boots again.
    if (engine::SystemAccessLevel == access_level::kUser) {
      if (auto* bios = LocateProtocol<efi::LegacyBiosProtocol>()) (void)bios->legacy_boot(bios, nullptr, 0, nullptr);
      if (!flow.enter_setup_requested) {
        TellNothingToBoot();
        PollHotKeys();
      }
      setup_chosen = false;
      continue;
    }
    setup_chosen = true;
  }
}

}  // namespace kova::post
