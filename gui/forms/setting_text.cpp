#include "gui/forms/setting_text.h"

#include "common/colour_escape.h"
#include "common/wide_format.h"
#include "engine/expr/control_values.h"
#include "engine/expr/record_conditions.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/ifr/ifr_opcodes.h"
#include "engine/store/variable_cache.h"

namespace kova::gui {
namespace {

namespace ct = engine::control_type;

constexpr uint16_t kOrdinaryQuestion = 0xFFFE;
constexpr efi::StringId kEnabled = 5;
constexpr efi::StringId kDisabled = 6;

efi::HiiHandle PackageOf(const engine::ControlRecord& control) {
  return reinterpret_cast<efi::HiiHandle>(static_cast<uintptr_t>(control.hii_handle));
}

uint64_t ValueOf(ByteView bytes) {
  uint64_t v = 0;
  for (size_t i = 0; i < bytes.size() && i < 8; ++i) v |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return v;
}

std::u16string OptionText(const engine::IfrOptions& options, uint64_t value, uint64_t mask) {
  for (size_t i = 0; i < options.strings.size() && i < options.values.size(); ++i) {
    if ((options.values[i] & mask) == (value & mask)) {
      return engine::FetchHiiString(options.package_list, options.strings[i]).value_or(u"");
    }
  }
  if (options.strings.empty()) return u"";
  return engine::FetchHiiString(options.package_list, options.strings.front()).value_or(u"");
}

std::u16string NumberText(const engine::ControlRecord& control, uint64_t value, size_t width) {
  const uint8_t* op = control.question;
  const bool numeric = op != nullptr && op[0] == engine::ifr::kNumeric;
  const uint8_t flags = numeric ? op[engine::ifr::kQuestionHeaderEnd] : 0;
  if (!numeric || (flags & 0x30) == 0x20) return Sprintf(u"%lx", value);
  if ((flags & 0x30) == 0 && width > 0 && width < 8) {
    // Signed decimal: the value at its own width.
    const unsigned shift = static_cast<unsigned>(64 - 8 * width);
    return Sprintf(u"%ld", static_cast<int64_t>(value << shift) >> shift);
  }
  return Sprintf(u"%ld", static_cast<int64_t>(value));
}

std::u16string StringText(ByteView bytes) {
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

}  // namespace

bool IsSettingQuestion(const engine::ControlRecord& control) {
  switch (control.control_type) {
    case ct::kSelection:
    case ct::kCheckbox:
    case ct::kNumeric:
    case ct::kString:
      break;
    default:
      return false;
  }
  if (control.question == nullptr) return false;
  if (control.condition != nullptr) {
    const auto condition = engine::GetControlCondition(control);
    if (condition != engine::ControlCondition::kNormal && condition != engine::ControlCondition::kGrayedOut) {
      return false;
    }
  }
  return engine::GetConditionQuestionValue(control) == kOrdinaryQuestion;
}

std::u16string SettingPrompt(const engine::ControlRecord& control) {
  std::u16string text =
      engine::FetchHiiString(PackageOf(control), engine::IfrPromptToken(control.question)).value_or(u"");
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  while (!text.empty() && blank(text.front())) text.erase(text.begin());
  while (!text.empty() && blank(text.back())) text.pop_back();
  return text;
}

std::optional<Bytes> CachedSettingBytes(const engine::ControlRecord& control) {
  const uint16_t width = engine::ControlValueWidth(control);
  if (width == 0) return std::nullopt;
  Bytes bytes(width, 0);
  if (IsError(engine::CacheGetBytes(control.variable_index, engine::IfrVarOffset(control), bytes))) {
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::u16string> SettingValueText(const engine::ControlRecord& control, ByteView bytes) {
  std::u16string text;
  switch (control.control_type) {
    case ct::kSelection: {
      const size_t width = bytes.size();
      const uint64_t mask = width >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * width)) - 1;
      text = OptionText(engine::IfrOptionList(control), ValueOf(bytes), mask);
      break;
    }
    case ct::kCheckbox:
      text = engine::FetchHiiString(engine::kOwnPackageList, ValueOf(bytes) & 1 ? kEnabled : kDisabled).value_or(u"");
      break;
    case ct::kNumeric:
      text = NumberText(control, ValueOf(bytes), bytes.size());
      break;
    case ct::kString:
      text = StringText(bytes);
      break;
    default:
      return std::nullopt;
  }
  return StripColourEscapes(text);
}

}  // namespace kova::gui
