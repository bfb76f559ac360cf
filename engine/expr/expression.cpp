#include "engine/expr/expression.h"

#include <algorithm>
#include <cstring>

#include "engine/ifr/form_package.h"
#include "engine/ifr/ifr_opcodes.h"

namespace kova::engine {
namespace {

using namespace ifr_expr;

// Rules may refer to rules; a cycle stops here.
constexpr int kMaxRuleDepth = 8;

bool IsConditionOpener(uint8_t opcode) {
  return opcode == kSuppressIf || opcode == kNoSubmitIf || opcode == kInconsistentIf || opcode == kGrayOutIf ||
         opcode == kDisableIf;
}

// The fields that each operator reads lie within the first `MinimumLength` bytes of its opcode.
size_t MinimumLength(uint8_t opcode) {
  switch (opcode) {
    case kEqIdVal:
    case kEqIdId:
    case kEqIdValList:
      return 6;
    case kUint8:
    case kRuleRef:
    case kToString:
    case kFind:
    case kSpan:
      return 3;
    case kUint16:
    case kQuestionRef1:
    case kStringRef1:
      return 4;
    case kUint32:
      return 6;
    case kUint64:
      return 10;
    case kGet:
    case kSet:
      return 7;
    default:
      return 2;
  }
}

std::u16string DecimalText(int64_t signed_value) {
  const bool negative = signed_value < 0;
  uint64_t value = negative ? 0 - static_cast<uint64_t>(signed_value) : static_cast<uint64_t>(signed_value);
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value != 0);
  if (negative) digits.insert(digits.begin(), u'-');
  return digits;
}

std::u16string HexText(uint64_t value, bool upper) {
  const char16_t* digits = upper ? u"0123456789ABCDEF" : u"0123456789abcdef";
  std::u16string text;
  do {
    text.insert(text.begin(), digits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return text;
}

std::u16string AsciiUpper(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return out;
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

class Evaluator {
 public:
  Evaluator(const ExpressionContext& context, ExpressionHost& host, const uint8_t* conditional, int rule_depth)
      : context_(context), host_(host), conditional_(conditional), rule_depth_(rule_depth) {}

  // Runs operators from `ops` until the first opcode that is none (END among them); `offset` ends at that opcode.
  Status RunOperators(ByteView ops, size_t& offset) {
    while (offset + 2 <= ops.size()) {
      const uint8_t* op = ops.data() + offset;
      const size_t length = OpLength(op);
      if (!IsOperator(op[0])) return Status::kSuccess;
      if (length < MinimumLength(op[0]) || offset + length > ops.size()) return Status::kInvalidParameter;
      KOVA_TRY(Apply(op));
      if (ended_) return Status::kSuccess;
      offset += length;
    }
    return Status::kSuccess;
  }

  // The value that an expression leaves: exactly one.
  Result<IfrValue> TakeResult() {
    if (stack_.empty()) return Status::kAccessDenied;
    if (stack_.size() > 1) return Status::kInvalidParameter;
    IfrValue value = std::move(stack_.back());
    stack_.clear();
    return value;
  }

  std::vector<IfrValue>& stack() { return stack_; }

  static bool IsOperator(uint8_t opcode) {
    switch (opcode) {
      case kEqIdVal:
      case kEqIdId:
      case kEqIdValList:
      case kAnd:
      case kOr:
      case kNot:
      case kToLower:
      case kToUpper:
      case kVersion:
      case kMatch:
      case kRuleRef:
      case kQuestionRef1:
      case kQuestionRef2:
      case kUint8:
      case kUint16:
      case kUint32:
      case kUint64:
      case kTrue:
      case kFalse:
      case kToUint:
      case kToString:
      case kToBoolean:
      case kMid:
      case kFind:
      case kToken:
      case kStringRef1:
      case kStringRef2:
      case kConditional:
      case kQuestionRef3:
      case kZero:
      case kOne:
      case kOnes:
      case kUndefined:
      case kLength:
      case kDup:
      case kThis:
      case kSpan:
      case kCatenate:
        return true;
      default:
        return opcode >= kEqual && opcode <= kModulo;
    }
  }

  Status Apply(const uint8_t* op) {
    const uint8_t opcode = op[0];
    switch (opcode) {
      case kEqIdVal: {
        auto value = Question(LoadUnaligned<uint16_t>(op + 2), context_.page_index);
        if (!value) return value.status();
        return Push(IfrValue::Boolean(value->number == LoadUnaligned<uint16_t>(op + 4)));
      }
      case kEqIdId: {
        auto left = Question(LoadUnaligned<uint16_t>(op + 2), context_.page_index);
        if (!left) return left.status();
        auto right = Question(LoadUnaligned<uint16_t>(op + 4), context_.page_index);
        if (!right) return right.status();
        const auto order = CompareIfrValues(*left, *right, &host_);
        if (!order) return Status::kInvalidParameter;
        return Push(IfrValue::Boolean(*order == 0));
      }
      case kEqIdValList: {
        auto value = Question(LoadUnaligned<uint16_t>(op + 2), context_.page_index);
        if (!value) return value.status();
        const size_t count = LoadUnaligned<uint16_t>(op + ifr::kEqIdValListCountField);
        const uint8_t* values = op + ifr::kEqIdValListValuesField;
        if (ifr::kEqIdValListValuesField + sizeof(uint16_t) * count > OpLength(op)) return Status::kInvalidParameter;
        bool found = false;
        for (size_t i = 0; i < count && !found; ++i)
          found = (value->number & 0xFFFF) == LoadUnaligned<uint16_t>(values + sizeof(uint16_t) * i);
        return Push(IfrValue::Boolean(found));
      }
      case kAnd:
      case kOr: {
        IfrValue right, left;
        KOVA_TRY(Pop(right));
        KOVA_TRY(Pop(left));
        if (left.type != IfrType::kBoolean || right.type != IfrType::kBoolean) return Status::kInvalidParameter;
        const bool both = left.number && right.number, either = left.number || right.number;
        return Push(IfrValue::Boolean(opcode == kAnd ? both : either));
      }
      case kNot: {
        IfrValue value;
        KOVA_TRY(Pop(value));
        if (value.type != IfrType::kBoolean) return Status::kInvalidParameter;
        return Push(IfrValue::Boolean(value.number == 0));
      }
      case kToLower:
      case kToUpper: {
        IfrValue value;
        KOVA_TRY(Pop(value));
        if (!value.is_string()) return Status::kUnsupported;
        auto text = TextOf(value);
        if (!text) return Status::kNotFound;
        return Push(IfrValue::Text(opcode == kToLower ? host_.ToLower(*text) : host_.ToUpper(*text)));
      }
      case kVersion:
        return Push(IfrValue::Number(IfrType::kU16, kIfrVersion));
      case kMatch: {
        IfrValue first, second;
        KOVA_TRY(Pop(first));
        KOVA_TRY(Pop(second));
        auto text = StringOperand(first), pattern = StringOperand(second);
        if (!text) return text.status();
        if (!pattern) return pattern.status();
        return Push(IfrValue::Boolean(host_.MetaiMatch(*text, *pattern)));
      }
      case kBitwiseNot: {
        IfrValue value;
        KOVA_TRY(Pop(value));
        if (!value.is_number()) return Status::kInvalidParameter;
        return Push(IfrValue::U64(~value.number));
      }
      case kRuleRef:
        return RuleValue(op[2]);
      case kQuestionRef1: {
        auto value = Question(LoadUnaligned<uint16_t>(op + 2), context_.page_index);
        if (!value) return value.status();
        return Push(std::move(*value));
      }
      case kQuestionRef2: {
        auto id = PopId();
        if (!id) return id.status();
        auto value = Question(*id, context_.page_index);
        if (!value) return value.status();
        return Push(std::move(*value));
      }
      case kQuestionRef3:
        return QuestionRef3(op);
      case kUint8:
        return Push(IfrValue::Number(IfrType::kU8, op[2]));
      case kUint16:
        return Push(IfrValue::Number(IfrType::kU16, LoadUnaligned<uint16_t>(op + 2)));
      case kUint32:
        return Push(IfrValue::Number(IfrType::kU32, LoadUnaligned<uint32_t>(op + 2)));
      case kUint64:
        return Push(IfrValue::Number(IfrType::kU64, LoadUnaligned<uint64_t>(op + 2)));
      case kTrue:
      case kFalse:
        return Push(IfrValue::Boolean(opcode == kTrue));
      case kToUint:
        return ToUint();
      case kToString:
        return ToString(op[2]);
      case kToBoolean:
        return ToBoolean();
      case kMid:
        return Mid();
      case kFind:
        return Find(op[2]);
      case kToken:
        return Token();
      case kSpan:
        return Span(op[2]);
      case kCatenate: {
        IfrValue first, second;
        KOVA_TRY(Pop(first));
        KOVA_TRY(Pop(second));
        auto tail = StringOperand(first), head = StringOperand(second);
        if (!tail) return tail.status();
        if (!head) return head.status();
        return Push(IfrValue::Text(*head + *tail));
      }
      case kStringRef1:
        return Push(IfrValue::StringId(LoadUnaligned<uint16_t>(op + 2)));
      case kStringRef2: {
        auto id = PopId();
        if (!id) return id.status();
        if (host_.FetchString(*id)) return Push(IfrValue::StringId(*id));
        return Push(IfrValue::Text(u""));
      }
      case kConditional: {
        IfrValue first, second, condition;
        KOVA_TRY(Pop(first));
        KOVA_TRY(Pop(second));
        KOVA_TRY(Pop(condition));
        if (condition.type != IfrType::kBoolean) return Status::kInvalidParameter;
        return Push(condition.number ? std::move(first) : std::move(second));
      }
      case kZero:
      case kOne:
        return Push(IfrValue::Number(IfrType::kU8, opcode == kOne ? 1 : 0));
      case kOnes:
        return Push(IfrValue::U64(~uint64_t{0}));
      case kUndefined:
        return Push(IfrValue::Undefined());
      case kLength: {
        IfrValue value;
        KOVA_TRY(Pop(value));
        if (!value.is_string()) return Status::kInvalidParameter;
        auto text = TextOf(value);
        if (!text) return Status::kNotFound;
        return Push(IfrValue::U64(text->size()));
      }
      case kDup: {
        IfrValue value;
        KOVA_TRY(Pop(value));
        KOVA_TRY(Push(value));
        return Push(std::move(value));
      }
      case kThis: {
        auto value = host_.ReadThisQuestion(context_.question_id, context_.page_index, conditional_);
        if (!value) return value.status();
        return Push(std::move(*value));
      }
      default:
        if (opcode >= kEqual && opcode <= kLessEqual) return Compare(opcode);
        return Arithmetic(opcode);
    }
  }

  Status Push(IfrValue value) {
    stack_.push_back(std::move(value));
    return Status::kSuccess;
  }
  Status Pop(IfrValue& out) {
    if (stack_.empty()) return Status::kAccessDenied;
    out = std::move(stack_.back());
    stack_.pop_back();
    return Status::kSuccess;
  }

 private:
  Result<IfrValue> Question(uint16_t id, uint32_t page) {
    auto value = host_.ReadQuestion(id, page, conditional_);
    if (!value && value.status() == Status::kNotFound) return Status::kNotFound;
    return value;
  }

  // A question id taken from the stack: an integer of at most 0xFFFF.
  Result<uint16_t> PopId() {
    IfrValue value;
    KOVA_TRY(Pop(value));
    if (!value.is_integer() || value.number > 0xFFFF) return Status::kNotFound;
    return static_cast<uint16_t>(value.number);
  }

  Result<uint64_t> PopInteger() {
    IfrValue value;
    KOVA_TRY(Pop(value));
    if (!value.is_integer()) return Status::kUnsupported;
    return value.number;
  }

  std::optional<std::u16string> TextOf(const IfrValue& value) {
    if (value.text) return value.text;
    return host_.FetchString(value.string_id());
  }

  // A string operand: another type is EFI_UNSUPPORTED, an unreadable string EFI_NOT_FOUND.
  Result<std::u16string> StringOperand(const IfrValue& value) {
    if (!value.is_string()) return Status::kUnsupported;
    auto text = TextOf(value);
    if (!text) return Status::kNotFound;
    return std::move(*text);
  }

  Result<std::u16string> PopString() {
    IfrValue value;
    KOVA_TRY(Pop(value));
    return StringOperand(value);
  }

  Status Compare(uint8_t opcode) {
    IfrValue right, left;
    KOVA_TRY(Pop(right));
    const auto comparable = [](const IfrValue& v) { return v.type <= IfrType::kBoolean || v.is_string(); };
    if (!comparable(right)) return Status::kInvalidParameter;
    KOVA_TRY(Pop(left));
    const auto order = CompareIfrValues(left, right, &host_);
    if (!order) return Status::kInvalidParameter;
    const int r = *order;
    bool result = false;
    switch (opcode) {
      case kEqual:
        result = r == 0;
        break;
      case kNotEqual:
        result = r != 0;
        break;
      case kGreaterThan:
        result = r > 0;
        break;
      case kGreaterEqual:
        result = r >= 0;
        break;
      case kLessThan:
        result = r < 0;
        break;
      default:
        result = r <= 0;
        break;
    }
    return Push(IfrValue::Boolean(result));
  }

  Status Arithmetic(uint8_t opcode) {
    IfrValue right, left;
    KOVA_TRY(Pop(right));
    KOVA_TRY(Pop(left));
    if (!left.is_number() || !right.is_number()) return Status::kInvalidParameter;
    const uint64_t a = left.number, b = right.number;
    const uint64_t low = b & 0xFFFFFFFF;
    uint64_t result = 0;
    switch (opcode) {
      case kBitwiseAnd:
        result = a & b;
        break;
      case kBitwiseOr:
        result = a | b;
        break;
      case kShiftLeft:
        result = a << (b % 64);
        break;
      case kShiftRight:
        result = a >> (b % 64);
        break;
      case kAdd:
        result = a + b;
        break;
      case kSubtract:
        result = a - b;
        break;
      case kMultiply:
        result = a * low;
        break;
      case kDivide:
      case kModulo:
        // A zero divisor makes the expression fail, and so its condition false.
        if (low == 0) return Status::kInvalidParameter;
        result = opcode == kDivide ? a / low : a % low;
        break;
      default:
        return Status::kInvalidParameter;
    }
    return Push(IfrValue::U64(result));
  }

  Status RuleValue(uint8_t rule_id) {
    if (rule_depth_ >= kMaxRuleDepth) return Status::kInvalidParameter;
    const auto rule = host_.FindRule(rule_id, context_.page_index);
    if (!rule) return Status::kNotFound;
    Evaluator inner(context_, host_, conditional_, rule_depth_ + 1);
    size_t offset = 0;
    KOVA_TRY(inner.RunOperators(*rule, offset));
    auto value = inner.TakeResult();
    if (!value) return value.status();
    return Push(std::move(*value));
  }

  Status QuestionRef3(const uint8_t* op) {
    auto id = PopId();
    if (!id) return id.status();
    const size_t length = OpLength(op);
    uint32_t page = context_.page_index;
    efi::Guid guid{};
    if (length >= 20) std::memcpy(&guid, op + 4, sizeof(guid));
    const uint16_t path_id = length >= 4 ? LoadUnaligned<uint16_t>(op + 2) : 0;
    if (length >= 20 && guid != efi::Guid{}) {
      if (const auto found = host_.FindPageByFormSetGuid(guid)) page = *found;
    } else if (path_id != 0) {
      if (const auto path = host_.FetchString(path_id)) {
        const auto pages = host_.FindPagesByDevicePath(*path);
        // Two package lists with one device path name no single question: the expression ends, undefined.
        if (pages.size() > 1) {
          stack_.clear();
          ended_ = true;
          return Push(IfrValue::Undefined());
        }
        if (pages.size() == 1) page = pages.front();
      }
    }
    auto value = Question(*id, page);
    if (!value) return value.status();
    return Push(std::move(*value));
  }

  Status ToUint() {
    IfrValue value;
    KOVA_TRY(Pop(value));
    if (value.is_number()) return Push(IfrValue::U64(value.number));
    if (!value.is_string()) return Status::kUnsupported;
    auto text = TextOf(value);
    if (!text) return Status::kNotFound;
    const std::u16string upper = AsciiUpper(*text);
    const size_t prefix = upper.find(u"0X");
    uint64_t number = 0;
    if (prefix != std::u16string::npos) {
      for (size_t i = prefix + 2; i < upper.size(); ++i) {
        const int digit = HexDigit(upper[i]);
        if (digit < 0) break;
        number = (number << 4) | static_cast<uint64_t>(digit);
      }
    }
    return Push(IfrValue::U64(number));
  }

  Status ToString(uint8_t format) {
    IfrValue value;
    KOVA_TRY(Pop(value));
    if (value.is_integer()) {
      if (format <= 1) return Push(IfrValue::Text(DecimalText(static_cast<int64_t>(value.number))));
      if (format == 2 || format == 3) return Push(IfrValue::Text(HexText(value.number, format == 3)));
      return Status::kUnsupported;
    }
    if (value.type == IfrType::kBoolean) return Push(IfrValue::Text(value.number ? u"True" : u"False"));
    if (value.is_string()) return Push(std::move(value));
    return Status::kUnsupported;
  }

  Status ToBoolean() {
    IfrValue value;
    KOVA_TRY(Pop(value));
    if (value.is_number()) return Push(IfrValue::Boolean(value.number != 0));
    if (value.is_string()) {
      auto text = TextOf(value);
      if (!text) return Status::kNotFound;
      if (*text == u"true") return Push(IfrValue::Boolean(true));
      if (*text == u"false") return Push(IfrValue::Boolean(false));
      return Push(IfrValue::Undefined());
    }
    if (value.type == IfrType::kUndefined) return Push(IfrValue::Undefined());
    return Status::kInvalidParameter;
  }

  Status Mid() {
    auto length = PopInteger();
    if (!length) return length.status();
    auto position = PopInteger();
    if (!position) return position.status();
    auto text = PopString();
    if (!text) return text.status();
    if (*length == 0 || *position >= text->size()) return Push(IfrValue::Text(u""));
    return Push(IfrValue::Text(text->substr(*position, *length)));
  }

  Status Find(uint8_t format) {
    if (format > 1) return Status::kUnsupported;
    auto start = PopInteger();
    if (!start) return start.status();
    auto needle = PopString();
    if (!needle) return needle.status();
    auto haystack = PopString();
    if (!haystack) return haystack.status();
    if (format == 1) *needle = AsciiUpper(*needle), *haystack = AsciiUpper(*haystack);
    uint64_t result = ~uint64_t{0};
    if (!haystack->empty() && *start < haystack->size()) {
      const size_t at = haystack->find(*needle, *start);
      if (at != std::u16string::npos) result = at;
    }
    return Push(IfrValue::U64(result));
  }

  Status Token() {
    auto index = PopInteger();
    if (!index) return index.status();
    auto delimiter = PopString();
    if (!delimiter) return delimiter.status();
    auto text = PopString();
    if (!text) return text.status();
    size_t start = 0;
    for (uint64_t skipped = 0; skipped < *index; ++skipped) {
      const size_t at = delimiter->empty() ? std::u16string::npos : text->find(*delimiter, start);
      if (at == std::u16string::npos) return Push(IfrValue::Text(u""));
      start = at + delimiter->size();
    }
    const size_t end = delimiter->empty() ? std::u16string::npos : text->find(*delimiter, start);
    return Push(IfrValue::Text(text->substr(start, end == std::u16string::npos ? std::u16string::npos : end - start)));
  }

  Status Span(uint8_t flags) {
    auto start = PopInteger();
    if (!start) return start.status();
    auto ranges = PopString();
    if (!ranges) return ranges.status();
    auto text = PopString();
    if (!text) return text.status();
    if (text->empty() || *start >= text->size()) return Status::kUnsupported;
    const auto inside = [&](char16_t c) {
      for (size_t i = 0; i + 1 < ranges->size(); i += 2)
        if (c >= (*ranges)[i] && c <= (*ranges)[i + 1]) return true;
      return false;
    };
    size_t at = *start;
    while (at < text->size() && inside((*text)[at]) != (flags == 0)) ++at;
    return Push(IfrValue::U64(at));
  }

  const ExpressionContext& context_;
  ExpressionHost& host_;
  const uint8_t* conditional_;
  int rule_depth_;
  bool ended_ = false;
  std::vector<IfrValue> stack_;
};

}  // namespace

uint16_t IfrTypeWidth(IfrType type) {
  switch (type) {
    case IfrType::kU8:
    case IfrType::kBoolean:
      return 1;
    case IfrType::kU16:
    case IfrType::kString:
      return 2;
    case IfrType::kU32:
    case IfrType::kDate:
      return 4;
    case IfrType::kU64:
      return 8;
    case IfrType::kTime:
      return 3;
    default:
      return 0;
  }
}

std::optional<int> CompareIfrValues(const IfrValue& left, const IfrValue& right, ExpressionHost* host) {
  if (left.type > IfrType::kString || right.type > IfrType::kString) return std::nullopt;
  if (!left.is_string() && !right.is_string()) {
    if (left.number == right.number) return 0;
    return left.number > right.number ? 1 : -1;
  }
  if (!left.is_string() || !right.is_string()) return std::nullopt;
  if (!left.text && !right.text) {
    if (left.string_id() == 0 || right.string_id() == 0) return std::nullopt;
    if (left.string_id() == right.string_id()) return 0;
  }
  const auto text_of = [&](const IfrValue& v) -> std::optional<std::u16string> {
    if (v.text) return v.text;
    if (host == nullptr || v.string_id() == 0) return std::nullopt;
    return host->FetchString(v.string_id());
  };
  const auto a = text_of(left), b = text_of(right);
  if (!a || !b) return std::nullopt;
  const size_t n = std::min(a->size(), b->size());
  for (size_t i = 0; i < n; ++i)
    if ((*a)[i] != (*b)[i]) return static_cast<int>((*a)[i]) - static_cast<int>((*b)[i]);
  // A text that ends first is less, as its terminator would be.
  if (a->size() != b->size()) return a->size() < b->size() ? -static_cast<int>((*b)[n]) : static_cast<int>((*a)[n]);
  return 0;
}

size_t OpcodeSpan(ByteView ops) {
  if (ops.size() < 2 || OpLength(ops.data()) < 2 || OpLength(ops.data()) > ops.size()) return 0;
  size_t offset = OpLength(ops.data());
  if (!OpHasScope(ops.data())) return offset;
  size_t depth = 1;
  while (depth > 0) {
    if (offset + 2 > ops.size()) return 0;
    const uint8_t* op = ops.data() + offset;
    const size_t length = OpLength(op);
    if (length < 2 || offset + length > ops.size()) return 0;
    if (op[0] == kEnd) {
      --depth;
    } else if (OpHasScope(op)) {
      ++depth;
    }
    offset += length;
  }
  return offset;
}

size_t GetScopeSize(ByteView ops) {
  if (ops.empty() || !IsConditionOpener(ops[0])) return 0;
  return OpcodeSpan(ops);
}

ExpressionResult EvaluateExpression(ByteView ops, const ExpressionContext& context, ExpressionHost& host) {
  ExpressionResult result;
  if (ops.size() < 2 || (!IsConditionOpener(ops[0]) && ops[0] != kValue)) return result;
  const size_t opener = OpLength(ops.data());
  if (opener < 2 || opener > ops.size()) {
    result.status = Status::kInvalidParameter;
    return result;
  }
  const bool conditional = ops[0] == kNoSubmitIf || ops[0] == kInconsistentIf;
  Evaluator evaluator(context, host, conditional ? ops.data() : nullptr, 0);
  size_t offset = opener;
  result.status = evaluator.RunOperators(ops, offset);
  if (IsOk(result.status)) {
    if (offset + 2 <= ops.size() && ops[offset] == kEnd) offset += std::max<size_t>(OpLength(ops.data() + offset), 2);
    auto value = evaluator.TakeResult();
    result.status = value.status();
    if (value) result.value = std::move(*value);
  }
  result.consumed = std::min(offset, ops.size());
  return result;
}

IfrValue EvaluateQuestionExpression(ByteView ops, const ExpressionContext& context, ExpressionHost& host) {
  Evaluator evaluator(context, host, nullptr, 0);
  auto& stack = evaluator.stack();
  size_t depth = 0, offset = 0;
  // MAP: the value being mapped, and whether a key has matched it.
  struct MapState {
    size_t depth;
    IfrValue subject;
    std::optional<IfrValue> mapped;
    bool expecting_key = true;
    bool key_matched = false;
  };
  std::vector<MapState> maps;
  do {
    if (offset + 2 > ops.size()) return IfrValue::NoValue();
    const uint8_t* op = ops.data() + offset;
    const size_t length = OpLength(op);
    if (length < MinimumLength(op[0]) || offset + length > ops.size()) return IfrValue::NoValue();
    if (OpHasScope(op)) ++depth;

    if (!maps.empty() && maps.back().depth == depth && op[0] != kEnd) {
      // Inside a MAP: keys and values alternate, each one constant opcode.
      auto& map = maps.back();
      Evaluator constant(context, host, nullptr, 0);
      if (!Evaluator::IsOperator(op[0]) || IsError(constant.Apply(op))) return IfrValue::NoValue();
      auto value = constant.TakeResult();
      if (!value) return IfrValue::NoValue();
      if (map.expecting_key) {
        const auto order = CompareIfrValues(map.subject, *value, &host);
        map.key_matched = !map.mapped && order && *order == 0;
      } else if (map.key_matched) {
        map.mapped = std::move(*value);
      }
      map.expecting_key = !map.expecting_key;
    } else if (op[0] == kEnd) {
      if (!maps.empty() && maps.back().depth == depth) {
        // A MAP without a matching key has no value.
        if (maps.back().mapped) stack.push_back(std::move(*maps.back().mapped));
        maps.pop_back();
      }
      if (depth > 0) --depth;
    } else if (op[0] == kMap) {
      IfrValue subject;
      if (IsError(evaluator.Pop(subject))) return IfrValue::NoValue();
      maps.push_back({depth, std::move(subject), std::nullopt});
    } else if (op[0] == kGet || op[0] == kSet) {
      const uint16_t varstore = LoadUnaligned<uint16_t>(op + 2), at = LoadUnaligned<uint16_t>(op + 4);
      const auto type = static_cast<IfrType>(op[6]);
      const uint16_t width = std::min<uint16_t>(IfrTypeWidth(type), 8);
      if (op[0] == kGet) {
        auto value = host.ReadStorage(varstore, at, width);
        if (!value) return IfrValue::NoValue();
        stack.push_back(IfrValue::Number(type, *value));
      } else {
        IfrValue value;
        if (IsError(evaluator.Pop(value))) return IfrValue::NoValue();
        if (value.type != IfrType::kNoValue && IsError(host.WriteStorage(varstore, at, width, value.number)))
          return IfrValue::NoValue();
        stack.push_back(std::move(value));
      }
    } else if (op[0] == kUndefined) {
      return IfrValue::NoValue();
    } else if (Evaluator::IsOperator(op[0])) {
      if (IsError(evaluator.Apply(op))) return IfrValue::NoValue();
    }
    offset += length;
  } while (depth > 0);
  if (stack.empty()) return IfrValue::NoValue();
  return std::move(stack.back());
}

Bytes IfrValueToBytes(const IfrValue& value, uint16_t buffer_width) {
  uint16_t width = IfrTypeWidth(value.type);
  if (value.type == IfrType::kUndefined || value.type == IfrType::kNoValue) return {};
  if (width == 0) width = buffer_width;
  Bytes bytes(width, 0);
  for (size_t i = 0; i < width && i < 8; ++i) bytes[i] = static_cast<uint8_t>(value.number >> (8 * i));
  return bytes;
}

std::u16string ExpressionHost::ToLower(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out)
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c = static_cast<char16_t>(c + 0x20);
  return out;
}

std::u16string ExpressionHost::ToUpper(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out)
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) c = static_cast<char16_t>(c - 0x20);
  return out;
}

namespace {
char16_t FoldCase(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c; }

bool MatchFrom(std::u16string_view text, std::u16string_view pattern) {
  while (!pattern.empty()) {
    const char16_t p = pattern.front();
    if (p == u'*') {
      pattern.remove_prefix(1);
      for (size_t skip = 0; skip <= text.size(); ++skip)
        if (MatchFrom(text.substr(skip), pattern)) return true;
      return false;
    }
    if (text.empty()) return false;
    const char16_t c = FoldCase(text.front());
    if (p == u'?') {
      pattern.remove_prefix(1);
    } else if (p == u'[') {
      const size_t close = pattern.find(u']');
      if (close == std::u16string_view::npos) return false;
      bool hit = false;
      for (size_t i = 1; i < close; ++i) {
        if (i + 2 < close && pattern[i + 1] == u'-') {
          hit = hit || (c >= FoldCase(pattern[i]) && c <= FoldCase(pattern[i + 2]));
          i += 2;
        } else {
          hit = hit || c == FoldCase(pattern[i]);
        }
      }
      if (!hit) return false;
      pattern.remove_prefix(close + 1);
    } else {
      if (FoldCase(p) != c) return false;
      pattern.remove_prefix(1);
    }
    text.remove_prefix(1);
  }
  return text.empty();
}
}  // namespace

bool ExpressionHost::MetaiMatch(std::u16string_view text, std::u16string_view pattern) {
  return MatchFrom(text, pattern);
}

}  // namespace kova::engine
