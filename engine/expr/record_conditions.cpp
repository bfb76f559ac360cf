#include "engine/expr/record_conditions.h"

#include <algorithm>
#include <vector>

#include "engine/hii/hii_protocols.h"
#include "engine/ifr/form_package.h"
#include "engine/ifr/ifr_opcodes.h"
#include "engine/store/variable_cache.h"
#include "platform/firmware.h"

namespace kova::engine {

uint8_t SystemAccessLevel = 0;

namespace {

constexpr uint32_t kStaticAccessShift = 1;
constexpr uint32_t kStaticAccessMask = 0x6;

Status CacheGet(uint32_t index, size_t offset, MutableByteView out) { return CacheGetBytes(index, offset, out); }

RecordConditionSeams g_seams{nullptr, nullptr, nullptr, nullptr, CacheGet, CacheSetBytes, nullptr};

bool IsCheckRecord(const ControlRecord& c) {
  return c.control_type == control_type::kInconsistentIf || c.control_type == control_type::kNoSubmitIf;
}

RecordOpcodes OpcodesOf(const ControlRecord& control) {
  if (g_seams.opcodes_of == nullptr) return {};
  return g_seams.opcodes_of(control).value_or(RecordOpcodes{});
}

auto Controls() {
  const EngineTables* tables = GetEngineTables();
  return tables ? tables->controls() : nullptr;
}

template <typename Fn>
const ControlRecord* FirstOnPage(const PageRecord& page, Fn matches) {
  const auto* controls = Controls();
  if (controls == nullptr) return nullptr;
  for (const uint32_t position : page.controls)
    if (position < controls->size() && matches((*controls)[position])) return &(*controls)[position];
  return nullptr;
}

// The question that a check record belongs to: the nearest record before it that is no check.
const ControlRecord* OwnerOfCheck(const PageRecord& page, const ControlRecord& check) {
  const auto* controls = Controls();
  const ControlRecord* owner = nullptr;
  for (const uint32_t position : page.controls) {
    if (position >= controls->size()) continue;
    const ControlRecord& record = (*controls)[position];
    if (&record == &check) return owner;
    if (!IsCheckRecord(record)) owner = &record;
  }
  return nullptr;
}

// The record of a question as an expression on the page sees it; rules are never questions.
Result<const ControlRecord*> FindQuestionRecord(uint16_t id, uint32_t page_index, const uint8_t* conditional) {
  const auto page = PageRecordAt(page_index);
  if (!page || (*page)->hii_handle == 0) return Status::kNotFound;
  const ControlRecord* found = FirstOnPage(**page, [&](const ControlRecord& r) {
    if (r.question_id != id || r.control_type == control_type::kRule) return false;
    const uint8_t* condition = OpcodesOf(r).condition;
    if (IsCheckRecord(r)) return conditional != nullptr && conditional == condition;
    return conditional == nullptr || conditional == condition;
  });
  // A check stands for the question that owns it.
  if (found != nullptr && IsCheckRecord(*found)) found = OwnerOfCheck(**page, *found);
  if (found != nullptr) return found;
  for (const PageRecord& other : GetEngineTables()->pages()) {
    if (other.hii_handle != (*page)->hii_handle) continue;
    found = FirstOnPage(other, [&](const ControlRecord& r) {
      return r.question_id == id && r.control_type != control_type::kRule && !IsCheckRecord(r);
    });
    if (found != nullptr) return found;
  }
  return Status::kNotFound;
}

Result<QuestionStorage> StorageOf(const ControlRecord& record) {
  const auto& traversal = GetTraversalSeams();
  if (traversal.storage_of == nullptr || g_seams.cache_get == nullptr || g_seams.cache_set == nullptr)
    return Status::kNotFound;
  const auto storage = traversal.storage_of(record);
  if (!storage) return Status::kUnsupported;
  return *storage;
}

Result<IfrValue> ReadRecordValue(const ControlRecord& record) {
  auto storage = StorageOf(record);
  if (!storage) return storage.status();
  const RecordOpcodes opcodes = OpcodesOf(record);
  if (opcodes.question != nullptr && opcodes.question[0] == ifr::kString) {
    // A string question's value is its text.
    Bytes bytes(storage->width + 2u, 0);
    KOVA_TRY(g_seams.cache_get(storage->variable, storage->offset, MutableByteView(bytes.data(), storage->width)));
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
      if (c == 0) break;
      text.push_back(c);
    }
    if (text.empty()) return Status::kNotStarted;
    return IfrValue::Text(std::move(text));
  }
  uint8_t bytes[8] = {};
  const size_t width = std::min<size_t>(storage->width, sizeof(bytes));
  KOVA_TRY(g_seams.cache_get(storage->variable, storage->offset, MutableByteView(bytes, width)));
  return IfrValue::U64(LoadUnaligned<uint64_t>(bytes));
}

// The firmware's collation, located when a string operator first needs it and kept once found.
efi::UnicodeCollation2Protocol* Collation() {
  static FirmwarePointer<efi::UnicodeCollation2Protocol> located;
  return located.Get([]() -> efi::UnicodeCollation2Protocol* {
    const auto collation = LocateUnicodeCollation();
    return collation ? const_cast<efi::UnicodeCollation2Protocol*>(collation->current) : nullptr;
  });
}

class RecordHost : public ExpressionHost {
 public:
  explicit RecordHost(const ControlRecord& control) : control_(control) {}

  Result<IfrValue> ReadQuestion(uint16_t id, uint32_t page, const uint8_t* conditional) override {
    auto record = FindQuestionRecord(id, page, conditional);
    if (!record) return record.status();
    return ReadRecordValue(**record);
  }
  Status WriteQuestion(uint16_t id, uint32_t page, const IfrValue& value) override {
    auto record = FindQuestionRecord(id, page, nullptr);
    if (!record) return record.status();
    auto storage = StorageOf(**record);
    if (!storage) return storage.status();
    if (value.text) return Status::kUnsupported;
    uint8_t bytes[8];
    StoreUnaligned(bytes, value.number);
    return g_seams.cache_set(storage->variable, storage->offset,
                             ByteView(bytes, std::min<size_t>(storage->width, sizeof(bytes))));
  }
  std::optional<std::u16string> FetchString(uint16_t id) override {
    if (id == 0 || g_seams.fetch_string == nullptr) return std::nullopt;
    return g_seams.fetch_string(control_.hii_handle, id);
  }
  std::optional<ByteView> FindRule(uint8_t rule_id, uint32_t page_index) override {
    const auto page = PageRecordAt(page_index);
    if (!page) return std::nullopt;
    const ControlRecord* rule = FirstOnPage(**page, [&](const ControlRecord& r) {
      return r.control_type == control_type::kRule && r.question_id == rule_id;
    });
    if (rule == nullptr) return std::nullopt;
    const RecordOpcodes opcodes = OpcodesOf(*rule);
    const uint8_t* begin = opcodes.package.data();
    if (opcodes.condition == nullptr || opcodes.condition < begin ||
        opcodes.condition >= begin + opcodes.package.size())
      return std::nullopt;
    return opcodes.package.subspan(static_cast<size_t>(opcodes.condition - begin));
  }
  std::optional<uint32_t> FindPageByFormSetGuid(const efi::Guid& guid) override {
    const EngineTables* tables = GetEngineTables();
    const auto form_sets = tables->form_sets();
    for (const PageRecord& page : tables->pages()) {
      if (page.hii_handle == 0 || page.hii_handle == kRemovedPageHandle) continue;  // no questions to read there
      if (page.form_set_index < form_sets.size() && form_sets[page.form_set_index].guid == guid) return page.page_id;
    }
    return std::nullopt;
  }
  std::vector<uint32_t> FindPagesByDevicePath(std::u16string_view text) override {
    std::vector<uint32_t> pages;
    if (g_seams.device_path_text == nullptr) return pages;
    for (const PageRecord& page : GetEngineTables()->pages()) {
      if (page.parent_page_id != 0 || page.hii_handle == 0) continue;
      if (g_seams.device_path_text(page.hii_handle) == std::optional<std::u16string>(text))
        pages.push_back(page.page_id);
    }
    return pages;
  }
  Result<uint64_t> ReadStorage(uint16_t varstore_id, uint16_t offset, uint16_t width) override {
    const auto variable = VariableOf(varstore_id);
    if (!variable) return Status::kNotFound;
    uint8_t bytes[8] = {};
    KOVA_TRY(g_seams.cache_get(*variable, offset, MutableByteView(bytes, std::min<size_t>(width, sizeof(bytes)))));
    return LoadUnaligned<uint64_t>(bytes);
  }
  Status WriteStorage(uint16_t varstore_id, uint16_t offset, uint16_t width, uint64_t value) override {
    const auto variable = VariableOf(varstore_id);
    if (!variable) return Status::kNotFound;
    uint8_t bytes[8];
    StoreUnaligned(bytes, value);
    return g_seams.cache_set(*variable, offset, ByteView(bytes, std::min<size_t>(width, sizeof(bytes))));
  }
  std::u16string ToLower(std::u16string_view text) override {
    auto* collation = Collation();
    if (collation == nullptr) return ExpressionHost::ToLower(text);
    std::u16string out(text);
    collation->str_lwr(collation, out.data());
    return out;
  }
  std::u16string ToUpper(std::u16string_view text) override {
    auto* collation = Collation();
    if (collation == nullptr) return ExpressionHost::ToUpper(text);
    std::u16string out(text);
    collation->str_upr(collation, out.data());
    return out;
  }
  bool MetaiMatch(std::u16string_view text, std::u16string_view pattern) override {
    auto* collation = Collation();
    if (collation == nullptr) return ExpressionHost::MetaiMatch(text, pattern);
    const std::u16string t(text), p(pattern);
    return collation->metai_match(collation, t.c_str(), p.c_str());
  }

 private:
  std::optional<uint32_t> VariableOf(uint16_t varstore_id) const {
    if (g_seams.variable_of_varstore == nullptr) return std::nullopt;
    return g_seams.variable_of_varstore(control_, varstore_id);
  }

  const ControlRecord& control_;
};

ConditionQuery QueryOf(const ControlRecord& control, const RecordOpcodes& opcodes) {
  ConditionQuery query;
  query.package = opcodes.package;
  query.first_condition = opcodes.condition;
  query.question = opcodes.question;
  query.context = {control.question_id, control.page_id};
  query.access = static_cast<StaticAccess>((control.flags & kStaticAccessMask) >> kStaticAccessShift);
  query.has_storage_expressions = (control.flags & ControlRecord::kHasStorageExpressions) != 0;
  query.access_level = SystemAccessLevel;
  return query;
}

// The check opcode that a record of the page stands for: its condition, or, when the check lies inside another
// condition (of its question, or of the form set), the opcode at the record's ordinal in its form.
const uint8_t* CheckOpcodeOf(const PageRecord& page, const ControlRecord& record, const RecordOpcodes& opcodes,
                             uint8_t opcode) {
  const ByteView package = opcodes.package;
  const uint8_t* begin = package.data();
  const uint8_t* end = begin + package.size();
  const auto whole = [&](const uint8_t* at) { return at + 2 <= end && OpLength(at) >= 2 && at + OpLength(at) <= end; };
  const uint8_t* condition = opcodes.condition;
  if (condition == nullptr || condition < begin || !whole(condition)) return nullptr;
  const auto usable = [&](const uint8_t* at) { return at[0] == opcode && OpLength(at) >= 4; };
  if (usable(condition)) return condition;
  const uint8_t* form = nullptr;
  for (const uint8_t* at = begin + std::min<size_t>(4, package.size()); whole(at); at = NextOp(at)) {
    if ((at[0] == ifr::kForm || at[0] == ifr::kFormMap) && OpLength(at) >= 4 &&
        LoadUnaligned<uint16_t>(at + 2) == page.form_id) {
      form = at;
      break;
    }
  }
  if (form == nullptr) return nullptr;
  const uint8_t* at = form;
  for (uint16_t step = 0; step < record.ordinal && whole(at); ++step) at = NextOp(at);
  return whole(at) && usable(at) ? at : nullptr;
}

// The page's checks of one kind, each with the error text at +2 of its opcode.
std::vector<ConditionCheck> ChecksOf(const PageRecord& page, uint16_t control_type, uint8_t opcode) {
  std::vector<ConditionCheck> checks;
  const auto* controls = Controls();
  if (controls == nullptr) return checks;
  for (const uint32_t position : page.controls) {
    if (position >= controls->size()) continue;
    const ControlRecord& record = (*controls)[position];
    if (record.control_type != control_type) continue;
    const RecordOpcodes opcodes = OpcodesOf(record);
    const uint8_t* check = CheckOpcodeOf(page, record, opcodes, opcode);
    if (check == nullptr) continue;
    ConditionQuery query = QueryOf(record, opcodes);
    if (check != opcodes.condition) query.check = check;
    checks.push_back({query, LoadUnaligned<uint16_t>(check + 2)});
  }
  return checks;
}

HiiHandleValue g_showing_handle = 0;
bool ShowCheck(uint16_t title, const ConditionCheck& check) {
  return g_seams.show_message != nullptr && g_seams.show_message(title, g_showing_handle, check.error_string_id);
}

bool CheckPage(const PageRecord& page, uint16_t control_type, uint8_t opcode) {
  if (page.hii_handle == 0 || page.controls.empty()) return false;
  const auto checks = ChecksOf(page, control_type, opcode);
  if (checks.empty()) return false;
  const auto* controls = Controls();
  RecordHost host((*controls)[page.controls.front()]);
  g_showing_handle = page.hii_handle;
  return control_type == control_type::kInconsistentIf ? engine::CheckInconsistentIf(checks, host, ShowCheck)
                                                       : engine::CheckNoSubmitIf(checks, host, ShowCheck);
}

}  // namespace

const RecordConditionSeams& GetRecordConditionSeams() { return g_seams; }
void SetRecordConditionSeams(const RecordConditionSeams& seams) { g_seams = seams; }

ControlCondition GetControlCondition(const ControlRecord& control) {
  RecordHost host(control);
  const RecordOpcodes opcodes = OpcodesOf(control);
  ConditionQuery query = QueryOf(control, opcodes);
  // A check inside another condition is judged by its own opcode, as the page's checks are.
  if (IsCheckRecord(control)) {
    const uint8_t opcode =
        control.control_type == control_type::kInconsistentIf ? ifr::kInconsistentIf : ifr::kNoSubmitIf;
    if (const auto page = PageRecordAt(control.page_id)) {
      const uint8_t* check = CheckOpcodeOf(**page, control, opcodes, opcode);
      if (check != nullptr && check != opcodes.condition) query.check = check;
    }
  }
  return GetControlCondition(query, host);
}

ControlCondition EvaluateConditionAt(const ControlRecord& control, const uint8_t* condition, const uint8_t* question) {
  RecordOpcodes opcodes = OpcodesOf(control);
  opcodes.condition = condition;
  opcodes.question = question;
  ControlRecord bare;
  bare.hii_handle = control.hii_handle;
  bare.page_id = control.page_id;
  bare.question_id = control.question_id;
  RecordHost host(control);
  return GetControlCondition(QueryOf(bare, opcodes), host);
}

bool CheckInconsistentIf(uint32_t page_id) {
  const auto page = PageRecordAt(page_id);
  return page && CheckPage(**page, control_type::kInconsistentIf, ifr::kInconsistentIf);
}

bool CheckNoSubmitIf() {
  const EngineTables* tables = GetEngineTables();
  if (tables == nullptr) return false;
  for (const PageRecord& page : tables->pages())
    if (CheckPage(page, control_type::kNoSubmitIf, ifr::kNoSubmitIf)) return true;
  return false;
}

std::optional<Bytes> EvaluateDefaultValueExpression(const ControlRecord& control) {
  const RecordOpcodes opcodes = OpcodesOf(control);
  if (opcodes.question == nullptr) return std::nullopt;
  const auto storage = StorageOf(control);
  RecordHost host(control);
  return EvaluateDefaultValueExpression(opcodes.package, opcodes.question, {control.question_id, control.page_id},
                                        storage ? storage->width : uint16_t{0}, host);
}

}  // namespace kova::engine
