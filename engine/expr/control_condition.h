#pragma once
// Whether a question is shown normally, suppressed or grayed out, and whether one of its inconsistent-if or
// no-submit-if checks fires; and the default that a question's DEFAULT scope computes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/bytes.h"
#include "engine/expr/expression.h"

namespace kova::engine {

enum class ControlCondition : uint8_t {
  kNormal = 0,
  kSuppressed = 1,
  kGrayedOut = 3,
  kInconsistent = 4,
  kNoSubmit = 5,
};

// The static access setting of a record (bits 1-2 of its flags).
enum class StaticAccess : uint8_t { kNone = 0, kAlwaysNormal = 1, kGrayedForUser = 2, kSuppressedForUser = 3 };

// The access level that the password prompt granted: 1 is the user's.
inline constexpr uint8_t kUserAccessLevel = 1;

// One question as the condition walk sees it; pointers lie inside `package`.
struct ConditionQuery {
  ByteView package;                          // the form package's opcodes
  const uint8_t* first_condition = nullptr;  // the outermost condition that encloses the question, or its own check
  const uint8_t* question = nullptr;         // its question opcode; null for a record without one
  ExpressionContext context;
  StaticAccess access = StaticAccess::kNone;
  bool has_storage_expressions = false;  // READ, WRITE or DEFAULT/VALUE in the question's scope
  uint8_t access_level = 0;
  // For a check that lies inside another condition of its question: the check's own opcode. The walk from the
  // enclosing condition judges that check alone and passes the others by.
  const uint8_t* check = nullptr;
};

ControlCondition GetControlCondition(const ConditionQuery& query, ExpressionHost& host);

// A check of a page (an inconsistent-if or no-submit-if record) and the text to show when it fires.
struct ConditionCheck {
  ConditionQuery query;
  uint16_t error_string_id = 0;
};

// Shows the message box of a fired check: its error string under the engine's title. False when no box could be
// shown.
using ShowCheckMessageFn = bool (*)(uint16_t title_string_id, const ConditionCheck& check);

inline constexpr uint16_t kInconsistencyTitleString = 76;  // "Inconsistency error"
inline constexpr uint16_t kSubmitErrorTitleString = 77;    // "Submit error"

// The first inconsistent-if of the checks that fires is shown; true when a message was shown.
bool CheckInconsistentIf(std::span<const ConditionCheck> checks, ExpressionHost& host, ShowCheckMessageFn show);
// The same for no-submit-if checks: a save must not go on when this is true.
bool CheckNoSubmitIf(std::span<const ConditionCheck> checks, ExpressionHost& host, ShowCheckMessageFn show);

// The default that the question's first DEFAULT scope computes with a VALUE expression, as stored bytes of the
// question's width (`storage_width` for buffer types); nothing when the question has no such default or it does not
// evaluate.
std::optional<Bytes> EvaluateDefaultValueExpression(ByteView package, const uint8_t* question,
                                                    const ExpressionContext& context, uint16_t storage_width,
                                                    ExpressionHost& host);

}  // namespace kova::engine
