#pragma once
// A form parser over setup data whose tables are all empty, for programs that feed it form packages of their own
// (the form fuzzer, the parse figure): it builds its root page alone, and the condition evaluator and the page
// traversal find opcodes, varstores and storage through the parser that runs now.

#include <iterator>
#include <optional>

#include "common/bytes.h"
#include "engine/expr/page_traversal.h"
#include "engine/expr/record_conditions.h"
#include "engine/forms/form_parser.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/tables/engine_tables.h"

namespace kova::engine::test {

// The parser that the seams below ask; set it around each parse.
inline FormParser* RunningParser = nullptr;

// The engine's tables made from setup data with every table empty, installed once.
inline EngineTables& EmptyEngineTables() {
  static EngineTables* tables = [] {
    Bytes blob(96, 0);
    const uint32_t offsets[] = {68, 80, 84, 84, 88, 88, 92};
    for (size_t i = 0; i < std::size(offsets); ++i) StoreUnaligned(blob.data() + 40 + 4 * i, offsets[i]);
    auto parsed = EngineTables::Parse(blob);
    SetEngineTables(std::move(*parsed));
    return GetEngineTables();
  }();
  return *tables;
}

// Condition seams that find a record's opcodes and varstores through the running parser; the caller adds how
// values and texts are read.
inline RecordConditionSeams ParserConditionSeams() {
  RecordConditionSeams seams;
  seams.opcodes_of = [](const ControlRecord& control) -> std::optional<RecordOpcodes> {
    const auto bytes = RunningParser->OpcodeBytesOf(control);
    if (!bytes) return std::nullopt;
    return RecordOpcodes{*bytes, control.question, control.condition};
  };
  seams.variable_of_varstore = [](const ControlRecord& control, uint16_t varstore_id) {
    return RunningParser->FindVariableByVarStoreId(varstore_id, control);
  };
  return seams;
}

// The page traversal reads each question's storage from its own record.
inline void ConnectTraversalStorage() {
  TraversalSeams traversal = GetTraversalSeams();
  traversal.storage_of = [](const ControlRecord& control) -> std::optional<QuestionStorage> {
    if (!control.question) return std::nullopt;
    return QuestionStorage{control.variable_index, IfrVarOffset(control), IfrStorageWidth(control.question)};
  };
  SetTraversalSeams(traversal);
}

}  // namespace kova::engine::test
