#include "post/boot/special_control.h"

#include <cstdio>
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
#include "platform/hardware.h"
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

// The option number of the n-th legacy option, whose group the BBS-priority page shows.
std::optional<uint16_t> LegacyOptionAt(size_t n) {
  size_t seen = 0;
  for (const BootOptionRecord& option : GetBootOptionTables().boot()) {
    if (!option.is_legacy()) continue;
    if (seen++ == n) return option.number;
  }
  return std::nullopt;
}

// A line in the log for each launch, with its result.
Status Logged(const char* what, unsigned n, Status status) {
  char line[96];
  snprintf(line, sizeof line, "kova-setup: special control: %s %u returned %llx\n", what, n,
           static_cast<unsigned long long>(status));
  DebugLog(line);
  return status;
}

// Each "|"-separated entry of the list until one starts; the status of the last one tried (not found for a list
// of empty entries).
Status LaunchPathList(std::u16string_view list) {
  Status status = Status::kNotFound;
  for (unsigned entry = 0; !list.empty(); ++entry) {
    const size_t bar = list.find(u'|');
    const std::u16string_view path = list.substr(0, bar);
    list = bar == std::u16string_view::npos ? std::u16string_view() : list.substr(bar + 1);
    if (path.empty()) continue;
    status = Logged("path", entry, LaunchFileFromAnyVolume(path));
    if (!IsError(status)) break;
  }
  return status;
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

// The launches of one special control: the screen is taken before the first and given back after the last.
class Launches {
 public:
  explicit Launches(LaunchScreen& screen) : screen_(screen) {}

  // After the last launch.
  void Finish() {
    if (taken_) screen_.GiveBack(started_ ? LaunchFailure::kNone : failure_);
    taken_ = false;
  }

  bool started() const { return started_; }
  // Whether a launch may go ahead, decided at the first question. A pending reset saves and resets instead; a boot
  // flow that keeps the machine in setup launches nothing.
  bool Allowed() {
    if (!allowed_) {
      if (engine::ResetNeeded) {
        if (engine::SaveChangesAndReset()) screen_.SavedForReset();
        allowed_ = false;
      } else {
        allowed_ = !GetPostFlow().setup_only_flow;
      }
    }
    return *allowed_;
  }
  // Runs one launch, which returns its status; true when it started something. Of the failures, a refusal by
  // Secure Boot is what the user is told, else the last one.
  template <typename Launch>
  bool Run(Launch launch) {
    if (!taken_) screen_.Take();
    taken_ = true;
    const LaunchFailure failure = LaunchFailureOf(launch());
    started_ = started_ || failure == LaunchFailure::kNone;
    if (failure != LaunchFailure::kNone && failure_ != LaunchFailure::kRefused) failure_ = failure;
    return failure == LaunchFailure::kNone;
  }

 private:
  LaunchScreen& screen_;
  bool taken_ = false;
  bool started_ = false;
  LaunchFailure failure_ = LaunchFailure::kNotFound;
  std::optional<bool> allowed_;
};

// A built-in action of the record's kind for entry n; true when the page must be drawn again.
bool RunBuiltIn(const engine::ControlRecord& control, uint32_t kind, uint16_t n, Launches& launches) {
  switch (kind) {
    case special_kind::kBootOverride:
      if (!launches.Allowed()) return true;
      (void)launches.Run([n] {
        PrepareConsole();
        const Status status = Logged("boot entry", n, BootEntryByIndex(n));
        engine::PrepareTextPopupLayout();
        return status;
      });
      return true;
    case special_kind::kActionTable:
      if (Seams().run_action != nullptr) (void)Seams().run_action(n);
      return true;
    default:
      (void)RunSelection(control, kind, n);
      return false;
  }
}

// What the text screen's box says of a launch that started nothing.
engine::MessageDescriptor MessageFor(LaunchFailure failure) {
  switch (failure) {
    case LaunchFailure::kRefused:
      return {strings::kSecureBootViolation, strings::kSecureBootViolationText};
    case LaunchFailure::kNotFound:
      return {strings::kError, strings::kLaunchNotFound};
    default:
      return {strings::kError, strings::kLaunchFailed};
  }
}

// The text screen as it was on entry, which a failed launch puts back before it says so.
class TextLaunchScreen final : public LaunchScreen {
 public:
  TextLaunchScreen() {
    TextScreen& screen = GetTextScreen();
    if (screen.ready()) saved_ = screen.Save();
  }
  void Take() override {}
  void GiveBack(LaunchFailure failure) override {
    if (failure == LaunchFailure::kNone) return;
    if (saved_) GetTextScreen().Restore(std::move(*saved_));
    saved_.reset();
    (void)engine::EngineMessageBox(MessageFor(failure), static_cast<uint8_t>(engine::BoxButtons::kOk));
  }

 private:
  std::optional<PoolBuffer> saved_;
};

}  // namespace

LaunchFailure LaunchFailureOf(Status status) {
  switch (status) {
    case Status::kSuccess:
      return LaunchFailure::kNone;
    case Status::kSecurityViolation:
    case Status::kAccessDenied:
      return LaunchFailure::kRefused;
    // The launch routines answer "unsupported" when there was no volume to look on at all.
    case Status::kNotFound:
    case Status::kUnsupported:
      return LaunchFailure::kNotFound;
    default:
      return IsError(status) ? LaunchFailure::kFailed : LaunchFailure::kNone;
  }
}

const SpecialControlSeams& GetSpecialControlSeams() { return Seams(); }
void SetSpecialControlSeams(const SpecialControlSeams& seams) { Seams() = seams; }

std::optional<SpecialReference> FindSpecialReference(const engine::ControlRecord& control) {
  const uint16_t n = engine::GetConditionQuestionValue(control);
  if (n == kNoSpecialEntry) return std::nullopt;
  uint32_t variable = engine::GetConditionVariableIndex(control);
  const auto found = engine::FindConditionEqualityOpcode(control, variable);
  if (!found || found->entry == nullptr) return std::nullopt;
  return SpecialReference{found->entry, n};
}

bool LaunchesImage(const SpecialReference& reference) {
  if (reference.record == nullptr || reference.entry == kNoSpecialEntry) return false;
  const engine::ConditionGuidEntry& record = *reference.record;
  const bool boot_override = (record.flags & special_flag::kBuiltIn) != 0 && record.kind == special_kind::kBootOverride;
  const bool paths = (record.flags & special_flag::kLaunchPaths) != 0 && !record.path_list.empty();
  return boot_override || (record.flags & special_flag::kLaunchFile) != 0 || paths;
}

bool RunSpecialReference(const engine::ControlRecord& control, const SpecialReference& reference,
                         LaunchScreen& screen) {
  if (reference.record == nullptr || reference.entry == kNoSpecialEntry) return false;
  const engine::ConditionGuidEntry& record = *reference.record;
  const uint16_t n = reference.entry;
  Launches launches(screen);
  bool redraw = false;
  if ((record.flags & special_flag::kBuiltIn) != 0) redraw = RunBuiltIn(control, record.kind, n, launches);
  if ((record.flags & special_flag::kLaunchFile) != 0) {
    redraw = true;
    if (launches.Allowed()) {
      (void)launches.Run(
          [&record, n] { return Logged("file for entry", n, LaunchFvFileByGuid(record.variable_guid)); });
    }
  }
  if ((record.flags & special_flag::kLaunchPaths) != 0 && !launches.started() && !record.path_list.empty()) {
    redraw = true;
    if (launches.Allowed()) {
      (void)launches.Run([&record] {
        PrepareConsole();
        return LaunchPathList(record.path_list);
      });
    }
  }
  launches.Finish();
  return redraw;
}

bool HandleSpecialControl(const engine::ControlRecord& control) {
  const auto reference = FindSpecialReference(control);
  if (!reference) return false;
  TextLaunchScreen screen;
  return RunSpecialReference(control, *reference, screen);
}

}  // namespace kova::post
