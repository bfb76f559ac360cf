/*
 * Checks how a control's value, width and condition are worked out from its IFR opcodes, against a
 * small form built in memory. The fixture installs four control records on one page and replaces
 * the engine's seams: opcodes come from the form, the variable and the cache are two 16-byte
 * buffers, and clock and driver calls only leave a trace. The tests call the engine with a record,
 * then look at the result, the buffers and the traces. The last test stands outside the fixture,
 * with its own form and tables, and puts the seams back itself.
 */
#include "engine/expr/control_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/expr/control_callbacks.h"
#include "tests/engine/ifr_builder.h"
#include "tests/engine/setup_blob.h"

namespace kova::test {
namespace {

using namespace kova::engine;
using namespace kova::test::ifr;

constexpr uint8_t kDateOp = 0x1A, kTimeOp = 0x1B, kOneOf = 0x05;

// One page: a date (variable storage), a time kept in the wake-up time, a selection under SUPPRESS_IF NOT
// EQ_ID_VAL_LIST, and an ordered list of at most 5 entries.
Bytes g_form;
// The buffers and call lists are globals because the seam lambdas capture nothing. SetUp has to
// reset them, or one test's bytes and calls would show up in the next.
Bytes g_cache(16, 0);
Bytes g_nvram(16, 0);
std::vector<efi::BrowserAction> g_driver_calls;
std::vector<std::string> g_clock_calls;

// Builds a 14-byte opcode: a two-byte header, then twelve bytes with the question id low byte
// first and the storage flags last. Flags 0x00 keep the value in a variable, 0x20 in the wake-up
// time.
Bytes DateTime(uint8_t opcode, uint16_t id, uint8_t flags) {
  return Op(opcode, {0, 0, 0, 0, Lo(id), Hi(id), 1, 0, 0, 0, 0, flags});
}

// A record's index is its question id minus one, so Control(2) is question 3.
class ControlValues : public testing::Test {
 protected:
  void SetUp() override {
    // Offsets in the form: date 0, time 14, SUPPRESS_IF 28, NOT 30, value list 32, question 3 at
    // 42, END 55, ordered list 57. The opcodes_of seam and the grown-copy test repeat these
    // numbers, so a change in an opcode's length must be carried into both.
    g_form = Cat({DateTime(kDateOp, 1, 0x00), DateTime(kTimeOp, 2, 0x20), Scoped(0x0A), Op(0x17),
                  Op(0x14, {1, 0, 2, 0, 7, 0, 9, 0}), Question(kOneOf, 3), End(),
                  Op(0x23, {0, 0, 0, 0, 4, 0, 1, 0, 0, 0, 0, 5})});
    g_cache.assign(16, 0);
    g_clock_calls.clear();
    auto tables = std::make_unique<EngineTables>();
    auto merged = std::make_unique<TableSet>();
    const uint16_t types[] = {control_type::kDate, control_type::kTime, control_type::kSelection,
                              control_type::kOrderedList};
    for (uint16_t i = 0; i < 4; ++i) {
      ControlRecord r;
      r.hii_handle = 1;
      r.question_id = static_cast<uint16_t>(i + 1);
      r.control_type = types[i];
      r.variable_index = 2;
      merged->controls.push_back(r);
    }
    merged->pages.resize(1);
    merged->pages[0].hii_handle = 1;
    merged->pages[0].controls = {0, 1, 2, 3};
    tables->InstallMergedTables(std::move(merged));
    SetEngineTables(std::move(tables));

    // Starting from the saved set leaves the seams that are not replaced here as they were.
    RecordConditionSeams seams = saved_seams_;
    seams.opcodes_of = [](const ControlRecord& c) -> std::optional<RecordOpcodes> {
      const uint8_t* at = g_form.data();
      switch (c.question_id) {
        case 1:
          return RecordOpcodes{g_form, at, nullptr};
        case 2:
          return RecordOpcodes{g_form, at + 14, nullptr};
        case 3:
          // The last member is the start of the enclosing condition. Only question 3 has one, so
          // the other records pass null.
          return RecordOpcodes{g_form, at + 42, at + 28};
        default:
          return RecordOpcodes{g_form, at + 57, nullptr};
      }
    };
    seams.cache_get = [](uint32_t, size_t offset, MutableByteView out) {
      std::copy_n(g_cache.begin() + static_cast<ptrdiff_t>(offset), out.size(), out.begin());
      return Status::kSuccess;
    };
    seams.cache_set = [](uint32_t, size_t offset, ByteView data) {
      std::copy(data.begin(), data.end(), g_cache.begin() + static_cast<ptrdiff_t>(offset));
      return Status::kSuccess;
    };
    SetRecordConditionSeams(seams);
    TraversalSeams traversal = saved_traversal_;
    // All in variable 2: the date takes bytes 0 to 3, the time 4 to 6, and the other two questions
    // byte 8. The buffers are 16 bytes long and the copies are unchecked, so new storage has to
    // fit in them.
    traversal.storage_of = [](const ControlRecord& c) -> std::optional<QuestionStorage> {
      if (c.question_id == 1) return QuestionStorage{2, 0, 4};
      if (c.question_id == 2) return QuestionStorage{2, 4, 3};
      return QuestionStorage{2, 8, 1};
    };
    traversal.read_variable = [](uint32_t) { return g_nvram; };
    // One buffer backs the condition, traversal and callback seams, so a value written through one
    // of them is seen through the others.
    traversal.cache_get = seams.cache_get;
    traversal.cache_set_quiet = seams.cache_set;
    SetTraversalSeams(traversal);
    CallbackSeams callbacks = saved_callbacks_;
    // Answers for every record, with the place that storage_of gives question 3. Whether a driver
    // is called is therefore up to the record's interactive flag.
    callbacks.question_of = [](const ControlRecord&) -> std::optional<InteractiveQuestion> {
      return InteractiveQuestion{kOneOf, 0, 2, 8, 1};
    };
    callbacks.call_driver = [](HiiHandleValue, efi::BrowserAction action, uint16_t, uint8_t, MutableByteView,
                               efi::BrowserActionRequest*) {
      return g_driver_calls.push_back(action), Status::kSuccess;
    };
    callbacks.cache_get = seams.cache_get;
    callbacks.cache_set = seams.cache_set;
    SetCallbackSeams(callbacks);
    g_nvram.assign(16, 0);
    g_driver_calls.clear();
    SetClockSeams({[](efi::Time* t) { return g_clock_calls.push_back("get"), *t = efi::Time{}, Status::kSuccess; },
                   [](const efi::Time*) { return g_clock_calls.push_back("set"), Status::kSuccess; },
                   [](efi::Time* t) {
                     g_clock_calls.push_back("get wakeup");
                     *t = efi::Time{};
                     // The ordinary clock returns a zeroed time, so an hour of 6 in a result shows
                     // that the wake-up time was read.
                     t->hour = 6;
                     return Status::kSuccess;
                   },
                   [](bool enable, const efi::Time*) {
                     g_clock_calls.push_back(enable ? "set wakeup on" : "set wakeup off");
                     return Status::kSuccess;
                   }});
  }
  void TearDown() override {
    SetRecordConditionSeams(saved_seams_);
    SetTraversalSeams(saved_traversal_);
    SetClockSeams(saved_clock_);
    SetCallbackSeams(saved_callbacks_);
    SetEngineTables(nullptr);
  }
  // The reference is into the installed tables, so a flag changed there shows in the next call,
  // and it must not be used once the tables are replaced.
  const ControlRecord& Control(size_t i) { return GetEngineTables()->merged_tables()->controls[i]; }

  // These are read when the test object is constructed, before SetUp replaces anything, so
  // TearDown restores what was there before the test.
  const RecordConditionSeams saved_seams_ = GetRecordConditionSeams();
  const TraversalSeams saved_traversal_ = GetTraversalSeams();
  const ClockSeams saved_clock_ = GetClockSeams();
  const CallbackSeams saved_callbacks_ = GetCallbackSeams();
};

TEST_F(ControlValues, ARefreshTakesAChangedValueOrAsksTheDriver) {
  // The variable now has 3 at question 3's byte while the cache still has 0, so the refresh has a
  // new value to copy.
  g_nvram[8] = 3;
  EXPECT_EQ(RefreshControlValue(Control(2)), Status::kSuccess);
  EXPECT_EQ(g_cache[8], 3);
  EXPECT_TRUE(g_driver_calls.empty());
  // Unchanged: only an interactive question's driver is asked.
  EXPECT_EQ(RefreshControlValue(Control(2)), Status::kSuccess);
  EXPECT_TRUE(g_driver_calls.empty());
  // Variable and cache both hold 3 by now, so the flag is the only difference from the call
  // before, and the refresh goes on to the driver with kRetrieve.
  GetEngineTables()->merged_tables()->controls[2].flags |= ControlRecord::kInteractive;
  EXPECT_EQ(RefreshControlValue(Control(2)), Status::kSuccess);
  EXPECT_EQ(g_driver_calls, std::vector<efi::BrowserAction>{efi::BrowserAction::kRetrieve});
  // A wake-up time is not a variable's.
  EXPECT_EQ(RefreshControlValue(Control(1)), Status::kSuccess);
  EXPECT_EQ(g_driver_calls.size(), 1u);
}

TEST_F(ControlValues, OutOfRangeDateFieldsKeepTheStoredOnes) {
  const struct {
    uint8_t stored_month, stored_day, month, day;
    uint8_t saved_month, saved_day;
  } cases[] = {
      {5, 7, 13, 40, 5, 7},    // the stored fields stand in
      {14, 33, 13, 40, 1, 1},  // they are out of range too: the first valid value
      {5, 7, 12, 31, 12, 31},
  };
  for (const auto& c : cases) {
    // 0xE8, 0x07 is the year 2024, low byte first. The write must leave 0xE9, 0x07, which is 2025,
    // in every case: fields are checked one by one, and a refused month or day does not hold back
    // the year.
    g_cache = {0xE8, 0x07, c.stored_month, c.stored_day, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    efi::Time time{};
    time.year = 2025;
    time.month = c.month;
    time.day = c.day;
    ASSERT_EQ(WriteDateTimeQuestion(Control(0), time), Status::kSuccess);
    EXPECT_EQ(Bytes(g_cache.begin(), g_cache.begin() + 4), (Bytes{0xE9, 0x07, c.saved_month, c.saved_day}));
  }
  const auto read = ReadDateTimeQuestion(Control(0));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->year, 2025);
  // A date kept in a variable goes through the cache alone, for reads and writes alike.
  EXPECT_TRUE(g_clock_calls.empty());
}

TEST_F(ControlValues, AWakeupTimeQuestionUsesTheWakeupTime) {
  const auto read = ReadDateTimeQuestion(Control(1));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->hour, 6);
  // Writing the time also switches the alarm on, as the trace shows, and the cache plays no part
  // in it.
  EXPECT_EQ(WriteDateTimeQuestion(Control(1), *read), Status::kSuccess);
  EXPECT_EQ(g_clock_calls, (std::vector<std::string>{"get wakeup", "set wakeup on"}));
}

TEST_F(ControlValues, WidthsAndConditionValues) {
  EXPECT_EQ(ControlValueWidth(Control(0)), 4);
  EXPECT_EQ(ControlValueWidth(Control(1)), 3);
  EXPECT_EQ(ControlValueWidth(Control(2)), 1);
  EXPECT_EQ(ControlValueWidth(Control(3)), 5);          // the ordered list's most entries
  EXPECT_EQ(GetConditionQuestionValue(Control(2)), 7);  // the list's first value, under NOT
  EXPECT_EQ(GetConditionVariableIndex(Control(2)), 2u);
  // Without a condition the value is 0xFFFE and the index 0. Since 0 is also a real variable
  // index, the index alone does not tell that there is no condition.
  EXPECT_EQ(GetConditionQuestionValue(Control(0)), 0xFFFE);
  EXPECT_EQ(GetConditionVariableIndex(Control(0)), 0u);
  EXPECT_EQ(FindQuestionPositionOnPage(0, 3).value_or(99), 2u);
  EXPECT_EQ(FindQuestionPositionOnPage(0, 42).status(), Status::kNotFound);
}

TEST_F(ControlValues, AGrownCopyHoldsTheConditionsTheQuestionAndRoomBehindIt) {
  const struct {
    size_t control;
    size_t extra;
    size_t condition_at;  // in the form; the question follows it
    size_t question_at;
    size_t question_length;
  } cases[] = {
      {2, 2, 28, 42, 13},  // a SUPPRESS_IF with its expression before the question
      {0, 1, 0, 0, 14},    // no condition: nothing before the question
  };
  for (const auto& c : cases) {
    // A copy of the record, because GrowOpcodeBuffer redirects its question and condition pointers
    // into the new buffer. The tables' own record must keep its pointers.
    ControlRecord record = Control(c.control);
    const auto copy = GrowOpcodeBuffer(c.extra, record);
    ASSERT_TRUE(copy.has_value());
    // For question 3 this is 42 - 28 = 14 bytes: SUPPRESS_IF 2, NOT 2, value list 10. The copy is
    // then 14 + 13 bytes plus two units of room, and the scope's END is left out.
    const size_t before = c.question_at - c.condition_at;
    EXPECT_EQ(copy->size(), c.extra * kGrownOpcodeRoom + before + c.question_length);
    EXPECT_TRUE(std::equal(copy->begin(), copy->begin() + static_cast<ptrdiff_t>(before + c.question_length),
                           g_form.begin() + static_cast<ptrdiff_t>(c.condition_at)));
    // Both pointers lead into the returned buffer, so the record is usable only as long as that
    // buffer lives.
    EXPECT_EQ(record.question, copy->data() + before);
    EXPECT_EQ(record.condition, before ? copy->data() : nullptr);
    EXPECT_TRUE(std::all_of(copy->begin() + static_cast<ptrdiff_t>(before + c.question_length), copy->end(),
                            [](uint8_t b) { return b == 0; }));
  }
}

TEST(ConditionEquality, TheFirstScopeThatTestsAListedVariableAnswers) {
  constexpr efi::Guid kListed = {0x0C0FFEE0, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  // SUPPRESS_IF (question 1 == 5) END, GRAY_OUT_IF (question 2 == 6) END, then question 3.
  static const Bytes form =
      Cat({Scoped(0x0A), EqIdVal(1, 5), End(), Scoped(0x19), EqIdVal(2, 6), End(), Question(0x05, 3)});
  SetupBlob blob;
  blob.condition_guids = {kListed};
  // The GUID list is taken from a parsed blob, while the variables and controls are installed by
  // hand below.
  auto tables = EngineTables::Parse(blob.Build());
  ASSERT_TRUE(tables.ok());
  auto merged = std::make_unique<TableSet>();
  merged->variables.resize(2);
  merged->variables[1].vendor_guid = kListed;
  for (uint16_t id = 1; id <= 3; ++id) {
    ControlRecord record;
    record.hii_handle = 1;
    record.question_id = id;
    // Only question 2 is kept in variable 1, the one with the listed GUID, so only the second
    // scope can match.
    record.variable_index = id == 2 ? 1 : 0;
    merged->controls.push_back(record);
  }
  // Each scope is 10 bytes: 2 to open, 6 for the comparison, 2 for END. Question 3 therefore
  // starts at 20.
  merged->controls[2].question = form.data() + 20;
  merged->controls[2].condition = form.data();
  merged->pages.resize(1);
  merged->pages[0].hii_handle = 1;
  merged->pages[0].controls = {0, 1, 2};
  (*tables)->InstallMergedTables(std::move(merged));
  SetEngineTables(std::move(*tables));
  const RecordConditionSeams saved = GetRecordConditionSeams();
  RecordConditionSeams seams = saved;
  // The lambda can name the form without a capture because the form is static.
  seams.opcodes_of = [](const ControlRecord& c) -> std::optional<RecordOpcodes> {
    return RecordOpcodes{form, c.question, c.condition};
  };
  SetRecordConditionSeams(seams);

  const ControlRecord& question = GetEngineTables()->merged_tables()->controls[2];
  uint32_t variable = GetConditionVariableIndex(question);
  EXPECT_EQ(variable, 0u) << "the first scope tests question 1, of a variable that the list does not name";
  // The variable index is passed by reference: it goes in as 0 and comes back as 1, the variable
  // of the comparison that matched.
  const auto found = FindConditionEqualityOpcode(question, variable);
  ASSERT_TRUE(found.has_value());
  // The result is the comparison itself, two bytes into the second scope, not the scope's opening
  // opcode.
  EXPECT_EQ(found->opcode, form.data() + 12);
  EXPECT_EQ(found->entry->variable_guid, kListed);
  EXPECT_EQ(variable, 1u);

  // Variable 1 no longer carries the listed GUID, so neither scope tests a listed variable and the
  // search must come back empty.
  GetEngineTables()->merged_tables()->variables[1].vendor_guid = {};
  variable = 0;
  EXPECT_FALSE(FindConditionEqualityOpcode(question, variable).has_value());
  SetRecordConditionSeams(saved);
  SetEngineTables(nullptr);
}

}  // namespace
}  // namespace kova::test
