// The walk of one form set: its varstores become variable records, its forms pages, and each statement a control
// record with its variable, flags, defaults and conditions.
#include <algorithm>

#include "engine/expr/page_traversal.h"
#include "engine/forms/form_parser.h"
#include "engine/forms/form_set_state.h"
#include "engine/hii/hii_strings.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/ifr/ifr_opcodes.h"
#include "engine/store/variable_cache.h"

namespace kova::engine {
namespace {

namespace ct = control_type;

// Compared in ParseQuestionScope with the value of the SUPPRESS_IF around an ACTION; a match gives
// that action a refresh value of 1.
constexpr uint8_t kActionRefreshCase = 11;
// A FORM_MAP's methods follow its form id: each a title string id and the method's GUID.
constexpr size_t kFormMapMethodsAt = 4;
// Two bytes of title string id and sixteen of GUID. With the four bytes before the first method, a
// FORM_MAP needs at least 4 + 18 = 22 bytes to hold one method, which ParseFormSetPackage checks.
constexpr size_t kFormMapMethodSize = 18;
constexpr size_t kFormMapMethodGuidAt = 2;
// The starting size of the two default buffers in QuestionFacts. CopyInto enlarges a buffer for a
// longer value, so this is no upper limit.
constexpr size_t kValueBufferSize = 8;

// Doubles as the test for what counts as a statement: ParseFormOpcodes calls ParseStatement only
// for opcodes that give a value here, and ParseStatement dereferences the result without checking.
// An opcode added here is therefore also walked as a statement.
std::optional<uint16_t> StatementType(uint8_t opcode) {
  using namespace ifr;
  switch (opcode) {
    case kSubtitle:
      return ct::kSubtitle;
    case kText:
      return ct::kText;
    case kOneOf:
    // Both share one type here, but ParseStatement replaces a checkbox's type with what
    // CheckboxControlType returns.
    case kCheckbox:
      return ct::kSelection;
    case kNumeric:
      return ct::kNumeric;
    case kPassword:
      return ct::kPassword;
    case kAction:
      return ct::kAction;
    case kResetButton:
      return ct::kResetButton;
    case kRef:
      return ct::kSubmenu;
    case kDate:
      return ct::kDate;
    case kTime:
      return ct::kTime;
    case kString:
      return ct::kString;
    case kOrderedList:
      return ct::kOrderedList;
    default:
      return std::nullopt;
  }
}

// Subtitles and texts are statements without a question header, so question ids and question flags
// must not be read from them.
bool IsQuestionOpcode(uint8_t opcode) {
  return StatementType(opcode).has_value() && opcode != ifr::kSubtitle && opcode != ifr::kText;
}

// REF and RESET_BUTTON are left out although IsQuestionOpcode accepts them: their variable index
// stays 0, which ParseQuestionScope takes as no variable.
bool TakesVariable(uint8_t opcode) {
  using namespace ifr;
  switch (opcode) {
    case kOneOf:
    case kNumeric:
    case kCheckbox:
    case kPassword:
    case kString:
    case kAction:
    case kDate:
    case kTime:
    case kOrderedList:
      return true;
    default:
      return false;
  }
}

bool IsCondition(uint8_t opcode) {
  using namespace ifr;
  return opcode == kSuppressIf || opcode == kGrayOutIf || opcode == kDisableIf || opcode == kNoSubmitIf ||
         opcode == kInconsistentIf;
}

// Narrower than IsCondition: NO_SUBMIT_IF and INCONSISTENT_IF check a value and become records of
// their own, so they never serve as the condition of a whole form set.
bool IsFormSetCondition(uint8_t opcode) {
  return opcode == ifr::kSuppressIf || opcode == ifr::kGrayOutIf || opcode == ifr::kDisableIf;
}

efi::Guid GuidAt(const uint8_t* op, size_t at) { return LoadUnaligned<efi::Guid>(op + at); }

// The opcodes from `from` up to, not including, `to`.
uint16_t CountOpcodes(const uint8_t* from, const uint8_t* to) {
  uint16_t count = 0;
  for (const uint8_t* at = from; at < to; at = NextOp(at)) ++count;
  return count;
}

// The value bytes of a one-of option (from byte 6) or a default (from byte 5), by its type; nothing when it must be
// computed.
std::optional<Bytes> ValueByType(const uint8_t* op, size_t start, uint8_t type) {
  const uint8_t* value = op + start;
  const size_t available = OpLength(op) - start;
  // Never reads past the end of the opcode: a value cut short by the opcode's length comes back
  // shorter than its type asks for, and Fit pads it later.
  const auto take = [&](size_t size) { return Bytes(value, value + std::min(size, available)); };
  switch (type) {
    case efi::ifr_type::kNumSize8:
    case efi::ifr_type::kBoolean:
      return take(1);
    case efi::ifr_type::kNumSize16:
    case efi::ifr_type::kString:
      return take(2);
    case efi::ifr_type::kNumSize32:
    case efi::ifr_type::kDate:
      return take(4);
    case efi::ifr_type::kNumSize64:
      return take(8);
    case efi::ifr_type::kTime:
      return take(3);
    case efi::ifr_type::kBuffer:
      return take(available);
    case efi::ifr_type::kRef:
      return take(sizeof(efi::HiiRef));
    case efi::ifr_type::kOther: {
      // A VALUE that holds one constant alone is read here; anything else (2 + 3 among them) is an expression for
      // the evaluator.
      if (!OpHasScope(op)) return std::nullopt;
      const uint8_t* inner = NextOp(op);
      if (inner[0] != ifr::kValue || !OpHasScope(inner)) return std::nullopt;
      const uint8_t* constant = NextOp(inner);
      const size_t size = constant[0] == ifr::kUint8    ? 1
                          : constant[0] == ifr::kUint16 ? 2
                          : constant[0] == ifr::kUint32 ? 4
                          : constant[0] == ifr::kUint64 ? 8
                                                        : 0;
      // The END straight after the constant proves that nothing else belongs to the expression.
      // VALUE, UINT16 5, END gives the bytes 05 00; VALUE, UINT8 2, UINT8 3, ADD, END fails here
      // because a second constant follows the first.
      if (size == 0 || OpLength(constant) < 2 + size || NextOp(constant)[0] != ifr::kEnd) return std::nullopt;
      return Bytes(constant + 2, constant + 2 + size);
    }
    default:
      return Bytes{};
  }
}

// Grows the buffer but never shrinks or clears it, so bytes beyond a shorter value keep what they
// held. The final cut to the default size is made by Fit in ParseStatement.
void CopyInto(Bytes& buffer, const Bytes& value) {
  if (buffer.size() < value.size()) buffer.resize(value.size());
  std::copy(value.begin(), value.end(), buffer.begin());
}

// Cuts or zero-pads to exactly the given size: {1, 2} at size 4 becomes {1, 2, 0, 0}, and {1, 2,
// 3} at size 2 becomes {1, 2}.
Bytes Fit(const Bytes& value, size_t size) {
  Bytes out(size, 0);
  std::copy_n(value.begin(), std::min(size, value.size()), out.begin());
  return out;
}

// Varstore names are 8-bit text in the opcode, while variable records hold 16-bit names. Reading
// stops at the terminator, at the opcode's end or at the record's longest name, whichever comes
// first, so a name without a terminator stays inside its opcode.
std::u16string WidenedName(const uint8_t* op, size_t start) {
  std::u16string name;
  for (size_t i = start; i < OpLength(op) && op[i] != 0 && name.size() < VariableRecord::kMaxNameLength; ++i)
    name.push_back(static_cast<char16_t>(op[i]));
  return name;
}

Bytes StringBytes(const std::u16string& text, size_t size) {
  Bytes out(size, 0);
  // A character is stored only when both its bytes fit. "AB" gives 41 00 42 00 at size 4, with no
  // terminator, and 41 00 00 at size 3, where B would need a fourth byte.
  for (size_t i = 0; i < text.size() && 2 * i + 1 < size; ++i) StoreUnaligned<char16_t>(&out[2 * i], text[i]);
  return out;
}

}  // namespace

// Statement facts gathered from a statement's scope.
struct FormParser::QuestionFacts {
  uint32_t variable = 0;
  uint32_t flags = 0;
  // ParseStatement packs this into bits 8 to 15 of the control's flags, which is why it must stay
  // within one byte.
  uint8_t refresh = 0;
  uint16_t device_path = 0;
  // The one length to which ParseStatement fits every default of the question. It stays 0 when no
  // default was read as bytes, and all stored defaults are then empty.
  uint16_t default_size = 0;
  Bytes manufacturing = Bytes(kValueBufferSize, 0);
  Bytes standard = Bytes(kValueBufferSize, 0);
  std::vector<ControlRecord::Default> defaults;
  bool inconsistent = false;
  bool no_submit = false;
  // Set by MAP, READ or WRITE in the question's scope; it reaches the control's flags only on a
  // form map that uses the standard method.
  bool mapped = false;
  std::optional<efi::Guid> refresh_group;
};

struct FormParser::FormWalk {
  const uint8_t* form = nullptr;
  // The outermost condition open inside the form. Inner ones only raise depth, and the pointer is
  // cleared when depth is back at 0, so a statement under two nested conditions refers to the
  // outer one.
  const uint8_t* condition = nullptr;
  size_t depth = 0;
  // Set by a LOCKED opcode at form level and not reset during the walk: every record made after it
  // in the form is read-only.
  bool locked = false;
  bool standard_map = false;
  const uint8_t* form_set_condition = nullptr;

  // A condition around the form at form-set level wins over those in the form.
  const uint8_t* current() const { return form_set_condition ? form_set_condition : condition; }
  // The opcode's position in the form's opcode stream (the form itself is 0), counted on from the last one asked.
  uint16_t OrdinalOf(const uint8_t* op) {
    if (!counted_to || op < counted_to) {
      counted_to = form;
      counted = 0;
    }
    counted = static_cast<uint16_t>(counted + CountOpcodes(counted_to, op));
    counted_to = op;
    return counted;
  }
  const uint8_t* counted_to = nullptr;
  uint16_t counted = 0;
};

// The GUID alone does not identify an entry: the same GUID with another class or subclass gets its
// own. Entries are only appended here, so indexes already stored in page records stay valid.
uint16_t FormParser::FindOrAddFormSetGuid(const efi::Guid& guid, uint16_t class_id, uint16_t subclass) {
  auto& sets = work().form_sets;
  for (size_t i = 0; i < sets.size(); ++i) {
    if (sets[i].guid == guid && sets[i].class_id == class_id && sets[i].subclass == subclass)
      return static_cast<uint16_t>(i);
  }
  sets.push_back({guid, class_id, subclass});
  return static_cast<uint16_t>(sets.size() - 1);
}

std::optional<uint32_t> FormParser::FindSetupVarStore(const efi::Guid& guid) const {
  const auto& variables = tables_.merged_tables()->variables;
  for (size_t i = 0; i < variables.size(); ++i) {
    if (variables[i].vendor_guid == guid && (variables[i].name == u"Setup" || variables[i].name == u"setup"))
      return static_cast<uint32_t>(i);
  }
  return std::nullopt;
}

// Ties a varstore opcode to a variable record. It first collects the opcode's fields in a
// temporary record, then looks for an existing record of the same variable to take over, appends a
// new one if there is none, and last notes the id in the form set's map. Questions find their
// variable through that map, so a varstore has to be read before the questions that use it.
void FormParser::ParseVarStoreOpcode(FormSetState& state, const uint8_t* op) {
  auto& variables = work().variables;
  VariableRecord opcode_record;
  opcode_record.hii_handle = state.handle;
  switch (op[0]) {
    case ifr::kVarStore:
      opcode_record.vendor_guid = GuidAt(op, ifr::kVarStoreGuidField);
      opcode_record.varstore_id = OpU16(op, ifr::kVarStoreOwnIdField);
      opcode_record.size = OpU16(op, ifr::kVarStoreSizeField);
      opcode_record.name = WidenedName(op, ifr::kVarStoreNameField);
      break;
    case ifr::kVarStoreNameValue:
      opcode_record.varstore_id = OpU16(op, ifr::kVarStoreEfiIdField);
      opcode_record.vendor_guid = GuidAt(op, ifr::kVarStoreEfiGuidField);
      opcode_record.flags = VariableRecord::kNameValueVarStore;
      break;
    default:
      opcode_record.varstore_id = OpU16(op, ifr::kVarStoreEfiIdField);
      opcode_record.vendor_guid = GuidAt(op, ifr::kVarStoreEfiGuidField);
      opcode_record.attributes = LoadUnaligned<uint32_t>(op + ifr::kVarStoreEfiAttributesField);
      opcode_record.size = OpU16(op, ifr::kVarStoreEfiSizeField);
      opcode_record.name = WidenedName(op, ifr::kVarStoreEfiNameField);
      opcode_record.flags = VariableRecord::kEfiVarStore;
      break;
  }
  const bool name_value = op[0] == ifr::kVarStoreNameValue;
  std::optional<uint32_t> taken;
  for (size_t i = 0; i < variables.size() && !taken; ++i) {
    const VariableRecord& record = variables[i];
    if (record.vendor_guid != opcode_record.vendor_guid) continue;
    if (name_value) {
      // Only a name/value store of this package list: a buffer store with the same GUID keeps its name and kind.
      if ((record.flags & VariableRecord::kNameValueVarStore) && record.hii_handle == state.handle) taken = i;
      continue;
    }
    // A buffer or EFI store needs the same GUID and name, and also a reason to share: same package
    // list, record 0, a direct NVRAM variable, or a record without an owner and of equal size. An
    // unowned 8-byte record is thus taken by an 8-byte store, while a 16-byte store of the same
    // name gets a record of its own unless another reason applies.
    if (record.name != opcode_record.name) continue;
    const bool direct = IsDirectNvramVariable(static_cast<uint32_t>(i), record);
    if (record.hii_handle == state.handle || i == 0 || direct ||
        (record.hii_handle == 0 && record.size == opcode_record.size))
      taken = i;
  }
  uint32_t index;
  if (taken) {
    index = *taken;
    VariableRecord& record = variables[index];
    // The record now belongs to this package list, and its index stays the same, so controls that
    // already refer to it still do. Name and attributes are kept as they were for stores other
    // than name/value ones.
    record.hii_handle = state.handle;
    record.flags = opcode_record.flags;
    record.varstore_id = opcode_record.varstore_id;
    if (name_value) {
      // An empty name marks the record as not yet given to a question; VariableIndexForQuestion
      // lets the first named question claim it.
      record.name.clear();
    } else {
      record.size = opcode_record.size;
    }
  } else {
    index = AppendVariableRecord(std::move(opcode_record));
  }
  // The id lies at a different offset in a VARSTORE than in the EFI and name/value forms, hence
  // the choice of field.
  state.varstore_map.push_back(
      {OpU16(op, name_value || op[0] == ifr::kVarStoreEfi ? ifr::kVarStoreEfiIdField : ifr::kVarStoreOwnIdField), index,
       state.handle});
}

// Gives the index of the variable that holds a question's value. Buffer and EFI stores are shared
// by all their questions, so their record is returned as it is. In a name/value store each name is
// a variable of its own, so one record per name is found or made, with the width of the question
// that first used it.
uint32_t FormParser::VariableIndexForQuestion(FormSetState& state, const uint8_t* op) {
  const uint16_t varstore_id = OpU16(op, ifr::kVarStoreIdField);
  const auto node = std::find_if(state.varstore_map.begin(), state.varstore_map.end(), [&](const VarStoreMapNode& n) {
    // Varstore id 0 means the question has no store, so it must not match any node.
    return varstore_id != 0 && n.varstore_id == varstore_id && n.handle == state.handle;
  });
  if (node == state.varstore_map.end()) {
    // A question without a store of its own keeps its value in the cache alone, so that editing it cannot touch
    // another variable.
    VariableRecord record;
    record.flags = VariableRecord::kCacheOnly;
    record.hii_handle = state.handle;
    record.size = IfrStorageWidth(op);
    return AppendVariableRecord(std::move(record));
  }
  auto& variables = work().variables;
  if (!(variables[node->index].flags & VariableRecord::kNameValueVarStore)) return node->index;
  const auto text = FetchHiiString(reinterpret_cast<efi::HiiHandle>(variables[node->index].hii_handle),
                                   OpU16(op, ifr::kVarStoreInfoField));
  // Without a readable name the question falls back to the store's own record.
  if (!text || text->empty()) return node->index;
  const std::u16string name = text->substr(0, VariableRecord::kMaxNameLength);
  const uint16_t width = IfrStorageWidth(op);
  VariableRecord& record = variables[node->index];
  // With questions named A, B and A in one store, the first claims the store's record, the second
  // appends a copy named B, and the third finds the first record again in the loop below.
  if (record.name.empty()) {
    record.name = name;
    record.size = width;
    return node->index;
  }
  for (size_t i = 0; i < variables.size(); ++i) {
    const VariableRecord& other = variables[i];
    if ((other.flags & VariableRecord::kNameValueVarStore) && other.vendor_guid == record.vendor_guid &&
        other.hii_handle == record.hii_handle && other.varstore_id == record.varstore_id && other.name == name)
      return static_cast<uint32_t>(i);
  }
  // A full copy, made before the append, since growing the table can move the records and leave
  // the reference dangling.
  VariableRecord copy = record;
  copy.name = name;
  copy.size = width;
  return AppendVariableRecord(std::move(copy));
}

// Works out, before any page exists, which page each form will get and which page leads to it. The
// first loop numbers the forms in order and notes their references; the second breaks parent
// chains that run in a circle. ParseFormSetPackage needs the result up front because a REF may
// point to a form that comes later.
void FormParser::BuildFormMap(FormSetState& state, const uint8_t* form_set, uint16_t first_page) {
  auto& rows = state.form_map;
  rows.clear();
  const auto find = [&](uint16_t form_id) {
    return std::find_if(rows.begin(), rows.end(), [&](const FormMapRow& r) { return r.form_id == form_id; });
  };
  uint16_t counter = first_page;
  std::optional<uint16_t> first_form;
  std::optional<uint16_t> current_form;
  const uint8_t* end = ScopeEndOf(form_set);
  for (const uint8_t* at = NextOp(form_set); at < end; at = NextOp(at)) {
    if (at[0] == ifr::kForm || at[0] == ifr::kFormMap) {
      const uint16_t form_id = OpU16(at, 2);
      if (auto row = find(form_id); row != rows.end()) {
        // The row is already there when an earlier REF named this form; only its page was missing.
        // With first_page 40, a REF in form 1 to form 3 adds {3, 40, 0}, and reaching form 3 as
        // the third form completes it to {3, 40, 42}.
        row->page = counter;
      } else {
        rows.push_back({form_id, 0, counter});
      }
      if (!first_form) first_form = form_id;
      current_form = form_id;
      ++counter;
    } else if (at[0] == ifr::kRef && OpLength(at) >= ifr_length::kRef && current_form) {
      // A REF of 13 bytes names no form: its value gives the target at run time.
      const uint16_t target = OpU16(at, ifr::kRefFormIdField);
      // The first form never gets a parent, so it stays the top of the form set, and a form that
      // refers to itself does not become its own parent.
      if (target == 0 || target == *first_form || target == *current_form) continue;
      // The counter has already moved past the form being read, so its page is one less.
      const uint16_t referring = static_cast<uint16_t>(counter - 1);
      if (auto row = find(target); row != rows.end()) {
        // When several forms refer to the same target, the last one read becomes its parent.
        row->parent = referring;
      } else {
        rows.push_back({target, referring, 0});
      }
    }
  }
  if (!first_form) return;
  const uint16_t first_page_id = find(*first_form)->page;
  const auto row_of_page = [&](uint16_t page) {
    // Page 0 marks a target that has no form in this form set, so it must not be found as a page.
    return std::find_if(rows.begin(), rows.end(), [&](const FormMapRow& r) { return r.page == page && page != 0; });
  };
  for (auto& row : rows) {
    if (row.parent == 0) continue;
    // Follows the parents upward until the first page, a page without a parent, or a repeat. If
    // pages 41 and 42 refer only to each other under first page 40, the walk from 41 goes 42, 41,
    // finds 41 in the list and puts page 41 under 40. Page 42 then reaches 40 through 41 and keeps
    // its parent.
    std::vector<uint16_t> seen{row.page};
    uint16_t parent = row.parent;
    while (parent != first_page_id) {
      const auto next = row_of_page(parent);
      if (next == rows.end()) break;
      if (std::find(seen.begin(), seen.end(), parent) != seen.end()) {
        row.parent = first_page_id;
        break;
      }
      seen.push_back(parent);
      parent = next->parent;
      if (parent == 0) break;
    }
  }
}

// Collects what the opcodes in a statement's scope say about it. The opcode's own fields come
// first, because the width they give decides the size of the defaults read in the loop. It can
// append a variable record through VariableIndexForQuestion, so references into the variable table
// must not be held across a call.
FormParser::QuestionFacts FormParser::ParseQuestionScope(FormSetState& state, const uint8_t* op,
                                                         const uint8_t* condition) {
  QuestionFacts facts;
  uint8_t question_flags = 0;
  uint16_t width = 0;
  const uint8_t opcode = op[0];
  if (TakesVariable(opcode)) facts.variable = VariableIndexForQuestion(state, op);
  // A RESET_BUTTON has no question header and so no flags byte to read.
  if (IsQuestionOpcode(opcode) && opcode != ifr::kResetButton) question_flags = op[ifr::kQuestionFlagsField];
  switch (opcode) {
    case ifr::kOneOf:
    case ifr::kNumeric:
      width = IfrStorageWidth(op);
      break;
    case ifr::kCheckbox: {
      width = 1;
      const uint8_t flags = op[13];
      facts.standard[0] = flags & ifr::kCheckboxDefault;
      // The shift turns the manufacturing bit into a plain 0 or 1. With only that bit set, the
      // standard default is 0 and the manufacturing default 1.
      facts.manufacturing[0] = (flags & ifr::kCheckboxDefaultMfg) >> 1;
      if (flags & (ifr::kCheckboxDefault | ifr::kCheckboxDefaultMfg)) facts.default_size = 1;
      break;
    }
    case ifr::kOrderedList:
      width = op[13];
      break;
    case ifr::kDate:
    case ifr::kTime:
      if ((op[13] & ifr::kStorageMask) == ifr::kStorageRealTimeClock) facts.refresh = 5;
      break;
    case ifr::kAction:
      if (condition && FindEnclosingSuppressIfValue(condition, op) == kActionRefreshCase) facts.refresh = 1;
      break;
    default:
      break;
  }
  const uint8_t* end = ScopeEndOf(op);
  for (const uint8_t* at = NextOp(op); at < end; at = NextOp(at)) {
    switch (at[0]) {
      case ifr::kOneOfOption: {
        const auto value = ValueByType(at, 6, at[5]);
        // A computed option value cannot be copied here, so such an option gives no default.
        if (!value) break;
        if (at[4] & ifr::kOptionDefault) {
          CopyInto(facts.standard, *value);
          facts.default_size = static_cast<uint16_t>(value->size());
        }
        if (at[4] & ifr::kOptionDefaultMfg) {
          CopyInto(facts.manufacturing, *value);
          facts.default_size = static_cast<uint16_t>(value->size());
        }
        break;
      }
      case ifr::kLocked:
        // Merged into the opcode's own flags, so the read-only test after the loop covers both
        // sources.
        question_flags |= ifr::kFlagReadOnly;
        break;
      case ifr::kNoSubmitIf:
        facts.no_submit = true;
        break;
      case ifr::kInconsistentIf:
        facts.inconsistent = true;
        break;
      case ifr::kRefresh:
        // Limited to the byte it is packed into: 3 gives 15, while 60 would give 300 and becomes
        // 255.
        facts.refresh = static_cast<uint8_t>(std::min(5 * at[2], 255));
        break;
      case ifr::kRefreshId:
        facts.refresh_group = GuidAt(at, 2);
        facts.flags |= ControlRecord::kHasRefreshGroup;
        break;
      case ifr::kVarStoreDevice:
        // The first one in the scope counts; later ones are ignored.
        if (!facts.device_path) facts.device_path = OpU16(at, 2);
        break;
      case ifr::kMap:
      case ifr::kRead:
      case ifr::kWrite:
        facts.mapped = true;
        break;
      case ifr::kDefault: {
        const uint16_t default_id = OpU16(at, 2);
        const uint8_t type = at[4];
        Bytes value;
        // Types above kBuffer with a scope go straight to the evaluator. A kOther default still
        // passes through ValueByType, which can read a lone constant.
        if (OpHasScope(at) && type > efi::ifr_type::kBuffer) {
          facts.flags |= ControlRecord::kDefaultByExpression;
        } else {
          auto read = ValueByType(at, 5, type);
          if (!read) facts.flags |= ControlRecord::kDefaultByExpression;
          value = read.value_or(Bytes{});
          // The storage width beats the length of the value: a one-byte default of 5 on a two-byte
          // numeric gives size 2 and is later padded to 05 00. Without a known width the value's
          // own length is used.
          uint16_t size = width ? width : static_cast<uint16_t>(value.size());
          if (opcode == ifr::kString && type == efi::ifr_type::kString && value.size() == 2) {
            // The default of a text question is the text its string id names, as the variable stores it.
            size = IfrStorageWidth(op);
            const auto text =
                FetchHiiString(reinterpret_cast<efi::HiiHandle>(state.handle), LoadUnaligned<uint16_t>(value.data()));
            value = StringBytes(text.value_or(std::u16string{}), size);
          }
          if (default_id == ifr::kStandardDefaultId) CopyInto(facts.standard, value);
          if (default_id == ifr::kManufacturingDefaultId) CopyInto(facts.manufacturing, value);
          facts.default_size = size;
        }
        // Expression defaults are listed too, with empty bytes, so that their default id is not
        // lost.
        facts.defaults.push_back({default_id, std::move(value)});
        break;
      }
      default:
        break;
    }
  }
  if (question_flags & ifr::kFlagResetRequired) facts.flags |= ControlRecord::kResetRequired;
  if (question_flags & ifr::kFlagReadOnly) facts.flags |= ControlRecord::kReadOnly;
  if (question_flags & ifr::kFlagCallback) facts.flags |= ControlRecord::kInteractive;
  if (facts.variable != 0 && IsQuestionOpcode(opcode) && opcode != ifr::kResetButton) {
    VariableRecord& record = work().variables[facts.variable];
    // A plain buffer store has flags 0 and is skipped: many questions share it, so one question's
    // store info would not describe the record.
    if (record.flags != 0) {
      record.var_store_info = OpU16(op, ifr::kVarStoreInfoField);
      // Cache-only records stay nameless, as they stand for no stored variable.
      if (record.name.empty() && !(record.flags & VariableRecord::kCacheOnly)) {
        const auto text = FetchHiiString(reinterpret_cast<efi::HiiHandle>(record.hii_handle), record.var_store_info);
        if (text) record.name = text->substr(0, VariableRecord::kMaxNameLength);
      }
    }
  }
  return facts;
}

// Makes a control record for each NO_SUBMIT_IF and INCONSISTENT_IF in a statement's scope and
// links it to the question by its id. ParseFormOpcodes jumps over that scope, so these checks
// would otherwise get no record. Each record points to the outermost condition around the check,
// or to the check itself when nothing encloses it.
void FormParser::AppendCheckRecords(FormWalk& walk, const uint8_t* statement, PageRecord& page, uint16_t question_id) {
  const uint8_t* end = ScopeEndOf(statement);
  const uint8_t* outer = nullptr;
  size_t depth = 0;
  for (const uint8_t* at = NextOp(statement); at < end; at = NextOp(at)) {
    if (at[0] == ifr::kEnd) {
      if (depth > 0 && --depth == 0) outer = nullptr;
      continue;
    }
    if (IsCondition(at[0])) {
      if (!outer) outer = at;
      if (at[0] == ifr::kNoSubmitIf || at[0] == ifr::kInconsistentIf) {
        ControlRecord record;
        record.hii_handle = page.hii_handle;
        record.control_type = at[0] == ifr::kNoSubmitIf ? ct::kNoSubmitIf : ct::kInconsistentIf;
        record.page_id = page.page_id;
        record.question_id = question_id;
        record.flags = ControlRecord::kInUse | (walk.locked ? ControlRecord::kReadOnly : 0);
        record.ordinal = record.list_key = walk.OrdinalOf(at);
        record.condition = outer;
        page.controls.push_back(AppendControlRecord(std::move(record)));
      }
    }
    if (OpHasScope(at)) ++depth;
  }
}

// Turns one statement into a control record. ParseQuestionScope runs first, as the record's
// variable, flags and defaults come from it; the refresh event and the check records come after
// the append, as they need the control's index or its stored question id. The caller must have
// checked that StatementType accepts the opcode.
void FormParser::ParseStatement(FormSetState& state, FormWalk& walk, const uint8_t* op, PageRecord& page,
                                Status& status) {
  const uint8_t opcode = op[0];
  const uint8_t* condition = walk.current();
  QuestionFacts facts = ParseQuestionScope(state, op, condition);
  ControlRecord record;
  record.hii_handle = state.handle;
  record.variable_index = facts.variable;
  record.control_type = opcode == ifr::kCheckbox ? CheckboxControlType(OpWithScope(op)) : *StatementType(opcode);
  if (IsQuestionOpcode(opcode)) record.question_id = OpU16(op, ifr::kQuestionIdField);
  record.device_path_string_id = facts.device_path;
  if (opcode == ifr::kRef) {
    // A REF shorter than 15 bytes carries no form id, so reading one would run past the opcode.
    // Longer ones are resolved through the form map, which gives page 0 for a form that is not in
    // this form set.
    record.destination_page_id = OpLength(op) >= ifr_length::kRef ? state.FormMapPageOf(OpU16(op, ifr::kRefFormIdField))
                                                                  : ControlRecord::kNoDestination;
    if (OpLength(op) >= ifr_length::kRefToQuestion) record.reference_question_id = OpU16(op, ifr::kRefQuestionIdField);
  }
  record.page_id = page.page_id;
  record.flags = ControlRecord::kInUse | facts.flags | uint32_t{facts.refresh} << 8;
  if (walk.locked) record.flags |= ControlRecord::kReadOnly;
  if (walk.standard_map && facts.mapped) record.flags |= ControlRecord::kHasStorageExpressions;
  if (IsQuestionOpcode(opcode) || opcode == ifr::kText) record.help_string_id = OpU16(op, ifr::kHelpField);
  record.prompt_string_id = OpU16(op, ifr::kPromptField);
  record.ordinal = record.list_key = walk.OrdinalOf(op);
  record.question = op;
  record.condition = condition;
  // Width and all the defaults share one size, so a reader can copy any default by the record's
  // width.
  record.width = facts.default_size;
  record.manufacturing_default = Fit(facts.manufacturing, facts.default_size);
  record.standard_default = Fit(facts.standard, facts.default_size);
  for (auto& entry : facts.defaults)
    record.defaults.push_back({entry.default_id, Fit(entry.value, facts.default_size)});
  const uint32_t index = AppendControlRecord(std::move(record));
  // The page lists its controls by index rather than by pointer, since the control table moves
  // when it grows.
  page.controls.push_back(index);
  // A failed event leaves the control in place and only sets the status, which makes
  // ParseFormOpcodes stop at its next step.
  if (facts.refresh_group && IsError(CreateRefreshGroupEvent(index, *facts.refresh_group)))
    status = Status::kOutOfResources;
  if (facts.inconsistent) AppendCheckRecords(walk, op, page, work().controls[index].question_id);
  if (facts.no_submit) AppendCheckRecords(walk, op, page, work().controls[index].question_id);
}

// Walks one form and returns the opcode after its END, where the caller goes on, or null after an
// error. The stack holds the opcode of each open scope, the form's at the bottom, so each END can
// be matched to what it closes. Where a scope is jumped over, its opcode is still pushed and the
// walk lands on its END, which keeps stack and condition depth in step.
const uint8_t* FormParser::ParseFormOpcodes(FormSetState& state, const uint8_t* form, PageRecord& page,
                                            Status& status) {
  FormWalk walk;
  walk.form = form;
  walk.form_set_condition = state.condition;
  if (form[0] == ifr::kFormMap) {
    // The method must fit completely before the opcode's end, so trailing bytes too few for a
    // method are ignored.
    for (const uint8_t* method = form + kFormMapMethodsAt; method + kFormMapMethodSize <= NextOp(form);
         method += kFormMapMethodSize) {
      if (GuidAt(method, kFormMapMethodGuidAt) == ifr::kStandardFormMethod) walk.standard_map = true;
    }
  }
  if (!OpHasScope(form)) return NextOp(form);  // a form without a scope holds nothing
  std::vector<uint8_t> stack{form[0]};
  const uint8_t* at = NextOp(form);
  while (!stack.empty()) {
    if (IsError(status)) {
      // The walk ends: the page keeps what was made so far; the caller skips the rest of the package.
      return nullptr;
    }
    const uint8_t opcode = at[0];
    if (opcode == ifr::kEnd) {
      const uint8_t closed = stack.back();
      stack.pop_back();
      // Only the END of a condition lowers the depth; ENDs of statements, rules and other scopes
      // leave it alone.
      if (IsCondition(closed) && walk.depth > 0 && --walk.depth == 0) walk.condition = nullptr;
      at = NextOp(at);
      continue;
    }
    if (IsCondition(opcode) && OpHasScope(at)) {
      if (walk.depth++ == 0) walk.condition = state.condition ? state.condition : at;
      stack.push_back(opcode);
      if (opcode == ifr::kNoSubmitIf || opcode == ifr::kInconsistentIf) {
        ControlRecord record;
        record.hii_handle = state.handle;
        record.control_type = opcode == ifr::kNoSubmitIf ? ct::kNoSubmitIf : ct::kInconsistentIf;
        record.page_id = page.page_id;
        record.flags = ControlRecord::kInUse | (walk.locked ? ControlRecord::kReadOnly : 0);
        record.ordinal = record.list_key = walk.OrdinalOf(at);
        record.condition = walk.current();
        page.controls.push_back(AppendControlRecord(std::move(record)));
        // The scope holds only the check's expression. Its END is handled by the loop, which pops
        // the opcode and lowers the depth again.
        at = ScopeEndOf(at);
        continue;
      }
      at = NextOp(at);
      continue;
    }
    if (opcode == ifr::kVarStore || opcode == ifr::kVarStoreNameValue || opcode == ifr::kVarStoreEfi) {
      ParseVarStoreOpcode(state, at);
    } else if (opcode == ifr::kModalTag || opcode == ifr::kLocked || opcode == ifr::kRule) {
      ControlRecord record;
      record.hii_handle = state.handle;
      record.page_id = page.page_id;
      record.flags = ControlRecord::kInUse | (walk.locked ? ControlRecord::kReadOnly : 0);
      record.ordinal = record.list_key = walk.OrdinalOf(at);
      record.question = at;
      record.condition = walk.current();
      if (opcode == ifr::kModalTag) page.flags |= PageRecord::kModal;
      // Comes after this record's flags were set, so the LOCKED record itself is read-only only if
      // an earlier one had locked the form.
      if (opcode == ifr::kLocked) walk.locked = true;
      if (opcode == ifr::kRule) {
        // The rule's expression is the rule's own: the questions after it keep their conditions.
        record.control_type = ct::kRule;
        record.question_id = at[2];
        // Points at the first opcode of the expression, unlike other records, whose condition
        // points at the condition opcode itself.
        record.condition = OpHasScope(at) ? NextOp(at) : nullptr;
      }
      page.controls.push_back(AppendControlRecord(std::move(record)));
      if (opcode == ifr::kRule && OpHasScope(at)) {
        stack.push_back(opcode);
        at = ScopeEndOf(at);
        continue;
      }
    } else if (StatementType(opcode)) {
      ParseStatement(state, walk, at, page, status);
      if (OpHasScope(at)) {
        stack.push_back(opcode);
        // A subtitle's non-empty scope holds statements of the form; any other scope belongs to its statement.
        const bool walk_inside = opcode == ifr::kSubtitle && NextOp(at) != ScopeEndOf(at);
        at = walk_inside ? NextOp(at) : ScopeEndOf(at);
        continue;
      }
      at = NextOp(at);
      continue;
    }
    // Other opcodes with a scope are entered, not skipped, so statements inside them are still
    // found.
    if (OpHasScope(at)) stack.push_back(opcode);
    at = NextOp(at);
  }
  return at;
}

// Walks a package list's form set and fills the merged tables. Varstores, class opcodes and
// form-set conditions update the state as they are met, and each form then becomes a page that
// uses the state at that point. The walk stops at the form set's END, at a class it does not
// handle, or when a form fails; what was added until then stays in the tables.
Status FormParser::ParseFormSetPackage(size_t row_index) {
  PackageListItem& row = rows_[row_index];
  if (!row.package) return Status::kUnsupported;
  // Holds the package during the walk, as the state and the new records keep raw pointers into its
  // bytes.
  const std::shared_ptr<const FormPackage> package = row.package;
  FormSetState state;
  state.handle = row.handle;
  // Points to a local object, so every way out of this method has to clear it, as the early return
  // below does; the same goes for parsing_package_.
  pending_form_map_ = &state;
  parsing_package_ = package.get();
  Status result = Status::kSuccess;
  const auto& session = GetFormBrowserSession();
  std::vector<uint8_t> stack;
  const uint8_t* at = package->first();
  while (at && at < package->end()) {
    const uint8_t opcode = at[0];
    if (opcode == ifr::kFormSet) {
      // Only the first class GUID is tested. The length check makes sure the opcode is long enough
      // to hold it.
      if (OpLength(at) < ifr_length::kFormSetWithClass ||
          (GuidAt(at, ifr::kFormSetClassGuidsField) != ifr::kPlatformSetupClass &&
           GuidAt(at, ifr::kFormSetClassGuidsField) != ifr::kDriverHealthClass)) {
        result = Status::kAborted;
        break;
      }
      state.form_set = at;
      state.guid = GuidAt(at, ifr::kFormSetGuidField);
      state.title = OpU16(at, ifr::kFormSetTitleField);
      if (OpHasScope(at)) stack.push_back(opcode);
      // Each form set's GUID gets a Setup variable record if the table has none yet.
      if (!FindSetupVarStore(state.guid)) {
        VariableRecord setup;
        setup.vendor_guid = state.guid;
        setup.name = u"Setup";
        setup.attributes = VariableRecord::kDefaultAttributes;
        AppendVariableRecord(std::move(setup));
      }
      // The page that the form set's first form is about to get; the root entry can refer to it
      // before the page itself exists.
      const uint16_t first_page = static_cast<uint16_t>(work().pages.size());
      BuildFormMap(state, at, first_page);
      AppendRootEntry(row.handle, first_page, nullptr);
    } else if (IsFormSetCondition(opcode) && OpHasScope(at)) {
      if (!state.condition) state.condition = at;
      stack.push_back(opcode);
    } else if (opcode == ifr::kVarStore || opcode == ifr::kVarStoreNameValue || opcode == ifr::kVarStoreEfi) {
      ParseVarStoreOpcode(state, at);
    } else if (opcode == ifr::kGuid && OpLength(at) >= ifr_length::kGuidExtended) {
      // Class and subclass are part of the key in FindOrAddFormSetGuid, so they affect only forms
      // that come after these opcodes.
      if (at[ifr::kGuidExtendedOpcodeField] == ifr::kExtendedClass)
        state.class_id = OpU16(at, ifr::kGuidExtendedValueField);
      if (at[ifr::kGuidExtendedOpcodeField] == ifr::kExtendedSubclass)
        state.subclass = OpU16(at, ifr::kGuidExtendedValueField);
    } else if ((opcode == ifr::kForm || opcode == ifr::kFormMap) && state.form_set) {
      PageRecord page;
      page.form_id = OpU16(at, 2);
      page.page_id = static_cast<uint16_t>(work().pages.size());
      page.form_set_index = FindOrAddFormSetGuid(state.guid, state.class_id, state.subclass);
      page.hii_handle = row.handle;
      page.parent_page_id = state.FormMapParentOf(page.page_id);
      if (opcode == ifr::kForm) {
        page.title_string_id = OpU16(at, ifr::kFormTitleField);
      } else {
        if (OpLength(at) < kFormMapMethodsAt + kFormMapMethodSize) {
          pending_form_map_ = nullptr;
          parsing_package_ = nullptr;
          return Status::kInvalidParameter;
        }
        const uint8_t* methods_end = NextOp(at);
        // The first method's title is the fallback; the loop replaces it when the standard method
        // is present.
        page.title_string_id = OpU16(at, kFormMapMethodsAt);
        for (const uint8_t* method = at + kFormMapMethodsAt; method + kFormMapMethodSize <= methods_end;
             method += kFormMapMethodSize) {
          if (GuidAt(method, kFormMapMethodGuidAt) == ifr::kStandardFormMethod) {
            page.title_string_id = OpU16(method, 0);
            break;
          }
        }
        page.flags |= PageRecord::kFromFormMap;
      }
      const bool listed = std::find(static_page_form_set_guids_.begin(), static_page_form_set_guids_.end(),
                                    state.guid) != static_page_form_set_guids_.end();
      // Parent 0 means that no other form leads here, so this is an entry page of a form set that
      // the static pages do not know. It takes the form set's title, and the running session, if
      // any, decides whether it appears as a tab.
      if (page.parent_page_id == 0 && !listed) {
        page.title_string_id = state.title;
        const bool health = state.Names(ifr::kDriverHealthClass);
        const bool special = health || state.Names(ifr::kUserCredentialClass);
        if (!session.active) {
          if (special) {
            page.flags |= PageRecord::kNotATab;
            // The walk still goes on, so the page is recorded even though the caller gets
            // kAborted.
            if (health) result = Status::kAborted;
          } else {
            page.flags |= PageRecord::kNotATab | PageRecord::kDriverPage;
            const auto& seams = GetFormParserSeams();
            page.parent_page_id = seams.driver_page_parent ? seams.driver_page_parent() : 0;
          }
        } else {
          // Without a form set asked for by GUID, a session shows all but driver-health and
          // user-credential form sets.
          const bool asked = session.form_set ? *session.form_set == state.guid : !special;
          if (!asked) page.flags |= PageRecord::kNotATab;
        }
      }
      Status walk_status = Status::kSuccess;
      const uint8_t* next = ParseFormOpcodes(state, at, page, walk_status);
      if (page.controls.size() > kMaxControls) Warn(u"Reached BRW Maximum supported Controls");
      // Done before the error check, so a page whose walk failed is kept with the controls made so
      // far.
      AppendPageRecord(std::move(page));
      if (!next) {
        result = walk_status;
        break;
      }
      // The form's END has already been consumed, so this loop must not step again or pop its own
      // stack for it.
      at = next;
      continue;
    } else if (opcode == ifr::kEnd) {
      if (stack.empty()) break;
      const uint8_t closed = stack.back();
      stack.pop_back();
      if (IsFormSetCondition(closed)) state.condition = nullptr;
      if (closed == ifr::kFormSet) break;
    } else if (OpHasScope(at)) {
      stack.push_back(opcode);
    }
    at = NextOp(at);
  }
  pending_form_map_ = nullptr;
  parsing_package_ = nullptr;
  // Also set after an aborted walk; only the early returns leave it as it was.
  rows_[row_index].parsed = true;
  return result;
}

}  // namespace kova::engine
