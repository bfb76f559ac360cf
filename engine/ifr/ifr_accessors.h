#pragma once
// Reads a question's fields in place from its opcode inside a checked form package. Every accessor takes the
// opcode (null allowed) and answers 0 for a null opcode or one without that field.

#include <cstdint>
#include <vector>

#include "engine/tables/engine_tables.h"
#include "platform/efi/hii_package.h"

namespace kova::engine {

uint16_t IfrPromptToken(const uint8_t* op);
uint16_t IfrHelpToken(const uint8_t* op);
uint16_t IfrTitleToken(const uint8_t* op);
uint64_t IfrMinimum(const uint8_t* op);
uint64_t IfrMaximum(const uint8_t* op);
uint64_t IfrStep(const uint8_t* op);
// Bytes the question occupies in its varstore; 0 for an ordered list, whose width the control runtime works out.
uint16_t IfrStorageWidth(const uint8_t* op);
// The VarStoreInfo word of a question: its varstore offset, or the string id that names a name/value value.
uint16_t IfrVarStoreInfo(const uint8_t* op);
// The question's offset in its variable: 0 when the control's own variable record is a name/value store, whose
// values are named, not placed.
uint16_t IfrVarOffset(const ControlRecord& control);

// Whether an option in a suppression region is hidden for this question: the condition evaluator answers it.
// Without one, every option shows.
using OptionSuppressedFn = bool (*)(const ControlRecord& control, const uint8_t* suppress_if, const uint8_t* option);
void SetOptionSuppressedFn(OptionSuppressedFn fn);

struct IfrOptions {
  efi::HiiHandle package_list = nullptr;  // where the string ids live
  std::vector<efi::StringId> strings;
  std::vector<uint64_t> values;
  bool interactive = false;
  uint16_t question_id = 0;
};

// The options of a ONE_OF, ORDERED_LIST or CHECKBOX question (a check box has "Disabled" 0 and "Enabled" 1 of the
// engine's own strings).
IfrOptions IfrOptionList(const ControlRecord& control);

struct IfrOptionValue {
  uint8_t type = 0;
  uint8_t size = 1;
};
// The value type and size of the first visible option; nothing when the scope holds none.
std::optional<IfrOptionValue> IfrOptionValueSize(const ControlRecord& control);

// The Value of the first EQ_ID_VAL inside the innermost SUPPRESS_IF around `target`, from the SUPPRESS_IF at
// `start`; 0xFFFF when there is none.
uint16_t FindEnclosingSuppressIfValue(const uint8_t* start, const uint8_t* target);

}  // namespace kova::engine
