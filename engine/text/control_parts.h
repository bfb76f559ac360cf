#pragma once
// What the text-mode controls share: where a question's value lies, how a condition colours or hides a control,
// the prompt column of the layout, and the prompt drawn on one row or wrapped over the control's rows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/engine_action.h"
#include "engine/hooks/hook_records.h"
#include "engine/tables/engine_tables.h"
#include "engine/text/action_reader.h"
#include "engine/text/engine_object.h"

namespace kova::engine {

// Where a control's question keeps its value in the variable cache.
struct ValuePlace {
  uint32_t variable = 0;
  uint16_t offset = 0;
  uint16_t width = 0;
};
ValuePlace PlaceOf(const ControlRecord& record);
// The value's bytes from the cache (zero-filled where it lacks them); `width` 0 is the question's own width.
Bytes ReadQuestionBytes(const ControlRecord& record, uint16_t width = 0);
// The value as a little-endian number of up to 8 bytes.
uint64_t ReadQuestionNumber(const ControlRecord& record, uint16_t width = 0);

// A number as a question stores it: little-endian in `width` bytes, at most 8 of them set (texts: WideTextBytes).
Bytes NumberBytes(uint64_t value, size_t width);

// The ticks between two re-reads of the question; 0 when it has none.
uint8_t RefreshIntervalOf(const ControlRecord& record);

// A string of the record's package list (the engine's own for its own questions); empty when missing.
std::u16string FetchText(HiiHandleValue handle, uint16_t id);
std::u16string PromptText(const ControlRecord& record);
// The Prompt and Help fields of a statement or question opcode; 0 when it has none.
uint16_t StatementPrompt(const uint8_t* op);
uint16_t StatementHelp(const uint8_t* op);
// The prompt, or a single space when it has none.
std::u16string PromptOrBlank(const ControlRecord& record);

// The foreground to draw with under the control's condition: the given one when normal, the grayed one when grayed
// out; nothing when the control is not drawn at all.
std::optional<uint8_t> ForegroundUnderCondition(const ControlRecord& record, uint8_t foreground);
// What a control's Draw answers: success, or (a warning, not an error) that it drew itself grayed out.
inline constexpr Status kDrawnGrayedOut = static_cast<Status>(3);
constexpr Status DrawResult(bool grayed) { return grayed ? kDrawnGrayedOut : Status::kSuccess; }

// Normal or grayed out: the control takes room on its page.
bool IsShown(const ControlRecord& record);

// The column where values start, counted from a control's own column.
uint16_t PromptColumn();

// Draws a text on one row cut to `cells`, or wrapped over `rows` rows at `cells` columns.
void DrawFitted(uint16_t column, uint16_t row, int cells, uint16_t rows, std::u16string_view text, uint8_t attribute);
// Lines of a text at a width; at least 1.
uint16_t LineCountAt(std::u16string_view text, int width);

// The action code of a key, or of a click inside the control; kNone for anything else.
EngineAction ActionCodeOf(const EngineControl& control, const ActionReader& action);
bool ClickInside(const EngineControl& control, const ClickRecord& click);

// Whether the page shown now has a control in the middle of an edit (then nothing refreshes under it).
bool CurrentPageHasPendingChanges();

// Sets the help string of a statement into a record copy unless one is there.
void TakeHelpId(ControlRecord& header, bool keep_existing);

}  // namespace kova::engine
