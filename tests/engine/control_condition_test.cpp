#include "engine/expr/control_condition.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/engine/ifr_builder.h"

namespace kova::test {
namespace {

using namespace kova::engine;
using namespace kova::engine::ifr_expr;
using namespace kova::test::ifr;

constexpr uint8_t kForm = 0x01, kSubtitle = 0x02, kOneOf = 0x05, kText = 0x03;

class Host : public ExpressionHost {
 public:
  std::map<uint16_t, IfrValue> questions;
  int reads = 0;
  Result<IfrValue> ReadQuestion(uint16_t id, uint32_t, const uint8_t*) override {
    ++reads;
    const auto q = questions.find(id);
    if (q == questions.end()) return Status::kNotFound;
    return q->second;
  }
  Status WriteQuestion(uint16_t id, uint32_t, const IfrValue& value) override {
    questions[id] = value;
    return Status::kSuccess;
  }
  std::optional<std::u16string> FetchString(uint16_t) override { return std::nullopt; }
  std::optional<ByteView> FindRule(uint8_t, uint32_t) override { return std::nullopt; }
  std::optional<uint32_t> FindPageByFormSetGuid(const efi::Guid&) override { return std::nullopt; }
  std::vector<uint32_t> FindPagesByDevicePath(std::u16string_view) override { return {}; }
  Result<uint64_t> ReadStorage(uint16_t, uint16_t, uint16_t) override { return uint64_t{0}; }
  Status WriteStorage(uint16_t, uint16_t, uint16_t, uint64_t) override { return Status::kSuccess; }
};

// Question 1 holds 1 and question 2 holds 0: EqIdVal(1, 1) is true, EqIdVal(2, 1) false.
Bytes True() { return EqIdVal(1, 1); }
Bytes False() { return EqIdVal(2, 1); }
Bytes Suppress(const Bytes& condition) { return Cat({Scoped(kSuppressIf), condition}); }
Bytes Gray(const Bytes& condition) { return Cat({Scoped(kGrayOutIf), condition}); }
Bytes Disable(const Bytes& condition) { return Cat({Scoped(kDisableIf), condition}); }
const Bytes kTarget = Question(kOneOf, 50);  // marked by its question id

struct Form {
  Bytes bytes;
  const uint8_t* question = nullptr;
};

// Finds the target question (id 50) in the bytes.
Form Locate(Bytes bytes) {
  Form form{std::move(bytes)};
  for (size_t i = 0; i + kTarget.size() <= form.bytes.size(); ++i) {
    if (std::equal(kTarget.begin(), kTarget.end(), form.bytes.data() + i)) form.question = form.bytes.data() + i;
  }
  return form;
}

ControlCondition Judge(const Form& form, size_t first_condition, StaticAccess access = StaticAccess::kNone,
                       uint8_t level = 2) {
  Host host;
  host.questions[1] = IfrValue::U64(1);
  host.questions[2] = IfrValue::U64(0);
  ConditionQuery query{form.bytes, form.bytes.data() + first_condition, form.question, {50, 0}, access, false, level};
  return GetControlCondition(query, host);
}

TEST(GetControlCondition, JudgesTheQuestionByTheScopesOpenAtIt) {
  using C = ControlCondition;
  const struct {
    const char* name;
    Bytes form;
    C expected;
  } cases[] = {
      {"suppress over gray", Cat({Suppress(True()), Gray(True()), kTarget, End(), End()}), C::kSuppressed},
      {"false suppress, true gray", Cat({Suppress(False()), Gray(True()), kTarget, End(), End()}), C::kGrayedOut},
      {"gray over suppress", Cat({Gray(True()), Suppress(True()), kTarget, End(), End()}), C::kSuppressed},
      {"disable", Cat({Disable(True()), kTarget, End()}), C::kSuppressed},
      {"false gray", Cat({Gray(False()), kTarget, End()}), C::kNormal},
      // A suppressed sibling that closes before the question hides only itself.
      {"closed suppress", Cat({Gray(False()), Suppress(True()), Question(kOneOf, 60), End(), kTarget, End()}),
       C::kNormal},
      {"closed sibling inside gray", Cat({Gray(True()), Suppress(True()), Question(kOneOf, 60), End(), kTarget, End()}),
       C::kGrayedOut},
      // Siblings with scopes of their own are skipped whole, without opening levels.
      {"sibling statements with scopes",
       Cat({Suppress(False()), Scoped(kText, {0, 0, 0, 0, 0, 0}), End(), Scoped(kText, {0, 0, 0, 0, 0, 0}), End(),
            Gray(True()), kTarget, End(), End()}),
       C::kGrayedOut},
      // A question inside a subtitle's scope is found, and the suppression around it holds.
      {"inside a subtitle", Cat({Suppress(True()), Scoped(kSubtitle, {0, 0, 0, 0, 0}), kTarget, End(), End()}),
       C::kSuppressed},
      {"failing condition counts as false", Cat({Suppress(EqIdVal(99, 1)), kTarget, End()}), C::kNormal},
      {"divide by zero counts as false", Cat({Suppress(Cat({U8(1), U8(0), Op(kDivide)})), kTarget, End()}), C::kNormal},
  };
  for (const auto& c : cases) EXPECT_EQ(Judge(Locate(c.form), 0), c.expected) << c.name;
}

TEST(GetControlCondition, ManySiblingsBeforeTheQuestion) {
  Bytes form = Gray(True());
  for (int i = 0; i < 200; ++i) form = Cat({form, Suppress(True()), Question(kOneOf, 60), End()});
  form = Cat({form, kTarget, End()});
  EXPECT_EQ(Judge(Locate(form), 0), ControlCondition::kGrayedOut);
}

TEST(GetControlCondition, StopsAtThePackageEnd) {
  // The question is not in these bytes: the walk runs out of them and ends.
  Form form = Locate(Cat({Suppress(False()), Question(kOneOf, 60)}));
  form.question = nullptr;
  EXPECT_EQ(Judge(form, 0), ControlCondition::kNormal);
  Form cut = Locate(Cat({Scoped(kForm, {0, 0, 0, 0}), Bytes{kOneOf, 0x8F, 0}}));
  EXPECT_EQ(Judge(cut, 0), ControlCondition::kNormal);
}

TEST(GetControlCondition, CutFormsAreReadOnlyWithinTheirBytes) {
  const Bytes whole =
      Cat({Scoped(kForm, {0, 0, 0, 0}), Gray(True()), Scoped(kSubtitle, {0, 0, 0, 0, 0}), Suppress(False()),
           Question(kOneOf, 60), End(), Question(kOneOf, 50, true), Scoped(kRead), QuestionRef1(1), End(),
           Scoped(kDefault, {0, 0, 1}), Scoped(kValue), U8(1), End(), End(), End(), End(), End(), End()});
  for (size_t cut = 1; cut <= whole.size(); ++cut) {
    Form form = Locate(Bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut)));
    Host host;
    ConditionQuery query{form.bytes, form.bytes.data(), form.question, {50, 0}, StaticAccess::kNone, true, 2};
    (void)GetControlCondition(query, host);
    if (form.question != nullptr) (void)EvaluateDefaultValueExpression(form.bytes, form.question, {50, 0}, 1, host);
  }
}

// The static setting is the user's: at full access the form's own conditions stand, and what the form suppresses
// stays suppressed for the user as well ("always normal" alone overrides the form).
TEST(GetControlCondition, StaticAccessDecidesForTheUserWithoutShowingWhatTheFormSuppresses) {
  using C = ControlCondition;
  using S = StaticAccess;
  const Form suppressed = Locate(Cat({Suppress(True()), kTarget, End()}));
  const Form plain = Locate(Cat({Gray(False()), kTarget, End()}));
  const struct {
    const Form* form;
    S access;
    uint8_t level;
    C expected;
  } cases[] = {
      {&plain, S::kSuppressedForUser, 1, C::kSuppressed},  {&suppressed, S::kSuppressedForUser, 2, C::kSuppressed},
      {&plain, S::kSuppressedForUser, 2, C::kNormal},      {&plain, S::kGrayedForUser, 1, C::kGrayedOut},
      {&plain, S::kGrayedForUser, 2, C::kNormal},          {&suppressed, S::kGrayedForUser, 1, C::kSuppressed},
      {&suppressed, S::kGrayedForUser, 2, C::kSuppressed}, {&suppressed, S::kAlwaysNormal, 1, C::kNormal},
      {&suppressed, S::kAlwaysNormal, 2, C::kNormal},      {&suppressed, S::kNone, 1, C::kSuppressed},
  };
  for (const auto& c : cases) EXPECT_EQ(Judge(*c.form, 0, c.access, c.level), c.expected);

  // Without any condition nothing is evaluated.
  Host host;
  const Bytes question = kTarget;
  ConditionQuery query{question, nullptr, question.data(), {50, 0}, S::kGrayedForUser, false, 1};
  EXPECT_EQ(GetControlCondition(query, host), C::kGrayedOut);
  query.access = S::kNone;
  EXPECT_EQ(GetControlCondition(query, host), C::kNormal);
  EXPECT_EQ(host.reads, 0);
}

TEST(GetControlCondition, ChecksFireOnlyWhenTrue) {
  const Bytes form = Cat({Question(kOneOf, 50, true), Scoped(kInconsistentIf, {7, 0}), True(), End(),
                          Scoped(kNoSubmitIf, {8, 0}), False(), End(), End()});
  const size_t inconsistent = kTarget.size();
  const size_t no_submit = inconsistent + 4 + 6 + 2;
  Form f{form, nullptr};
  EXPECT_EQ(Judge(f, inconsistent), ControlCondition::kInconsistent);
  EXPECT_EQ(Judge(f, no_submit), ControlCondition::kNormal);
}

Bytes g_shown_titles;
std::vector<uint16_t> g_shown_strings;
bool RecordMessage(uint16_t title, const ConditionCheck& check) {
  g_shown_titles.push_back(static_cast<uint8_t>(title));
  g_shown_strings.push_back(check.error_string_id);
  return true;
}

TEST(CheckNoSubmitIf, ShowsTheMessageOfTheFirstTrueCheck) {
  const Bytes form = Cat({Question(kOneOf, 50, true), Scoped(kNoSubmitIf, {7, 0}), False(), End(),
                          Scoped(kNoSubmitIf, {8, 0}), True(), End(), End()});
  const size_t first = kTarget.size(), second = first + 4 + 6 + 2;
  Host host;
  host.questions[1] = IfrValue::U64(1);
  host.questions[2] = IfrValue::U64(0);
  const ConditionCheck checks[] = {
      {{form, form.data() + first, nullptr, {50, 0}}, 7},
      {{form, form.data() + second, nullptr, {50, 0}}, 8},
  };
  g_shown_titles.clear(), g_shown_strings.clear();
  EXPECT_TRUE(CheckNoSubmitIf(checks, host, RecordMessage));
  EXPECT_EQ(g_shown_titles, Bytes{kSubmitErrorTitleString});
  EXPECT_EQ(g_shown_strings, std::vector<uint16_t>{8});
  // No inconsistent-if among them, and no message box at all: nothing shown.
  EXPECT_FALSE(CheckInconsistentIf(checks, host, RecordMessage));
  EXPECT_FALSE(CheckNoSubmitIf(checks, host, nullptr));
}

TEST(GetControlCondition, ReadExpressionSetsTheQuestion) {
  // READ puts question 1 + 1 into the question; the WRITE runs and its value is dropped.
  const Bytes form = Cat({Question(kOneOf, 50, true), Scoped(kRead), QuestionRef1(1), U8(1), Op(kAdd), End(),
                          Scoped(kWrite), U8(9), End(), End()});
  Host host;
  host.questions[1] = IfrValue::U64(4);
  ConditionQuery query{form, nullptr, form.data(), {50, 0}, StaticAccess::kNone, true, 2};
  EXPECT_EQ(GetControlCondition(query, host), ControlCondition::kNormal);
  EXPECT_EQ(host.questions[50], IfrValue::U64(5));
}

TEST(EvaluateDefaultValueExpression, UsesOnlyTheQuestionsOwnDefault) {
  Host host;
  host.questions[1] = IfrValue::U64(0x1234);
  const Bytes with_default = Cat({Question(kOneOf, 50, true), Scoped(kDefault, {0, 0, 1}), Scoped(kValue),
                                  QuestionRef1(1), U8(1), Op(kAdd), End(), End(), End()});
  const auto value = EvaluateDefaultValueExpression(with_default, with_default.data(), {50, 0}, 2, host);
  EXPECT_EQ(value, (Bytes{0x35, 0x12, 0, 0, 0, 0, 0, 0}));

  const Bytes u16_default =
      Cat({Question(kOneOf, 50, true), Scoped(kDefault, {0, 0, 1}), Scoped(kValue), U16(7), End(), End(), End()});
  EXPECT_EQ(EvaluateDefaultValueExpression(u16_default, u16_default.data(), {50, 0}, 2, host), (Bytes{7, 0}));

  // The DEFAULT after the question's END belongs to the next question.
  const Bytes none = Cat({Question(kOneOf, 50, true), End(), Question(kOneOf, 51, true), Scoped(kDefault, {0, 0, 1}),
                          Scoped(kValue), U8(1), End(), End(), End()});
  EXPECT_EQ(EvaluateDefaultValueExpression(none, none.data(), {50, 0}, 1, host), std::nullopt);
}

}  // namespace
}  // namespace kova::test
