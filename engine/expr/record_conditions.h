#pragma once
// Conditions and expressions of the engine's own records: the evaluator's questions are the records of the current
// page list, their values live in the variable cache, their texts in the HII database.

#include <cstdint>
#include <optional>
#include <string>

#include "common/bytes.h"
#include "engine/expr/control_condition.h"
#include "engine/expr/page_traversal.h"
#include "engine/tables/engine_tables.h"

namespace kova::engine {

// Where a record's opcodes are: its form package, its question opcode and its first enclosing condition (each
// null when it has none).
struct RecordOpcodes {
  ByteView package;
  const uint8_t* question = nullptr;
  const uint8_t* condition = nullptr;
};

// What the record conditions need of the parser, the HII database and the message box; the driver connects them.
struct RecordConditionSeams {
  std::optional<RecordOpcodes> (*opcodes_of)(const ControlRecord& control) = nullptr;
  std::optional<std::u16string> (*fetch_string)(HiiHandleValue handle, uint16_t id) = nullptr;
  // The text of the device path of a package list; nothing when it has none.
  std::optional<std::u16string> (*device_path_text)(HiiHandleValue handle) = nullptr;
  // The variable of a varstore of the record's form set.
  std::optional<uint32_t> (*variable_of_varstore)(const ControlRecord& control, uint16_t varstore_id) = nullptr;
  Status (*cache_get)(uint32_t index, size_t offset, MutableByteView out) = nullptr;
  Status (*cache_set)(uint32_t index, size_t offset, ByteView data) = nullptr;
  // The engine's message box: `text_id` of the package list under the engine's own `title_id`. False when none
  // could be shown.
  bool (*show_message)(uint16_t title_id, HiiHandleValue handle, uint16_t text_id) = nullptr;
};
const RecordConditionSeams& GetRecordConditionSeams();
void SetRecordConditionSeams(const RecordConditionSeams& seams);

// The access level that the password prompt granted: 0 not decided, 1 the user's, 2 full.
extern uint8_t SystemAccessLevel;

ControlCondition GetControlCondition(const ControlRecord& control);
// The condition of an opcode found inside a form, judged as if it belonged to the control's question.
ControlCondition EvaluateConditionAt(const ControlRecord& control, const uint8_t* condition, const uint8_t* question);
// Shows the first inconsistent-if of the page that fires; true when a message was shown.
bool CheckInconsistentIf(uint32_t page_id);
// Shows the first no-submit-if of any page that fires; true when a message was shown and nothing may be saved.
bool CheckNoSubmitIf();
// The default that the question's DEFAULT/VALUE scope computes, in storage bytes.
std::optional<Bytes> EvaluateDefaultValueExpression(const ControlRecord& control);

}  // namespace kova::engine
