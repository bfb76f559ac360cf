#pragma once
// Configuration strings as text: the routing header of a variable (GUID, NAME, PATH), the OFFSET/WIDTH/VALUE parts
// of requests and answers, and the two hex encodings of values. Pure functions; nothing here calls the firmware.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/status.h"

namespace kova {

// "GUID=<32 lower-case digits, bytes in stored order>&NAME=<4 lower-case digits a character>&PATH=<2 digits a
// byte of the device path>".
std::u16string BuildConfigHeader(ByteView guid_bytes, std::u16string_view name, ByteView device_path);
template <typename G>
requires(sizeof(G) == 16 && std::is_trivially_copyable_v<G>) std::u16string
    BuildConfigHeader(const G& guid, std::u16string_view name, ByteView device_path) {
  return BuildConfigHeader(BytesOf(guid), name, device_path);
}

// The value of a hex digit of either case; -1 for any other character.
int HexDigitValue(char16_t c);

// The hex number at `position`, up to the next '&' or the end, with `position` moved past it; empty when it has no
// digit, holds another character or needs more than 64 bits.
std::optional<uint64_t> ReadConfigNumber(std::u16string_view text, size_t& position);

// Whether `key` stands at `position`; moves `position` past it when it does.
bool TakeConfigKey(std::u16string_view text, size_t& position, std::u16string_view key);

// Appends "&OFFSET=<hex>&WIDTH=<hex>", lower case without leading zeros.
void AppendOffsetWidth(std::u16string& text, uint64_t offset, uint64_t width);

// GUID= at the start, then &NAME= and &PATH= in this order, and for a buffer store &OFFSET=, &WIDTH= and &VALUE=
// after them; EFI_NOT_FOUND otherwise.
Status ValidateConfigString(std::u16string_view text, bool name_value);

// The hex digits at the start of the text (up to the first other character), in number order: the last digit is
// the low nibble of byte 0. (digits + 1) / 2 bytes.
Bytes DecodeHexToBuffer(std::u16string_view digits);

// A name/value value as a driver writes it: up to 8 bytes a number, wider ones 4 digits a character (the
// character's code as a number), zero-filled to at least `width` bytes.
Bytes DecodeHexValue(std::u16string_view digits, size_t width);

// The bytes as one number in upper-case hex, last byte first (2 digits a byte).
std::u16string EncodeHexNumber(ByteView data);

// Removes every "&VALUE=" section up to the next '&' or the end, which turns a response into a request.
void StripConfigValues(std::u16string& text);

// The text after the first occurrence of `key`, up to the next '&' or the end; empty when the key is absent.
std::optional<std::u16string_view> ConfigValueAfter(std::u16string_view text, std::u16string_view key);

// The GUID and the NAME of a routing header, read by position: "GUID=" and 32 digits, '&', "NAME=" and up to 79
// groups of four digits. `end` is where the name stops.
struct HeaderNames {
  std::array<uint8_t, 16> guid_bytes{};
  template <typename G>
  G guid() const {
    return LoadUnaligned<G>(guid_bytes.data());
  }
  std::u16string name;
  size_t end = 0;
};
std::optional<HeaderNames> ParseHeaderNames(std::u16string_view text);

// The PATH part decoded (2 digits a byte, in written order), up to the next '&'.
std::optional<Bytes> ParsePathPart(std::u16string_view text);

}  // namespace kova
