#pragma once
// The settings as the change log and the settings listing write them: which questions are settings of their own,
// their prompts, and their values as text.

#include <optional>
#include <string>

#include "common/bytes.h"
#include "engine/tables/engine_tables.h"

namespace kova::gui {

// A one-of, check box, numeric or string question that is shown (plain or greyed out) and is no entry of an engine
// list (a boot option and the like).
bool IsSettingQuestion(const engine::ControlRecord& control);

// The prompt with the blanks around it removed.
std::u16string SettingPrompt(const engine::ControlRecord& control);

// The question's bytes in the variable cache now; none when they lie outside its variable.
std::optional<Bytes> CachedSettingBytes(const engine::ControlRecord& control);

// The value `bytes` (the question's width) as text, colour escapes removed: a one-of's option with that value (the
// first option when none has it), "Enabled" or "Disabled", a numeric in decimal ("%x" when it shows hexadecimal or
// is another opcode), a string as it stands. None for another kind of question.
std::optional<std::u16string> SettingValueText(const engine::ControlRecord& control, ByteView bytes);

}  // namespace kova::gui
