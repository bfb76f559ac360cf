#include "engine/expr/control_callbacks.h"
#include "engine/hii/route_state.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/expr/page_traversal.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

using namespace kova::engine;
using efi::BrowserAction;
using efi::BrowserActionRequest;

constexpr HiiHandleValue kDriver = 0x5000;
constexpr uint8_t kOneOf = 0x05, kPassword = 0x08, kOrderedList = 0x23, kAction = 0x0C;

// Two pages of one driver that refer to each other, and the stores and cache behind their questions.
struct World {
  std::map<uint32_t, Bytes> nvram;  // by variable index
  std::map<uint32_t, Bytes> cache;
  std::map<uint32_t, int> writes;
  std::map<uint16_t, QuestionStorage> storage;  // by question id
  std::map<uint16_t, InteractiveQuestion> questions;
  std::map<uint16_t, std::u16string> strings;
  uint16_t next_string = 100;

  struct Call {
    BrowserAction action;
    uint8_t type;
    uint64_t value;
    uint8_t in_storage;  // what the driver reads of the question's storage meanwhile
  };
  std::vector<Call> calls;
  std::map<BrowserAction, Status> answers;
  std::map<BrowserAction, BrowserActionRequest> requests;
  std::u16string replace_text;      // the driver writes this into the string it is given
  Status reach = Status::kSuccess;  // finding the driver's Config Access
};
World* g_world = nullptr;

Status CacheGet(uint32_t index, size_t offset, MutableByteView out) {
  const Bytes& entry = g_world->cache[index];
  if (offset + out.size() > entry.size()) return Status::kInvalidParameter;
  std::copy_n(entry.begin() + static_cast<ptrdiff_t>(offset), out.size(), out.begin());
  return Status::kSuccess;
}
Status CacheSet(uint32_t index, size_t offset, ByteView data) {
  Bytes& entry = g_world->cache[index];
  if (offset + data.size() > entry.size()) return Status::kInvalidParameter;
  std::copy(data.begin(), data.end(), entry.begin() + static_cast<ptrdiff_t>(offset));
  return Status::kSuccess;
}

const TraversalSeams kTraversal{
    [](const ControlRecord& c) -> std::optional<QuestionStorage> {
      const auto s = g_world->storage.find(c.question_id);
      if (s == g_world->storage.end()) return std::nullopt;
      return s->second;
    },
    [](uint32_t index) { return g_world->nvram[index]; },
    [](uint32_t index, ByteView contents) {
      g_world->nvram[index] = Bytes(contents.begin(), contents.end());
      ++g_world->writes[index];
      return Status::kSuccess;
    },
    CacheGet,
    CacheSet,
};

CallbackSeams Callbacks() {
  CallbackSeams seams;
  seams.question_of = [](const ControlRecord& c) -> std::optional<InteractiveQuestion> {
    const auto q = g_world->questions.find(c.question_id);
    if (q == g_world->questions.end()) return std::nullopt;
    return q->second;
  };
  seams.call_driver = [](HiiHandleValue, BrowserAction action, uint16_t id, uint8_t type, MutableByteView value,
                         BrowserActionRequest* request) {
    World& w = *g_world;
    const auto& q = w.questions.at(id);
    w.calls.push_back({action, type, LoadUnaligned<uint64_t>(value.data()), w.cache[q.variable][q.offset]});
    if (!w.replace_text.empty() && type == 7) w.strings[LoadUnaligned<uint16_t>(value.data())] = w.replace_text;
    if (const auto r = w.requests.find(action); r != w.requests.end()) *request = r->second;
    const auto a = w.answers.find(action);
    return a == w.answers.end() ? Status::kSuccess : a->second;
  };
  seams.find_driver = [](HiiHandleValue) { return g_world->reach; };
  seams.cache_get = CacheGet;
  seams.cache_set = CacheSet;
  seams.add_string = [](HiiHandleValue, std::u16string_view text) {
    g_world->strings[g_world->next_string] = std::u16string(text);
    return g_world->next_string++;
  };
  seams.fetch_string = [](HiiHandleValue, uint16_t id) -> std::optional<std::u16string> {
    const auto s = g_world->strings.find(id);
    if (s == g_world->strings.end()) return std::nullopt;
    return s->second;
  };
  seams.reset_string = [](HiiHandleValue, uint16_t id) { g_world->strings[id].clear(); };
  seams.encode_password = [](std::u16string_view text, uint16_t width) {
    Bytes out(width, 0);
    for (size_t i = 0; i < text.size() && i < width; ++i) out[i] = static_cast<uint8_t>(text[i] ^ 0x5A);
    return out;
  };
  return seams;
}

ControlRecord Record(uint16_t id, uint16_t type = 6, uint16_t destination = ControlRecord::kNoDestination) {
  ControlRecord r;
  r.hii_handle = kDriver;
  r.question_id = id;
  r.control_type = type;
  r.destination_page_id = destination;
  r.flags = ControlRecord::kInUse | ControlRecord::kInteractive;
  r.variable_index = 2;
  return r;
}

class ControlCallbacks : public testing::Test {
 protected:
  void SetUp() override {
    g_world = &world_;
    // Page 0: question 1 (variable 2) and a submenu to page 1; page 1: question 2 (variable 3), a question that
    // does not fit its variable, one in the language variable, one in a variable never written, and a submenu back.
    auto tables = std::make_unique<EngineTables>();
    auto merged = std::make_unique<TableSet>();
    merged->controls = {Record(1),
                        Record(10, control_type::kSubmenu, 1),
                        Record(2),
                        Record(3),
                        Record(4),
                        Record(5),
                        Record(11, control_type::kPageLink, 0),
                        Record(12, control_type::kSubmenu, 0xFFFF)};
    merged->pages.resize(2);
    merged->pages[0] = {kDriver, 0, 1, 0, 0, 0, 0, 0, {0, 1, 7}};
    merged->pages[1] = {kDriver, 0, 2, 0, 0, 1, 0, 0, {2, 3, 4, 5, 6}};
    merged->variables.resize(5);
    merged->variables[4].flags = VariableRecord::kNeverWritten;
    tables->InstallMergedTables(std::move(merged));
    SetEngineTables(std::move(tables));

    world_.nvram = {{1, Bytes(8, 0x11)}, {2, {1, 0, 0, 0}}, {3, {0, 0, 7, 0}}, {4, {9, 9}}};
    world_.cache = {{1, Bytes(8, 0x22)}, {2, {1, 0, 0, 0}}, {3, {0, 0, 8, 0}}, {4, {5, 5}}};
    world_.storage = {{1, {2, 0, 1}}, {2, {3, 2, 2}}, {3, {3, 3, 2}}, {4, {1, 0, 2}}, {5, {4, 0, 2}}};
    world_.questions[1] = {kOneOf, 0, 2, 0, 1};
    world_.questions[2] = {kOneOf, 1, 3, 2, 2};
    saved_traversal_ = GetTraversalSeams();
    saved_callbacks_ = GetCallbackSeams();
    SetTraversalSeams(kTraversal);
    SetCallbackSeams(Callbacks());
    CurrentPageId = 0;
  }
  void TearDown() override {
    SaveControlOldValue(nullptr);
    SaveControlOldString(nullptr, u"");
    ClearVisitedPages();
    SetEngineTables(nullptr);
    // The seams reach this world, which goes with the test.
    SetTraversalSeams(saved_traversal_);
    SetCallbackSeams(saved_callbacks_);
    g_world = nullptr;
  }

  // The front end's edit of question 1: keep the old value, write the new one, tell the driver.
  Status Edit(uint8_t value) {
    const ControlRecord record = Record(1);
    SaveControlOldValue(&record);
    world_.cache[2][0] = value;
    return RunInteractiveControlCallback(record, 1, EngineCallbackAction::kChanging);
  }

  World world_;
  TraversalSeams saved_traversal_;
  CallbackSeams saved_callbacks_;
};

TEST_F(ControlCallbacks, AnEditGivesTheDriverChangingThenChanged) {
  EXPECT_EQ(Edit(2), Status::kSuccess);
  ASSERT_EQ(world_.calls.size(), 2u);
  // CHANGING carries the new value while storage still holds the old one.
  EXPECT_EQ(world_.calls[0].action, BrowserAction::kChanging);
  EXPECT_EQ(world_.calls[0].value, 2u);
  EXPECT_EQ(world_.calls[0].in_storage, 1);
  EXPECT_EQ(world_.calls[1].action, BrowserAction::kChanged);
  EXPECT_EQ(world_.calls[1].value, 2u);
  EXPECT_EQ(world_.calls[1].in_storage, 2);
  EXPECT_EQ(world_.cache[2][0], 2);
  EXPECT_TRUE(world_.writes.empty());  // nothing reaches the variables before a save
}

TEST_F(ControlCallbacks, TheDriversAnswerToChangingDecides) {
  const struct {
    Status reach;
    Status answer;
    Status result;
    uint8_t cached;
    size_t calls;
  } cases[] = {
      {Status::kSuccess, Status::kAccessDenied, Status::kAccessDenied, 1, 1},  // refused: the old value stays
      {Status::kSuccess, Status::kUnsupported, Status::kSuccess, 2, 2},        // not handled: accepted
      {Status::kSuccess, Status::kNotFound, Status::kNotFound, 2, 1},          // the engine stores it
      {Status::kUnsupported, Status::kSuccess, Status::kUnsupported, 1, 0},    // no Config Access: nothing stored
  };
  for (const auto& c : cases) {
    world_.calls.clear();
    world_.cache[2][0] = 1;
    world_.reach = c.reach;
    world_.answers[BrowserAction::kChanging] = c.answer;
    EXPECT_EQ(Edit(2), c.result);
    EXPECT_EQ(world_.cache[2][0], c.cached);
    EXPECT_EQ(world_.calls.size(), c.calls);
  }
}

TEST_F(ControlCallbacks, FormApplyWritesEveryReachablePageOnce) {
  world_.requests[BrowserAction::kChanged] = BrowserActionRequest::kFormApply;
  EXPECT_EQ(Edit(2), Status::kSuccess);
  EXPECT_EQ(world_.nvram[2], (Bytes{2, 0, 0, 0}));
  EXPECT_EQ(world_.nvram[3], (Bytes{0, 0, 8, 0}));
  EXPECT_EQ(world_.writes, (std::map<uint32_t, int>{{2, 1}, {3, 1}}));  // not 1 (language), not 4 (never written)
  EXPECT_EQ(world_.nvram[1], Bytes(8, 0x11));
  EXPECT_FALSE(IsPageVisited(0));  // the list is emptied after the request
}

TEST_F(ControlCallbacks, FormDiscardReloadsAndStoresNothing) {
  world_.requests[BrowserAction::kChanging] = BrowserActionRequest::kFormDiscard;
  EXPECT_EQ(Edit(2), Status::kSuccess);
  EXPECT_EQ(world_.cache[2][0], 1);                 // back from the variable
  EXPECT_EQ(world_.cache[3], (Bytes{0, 0, 7, 0}));  // the sub-page too
  EXPECT_EQ(world_.cache[1], Bytes(8, 0x22));       // the language stays
  EXPECT_TRUE(world_.writes.empty());
}

TEST_F(ControlCallbacks, AFailedWriteIsReportedAfterTheOthers) {
  TraversalSeams failing = kTraversal;
  failing.write_variable = [](uint32_t index, ByteView contents) {
    g_world->nvram[index] = Bytes(contents.begin(), contents.end());
    ++g_world->writes[index];
    return index == 2 ? Status::kDeviceError : Status::kSuccess;
  };
  SetTraversalSeams(failing);
  EXPECT_EQ(SubmitPageControls(0), Status::kDeviceError);
  EXPECT_EQ(world_.writes[3], 1);
}

TEST_F(ControlCallbacks, PasswordsAreStoredOnlyWhenEntered) {
  world_.questions[1] = {kPassword, 0, 2, 0, 4, 4, 0, 0, true};
  const ControlRecord record = Record(1);
  const Bytes encoded = world_.cache[2];
  // Asking the driver for the value does not encode the stored bytes again.
  EXPECT_EQ(RunInteractiveControlCallback(record, 1, EngineCallbackAction::kRetrieve), Status::kSuccess);
  EXPECT_EQ(world_.cache[2], encoded);
  // A typed text is handed over as a string, stored encoded, and wiped from the package.
  SaveControlOldString(&record, std::u16string(u"ab\0zz", 5));
  EXPECT_EQ(RunInteractiveControlCallback(record, 1, EngineCallbackAction::kChanging), Status::kSuccess);
  EXPECT_EQ(world_.cache[2], (Bytes{'a' ^ 0x5A, 'b' ^ 0x5A, 0, 0}));
  for (const auto& [id, text] : world_.strings) EXPECT_TRUE(text.empty()) << id;
  // A driver that replaces the text gets its own text stored.
  world_.replace_text = std::u16string(1, u'q');
  EXPECT_EQ(RunInteractiveControlCallback(record, 1, EngineCallbackAction::kRetrieve), Status::kSuccess);
  EXPECT_EQ(world_.cache[2], (Bytes{'q' ^ 0x5A, 0, 0, 0}));
}

TEST_F(ControlCallbacks, LongOrderedListsAndFormOpen) {
  world_.cache[2] = Bytes(40, 3);
  world_.questions[1] = {kOrderedList, 0, 2, 0, 40};
  EXPECT_EQ(RunInteractiveControlCallback(Record(1), 1, EngineCallbackAction::kRetrieve), Status::kSuccess);
  EXPECT_EQ(world_.cache[2], Bytes(40, 3));
  world_.calls.clear();
  EXPECT_EQ(RunInteractiveControlCallback(Record(1), 1, EngineCallbackAction::kFormOpen), Status::kSuccess);
  ASSERT_EQ(world_.calls.size(), 1u);
  EXPECT_EQ(world_.calls[0].type, 9);
  EXPECT_EQ(world_.calls[0].value, 0u);
  EXPECT_EQ(RunInteractiveControlCallback(Record(1), 1, EngineCallbackAction{7}), Status::kUnsupported);
}

TEST_F(ControlCallbacks, ActionQuestionsStoreNothing) {
  world_.questions[1] = {kAction, 0, 2, 0, 1, 0, 0x33};
  world_.cache[2][0] = 9;
  EXPECT_EQ(RunInteractiveControlCallback(Record(1), 1, EngineCallbackAction::kChanging), Status::kSuccess);
  EXPECT_EQ(world_.calls.front().type, 8);
  EXPECT_EQ(world_.calls.front().value, 0x33u);
  EXPECT_EQ(world_.cache[2][0], 9);
}

// A table past its limit is told in the POST info box under its title; without a box that shows, on the console.
TEST(UnrecoverableError, GoesToTheInfoBoxOrElseToTheConsole) {
  TestFirmware firmware;
  const CallbackSeams saved = GetCallbackSeams();
  struct Box {
    std::u16string title, text;
    uint32_t timeout;
  };
  static std::vector<Box> boxes;
  static Status box_answer = Status::kSuccess;
  boxes.clear();
  CallbackSeams seams = saved;
  seams.info_box = [](std::u16string_view title, std::u16string_view text, uint32_t timeout) {
    boxes.push_back({std::u16string(title), std::u16string(text), timeout});
    return box_answer;
  };
  SetCallbackSeams(seams);
  EXPECT_EQ(ShowUnrecoverableError(u"Reached BRW Maximum supported Controls"), Status::kSuccess);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, u" Unrecoverable Error");
  EXPECT_EQ(boxes[0].text, u"Reached BRW Maximum supported Controls");
  EXPECT_EQ(boxes[0].timeout, 20u);
  EXPECT_EQ(firmware.console().Screen().find(u"Reached"), std::u16string::npos);

  box_answer = Status::kNotFound;
  EXPECT_EQ(ShowUnrecoverableError(u"Reached BRW Maximum supported variables"), Status::kSuccess);
  EXPECT_NE(firmware.console().Screen().find(u"Reached BRW Maximum supported variables"), std::u16string::npos);
  box_answer = Status::kSuccess;
  SetCallbackSeams(saved);
}

TEST(PageTraversal, ContextsNestDeeperThanTen) {
  for (uint32_t i = 1; i <= 12; ++i) PushCallbackContext({i, i * 10});
  EXPECT_EQ(CurrentCallbackContext()->variable_index, 120u);
  for (int i = 0; i < 11; ++i) PopCallbackContext();
  EXPECT_EQ(CurrentCallbackContext()->hii_handle, 1u);
  PopCallbackContext();
  EXPECT_FALSE(CurrentCallbackContext());
  PopCallbackContext();  // an empty stack stays empty
  EXPECT_FALSE(CurrentCallbackContext());
}

TEST(PageTraversal, ACheckboxWithTheSwitchGuidIsASwitch) {
  const Bytes guid_op = {0x5F, 18,   0xF0, 0x1B, 0xDE, 0x7F, 0x36, 0xD9, 0x50,
                         0x4E, 0xAE, 0xF6, 0x56, 0xA1, 0x6D, 0x46, 0x1C, 0xB6};
  Bytes other_guid = guid_op;
  other_guid[5] = 0;
  const Bytes checkbox = {0x06, 0x8F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const auto with = [&](const Bytes& inner) {
    Bytes out = checkbox;
    out.insert(out.end(), inner.begin(), inner.end());
    out.insert(out.end(), {0x29, 0x02});
    return out;
  };
  EXPECT_EQ(CheckboxControlType(with(guid_op)), 31);
  EXPECT_EQ(CheckboxControlType(with(other_guid)), 10);
  Bytes unscoped = checkbox;
  unscoped[1] = 0x0F;
  EXPECT_EQ(CheckboxControlType(unscoped), 10);
  EXPECT_EQ(CheckboxControlType(Bytes{0x29, 0x02}), 10);
}

}  // namespace
}  // namespace kova::test
