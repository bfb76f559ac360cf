#include "engine/expr/record_conditions.h"

#include <gtest/gtest.h>

#include <map>

#include "engine/expr/expression_wiring.h"
#include "engine/settings/save_discard.h"
#include "tests/engine/ifr_builder.h"
#include "tests/engine/store_fixture.h"

namespace kova::test {
namespace {

using namespace kova::engine;
using namespace kova::test::ifr;
using engine::ifr_expr::kEqIdVal;

constexpr uint8_t kOneOf = 0x05;

// Page 1 holds question 5 ("Setup" byte 3) with a no-submit-if that fires for 0x5A, question 6 (byte 4) suppressed
// while question 5 is 1, a rule 5 that is true, and question 7 (byte 5) suppressed by RULE_REF 5.
const Bytes kForm = Cat({
    Question(kOneOf, 5, true),
    Scoped(ifr_expr::kNoSubmitIf, {0x44, 0}),
    EqIdVal(5, 0x5A),
    End(),
    End(),
    Scoped(ifr_expr::kSuppressIf),
    EqIdVal(5, 1),
    Question(kOneOf, 6),
    End(),
    Scoped(ifr_expr::kRule, {5}),
    Op(ifr_expr::kTrue),
    End(),
    Scoped(ifr_expr::kSuppressIf),
    Op(ifr_expr::kRuleRef, {5}),
    Question(kOneOf, 7),
    End(),
});
constexpr size_t kNoSubmitAt = 13, kSuppress6At = kNoSubmitAt + 4 + 6 + 2 + 2, kQuestion6At = kSuppress6At + 2 + 6;
constexpr size_t kRuleAt = kQuestion6At + 13 + 2, kSuppress7At = kRuleAt + 3 + 2 + 2, kQuestion7At = kSuppress7At + 5;

struct Shown {
  uint16_t title;
  HiiHandleValue handle;
  uint16_t text;
  bool operator==(const Shown&) const = default;
};
std::vector<Shown> g_shown;

class RecordConditions : public StoreTest {
 protected:
  RecordConditions() {
    UseControls({{5, 0, 3, {0}, {0}}, {6, 0, 4, {0}, {0}}, {7, 0, 5, {0}, {0}}});
    auto& controls = GetEngineTables()->merged_tables()->controls;
    auto& page = GetEngineTables()->merged_tables()->pages[1];
    ControlRecord check = controls[0];
    check.control_type = control_type::kNoSubmitIf;
    ControlRecord rule = controls[0];
    rule.control_type = control_type::kRule;
    rule.question_id = 5;  // the rule id, which question 5 shares
    controls.push_back(check);
    controls.push_back(rule);
    page.controls = {4, 0, 3, 1, 2};  // the rule first: a question lookup must pass it by

    RecordConditionSeams seams = saved_record_seams_;
    seams.opcodes_of = [](const ControlRecord& c) -> std::optional<RecordOpcodes> {
      const uint8_t* at = kForm.data();
      if (c.control_type == control_type::kNoSubmitIf) return RecordOpcodes{kForm, nullptr, at + kNoSubmitAt};
      if (c.control_type == control_type::kRule) return RecordOpcodes{kForm, at + kRuleAt, at + kRuleAt + 3};
      if (c.question_id == 5) return RecordOpcodes{kForm, at, nullptr};
      if (c.question_id == 6) return RecordOpcodes{kForm, at + kQuestion6At, at + kSuppress6At};
      return RecordOpcodes{kForm, at + kQuestion7At, at + kSuppress7At};
    };
    seams.show_message = [](uint16_t title, HiiHandleValue handle, uint16_t text) {
      g_shown.push_back({title, handle, text});
      return true;
    };
    SetRecordConditionSeams(seams);
    TraversalSeams traversal = saved_traversal_;
    traversal.storage_of = [](const ControlRecord& c) -> std::optional<QuestionStorage> {
      if (c.control_type == control_type::kRule || c.control_type == control_type::kNoSubmitIf) return std::nullopt;
      return QuestionStorage{0, static_cast<uint16_t>(c.question_id - 2), 1};
    };
    SetTraversalSeams(traversal);
    ConnectStoreToExpressions();
    g_shown.clear();
    BuildCache();
  }
  ~RecordConditions() override {
    SetRecordConditionSeams(saved_record_seams_);
    SetTraversalSeams(saved_traversal_);
  }
  const RecordConditionSeams saved_record_seams_ = GetRecordConditionSeams();
  const TraversalSeams saved_traversal_ = GetTraversalSeams();
  const ControlRecord& Control(size_t i) { return GetEngineTables()->merged_tables()->controls[i]; }
};

TEST_F(RecordConditions, ATrueNoSubmitIfShowsItsMessageAndWritesNothing) {
  Answer = true;
  const Bytes before = Stored(u"Setup", kSetupGuid);
  ASSERT_EQ(CacheSetBytes(0, 3, Bytes{0x5A}), Status::kSuccess);
  EXPECT_FALSE(SaveAllChanges(Confirmation::kSave));
  EXPECT_EQ(g_shown, (std::vector<Shown>{{kSubmitErrorTitleString, 1, 0x44}}));
  EXPECT_EQ(Stored(u"Setup", kSetupGuid), before);

  ASSERT_EQ(CacheSetBytes(0, 3, Bytes{0x11}), Status::kSuccess);
  EXPECT_TRUE(SaveAllChanges(Confirmation::kSave));
  const Bytes saved = Stored(u"Setup", kSetupGuid);
  ASSERT_GT(saved.size(), 3u);
  EXPECT_EQ(saved[3], 0x11);
}

TEST_F(RecordConditions, QuestionsAreReadFromTheCacheAndRulesOnlyFromRules) {
  EXPECT_EQ(GetControlCondition(Control(1)), ControlCondition::kNormal);
  ASSERT_EQ(CacheSetBytes(0, 3, Bytes{1}), Status::kSuccess);
  EXPECT_EQ(GetControlCondition(Control(1)), ControlCondition::kSuppressed);
  // RULE_REF 5 finds the rule, not question 5 (which holds 1 and would also be true: make it 0).
  ASSERT_EQ(CacheSetBytes(0, 3, Bytes{0}), Status::kSuccess);
  EXPECT_EQ(GetControlCondition(Control(2)), ControlCondition::kSuppressed);
  // The check fires only for its value, and questions are not confused with it.
  EXPECT_EQ(GetControlCondition(Control(3)), ControlCondition::kNormal);
  EXPECT_FALSE(CheckNoSubmitIf());
  EXPECT_FALSE(CheckInconsistentIf(1));
  EXPECT_TRUE(g_shown.empty());
}

// Form 3 of a package: question 5 ("Setup" byte 3) holds, inside a SUPPRESS_IF, two no-submit-ifs (0x44 for 0x5A,
// 0x46 for 0x5B). Each check record names the SUPPRESS_IF as its condition and its own check by its ordinal.
const Bytes kEnclosedChecks = Cat({
    Bytes{0, 0, 0, 2},  // the package header; the length is not read here
    Scoped(0x01, {3, 0, 0, 0}),
    Question(kOneOf, 5, true),                 // ordinal 1
    Scoped(ifr_expr::kSuppressIf),             // 2
    EqIdVal(5, 0x77),                          // 3
    Scoped(ifr_expr::kNoSubmitIf, {0x44, 0}),  // 4
    EqIdVal(5, 0x5A),                          // 5
    End(),                                     // 6
    Scoped(ifr_expr::kNoSubmitIf, {0x46, 0}),  // 7
    EqIdVal(5, 0x5B),                          // 8
    End(),                                     // 9
    End(),                                     // 10
    End(),                                     // 11
    End(),
});
constexpr size_t kEnclosedQuestionAt = 4 + 6, kEnclosedSuppressAt = kEnclosedQuestionAt + 13;

class EnclosedChecks : public StoreTest {
 protected:
  EnclosedChecks() {
    UseControls({{5, 0, 3, {0}, {0}}});
    auto& tables = *GetEngineTables()->merged_tables();
    tables.pages[1].form_id = 3;
    for (const uint16_t ordinal : {4, 7}) {
      ControlRecord check = tables.controls[0];
      check.control_type = control_type::kNoSubmitIf;
      check.ordinal = ordinal;
      tables.pages[1].controls.push_back(static_cast<uint32_t>(tables.controls.size()));
      tables.controls.push_back(check);
    }
    RecordConditionSeams seams = saved_record_seams_;
    seams.opcodes_of = [](const ControlRecord& c) -> std::optional<RecordOpcodes> {
      const uint8_t* at = kEnclosedChecks.data();
      if (c.control_type == control_type::kNoSubmitIf)
        return RecordOpcodes{kEnclosedChecks, nullptr, at + kEnclosedSuppressAt};
      return RecordOpcodes{kEnclosedChecks, at + kEnclosedQuestionAt, nullptr};
    };
    seams.show_message = [](uint16_t title, HiiHandleValue handle, uint16_t text) {
      g_shown.push_back({title, handle, text});
      return true;
    };
    SetRecordConditionSeams(seams);
    TraversalSeams traversal = saved_traversal_;
    traversal.storage_of = [](const ControlRecord& c) -> std::optional<QuestionStorage> {
      if (c.control_type == control_type::kNoSubmitIf) return std::nullopt;
      return QuestionStorage{0, 3, 1};
    };
    SetTraversalSeams(traversal);
    g_shown.clear();
    BuildCache();
  }
  ~EnclosedChecks() override {
    SetRecordConditionSeams(saved_record_seams_);
    SetTraversalSeams(saved_traversal_);
  }
  const RecordConditionSeams saved_record_seams_ = GetRecordConditionSeams();
  const TraversalSeams saved_traversal_ = GetTraversalSeams();
};

TEST_F(EnclosedChecks, EachCheckInsideAnotherConditionFiresWithItsOwnMessage) {
  const struct {
    uint8_t value;
    std::vector<Shown> shown;
  } cases[] = {
      {0x11, {}},
      {0x5A, {{kSubmitErrorTitleString, 1, 0x44}}},
      {0x5B, {{kSubmitErrorTitleString, 1, 0x46}}},
  };
  for (const auto& c : cases) {
    g_shown.clear();
    ASSERT_EQ(CacheSetBytes(0, 3, Bytes{c.value}), Status::kSuccess);
    EXPECT_EQ(CheckNoSubmitIf(), !c.shown.empty()) << int{c.value};
    EXPECT_EQ(g_shown, c.shown) << int{c.value};
    // Each record answers for its own check, asked one by one as well.
    const auto& controls = GetEngineTables()->merged_tables()->controls;
    EXPECT_EQ(GetControlCondition(controls[1]) == ControlCondition::kNoSubmit, c.value == 0x5A) << int{c.value};
    EXPECT_EQ(GetControlCondition(controls[2]) == ControlCondition::kNoSubmit, c.value == 0x5B) << int{c.value};
  }
}

}  // namespace
}  // namespace kova::test
