/*
 * Assembles a running text front end and gives the tests hands to work it with. SetUp registers
 * the strings and form packages, stores the board's variable, connects the seams through Wire,
 * then builds the cache, the parsed forms and the application, each on top of the one before.
 * Drive sends scripted keys through read, dispatch and draw, Click does the same for a single
 * click, and Setup and SetSetup look at the board's variable in the cache. The engine keeps its
 * state in globals, which TearDown empties; Calls, CallbackAnswer and Clock are static and are
 * reset by SetUp.
 */
#include "tests/engine/text_app_fixture.h"

#include <cstring>

#include "engine/expr/control_callbacks.h"
#include "engine/expr/control_values.h"
#include "engine/expr/expression_wiring.h"
#include "engine/expr/hii_wiring.h"
#include "engine/expr/page_traversal.h"
#include "engine/expr/record_conditions.h"
#include "engine/forms/form_parser.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/ifr/form_package.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/ifr/ifr_opcodes.h"
#include "engine/settings/save_discard.h"
#include "engine/store/variable_cache.h"
#include "engine/text/date_time_controls.h"
#include "engine/text/message_box.h"
#include "engine/text/text_layout.h"
#include "fixtures/engine/text_app_forms.h"
#include "platform/efi/guids.h"

namespace kova::test {
namespace {

using namespace kova::engine;

constexpr efi::Guid kOwnGuid = {0x4B4F5641, 0x5445, 0x5854, {'T', 'X', 'T', 0, 0, 0, 0, 1}};
constexpr efi::Guid kBoardListGuid = {0x7B59104A, 0xC00D, 0x4158, {0x87, 0xFF, 0xF0, 0x4D, 0x63, 0x96, 0xA9, 0x15}};
constexpr efi::Guid kSetupGuid = efi::kSetupVariableGuid;
constexpr efi::Guid kDriverListGuid = {0x2F0E1D2C, 0x3B4A, 0x4958, {0x87, 0x76, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0}};

// Plus and minus beside the common keys.
EngineAction AppKeys(KeyRecord& key) {
  // A character counts only when there is no scan code; every other key keeps the meaning that
  // TestKeyToAction gives it.
  if (key.scan_code == 0 && key.character == u'+') return EngineAction::kPlus;
  if (key.scan_code == 0 && key.character == u'-') return EngineAction::kMinus;
  return TestKeyToAction(key);
}

// The click decoder of the board's front end: 1 escape, 2 a press, 4 enter, 6 a drag step.
EngineAction AppClicks(const ClickRecord* click) {
  // A missing click is read as kind 0 and so ends in the default branch as no action.
  switch (click != nullptr ? click->kind : 0) {
    case 1:
      return EngineAction::kEscape;
    case 2:
      return EngineAction::kClick1;
    case 4:
      return EngineAction::kEnter;
    case 6:
      return EngineAction::kClick2;
    default:
      return EngineAction::kNone;
  }
}

// Joins the parser's opcode bytes with the record's own question and condition pointers. Without a
// parser, or for a record it has no bytes for, the answer is empty.
std::optional<RecordOpcodes> OpcodesOf(const ControlRecord& control) {
  const FormParser* parser = GetFormParser();
  if (!parser) return std::nullopt;
  const auto bytes = parser->OpcodeBytesOf(control);
  if (!bytes) return std::nullopt;
  return RecordOpcodes{*bytes, control.question, control.condition};
}

// The opcode's storage width wins; when that is 0 the width in the control record stands in.
uint16_t ValueWidth(const ControlRecord& control) {
  const uint16_t width = IfrStorageWidth(control.question);
  return width ? width : control.width;
}

std::optional<InteractiveQuestion> QuestionOf(const ControlRecord& control) {
  const uint8_t* op = control.question;
  // The length must go beyond the question header, because the byte right after it is read below
  // for numbers and choices. The null test comes first, as OpLength reads the opcode.
  if (!op || OpLength(op) <= ifr::kQuestionHeaderEnd) return std::nullopt;
  InteractiveQuestion question;
  question.opcode = op[0];
  // The two low bits select the size of the number, 0 to 3 for one, two, four and eight bytes.
  // Other opcodes leave number_size at its default.
  if (op[0] == ifr::kOneOf || op[0] == ifr::kNumeric) question.number_size = op[ifr::kQuestionHeaderEnd] & 3;
  question.variable = control.variable_index;
  question.offset = IfrVarOffset(control);
  question.width = ValueWidth(control);
  // Unlike width above, this stays 0 when the opcode gives no storage width.
  question.storage_width = IfrStorageWidth(op);
  question.prompt = IfrPromptToken(op);
  return question;
}

// Each block takes the present seams, replaces a few members and sets them back, so members
// connected earlier keep their value. The lambdas look the form parser up at every call, since
// SetUp creates it only after this has run.
void Wire() {
  ConnectExpressionsToHii();
  RecordConditionSeams conditions = GetRecordConditionSeams();
  conditions.opcodes_of = OpcodesOf;
  conditions.variable_of_varstore = [](const ControlRecord& control, uint16_t varstore_id) {
    const FormParser* parser = GetFormParser();
    return parser ? parser->FindVariableByVarStoreId(varstore_id, control) : std::nullopt;
  };
  // The check's text goes into the engine's own strings and is shown in its message box, as the driver does.
  conditions.show_message = [](uint16_t title_id, HiiHandleValue handle, uint16_t text_id) {
    const auto text = FetchHiiString(reinterpret_cast<efi::HiiHandle>(handle), text_id);
    if (!text) return false;
    // The message box takes string ids rather than text, so the text is first stored among the
    // engine's own strings and the id that comes back is shown.
    const uint16_t id = SetStringAllLanguages(kOwnPackageList, 0, *text);
    return EngineMessageBox({title_id, id}, 1) != kNoButton;
  };
  SetRecordConditionSeams(conditions);
  // Only a suppressed result hides an option; any other outcome of the condition leaves it in the
  // list.
  SetOptionSuppressedFn([](const ControlRecord& control, const uint8_t* suppress_if, const uint8_t* option) {
    return EvaluateConditionAt(control, suppress_if, option) == ControlCondition::kSuppressed;
  });
  TraversalSeams traversal = GetTraversalSeams();
  traversal.storage_of = [](const ControlRecord& control) -> std::optional<QuestionStorage> {
    if (!control.question) return std::nullopt;
    return QuestionStorage{control.variable_index, IfrVarOffset(control), ValueWidth(control)};
  };
  SetTraversalSeams(traversal);
  CallbackSeams callbacks = GetCallbackSeams();
  callbacks.question_of = QuestionOf;
  SetCallbackSeams(callbacks);
  ConnectStoreToExpressions();
  FormParserSeams parser = GetFormParserSeams();
  // New variables need room in the cache too. The cache grows for each package list that has a
  // package, with the old count telling where the new entries begin.
  parser.variable_count_changed = [](size_t old_count, size_t) {
    const FormParser* p = GetFormParser();
    if (!p) return;
    for (const PackageListItem& row : p->rows())
      if (row.package) (void)GrowVariableCache(row.handle, static_cast<uint32_t>(old_count));
  };
  SetFormParserSeams(parser);
  StoreSeams store = GetStoreSeams();
  // Every confirmation is answered with yes. A test that needs a refusal replaces this one seam.
  store.confirm = [](Confirmation) { return true; };
  store.question_offset = [](const ControlRecord& control) -> std::optional<uint16_t> {
    if (!control.question) return std::nullopt;
    return IfrVarOffset(control);
  };
  store.storage_width = [](const ControlRecord& control) { return IfrStorageWidth(control.question); };
  // The maximum is cut to 16 bits, as the seam returns a uint16_t.
  store.question_maximum = [](const ControlRecord& control) {
    return static_cast<uint16_t>(IfrMaximum(control.question));
  };
  SetStoreSeams(store);
  // A clock that refuses the days that its month does not have.
  SetClockSeams({.get_time =
                     [](efi::Time* time) {
                       *time = TextAppTest::ClockValue();
                       return Status::kSuccess;
                     },
                 .set_time =
                     [](const efi::Time* time) {
                       static constexpr uint8_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
                       // The month is checked before it indexes the table of days.
                       if (time->month < 1 || time->month > 12 || time->day < 1) return Status::kInvalidParameter;
                       const bool leap = (time->year % 4 == 0 && time->year % 100 != 0) || time->year % 400 == 0;
                       // February 2024 gets 28 + 1 = 29 days and February 2023 gets 28. A century
                       // year counts as a leap year only when 400 divides it, so 2000 has 29 days.
                       const int days = kDays[time->month - 1] + (time->month == 2 && leap ? 1 : 0);
                       // A refused date leaves Clock as it was, so a caller may try another day.
                       if (time->day > days) return Status::kInvalidParameter;
                       TextAppTest::ClockValue() = *time;
                       return Status::kSuccess;
                     }});
}

std::vector<std::u16string> BoardStrings() {
  // String ids count from 1, so id n stands at index n - 1. Ids with no text of their own stay
  // empty.
  std::vector<std::u16string> strings(140, u"");
  // The order here is the numbering that board_string and the form fixtures rely on: "Five is not
  // allowed" is the 28th and so kMismatch. The two empty places are ids 40 and 44, filled further
  // down.
  const char16_t* named[] = {
      u"Board",       u"Main",   u"Sub",        u"Deep",        u"Many",   u"Modal",       u"Help text",
      u"Mode",        u"Off",    u"On",         u"Auto",        u"Box",    u"Number",      u"Hex",
      u"Name",        u"Secret", u"Day",        u"Clock",       u"Order",  u"First",       u"Second",
      u"Third",       u"Go on",  u"Defaults",   u"Greyed",      u"Hidden", u"Checked",     u"Five is not allowed",
      u"Deep text",   u"Info",   u"Modal box",  u"Clock day",   u"Driver", u"Driver page", u"Level",
      u"Apply",       u"Signed", u"Wide",       u"Wide choice", u"",       u"Trimmed",     u"Extra",
      u"Long choice", u"",       u"Drive user", u"Drive master"};
  for (size_t i = 0; i < std::size(named); ++i) strings[i] = named[i];
  // A help text of 20 lines, longer than the help frame.
  std::u16string long_help;
  for (int i = 1; i <= 20; ++i) {
    // The last line gets no line break, which keeps the text at exactly 20 lines.
    const std::string line = "Line " + std::to_string(i) + (i < 20 ? "\r\n" : "");
    long_help += std::u16string(line.begin(), line.end());
  }
  strings[board_string::kLongHelp - 1] = long_help;
  strings[board_string::kLongOption - 1] = std::u16string(120, u'w');
  // Items 0 to 39 take indexes 99 to 138, that is string ids 100 to 139, just inside the 140
  // entries.
  for (int i = 0; i < 40; ++i) {
    const std::string digits = "Item " + std::to_string(i);
    strings[99 + i] = std::u16string(digits.begin(), digits.end());
  }
  return strings;
}

}  // namespace

// Clock is protected, so the clock lambdas in Wire, which stand outside the class, reach it
// through this public method.
efi::Time& TextAppTest::ClockValue() { return Clock; }

void TextAppTest::SetUp() {
  TextTest::SetUp();
  Calls.clear();
  CallbackAnswer = Status::kSuccess;
  Clock = {.year = 2024, .month = 3, .day = 31, .hour = 12};
  SetHookDefaults({.map_key_to_action = AppKeys, .map_click_to_action = AppClicks});
  StringTable own;
  own.language = "en-US";
  own.strings = TestOwnStrings();
  // The engine asks for these strings by number, so the ids are fixed; the exit page, for one,
  // takes its prompts from 34, 37, 40, 48, 43 and 50.
  const std::pair<efi::StringId, const char16_t*> more[] = {{5, u"Enabled"},
                                                            {6, u"Disabled"},
                                                            {20, u"Invalid Password"},
                                                            {34, u"Load Fail-Safe Defaults"},
                                                            {37, u"Load Optimized Defaults"},
                                                            {40, u"Save & Exit Setup"},
                                                            {43, u"Save & reset"},
                                                            {48, u"Exit Without Saving"},
                                                            {50, u"Reset Without Saving"},
                                                            {60, u"Sun"},
                                                            {61, u"Mon"},
                                                            {62, u"Tue"},
                                                            {63, u"Wed"},
                                                            {64, u"Thu"},
                                                            {65, u"Fri"},
                                                            {66, u"Sat"},
                                                            {67, u"Enter Current Password"},
                                                            {68, u"Create New Password"},
                                                            {69, u"Confirm New Password"},
                                                            {70, u"Clear Old Password. Continue?"},
                                                            {72, u"WARNING"},
                                                            {75, u" "},
                                                            {76, u"Inconsistency error"},
                                                            {151, u"Esc: Exit  F10: Save"}};
  for (const auto& [id, text] : more) own.strings[id] = text;
  const Bytes own_list = MakePackageList(kOwnGuid, {MakeStringPackage(own)});
  efi::HiiHandle own_handle = nullptr;
  ASSERT_EQ(firmware_.hii().NewPackageList(reinterpret_cast<const efi::HiiPackageListHeader*>(own_list.data()), nullptr,
                                           &own_handle),
            Status::kSuccess);
  SetOwnHiiHandle(own_handle);

  auto tables = EngineTables::Parse(ByteView(text_app_forms::kSetupData, text_app_forms::kSetupDataSize));
  ASSERT_TRUE(tables.ok());
  SetEngineTables(std::move(*tables));
  GetEngineTables()->screen_text_ids() = {3, 4};

  const Bytes board = MakePackageList(
      kBoardListGuid,
      {Bytes(text_app_forms::kBoardForms, text_app_forms::kBoardForms + text_app_forms::kBoardFormsSize),
       MakeStringPackage("en-US", BoardStrings())});
  ASSERT_EQ(firmware_.hii().NewPackageList(reinterpret_cast<const efi::HiiPackageListHeader*>(board.data()), nullptr,
                                           &board_),
            Status::kSuccess);
  const Bytes driver = MakePackageList(
      kDriverListGuid,
      {Bytes(text_app_forms::kDriverForms, text_app_forms::kDriverForms + text_app_forms::kDriverFormsSize),
       MakeStringPackage("en-US", BoardStrings())});
  // Only the driver's list comes with a Config Access protocol, whose callback fills Calls. The
  // board's list above is registered without a driver, so its questions have nobody to tell.
  driver_ = firmware_.AddFormDriver(driver, &access_).hii;

  // The board's settings as a fresh machine stores them: all zero.
  const Bytes settings(459, 0);
  // The variable has to be stored before the cache is built below: a later write to the store does
  // not show in the cache by itself.
  firmware_.variables().Put(u"Setup", kSetupGuid, 7, settings);
  Wire();
  ASSERT_EQ(InitVariableCache(), Status::kSuccess);
  ASSERT_EQ(EnsureFormParser().InitDynamicParsing(), Status::kSuccess);
  PrepareTextPopupLayout();
  // The tests name rows and columns of the wide layout, so a narrower one stops here instead of
  // failing in every position check.
  ASSERT_TRUE(GetTextLayout().wide);

  app_ = std::make_unique<SetupApp>();
  ASSERT_EQ(app_->Init(), Status::kSuccess);
  ASSERT_EQ(GetSetupApp(), app_.get());
}

// The application goes first, while the tables, the parser and the cache that its pages draw from
// still exist. The seams are emptied afterwards so that no later test calls into this one.
void TextAppTest::TearDown() {
  app_.reset();
  SetTextAppSeams({});
  RemoveDateTimeHandlers();
  ReleaseFormParser();
  ReleaseVariableCache();
  SetEngineTables(nullptr);
  SetClockSeams({});
  SetStoreSeams({});
  SetFormParserSeams({});
  TextTest::TearDown();
}

// Draw works on the text screen and Flush carries it to the console, so checks of the console need
// both. With no current page only the flush happens.
void TextAppTest::Show() {
  if (SetupPage* shown = app_->current_page()) (void)shown->Draw();
  GetTextScreen().Flush();
}

void TextAppTest::Drive(std::initializer_list<Key> keys) {
  Script(keys);
  ActionReader& reader = *app_->reader();
  // Runs until the script is used up and no action is pending. The bound of 1000 rounds ends a
  // test whose keys are never taken, where an open loop would hang. A box opened during Dispatch
  // may itself read the keys that follow in the script.
  for (int guard = 0; guard < 1000 && (!ScriptDone() || reader.kind() != ActionKind::kNone); ++guard) {
    Show();
    // A failed read handles nothing and only uses up one of the rounds.
    if (IsError(reader.Read())) continue;
    (void)app_->Dispatch(reader);
    reader.Clear();
  }
  // The last round drew before its key was handled, so one more drawing brings its effect to the
  // console.
  Show();
}

void TextAppTest::Click(uint32_t column, uint32_t row, uint32_t kind) {
  ActionReader& reader = *app_->reader();
  // The record takes the row first, while this method takes the column first.
  reader.SetClick({row, column, kind});
  (void)app_->Dispatch(reader);
  reader.Clear();
  Show();
}

uint32_t TextAppTest::PageOfForm(uint16_t form_id, bool driver) const {
  const auto pages = GetEngineTables()->pages();
  // Board and driver may use the same form id, so the package list's handle is compared as well.
  const auto wanted = reinterpret_cast<HiiHandleValue>(driver ? driver_ : board_);
  for (uint32_t i = 0; i < pages.size(); ++i) {
    if (pages[i].form_id == form_id && pages[i].hii_handle == wanted) return i;
  }
  // Reports the failure but lets the test go on with page 0; IndexOf does the same with control 0.
  ADD_FAILURE() << "no page of form " << form_id;
  return 0;
}

void TextAppTest::Open(uint16_t form_id, bool driver) {
  app_->SetCurrentPage(PageOfForm(form_id, driver));
  // Forgets the pages visited before, so that escape from this page does not lead back to whatever
  // the test opened earlier.
  app_->ResetHistory();
  Show();
}

size_t TextAppTest::IndexOf(uint16_t question_id) {
  for (size_t i = 0; i < list().control_count(); ++i) {
    const ControlRecord& header = list().control(i)->header();
    // Records without an opcode are passed over even when their id matches, since they stand for
    // no question of the form.
    if (header.question_id == question_id && header.question != nullptr) return i;
  }
  ADD_FAILURE() << "no question " << question_id;
  return 0;
}

EngineControl* TextAppTest::Focus(uint16_t question_id) {
  const size_t index = IndexOf(question_id);
  // A refused focus is reported, but the control is returned all the same.
  EXPECT_EQ(list().FocusControl(index), Status::kSuccess) << "question " << question_id;
  Show();
  return list().control(index);
}

Bytes TextAppTest::Setup(size_t offset, size_t width) const {
  Bytes bytes(width, 0);
  // Index 0 is the board's "Setup" variable. If the read fails, the zeros from above are returned
  // along with the failure.
  EXPECT_EQ(CacheGetBytes(0, offset, MutableByteView(bytes.data(), width)), Status::kSuccess);
  return bytes;
}

// Writes to the cache only. The stored variable keeps its value until the front end saves, which
// is what lets the tests tell a discard from a save.
void TextAppTest::SetSetup(size_t offset, ByteView bytes) {
  ASSERT_EQ(CacheSetBytes(0, offset, bytes), Status::kSuccess);
}

}  // namespace kova::test
