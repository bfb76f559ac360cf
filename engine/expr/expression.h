#pragma once
// The IFR expression evaluator. `EvaluateExpression` runs the expression of a condition or VALUE opcode and says how
// many bytes of opcodes it used; `EvaluateQuestionExpression` runs the expression of a question's READ, WRITE or
// VALUE scope, which may also read and write storage (GET, SET) and map values (MAP). Both read the opcodes within
// the bytes they are given and refuse an opcode that is cut short.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/result.h"
#include "engine/expr/ifr_value.h"
#include "platform/efi/base.h"

namespace kova::engine {

namespace ifr_expr {
inline constexpr uint8_t kSuppressIf = 0x0A;
inline constexpr uint8_t kNoSubmitIf = 0x10;
inline constexpr uint8_t kInconsistentIf = 0x11;
inline constexpr uint8_t kEqIdVal = 0x12;
inline constexpr uint8_t kEqIdId = 0x13;
inline constexpr uint8_t kEqIdValList = 0x14;
inline constexpr uint8_t kAnd = 0x15;
inline constexpr uint8_t kOr = 0x16;
inline constexpr uint8_t kNot = 0x17;
inline constexpr uint8_t kRule = 0x18;
inline constexpr uint8_t kGrayOutIf = 0x19;
inline constexpr uint8_t kDisableIf = 0x1E;
inline constexpr uint8_t kToLower = 0x20;
inline constexpr uint8_t kToUpper = 0x21;
inline constexpr uint8_t kMap = 0x22;
inline constexpr uint8_t kVersion = 0x28;
inline constexpr uint8_t kEnd = 0x29;
inline constexpr uint8_t kMatch = 0x2A;
inline constexpr uint8_t kGet = 0x2B;
inline constexpr uint8_t kSet = 0x2C;
inline constexpr uint8_t kRead = 0x2D;
inline constexpr uint8_t kWrite = 0x2E;
inline constexpr uint8_t kEqual = 0x2F;
inline constexpr uint8_t kNotEqual = 0x30;
inline constexpr uint8_t kGreaterThan = 0x31;
inline constexpr uint8_t kGreaterEqual = 0x32;
inline constexpr uint8_t kLessThan = 0x33;
inline constexpr uint8_t kLessEqual = 0x34;
inline constexpr uint8_t kBitwiseAnd = 0x35;
inline constexpr uint8_t kBitwiseOr = 0x36;
inline constexpr uint8_t kBitwiseNot = 0x37;
inline constexpr uint8_t kShiftLeft = 0x38;
inline constexpr uint8_t kShiftRight = 0x39;
inline constexpr uint8_t kAdd = 0x3A;
inline constexpr uint8_t kSubtract = 0x3B;
inline constexpr uint8_t kMultiply = 0x3C;
inline constexpr uint8_t kDivide = 0x3D;
inline constexpr uint8_t kModulo = 0x3E;
inline constexpr uint8_t kRuleRef = 0x3F;
inline constexpr uint8_t kQuestionRef1 = 0x40;
inline constexpr uint8_t kQuestionRef2 = 0x41;
inline constexpr uint8_t kUint8 = 0x42;
inline constexpr uint8_t kUint16 = 0x43;
inline constexpr uint8_t kUint32 = 0x44;
inline constexpr uint8_t kUint64 = 0x45;
inline constexpr uint8_t kTrue = 0x46;
inline constexpr uint8_t kFalse = 0x47;
inline constexpr uint8_t kToUint = 0x48;
inline constexpr uint8_t kToString = 0x49;
inline constexpr uint8_t kToBoolean = 0x4A;
inline constexpr uint8_t kMid = 0x4B;
inline constexpr uint8_t kFind = 0x4C;
inline constexpr uint8_t kToken = 0x4D;
inline constexpr uint8_t kStringRef1 = 0x4E;
inline constexpr uint8_t kStringRef2 = 0x4F;
inline constexpr uint8_t kConditional = 0x50;
inline constexpr uint8_t kQuestionRef3 = 0x51;
inline constexpr uint8_t kZero = 0x52;
inline constexpr uint8_t kOne = 0x53;
inline constexpr uint8_t kOnes = 0x54;
inline constexpr uint8_t kUndefined = 0x55;
inline constexpr uint8_t kLength = 0x56;
inline constexpr uint8_t kDup = 0x57;
inline constexpr uint8_t kThis = 0x58;
inline constexpr uint8_t kSpan = 0x59;
inline constexpr uint8_t kValue = 0x5A;
inline constexpr uint8_t kDefault = 0x5B;
inline constexpr uint8_t kCatenate = 0x5E;
}  // namespace ifr_expr

inline constexpr uint16_t kIfrVersion = 0x0231;

// Where an expression's questions, strings, rules and storage live: the engine's tables and variable cache for the
// driver, a small fake for the tests.
class ExpressionHost {
 public:
  virtual ~ExpressionHost() = default;

  // The value of a question, seen from a page. `conditional` is the NO_SUBMIT_IF or INCONSISTENT_IF opcode being
  // evaluated (null otherwise), which picks the right record among those that share a question id. An unknown
  // question is EFI_NOT_FOUND.
  virtual Result<IfrValue> ReadQuestion(uint16_t question_id, uint32_t page_index, const uint8_t* conditional) = 0;
  virtual Status WriteQuestion(uint16_t question_id, uint32_t page_index, const IfrValue& value) = 0;
  // The value of the expression's own question (THIS).
  virtual Result<IfrValue> ReadThisQuestion(uint16_t question_id, uint32_t page_index, const uint8_t* conditional) {
    return ReadQuestion(question_id, page_index, conditional);
  }
  // A text of the expression's package list; nothing when the id has none.
  virtual std::optional<std::u16string> FetchString(uint16_t string_id) = 0;
  // The expression of a rule on the page: the opcodes after the RULE header, up to the end of the package.
  virtual std::optional<ByteView> FindRule(uint8_t rule_id, uint32_t page_index) = 0;
  // The page of the current list whose form set has the GUID.
  virtual std::optional<uint32_t> FindPageByFormSetGuid(const efi::Guid& guid) = 0;
  // The top-level pages whose package list's device path reads as the text.
  virtual std::vector<uint32_t> FindPagesByDevicePath(std::u16string_view text) = 0;
  // GET and SET: bytes of a varstore of the expression's form set.
  virtual Result<uint64_t> ReadStorage(uint16_t varstore_id, uint16_t offset, uint16_t width) = 0;
  virtual Status WriteStorage(uint16_t varstore_id, uint16_t offset, uint16_t width, uint64_t value) = 0;

  // Case changes and pattern matching of texts; the driver hands these to the firmware's collation service.
  virtual std::u16string ToLower(std::u16string_view text);
  virtual std::u16string ToUpper(std::u16string_view text);
  // '*' any run, '?' any one character, [a-z] a set; case-insensitive for A-Z.
  virtual bool MetaiMatch(std::u16string_view text, std::u16string_view pattern);
};

// The question that an expression belongs to, and its page.
struct ExpressionContext {
  uint16_t question_id = 0;
  uint32_t page_index = 0;
};

struct ExpressionResult {
  Status status = Status::kSuccess;
  IfrValue value;
  // From the opening opcode to the first opcode after the expression; 0 when nothing was evaluated. Also set when
  // the evaluation failed, to the offset reached.
  size_t consumed = 0;
};

// `ops` starts at the opening opcode (SUPPRESS_IF, NO_SUBMIT_IF, INCONSISTENT_IF, GRAY_OUT_IF, DISABLE_IF or VALUE)
// and runs to the end of the package. Any other opener gives success, an undefined value and nothing consumed.
ExpressionResult EvaluateExpression(ByteView ops, const ExpressionContext& context, ExpressionHost& host);

// `ops` starts at a READ, WRITE or VALUE opcode (or at a single expression opcode). The top value, or the no-value
// type when the expression left none or failed.
IfrValue EvaluateQuestionExpression(ByteView ops, const ExpressionContext& context, ExpressionHost& host);

// The length of a condition opcode (SUPPRESS_IF, NO_SUBMIT_IF, INCONSISTENT_IF, GRAY_OUT_IF, DISABLE_IF) with its
// whole scope, END included; 0 for any other opcode or when the scope does not close within the bytes.
size_t GetScopeSize(ByteView ops);

// The length of the opcode at the start of `ops` with its scope, when it has one; 0 when it does not fit.
size_t OpcodeSpan(ByteView ops);

// Less than, equal to or greater than zero; nothing when the values cannot be compared. Numbers compare unsigned.
std::optional<int> CompareIfrValues(const IfrValue& left, const IfrValue& right, ExpressionHost* host);

// The value as stored bytes: the type's width (2 for a string id), `buffer_width` for a buffer type; empty for an
// undefined value.
Bytes IfrValueToBytes(const IfrValue& value, uint16_t buffer_width);

}  // namespace kova::engine
