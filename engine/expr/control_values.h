#pragma once
// A control's value: its width, date and time questions whatever their storage, a fresh read from the variable, and
// what the front end asks about the condition that hides or grays a control.

#include <cstdint>
#include <optional>

#include "common/bytes.h"
#include "common/result.h"
#include "engine/expr/record_conditions.h"
#include "engine/tables/engine_tables.h"
#include "platform/efi/base.h"

namespace kova::engine {

// The clock and the wake-up time of the runtime services; the tests give their own.
struct ClockSeams {
  Status (*get_time)(efi::Time* time) = nullptr;
  Status (*set_time)(const efi::Time* time) = nullptr;
  Status (*get_wakeup_time)(efi::Time* time) = nullptr;
  Status (*set_wakeup_time)(bool enable, const efi::Time* time) = nullptr;
};
const ClockSeams& GetClockSeams();
void SetClockSeams(const ClockSeams& seams);

// The value's bytes by control type: text 2, date 4, time 3, an ordered list its most entries, the other value
// questions their storage width; 0 for the rest.
uint16_t ControlValueWidth(const ControlRecord& control);

Result<efi::Time> ReadDateTimeQuestion(const ControlRecord& control);
// Out-of-range fields keep the stored ones (or the first valid value when those are out of range too).
Status WriteDateTimeQuestion(const ControlRecord& control, const efi::Time& time);

// Reads the question's value again from its variable: a value that changed under the engine replaces the cached
// one; an unchanged value of an interactive question is offered to its driver (RETRIEVE). A cached value that the
// user changed (it differs from what the store held when last read, or when the cache was built) is not replaced
// until it is saved or discarded; an interactive question's driver is still asked.
Status RefreshControlValue(const ControlRecord& control);

// Whether a password question's value is stored encoded: those of the two password variables are.
bool PasswordNeedsEncoding(const ControlRecord& control);

// The variable of the question that the control's first SUPPRESS_IF or GRAY_OUT_IF tests (directly or under NOT)
// with EQ_ID_VAL or EQ_ID_VAL_LIST; 0 when there is none.
uint32_t GetConditionVariableIndex(const ControlRecord& control);
// The value that condition compares with; 0xFFFE when there is none.
uint16_t GetConditionQuestionValue(const ControlRecord& control);

// The EQ_ID_VAL or EQ_ID_VAL_LIST of the control's conditions (those before its question, one scope after another)
// that tests a question of a variable named in the setup data's condition list, with that entry; `variable` is the
// variable of the condition looked at first and follows the scopes. Nothing when none qualifies.
struct ConditionEqualityOpcode {
  const uint8_t* opcode = nullptr;
  const ConditionGuidEntry* entry = nullptr;
};
std::optional<ConditionEqualityOpcode> FindConditionEqualityOpcode(const ControlRecord& control, uint32_t& variable);

// A private copy of the control's conditions before its question and of the question itself, with room behind the
// question for `extra` opcodes of up to 28 bytes (the boot pages append their generated options there). The
// record's condition and question pointers are moved into the copy, which the caller keeps as long as the record
// is used; nothing, and the record unchanged, when the record has no question.
inline constexpr size_t kGrownOpcodeRoom = 28;
std::optional<Bytes> GrowOpcodeBuffer(size_t extra, ControlRecord& control);

// Writes the control defaults of one default store (matched by the low byte of its id) for every question of the
// control's page into the cache (the reset button's page defaults); for the standard store a question without a
// listed default takes its standard default block. A question whose default is an expression gets its computed
// value, which the standard defaults copy also takes for default id 1. The status of the last write;
// EFI_UNSUPPORTED for a page without forms.
Status ApplyDefaultStoreToPage(const ControlRecord& control, uint16_t default_id);

// The position on the page of the first question with the id.
Result<uint32_t> FindQuestionPositionOnPage(uint32_t page_id, uint16_t question_id);

}  // namespace kova::engine
