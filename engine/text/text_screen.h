#pragma once
// The text screen: an image of the console in memory that the POST side and the engine's text objects draw into,
// sent to the console only where it changed. A live copy takes the drawing; a shadow copy holds what the console
// shows, so that a flush writes only the rows and runs that differ.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/colour_escape.h"
#include "common/status.h"
#include "platform/efi/simple_text_output.h"
#include "platform/pool.h"

namespace kova::engine {

inline constexpr int kScreenCells = 3100;  // 100 columns by 31 rows, whatever the column count in use
inline constexpr int kWantedColumns = 100;
inline constexpr int kWantedRows = 31;
inline constexpr int kFallbackColumns = 80;
inline constexpr int kFallbackRows = 24;
inline constexpr uint8_t kDefaultAttribute = 0x07;
inline constexpr uint8_t kCellAttribute = 0x0F;

// The image of the screen. Cells are numbered row x (columns in use) + column.
struct TextScreenBuffer {
  char signature[4];
  uint8_t attributes[kScreenCells];
  char16_t characters[kScreenCells];
};
static_assert(sizeof(TextScreenBuffer) == 9304);

inline constexpr char kLiveSignature[4] = {'S', 'A', 'C', 'T'};
inline constexpr char kSavedSignature[4] = {'S', 'S', 'A', 'V'};

// The POST message window and its cursor.
struct PostMessageArea {
  int top = 0;
  int left = 0;
  int bottom = kWantedRows;
  int right = kWantedColumns;
  int cursor_row = 0;
  int cursor_column = 0;
  uint8_t attribute = kDefaultAttribute;
  bool text_screen_ready = false;
};

enum class Alignment { kCentre = 0, kLeft = 1, kRight = 2 };
enum class MessageMode { kPlain = 0, kMessage = 1 };

class TextScreen {
 public:
  // Allocates both copies (replacing older ones); the shadow starts zeroed, the live copy blank.
  Status Init();
  bool ready() const { return !live_.empty(); }
  // Frees both copies; the driver does so when it unloads.
  void Release() {
    live_.Reset();
    shadow_.Reset();
  }

  // Blank live copy: attribute 7, spaces.
  void Reset();
  // Blanks the live copy and the console, and forgets what the console showed.
  void ClearTextScreen();
  // Forgets what the console shows (someone else wrote to it), so that the next flush writes every row.
  void ForgetConsole();
  // A copy of the live image for a later restore; none when out of memory.
  std::optional<PoolBuffer> Save() const;
  // Puts a saved image back and redraws every row. A copy that is not a saved image is left alone.
  void Restore(PoolBuffer saved);
  // Sends the dirty rows to the console. The console's bottom-right cell is never written: the console scrolls.
  void Flush();
  void SelectTextMode();
  void NarrowTo(int new_columns);
  void ClearGraphicsScreen();

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  void SetGeometry(int columns, int rows);

  void MarkDirty(int first_row, int last_row);
  void MarkAllDirty() { MarkDirty(0, rows_ - 1); }

  void PutString(int column, int row, std::u16string_view text, uint8_t attribute);
  void PutAlignedString(int start, int end, int row, Alignment alignment, std::u16string_view text, uint8_t attribute);
  void PutCell(char16_t character, int cell);
  void DrawLines(int column, int row, int width, int max_lines, std::u16string_view text, uint8_t attribute);
  void DrawBoxFrame(int column, int row, int width, int height);
  void DrawBox(int column, int row, int width, int height, uint8_t attribute, bool frame, bool shadow);
  void FillArea(int column, int row, int width, int height, uint8_t attribute);

  PostMessageArea& message_area() { return area_; }
  Status WritePostMessage(std::u16string_view text, MessageMode mode);
  void ScrollPostMessageArea();
  void ReservePostTopRows(int rows);

  // Read access for the boxes that save what lies under them, and for tests.
  const TextScreenBuffer& live() const { return *Live(); }
  char16_t CharacterAt(int column, int row) const;
  uint8_t AttributeAt(int column, int row) const;

 private:
  TextScreenBuffer* Live() const { return reinterpret_cast<TextScreenBuffer*>(const_cast<uint8_t*>(live_.data())); }
  TextScreenBuffer* Shadow() const { return reinterpret_cast<TextScreenBuffer*>(const_cast<uint8_t*>(shadow_.data())); }
  int CellOf(int column, int row) const { return row * columns_ + column; }
  void FlushRow(efi::SimpleTextOutputProtocol* console, int row, char16_t* line);
  void WriteRowsByCell(efi::SimpleTextOutputProtocol* console, int first, int last);
  void WriteRun(efi::SimpleTextOutputProtocol* console, int row, int from, int to, char16_t* line);

  PoolBuffer live_;
  PoolBuffer shadow_;
  int columns_ = kWantedColumns;
  int rows_ = kWantedRows;
  std::optional<int> dirty_first_;
  std::optional<int> dirty_last_;
  PostMessageArea area_;
  // Where the console's cursor stands after our last write; none when unknown.
  std::optional<int> console_cell_;
  std::optional<uint8_t> console_attribute_;
};

// The driver's one text screen.
TextScreen& GetTextScreen();

// Display widths in cells, from the firmware's font.
int DisplayWidth(std::u16string_view text);
bool IsWideGlyph(char16_t character);
// The number of leading characters of the text whose display width fits the width.
size_t FitStringToWidth(std::u16string_view text, int width);

// The text broken into lines of at most `width` cells, separated by LF; at least one character goes on each line.
// Every line after the first starts with the colour escape seen last before it.
std::u16string SplitToLines(std::u16string_view text, int width, uint16_t* line_count);

// The last colour escape in the text (empty when none).
std::u16string RememberColorEscape(std::u16string_view text);

// The attribute after the escape: intensity, then foreground and background, each kept when absent.
uint8_t ApplyColourEscape(uint8_t attribute, const ColourEscape& escape);

}  // namespace kova::engine
