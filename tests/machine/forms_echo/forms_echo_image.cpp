// A stand-in front end for the machine tests of the setup engine: the product's driver starts as it always does,
// and in place of the graphical setup this image runs the engine's setup preparation over every form set that the
// firmware's drivers and the test driver registered, reports what it parsed and read, edits and saves through the
// engine, and resets once to see that a routed change stayed. Each step is one "kova-echo:" line on the debug port.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "common/config_strings.h"
#include "driver/driver_entry.h"
#include "engine/browser/main_loop_work.h"
#include "engine/expr/control_callbacks.h"
#include "engine/expr/record_conditions.h"
#include "engine/forms/form_parser.h"
#include "engine/hii/config_routing.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/ifr/ifr_opcodes.h"
#include "engine/settings/save_discard.h"
#include "engine/startup/browser_entry.h"
#include "engine/store/defaults.h"
#include "engine/store/variable_cache.h"
#include "platform/efi/form_browser.h"
#include "platform/efi/hii_database.h"
#include "platform/firmware.h"
#include "platform/hardware.h"
#include "platform/protocol.h"
#include "platform/runtime/image.h"
#include "platform/variable.h"
#include "tests/machine/forms_echo/echo_driver.h"
#include "tests/machine/stand_in/stand_in.h"

namespace kova {

// Two starts of the machine share this flow, told apart by one non-volatile variable. ImageEntry
// starts both drivers and installs RunPostFlow, which fills the engine's tables and cache through
// PrepareSetup and reports them. Without the variable the flow edits, saves, leaves a ChangeRecord
// and resets; with it, the flow compares the fresh cache with the record, deletes the variable and
// exercises the test driver's forms. An edit finds a control record, writes the cache at its
// variable index and offset, and leaves the routing to SaveAllChanges. PrepareSetup has to succeed
// first, because the other functions use the parser, tables and cache unchecked.
const char test::kReportPrefix[] = "kova-echo: ";

namespace {

using test::Say;

using namespace kova::engine;

constexpr efi::Guid kEchoStateGuid{0x6F0C2D8E, 0x41A7, 0x4B3C, {0x9E, 0x15, 0x72, 0xD4, 0xA0, 0xB8, 0xC3, 0x68}};
// ExerciseEchoForms signals an event of this group, and ServeRefreshGroups then reports how many
// groups it served.
constexpr efi::Guid kRefreshGroup{0x6F0C2D8E, 0x41A7, 0x4B3C, {0x9E, 0x15, 0x72, 0xD4, 0xA0, 0xB8, 0xC3, 0x66}};
constexpr char16_t kStateName[] = u"KovaEchoChange";
// IsQuestion filters by this list, so an opcode left out disappears from the counts and from every
// lookup by prompt or question id.
constexpr uint8_t kQuestionOpcodes[] = {0x05, 0x06, 0x07, 0x08, 0x0C, 0x0F, 0x1A, 0x1B, 0x1C, 0x23};

// What the first start changed, so that the start after the reset can look for it.
#pragma pack(push, 1)
struct ChangeRecord {
  // Holds at most 39 characters and the terminator; an empty name records that the first start
  // found nothing to change. Packed, the record takes 80 + 2 + 1 + 8 = 91 bytes, with no padding
  // in the stored variable.
  char16_t store[40];
  uint16_t offset;
  // In bytes, from 1 to 8, since the value has to fit the 64-bit field below.
  uint8_t width;
  uint64_t value;
};
#pragma pack(pop)

// Gives one output character for each UTF-16 unit and turns control characters and all units from
// 0x80 up into '?', so a line break inside a firmware string cannot split a report line.
std::string Narrow(std::u16string_view text) {
  std::string out;
  for (const char16_t c : text) out.push_back(c < 0x80 && c >= 0x20 ? static_cast<char>(c) : '?');
  return out;
}

// A notify-signal event needs a notify function; the test wants only the effect on the event's
// group, so this one does nothing.
void EFIAPI IgnoreSignal(efi::Event, void*) {}

efi::HiiHandle AsHandle(HiiHandleValue value) { return reinterpret_cast<efi::HiiHandle>(value); }

// The first byte of a question's IFR data is its opcode. The null test has to come before that
// byte is read, and controls without a package list are turned away too.
bool IsQuestion(const ControlRecord& control) {
  if (control.question == nullptr || control.hii_handle == 0) return false;
  for (const uint8_t opcode : kQuestionOpcodes)
    if (control.question[0] == opcode) return true;
  return false;
}

// A reference to the engine's live entries, indexed like the variable table. An empty entry counts
// as a store that was not read, and an index that may lie past the end has to be checked by the
// caller.
const CacheEntries& Cache() { return *GetVariableCache().entries; }

// The engine's preparation of a setup run, as the graphical front end makes it.
Status PrepareSetup() {
  // The callback passes enclose the loading: form-open runs before the defaults and the cache are
  // loaded, retrieve after both. An error in any of the three loading steps returns at once, and
  // RunPostFlow then reports nothing further.
  KOVA_TRY(EnsureFormParser().InitDynamicParsing());
  RunFormCallbacks(EngineCallbackAction::kFormOpen);
  KOVA_TRY(LoadDefaultsCopies());
  KOVA_TRY(InitVariableCache(&GetVariableCache().standard));
  RunFormCallbacks(EngineCallbackAction::kRetrieve);
  return Status::kSuccess;
}

void ReportFormSets() {
  const FormParser* parser = GetFormParser();
  const EngineTables* tables = GetEngineTables();
  size_t form_sets = 0, questions = 0, valued = 0;
  for (const PackageListItem& row : parser->rows()) {
    if (!row.package || row.handle == 0) continue;
    const uint8_t* form_set = row.package->first();
    // The title's string id follows the two-byte opcode header and the 16-byte form set GUID,
    // hence offset 18. The id is resolved in the row's own package list.
    const auto title = FetchHiiString(AsHandle(row.handle), LoadUnaligned<uint16_t>(form_set + 18));
    size_t count = 0, read = 0;
    for (const ControlRecord& control : *tables->controls()) {
      if (control.hii_handle != row.handle || !IsQuestion(control)) continue;
      ++count;
      // The bounds test comes first, because a question's variable index need not have a cache
      // entry.
      if (control.variable_index < Cache().size() && !Cache()[control.variable_index].empty()) ++read;
    }
    ++form_sets;
    questions += count;
    valued += read;
    Say("form set \"%s\": %zu questions, %zu with values", Narrow(title.value_or(u"?")).c_str(), count, read);
  }
  const auto variables = tables->variables();
  for (uint32_t i = 0; i < variables.size(); ++i) {
    const VariableRecord& record = variables[i];
    // Leaves out records without a package list or a name, and those the engine reaches directly
    // in NVRAM, so that the list shows the stores that drivers answer for.
    if (record.hii_handle == 0 || record.name.empty() || IsDirectNvramVariable(i, record)) continue;
    Say("store %s size %u: %s", Narrow(record.name).c_str(), record.size,
        i < Cache().size() && !Cache()[i].empty() ? "read" : "empty");
  }
  Say("parsed %zu form sets, %zu questions, %zu with values", form_sets, questions, valued);
}

// Returns the first record of that name that belongs to a package list. The index serves both the
// variable table and the cache, but only within this start, so the check after the reset looks the
// name up again.
std::optional<uint32_t> VariableNamed(std::u16string_view name) {
  const auto variables = GetEngineTables()->variables();
  for (uint32_t i = 0; i < variables.size(); ++i)
    if (variables[i].name == name && variables[i].hii_handle != 0) return i;
  return std::nullopt;
}

// The bytes land at the low end of a zeroed number: the cached bytes 34 12 with width 2 give
// 0x1234. The width must not exceed 8, the size of the number written to.
uint64_t CachedValue(uint32_t index, uint16_t offset, uint8_t width) {
  uint64_t value = 0;
  (void)CacheGetBytes(index, offset, MutableByteView(reinterpret_cast<uint8_t*>(&value), width));
  return value;
}

// The board's own form set, which is no firmware driver's.
constexpr efi::Guid kBoardFormSet{0x7B59104A, 0xC00D, 0x4158, {0x87, 0xFF, 0xF0, 0x4D, 0x63, 0x96, 0xA9, 0x15}};

// Compares the GUID that follows the two-byte header of the form set opcode; a handle without a
// matching row gives false.
bool IsBoardPackageList(HiiHandleValue handle) {
  for (const PackageListItem& row : GetFormParser()->rows()) {
    if (row.handle == handle && row.package && LoadUnaligned<efi::Guid>(row.package->first() + 2) == kBoardFormSet) {
      return true;
    }
  }
  return false;
}

// Whether a store belongs to one of the firmware's drivers that a changed value is tried on (at most three
// questions of each). The IPv4 store is changed on its own, as a whole configuration (ChangeIpv4ToStatic).
bool IsCandidateStore(const VariableRecord& record) {
  const HiiHandleValue echo = reinterpret_cast<HiiHandleValue>(test::EchoPackageList());
  if (record.hii_handle == 0 || record.hii_handle == echo || IsDirectNvramVariable(0xFFFF, record)) return false;
  if (IsBoardPackageList(record.hii_handle)) return false;
  // A changed value is checked by offset and width in the driver's answer, and a name/value store
  // is not addressed that way.
  if (record.flags & (VariableRecord::kNameValueVarStore | VariableRecord::kCacheOnly)) return false;
  return record.name != u"IP4_CONFIG2_IFR_NVDATA" && record.name != u"SetupActions" && !record.name.empty();
}

// A change that its driver did not take, sent again as the changed bytes alone: through the router, and straight
// to the driver's own Config Access, past the router. Both answers are reported, so that the router and the
// whole-store configuration can be told apart from the driver's own handling.
void RouteChangedBytesAlone(uint32_t index, const VariableRecord& record, uint16_t offset, uint8_t width,
                            uint64_t value) {
  // The header names the store for the router and the driver; without one there is nothing to
  // send.
  auto header = GetVariableConfigHeader(record);
  if (!header) return;
  std::u16string configuration = *header;
  AppendOffsetWidth(configuration, offset, width);
  // Encodes only the low `width` bytes, so that the length of VALUE agrees with the WIDTH just
  // appended.
  configuration += u"&VALUE=" + EncodeHexNumber(ByteView(reinterpret_cast<const uint8_t*>(&value), width));
  // Reads the store anew at each call, so it shows the effect of the latest route. A store too
  // short for the field gives 0.
  const auto value_at = [&] {
    const Bytes now = ReadListedVariable(index);
    uint64_t read = 0;
    if (now.size() >= offset + width) std::copy_n(now.begin() + offset, width, reinterpret_cast<uint8_t*>(&read));
    return static_cast<unsigned long long>(read);
  };
  efi::Char16* progress = nullptr;
  const efi::HiiConfigRoutingProtocol* routing = GetHiiProtocols().config_routing;
  const Status routed = routing->route_config(routing, configuration.c_str(), &progress);
  // Taken before the direct call below, which could change the same bytes and hide what the routed
  // call did.
  const unsigned long long after_routed = value_at();
  const efi::HiiDatabaseProtocol* database = GetHiiProtocols().database;
  efi::Handle driver = nullptr;
  (void)database->get_package_list_handle(database, AsHandle(record.hii_handle), &driver);
  auto* access = HandleProtocol<efi::HiiConfigAccessProtocol>(driver);
  // A driver handle without Config Access is reported as kNotFound, and nothing is sent to it.
  const Status direct = access ? access->route_config(access, configuration.c_str(), &progress) : Status::kNotFound;
  Say("%s at %u alone: routed %llx, answers %llx; to its driver %llx, answers %llx", Narrow(record.name).c_str(),
      offset, static_cast<unsigned long long>(routed), after_routed, static_cast<unsigned long long>(direct),
      value_at());
}

// The IPv4 driver's store, changed from its default (not configured: the firmware's own DHCP) to a static address
// as a user would change it in setup: each question is found by its prompt in the parsed form, its new value goes
// into the cache with the driver told (CHANGING, then CHANGED), and the save routes the store to the driver.
constexpr char16_t kIpv4Store[] = u"IP4_CONFIG2_IFR_NVDATA";
struct Ipv4Setting {
  // Compared with the whole prompt, character for character, so it depends on the text that the
  // firmware's string package returns.
  std::u16string_view prompt;
  std::u16string_view text;  // for a string question; a check box takes `checked`
  bool checked;
};
// The edits are made in this order, each with its own callback, so the driver is told that DHCP is
// off before it is told the addresses.
constexpr Ipv4Setting kStaticIpv4[] = {
    {u"Configured", {}, true},
    {u"Enable DHCP", {}, false},
    {u"Local IP Address", u"192.168.100.5", false},
    {u"Local NetMask", u"255.255.255.0", false},
    {u"Local Gateway", u"192.168.100.1", false},
};

// Returns the first question of the store whose prompt matches, or null. The prompt's string id
// follows the two-byte opcode header, and a string that cannot be fetched matches no prompt. The
// pointer leads into the engine's control table and is good only while that table keeps its
// records.
const ControlRecord* QuestionWithPrompt(uint32_t index, std::u16string_view prompt) {
  for (const ControlRecord& control : *GetEngineTables()->controls()) {
    if (!IsQuestion(control) || control.variable_index != index) continue;
    if (FetchHiiString(AsHandle(control.hii_handle), LoadUnaligned<uint16_t>(control.question + 2)) == prompt) {
      return &control;
    }
  }
  return nullptr;
}

// What the store holds for the settings' questions, as "Configured 1, Enable DHCP 0, Local IP Address 1.2.3.4, ...".
std::string Ipv4Values(uint32_t index, ByteView store) {
  // The bytes may come from the cache or from the driver's answer, so both can be printed alike
  // and compared. A setting without a question is left out of the text.
  std::string out;
  for (const Ipv4Setting& setting : kStaticIpv4) {
    const ControlRecord* control = QuestionWithPrompt(index, setting.prompt);
    if (control == nullptr) continue;
    const size_t offset = IfrVarOffset(*control);
    const size_t width = IfrStorageWidth(control->question);
    out += (out.empty() ? "" : ", ") + Narrow(setting.prompt) + " ";
    // A field that reaches past the end of the store prints as "?" and is not read.
    if (offset + width > store.size()) {
      out += "?";
    } else if (control->question[0] == ifr::kCheckbox) {
      out += store[offset] ? "1" : "0";
    } else {
      std::u16string text;
      // Stops at the terminator or at the last whole character of the field, so a string that
      // fills its field needs no terminator. With width 8 the loop reads offsets 0, 2, 4 and 6.
      for (size_t i = 0; i + 1 < width; i += 2) {
        const char16_t c = LoadUnaligned<char16_t>(store.data() + offset + i);
        if (c == 0) break;
        text.push_back(c);
      }
      out += text.empty() ? "-" : Narrow(text);
    }
  }
  return out;
}

void ChangeIpv4ToStatic() {
  const auto index = VariableNamed(kIpv4Store);
  if (!index) return Say("ip4: no store");
  // Lists the store's questions before any edit, so that the log shows which prompts were there if
  // a lookup below fails.
  for (const ControlRecord& control : *GetEngineTables()->controls()) {
    if (!IsQuestion(control) || control.variable_index != *index) continue;
    const auto prompt = FetchHiiString(AsHandle(control.hii_handle), LoadUnaligned<uint16_t>(control.question + 2));
    Say("ip4 question \"%s\": opcode %02x at %u width %u", Narrow(prompt.value_or(u"?")).c_str(), control.question[0],
        IfrVarOffset(control), IfrStorageWidth(control.question));
  }
  Say("ip4 before: %s", Ipv4Values(*index, ReadListedVariable(*index)).c_str());
  for (const Ipv4Setting& setting : kStaticIpv4) {
    const ControlRecord* control = QuestionWithPrompt(*index, setting.prompt);
    if (control == nullptr) return Say("ip4: no question \"%s\"", Narrow(setting.prompt).c_str());
    Bytes value(IfrStorageWidth(control->question), 0);
    if (control->question[0] == ifr::kCheckbox) {
      value[0] = setting.checked ? 1 : 0;
    } else {
      // Copies whole characters only and cuts a text that is longer than the field: a width of 10
      // bytes takes 5 characters.
      for (size_t i = 0; i < setting.text.size() && 2 * i + 1 < value.size(); ++i) {
        StoreUnaligned(&value[2 * i], setting.text[i]);
      }
    }
    // Has to come before the cache write, which replaces the value to be kept.
    SaveControlOldValue(control);
    (void)CacheSetBytes(*index, IfrVarOffset(*control), value);
    const Status told = RunInteractiveControlCallback(*control, control->question_id, EngineCallbackAction::kChanging);
    Say("ip4 edit \"%s\": %llx", Narrow(setting.prompt).c_str(), static_cast<unsigned long long>(told));
  }
  // The cache and the driver's answer are both printed before the save, so that the log separates
  // what the edits did from what the save did.
  Say("ip4 cached: %s", Ipv4Values(*index, Cache()[*index]).c_str());
  Say("ip4 before the save its driver answers %s", Ipv4Values(*index, ReadListedVariable(*index)).c_str());
  const bool saved = SaveAllChanges();
  Say("ip4 saved %d; its driver answers %s", saved, Ipv4Values(*index, ReadListedVariable(*index)).c_str());
}

void CheckIpv4AfterReset() {
  const auto index = VariableNamed(kIpv4Store);
  if (!index) return Say("ip4: no store");
  // The cache was filled anew on this start, so these are the values read back after the reset,
  // not the ones edited before it.
  Say("after the reset ip4 is read as %s", Ipv4Values(*index, Cache()[*index]).c_str());
}

// The first start: one choice question of a firmware store takes another of its values, which the save routes to
// the store's driver.
void ChangeFirmwareSetting() {
  const EngineTables* tables = GetEngineTables();
  const auto variables = tables->variables();
  // Counts by store name, so records that share a name share their three tries.
  std::map<std::u16string, int> tries;
  for (const ControlRecord& control : *tables->controls()) {
    if (!IsQuestion(control) || control.variable_index >= variables.size()) continue;
    const uint32_t index = control.variable_index;
    const VariableRecord& record = variables[index];
    // The count comes last in the condition, so only questions of a candidate store with cached
    // bytes use up a try. It also comes before the opcode test, so a question of another kind
    // costs its store a try.
    if (!IsCandidateStore(record) || Cache()[index].empty() || ++tries[record.name] > 3) continue;
    const uint8_t opcode = control.question[0];
    if (opcode != ifr::kOneOf && opcode != ifr::kCheckbox && opcode != ifr::kNumeric) continue;
    const uint8_t width = static_cast<uint8_t>(IfrStorageWidth(control.question));
    const uint16_t offset = IfrVarOffset(control);
    if (width == 0 || width > 8) continue;
    const uint64_t old = CachedValue(index, offset, width);
    // Flips a check box between 0 and 1; the other two kinds replace this value below.
    uint64_t value = old ^ 1;
    if (opcode == ifr::kOneOf) {
      const IfrOptions options = IfrOptionList(control);
      // Takes the first listed option that differs from the current value; a question with no such
      // option is passed over.
      const auto other =
          std::find_if(options.values.begin(), options.values.end(), [&](uint64_t option) { return option != old; });
      if (other == options.values.end()) continue;
      value = *other;
    } else if (opcode == ifr::kNumeric) {
      // Steps up by one and wraps to the minimum at the top: with a range of 0 to 5, 3 becomes 4
      // and 5 becomes 0.
      value = old + 1 <= IfrMaximum(control.question) ? old + 1 : IfrMinimum(control.question);
    }
    (void)CacheSetBytes(index, offset, ByteView(reinterpret_cast<const uint8_t*>(&value), width));
    const bool saved = SaveAllChanges();
    // Asks the driver, since the cache holds the new value whether or not the driver took it.
    const Bytes stored = ReadListedVariable(index);
    uint64_t now = 0;
    if (stored.size() >= offset + width) std::copy_n(stored.begin() + offset, width, reinterpret_cast<uint8_t*>(&now));
    Say("changed %s at %u from %llx to %llx; saved %d; its driver answers %llx", Narrow(record.name).c_str(), offset,
        static_cast<unsigned long long>(old), static_cast<unsigned long long>(value), saved,
        static_cast<unsigned long long>(now));
    // Both tests are needed: a save can report success while the driver still answers with another
    // value.
    if (!saved || now != value) {
      RouteChangedBytesAlone(index, record, offset, width, value);
      // Not a setting that its driver takes at once: put it back and try the next.
      DiscardAllChanges(false);
      continue;
    }
    // Zeroed as a whole, so the name copied below ends in a terminator whatever its length.
    ChangeRecord change{};
    // The last place stays the terminator.
    std::u16string_view{record.name}.copy(change.store, std::size(change.store) - 1);
    change.offset = offset;
    change.width = width;
    change.value = value;
    (void)WriteVariableAs(kStateName, kEchoStateGuid, 7, change);
    // One setting that its driver kept is enough; the record has room for one only.
    return;
  }
  // An empty record is still written. Without it the start after the reset would take itself for
  // the first one, and the machine would change settings and reset again and again.
  Say("no firmware setting to change");
  (void)WriteVariableAs(kStateName, kEchoStateGuid, 7, ChangeRecord{});
}

void CheckFirmwareSetting(const ChangeRecord& change) {
  const std::u16string store(change.store);
  const auto index = VariableNamed(store);
  // A store that is gone reads as all ones, so it is reported as lost unless the saved value was
  // itself 64 one bits.
  const uint64_t now = index ? CachedValue(*index, change.offset, change.width) : ~0ull;
  Say("after the reset %s at %u is %llx (%s)", Narrow(store).c_str(), change.offset,
      static_cast<unsigned long long>(now), now == change.value ? "kept" : "lost");
}

// The package list is compared as well as the id, because other form sets may use the same
// question ids. Gives null when the forms have no such question, which the callers test for.
const ControlRecord* EchoQuestion(uint16_t question_id) {
  const HiiHandleValue list = reinterpret_cast<HiiHandleValue>(test::EchoPackageList());
  for (const ControlRecord& control : *GetEngineTables()->controls())
    if (control.hii_handle == list && IsQuestion(control) && control.question_id == question_id) return &control;
  return nullptr;
}

void ReportEchoKinds() {
  const HiiHandleValue list = reinterpret_cast<HiiHandleValue>(test::EchoPackageList());
  const auto variables = GetEngineTables()->variables();
  int password = 0, ordered = 0, efi_store = 0, name_value = 0, refresh = 0, group = 0, no_submit = 0;
  for (const ControlRecord& control : *GetEngineTables()->controls()) {
    if (control.hii_handle != list) continue;
    // Each comparison adds 0 or 1. These tallies stand before the IsQuestion test because controls
    // that are no questions, such as a no-submit condition, have to be counted too.
    password += control.control_type == control_type::kPassword;
    ordered += control.control_type == control_type::kOrderedList;
    no_submit += control.control_type == control_type::kNoSubmitIf;
    refresh += (control.flags & ControlRecord::kRefreshMask) != 0;
    group += (control.flags & ControlRecord::kHasRefreshGroup) != 0;
    if (!IsQuestion(control) || control.variable_index >= variables.size()) continue;
    efi_store += (variables[control.variable_index].flags & VariableRecord::kEfiVarStore) != 0;
    name_value += (variables[control.variable_index].flags & VariableRecord::kNameValueVarStore) != 0;
  }
  Say("echo kinds: password %d, ordered list %d, efi store %d, name/value %d, refresh %d, group %d, no-submit %d",
      password, ordered, efi_store, name_value, refresh, group, no_submit);
}

int Condition(uint16_t question_id) {
  // A missing question gives -1, so that it shows in the report apart from a condition that was
  // evaluated.
  const ControlRecord* control = EchoQuestion(question_id);
  return control ? static_cast<int>(GetControlCondition(*control)) : -1;
}

std::string EchoPageIds() {
  const HiiHandleValue list = reinterpret_cast<HiiHandleValue>(test::EchoPackageList());
  std::string ids;
  // Each page is written as its page id in decimal and its form id in hexadecimal, so page 12 of
  // form 0x1a reads "12:1a".
  for (const PageRecord& page : GetEngineTables()->pages()) {
    if (page.hii_handle != list) continue;
    char one[24];
    snprintf(one, sizeof(one), "%s%u:%x", ids.empty() ? "" : ",", page.page_id, page.form_id);
    ids += one;
  }
  return ids;
}

// One edit as the front end makes it: the old value is kept for the driver, the new one cached, then CHANGING and
// CHANGED.
void EditLevel(uint8_t level) {
  const ControlRecord* control = EchoQuestion(0x12);
  if (control == nullptr) return Say("no level question");
  SaveControlOldValue(control);
  (void)CacheSetBytes(control->variable_index, IfrVarOffset(*control), ByteView(&level, 1));
  const Status status = RunInteractiveControlCallback(*control, 0x12, EngineCallbackAction::kChanging);
  // The cached value is read after the callback, so that a value the callback replaced shows
  // beside the one that was asked for.
  Say("edit level to %u: %llx, cached %llu", level, static_cast<unsigned long long>(status),
      static_cast<unsigned long long>(CachedValue(control->variable_index, IfrVarOffset(*control), 1)));
}

void ExerciseEchoForms() {
  ReportEchoKinds();
  EditLevel(0);
  const ControlRecord* named = EchoQuestion(0x15);
  if (named) {
    Say("name/value level %llx", static_cast<unsigned long long>(CachedValue(named->variable_index, 0, 2)));
  }
  Say("conditions at level 0: arithmetic %d, strings %d", Condition(0x16), Condition(0x17));
  EditLevel(7);
  // The report after this edit speaks of level 7, so it counts on 160 not staying in the cache;
  // the edit's own line shows what did.
  EditLevel(160);
  Say("conditions at level 7: arithmetic %d, strings %d", Condition(0x16), Condition(0x17));

  // Level 99 gets a save of its own, and the level returns to 7 before the words below are cached,
  // so the two save results can be told apart.
  EditLevel(99);
  Say("save at level 99: %d", SaveAllChanges());
  EditLevel(7);
  if (named) {
    const uint16_t value = 0x4321;
    (void)CacheSetBytes(named->variable_index, 0, BytesOf(value));
  }
  if (const ControlRecord* efi_word = EchoQuestion(0x14)) {
    const uint16_t value = 0xBEEF;
    (void)CacheSetBytes(efi_word->variable_index, IfrVarOffset(*efi_word), BytesOf(value));
  }
  Say("save at level 7: %d", SaveAllChanges());
  // Reads the variable from the firmware, past the engine's cache, to show what the save really
  // stored.
  const auto efi_store =
      ReadVariable(u"EchoEfi", efi::Guid{0x6F0C2D8E, 0x41A7, 0x4B3C, {0x9E, 0x15, 0x72, 0xD4, 0xA0, 0xB8, 0xC3, 0x64}});
  // The high byte is printed first, so 0xBEEF, stored as EF BE, reads "beef"; a missing byte
  // prints as 00.
  Say("efi store holds %02x%02x", efi_store && efi_store->data.size() > 1 ? efi_store->data[1] : 0,
      efi_store && !efi_store->data.empty() ? efi_store->data[0] : 0);

  // A driver signals its refresh group; the next pass serves it.
  efi::Event event = nullptr;
  // Signalling one event of a group signals the group's other events too, so this short-lived
  // event is enough to reach whoever listens to the group.
  if (IsOk(GetBootServices()->create_event_ex(efi::kEvtNotifySignal, efi::kTplCallback, IgnoreSignal, nullptr,
                                              &kRefreshGroup, &event))) {
    (void)GetBootServices()->signal_event(event);
    (void)GetBootServices()->close_event(event);
  }
  Say("refresh groups served: %zu", ServeRefreshGroups());

  // Kept as text, because the page records it is made from may be gone once the update is served.
  const std::string before = EchoPageIds();
  const Status replaced = test::ReplaceEchoForms();
  // The replacement reaches the engine as a pending update; it has to be served before the pages
  // are listed again.
  DrainPendingFormUpdates();
  Say("replaced forms %llx: pages %s before, %s after", static_cast<unsigned long long>(replaced), before.c_str(),
      EchoPageIds().c_str());
}

// Logs the text and answers true at once, so a message raised by a condition does not hold up the
// unattended run.
bool ShowMessage(uint16_t, HiiHandleValue handle, uint16_t text_id) {
  const auto text = FetchHiiString(AsHandle(handle), text_id);
  Say("message \"%s\"", Narrow(text.value_or(u"?")).c_str());
  return true;
}

Status EFIAPI RunPostFlow() {
  Say("form browsers: %zu", LocateHandles<efi::FormBrowser2Protocol>().size());
  // Changes one entry in a copy of the current seams and leaves the rest as they are. It is set
  // before the preparation, whose callbacks and conditions could already raise a message.
  RecordConditionSeams seams = GetRecordConditionSeams();
  seams.show_message = ShowMessage;
  SetRecordConditionSeams(seams);
  PostStatus = 4;  // setup entered
  const Status prepared = PrepareSetup();
  Say("prepared: %llx", static_cast<unsigned long long>(prepared));
  if (IsError(prepared)) return prepared;
  ReportFormSets();
  // Its presence alone decides which start this is; an empty record counts as present.
  const auto change = ReadVariableAs<ChangeRecord>(kStateName, kEchoStateGuid);
  const ControlRecord* level = EchoQuestion(0x12);
  if (!change) {
    // The test driver's level goes to its store through the routing, to be read back after the reset.
    if (level) {
      const uint8_t value = 42;
      (void)CacheSetBytes(level->variable_index, IfrVarOffset(*level), ByteView(&value, 1));
    }
    Say("saved the echo level: %d", SaveAllChanges());
    // Writes the state variable on each of its ways out, so it has to run before the reset below.
    ChangeFirmwareSetting();
    ChangeIpv4ToStatic();
    Say("resetting");
    GetRuntimeServices()->reset_system(efi::ResetType::kCold, Status::kSuccess, 0, nullptr);
    return Status::kSuccess;
  }
  if (level) {
    Say("after the reset the echo level is %llu",
        static_cast<unsigned long long>(CachedValue(level->variable_index, IfrVarOffset(*level), 1)));
  }
  // An empty name means that there is no setting to compare. The variable is deleted further down,
  // so the next start begins the whole sequence again.
  if (change->store[0] != 0) CheckFirmwareSetting(*change);
  CheckIpv4AfterReset();
  (void)DeleteVariable(kStateName, kEchoStateGuid);
  ExerciseEchoForms();
  Say("done");
  return Status::kSuccess;
}

}  // namespace

// A failed driver start is reported but does not stop the image; the status returned is that of
// installing the flow.
Status ImageEntry(efi::Handle image, efi::SystemTable* table) {
  const Status started = driver::DriverImageEntry(image, table);
  Say("driver start: %llx", static_cast<unsigned long long>(started));
  Say("test driver: %llx", static_cast<unsigned long long>(test::InstallEchoDriver()));
  return test::InstallStandInPostFlow(&RunPostFlow);
}

}  // namespace kova
