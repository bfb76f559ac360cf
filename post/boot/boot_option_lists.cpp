#include "post/boot/boot_option_lists.h"

#include <algorithm>
#include <vector>

#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/hii/language_table.h"
#include "engine/ifr/form_package.h"
#include "engine/ifr/ifr_opcodes.h"
#include "engine/store/legacy_dev_order.h"
#include "engine/store/variable_cache.h"
#include "kova/string_ids.h"
#include "post/boot/boot_options.h"
#include "post/boot/boot_pages.h"

namespace kova::post {
namespace {

namespace ifr = engine::ifr;

constexpr size_t kOptionHeaderSize = 6;  // opcode, length, prompt, flags, type
constexpr size_t kVarOffsetAt = 10;      // of a question's storage offset in its opcode
constexpr uint16_t kNoToken = 0xFFFF;

struct NameTokens {
  efi::HiiHandle package = nullptr;
  std::vector<uint16_t> boot;
  std::vector<uint16_t> drivers;
};
NameTokens& Tokens() {
  static NameTokens tokens;
  return tokens;
}

efi::HiiHandle PackageOf(const engine::ControlRecord& question) {
  return reinterpret_cast<efi::HiiHandle>(question.hii_handle);
}

// The question's first option at its own level.
const uint8_t* FirstOption(const uint8_t* question) {
  if (!engine::OpHasScope(question)) return nullptr;
  const uint8_t* end = engine::ScopeEndOf(question);
  for (const uint8_t* op = engine::NextOp(question); op < end; op = engine::AfterScope(op)) {
    if (op[0] == ifr::kOneOfOption && engine::OpLength(op) >= kOptionHeaderSize) return op;
  }
  return nullptr;
}

uint16_t DisabledToken(efi::HiiHandle package) {
  const auto text = engine::FetchHiiString(engine::GetOwnHiiHandle(), strings::kDisabled);
  return engine::AddStringToAllLanguages(package, text.value_or(u"Disabled"));
}

uint16_t NameToken(efi::HiiHandle package, const std::u16string& name, std::vector<uint16_t>& ids, size_t index,
                   size_t count) {
  NameTokens& tokens = Tokens();
  if (package != tokens.package) return engine::AddStringToAllLanguages(package, name);
  if (ids.size() < count) ids.resize(count, kNoToken);
  uint16_t& id = ids[index];
  // While settings change under the pages, each list gets ids of its own.
  if (id == kNoToken || engine::SettingsChanged) {
    id = engine::AddStringToAllLanguages(package, name);
    return id;
  }
  if (engine::FetchHiiString(package, id) != name) engine::SetStringAllLanguages(package, id, name);
  return id;
}

std::optional<Bytes> OrderOptions(const engine::ControlRecord& question, size_t default_index, bool driver,
                                  bool hide_hidden) {
  if (question.question == nullptr) return std::nullopt;
  BootOptionTables& tables = GetBootOptionTables();
  const efi::HiiHandle package = PackageOf(question);
  Tokens().package = package;
  const auto options = driver ? tables.drivers() : tables.boot();
  std::vector<GeneratedOption> generated;
  for (size_t i = 0; i < options.size(); ++i) {
    if (!driver && hide_hidden && options[i].hidden()) continue;
    const uint16_t prompt = driver ? DriverOptionNameToken(package, i) : BootOptionNameToken(package, i);
    const uint8_t flags = kOptionFlagStandard | (i == default_index ? kOptionFlagDefault : 0);
    generated.push_back({prompt, options[i].number, flags});
  }
  const uint16_t marker = driver ? tables.free_driver_number() : tables.free_boot_number();
  generated.push_back({DisabledToken(package), marker, kOptionFlagStandard});
  return BuildOptionStream(question.question, generated);
}

}  // namespace

std::optional<Bytes> BuildOptionStream(const uint8_t* question, std::span<const GeneratedOption> options) {
  if (question == nullptr) return std::nullopt;
  const uint8_t* option = FirstOption(question);
  if (option == nullptr) return std::nullopt;
  const size_t option_length = engine::OpLength(option);
  Bytes stream(question, question + engine::OpLength(question));
  for (const GeneratedOption& entry : options) {
    Bytes copy(option, option + option_length);
    StoreUnaligned(&copy[2], entry.prompt);
    copy[4] = entry.flags;
    for (size_t i = kOptionHeaderSize; i < option_length; ++i) {
      const size_t shift = 8 * (i - kOptionHeaderSize);
      copy[i] = shift < 64 ? static_cast<uint8_t>(entry.value >> shift) : 0;
    }
    AppendBytes(stream, ByteView(copy));
  }
  stream.insert(stream.end(), {ifr::kEnd, 0x02});
  return stream;
}

std::optional<Bytes> BuildBootOrderOptions(const engine::ControlRecord& question, size_t default_index,
                                           bool hide_hidden) {
  return OrderOptions(question, default_index, false, hide_hidden);
}

std::optional<Bytes> BuildDriverOrderOptions(const engine::ControlRecord& question, size_t default_index) {
  return OrderOptions(question, default_index, true, false);
}

std::optional<Bytes> BuildDeleteOptions(const engine::ControlRecord& question, bool driver) {
  if (question.question == nullptr) return std::nullopt;
  const uint8_t* first = FirstOption(question.question);
  if (first == nullptr) return std::nullopt;
  BootOptionTables& tables = GetBootOptionTables();
  const efi::HiiHandle package = PackageOf(question);
  Tokens().package = package;
  std::vector<GeneratedOption> generated{
      {LoadUnaligned<uint16_t>(first + 2), 0, kOptionFlagStandard | kOptionFlagDefault}};
  const auto options = driver ? tables.drivers() : tables.boot();
  for (size_t i = 0; i < options.size(); ++i) {
    if (!driver && (options[i].is_legacy() || options[i].hidden())) continue;
    const uint16_t prompt = driver ? DriverOptionNameToken(package, i) : BootOptionNameToken(package, i);
    generated.push_back({prompt, options[i].number, kOptionFlagStandard});
  }
  return BuildOptionStream(question.question, generated);
}

std::optional<Bytes> BuildBbsPriorityOptions(const engine::ControlRecord& question) {
  if (question.question == nullptr) return std::nullopt;
  const auto selected = SelectedLegacyOption();
  BootOptionTables& tables = GetBootOptionTables();
  const BootOptionRecord* option = selected ? tables.FindBoot(*selected) : nullptr;
  if (option == nullptr) return std::nullopt;
  const efi::HiiHandle package = PackageOf(question);
  std::vector<GeneratedOption> generated;
  for (size_t i = 0; i < option->members.size(); ++i) {
    const std::u16string& name = i < option->member_names.size() ? option->member_names[i] : option->name;
    generated.push_back({engine::AddStringToAllLanguages(package, name), option->members[i], kOptionFlagStandard});
  }
  generated.push_back({DisabledToken(package), tables.free_boot_number(), kOptionFlagStandard});
  auto stream = BuildOptionStream(question.question, generated);
  if (stream && question.question[0] == ifr::kOneOf && stream->size() >= kVarOffsetAt + 2) {
    const uint16_t offset = LoadUnaligned<uint16_t>(&(*stream)[kVarOffsetAt]);
    StoreUnaligned(&(*stream)[kVarOffsetAt],
                   static_cast<uint16_t>(offset + option->group_offset + engine::kLegacyGroupHeaderSize));
  }
  return stream;
}

std::optional<MovedQuestion> BuildLanguageOptions(const engine::ControlRecord& question) {
  if (question.question == nullptr) return std::nullopt;
  const efi::HiiHandle own = engine::GetOwnHiiHandle();
  if (own == nullptr) return std::nullopt;
  const auto& languages = engine::GetLanguageTable();
  std::vector<GeneratedOption> generated;
  for (size_t i = 0; i < languages.size(); ++i) {
    const uint16_t id = engine::SetStringAllLanguages(own, languages[i].name_id, languages[i].display_name);
    generated.push_back({id, i, kOptionFlagStandard});
  }
  auto stream = BuildOptionStream(question.question, generated);
  if (!stream) return std::nullopt;
  // The prompt of the question kinds that have one, and the help, now come from the engine's own package.
  const uint8_t opcode = question.question[0];
  const bool has_prompt = opcode == ifr::kOneOf || opcode == ifr::kCheckbox || opcode == ifr::kNumeric ||
                          opcode == ifr::kPassword || opcode == ifr::kRef || opcode == ifr::kDate ||
                          opcode == ifr::kTime || opcode == ifr::kString || opcode == ifr::kOrderedList;
  const efi::HiiHandle from = PackageOf(question);
  // Each language takes its own text, so that the prompt follows a change of language like the other rows.
  const auto copy_string = [&](size_t at) {
    if (stream->size() < at + 2) return;
    const uint16_t id = LoadUnaligned<uint16_t>(&(*stream)[at]);
    const auto text = engine::FetchHiiString(from, id);
    const uint16_t copy = text ? engine::AddStringToAllLanguages(own, *text) : uint16_t{0};
    if (copy != 0 && copy != engine::kNoString) {
      for (const engine::LanguageEntry& language : languages) {
        if (const auto own_text = engine::FetchHiiString(from, id, language.wide_code)) {
          (void)engine::SetHiiStringForLanguage(own, copy, language.wide_code, *own_text);
        }
      }
    }
    StoreUnaligned(&(*stream)[at], copy);
  };
  if (has_prompt) copy_string(2);
  copy_string(4);
  return MovedQuestion{std::move(*stream), own};
}

std::optional<SpecialEntry> GetControlSpecialEntry(const engine::ControlRecord& question) {
  const engine::EngineTables* tables = engine::GetEngineTables();
  const uint8_t* condition = question.condition;
  if (tables == nullptr || tables->controls() == nullptr || condition == nullptr) return std::nullopt;
  if (condition[0] != ifr::kSuppressIf && condition[0] != ifr::kGrayOutIf) return std::nullopt;
  const uint8_t* end = engine::ScopeEndOf(condition);
  const uint8_t* equality = nullptr;
  for (const uint8_t* op = engine::NextOp(condition); op < end; op = engine::NextOp(op)) {
    if (op[0] == ifr::kEqIdVal && engine::OpLength(op) >= 6) {
      equality = op;
      break;
    }
  }
  if (equality == nullptr) return std::nullopt;
  const uint16_t compared = LoadUnaligned<uint16_t>(equality + 2);
  const auto variables = tables->variables();
  const auto specials = tables->condition_guids();
  for (const engine::ControlRecord& other : *tables->controls()) {
    if (other.hii_handle != question.hii_handle || other.question_id != compared) continue;
    if (other.variable_index >= variables.size()) return std::nullopt;
    const efi::Guid& guid = variables[other.variable_index].vendor_guid;
    const bool special = std::any_of(specials.begin(), specials.end(),
                                     [&](const engine::ConditionGuidEntry& e) { return e.variable_guid == guid; });
    if (!special) return std::nullopt;
    return SpecialEntry{other.variable_index, equality};
  }
  return std::nullopt;
}

uint16_t BootOptionNameToken(efi::HiiHandle package, size_t index) {
  BootOptionTables& tables = GetBootOptionTables();
  const auto options = tables.boot();
  if (index >= options.size()) return 0;
  const std::u16string name = tables.NameOf(options[index]).value_or(options[index].name);
  return NameToken(package, name, Tokens().boot, index, options.size());
}

uint16_t DriverOptionNameToken(efi::HiiHandle package, size_t index) {
  const auto options = GetBootOptionTables().drivers();
  if (index >= options.size()) return 0;
  return NameToken(package, options[index].name, Tokens().drivers, index, options.size());
}

void ForgetOptionNameTokens() { Tokens() = NameTokens(); }

}  // namespace kova::post
