#include "engine/ifr/ifr_accessors.h"

#include <algorithm>

#include "engine/hii/hii_protocols.h"
#include "engine/ifr/form_package.h"
#include "engine/ifr/ifr_opcodes.h"

namespace kova::engine {
namespace {

constexpr efi::StringId kDisabledString = 6;
constexpr efi::StringId kEnabledString = 5;
constexpr uint16_t kNoSuppressValue = 0xFFFF;

OptionSuppressedFn OptionSuppressed = nullptr;

bool IsQuestion(uint8_t opcode) {
  using namespace ifr;
  switch (opcode) {
    case kOneOf:
    case kCheckbox:
    case kNumeric:
    case kPassword:
    case kAction:
    case kResetButton:
    case kRef:
    case kDate:
    case kTime:
    case kString:
    case kOrderedList:
      return true;
    default:
      return false;
  }
}

// The minimum, maximum or step (index 0, 1, 2) of a NUMERIC or ONE_OF, by its value size.
uint64_t RangeField(const uint8_t* op, int index) {
  const size_t size = size_t{1} << (op[ifr::kQuestionHeaderEnd] & 3);
  const uint8_t* at = op + ifr::kQuestionHeaderEnd + 1 + index * size;
  switch (size) {
    case 1:
      return at[0];
    case 2:
      return LoadUnaligned<uint16_t>(at);
    case 4:
      return LoadUnaligned<uint32_t>(at);
    default:
      return LoadUnaligned<uint64_t>(at);
  }
}

uint64_t OptionValue(const uint8_t* option) {
  const uint8_t* at = option + 6;
  switch (option[5]) {
    case efi::ifr_type::kNumSize16:
      return LoadUnaligned<uint16_t>(at);
    case efi::ifr_type::kNumSize32:
      return LoadUnaligned<uint32_t>(at);
    case efi::ifr_type::kNumSize64:
      return LoadUnaligned<uint64_t>(at);
    default:
      return at[0];
  }
}

// Walks the options of a question's scope; `take` gets each option that no suppression hides and answers whether
// the walk goes on.
template <typename Take>
void WalkOptions(const ControlRecord& control, Take take) {
  const uint8_t* op = control.question;
  if (!op || !OpHasScope(op)) return;
  const uint8_t* end = ScopeEndOf(op);
  const uint8_t* suppress = nullptr;
  size_t region_depth = 0;
  for (const uint8_t* at = NextOp(op); at < end; at = NextOp(at)) {
    if (at[0] == ifr::kEnd) {
      if (suppress && --region_depth == 0) suppress = nullptr;
      continue;
    }
    if (suppress) {
      if (OpHasScope(at)) ++region_depth;
    } else if (at[0] == ifr::kSuppressIf && OpHasScope(at)) {
      suppress = at;
      region_depth = 1;
      continue;
    }
    if (at[0] != ifr::kOneOfOption) continue;
    if (suppress && OptionSuppressed && OptionSuppressed(control, suppress, at)) continue;
    if (!take(at)) return;
  }
}

}  // namespace

void SetOptionSuppressedFn(OptionSuppressedFn fn) { OptionSuppressed = fn; }

uint16_t IfrPromptToken(const uint8_t* op) { return op && IsQuestion(op[0]) ? OpU16(op, ifr::kPromptField) : 0; }

uint16_t IfrHelpToken(const uint8_t* op) {
  return op && (IsQuestion(op[0]) || op[0] == ifr::kText) ? OpU16(op, ifr::kHelpField) : 0;
}

uint16_t IfrTitleToken(const uint8_t* op) {
  if (!op) return 0;
  switch (op[0]) {
    case ifr::kForm:
      return OpU16(op, 4);
    case ifr::kSubtitle:
      return OpU16(op, 2);
    case ifr::kFormSet:
      return OpU16(op, 18);
    default:
      return 0;
  }
}

uint64_t IfrMinimum(const uint8_t* op) {
  if (!op) return 0;
  if (op[0] == ifr::kNumeric) return RangeField(op, 0);
  if (op[0] == ifr::kPassword) return OpU16(op, 13);
  if (op[0] == ifr::kString) return op[13];
  return 0;
}

uint64_t IfrMaximum(const uint8_t* op) {
  if (!op) return 0;
  if (op[0] == ifr::kNumeric) return RangeField(op, 1);
  if (op[0] == ifr::kPassword) return OpU16(op, 15);
  if (op[0] == ifr::kString) return op[14];
  return 0;
}

uint64_t IfrStep(const uint8_t* op) { return op && op[0] == ifr::kNumeric ? RangeField(op, 2) : 0; }

uint16_t IfrStorageWidth(const uint8_t* op) {
  if (!op) return 0;
  switch (op[0]) {
    case ifr::kOneOf:
    case ifr::kNumeric:
      return static_cast<uint16_t>(1u << (op[ifr::kQuestionHeaderEnd] & 3));
    case ifr::kCheckbox:
      return 1;
    case ifr::kPassword:
      return static_cast<uint16_t>(OpU16(op, 15) * 2);
    case ifr::kDate:
      return sizeof(efi::HiiDate);
    case ifr::kTime:
      return sizeof(efi::HiiTime);
    case ifr::kString:
      return static_cast<uint16_t>(op[14] * 2);
    default:
      return 0;
  }
}

uint16_t IfrVarStoreInfo(const uint8_t* op) {
  return op && IsQuestion(op[0]) && op[0] != ifr::kResetButton ? OpU16(op, ifr::kVarStoreInfoField) : 0;
}

uint16_t IfrVarOffset(const ControlRecord& control) {
  const EngineTables* tables = GetEngineTables();
  if (tables && control.variable_index < tables->variables().size() &&
      (tables->variables()[control.variable_index].flags & VariableRecord::kNameValueVarStore))
    return 0;
  return IfrVarStoreInfo(control.question);
}

IfrOptions IfrOptionList(const ControlRecord& control) {
  IfrOptions options;
  const uint8_t* op = control.question;
  if (!op) return options;
  options.package_list = reinterpret_cast<efi::HiiHandle>(control.hii_handle);
  if (IsQuestion(op[0]) && op[0] != ifr::kResetButton && (op[ifr::kQuestionFlagsField] & ifr::kFlagCallback)) {
    options.interactive = true;
    options.question_id = OpU16(op, ifr::kQuestionIdField);
  }
  if (op[0] == ifr::kCheckbox) {
    options.package_list = kOwnPackageList;
    options.strings = {kDisabledString, kEnabledString};
    options.values = {0, 1};
    return options;
  }
  WalkOptions(control, [&](const uint8_t* option) {
    options.strings.push_back(OpU16(option, 2));
    options.values.push_back(OptionValue(option));
    return true;
  });
  return options;
}

std::optional<IfrOptionValue> IfrOptionValueSize(const ControlRecord& control) {
  std::optional<IfrOptionValue> found;
  WalkOptions(control, [&](const uint8_t* option) {
    switch (option[5]) {
      case efi::ifr_type::kNumSize16:
        found = IfrOptionValue{1, 2};
        break;
      case efi::ifr_type::kNumSize32:
        found = IfrOptionValue{2, 4};
        break;
      case efi::ifr_type::kNumSize64:
        found = IfrOptionValue{3, 8};
        break;
      default:
        found = IfrOptionValue{0, 1};
        break;
    }
    return false;
  });
  return found;
}

uint16_t FindEnclosingSuppressIfValue(const uint8_t* start, const uint8_t* target) {
  if (!start || !target || start[0] != ifr::kSuppressIf || !OpHasScope(start) || target <= start)
    return kNoSuppressValue;
  // The scopes open at the target, innermost last; a SUPPRESS_IF that closed before it does not enclose it.
  std::vector<const uint8_t*> open;
  for (const uint8_t* at = start; at < target; at = NextOp(at)) {
    if (at[0] == ifr::kEnd) {
      if (open.empty()) return kNoSuppressValue;
      open.pop_back();
      if (open.empty()) return kNoSuppressValue;
      continue;
    }
    if (OpHasScope(at)) open.push_back(at);
  }
  const auto innermost =
      std::find_if(open.rbegin(), open.rend(), [](const uint8_t* op) { return op[0] == ifr::kSuppressIf; });
  if (innermost == open.rend()) return kNoSuppressValue;
  const uint8_t* last = *innermost;
  size_t depth = 0;
  for (const uint8_t* at = last;; at = NextOp(at)) {
    if (at[0] == ifr::kEqIdVal) return OpU16(at, 4);
    if (at[0] == ifr::kEnd) {
      if (depth == 0 || --depth == 0) return kNoSuppressValue;
    } else if (OpHasScope(at)) {
      ++depth;
    }
  }
}

}  // namespace kova::engine
