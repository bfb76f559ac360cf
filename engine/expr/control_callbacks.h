#pragma once
// Telling drivers about their interactive questions: the typed value that a driver's Config Access callback gets,
// the old value that it finds in storage meanwhile, what is stored afterwards, and the action request it returns.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/result.h"
#include "engine/tables/engine_tables.h"
#include "platform/efi/hii_config.h"

namespace kova::engine {

// The engine's own questions carry this handle and call no driver.
inline constexpr HiiHandleValue kEngineQuestionsHandle = ~HiiHandleValue{0};

// What the callback flow needs of a record's question opcode.
struct InteractiveQuestion {
  uint8_t opcode = 0;       // ONE_OF, CHECKBOX, NUMERIC, PASSWORD, ACTION, REF, DATE, TIME, STRING, ORDERED_LIST
  uint8_t number_size = 0;  // ONE_OF and NUMERIC: bits 0-1 of their flags
  uint32_t variable = 0;
  uint16_t offset = 0;
  uint16_t width = 0;            // the value's bytes; for an ordered list, entry width times its entries
  uint16_t storage_width = 0;    // a password's or string's bytes in storage
  uint16_t question_config = 0;  // ACTION
  uint16_t prompt = 0;
  bool encode_password = false;
};

// Engine action codes of the callbacks.
enum class EngineCallbackAction : uint32_t {
  kChanging = 1,  // then CHANGED
  kRetrieve = 2,
  kFormOpen = 3,
  kFormClose = 4,
  kDefaultStandard = 0x1000,
  kDefaultManufacturing = 0x1001,
};

struct CallbackSeams {
  std::optional<InteractiveQuestion> (*question_of)(const ControlRecord& control) = nullptr;
  // The Config Access callback of the package list's driver; `value` holds at least 22 bytes.
  Status (*call_driver)(HiiHandleValue handle, efi::BrowserAction action, uint16_t question_id, uint8_t type,
                        MutableByteView value, efi::BrowserActionRequest* request) = nullptr;
  // Whether the package list's driver can be called: the status of finding its Config Access protocol.
  Status (*find_driver)(HiiHandleValue handle) = nullptr;
  Status (*finish_package_updates)() = nullptr;
  Status (*cache_get)(uint32_t index, size_t offset, MutableByteView out) = nullptr;
  Status (*cache_set)(uint32_t index, size_t offset, ByteView data) = nullptr;
  // A text added to the package list for the driver to read; 0 when it cannot be added.
  uint16_t (*add_string)(HiiHandleValue handle, std::u16string_view text) = nullptr;
  std::optional<std::u16string> (*fetch_string)(HiiHandleValue handle, uint16_t id) = nullptr;
  // Empties the text in every language, so that no password stays in the package.
  void (*reset_string)(HiiHandleValue handle, uint16_t id) = nullptr;
  Bytes (*encode_password)(std::u16string_view text, uint16_t width) = nullptr;
  Status (*route_config)(std::u16string_view configuration) = nullptr;
  // The front end's confirmations and its way back to the parent form.
  void (*confirm_reset_without_saving)() = nullptr;
  void (*confirm_save_and_exit)() = nullptr;
  void (*confirm_exit_without_saving)() = nullptr;
  void (*go_to_parent_form)() = nullptr;
  // The POST info box: a title, a text and its time-out argument; an error when it could not be shown.
  Status (*info_box)(std::u16string_view title, std::u16string_view text, uint32_t timeout) = nullptr;
};
const CallbackSeams& GetCallbackSeams();
void SetCallbackSeams(const CallbackSeams& seams);

// A discard request came from the callback: its value is not stored.
extern bool DiscardRequested;
// The page shown; the front end keeps it up to date.
extern uint32_t CurrentPageId;

Status CallControlDriverCallback(HiiHandleValue handle, uint16_t question_id, uint8_t type, MutableByteView value,
                                 efi::BrowserAction action);
// The driver gets the new value while the old one is in storage (when one was saved); after a CHANGING that it
// accepts, the value is stored and CHANGED follows.
Status RunInteractiveControlCallback(const ControlRecord& control, uint16_t question_id, EngineCallbackAction action);
Status InvokeActionControlCallback(const ControlRecord& control, uint16_t question_id);

// Keeps the question's current value before an edit writes the new one; a null record only forgets it.
void SaveControlOldValue(const ControlRecord* control);
// Keeps the text that the user typed into a password or string question.
void SaveControlOldString(const ControlRecord* control, std::u16string_view text);

void RunFormCallbacks(EngineCallbackAction action);
Status ProcessActionRequest(efi::BrowserActionRequest request);
Status InvokeConfigAccessCallback(HiiHandleValue handle, uint16_t question_id, uint64_t value);
// Routes the QuestionConfig text of an ACTION question (opcode length 15) to its driver.
Status RouteActionQuestionConfig(const ControlRecord* control);

inline constexpr std::u16string_view kUnrecoverableErrorTitle = u" Unrecoverable Error";
inline constexpr uint32_t kUnrecoverableErrorTimeout = 20;
// A fault that setup cannot mend (a table of the parser past its limit): shown in the POST info box, or written to
// the console when no box can be shown.
Status ShowUnrecoverableError(std::u16string_view message);

}  // namespace kova::engine
