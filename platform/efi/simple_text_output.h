#pragma once
// The text console: strings at a cursor, colours and text modes.

#include "platform/efi/base.h"

namespace kova::efi {

struct SimpleTextOutputMode {
  int32_t max_mode;
  int32_t mode;
  int32_t attribute;
  int32_t cursor_column;
  int32_t cursor_row;
  bool cursor_visible;
};
static_assert(sizeof(SimpleTextOutputMode) == 24 && offsetof(SimpleTextOutputMode, cursor_visible) == 20);

struct SimpleTextOutputProtocol {
  static constexpr Guid kGuid = {0x387477C2, 0x69C7, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

  Status(EFIAPI* reset)(SimpleTextOutputProtocol* self, bool extended_verification);
  Status(EFIAPI* output_string)(SimpleTextOutputProtocol* self, const Char16* string);
  Status(EFIAPI* test_string)(SimpleTextOutputProtocol* self, const Char16* string);
  Status(EFIAPI* query_mode)(SimpleTextOutputProtocol* self, uint64_t mode_number, uint64_t* columns, uint64_t* rows);
  Status(EFIAPI* set_mode)(SimpleTextOutputProtocol* self, uint64_t mode_number);
  Status(EFIAPI* set_attribute)(SimpleTextOutputProtocol* self, uint64_t attribute);
  Status(EFIAPI* clear_screen)(SimpleTextOutputProtocol* self);
  Status(EFIAPI* set_cursor_position)(SimpleTextOutputProtocol* self, uint64_t column, uint64_t row);
  Status(EFIAPI* enable_cursor)(SimpleTextOutputProtocol* self, bool visible);
  SimpleTextOutputMode* mode;
};
static_assert(offsetof(SimpleTextOutputProtocol, mode) == 72);
static_assert(sizeof(SimpleTextOutputProtocol) == 80);

// Text attributes: a foreground colour in the low nibble, a background colour (the first eight) in the next.
namespace text {
inline constexpr uint8_t kBlack = 0x00;
inline constexpr uint8_t kBlue = 0x01;
inline constexpr uint8_t kGreen = 0x02;
inline constexpr uint8_t kCyan = 0x03;
inline constexpr uint8_t kRed = 0x04;
inline constexpr uint8_t kMagenta = 0x05;
inline constexpr uint8_t kBrown = 0x06;
inline constexpr uint8_t kLightGray = 0x07;
inline constexpr uint8_t kBright = 0x08;
inline constexpr uint8_t kDarkGray = 0x08;
inline constexpr uint8_t kLightBlue = 0x09;
inline constexpr uint8_t kLightGreen = 0x0A;
inline constexpr uint8_t kLightCyan = 0x0B;
inline constexpr uint8_t kLightRed = 0x0C;
inline constexpr uint8_t kLightMagenta = 0x0D;
inline constexpr uint8_t kYellow = 0x0E;
inline constexpr uint8_t kWhite = 0x0F;

constexpr uint64_t Attribute(uint8_t foreground, uint8_t background) {
  return static_cast<uint64_t>(foreground & 0x0F) | static_cast<uint64_t>(background & 0x07) << 4;
}
}  // namespace text

}  // namespace kova::efi
