/*
 * Sets the engine's store code on a test firmware and records what it does in one static log. The
 * constructor resets the static state, stores two language variables, installs hooks and seams,
 * registers the named events and installs tables with an empty page; UseControls then swaps in
 * tables with the test's questions, and BuildCache fills the cache. Hooks, seams and event
 * callbacks are plain functions with no fixture pointer, so they reach the running test through
 * StoreTest's static members. The engine's side is global as well, which is why the destructor
 * takes everything down again.
 */
#include "tests/engine/store_fixture.h"

#include <memory>

#include "engine/hooks/hooks.h"
#include "engine/store/legacy_dev_order.h"
#include "engine/store/named_event.h"
#include "engine/tables/engine_tables.h"
#include "platform/efi/guids.h"
#include "tests/engine/setup_blob.h"

namespace kova::test {

using namespace kova::engine;

std::vector<std::string> StoreTest::Log;
std::vector<BootOptionRecord> StoreTest::BootOptions;
std::optional<Confirmation> StoreTest::Asked;
bool StoreTest::Answer = true;
// Maps a question id to the offset of its value inside its variable. UseControls fills it and
// OffsetOf reads it; a second UseControls adds to it or overwrites equal ids, since only the
// constructor empties it.
std::map<uint16_t, uint16_t> StoreTest::Offsets;

namespace {

void Note(const char* what) { StoreTest::Log.emplace_back(what); }
void Saved() { Note("hook saved"); }
void Discarded() { Note("hook discarded"); }
void DefaultsLoaded() { Note("hook defaults loaded"); }
void DefaultsReady() { Note("hook defaults ready"); }
void UserDefaultsRestored() { Note("hook user defaults"); }

constexpr HookHandler kSaved[] = {Saved};
constexpr HookHandler kDiscarded[] = {Discarded};
constexpr HookHandler kDefaultsLoaded[] = {DefaultsLoaded};
constexpr HookHandler kDefaultsReady[] = {DefaultsReady};
constexpr HookHandler kUserDefaults[] = {UserDefaultsRestored};
// The handlers do nothing but log, so a test can compare the order of hooks with that of the named
// events in one list.
constexpr HookRow kHooks[] = {
    {HookId::kChangesSaved, kSaved},
    {HookId::kDefaultsLoaded, kDefaultsLoaded},
    {HookId::kUserDefaultsRestored, kUserDefaults},
    {HookId::kDefaultsReady, kDefaultsReady},
    {HookId::kChangesDiscarded, kDiscarded},
};

// Ties an event's GUID to the text it leaves in the log. The address of a table entry is the
// context of its event, so the table has to outlive the firmware's events; static storage gives it
// that.
struct NamedEvent {
  const efi::Guid* guid;
  const char* name;
};
const NamedEvent kNamedEvents[] = {
    {&kBeforeSaveEventGuid, "before save"},     {&kBootOrderChangedEventGuid, "boot order changed"},
    {&kAfterSaveEventGuid, "after save"},       {&kDefaultsLoadedEventGuid, "defaults loaded"},
    {&kChangesDiscardedEventGuid, "discarded"},
};

void EFIAPI OnNamedEvent(efi::Event, void* context) {
  // The firmware signals the registration once when it is made; only arrivals count.
  auto* event = static_cast<const NamedEvent*>(context);
  Note(event->name);
}

VariableRecord Variable(std::u16string name, const efi::Guid& guid, uint32_t attributes, uint16_t size, uint32_t flags,
                        uint32_t varstore_id = 0) {
  VariableRecord record;
  record.name = std::move(name);
  record.vendor_guid = guid;
  record.attributes = attributes;
  record.size = size;
  record.flags = flags;
  record.varstore_id = varstore_id;
  return record;
}

// The position in this list is the variable index that the tests and kResetRequestIndex use, so
// records may not be reordered. Nine named ones take 0 to 8, the loop fills 9 to 25, and two more
// follow: 9 + 17 + 2 = 28, which is kVariableCount.
std::vector<VariableRecord> EngineVariables() {
  constexpr uint32_t kNever = VariableRecord::kNeverWritten;
  constexpr uint32_t kFiller = VariableRecord::kCacheOnly | VariableRecord::kNeverWritten;
  const efi::Guid& global = efi::kGlobalVariableGuid;
  std::vector<VariableRecord> v;
  v.push_back(Variable(u"Setup", kSetupGuid, 7, 16, VariableRecord::kEfiVarStore));
  v.push_back(Variable(u"PlatformLang", global, 7, 6, 0));
  v.push_back(Variable(u"Timeout", global, 7, 2, 0));
  v.push_back(Variable(u"UserDefaults", kEngineGuid, 3, 0, 0));
  v.push_back(Variable(u"SetupHandleList", kEngineGuid, 2, 0, kNever));
  v.push_back(Variable(u"ZELBRWSetup", kEngineGuid, 7, 81, 0));
  v.push_back(Variable(u"IDESecDev", kEngineGuid, 2, 146, kNever));
  v.push_back(Variable(u"BootOrder", global, 7, 0, 0));
  v.push_back(Variable(u"LegacyDevOrder", kLegacyDevOrderGuid, 7, 0, 0));
  // The counter equals the index that the record gets, because nine records are already there. It
  // also makes the filler names distinct: 9 gives the letter J and 25 gives Z, with 23 left out
  // for DriverOrder.
  for (uint32_t i = 9; i <= 25; ++i) {
    if (i == 23) {
      v.push_back(Variable(u"DriverOrder", global, 7, 0, 0));
    } else {
      v.push_back(Variable(u"Filler" + std::u16string(1, static_cast<char16_t>(u'A' + i)), kEngineGuid, 0, 0, kFiller));
    }
  }
  // Lands at index 26, where kResetRequestIndex expects it.
  v.push_back(
      Variable(u"ResetRequest", kEngineGuid, 3, 2, VariableRecord::kEfiVarStore, VariableRecord::kResetRequestStore));
  v.push_back(Variable(u"Late", kSetupGuid, 7, 4, VariableRecord::kEfiVarStore));
  return v;
}

// A question that the test did not list has no offset, which is told apart from offset 0 by the
// empty optional.
std::optional<uint16_t> OffsetOf(const ControlRecord& control) {
  const auto found = StoreTest::Offsets.find(control.question_id);
  if (found == StoreTest::Offsets.end()) return std::nullopt;
  return found->second;
}
uint16_t WidthOf(const ControlRecord& control) { return control.width; }
std::span<BootOptionRecord> TestBootOptions() { return StoreTest::BootOptions; }
// Keeps the last question asked and gives the answer the test has chosen; a later question
// overwrites an earlier one.
bool Confirm(Confirmation confirmation) {
  StoreTest::Asked = confirmation;
  return StoreTest::Answer;
}

}  // namespace

// Adds the closing zero byte, so "en-US" becomes six bytes, the size that the PlatformLang record
// above carries.
Bytes Ascii(std::string_view text) {
  Bytes bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

StoreTest::StoreTest() {
  Log.clear();
  BootOptions.clear();
  Asked.reset();
  Answer = true;
  Offsets.clear();
  firmware_.variables().Put(u"PlatformLangCodes", kBsRt, Ascii("en-US;fr-FR;de-DE"));
  firmware_.variables().Put(u"PlatformLang", kNvBsRt, Ascii("en-US"));
  SetHookTable(kHooks);

  StoreSeams seams;
  seams.question_offset = OffsetOf;
  seams.storage_width = WidthOf;
  seams.boot_options = TestBootOptions;
  seams.confirm = Confirm;
  SetStoreSeams(seams);

  efi::BootServices* boot = firmware_.boot_services();
  for (const NamedEvent& named : kNamedEvents) {
    efi::Event event = nullptr;
    void* registration = nullptr;
    boot->create_event(efi::kEvtNotifySignal, efi::kTplCallback, OnNamedEvent, const_cast<NamedEvent*>(&named), &event);
    boot->register_protocol_notify(named.guid, event, &registration);
  }
  // Registering the events has already run OnNamedEvent, which logs without looking at the cause;
  // clearing here drops those entries before a test begins.
  Log.clear();
  UseControls({});
}

// Tables, seams, hooks and cache are process-wide, and the seams point at this fixture's static
// members. Without this the next test in the process would start with the settings of the last
// one.
StoreTest::~StoreTest() {
  ReleaseVariableCache();
  SetStoreSeams({});
  SetEngineTables(nullptr);
  SetHookTable({});
}

void StoreTest::UseControls(const std::vector<TestControl>& controls) {
  SetupBlob blob;
  blob.variables.push_back({u"Setup", 16, VariableRecord::kEfiVarStore, 0});
  // The blob is only a minimal input that Parse accepts, with one variable. The tables a test
  // works with are the merged set below, which carries all 28 variables.
  auto tables = EngineTables::Parse(blob.Build());
  ASSERT_TRUE(tables.ok());
  auto merged = std::make_unique<TableSet>();
  merged->variables = EngineVariables();
  // Page 0 stays empty; the questions go to page 1, whose number is repeated in each record's
  // page_id.
  merged->pages.resize(2);
  merged->pages[1].hii_handle = 1;
  merged->pages[1].page_id = 1;
  for (const TestControl& c : controls) {
    ControlRecord record;
    record.hii_handle = 1;
    record.variable_index = c.variable;
    record.question_id = c.question_id;
    record.control_type = c.control_type;
    record.page_id = 1;
    record.flags = c.flags;
    record.question_offset = 0x100 + c.question_id;
    // The standard default alone sets the width, so a test gives it as many bytes as the question
    // has.
    record.width = static_cast<uint16_t>(c.standard.size());
    record.manufacturing_default = c.manufacturing;
    record.standard_default = c.standard;
    Offsets[c.question_id] = c.offset;
    // The size is read before the record is appended, so it is the index the record is about to
    // get: the first question is 0. Appending first would leave the page pointing one past it.
    merged->pages[1].controls.push_back(static_cast<uint32_t>(merged->controls.size()));
    merged->controls.push_back(std::move(record));
  }
  (*tables)->InstallMergedTables(std::move(merged));
  SetEngineTables(std::move(*tables));
}

void StoreTest::BuildCache() { ASSERT_EQ(InitVariableCache(), Status::kSuccess); }

}  // namespace kova::test
