#include "engine/text/control_parts.h"

#include <algorithm>

#include "engine/expr/record_conditions.h"
#include "engine/hii/hii_strings.h"
#include "engine/hooks/hooks.h"
#include "engine/ifr/form_package.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/ifr/ifr_opcodes.h"
#include "engine/store/variable_cache.h"
#include "engine/text/setup_app.h"
#include "engine/text/text_colors.h"
#include "engine/text/text_layout.h"
#include "engine/text/text_lines.h"
#include "engine/text/text_screen.h"

namespace kova::engine {

ValuePlace PlaceOf(const ControlRecord& record) {
  return {record.variable_index, IfrVarOffset(record), IfrStorageWidth(record.question)};
}

Bytes NumberBytes(uint64_t value, size_t width) {
  Bytes bytes(width, 0);
  for (size_t i = 0; i < width && i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  return bytes;
}

Bytes ReadQuestionBytes(const ControlRecord& record, uint16_t width) {
  const ValuePlace place = PlaceOf(record);
  Bytes bytes(width != 0 ? width : place.width, 0);
  if (!bytes.empty()) (void)CacheGetBytes(place.variable, place.offset, MutableByteView(bytes.data(), bytes.size()));
  return bytes;
}

uint64_t ReadQuestionNumber(const ControlRecord& record, uint16_t width) {
  const Bytes bytes = ReadQuestionBytes(record, width);
  uint64_t value = 0;
  for (size_t i = 0; i < std::min<size_t>(bytes.size(), 8); ++i) value |= uint64_t{bytes[i]} << (8 * i);
  return value;
}

uint8_t RefreshIntervalOf(const ControlRecord& record) {
  return static_cast<uint8_t>((record.flags & ControlRecord::kRefreshMask) >> 8);
}

std::u16string FetchText(HiiHandleValue handle, uint16_t id) {
  if (id == 0) return {};
  return FetchHiiString(reinterpret_cast<efi::HiiHandle>(handle), id).value_or(std::u16string());
}

uint16_t StatementPrompt(const uint8_t* op) {
  if (const uint16_t id = IfrPromptToken(op); id != 0) return id;
  return op != nullptr && OpLength(op) >= ifr::kPromptField + 2 ? OpU16(op, ifr::kPromptField) : 0;
}

uint16_t StatementHelp(const uint8_t* op) {
  if (const uint16_t id = IfrHelpToken(op); id != 0) return id;
  return op != nullptr && OpLength(op) >= ifr::kHelpField + 2 ? OpU16(op, ifr::kHelpField) : 0;
}

std::u16string PromptText(const ControlRecord& record) {
  return FetchText(record.hii_handle, StatementPrompt(record.question));
}

std::optional<uint8_t> ForegroundUnderCondition(const ControlRecord& record, uint8_t foreground) {
  switch (GetControlCondition(record)) {
    case ControlCondition::kNormal:
      return foreground;
    case ControlCondition::kGrayedOut:
      return kGrayedForeground;
    default:
      return std::nullopt;
  }
}

bool IsShown(const ControlRecord& record) {
  const ControlCondition condition = GetControlCondition(record);
  return condition == ControlCondition::kNormal || condition == ControlCondition::kGrayedOut;
}

uint16_t PromptColumn() { return GetTextLayout().prompt_width; }

void DrawFitted(uint16_t column, uint16_t row, int cells, uint16_t rows, std::u16string_view text, uint8_t attribute) {
  if (cells <= 0) return;
  TextScreen& screen = GetTextScreen();
  if (rows <= 1) {
    screen.PutString(column, row, text.substr(0, FitStringToWidth(text, cells)), attribute);
    return;
  }
  const std::vector<std::u16string> lines = WrapLines(text, cells);
  for (size_t i = 0; i < lines.size() && i < rows; ++i) {
    screen.PutString(column, row + static_cast<int>(i), lines[i], attribute);
  }
}

uint16_t LineCountAt(std::u16string_view text, int width) {
  if (width <= 0) return 1;
  return static_cast<uint16_t>(std::max<size_t>(WrapLines(text, width).size(), 1));
}

std::u16string PromptOrBlank(const ControlRecord& record) {
  std::u16string prompt = PromptText(record);
  if (prompt.empty()) prompt.push_back(u' ');
  return prompt;
}

bool ClickInside(const EngineControl& control, const ClickRecord& click) {
  return click.column >= control.column() && click.column < uint32_t{control.column()} + control.width() &&
         click.row >= control.row() && click.row < uint32_t{control.row()} + std::max<uint16_t>(control.height(), 1);
}

EngineAction ActionCodeOf(const EngineControl& control, const ActionReader& action) {
  if (action.kind() == ActionKind::kKey) return KeyToAction(action.key());
  if (action.kind() == ActionKind::kClick && ClickInside(control, action.click())) {
    return ClickToAction(&action.click());
  }
  return EngineAction::kNone;
}

bool CurrentPageHasPendingChanges() {
  const SetupApp* app = GetSetupApp();
  return app != nullptr && app->current_page() != nullptr && PageHasPendingChanges(*app->current_page());
}

void TakeHelpId(ControlRecord& header, bool keep_existing) {
  if (keep_existing && header.help_string_id != 0) return;
  header.help_string_id = StatementHelp(header.question);
}

}  // namespace kova::engine
