// The board's setup forms as the engine sees them: the built package, registered by the board's setup driver and
// parsed by the engine's parser, has every page and question that the graphical setup looks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "board/setup_driver.h"
#include "engine/expr/control_values.h"
#include "engine/expr/record_conditions.h"
#include "engine/forms/form_parser.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/ifr/ifr_opcodes.h"
#include "engine/tables/engine_tables.h"
#include "platform/efi/guids.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

using namespace kova::engine;

Bytes ReadFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

constexpr efi::Guid kSetupGuid = efi::kSetupVariableGuid;

class BoardForms : public ::testing::Test {
 protected:
  void SetUp() override {
    auto tables = EngineTables::Parse(ReadFile(KOVA_BOARD_SETUP_BLOB));
    ASSERT_TRUE(tables.ok());
    SetEngineTables(std::move(*tables));
    // The conditions read the opcodes of the parser's own copy of each package, as the driver connects them.
    RecordConditionSeams seams = GetRecordConditionSeams();
    seams.opcodes_of = [](const ControlRecord& control) -> std::optional<RecordOpcodes> {
      const FormParser* parser = GetFormParser();
      const auto bytes = parser ? parser->OpcodeBytesOf(control) : std::nullopt;
      if (!bytes) return std::nullopt;
      return RecordOpcodes{*bytes, control.question, control.condition};
    };
    SetRecordConditionSeams(seams);
    ASSERT_EQ(board::InstallSetupDriver(ReadFile(KOVA_BOARD_PACKAGE_LIST)), Status::kSuccess);
    ASSERT_EQ(EnsureFormParser().InitDynamicParsing(), Status::kSuccess);
    for (const PageRecord& page : GetEngineTables()->pages())
      if (page.hii_handle != 0) pages_[page.form_id] = &page;
  }
  void TearDown() override {
    ReleaseFormParser();
    board::UninstallSetupDriver();
    SetEngineTables(nullptr);
  }

  const PageRecord& Page(uint16_t form) {
    static const PageRecord none;
    const auto found = pages_.find(form);
    return found == pages_.end() ? none : *found->second;
  }
  // The questions of a form (records with a question opcode), by question id.
  std::vector<const ControlRecord*> Questions(uint16_t form) {
    std::vector<const ControlRecord*> out;
    const auto& controls = *GetEngineTables()->controls();
    for (const uint32_t c : Page(form).controls) {
      const ControlRecord& control = controls[c];
      if (control.question != nullptr && control.question_id != 0 && control.question[0] != ifr::kSubtitle &&
          control.question[0] != ifr::kText)
        out.push_back(&control);
    }
    return out;
  }
  std::vector<const ControlRecord*> AllQuestions() {
    std::vector<const ControlRecord*> out;
    for (const auto& [form, page] : pages_) {
      const auto some = Questions(form);
      out.insert(out.end(), some.begin(), some.end());
    }
    return out;
  }
  const ControlRecord* Question(uint16_t id) {
    for (const ControlRecord* control : AllQuestions())
      if (control->question_id == id) return control;
    return nullptr;
  }

  TestFirmware firmware_;
  std::map<uint16_t, const PageRecord*> pages_;
};

TEST_F(BoardForms, EveryFormThatTheFrontEndOpensIsThereAndTheRootLeadsToTheTabsInOrder) {
  for (const uint16_t form :
       {10001, 10003, 10004, 10005, 10009, 10010, 10013, 10015, 10017, 10018, 10038, 10083, 10090, 10411})
    EXPECT_TRUE(pages_.count(form)) << form;
  const uint16_t root = Page(10001).page_id;
  std::vector<uint16_t> tabs;
  for (const PageRecord& page : GetEngineTables()->pages()) {
    if (page.hii_handle == 0 || page.form_id == 10001 || (page.flags & PageRecord::kNotATab)) continue;
    if (page.parent_page_id == root || page.parent_page_id == 0) tabs.push_back(page.form_id);
  }
  EXPECT_EQ(tabs, (std::vector<uint16_t>{10003, 10004, 10009, 10010, 10013, 10015, 10017, 10018}));
  EXPECT_TRUE(Page(10003).controls.empty()) << "the favourites tab is filled by the front end";
  EXPECT_EQ(Page(10411).parent_page_id, Page(10009).page_id);
  EXPECT_NE(Page(10005).parent_page_id, 0) << "the hidden questions' form is no tab";
}

TEST_F(BoardForms, TheDefaultFavouritesAndTheMemoryItemsAreFoundByTheirPrompts) {
  const struct {
    uint16_t prompt;
    uint16_t form;
  } favourites[] = {{2021, 10009}, {2067, 10009}, {1876, 10009}, {1880, 10009}, {1879, 10009}, {1883, 10009},
                    {1886, 10009}, {1984, 10009}, {195, 10038},  {537, 10010},  {3052, 10010}, {38, 10015},
                    {2480, 10015}, {36, 10090},   {1809, 10090}, {1250, 10015}};
  for (const auto& f : favourites) {
    const auto questions = Questions(f.form);
    EXPECT_TRUE(std::any_of(questions.begin(), questions.end(),
                            [&](const ControlRecord* q) { return q->prompt_string_id == f.prompt; }))
        << f.prompt << " on " << f.form;
  }
  // The voltages beside which the board's readings stand are one-ofs of the tuning form.
  for (const uint16_t prompt : {1876, 1902, 1984, 1987, 1990, 1993, 1997, 2005, 2007}) {
    const auto questions = Questions(10009);
    const auto found = std::find_if(questions.begin(), questions.end(),
                                    [&](const ControlRecord* q) { return q->prompt_string_id == prompt; });
    ASSERT_NE(found, questions.end()) << prompt;
    EXPECT_EQ((*found)->question[0], ifr::kOneOf) << prompt;
  }
  // The timings that the memory controller's registers answer for.
  std::set<uint16_t> timings;
  for (const ControlRecord* q : Questions(10411)) {
    EXPECT_EQ(q->question[0], ifr::kOneOf);
    timings.insert(q->prompt_string_id);
  }
  for (const uint16_t prompt : {2053, 2057, 2059, 2198, 2200, 2162, 2168, 2251, 2271, 2297})
    EXPECT_TRUE(timings.count(prompt)) << prompt;
}

TEST_F(BoardForms, TheSetupBytesWithAMeaningHaveTheirOwnQuestionsAndNoOthers) {
  const std::map<uint16_t, uint16_t> owners = {
      {4, 0x3401},   {5, 0x3402},   {18, 0x3501},  {42, 0x2103},  {252, 0x2104}, {367, 0x310A},
      {368, 0x3109}, {441, 0x2101}, {442, 0x350B}, {447, 0x3410}, {448, 0x3411}, {449, 0x3412},
      {450, 0x3413}, {451, 0x3414}, {455, 0x2403}, {456, 0x3101}, {457, 0x3404}};
  std::set<uint16_t> reserved = {13};
  for (uint16_t b = 9; b <= 32; ++b) reserved.insert(b);  // the TPM hook's
  for (const auto& [offset, id] : owners) reserved.insert(offset);
  std::map<uint16_t, uint16_t> found;
  for (const ControlRecord* q : AllQuestions()) {
    const VariableRecord& variable = GetEngineTables()->variables()[q->variable_index];
    if (variable.name != u"Setup" || variable.vendor_guid != kSetupGuid) continue;
    const uint16_t offset = IfrVarOffset(*q);
    const uint16_t width = std::max<uint16_t>(ControlValueWidth(*q), 1);
    for (uint16_t b = offset; b < offset + width; ++b) {
      if (!reserved.count(b)) continue;
      EXPECT_EQ(owners.count(b) ? owners.at(b) : 0, q->question_id) << "Setup byte " << b;
      found[b] = q->question_id;
    }
  }
  for (const auto& [offset, id] : owners) EXPECT_EQ(found[offset], id) << "Setup byte " << offset;
}

TEST_F(BoardForms, SpecialQuestionsNameTheirListsThroughTheirConditions) {
  const auto kind_of = [&](const ControlRecord& q) -> std::optional<uint32_t> {
    const VariableRecord& variable = GetEngineTables()->variables()[GetConditionVariableIndex(q)];
    for (const ConditionGuidEntry& entry : GetEngineTables()->condition_guids())
      if (entry.variable_guid == variable.vendor_guid) return entry.kind;
    return std::nullopt;
  };
  // Lists: the boot and driver orders, boot overrides, the language, BBS groups and their members, drives,
  // drivers' form sets, health drivers and their controllers, and the board's tools.
  const std::map<uint16_t, uint32_t> lists = {{0x2420, 1},  {0x2430, 1},  {0x2004, 5},  {0x3409, 7},
                                              {0x3430, 7},  {0x2160, 8},  {0x2117, 14}, {0x2170, 16},
                                              {0x2171, 17}, {0x3408, 18}, {0x3601, 3}};
  for (const auto& [id, kind] : lists) {
    const ControlRecord* q = Question(id);
    ASSERT_NE(q, nullptr) << id;
    EXPECT_EQ(GetConditionQuestionValue(*q), 0xFFFF) << id;
    EXPECT_EQ(kind_of(*q), kind) << id;
  }
  // The Exit rows and the updater are entries of the front end's action table; the shell launches a file.
  for (const auto& [id, code] : std::map<uint16_t, uint16_t>{{0x2521, 1},
                                                             {0x2522, 2},
                                                             {0x2523, 3},
                                                             {0x2524, 4},
                                                             {0x2525, 5},
                                                             {0x2526, 6},
                                                             {0x2527, 7},
                                                             {0x2529, 9},
                                                             {0x252A, 10},
                                                             {0x2547, 0x27}}) {
    const ControlRecord* q = Question(id);
    ASSERT_NE(q, nullptr) << id;
    EXPECT_EQ(GetConditionQuestionValue(*q), code) << id;
    EXPECT_EQ(kind_of(*q), 2u) << id;
  }
  const ControlRecord* shell = Question(0x3602);
  ASSERT_NE(shell, nullptr);
  // Its store (a buffer of the board's driver) starts at 0: an entry 0 would be suppressed for good.
  EXPECT_NE(GetConditionQuestionValue(*shell), 0) << "the shell row must show";
  const VariableRecord& shell_variable = GetEngineTables()->variables()[GetConditionVariableIndex(*shell)];
  const auto entry =
      std::find_if(GetEngineTables()->condition_guids().begin(), GetEngineTables()->condition_guids().end(),
                   [&](const ConditionGuidEntry& e) { return e.variable_guid == shell_variable.vendor_guid; });
  ASSERT_NE(entry, GetEngineTables()->condition_guids().end());
  EXPECT_EQ(entry->flags, 0x06u) << "the firmware's shell, then a file";
  EXPECT_NE(entry->path_list.find(u"shellx64.efi"), std::u16string::npos);
}

}  // namespace
}  // namespace kova::test
