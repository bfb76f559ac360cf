#include "engine/text/text_screen.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/hii/string_width.h"
#include "platform/efi/graphics_output.h"
#include "platform/firmware.h"
#include "platform/protocol.h"
#include "platform/tpl.h"

namespace kova::engine {
namespace {

constexpr char16_t kNarrowMarker = 0xFFF0;
constexpr char16_t kWideMarker = 0xFFF1;
constexpr char16_t kEsc = 0x1B;
// Unchanged stretches longer than this inside a run are not sent again.
constexpr int kUnchangedStretch = 10;

// The colour index of the attribute for each ANSI colour 0-7 (black, red, green, yellow, blue, magenta, cyan, white).
constexpr std::array<uint8_t, 8> kAnsiToAttribute = {0, 4, 2, 6, 1, 5, 3, 7};

efi::SimpleTextOutputProtocol* Console() {
  efi::SystemTable* table = GetSystemTable();
  return table != nullptr ? table->con_out : nullptr;
}

bool IsMarker(char16_t c) { return c == kNarrowMarker || c == kWideMarker; }

// A box that a timer closes puts its screen back from the timer's notify: writes to the console are kept whole
// by holding such notifies off while one runs.
class HoldOffNotifies {
 public:
  HoldOffNotifies() {
    if (GetBootServices() != nullptr && CurrentTpl() < efi::kTplCallback) guard_.emplace(efi::kTplCallback);
  }

 private:
  std::optional<TplGuard> guard_;
};

}  // namespace

TextScreen& GetTextScreen() {
  static TextScreen screen;
  return screen;
}

int DisplayWidth(std::u16string_view text) {
  const std::u16string plain = StripColourEscapes(text);
  return engine::GetStringDisplayWidth(plain) / engine::kWidthUnitsPerCell;
}

bool IsWideGlyph(char16_t character) {
  if (IsMarker(character) || character == 0) return false;
  return engine::GetStringDisplayWidth(std::u16string_view(&character, 1)) / engine::kWidthUnitsPerCell == 2;
}

size_t FitStringToWidth(std::u16string_view text, int width) {
  int used = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (const auto escape = ReadColourEscape(text, i)) {
      i += escape->length;
      continue;
    }
    const int cells = IsMarker(text[i]) ? 0 : (IsWideGlyph(text[i]) ? 2 : 1);
    if (used + cells > width) break;
    used += cells;
    ++i;
  }
  return i;
}

uint8_t ApplyColourEscape(uint8_t attribute, const ColourEscape& escape) {
  if (escape.intensity) attribute = static_cast<uint8_t>((attribute & ~0x08) | (*escape.intensity << 3));
  if (escape.foreground) attribute = static_cast<uint8_t>((attribute & ~0x07) | kAnsiToAttribute[*escape.foreground]);
  if (escape.background) {
    attribute = static_cast<uint8_t>((attribute & ~0x70) | kAnsiToAttribute[*escape.background] << 4);
  }
  return attribute;
}

std::u16string RememberColorEscape(std::u16string_view text) {
  std::u16string last;
  for (size_t i = 0; i < text.size(); ++i) {
    if (const auto escape = ReadColourEscape(text, i, false)) {
      last.assign(text.substr(i, escape->length));
      i += escape->length - 1;
    }
  }
  return last;
}

std::u16string SplitToLines(std::u16string_view text, int width, uint16_t* line_count) {
  std::u16string out;
  uint16_t count = 0;
  std::u16string carried;  // the colour in effect at the end of the lines so far
  const auto add_line = [&](std::u16string_view line) {
    if (count > 0) {
      out.push_back(u'\n');
      if (!carried.empty() && !line.starts_with(u"\x1b[")) out += carried;
    }
    out += line;
    if (const std::u16string last = RememberColorEscape(line); !last.empty()) carried = last;
    ++count;
  };

  size_t start = 0;
  while (start <= text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != u'\n' && text[end] != u'\r') ++end;
    std::u16string_view paragraph = text.substr(start, end - start);
    bool broken = false;
    while (!paragraph.empty() && DisplayWidth(paragraph) > width) {
      broken = true;
      size_t fit = std::max<size_t>(FitStringToWidth(paragraph, width), 1);
      size_t space = std::min(fit, paragraph.size() - 1);
      while (space > 0 && paragraph[space] != u' ') --space;
      if (space > 0) {
        add_line(paragraph.substr(0, space));
        paragraph.remove_prefix(space + 1);
      } else {
        add_line(paragraph.substr(0, fit));
        paragraph.remove_prefix(fit);
      }
    }
    if (!paragraph.empty() || !broken) add_line(paragraph);
    if (end >= text.size()) break;
    start = end + (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
    if (start == text.size()) break;  // a final break ends the last line; it opens none
  }
  if (line_count != nullptr) *line_count = count;
  return out;
}

Status TextScreen::Init() {
  auto live = PoolBuffer::Allocate(sizeof(TextScreenBuffer));
  auto shadow = PoolBuffer::Allocate(sizeof(TextScreenBuffer));
  if (!live || !shadow) return Status::kOutOfResources;
  live_ = std::move(*live);
  shadow_ = std::move(*shadow);
  std::memset(shadow_.data(), 0, shadow_.size());
  Reset();
  return Status::kSuccess;
}

void TextScreen::Reset() {
  if (!ready()) return;
  TextScreenBuffer& live = *Live();
  std::memcpy(live.signature, kLiveSignature, sizeof(live.signature));
  std::fill(std::begin(live.attributes), std::end(live.attributes), kDefaultAttribute);
  std::fill(std::begin(live.characters), std::end(live.characters), u' ');
}

void TextScreen::SetGeometry(int columns, int rows) {
  columns_ = std::clamp(columns, 1, kWantedColumns);
  rows_ = std::clamp(rows, 1, kScreenCells / columns_);
}

char16_t TextScreen::CharacterAt(int column, int row) const { return Live()->characters[CellOf(column, row)]; }
uint8_t TextScreen::AttributeAt(int column, int row) const { return Live()->attributes[CellOf(column, row)]; }

void TextScreen::MarkDirty(int first_row, int last_row) {
  if (first_row > last_row) std::swap(first_row, last_row);
  dirty_first_ = std::min(dirty_first_.value_or(first_row), first_row);
  dirty_last_ = std::max(dirty_last_.value_or(last_row), last_row);
}

void TextScreen::ClearTextScreen() {
  Reset();
  // No reset: the console's reset goes back to its first mode, and the screen keeps the mode it chose.
  if (efi::SimpleTextOutputProtocol* console = Console()) {
    console->set_attribute(console, kDefaultAttribute);
    console->clear_screen(console);
  }
  // The console is blank now, whatever the shadow says: the next flush must write every row again.
  if (ready()) std::memset(shadow_.data(), 0, shadow_.size());
  console_cell_.reset();
  console_attribute_.reset();
  MarkAllDirty();
}

void TextScreen::ForgetConsole() {
  if (ready()) std::memset(shadow_.data(), 0, shadow_.size());
  console_cell_.reset();
  console_attribute_.reset();
  MarkAllDirty();
}

std::optional<PoolBuffer> TextScreen::Save() const {
  if (!ready()) return std::nullopt;
  auto copy = PoolBuffer::Allocate(sizeof(TextScreenBuffer));
  if (!copy) return std::nullopt;
  std::memcpy(copy->data(), live_.data(), sizeof(TextScreenBuffer));
  std::memcpy(copy->data(), kSavedSignature, sizeof(kSavedSignature));
  return copy;
}

void TextScreen::Restore(PoolBuffer saved) {
  const HoldOffNotifies hold_off;
  if (!ready() || saved.size() < sizeof(TextScreenBuffer) ||
      std::memcmp(saved.data(), kSavedSignature, sizeof(kSavedSignature)) != 0) {
    return;
  }
  std::memset(shadow_.data(), 0, shadow_.size());
  std::memcpy(live_.data(), saved.data(), sizeof(TextScreenBuffer));
  std::memcpy(Live()->signature, kLiveSignature, sizeof(kLiveSignature));
  MarkAllDirty();
  Flush();
}

void TextScreen::SelectTextMode() {
  efi::SimpleTextOutputProtocol* console = Console();
  if (console == nullptr) return;
  console->reset(console, false);
  for (int32_t mode = 0; console->mode != nullptr && mode < console->mode->max_mode; ++mode) {
    uint64_t columns = 0;
    uint64_t rows = 0;
    if (console->query_mode(console, static_cast<uint64_t>(mode), &columns, &rows) != Status::kSuccess) continue;
    if (columns != static_cast<uint64_t>(columns_) || rows != static_cast<uint64_t>(rows_)) continue;
    if (console->set_mode(console, static_cast<uint64_t>(mode)) == Status::kSuccess) return;
    break;
  }
  SetGeometry(kFallbackColumns, kFallbackRows);
  console->set_mode(console, 0);
}

void TextScreen::NarrowTo(int new_columns) {
  if (!ready() || new_columns <= 0 || new_columns >= columns_) return;
  TextScreenBuffer& live = *Live();
  const int rows = std::clamp(area_.cursor_row, 0, rows_);
  for (int row = 1; row < rows; ++row) {
    const auto to = static_cast<std::ptrdiff_t>(row) * new_columns;
    const auto from = static_cast<std::ptrdiff_t>(row) * columns_;
    std::memmove(&live.attributes[to], &live.attributes[from], new_columns);
    std::memmove(&live.characters[to], &live.characters[from], new_columns * sizeof(char16_t));
  }
  const int first = rows * new_columns;
  const int count = std::min((columns_ - new_columns) * rows, kScreenCells - first);
  std::fill_n(&live.characters[first], std::max(count, 0), u' ');
}

void TextScreen::ClearGraphicsScreen() {
  auto* gop = LocateProtocol<efi::GraphicsOutputProtocol>();
  if (gop == nullptr || gop->mode == nullptr || gop->mode->info == nullptr) return;
  efi::BltPixel black{};
  gop->blt(gop, &black, efi::BltOperation::kVideoFill, 0, 0, 0, 0, gop->mode->info->horizontal_resolution,
           gop->mode->info->vertical_resolution, 0);
}

void TextScreen::PutString(int column, int row, std::u16string_view text, uint8_t attribute) {
  if (!ready() || row < 0 || row >= rows_ || column < 0 || column >= columns_ || text.empty()) return;
  const int width = DisplayWidth(text);
  if (width == 0) return;
  TextScreenBuffer& live = *Live();
  int cell = CellOf(column, row);
  if (attribute != 0) std::fill_n(&live.attributes[cell], std::min(width, kScreenCells - cell), attribute);

  uint8_t current = attribute;
  for (size_t i = 0; i < text.size() && cell < kScreenCells;) {
    if (IsMarker(text[i])) {
      ++i;
      continue;
    }
    if (text[i] == kEsc) {
      if (const auto escape = ReadColourEscape(text, i, false)) {
        current = ApplyColourEscape(current, *escape);
        i += escape->length;
        continue;
      }
    }
    live.characters[cell] = text[i];
    if (current != 0) live.attributes[cell] = current;
    cell += IsWideGlyph(text[i]) ? 2 : 1;
    ++i;
  }
}

void TextScreen::PutAlignedString(int start, int end, int row, Alignment alignment, std::u16string_view text,
                                  uint8_t attribute) {
  std::u16string_view shown = text;
  const int width = DisplayWidth(text);
  if (alignment == Alignment::kRight) {
    if (width < end && end - width >= start) start = end - width;
  } else if (alignment == Alignment::kCentre) {
    if (width < end - start) {
      start += (end - width - start) / 2;
    } else {
      shown = text.substr(0, static_cast<size_t>(std::max(end - start, 0)));
    }
  }
  PutString(start, row, shown, attribute);
}

void TextScreen::PutCell(char16_t character, int cell) {
  if (!ready() || cell < 0 || cell >= std::min(kScreenCells, columns_ * rows_)) return;
  Live()->characters[cell] = character;
  Live()->attributes[cell] = kCellAttribute;
}

void TextScreen::DrawLines(int column, int row, int width, int max_lines, std::u16string_view text, uint8_t attribute) {
  uint16_t count = 0;
  const std::u16string lines = SplitToLines(text, width, &count);
  std::u16string_view rest = lines;
  for (int i = 0; i < max_lines && i < count; ++i) {
    const size_t end = rest.find(u'\n');
    PutString(column, row + i, rest.substr(0, end), attribute);
    if (end == std::u16string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
}

void TextScreen::DrawBoxFrame(int column, int row, int width, int height) {
  if (height <= 0 || width < 2) return;
  const std::u16string dashes(static_cast<size_t>(width - 2), u'\u2500');
  PutString(column, row, u"\u250C" + dashes + u"\u2510", 0);
  PutString(column, row + height - 1, u"\u2514" + dashes + u"\u2518", 0);
  for (int r = row + 1; r < row + height - 1; ++r) {
    PutString(column, r, u"\u2502", 0);
    PutString(column + width - 1, r, u"\u2502", 0);
  }
}

void TextScreen::DrawBox(int column, int row, int width, int height, uint8_t attribute, bool frame, bool shadow) {
  if (shadow) FillArea(column + 2, row + 1, width, height, 0);
  FillArea(column, row, width, height, attribute);
  if (frame && width != 0) DrawBoxFrame(column, row, width, height);
}

void TextScreen::FillArea(int column, int row, int width, int height, uint8_t attribute) {
  if (!ready() || width <= 0 || height <= 0) return;
  // The last row and the last column are never filled: writing the console's last cell scrolls it.
  const int first_row = std::max(row, 0);
  const int end_row = std::min(row + height, rows_ - 1);
  const int first_column = std::max(column, 0);
  const int end_column = std::min(column + width, columns_ - 1);
  if (first_row >= end_row || first_column >= end_column) return;
  TextScreenBuffer& live = *Live();
  for (int r = first_row; r < end_row; ++r) {
    const int cell = CellOf(first_column, r);
    if (first_column != 0 && IsWideGlyph(Shadow()->characters[cell - 1])) live.characters[cell - 1] = u' ';
    std::fill_n(&live.characters[cell], end_column - first_column, u' ');
    std::fill_n(&live.attributes[cell], end_column - first_column, attribute);
  }
}

void TextScreen::ScrollPostMessageArea() {
  if (!ready()) return;
  TextScreenBuffer& live = *Live();
  const int top = std::max(area_.top, 0);
  const int bottom = std::min(area_.bottom, rows_ - 1);
  const int left = std::max(area_.left, 0);
  const int right = std::min(area_.right, columns_);
  if (left >= right) return;
  for (int r = top; r < bottom; ++r) {
    std::memmove(&live.attributes[CellOf(left, r)], &live.attributes[CellOf(left, r + 1)], right - left);
    std::memmove(&live.characters[CellOf(left, r)], &live.characters[CellOf(left, r + 1)],
                 (right - left) * sizeof(char16_t));
  }
  if (bottom >= top) std::fill_n(&live.characters[CellOf(left, bottom)], right - left, u' ');
}

Status TextScreen::WritePostMessage(std::u16string_view text, MessageMode mode) {
  const bool message = mode == MessageMode::kMessage;
  if (message && area_.cursor_row > area_.bottom) {
    ScrollPostMessageArea();
    area_.cursor_row = area_.bottom;
    area_.cursor_column = area_.left;
  }
  int row = area_.cursor_row;
  int column = area_.cursor_column;
  int last_row = row;  // NOLINT(clang-analyzer-deadcode.DeadStores): every pass sets it; the start keeps it sound
  const int limit = message ? std::min(area_.right, columns_) : columns_;

  size_t i = 0;
  while (true) {
    size_t end = i;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
    std::u16string_view piece = text.substr(i, end - i);
    const size_t fit = FitStringToWidth(piece, std::max(limit - column, 0));
    const bool cut = fit < piece.size();
    // A piece that fits nothing at the start of a row still takes one character, so that the text ends.
    const size_t taken = cut && fit == 0 && column == 0 ? 1 : fit;
    piece = piece.substr(0, taken);
    if (message && row >= rows_) {
      ScrollPostMessageArea();
      row = rows_ - 1;
    }
    PutString(column, row, piece, area_.attribute);
    last_row = row;
    column += static_cast<int>(piece.size());
    if (cut) {
      i += taken;
      ++row;
      column = 0;
      continue;
    }
    if (end >= text.size()) break;
    if (text[end] == u'\r' && (end + 1 >= text.size() || text[end + 1] != u'\n')) {
      column = 0;
      i = end + 1;
    } else {
      ++row;
      column = 0;
      i = end + (text[end] == u'\r' ? 2 : 1);
    }
    if (i >= text.size()) break;
  }

  if (area_.text_screen_ready) {
    MarkDirty(std::max(area_.top, 0), std::min(last_row, rows_ - 1));
    Flush();
  }
  if (message) {
    area_.cursor_row = std::min(last_row + 1, rows_);
    area_.cursor_column = area_.left;
  } else {
    area_.cursor_row = last_row;
    area_.cursor_column = columns_ > 0 ? column % columns_ : 0;
    if (area_.cursor_row > area_.bottom) {
      ScrollPostMessageArea();
      area_.cursor_row = area_.bottom;
    }
  }
  return Status::kSuccess;
}

void TextScreen::ReservePostTopRows(int rows) {
  if (!ready()) return;
  if (!area_.text_screen_ready) {
    TextScreenBuffer& live = *Live();
    rows = std::clamp(rows, 0, rows_ - 1);
    int first = std::clamp(area_.top, 0, rows_);
    const int end = std::clamp(area_.cursor_row, first, rows_);
    const int room = rows_ - 1 - rows;
    if (end - first > room) first = end - room;  // only the last messages stay
    const int count = end - first;
    const size_t cells = static_cast<size_t>(count) * columns_;
    std::array<uint8_t, kScreenCells> attributes;
    std::array<char16_t, kScreenCells> characters;
    std::memcpy(attributes.data(), &live.attributes[CellOf(0, first)], cells);
    std::memcpy(characters.data(), &live.characters[CellOf(0, first)], cells * sizeof(char16_t));
    const int blank_first = std::min(area_.top, rows);
    const int blank_end = std::max(end, rows + count);
    for (int cell = CellOf(0, std::max(blank_first, 0)); cell < CellOf(0, blank_end) && cell < kScreenCells; ++cell) {
      live.attributes[cell] = kDefaultAttribute;
      live.characters[cell] = u' ';
    }
    std::memcpy(&live.attributes[CellOf(0, rows)], attributes.data(), cells);
    std::memcpy(&live.characters[CellOf(0, rows)], characters.data(), cells * sizeof(char16_t));
    area_.top = rows;
    area_.cursor_row = rows + count;
    area_.bottom = std::min(area_.bottom, rows_ - 1);
    area_.right = std::min(area_.right, columns_);
    area_.text_screen_ready = true;
  }
  if (area_.cursor_row > area_.top) {
    MarkDirty(area_.top, std::min(area_.cursor_row, rows_) - 1);
    Flush();
  }
}

void TextScreen::WriteRowsByCell(efi::SimpleTextOutputProtocol* console, int first, int last) {
  const TextScreenBuffer& live = *Live();
  for (int row = first; row <= last; ++row) {
    console->set_cursor_position(console, 0, static_cast<uint64_t>(row));
    const int end = row == rows_ - 1 ? columns_ - 1 : columns_;
    for (int column = 0; column < end; ++column) {
      const int cell = CellOf(column, row);
      if (console_attribute_ != live.attributes[cell]) {
        console->set_attribute(console, live.attributes[cell]);
        console_attribute_ = live.attributes[cell];
      }
      const char16_t text[2] = {live.characters[cell], 0};
      console->output_string(console, reinterpret_cast<const efi::Char16*>(text));
    }
  }
  console_cell_.reset();
}

void TextScreen::WriteRun(efi::SimpleTextOutputProtocol* console, int row, int from, int to, char16_t* line) {
  const TextScreenBuffer& live = *Live();
  const int start = CellOf(from, row);
  if (console_attribute_ != live.attributes[start]) {
    console->set_attribute(console, live.attributes[start]);
    console_attribute_ = live.attributes[start];
  }
  if (console_cell_ != start) console->set_cursor_position(console, static_cast<uint64_t>(from), row);
  size_t length = 0;
  for (int column = from; column < to;) {
    const char16_t c = live.characters[CellOf(column, row)];
    line[length++] = c;
    column += IsWideGlyph(c) ? 2 : 1;
  }
  line[length] = 0;
  console->output_string(console, reinterpret_cast<const efi::Char16*>(line));
  console_cell_ = CellOf(to, row);
}

void TextScreen::FlushRow(efi::SimpleTextOutputProtocol* console, int row, char16_t* line) {
  const TextScreenBuffer& live = *Live();
  const TextScreenBuffer& shadow = *Shadow();
  const int limit = row == rows_ - 1 ? columns_ - 1 : columns_;
  const auto glyph_cells = [&](int column) { return IsWideGlyph(live.characters[CellOf(column, row)]) ? 2 : 1; };
  const auto changed = [&](int column) {
    const int cell = CellOf(column, row);
    return live.characters[cell] != shadow.characters[cell] || live.attributes[cell] != shadow.attributes[cell];
  };

  console->enable_cursor(console, false);
  console->set_cursor_position(console, 0, static_cast<uint64_t>(row));
  console_cell_ = CellOf(0, row);

  for (int run_start = 0; run_start < limit;) {
    const uint8_t attribute = live.attributes[CellOf(run_start, row)];
    int run_end = run_start;
    bool same_attributes = true;
    while (run_end < limit && live.attributes[CellOf(run_end, row)] == attribute) {
      same_attributes = same_attributes && shadow.attributes[CellOf(run_end, row)] == attribute;
      run_end = std::min(run_end + glyph_cells(run_end), limit);
    }
    if (!same_attributes || run_end - run_start <= kUnchangedStretch) {
      bool any_change = !same_attributes;
      for (int column = run_start; column < run_end && !any_change; ++column) any_change = changed(column);
      if (any_change) WriteRun(console, row, run_start, run_end, line);
      run_start = run_end;
      continue;
    }
    // The attributes are as shown: send only the changed characters, with short unchanged gaps between them.
    for (int from = run_start; from < run_end;) {
      int first = from;
      while (first < run_end && !changed(first)) first += glyph_cells(first);
      if (first >= run_end) break;
      const int start = first - from > kUnchangedStretch ? first : from;
      int last_end = first + glyph_cells(first);
      int scan = last_end;
      while (scan < run_end && scan - last_end <= kUnchangedStretch) {
        if (changed(scan)) last_end = scan + glyph_cells(scan);
        scan += glyph_cells(scan);
      }
      const int stop = scan >= run_end && run_end - last_end <= kUnchangedStretch ? run_end : last_end;
      WriteRun(console, row, start, std::min(stop, run_end), line);
      from = std::min(stop, run_end);
    }
    run_start = run_end;
  }
}

void TextScreen::Flush() {
  const HoldOffNotifies hold_off;
  efi::SimpleTextOutputProtocol* console = Console();
  if (!ready() || !dirty_first_ || !dirty_last_ || console == nullptr) return;
  const int first = std::max(*dirty_first_, 0);
  if (first >= rows_) return;
  const int last = std::min(*dirty_last_, rows_ - 1);

  const TextScreenBuffer& live = *Live();
  TextScreenBuffer& shadow = *Shadow();
  const auto row_differs = [&](int row) {
    const int cell = CellOf(0, row);
    return std::memcmp(&live.attributes[cell], &shadow.attributes[cell], columns_) != 0 ||
           std::memcmp(&live.characters[cell], &shadow.characters[cell], columns_ * sizeof(char16_t)) != 0;
  };

  // The line buffer is the one allocation of a flush; without it the rows go out cell by cell.
  if (auto room = PoolBuffer::Allocate((columns_ + 1) * sizeof(char16_t)); !room) {
    for (int row = first; row <= last; ++row) {
      if (row_differs(row)) WriteRowsByCell(console, row, row);
    }
  } else {
    auto* line = reinterpret_cast<char16_t*>(room->data());
    for (int row = first; row <= last; ++row) {
      if (row_differs(row)) FlushRow(console, row, line);
    }
  }
  const int cell = CellOf(0, first);
  const int count = (last - first + 1) * columns_;
  std::memcpy(&shadow.attributes[cell], &live.attributes[cell], count);
  std::memcpy(&shadow.characters[cell], &live.characters[cell], count * sizeof(char16_t));
  dirty_first_.reset();
  dirty_last_.reset();
}

}  // namespace kova::engine
