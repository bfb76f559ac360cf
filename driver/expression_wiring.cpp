#include "driver/expression_wiring.h"

#include "engine/expr/control_callbacks.h"
#include "engine/expr/control_values.h"
#include "engine/expr/expression_wiring.h"
#include "engine/expr/page_traversal.h"
#include "engine/expr/record_conditions.h"
#include "engine/forms/form_parser.h"
#include "engine/ifr/form_package.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/ifr/ifr_opcodes.h"
#include "engine/settings/passwords.h"
#include "engine/startup/browser_seams.h"
#include "engine/store/variable_cache.h"

namespace kova::driver {
namespace {

std::optional<engine::RecordOpcodes> OpcodesOf(const engine::ControlRecord& control) {
  const engine::FormParser* parser = engine::GetFormParser();
  if (!parser) return std::nullopt;
  const auto bytes = parser->OpcodeBytesOf(control);
  if (!bytes) return std::nullopt;
  return engine::RecordOpcodes{*bytes, control.question, control.condition};
}

std::optional<uint32_t> VariableOfVarStore(const engine::ControlRecord& control, uint16_t varstore_id) {
  const engine::FormParser* parser = engine::GetFormParser();
  if (!parser) return std::nullopt;
  return parser->FindVariableByVarStoreId(varstore_id, control);
}

// The bytes of one entry of an ordered list: those of its options' values (the first option's type), 1 when it has
// none. Only opcodes within the list's own form package are read.
uint16_t OrderedListEntryWidth(const engine::ControlRecord& control) {
  const auto opcodes = OpcodesOf(control);
  if (!opcodes || !engine::OpHasScope(control.question)) return 1;
  const uint8_t* end = opcodes->package.data() + opcodes->package.size();
  size_t depth = 1;
  for (const uint8_t* at = engine::NextOp(control.question); at + 2 <= end && engine::OpLength(at) >= 2;
       at = engine::NextOp(at)) {
    if (at[0] == engine::ifr::kEnd && --depth == 0) break;
    if (engine::OpHasScope(at)) ++depth;
    if (at[0] == engine::ifr::kOneOfOption && engine::OpLength(at) > 5) return uint16_t{1} << (at[5] & 3);
  }
  return 1;
}

// An ordered list's opcode names no width of its own: its entries' width times its most entries. The engine's own
// order lists follow their options, and keep the width that their record holds.
uint16_t ValueWidth(const engine::ControlRecord& control) {
  const uint8_t* op = control.question;
  const uint16_t width = engine::IfrStorageWidth(op);
  if (width != 0) return width;
  const bool engine_order = control.variable_index == engine::variable_index::kBootOrder ||
                            control.variable_index == engine::variable_index::kLegacyDevOrder;
  if (op == nullptr || op[0] != engine::ifr::kOrderedList || engine_order ||
      engine::OpLength(op) <= engine::ifr::kQuestionHeaderEnd)
    return control.width;
  return static_cast<uint16_t>(op[engine::ifr::kQuestionHeaderEnd] * OrderedListEntryWidth(control));
}

std::optional<engine::QuestionStorage> StorageOf(const engine::ControlRecord& control) {
  if (!control.question) return std::nullopt;
  return engine::QuestionStorage{control.variable_index, engine::IfrVarOffset(control), ValueWidth(control)};
}

std::optional<engine::InteractiveQuestion> QuestionOf(const engine::ControlRecord& control) {
  const uint8_t* op = control.question;
  // The question header ends at byte 13: a 13-byte ACTION (no QuestionConfig) or REF is a question all the same.
  if (!op || engine::OpLength(op) < engine::ifr::kQuestionHeaderEnd) return std::nullopt;
  engine::InteractiveQuestion question;
  question.opcode = op[0];
  if (op[0] == engine::ifr::kOneOf || op[0] == engine::ifr::kNumeric) {
    question.number_size = op[engine::ifr::kQuestionHeaderEnd] & 3;
  }
  question.variable = control.variable_index;
  question.offset = engine::IfrVarOffset(control);
  question.width = ValueWidth(control);
  question.storage_width = engine::IfrStorageWidth(op);
  if (op[0] == engine::ifr::kAction && engine::OpLength(op) >= engine::ifr::kQuestionHeaderEnd + 2) {
    question.question_config = engine::OpU16(op, engine::ifr::kQuestionHeaderEnd);
  }
  question.prompt = engine::IfrPromptToken(op);
  question.encode_password = op[0] == engine::ifr::kPassword && engine::PasswordNeedsEncoding(control);
  return question;
}

bool OptionSuppressed(const engine::ControlRecord& control, const uint8_t* suppress_if, const uint8_t* option) {
  return engine::EvaluateConditionAt(control, suppress_if, option) == engine::ControlCondition::kSuppressed;
}

}  // namespace

void ConnectExpressions() {
  engine::RecordConditionSeams conditions = engine::GetRecordConditionSeams();
  conditions.opcodes_of = OpcodesOf;
  conditions.device_path_text = engine::PackageListDevicePathText;
  conditions.variable_of_varstore = VariableOfVarStore;
  engine::SetRecordConditionSeams(conditions);
  engine::SetOptionSuppressedFn(OptionSuppressed);

  engine::TraversalSeams traversal = engine::GetTraversalSeams();
  traversal.storage_of = StorageOf;
  engine::SetTraversalSeams(traversal);

  engine::CallbackSeams callbacks = engine::GetCallbackSeams();
  callbacks.question_of = QuestionOf;
  // A password that the driver hands back is stored as the password variables hold it, never in the clear.
  callbacks.encode_password = [](std::u16string_view text, uint16_t width) {
    return engine::EncodePasswordCopy(text, width);
  };
  callbacks.finish_package_updates = [] {
    engine::FormParser* parser = engine::GetFormParser();
    return parser ? parser->FinishPackageListUpdates() : Status::kSuccess;
  };
  engine::SetCallbackSeams(callbacks);

  // The drivers' forms close with the driver: each interactive question hears FORM_CLOSE.
  engine::BrowserSeams startup = engine::GetBrowserSeams();
  startup.run_form_close_callbacks = [] { engine::RunFormCallbacks(engine::EngineCallbackAction::kFormClose); };
  engine::SetBrowserSeams(startup);

  engine::ConnectStoreToExpressions();
}

}  // namespace kova::driver
