#include "engine/expr/control_callbacks.h"

#include <algorithm>
#include <cstring>

#include "common/wide_text.h"
#include "engine/expr/page_traversal.h"
#include "engine/hii/route_state.h"
#include "engine/store/variable_cache.h"
#include "platform/efi/simple_text_output.h"
#include "platform/efi/system_table.h"
#include "platform/firmware.h"

namespace kova::engine {

bool DiscardRequested = false;
uint32_t CurrentPageId = 0;

namespace {

using efi::BrowserAction;
using efi::BrowserActionRequest;

constexpr uint8_t kOneOf = 0x05, kCheckbox = 0x06, kNumeric = 0x07, kPassword = 0x08, kAction = 0x0C, kRef = 0x0F,
                  kDate = 0x1A, kTime = 0x1B, kString = 0x1C, kOrderedList = 0x23;
// IFR value types of the typed value.
constexpr uint8_t kTypeBoolean = 4, kTypeTime = 5, kTypeDate = 6, kTypeString = 7, kTypeOther = 8, kTypeUndefined = 9,
                  kTypeBuffer = 11, kTypeRef = 12, kTypeU64 = 3;
constexpr size_t kTypedValueSize = 22;

Status CacheGet(uint32_t index, size_t offset, MutableByteView out) { return CacheGetBytes(index, offset, out); }

CallbackSeams DefaultSeams() {
  CallbackSeams seams;
  seams.cache_get = CacheGet;
  seams.cache_set = CacheSetBytes;
  return seams;
}
CallbackSeams g_seams = DefaultSeams();

// A buffer wiped before it is freed: it may hold a password.
struct WipedBytes {
  Bytes bytes;
  ~WipedBytes() { Wipe(); }
  void Wipe() {
    std::fill(bytes.begin(), bytes.end(), uint8_t{0});
    bytes.clear();
  }
};
struct WipedText {
  std::u16string text;
  ~WipedText() { Wipe(); }
  void Wipe() {
    std::fill(text.begin(), text.end(), u'\0');
    text.clear();
  }
};

struct SavedOld {
  std::optional<WipedBytes> value;
  std::optional<WipedText> text;
};
SavedOld g_saved;

std::optional<BrowserAction> BrowserActionOf(EngineCallbackAction action) {
  switch (action) {
    case EngineCallbackAction::kChanging:
      return BrowserAction::kChanging;
    case EngineCallbackAction::kRetrieve:
      return BrowserAction::kRetrieve;
    case EngineCallbackAction::kFormOpen:
      return BrowserAction::kFormOpen;
    case EngineCallbackAction::kFormClose:
      return BrowserAction::kFormClose;
    case EngineCallbackAction::kDefaultStandard:
      return BrowserAction::kDefaultStandard;
    case EngineCallbackAction::kDefaultManufacturing:
      return BrowserAction::kDefaultManufacturing;
  }
  return std::nullopt;
}

std::optional<uint8_t> TypeOf(const InteractiveQuestion& q) {
  switch (q.opcode) {
    case kOneOf:
    case kNumeric:
      return q.number_size & 3;
    case kCheckbox:
      return kTypeBoolean;
    case kPassword:
    case kString:
      return kTypeString;
    case kAction:
      return kTypeOther;
    case kRef:
      return kTypeRef;
    case kDate:
      return kTypeDate;
    case kTime:
      return kTypeTime;
    case kOrderedList:
      return kTypeBuffer;
    default:
      return std::nullopt;
  }
}

bool IsText(const InteractiveQuestion& q) { return q.opcode == kPassword || q.opcode == kString; }

bool GetsChanged(uint8_t opcode) {
  return opcode == kOneOf || opcode == kCheckbox || opcode == kNumeric || opcode == kPassword || opcode == kAction ||
         opcode == kDate || opcode == kTime || opcode == kString || opcode == kOrderedList;
}

Status CallWithContext(const ControlRecord& control, uint16_t id, uint8_t type, MutableByteView value,
                       BrowserAction action) {
  const ScopedCallbackContext context({control.hii_handle, control.variable_index});
  return CallControlDriverCallback(control.hii_handle, id, type, value, action);
}

}  // namespace

const CallbackSeams& GetCallbackSeams() { return g_seams; }
void SetCallbackSeams(const CallbackSeams& seams) { g_seams = seams; }

Status CallControlDriverCallback(HiiHandleValue handle, uint16_t question_id, uint8_t type, MutableByteView value,
                                 BrowserAction action) {
  if (g_seams.call_driver == nullptr) return Status::kNotFound;
  BrowserActionRequest request = BrowserActionRequest::kNone;
  Status status;
  {
    const ScopedDriverRoute route;
    const ScopedDriverCallback callback;
    status = g_seams.call_driver(handle, action, question_id, type, value, &request);
  }
  if (IsError(status)) return status;
  const Status finished = g_seams.finish_package_updates ? g_seams.finish_package_updates() : Status::kSuccess;
  if (request != BrowserActionRequest::kNone) return ProcessActionRequest(request);
  return finished;
}

Status RunInteractiveControlCallback(const ControlRecord& control, uint16_t question_id, EngineCallbackAction action) {
  const auto browser_action = BrowserActionOf(action);
  if (!browser_action) return Status::kUnsupported;
  if (control.hii_handle == kEngineQuestionsHandle) return Status::kSuccess;
  const auto question = g_seams.question_of ? g_seams.question_of(control) : std::nullopt;
  if (!question) return Status::kNotFound;
  const auto type = TypeOf(*question);
  if (!type) return Status::kUnsupported;

  SavedOld saved = std::move(g_saved);
  g_saved = {};
  if (*browser_action == BrowserAction::kFormOpen) {
    WipedBytes zero{Bytes(kTypedValueSize, 0)};
    return CallWithContext(control, question_id, kTypeUndefined, zero.bytes, *browser_action);
  }

  const bool reads = question->opcode != kAction && question->opcode != kRef;
  // Room for a buffer longer than the typed value: an ordered list may need it.
  WipedBytes value{Bytes(std::max<size_t>(kTypedValueSize, question->width + 2u), 0)};
  WipedBytes current{Bytes(question->width, 0)};
  uint16_t string_id = 0;
  std::u16string given;
  if (reads) {
    if (IsText(*question) && saved.text) {
      given = saved.text->text;
    } else {
      KOVA_TRY(g_seams.cache_get(question->variable, question->offset, current.bytes));
      if (IsText(*question)) given = WideTextOfBytes(current.bytes);
    }
    if (saved.value && saved.value->bytes.size() == question->width) {
      // The driver must still find the old value in storage while it is asked about the new one.
      (void)g_seams.cache_set(question->variable, question->offset, saved.value->bytes);
    }
    if (IsText(*question)) {
      string_id = g_seams.add_string ? g_seams.add_string(control.hii_handle, given) : 0;
      StoreUnaligned<uint16_t>(value.bytes.data(), string_id);
    } else {
      std::copy(current.bytes.begin(), current.bytes.end(), value.bytes.begin());
    }
  } else if (question->opcode == kAction) {
    StoreUnaligned<uint16_t>(value.bytes.data(), question->question_config);
  }

  DiscardRequested = false;
  // A package list whose driver has no Config Access hears nothing, and nothing is stored for it.
  const Status reached = g_seams.find_driver ? g_seams.find_driver(control.hii_handle) : Status::kSuccess;
  Status status = IsOk(reached) ? CallWithContext(control, question_id, *type, value.bytes, *browser_action) : reached;
  // A driver that does not handle CHANGING accepts the value; one that does not know the question leaves it to
  // the engine, which stores it.
  if (IsOk(reached) && status == Status::kUnsupported && *browser_action == BrowserAction::kChanging)
    status = Status::kSuccess;
  const bool accepted = IsOk(status) || status == Status::kNotFound;

  if (accepted && control.control_type != control_type::kSubmenu && reads && !DiscardRequested) {
    if (IsText(*question)) {
      WipedText text;
      if (auto fetched = g_seams.fetch_string ? g_seams.fetch_string(control.hii_handle, string_id) : std::nullopt)
        text.text = std::move(*fetched);
      // A password is stored only when the user typed one or the driver replaced it: stored bytes are encoded
      // already, and encoding them again would lose the password.
      const bool entered = saved.text.has_value() || text.text != given;
      if (question->opcode == kString || entered) {
        WipedBytes stored{question->opcode == kPassword && question->encode_password && g_seams.encode_password
                              ? g_seams.encode_password(text.text, question->storage_width)
                              : WideTextBytes(text.text, question->storage_width)};
        const Status written = g_seams.cache_set(question->variable, question->offset, stored.bytes);
        if (IsError(written)) status = written;
      }
    } else {
      const Status stored =
          g_seams.cache_set(question->variable, question->offset, ByteView(value.bytes.data(), question->width));
      if (IsError(stored)) status = stored;
    }
  }

  if (IsOk(status) && *browser_action == BrowserAction::kChanging && GetsChanged(question->opcode)) {
    (void)CallWithContext(control, question_id, *type, value.bytes, BrowserAction::kChanged);
    status = Status::kSuccess;
  }
  if (IsText(*question) && string_id != 0 && g_seams.reset_string) g_seams.reset_string(control.hii_handle, string_id);
  return status;
}

Status InvokeActionControlCallback(const ControlRecord& control, uint16_t question_id) {
  const auto question = g_seams.question_of ? g_seams.question_of(control) : std::nullopt;
  Bytes value(kTypedValueSize, 0);
  if (question) StoreUnaligned<uint16_t>(value.data(), question->prompt);
  return CallWithContext(control, question_id, kTypeOther, value, BrowserAction::kChanging);
}

void SaveControlOldValue(const ControlRecord* control) {
  g_saved.value.reset();
  if (control == nullptr || (control->flags & ControlRecord::kInteractive) == 0) return;
  const auto question = g_seams.question_of ? g_seams.question_of(*control) : std::nullopt;
  if (!question) return;
  WipedBytes old{Bytes(question->width, 0)};
  if (IsOk(g_seams.cache_get(question->variable, question->offset, old.bytes))) g_saved.value = std::move(old);
}

void SaveControlOldString(const ControlRecord* control, std::u16string_view text) {
  g_saved.text.reset();
  if (control == nullptr) return;
  const auto question = g_seams.question_of ? g_seams.question_of(*control) : std::nullopt;
  if (!question) return;
  // Up to the terminator, and never more than the storage holds.
  const size_t end = std::min<size_t>(text.find(u'\0'), question->storage_width / 2);
  g_saved.text = WipedText{std::u16string(text.substr(0, end))};
}

void RunFormCallbacks(EngineCallbackAction action) {
  const EngineTables* tables = GetEngineTables();
  if (tables == nullptr || tables->controls() == nullptr) return;
  const ScopedDriverCallback active;
  const auto& controls = *tables->controls();
  for (const PageRecord& page : tables->pages()) {
    if (page.hii_handle == 0) continue;
    for (const uint32_t position : page.controls) {
      if (position >= controls.size()) continue;
      const ControlRecord& control = controls[position];
      if ((control.flags & ControlRecord::kInteractive) == 0) continue;
      SaveControlOldValue(nullptr);
      (void)RunInteractiveControlCallback(control, control.question_id, action);
    }
  }
}

Status ProcessActionRequest(BrowserActionRequest request) {
  const auto call = [](void (*fn)()) {
    if (fn != nullptr) fn();
  };
  switch (request) {
    case BrowserActionRequest::kReset:
      call(g_seams.confirm_reset_without_saving);
      break;
    case BrowserActionRequest::kSubmit:
      call(g_seams.confirm_save_and_exit);
      break;
    case BrowserActionRequest::kExit:
      call(g_seams.confirm_exit_without_saving);
      break;
    case BrowserActionRequest::kFormSubmitExit:
      (void)SubmitPageControls(CurrentPageId);
      call(g_seams.go_to_parent_form);
      break;
    case BrowserActionRequest::kFormDiscardExit:
      DiscardRequested = true;
      (void)ReloadPageControls(CurrentPageId);
      call(g_seams.go_to_parent_form);
      break;
    case BrowserActionRequest::kFormApply:
      (void)SubmitPageControls(CurrentPageId);
      break;
    case BrowserActionRequest::kFormDiscard:
      DiscardRequested = true;
      (void)ReloadPageControls(CurrentPageId);
      break;
    default:
      break;
  }
  ClearVisitedPages();
  return Status::kSuccess;
}

Status InvokeConfigAccessCallback(HiiHandleValue handle, uint16_t question_id, uint64_t value) {
  if (g_seams.call_driver == nullptr) return Status::kNotFound;
  Bytes typed(kTypedValueSize, 0);
  StoreUnaligned<uint64_t>(typed.data(), value);
  BrowserActionRequest request = BrowserActionRequest::kNone;
  {
    // What the driver answers changes nothing: the value is set already.
    const ScopedDriverRoute route;
    (void)g_seams.call_driver(handle, BrowserAction::kChanged, question_id, kTypeU64, typed, &request);
  }
  return g_seams.finish_package_updates ? g_seams.finish_package_updates() : Status::kSuccess;
}

Status RouteActionQuestionConfig(const ControlRecord* control) {
  if (control == nullptr || g_seams.question_of == nullptr) return Status::kUnsupported;
  const auto question = g_seams.question_of(*control);
  if (!question) return Status::kUnsupported;
  if (question->opcode != kAction || question->question_config == 0) return Status::kSuccess;
  const auto text =
      g_seams.fetch_string ? g_seams.fetch_string(control->hii_handle, question->question_config) : std::nullopt;
  if (!text || text->empty() || g_seams.route_config == nullptr) return Status::kSuccess;
  const ScopedDriverRoute route;
  return g_seams.route_config(*text);
}

Status ShowUnrecoverableError(std::u16string_view message) {
  if (g_seams.info_box != nullptr &&
      IsOk(g_seams.info_box(kUnrecoverableErrorTitle, message, kUnrecoverableErrorTimeout)))
    return Status::kSuccess;
  efi::SystemTable* system_table = GetSystemTable();
  if (system_table == nullptr || system_table->con_out == nullptr) return Status::kNotReady;
  const std::u16string line = std::u16string(message) + u"\r\n";
  return system_table->con_out->output_string(system_table->con_out, line.c_str());
}

}  // namespace kova::engine
