#include "engine/expr/control_condition.h"

#include <algorithm>
#include <vector>

#include "engine/ifr/form_package.h"
#include "engine/ifr/ifr_opcodes.h"

namespace kova::engine {
namespace {

using namespace ifr_expr;

// The opcode at `offset` when it lies whole within the package.
const uint8_t* OpcodeAt(ByteView package, size_t offset) {
  if (offset + 2 > package.size()) return nullptr;
  const uint8_t* op = package.data() + offset;
  if (OpLength(op) < 2 || offset + OpLength(op) > package.size()) return nullptr;
  return op;
}

ControlCondition ByStaticAccess(StaticAccess access, uint8_t level) {
  if (level != kUserAccessLevel) return ControlCondition::kNormal;
  if (access == StaticAccess::kGrayedForUser) return ControlCondition::kGrayedOut;
  if (access == StaticAccess::kSuppressedForUser) return ControlCondition::kSuppressed;
  return ControlCondition::kNormal;
}

ControlCondition KindOf(uint8_t opcode) {
  switch (opcode) {
    case kSuppressIf:
    case kDisableIf:
      return ControlCondition::kSuppressed;
    case kGrayOutIf:
      return ControlCondition::kGrayedOut;
    case kInconsistentIf:
      return ControlCondition::kInconsistent;
    case kNoSubmitIf:
      return ControlCondition::kNoSubmit;
    default:
      return ControlCondition::kNormal;
  }
}

// The READ expression puts its value into the question; WRITE and DEFAULT/VALUE expressions run for what they do
// to storage, and their values are dropped.
void RunStorageExpressions(const ConditionQuery& query, ExpressionHost& host) {
  size_t offset = static_cast<size_t>(query.question - query.package.data());
  size_t depth = 0;
  do {
    const uint8_t* op = OpcodeAt(query.package, offset);
    if (op == nullptr) return;
    const ByteView here = query.package.subspan(offset);
    if (op[0] == kRead || op[0] == kWrite) {
      const IfrValue value = EvaluateQuestionExpression(here, query.context, host);
      if (op[0] == kRead && value.type != IfrType::kNoValue)
        (void)host.WriteQuestion(query.context.question_id, query.context.page_index, value);
      const size_t span = OpcodeSpan(here);
      if (span == 0) return;
      offset += span;
      continue;
    }
    if (op[0] == kDefault && OpHasScope(op)) {
      const uint8_t* next = OpcodeAt(query.package, offset + OpLength(op));
      if (next != nullptr && next[0] == kValue)
        (void)EvaluateQuestionExpression(query.package.subspan(offset + OpLength(op)), query.context, host);
      const size_t span = OpcodeSpan(here);
      if (span == 0) return;
      offset += span;
      continue;
    }
    if (op[0] == kEnd) {
      if (depth > 0) --depth;
    } else if (OpHasScope(op)) {
      ++depth;
    }
    offset += OpLength(op);
  } while (depth > 0);
}

// Judges the question by the condition scopes still open at its opcode; an inner suppression wins over an outer
// gray-out, and an outer suppression over everything inside it.
ControlCondition WalkConditions(const ConditionQuery& query, ExpressionHost& host) {
  // The result of each scope entered on the way to the question (kNormal for scopes that are not conditions).
  std::vector<ControlCondition> levels;
  size_t offset = static_cast<size_t>(query.first_condition - query.package.data());
  bool first = true;
  for (const uint8_t* op = OpcodeAt(query.package, offset); op != nullptr && op != query.question;
       op = OpcodeAt(query.package, offset), first = false) {
    const ByteView here = query.package.subspan(offset);
    const ControlCondition kind = KindOf(op[0]);
    const bool is_check = kind == ControlCondition::kInconsistent || kind == ControlCondition::kNoSubmit;
    if (is_check && query.check != nullptr && op != query.check) {
      // Another check of the question: not the one being judged.
      const size_t span = OpcodeSpan(here);
      if (span == 0) break;
      offset += span;
    } else if (kind != ControlCondition::kNormal) {
      const ExpressionResult result = EvaluateExpression(here, query.context, host);
      // A condition that cannot be evaluated counts as false.
      const bool holds = IsOk(result.status) && (result.value.number & 0xFF) != 0;
      if (is_check) return holds ? kind : ControlCondition::kNormal;
      if (first && holds && kind == ControlCondition::kSuppressed) return kind;
      if (OpHasScope(op)) levels.push_back(holds ? kind : ControlCondition::kNormal);
      offset += std::max<size_t>(result.consumed, OpLength(op));
    } else if (op[0] == kEnd) {
      if (!levels.empty()) levels.pop_back();
      offset += OpLength(op);
    } else if (OpHasScope(op)) {
      const size_t span = OpcodeSpan(here);
      if (span == 0) break;
      // A check record has no question of its own: the walk makes for its check.
      const uint8_t* target = query.question != nullptr ? query.question : query.check;
      const bool holds_question = target > op && target < op + span;
      if (holds_question || op[0] == ifr::kForm || op[0] == ifr::kFormMap) {
        levels.push_back(ControlCondition::kNormal);
        offset += OpLength(op);
      } else {
        offset += span;
      }
    } else {
      offset += OpLength(op);
    }
  }
  ControlCondition combined = ControlCondition::kNormal;
  for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
    if (combined == ControlCondition::kNormal ||
        (combined == ControlCondition::kGrayedOut && *level != ControlCondition::kNormal))
      combined = *level;
  }
  return combined;
}

bool Contains(ByteView package, const uint8_t* op) {
  return op != nullptr && op >= package.data() && op < package.data() + package.size();
}

}  // namespace

ControlCondition GetControlCondition(const ConditionQuery& query, ExpressionHost& host) {
  if (query.has_storage_expressions && Contains(query.package, query.question)) RunStorageExpressions(query, host);
  if (!Contains(query.package, query.first_condition)) return ByStaticAccess(query.access, query.access_level);
  const ControlCondition result = WalkConditions(query, host);
  if (query.access == StaticAccess::kNone) return result;
  // "Always normal" decides alone. The grayed and suppressed settings are the user's: at another level the form's own
  // conditions stand, and a question that the form suppresses stays suppressed for the user too.
  if (query.access == StaticAccess::kAlwaysNormal) return ControlCondition::kNormal;
  if (query.access_level != kUserAccessLevel) return result;
  if (result == ControlCondition::kSuppressed) return result;
  return ByStaticAccess(query.access, query.access_level);
}

namespace {
bool ShowFirstFiring(std::span<const ConditionCheck> checks, ControlCondition fires, uint16_t title,
                     ExpressionHost& host, ShowCheckMessageFn show) {
  for (const auto& check : checks) {
    if (GetControlCondition(check.query, host) != fires) continue;
    if (show != nullptr && show(title, check)) return true;
  }
  return false;
}
}  // namespace

bool CheckInconsistentIf(std::span<const ConditionCheck> checks, ExpressionHost& host, ShowCheckMessageFn show) {
  return ShowFirstFiring(checks, ControlCondition::kInconsistent, kInconsistencyTitleString, host, show);
}

bool CheckNoSubmitIf(std::span<const ConditionCheck> checks, ExpressionHost& host, ShowCheckMessageFn show) {
  return ShowFirstFiring(checks, ControlCondition::kNoSubmit, kSubmitErrorTitleString, host, show);
}

std::optional<Bytes> EvaluateDefaultValueExpression(ByteView package, const uint8_t* question,
                                                    const ExpressionContext& context, uint16_t storage_width,
                                                    ExpressionHost& host) {
  if (!Contains(package, question)) return std::nullopt;
  size_t offset = static_cast<size_t>(question - package.data());
  const size_t scope = OpcodeSpan(package.subspan(offset));
  if (scope == 0) return std::nullopt;
  // Only the question's own scope is searched: a DEFAULT after its END belongs to another question.
  const size_t end = offset + scope;
  for (const uint8_t* op = OpcodeAt(package, offset); op != nullptr && offset < end; op = OpcodeAt(package, offset)) {
    if (op[0] == kDefault) {
      if (!OpHasScope(op)) return std::nullopt;
      const ExpressionResult result =
          EvaluateExpression(package.subspan(offset + OpLength(op), end - offset - OpLength(op)), context, host);
      if (IsError(result.status)) return std::nullopt;
      Bytes bytes = IfrValueToBytes(result.value, storage_width);
      if (bytes.empty()) return std::nullopt;
      return bytes;
    }
    offset += OpLength(op);
  }
  return std::nullopt;
}

}  // namespace kova::engine
