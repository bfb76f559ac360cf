/*
 * Simulates a text screen as a grid of character cells behind a Simple Text Output table. Calls
 * through the table reach the thunks, which forward to the console of the current TestFirmware;
 * OutputString hands each character to Put, which writes a cell, moves the cursor and scrolls at
 * the bottom. Cursor, attribute and mode number live in mode_, which the table points to, so
 * callers and methods see the same state. SetMode sizes the grid and has to run before anything is
 * written, so the constructor calls it.
 */
#include "tests/firmware/text_console.h"

#include <algorithm>

#include "tests/firmware/hii.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

struct TextMode {
  int columns;
  int rows;
};
// Columns 0 marks the mode that the console does not offer.
constexpr TextMode kModes[] = {{80, 25}, {0, 0}, {100, 31}, {128, 40}, {160, 42}};
constexpr uint8_t kDefaultAttribute = 0x07;
constexpr char16_t kBackspace = 0x0008;
constexpr char16_t kLineFeed = 0x000A;
constexpr char16_t kCarriageReturn = 0x000D;

// The protocol pointer is ignored: a call lands on the console of the TestFirmware that is
// installed now.
TextConsole& Of(efi::SimpleTextOutputProtocol*) { return TestFirmware::Current().console(); }

// The flag is dropped, so both kinds of reset do the same.
Status EFIAPI ResetThunk(efi::SimpleTextOutputProtocol* self, bool) { return Of(self).Reset(); }
Status EFIAPI OutputStringThunk(efi::SimpleTextOutputProtocol* self, const efi::Char16* text) {
  return Of(self).OutputString(text);
}
Status EFIAPI TestStringThunk(efi::SimpleTextOutputProtocol* self, const efi::Char16* text) {
  return Of(self).TestString(text);
}
Status EFIAPI QueryModeThunk(efi::SimpleTextOutputProtocol* self, uint64_t mode, uint64_t* columns, uint64_t* rows) {
  return Of(self).QueryMode(mode, columns, rows);
}
Status EFIAPI SetModeThunk(efi::SimpleTextOutputProtocol* self, uint64_t mode) { return Of(self).SetMode(mode); }
Status EFIAPI SetAttributeThunk(efi::SimpleTextOutputProtocol* self, uint64_t attribute) {
  return Of(self).SetAttribute(attribute);
}
Status EFIAPI ClearScreenThunk(efi::SimpleTextOutputProtocol* self) { return Of(self).ClearScreen(); }
Status EFIAPI SetCursorPositionThunk(efi::SimpleTextOutputProtocol* self, uint64_t column, uint64_t row) {
  return Of(self).SetCursorPosition(column, row);
}
Status EFIAPI EnableCursorThunk(efi::SimpleTextOutputProtocol* self, bool visible) {
  return Of(self).EnableCursor(visible);
}

}  // namespace

TextConsole::TextConsole() {
  protocol_ = {ResetThunk,        OutputStringThunk, TestStringThunk,        QueryModeThunk,    SetModeThunk,
               SetAttributeThunk, ClearScreenThunk,  SetCursorPositionThunk, EnableCursorThunk, &mode_};
  // Counts the absent mode 1 too: a caller that loops up to max_mode (5) gets kUnsupported for it
  // from QueryMode.
  mode_.max_mode = static_cast<int32_t>(std::size(kModes));
  mode_.cursor_visible = true;
  SetMode(0);
}

// The attribute is restored first because SetMode clears the screen with the current one. The
// transcript is kept.
Status TextConsole::Reset() {
  mode_.attribute = kDefaultAttribute;
  return SetMode(0);
}

Status TextConsole::QueryMode(uint64_t mode, uint64_t* columns, uint64_t* rows) {
  if (columns == nullptr || rows == nullptr) return Status::kInvalidParameter;
  if (mode >= std::size(kModes) || kModes[mode].columns == 0) return Status::kUnsupported;
  *columns = static_cast<uint64_t>(kModes[mode].columns);
  *rows = static_cast<uint64_t>(kModes[mode].rows);
  return Status::kSuccess;
}

Status TextConsole::SetMode(uint64_t mode) {
  // A refused mode returns before any member changes, so the screen and cursor stay as they were.
  if (mode >= std::size(kModes) || kModes[mode].columns == 0) return Status::kUnsupported;
  columns_ = kModes[mode].columns;
  rows_ = kModes[mode].rows;
  mode_.mode = static_cast<int32_t>(mode);
  // Zero counts as not set yet, which is the state when the constructor gets here.
  if (mode_.attribute == 0) mode_.attribute = kDefaultAttribute;
  return ClearScreen();
}

Status TextConsole::SetAttribute(uint64_t attribute) {
  // Only the low seven bits may be set: 0x1F passes, while 0x80 | 0x7F is 0xFF and is refused.
  if ((attribute | 0x7F) != 0x7F) return Status::kUnsupported;
  mode_.attribute = static_cast<int32_t>(attribute);
  return Status::kSuccess;
}

Status TextConsole::ClearScreen() {
  // Resizes the grid as well as blanking it, so columns_ and rows_ must be set before; mode 0
  // gives 80 * 25 = 2000 cells.
  cells_.assign(static_cast<size_t>(columns_) * rows_, Cell{u' ', static_cast<uint8_t>(mode_.attribute)});
  mode_.cursor_column = 0;
  mode_.cursor_row = 0;
  return Status::kSuccess;
}

Status TextConsole::SetCursorPosition(uint64_t column, uint64_t row) {
  // Compared as 64-bit values before narrowing, so a huge column cannot wrap into range. Put
  // indexes cells_ with the cursor unchecked and relies on this.
  if (column >= static_cast<uint64_t>(columns_) || row >= static_cast<uint64_t>(rows_)) return Status::kUnsupported;
  mode_.cursor_column = static_cast<int32_t>(column);
  mode_.cursor_row = static_cast<int32_t>(row);
  return Status::kSuccess;
}

Status TextConsole::EnableCursor(bool visible) {
  mode_.cursor_visible = visible;
  return Status::kSuccess;
}

Status TextConsole::TestString(const efi::Char16* text) {
  if (text == nullptr) return Status::kInvalidParameter;
  for (const efi::Char16* c = text; *c != 0; ++c) {
    if (*c != kBackspace && *c != kLineFeed && *c != kCarriageReturn && Hii::GlyphWidth(*c) == 0) {
      return Status::kUnsupported;
    }
  }
  return Status::kSuccess;
}

void TextConsole::Scroll() {
  // The ranges overlap, which std::move permits because the destination starts before the source.
  // The cursor is left alone; Put keeps it on the last row.
  std::move(cells_.begin() + columns_, cells_.end(), cells_.begin());
  std::fill(cells_.end() - columns_, cells_.end(), Cell{u' ', static_cast<uint8_t>(mode_.attribute)});
}

void TextConsole::Put(char16_t c) {
  switch (c) {
    case kCarriageReturn:
      mode_.cursor_column = 0;
      return;
    // Keeps the column, so a new line needs a carriage return as well.
    case kLineFeed:
      if (mode_.cursor_row == rows_ - 1) {
        Scroll();
      } else {
        ++mode_.cursor_row;
      }
      return;
    // Steps back and blanks the cell it lands on. With 80 columns, column 0 of row 3 goes to
    // column 79 of row 2; at the top left the cursor stays and that cell is blanked.
    case kBackspace:
      if (mode_.cursor_column > 0) {
        --mode_.cursor_column;
      } else if (mode_.cursor_row > 0) {
        --mode_.cursor_row;
        mode_.cursor_column = columns_ - 1;
      }
      cells_[static_cast<size_t>(mode_.cursor_row) * columns_ + mode_.cursor_column] =
          Cell{u' ', static_cast<uint8_t>(mode_.attribute)};
      return;
    default:
      break;
  }
  cells_[static_cast<size_t>(mode_.cursor_row) * columns_ + mode_.cursor_column] =
      Cell{c, static_cast<uint8_t>(mode_.attribute)};
  // Wraps at once, not at the next character: 80 characters followed by CR LF in mode 0 leave an
  // empty row below them.
  if (++mode_.cursor_column == columns_) {
    // The cursor moves to the next line, and past the last one the screen scrolls up.
    mode_.cursor_column = 0;
    if (mode_.cursor_row == rows_ - 1) {
      Scroll();
    } else {
      ++mode_.cursor_row;
    }
  }
}

Status TextConsole::OutputString(const efi::Char16* text) {
  if (text == nullptr) return Status::kInvalidParameter;
  bool unknown = false;
  for (const efi::Char16* c = text; *c != 0; ++c) {
    // A character without a glyph is still recorded and drawn; it only turns the result into a
    // warning.
    if (*c != kBackspace && *c != kLineFeed && *c != kCarriageReturn && Hii::GlyphWidth(*c) == 0) unknown = true;
    transcript_.push_back(*c);
    Put(*c);
  }
  return unknown ? Status::kWarnUnknownGlyph : Status::kSuccess;
}

std::u16string TextConsole::Row(int row) const {
  std::u16string text;
  for (int column = 0; column < columns_; ++column) text.push_back(At(column, row).c);
  // For a blank row the search returns npos, and npos + 1 is 0, so the whole string is erased.
  text.erase(text.find_last_not_of(u' ') + 1);
  return text;
}

std::u16string TextConsole::Screen() const {
  std::u16string text;
  for (int row = 0; row < rows_; ++row) {
    if (row != 0) text.push_back(u'\n');
    text += Row(row);
  }
  text.erase(text.find_last_not_of(u'\n') + 1);
  return text;
}

}  // namespace kova::test
