#pragma once
// Simple Text Output over a grid of cells that tests read. The modes are OVMF's over its 1280 x 800 display:
// 0 = 80 x 25, 2 = 100 x 31, 3 = 128 x 40, 4 = 160 x 42, and mode 1 is absent. Writing the bottom-right cell
// scrolls, as on the firmware's console. Each character takes one cell.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/efi/simple_text_output.h"

namespace kova::test {

class TextConsole {
 public:
  struct Cell {
    char16_t c = u' ';
    uint8_t attribute = 0x07;
  };

  TextConsole();
  TextConsole(const TextConsole&) = delete;
  TextConsole& operator=(const TextConsole&) = delete;

  efi::SimpleTextOutputProtocol* protocol() { return &protocol_; }

  // The protocol's operations.
  Status Reset();
  Status OutputString(const efi::Char16* text);
  Status TestString(const efi::Char16* text);
  Status QueryMode(uint64_t mode, uint64_t* columns, uint64_t* rows);
  Status SetMode(uint64_t mode);
  Status SetAttribute(uint64_t attribute);
  Status ClearScreen();
  Status SetCursorPosition(uint64_t column, uint64_t row);
  Status EnableCursor(bool visible);

  // For tests.
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  const Cell& At(int column, int row) const { return cells_[static_cast<size_t>(row) * columns_ + column]; }
  // A row's characters, trailing blanks removed.
  std::u16string Row(int row) const;
  // Every row, joined by line feeds, trailing blank rows removed.
  std::u16string Screen() const;
  int cursor_column() const { return mode_.cursor_column; }
  int cursor_row() const { return mode_.cursor_row; }
  // Everything written, in order, as the serial mirror of the console would show it (without escape codes).
  const std::u16string& transcript() const { return transcript_; }

 private:
  void Scroll();
  void Put(char16_t c);

  efi::SimpleTextOutputProtocol protocol_{};
  efi::SimpleTextOutputMode mode_{};
  int columns_ = 80;
  int rows_ = 25;
  std::vector<Cell> cells_;
  std::u16string transcript_;
};

}  // namespace kova::test
