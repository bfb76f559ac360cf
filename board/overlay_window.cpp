#include "board/overlay_window.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "board/key_code_service.h"
#include "platform/protocol.h"

namespace kova::board {
namespace {

constexpr uint32_t kMargin = 8;
constexpr uint32_t kDisplayHeight = 28;
constexpr uint32_t kKeyWidth = 28;
constexpr uint32_t kKeyHeight = 24;
constexpr uint32_t kKeyGap = 4;
constexpr uint32_t kColumns = 5;
constexpr uint32_t kRows = 4;
constexpr uint32_t kKeysTop = kMargin + kDisplayHeight + kMargin;
constexpr uint32_t kGlyphScale = 3;
constexpr size_t kEntryCharacters = 12;
constexpr uint32_t kLeftButton = 0x01;
constexpr char16_t kBackspace = 0x0008;
// Enter commits the field, so that a number or a text can be given with the pointer alone.
constexpr char16_t kEnter = 0x000D;

// Where a new window appears: the lower right of a 1024 x 768 screen, clear of the help line.
constexpr uint32_t kDefaultTop = 500;
constexpr uint32_t kDefaultLeft = 836;

constexpr efi::BltPixel Colour(uint32_t rgb) {
  return {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb >> 16), 0};
}
constexpr efi::BltPixel kBackground = Colour(0x2B2C2D);
constexpr efi::BltPixel kDisplay = Colour(0x141515);
constexpr efi::BltPixel kKey = Colour(0x3A3B3C);
constexpr efi::BltPixel kLabel = Colour(0xFFFFFF);
constexpr efi::BltPixel kDimmed = Colour(0x6F7070);
constexpr efi::BltPixel kEntry = Colour(0xF2B700);

// The keys, row by row; 0 is no key.
constexpr char16_t kKeys[kRows][kColumns] = {
    {u'7', u'8', u'9', u'A', u'B'},
    {u'4', u'5', u'6', u'C', u'D'},
    {u'1', u'2', u'3', u'E', u'F'},
    {u'0', u'-', kBackspace, 0, kEnter},
};

// A 3 x 5 pixel font, one row of three bits each.
struct Glyph {
  char16_t character;
  uint8_t rows[5];
};
constexpr Glyph kGlyphs[] = {
    {u'0', {7, 5, 5, 5, 7}}, {u'1', {2, 6, 2, 2, 7}},       {u'2', {7, 1, 7, 4, 7}},   {u'3', {7, 1, 7, 1, 7}},
    {u'4', {5, 5, 7, 1, 1}}, {u'5', {7, 4, 7, 1, 7}},       {u'6', {7, 4, 7, 5, 7}},   {u'7', {7, 1, 1, 1, 1}},
    {u'8', {7, 5, 7, 5, 7}}, {u'9', {7, 5, 7, 1, 7}},       {u'A', {2, 5, 7, 5, 5}},   {u'B', {6, 5, 6, 5, 6}},
    {u'C', {3, 4, 4, 4, 3}}, {u'D', {6, 5, 5, 5, 6}},       {u'E', {7, 4, 6, 4, 7}},   {u'F', {7, 4, 6, 4, 4}},
    {u'-', {0, 0, 7, 0, 0}}, {kBackspace, {1, 2, 4, 2, 1}}, {kEnter, {1, 1, 5, 7, 4}},
};

struct Window {
  OverlayWindowProtocol protocol{};
  OverlayMode mode = OverlayMode::kReleased;
  uint32_t top = kDefaultTop;
  uint32_t left = kDefaultLeft;
  bool started = false;
  bool button_down = false;
  efi::GraphicsOutputProtocol* output = nullptr;
  std::u16string entry;
  std::vector<efi::BltPixel> pixels = std::vector<efi::BltPixel>(size_t{kOverlayWidth} * kOverlayHeight, kBackground);
  efi::Handle handle = nullptr;
};
std::unique_ptr<Window> Keypad;

bool IsKeyEnabled(char16_t key) {
  if (key == 0) return false;
  if (key == kEnter) return Keypad->mode != OverlayMode::kReleased;
  if (Keypad->mode == OverlayMode::kDecimal) return (key >= u'0' && key <= u'9') || key == u'-' || key == kBackspace;
  return Keypad->mode == OverlayMode::kText;
}

void Fill(uint32_t x, uint32_t y, uint32_t width, uint32_t height, efi::BltPixel colour) {
  for (uint32_t row = y; row < std::min(y + height, kOverlayHeight); ++row) {
    const auto start = static_cast<std::ptrdiff_t>(row) * kOverlayWidth + x;
    std::fill_n(Keypad->pixels.begin() + start, std::min(width, kOverlayWidth - x), colour);
  }
}

void DrawGlyph(char16_t character, uint32_t x, uint32_t y, efi::BltPixel colour) {
  const auto glyph = std::find_if(std::begin(kGlyphs), std::end(kGlyphs),
                                  [character](const Glyph& g) { return g.character == character; });
  if (glyph == std::end(kGlyphs)) return;
  for (uint32_t row = 0; row < 5; ++row) {
    for (uint32_t column = 0; column < 3; ++column) {
      if (glyph->rows[row] & (4 >> column)) {
        Fill(x + column * kGlyphScale, y + row * kGlyphScale, kGlyphScale, kGlyphScale, colour);
      }
    }
  }
}

void Draw() {
  std::fill(Keypad->pixels.begin(), Keypad->pixels.end(), kBackground);
  Fill(kMargin, kMargin, kOverlayWidth - 2 * kMargin, kDisplayHeight, kDisplay);
  // The entry, right-aligned as on a calculator. A text field may be a password (the setup shows both in the
  // text mode), so a text entry shows as dots: the field beside shows what it may.
  const uint32_t advance = 4 * kGlyphScale;
  uint32_t x = kOverlayWidth - kMargin - 6 - advance * static_cast<uint32_t>(Keypad->entry.size());
  for (const char16_t c : Keypad->entry) {
    if (Keypad->mode == OverlayMode::kDecimal) {
      DrawGlyph(c, x, kMargin + 7, kEntry);
    } else {
      Fill(x, kMargin + 7 + 2 * kGlyphScale, 3 * kGlyphScale, kGlyphScale, kEntry);
    }
    x += advance;
  }
  for (uint32_t row = 0; row < kRows; ++row) {
    for (uint32_t column = 0; column < kColumns; ++column) {
      const char16_t key = kKeys[row][column];
      if (key == 0) continue;
      const uint32_t kx = kMargin + column * (kKeyWidth + kKeyGap);
      const uint32_t ky = kKeysTop + row * (kKeyHeight + kKeyGap);
      Fill(kx, ky, kKeyWidth, kKeyHeight, kKey);
      const efi::BltPixel label = key == kEnter ? kEntry : kLabel;
      DrawGlyph(key, kx + (kKeyWidth - 3 * kGlyphScale) / 2, ky + (kKeyHeight - 5 * kGlyphScale) / 2,
                IsKeyEnabled(key) ? label : kDimmed);
    }
  }
}

void Show() {
  Draw();
  if (Keypad->output == nullptr || !Keypad->protocol.active) return;
  (void)Keypad->output->blt(Keypad->output, Keypad->pixels.data(), efi::BltOperation::kBufferToVideo, 0, 0,
                            Keypad->left, Keypad->top, kOverlayWidth, kOverlayHeight,
                            kOverlayWidth * sizeof(efi::BltPixel));
}

// The key under a point of the window, or 0.
char16_t KeyAt(int32_t x, int32_t y) {
  if (x < static_cast<int32_t>(kMargin) || y < static_cast<int32_t>(kKeysTop)) return 0;
  const uint32_t column = (x - kMargin) / (kKeyWidth + kKeyGap);
  const uint32_t row = (y - kKeysTop) / (kKeyHeight + kKeyGap);
  if (column >= kColumns || row >= kRows) return 0;
  if ((x - kMargin) % (kKeyWidth + kKeyGap) >= kKeyWidth || (y - kKeysTop) % (kKeyHeight + kKeyGap) >= kKeyHeight)
    return 0;
  return kKeys[row][column];
}

void Press(char16_t key) {
  if (!IsKeyEnabled(key)) return;
  if (key == kBackspace) {
    if (!Keypad->entry.empty()) Keypad->entry.pop_back();
  } else if (key == kEnter) {
    // The field took what was typed: the next entry starts afresh.
    Keypad->entry.clear();
  } else {
    if (Keypad->entry.size() == kEntryCharacters) Keypad->entry.erase(0, 1);
    Keypad->entry.push_back(key);
  }
  (void)TypeKey(key);
  Show();
}

Status EFIAPI Start() {
  if (!Keypad) return Status::kNotStarted;
  Keypad->started = true;
  Draw();
  return Status::kSuccess;
}

Status EFIAPI Activate() {
  if (!Keypad || !Keypad->started) return Status::kNotStarted;
  Keypad->protocol.active = 1;
  Show();
  return Status::kSuccess;
}

Status EFIAPI Deactivate() {
  if (!Keypad) return Status::kNotStarted;
  Keypad->protocol.active = 0;
  Keypad->button_down = false;
  return Status::kSuccess;
}

Status EFIAPI SetMode(OverlayMode mode) {
  if (!Keypad) return Status::kNotStarted;
  if (mode != Keypad->mode) Keypad->entry.clear();
  Keypad->mode = mode;
  Show();
  return Status::kSuccess;
}

Status EFIAPI GetSize(uint32_t* width, uint32_t* height) {
  if (width == nullptr || height == nullptr) return Status::kInvalidParameter;
  *width = kOverlayWidth;
  *height = kOverlayHeight;
  return Status::kSuccess;
}

Status EFIAPI Move(uint32_t, uint32_t top, uint32_t left) {
  if (!Keypad) return Status::kNotStarted;
  Keypad->top = top;
  Keypad->left = left;
  return Status::kSuccess;
}

Status EFIAPI GetPosition(uint32_t, uint32_t* top, uint32_t* left) {
  if (!Keypad || top == nullptr || left == nullptr) return Status::kInvalidParameter;
  *top = Keypad->top;
  *left = Keypad->left;
  return Status::kSuccess;
}

// The setup hands the pointer over for each position inside the window: a press of the left button types the key
// under it.
Status EFIAPI SetPointer(efi::PointerServiceProtocol* pointer) {
  if (!Keypad) return Status::kNotStarted;
  if (pointer == nullptr || pointer->get_position == nullptr || !Keypad->protocol.active) {
    Keypad->button_down = false;
    return Status::kSuccess;
  }
  int32_t x = 0, y = 0;
  uint32_t buttons = 0;
  if (IsError(pointer->get_position(pointer, &x, &y, &buttons))) {
    Keypad->button_down = false;
    return Status::kSuccess;
  }
  // The state query gives each button event in turn, so that a click whose press and release both came since the
  // setup's last pass still types its key; a pointer without one gives the buttons held.
  bool down = (buttons & kLeftButton) != 0;
  if (efi::PointerStateCode code = efi::PointerStateCode::kNone;
      pointer->get_state != nullptr && !IsError(pointer->get_state(pointer, &code))) {
    down = code == efi::PointerStateCode::kLeftButton;
  }
  if (down && !Keypad->button_down)
    Press(KeyAt(x - static_cast<int32_t>(Keypad->left), y - static_cast<int32_t>(Keypad->top)));
  Keypad->button_down = down;
  return Status::kSuccess;
}

Status EFIAPI Stop() {
  if (!Keypad) return Status::kNotStarted;
  Keypad->protocol.active = 0;
  Keypad->started = false;
  Keypad->output = nullptr;
  Keypad->entry.clear();
  return Status::kSuccess;
}

Status EFIAPI RegisterOutput(efi::GraphicsOutputProtocol* output, uint8_t enable) {
  if (!Keypad) return Status::kNotStarted;
  Keypad->output = enable ? output : nullptr;
  return Status::kSuccess;
}

Status EFIAPI CopyImage(efi::BltPixel* buffer) {
  if (!Keypad || buffer == nullptr) return Status::kInvalidParameter;
  std::copy(Keypad->pixels.begin(), Keypad->pixels.end(), buffer);
  return Status::kSuccess;
}

}  // namespace

Status InstallOverlayWindow() {
  if (Keypad) return Status::kAlreadyStarted;
  Keypad = std::make_unique<Window>();
  OverlayWindowProtocol& p = Keypad->protocol;
  p.start = Start;
  p.activate = Activate;
  p.deactivate = Deactivate;
  p.set_mode = SetMode;
  p.get_size = GetSize;
  p.move = Move;
  p.get_position = GetPosition;
  p.set_pointer = SetPointer;
  p.stop = Stop;
  p.register_output = RegisterOutput;
  p.copy_image = CopyImage;
  const Status status = InstallProtocol(&Keypad->handle, &p);
  if (IsError(status)) Keypad.reset();
  return status;
}

void UninstallOverlayWindow() {
  if (!Keypad) return;
  if (Keypad->handle) (void)UninstallProtocol(Keypad->handle, &Keypad->protocol);
  Keypad.reset();
}

OverlayWindowProtocol* OverlayWindow() { return Keypad ? &Keypad->protocol : nullptr; }

}  // namespace kova::board
