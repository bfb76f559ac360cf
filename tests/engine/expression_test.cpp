#include "engine/expr/expression.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/engine/ifr_builder.h"

namespace kova::test {
namespace {

using namespace kova::engine;
using namespace kova::engine::ifr_expr;
using namespace kova::test::ifr;

// Questions, strings, rules and one storage area, as an expression sees them.
class FakeHost : public ExpressionHost {
 public:
  std::map<uint16_t, IfrValue> questions;
  std::map<uint16_t, std::u16string> strings;
  std::map<uint8_t, Bytes> rules;
  std::map<uint16_t, uint64_t> storage;  // by offset
  std::map<uint32_t, std::map<uint16_t, IfrValue>> other_pages;
  std::vector<uint32_t> device_path_pages;

  Result<IfrValue> ReadQuestion(uint16_t id, uint32_t page, const uint8_t*) override {
    if (page != 0) {
      const auto p = other_pages.find(page);
      if (p == other_pages.end() || !p->second.contains(id)) return Status::kNotFound;
      return p->second.at(id);
    }
    const auto q = questions.find(id);
    if (q == questions.end()) return Status::kNotFound;
    return q->second;
  }
  Status WriteQuestion(uint16_t id, uint32_t, const IfrValue& value) override {
    questions[id] = value;
    return Status::kSuccess;
  }
  std::optional<std::u16string> FetchString(uint16_t id) override {
    const auto s = strings.find(id);
    if (s == strings.end()) return std::nullopt;
    return s->second;
  }
  std::optional<ByteView> FindRule(uint8_t id, uint32_t) override {
    const auto r = rules.find(id);
    if (r == rules.end()) return std::nullopt;
    return ByteView(r->second);
  }
  std::optional<uint32_t> FindPageByFormSetGuid(const efi::Guid& guid) override {
    if (guid.data1 == 0x12345678) return 7;
    return std::nullopt;
  }
  std::vector<uint32_t> FindPagesByDevicePath(std::u16string_view) override { return device_path_pages; }
  Result<uint64_t> ReadStorage(uint16_t, uint16_t offset, uint16_t width) override {
    const uint64_t mask = width >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * width)) - 1;
    return storage[offset] & mask;
  }
  Status WriteStorage(uint16_t, uint16_t offset, uint16_t, uint64_t value) override {
    storage[offset] = value;
    return Status::kSuccess;
  }
};

FakeHost StandardHost() {
  FakeHost host;
  host.questions[1] = IfrValue::U64(5);
  host.questions[2] = IfrValue::U64(5);
  host.questions[3] = IfrValue::U64(0x10007);
  host.questions[9] = IfrValue::U64(42);  // the expression's own question
  host.strings[10] = u"Hello";
  host.strings[11] = u"World";
  host.strings[12] = u"0x1F";
  host.strings[13] = u"31";
  host.strings[14] = u"true";
  host.strings[15] = u"True";
  host.strings[16] = u"a,bb,ccc";
  host.strings[17] = u",";
  host.strings[18] = u"az";  // the range a-z
  host.strings[19] = u"AB12cd";
  host.strings[20] = u"H*o";
  host.strings[21] = u"";
  host.strings[22] = u"false";
  host.strings[23] = u"PciRoot(0)";
  host.rules[4] = Cat({U8(6), U8(7), Op(kAdd), End()});
  host.rules[5] = Cat({Op(kRuleRef, {5}), End()});  // refers to itself
  host.other_pages[7][1] = IfrValue::U64(77);
  return host;
}

// A VALUE opener around the expression, closed by END.
Bytes ValueOf(const Bytes& expression) { return Cat({Scoped(kValue), expression, End()}); }

constexpr ExpressionContext kContext{9, 0};

struct Case {
  const char* name;
  Bytes expression;
  Status status;
  IfrValue value;
};

IfrValue Bool(bool v) { return IfrValue::Boolean(v); }
IfrValue U(uint64_t v) { return IfrValue::U64(v); }
IfrValue Txt(std::u16string s) { return IfrValue::Text(std::move(s)); }
constexpr uint64_t kAll = ~uint64_t{0};

TEST(EvaluateExpression, EveryOperatorGivesItsValue) {
  const Status ok = Status::kSuccess;
  const Case cases[] = {
      {"eq_id_val true", EqIdVal(1, 5), ok, Bool(true)},
      {"eq_id_val false", EqIdVal(1, 6), ok, Bool(false)},
      {"eq_id_id", Op(kEqIdId, {1, 0, 2, 0}), ok, Bool(true)},
      {"eq_id_val_list low 16 bits", Op(kEqIdValList, {3, 0, 2, 0, 1, 0, 7, 0}), ok, Bool(true)},
      {"eq_id_val_list empty", Op(kEqIdValList, {1, 0, 0, 0}), ok, Bool(false)},
      {"and", Cat({Op(kTrue), Op(kFalse), Op(kAnd)}), ok, Bool(false)},
      {"or", Cat({Op(kTrue), Op(kFalse), Op(kOr)}), ok, Bool(true)},
      {"not", Cat({Op(kFalse), Op(kNot)}), ok, Bool(true)},
      {"and of numbers", Cat({U8(1), Op(kTrue), Op(kAnd)}), Status::kInvalidParameter, {}},
      {"to_lower", Cat({StringRef1(10), Op(kToLower)}), ok, Txt(u"hello")},
      {"to_upper", Cat({StringRef1(10), Op(kToUpper)}), ok, Txt(u"HELLO")},
      {"to_upper of a number", Cat({U8(1), Op(kToUpper)}), Status::kUnsupported, {}},
      {"to_upper of a missing string", Cat({StringRef1(99), Op(kToUpper)}), Status::kNotFound, {}},
      {"version", Op(kVersion), ok, IfrValue::Number(IfrType::kU16, 0x0231)},
      {"match: text popped first", Cat({StringRef1(20), StringRef1(10), Op(kMatch)}), ok, Bool(true)},
      {"match other order", Cat({StringRef1(10), StringRef1(20), Op(kMatch)}), ok, Bool(false)},
      {"equal", Cat({U8(3), U16(3), Op(kEqual)}), ok, Bool(true)},
      {"not_equal", Cat({U8(3), U8(4), Op(kNotEqual)}), ok, Bool(true)},
      {"greater_than", Cat({U8(4), U8(3), Op(kGreaterThan)}), ok, Bool(true)},
      {"greater_equal", Cat({U8(3), U8(3), Op(kGreaterEqual)}), ok, Bool(true)},
      {"less_than", Cat({U8(3), U8(4), Op(kLessThan)}), ok, Bool(true)},
      {"less_equal", Cat({U8(5), U8(4), Op(kLessEqual)}), ok, Bool(false)},
      {"ones above zero: unsigned", Cat({Op(kOnes), Op(kZero), Op(kGreaterThan)}), ok, Bool(true)},
      {"strings compare by text", Cat({StringRef1(10), StringRef1(11), Op(kLessThan)}), ok, Bool(true)},
      {"string with number", Cat({StringRef1(10), U8(1), Op(kEqual)}), Status::kInvalidParameter, {}},
      {"string id 0", Cat({StringRef1(0), StringRef1(10), Op(kEqual)}), Status::kInvalidParameter, {}},
      {"undefined compared", Cat({Op(kUndefined), U8(1), Op(kEqual)}), Status::kInvalidParameter, {}},
      {"bitwise_and", Cat({U8(0x0C), U8(0x0A), Op(kBitwiseAnd)}), ok, U(0x08)},
      {"bitwise_or", Cat({U8(0x0C), U8(0x0A), Op(kBitwiseOr)}), ok, U(0x0E)},
      {"bitwise_not", Cat({U8(0), Op(kBitwiseNot)}), ok, U(kAll)},
      {"shift_left mod 64", Cat({U8(1), U8(65), Op(kShiftLeft)}), ok, U(2)},
      {"shift_right", Cat({U8(0x80), U8(4), Op(kShiftRight)}), ok, U(8)},
      {"add", Cat({U8(2), U8(3), Op(kAdd)}), ok, U(5)},
      {"subtract wraps", Cat({U8(2), U8(3), Op(kSubtract)}), ok, U(kAll)},
      {"multiply by the low 32 bits", Cat({U8(2), U64((1ull << 32) + 3), Op(kMultiply)}), ok, U(6)},
      {"divide by the low 32 bits", Cat({U8(9), U64((1ull << 32) + 3), Op(kDivide)}), ok, U(3)},
      {"modulo", Cat({U8(10), U8(4), Op(kModulo)}), ok, U(2)},
      {"divide by zero fails", Cat({U8(9), U64(1ull << 32), Op(kDivide)}), Status::kInvalidParameter, {}},
      {"modulo by zero fails", Cat({U8(9), U8(0), Op(kModulo)}), Status::kInvalidParameter, {}},
      {"add a string", Cat({StringRef1(10), U8(1), Op(kAdd)}), Status::kInvalidParameter, {}},
      {"rule_ref", Op(kRuleRef, {4}), ok, U(13)},
      {"rule_ref unknown", Op(kRuleRef, {1}), Status::kNotFound, {}},
      {"rule_ref cycle stops", Op(kRuleRef, {5}), Status::kInvalidParameter, {}},
      {"question_ref1", QuestionRef1(1), ok, U(5)},
      {"question_ref1 unknown", QuestionRef1(99), Status::kNotFound, {}},
      {"question_ref2", Cat({U16(2), Op(kQuestionRef2)}), ok, U(5)},
      {"question_ref2 id too big", Cat({U32(0x10000), Op(kQuestionRef2)}), Status::kNotFound, {}},
      {"question_ref3 own page", Cat({U8(1), Op(kQuestionRef3)}), ok, U(5)},
      {"question_ref3 by form set",
       Cat({U8(1), Op(kQuestionRef3, {0, 0, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}), ok, U(77)},
      {"uint8", U8(0xFE), ok, IfrValue::Number(IfrType::kU8, 0xFE)},
      {"uint16", U16(0xBEEF), ok, IfrValue::Number(IfrType::kU16, 0xBEEF)},
      {"uint32", U32(0xDEADBEEF), ok, IfrValue::Number(IfrType::kU32, 0xDEADBEEF)},
      {"uint64", U64(0x0123456789ABCDEF), ok, U(0x0123456789ABCDEF)},
      {"true", Op(kTrue), ok, Bool(true)},
      {"false", Op(kFalse), ok, Bool(false)},
      {"to_uint of a number", Cat({Op(kTrue), Op(kToUint)}), ok, U(1)},
      {"to_uint of 0x1F", Cat({StringRef1(12), Op(kToUint)}), ok, U(31)},
      {"to_uint of 31", Cat({StringRef1(13), Op(kToUint)}), ok, U(0)},
      {"to_uint undefined", Cat({Op(kUndefined), Op(kToUint)}), Status::kUnsupported, {}},
      {"to_string decimal", Cat({U8(42), Op(kToString, {0})}), ok, Txt(u"42")},
      {"to_string hex", Cat({U16(0xBEEF), Op(kToString, {2})}), ok, Txt(u"beef")},
      {"to_string HEX", Cat({U16(0xBEEF), Op(kToString, {3})}), ok, Txt(u"BEEF")},
      {"to_string bad format", Cat({U8(1), Op(kToString, {4})}), Status::kUnsupported, {}},
      {"to_string boolean", Cat({Op(kFalse), Op(kToString, {0})}), ok, Txt(u"False")},
      {"to_string date", Cat({Op(kUndefined), Op(kToString, {0})}), Status::kUnsupported, {}},
      {"to_boolean number", Cat({U8(7), Op(kToBoolean)}), ok, Bool(true)},
      {"to_boolean true", Cat({StringRef1(14), Op(kToBoolean)}), ok, Bool(true)},
      {"to_boolean false", Cat({StringRef1(22), Op(kToBoolean)}), ok, Bool(false)},
      {"to_boolean True", Cat({StringRef1(15), Op(kToBoolean)}), ok, IfrValue::Undefined()},
      {"to_boolean missing", Cat({StringRef1(99), Op(kToBoolean)}), Status::kNotFound, {}},
      {"mid", Cat({StringRef1(10), U8(1), U8(3), Op(kMid)}), ok, Txt(u"ell")},
      {"mid past the end", Cat({StringRef1(10), U8(5), U8(3), Op(kMid)}), ok, Txt(u"")},
      {"mid missing", Cat({StringRef1(99), U8(0), U8(3), Op(kMid)}), Status::kNotFound, {}},
      {"find", Cat({StringRef1(10), StringRef1(12), U8(0), Op(kFind, {0})}), ok, U(kAll)},
      {"find from index", Cat({StringRef1(16), StringRef1(17), U8(2), Op(kFind, {0})}), ok, U(4)},
      {"find ignoring case", Cat({StringRef1(19), StringRef1(18), U8(0), Op(kFind, {0})}), ok, U(kAll)},
      {"find upper-cased", Cat({StringRef1(10), StringRef1(10), U8(0), Op(kFind, {1})}), ok, U(0)},
      {"find bad format", Cat({StringRef1(10), StringRef1(10), U8(0), Op(kFind, {2})}), Status::kUnsupported, {}},
      {"token", Cat({StringRef1(16), StringRef1(17), U8(1), Op(kToken)}), ok, Txt(u"bb")},
      {"token last", Cat({StringRef1(16), StringRef1(17), U8(2), Op(kToken)}), ok, Txt(u"ccc")},
      {"token too few", Cat({StringRef1(16), StringRef1(17), U8(3), Op(kToken)}), ok, Txt(u"")},
      {"span first inside", Cat({StringRef1(19), StringRef1(18), U8(0), Op(kSpan, {0})}), ok, U(4)},
      {"span first outside", Cat({StringRef1(19), StringRef1(18), U8(4), Op(kSpan, {1})}), ok, U(6)},
      {"span empty", Cat({StringRef1(21), StringRef1(18), U8(0), Op(kSpan, {0})}), Status::kUnsupported, {}},
      {"catenate", Cat({StringRef1(10), StringRef1(11), Op(kCatenate)}), ok, Txt(u"HelloWorld")},
      {"catenate missing", Cat({StringRef1(10), StringRef1(99), Op(kCatenate)}), Status::kNotFound, {}},
      {"string_ref1", StringRef1(10), ok, IfrValue::StringId(10)},
      {"string_ref2", Cat({U8(11), Op(kStringRef2)}), ok, IfrValue::StringId(11)},
      {"string_ref2 no such id", Cat({U8(98), Op(kStringRef2)}), ok, Txt(u"")},
      {"conditional true", Cat({Op(kTrue), U8(1), U8(2), Op(kConditional)}), ok, IfrValue::Number(IfrType::kU8, 2)},
      {"conditional false", Cat({Op(kFalse), U8(1), U8(2), Op(kConditional)}), ok, IfrValue::Number(IfrType::kU8, 1)},
      {"conditional not boolean", Cat({U8(1), U8(1), U8(2), Op(kConditional)}), Status::kInvalidParameter, {}},
      {"zero", Op(kZero), ok, IfrValue::Number(IfrType::kU8, 0)},
      {"one", Op(kOne), ok, IfrValue::Number(IfrType::kU8, 1)},
      {"ones", Op(kOnes), ok, U(kAll)},
      {"undefined", Op(kUndefined), ok, IfrValue::Undefined()},
      {"length", Cat({StringRef1(10), Op(kLength)}), ok, U(5)},
      {"length of a number", Cat({U8(1), Op(kLength)}), Status::kInvalidParameter, {}},
      {"length of a made text", Cat({StringRef1(10), StringRef1(11), Op(kCatenate), Op(kLength)}), ok, U(10)},
      {"dup", Cat({U8(3), Op(kDup), Op(kAdd)}), ok, U(6)},
      {"this", Op(kThis), ok, U(42)},
      {"two values left", Cat({U8(1), U8(2)}), Status::kInvalidParameter, {}},
      {"no value left", Bytes{}, Status::kAccessDenied, {}},
      {"operand missing", Op(kNot), Status::kAccessDenied, {}},
  };
  for (const auto& c : cases) {
    FakeHost host = StandardHost();
    const Bytes ops = ValueOf(c.expression);
    const ExpressionResult result = EvaluateExpression(ops, kContext, host);
    EXPECT_EQ(result.status, c.status) << c.name;
    if (IsOk(c.status)) {
      EXPECT_EQ(result.value, c.value) << c.name;
      EXPECT_EQ(result.consumed, ops.size()) << c.name;
    }
  }
}

// QUESTION_REF3 by device path: one matching package list gives its page; two end the expression undefined.
TEST(EvaluateExpression, AnAmbiguousDevicePathEndsTheExpressionUndefined) {
  FakeHost host = StandardHost();
  const Bytes expression = ValueOf(Cat({U8(1), Op(kQuestionRef3, {23, 0}), U64(77), Op(kEqual)}));
  host.device_path_pages = {7};
  ExpressionResult result = EvaluateExpression(expression, kContext, host);
  EXPECT_EQ(result.status, Status::kSuccess);
  EXPECT_EQ(result.value, Bool(true)) << "read on the page of the one match";
  host.device_path_pages = {7, 8};
  result = EvaluateExpression(expression, kContext, host);
  EXPECT_EQ(result.status, Status::kSuccess);
  EXPECT_EQ(result.value.type, IfrType::kUndefined);
  EXPECT_EQ(result.consumed, 2u + 3u) << "the offset reached: the QUESTION_REF3";
}

TEST(EvaluateExpression, ConsumesTheConditionUpToWhereItEnds) {
  FakeHost host = StandardHost();
  const struct {
    const char* name;
    Bytes ops;
    size_t consumed;
    IfrValue value;
  } cases[] = {
      // The condition, its expression and the END of an empty scope.
      {"suppress-if with END", Cat({Scoped(0x0A), EqIdVal(1, 5), End()}), 2 + 6 + 2, Bool(true)},
      // An opcode that is no operator ends the expression before it.
      {"question after the expression", Cat({Scoped(0x19), EqIdVal(1, 4), Question(0x05, 9), End()}), 2 + 6,
       Bool(false)},
      {"GET is no condition operator", Cat({Scoped(0x0A), Op(kTrue), Op(kGet, {0, 0, 0, 0, 0}), End()}), 2 + 2,
       Bool(true)},
  };
  for (const auto& c : cases) {
    const ExpressionResult result = EvaluateExpression(c.ops, kContext, host);
    EXPECT_EQ(result.status, Status::kSuccess) << c.name;
    EXPECT_EQ(result.consumed, c.consumed) << c.name;
    EXPECT_EQ(result.value, c.value) << c.name;
  }
  const Bytes not_an_opener = Cat({Op(kTrue), End()});
  const ExpressionResult none = EvaluateExpression(not_an_opener, kContext, host);
  EXPECT_EQ(none.status, Status::kSuccess);
  EXPECT_EQ(none.value.type, IfrType::kUndefined);
  EXPECT_EQ(none.consumed, 0u);
}

TEST(EvaluateExpression, RefusesOpcodesCutShort) {
  FakeHost host = StandardHost();
  const Bytes cases[] = {
      Cat({Scoped(kValue), Op(kEqIdVal, {1, 0})}),            // too short for its fields
      Cat({Scoped(kValue), Bytes{kUint16, 4, 1}}),            // runs past the bytes
      Cat({Scoped(kValue), Op(kEqIdValList, {1, 0, 9, 0})}),  // a count beyond the opcode
  };
  for (const auto& ops : cases) EXPECT_TRUE(IsError(EvaluateExpression(ops, kContext, host).status));
}

TEST(EvaluateExpression, MadeTextsStayOutOfThePackage) {
  FakeHost host = StandardHost();
  const size_t strings_before = host.strings.size();
  const Bytes ops = ValueOf(Cat({StringRef1(10), Op(kToUpper), StringRef1(11), Op(kCatenate), Op(kToLower)}));
  for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(EvaluateExpression(ops, kContext, host).value, Txt(u"helloworld"));
  EXPECT_EQ(host.strings.size(), strings_before);
}

TEST(EvaluateQuestionExpression, GivesTheSameResultsAsConditions) {
  const Bytes shared[] = {
      Cat({U8(10), U8(4), Op(kModulo)}),
      Cat({Op(kTrue), U8(1), U8(2), Op(kConditional)}),
      Cat({Op(kFalse), U8(1), U8(2), Op(kConditional)}),
      Cat({U8(9), U64((1ull << 32) + 3), Op(kDivide)}),
      Cat({Op(kOnes), Op(kZero), Op(kGreaterThan)}),
      Cat({Op(kThis), U8(1), Op(kAdd)}),
      Cat({StringRef1(10), Op(kLength)}),
  };
  for (const auto& expression : shared) {
    FakeHost host = StandardHost();
    const Bytes ops = ValueOf(expression);
    EXPECT_EQ(EvaluateQuestionExpression(ops, kContext, host), EvaluateExpression(ops, kContext, host).value);
  }
}

TEST(EvaluateQuestionExpression, MapsReadsAndWritesStorage) {
  const auto map = [](uint8_t subject) {
    return Cat({Scoped(kRead), U8(subject), Scoped(kMap), U8(1), U16(100), U8(2), U16(200), End(), End()});
  };
  const Bytes get = Cat({Scoped(kRead), Op(kGet, {1, 0, 4, 0, 1}), End()});  // u16 at offset 4
  const Bytes set = Cat({Scoped(kWrite), U32(0xAABBCCDD), Op(kSet, {1, 0, 8, 0, 2}), End()});
  const Bytes undefined = Cat({Scoped(kRead), U8(1), Op(kUndefined), End()});
  const Bytes dangling = Cat({Scoped(kRead), U8(1)});  // no END within the bytes

  FakeHost host = StandardHost();
  host.storage[4] = 0x12345678;
  EXPECT_EQ(EvaluateQuestionExpression(map(2), kContext, host), IfrValue::Number(IfrType::kU16, 200));
  EXPECT_EQ(EvaluateQuestionExpression(map(3), kContext, host).type, IfrType::kNoValue);
  EXPECT_EQ(EvaluateQuestionExpression(get, kContext, host), IfrValue::Number(IfrType::kU16, 0x5678));
  EXPECT_EQ(EvaluateQuestionExpression(set, kContext, host), IfrValue::Number(IfrType::kU32, 0xAABBCCDD));
  EXPECT_EQ(host.storage[8], 0xAABBCCDDu);
  EXPECT_EQ(EvaluateQuestionExpression(undefined, kContext, host).type, IfrType::kNoValue);
  EXPECT_EQ(EvaluateQuestionExpression(dangling, kContext, host).type, IfrType::kNoValue);
}

TEST(GetScopeSize, CountsNestedScopesToTheMatchingEnd) {
  const Bytes nested = Cat({Scoped(0x0A), Op(kTrue), Scoped(0x19), Op(kFalse), End(), End(), U8(1)});
  EXPECT_EQ(GetScopeSize(nested), nested.size() - 3);
  EXPECT_EQ(GetScopeSize(Cat({Scoped(0x0A), Op(kTrue)})), 0u);  // never closed
  EXPECT_EQ(GetScopeSize(Cat({Scoped(kValue), End()})), 0u);    // no condition
}

}  // namespace
}  // namespace kova::test

namespace kova::test {
namespace {

// Every cut of a form ends the walks inside the bytes they were given (the sanitizer checks the reads).
TEST(EvaluateExpression, CutFormsAreReadOnlyWithinTheirBytes) {
  const Bytes form =
      Cat({Scoped(kSuppressIf), EqIdVal(1, 5), Scoped(0x19), Op(kEqIdValList, {3, 0, 2, 0, 1, 0, 7, 0}), Op(kNot),
           Question(0x05, 9, true), Scoped(kRead), Scoped(kMap), U8(1), U16(2), End(), End(), End(), End(), End()});
  for (size_t cut = 0; cut <= form.size(); ++cut) {
    FakeHost host = StandardHost();
    const Bytes bytes(form.begin(), form.begin() + static_cast<ptrdiff_t>(cut));
    const ExpressionResult result = EvaluateExpression(bytes, kContext, host);
    EXPECT_LE(result.consumed, cut);
    (void)EvaluateQuestionExpression(ByteView(bytes).subspan(std::min<size_t>(cut, 29)), kContext, host);
    (void)GetScopeSize(bytes);
  }
}

}  // namespace
}  // namespace kova::test
