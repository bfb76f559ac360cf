// Every user action of every item widget arrives here: values go into the engine's variable cache (with the owning
// driver's callback), references open their forms, a page's own items run the behaviour the page handed in, and
// keys that no widget took go to the function keys. Afterwards the affected items are marked dirty and brought up
// to date.

#include <cstring>

#include "engine/expr/control_callbacks.h"
#include "engine/expr/control_values.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/settings/save_discard.h"
#include "engine/store/variable_cache.h"
#include "gui/dialogs/confirmations.h"
#include "gui/dialogs/list_popup.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/password_page.h"
#include "gui/forms/form_pages.h"
#include "gui/items/widget_factory.h"
#include "gui/pages/advanced_frame.h"
#include "gui/pages/boot_menu.h"
#include "gui/pages/language_popup.h"
#include "gui/session/function_keys.h"
#include "gui/session/graphical_setup.h"
#include "kova/string_ids.h"
#include "platform/efi/simple_text_output.h"
#include "platform/firmware.h"
#include "post/boot/boot_pages.h"
#include "post/boot/special_control.h"
#include "toolkit/core/ui_app.h"

namespace kova::gui {
namespace {

namespace ct = engine::control_type;
constexpr uint16_t kReference = 1;
constexpr uint16_t kOrderedList = 15;
// Codes 1 and 2 are notices that need nothing; 0 is a key without an engine action (a function key).
constexpr uint32_t kLastPlainNotice = 2;
// What a field shows for a character it refuses: nothing.
constexpr uint32_t kRefusedCharacter = 0x2000;

Bytes ValueBytes(const WidgetEventData* data, size_t width) {
  Bytes value(width, 0);
  if (data == nullptr) return value;
  if (!data->value.empty()) {
    std::memcpy(value.data(), data->value.data(), std::min(width, data->value.size()));
  } else {
    for (size_t i = 0; i < width && i < 4; ++i) value[i] = static_cast<uint8_t>(data->number >> (8 * i));
  }
  return value;
}

bool IsInteractive(const engine::ControlRecord& control) {
  return (control.flags & engine::ControlRecord::kInteractive) != 0;
}

// The driver hears of an interactive question's new value; a refusal has its display rebuilt from the engine.
bool RunCallback(ItemDescriptor& d) {
  if (!IsInteractive(*d.control)) return true;
  const Status status = engine::RunInteractiveControlCallback(*d.control, d.control->question_id,
                                                              engine::EngineCallbackAction::kChanging);
  if (!IsError(status) || status == Status::kUnsupported) return true;
  if (d.node != nullptr) d.node->Raise(dirty::kText);
  return false;
}

// What a special reference's launches need of the graphical setup beyond the kept screen (LaunchWithScreenSaved):
// setup changed the display mode behind the console's back, so the console sets its mode afresh before the first
// launch (through another of its modes, as setting the mode it has may change nothing), so that the image gets a
// console whose mode and screen agree; a launch that started nothing is told once the page is back; a reset that
// was pending ends setup, which then resets.
class GraphicalLaunchScreen final : public post::LaunchScreen {
 public:
  void Take() override {
    efi::SimpleTextOutputProtocol* console = GetSystemTable() != nullptr ? GetSystemTable()->con_out : nullptr;
    if (console == nullptr || console->mode == nullptr || console->mode->mode < 0) return;
    const auto mode = static_cast<uint64_t>(console->mode->mode);
    for (uint64_t other = 0; other < static_cast<uint64_t>(console->mode->max_mode); ++other) {
      uint64_t columns = 0;
      uint64_t rows = 0;
      if (other == mode || IsError(console->query_mode(console, other, &columns, &rows))) continue;
      (void)console->set_mode(console, other);
      break;
    }
    (void)console->set_mode(console, mode);
  }
  void GiveBack(post::LaunchFailure failure) override { failure_ = failure; }
  void SavedForReset() override { StopSetup(); }

  // A refusal by Secure Boot gets the setup's Secure Boot warning; a file found nowhere, or one that did not start,
  // says so.
  void TellFailure() const {
    switch (failure_) {
      case post::LaunchFailure::kNone:
        return;
      case post::LaunchFailure::kRefused:
        ShowSecureBootWarning();
        return;
      case post::LaunchFailure::kNotFound:
        (void)ShowMessageBoxIds(strings::kError, strings::kLaunchNotFound, MessageBoxType::kOk, nullptr);
        return;
      case post::LaunchFailure::kFailed:
        (void)ShowMessageBoxIds(strings::kError, strings::kLaunchFailed, MessageBoxType::kOk, nullptr);
        return;
    }
  }

 private:
  post::LaunchFailure failure_ = post::LaunchFailure::kNone;
};

// The entry that a reference stands for: a row of an engine list names its entry, another reference names it by
// its condition.
std::optional<post::SpecialReference> SpecialReferenceOf(const ItemDescriptor& d) {
  if (d.clone) {
    if (d.clone->list == nullptr) return std::nullopt;
    return post::SpecialReference{d.clone->list, d.clone->index};
  }
  return post::FindSpecialReference(*d.control);
}

// A special reference does what it stands for, as in the text-mode setup (boot an entry, run an action of the Exit
// tab, launch a file, select a legacy group or a drive); true when that was all, and no page opens.
bool RunSpecialReference(const ItemDescriptor& d) {
  const auto reference = SpecialReferenceOf(d);
  if (!reference) return false;
  // A change that needs a reset is saved and the machine reset before anything boots or launches: the user is
  // asked, and nothing starts meanwhile.
  if (post::LaunchesImage(*reference) && (GetFrontEnd().reset_requested || engine::ResetNeeded)) {
    ShowSaveAndResetConfirm();
    return true;
  }
  GraphicalLaunchScreen screen;
  bool done = false;
  const auto run = [&] { done = post::RunSpecialReference(*d.control, *reference, screen); };
  if (post::LaunchesImage(*reference)) {
    LaunchWithScreenSaved(run);
  } else {
    run();
  }
  screen.TellFailure();
  return done;
}

// Whether a date or time question keeps its value in a variable (not in the clock or the wake-up timer).
bool StoredInVariable(const engine::ControlRecord& control) {
  constexpr size_t kFlagsField = 13;
  constexpr uint8_t kStorageMask = 0x30;
  const uint8_t* q = control.question;
  return q != nullptr && (q[1] & 0x7F) > kFlagsField && (q[kFlagsField] & kStorageMask) == 0;
}

// The popup hands back a whole time record; a date takes its date fields, a time its time fields, and the value
// goes where the question keeps it (the clock, the wake-up timer or a variable).
void CommitDateTime(ItemDescriptor& d, ByteView data) {
  const engine::ControlRecord& control = *d.control;
  if (data.size() < 7) return;
  efi::Time time = engine::ReadDateTimeQuestion(control).value_or(efi::Time{});
  if (control.control_type == ct::kDate) {
    time.year = static_cast<uint16_t>(data[0] | data[1] << 8);
    time.month = data[2];
    time.day = data[3];
  } else {
    time.hour = data[4];
    time.minute = data[5];
    time.second = data[6];
  }
  engine::SaveControlOldValue(&control);
  const bool written = !IsError(engine::WriteDateTimeQuestion(control, time));
  if (IsInteractive(control) && StoredInVariable(control)) {
    if (RunCallback(d) && written) return;
  } else if (written) {
    return;
  }
  if (d.node != nullptr) d.node->Raise(dirty::kText);
}

// A reference that stands for an entry of the board's handle list (its tools) calls the board's driver with the
// entry's index as the question; true when it did.
bool RunHandleListEntry(const ItemDescriptor& d) {
  constexpr uint32_t kHandleListKind = 3;
  if (!d.clone || (d.clone->kind & 0xFF) != kHandleListKind) return false;
  (void)engine::InvokeConfigAccessCallback(d.clone->record.hii_handle, d.clone->index, 0);
  return true;
}

bool IsShownForm(uint16_t page_id) {
  const ItemNode* page = GetFrontEnd().current_form_page;
  return page != nullptr && page->descriptor && page->descriptor->page_id == page_id;
}

void RefreshAfterChange() {
  FrontEndState& state = GetFrontEnd();
  if (state.current_form_page != nullptr) {
    RefreshSubtreeText(*state.current_form_page);
    RefreshPageRows(*state.current_form_page);
  }
  if (state.setup_page != nullptr) ApplyItemDirtyLevel(*state.setup_page);
}

// An interactive reference asks its driver before its form opens; a list that the driver shows meanwhile is the
// reference's (ListPopupQuestion). True when the form may open: the driver agreed or does not handle the question.
bool AskReferenceDriver(const ItemDescriptor& d) {
  const ListPopupQuestion asking(d);
  const Status status = engine::RunInteractiveControlCallback(*d.control, d.control->question_id,
                                                              engine::EngineCallbackAction::kChanging);
  return !IsError(status) || status == Status::kUnsupported;
}

void CommitEngineItem(ItemDescriptor& d, const WidgetEventData* data) {
  if (d.control == nullptr || d.type_code == item_code::kArrowImage) return;
  const engine::ControlRecord& control = *d.control;
  FrontEndState& state = GetFrontEnd();
  bool ok = true;
  switch (control.control_type) {
    case kReference:
      // A tool of the board's handle list calls its driver; one that leads back to its own form leaves the form as
      // it was, focus and all. Other special references boot, launch or act, or select their legacy group, disk or
      // driver-health entry before their page opens.
      if (RunHandleListEntry(d)) {
        if (IsShownForm(control.destination_page_id)) return;
      } else if (RunSpecialReference(d)) {
        return;
      }
      if (control.destination_page_id == engine::ControlRecord::kNoDestination) return;
      engine::SaveControlOldValue(nullptr);
      if (!IsInteractive(control)) {
        OpenFormPage(control.destination_page_id);
        return;
      }
      // The driver may have rewritten texts of either form. When it refuses (the user left its list), the
      // question's own form opens again with the focus where it was.
      if (AskReferenceDriver(d)) {
        OpenFormPage(control.destination_page_id);
      } else {
        ReopenFormPage(control.page_id);
      }
      RefreshAfterChange();
      return;
    case ct::kDate:
    case ct::kTime:
      if (data != nullptr) CommitDateTime(d, data->value);
      RefreshAfterChange();
      return;
    case ct::kSelection: {
      if (data == nullptr || !d.options) BuildOneOfOptionVector(d);
      const uint32_t index = data != nullptr ? data->number : 0;
      if (!d.options || index >= d.options->options.size()) return;
      const uint16_t width = std::max<uint16_t>(engine::ControlValueWidth(control), 1);
      Bytes value(width, 0);
      const uint64_t chosen = d.options->options[index].value;
      for (size_t i = 0; i < width && i < 8; ++i) value[i] = static_cast<uint8_t>(chosen >> (8 * i));
      engine::SaveControlOldValue(&control);
      ok = !IsError(engine::CacheSetBytes(control.variable_index, engine::IfrVarOffset(control), value));
      ok = RunCallback(d) && ok;
      // A deletion question deletes the option chosen in it (its first entry deletes nothing); the boot manager
      // tells the user when an option went, and the rows below show the options that are left.
      if (ok && index != 0 && IsOptionDeletion(control)) {
        const auto number = static_cast<uint16_t>(chosen);
        (void)(control.variable_index == engine::variable_index::kDeleteDriverOption ? post::DeleteDriverOption(number)
                                                                                     : post::DeleteBootOption(number));
      }
      // A new setup language redraws every page in it.
      if (ok && control.variable_index == engine::variable_index::kLanguage) ApplyLanguageChange();
      RefreshAfterChange();
      break;
    }
    case ct::kPassword:
      OpenPasswordPage(control);
      return;
    case 27:
      if (IsInteractive(control)) {
        engine::SaveControlOldValue(nullptr);
        RunCallback(d);
      } else {
        (void)engine::RouteActionQuestionConfig(&control);
      }
      return;
    default: {
      const uint16_t width = engine::ControlValueWidth(control);
      if (width == 0) return;
      engine::SaveControlOldValue(&control);
      ok = !IsError(
          engine::CacheSetBytes(control.variable_index, engine::IfrVarOffset(control), ValueBytes(data, width)));
      state.in_change = true;
      if (IsInteractive(control)) {
        ok = RunCallback(d) && ok;
        if (d.node != nullptr) MarkNumericItemsDirty(*d.node);
      }
      RefreshAfterChange();
      state.in_change = false;
      break;
    }
  }
  const uint16_t type = control.control_type;
  const bool resets = type == ct::kSelection || type == ct::kCheckbox || type == ct::kNumeric || type == kOrderedList ||
                      type == ct::kString;
  if (ok && resets && (control.flags & engine::ControlRecord::kResetRequired) != 0) state.reset_requested = true;
}

void Cancel(ItemDescriptor& d) {
  if (d.is_engine()) {
    if (d.control != nullptr && (d.control->control_type == ct::kDate || d.control->control_type == ct::kTime)) {
      RefreshAfterChange();
    }
    return;
  }
  if (d.behaviour.cancel) d.behaviour.cancel(d);
}

// The engine password question whose row holds the key focus, or null.
const engine::ControlRecord* FocusedPasswordQuestion() {
  toolkit::CView* view = FocusedView();
  toolkit::CElement* owner = view != nullptr ? view->GetOwner() : nullptr;
  toolkit::CControl* control = owner != nullptr ? owner->AsControl() : nullptr;
  const ItemDescriptor* d = control != nullptr ? DescriptorFromActionId(control->GetActionId()) : nullptr;
  if (d == nullptr || !d->is_engine() || d->control == nullptr) return nullptr;
  return d->control->control_type == ct::kPassword ? d->control : nullptr;
}

void PageTick() {
  FrontEndState& state = GetFrontEnd();
  if (state.shown_page == nullptr) return;
  ForEachNode(*state.shown_page, [](ItemNode& node) {
    if (node.descriptor && node.descriptor->behaviour.tick) node.descriptor->behaviour.tick(*node.descriptor);
  });
}

}  // namespace

void OnWidgetAction(uint64_t action_id, WidgetActionCode code, WidgetEventData* data) {
  ItemDescriptor* d = DescriptorFromActionId(action_id);
  if (d == nullptr) return;
  FrontEndState& state = GetFrontEnd();
  if (static_cast<uint32_t>(code) != 0 && static_cast<uint32_t>(code) <= kLastPlainNotice) return;
  switch (code) {
    case WidgetActionCode::kActivate:
      // A row reports the focus coming into it, and with 3 the focus leaving it.
      if (d->is_engine() && d->type_code == item_code::kRow && d->row_callback) {
        d->row_callback(*d, data != nullptr && data->number == 3);
      }
      return;
    case WidgetActionCode::kCommit:
      if (d->is_engine()) {
        CommitEngineItem(*d, data);
      } else if (d->behaviour.commit) {
        d->behaviour.commit(*d, data);
      }
      return;
    case WidgetActionCode::kCancel:
      Cancel(*d);
      // A page root reports ESC with a record in which it learns that the key was taken.
      if (data != nullptr) data->number = 1;
      return;
    case WidgetActionCode::kPageTick:
      if (data != nullptr && data->number == 3002) state.page_tick_on = true;
      if (data != nullptr && data->number == 3001) state.page_tick_on = false;
      PageTick();
      return;
    case WidgetActionCode::kFocusGained:
    case WidgetActionCode::kFocusLost:
    case WidgetActionCode::kPointerEntered:
    case WidgetActionCode::kPointerLeft:
      if (d->behaviour.notice) d->behaviour.notice(*d, code, data);
      return;
    case WidgetActionCode::kFocusMoved:
      if (data != nullptr) {
        if (const ItemDescriptor* focused = DescriptorFromActionId(data->id)) state.focused_descriptor = focused;
      }
      return;
    case WidgetActionCode::kEditBegan:
      // A page's own field hears that the user started typing into it.
      if (d->behaviour.notice) d->behaviour.notice(*d, code, data);
      return;
    case WidgetActionCode::kLabelClicked:
      // A page's own text (the frame's clock) may act on a click.
      if (!d->is_engine() && d->behaviour.commit) d->behaviour.commit(*d, data);
      return;
    default:
      break;
  }
  // A character typed into a field of the password page: the field takes printable characters only.
  if (IsPasswordField(*d)) {
    if (data != nullptr && !IsPasswordCharacter(static_cast<char16_t>(data->number))) {
      data->number = kRefusedCharacter;
    }
    return;
  }
  // Any other code is a key that no widget took: a page root reports it as its engine action code.
  const toolkit::KeyRecord& key = toolkit::GetUiApp().current_key();
  // On a password question's row a character or backspace goes to its password page.
  if (const engine::ControlRecord* question = FocusedPasswordQuestion()) {
    const auto action = static_cast<EngineAction>(code);
    if (action == EngineAction::kBackspace || (key.scan_code == 0 && IsPasswordCharacter(key.character))) {
      PasswordKeyInput(*question, action);
      if (data != nullptr) data->number = 1;
      return;
    }
  }
  if (!d->is_engine() && d->behaviour.key && d->behaviour.key(*d, key.character)) {
    if (data != nullptr) data->number = 1;
    return;
  }
  if (!state.modal_popup || key.scan_code == kScanF12) DispatchFunctionKey(key);
}

}  // namespace kova::gui
