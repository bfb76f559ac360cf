#pragma once
// The option lists of the setup's boot questions, made at run time: the boot order, the driver order and the BBS
// priorities of the selected legacy option get one option for each entry (made from the question's own first option)
// and "Disabled" last; and the string ids of the option names, kept for the package that shows them.

#include <cstdint>
#include <optional>
#include <span>

#include "common/bytes.h"
#include "engine/tables/engine_tables.h"
#include "platform/efi/base.h"
#include "platform/efi/hii_package.h"

namespace kova::post {

struct GeneratedOption {
  uint16_t prompt;
  uint64_t value;
  uint8_t flags;
};
inline constexpr uint8_t kOptionFlagDefault = 0x10;
inline constexpr uint8_t kOptionFlagStandard = 0x01;

// The question's opcode followed by one option opcode for each entry, each a copy of the question's first option
// with its prompt, flags and value replaced, and an END. Nothing when the question has no option to copy.
std::optional<Bytes> BuildOptionStream(const uint8_t* question, std::span<const GeneratedOption> options);

// The lists of the three boot questions; `default_index` marks the default entry. Hidden boot options are listed
// unless `hide_hidden` asks otherwise: "BootOrder" may name them, and each order row shows what it holds.
std::optional<Bytes> BuildBootOrderOptions(const engine::ControlRecord& question, size_t default_index,
                                           bool hide_hidden = false);
std::optional<Bytes> BuildDriverOrderOptions(const engine::ControlRecord& question, size_t default_index);
// The deletion questions: their own first option ("select to delete", kept as the default) and then one option for
// each option that can be deleted (a boot option that is neither legacy nor hidden; every driver option), named by
// its name token and valued by its number.
std::optional<Bytes> BuildDeleteOptions(const engine::ControlRecord& question, bool driver);
// The selected legacy option's devices; a one-of question then addresses its group inside "LegacyDevOrder".
std::optional<Bytes> BuildBbsPriorityOptions(const engine::ControlRecord& question);

// The language question: one option for each setup language (its name, valued by its index). The question's prompt
// and help go into the engine's own package, in whose ids the stream is written: the question moves there.
struct MovedQuestion {
  Bytes stream;
  efi::HiiHandle package;
};
std::optional<MovedQuestion> BuildLanguageOptions(const engine::ControlRecord& question);

// A question that stands for one entry of a special control: its suppress or gray-out condition compares a question
// of one of the special-control variables with a value. The variable's index and that comparison (EQ_ID_VAL).
struct SpecialEntry {
  uint32_t variable_index;
  const uint8_t* equality;
  uint16_t value() const { return LoadUnaligned<uint16_t>(equality + 4); }
};
std::optional<SpecialEntry> GetControlSpecialEntry(const engine::ControlRecord& question);

// The string id of a boot (driver) option's name in a package: new each time for a package other than the one the
// lists were last built for; for that one, kept per option and brought up to date when the name changed.
uint16_t BootOptionNameToken(efi::HiiHandle package, size_t index);
uint16_t DriverOptionNameToken(efi::HiiHandle package, size_t index);
void ForgetOptionNameTokens();

}  // namespace kova::post
