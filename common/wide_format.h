#pragma once
// The wide-character formatter behind every run-time text of the engine and the POST screen.
//
// A conversion is "%", an optional "0" (pad with zeros), a width (digits, or "*" for the next argument), an optional
// "l" (64 bits) and a letter: s (wide text), S and a (ASCII text), c (character), g and G (GUID, lower or upper
// case), r (status name), d and i (signed decimal), x and X (hexadecimal). The width pads numbers only, with the pad
// before a minus sign ("%05d" of -42 is "00-42"). "%%" writes "%"; any other letter is written as it stands and takes
// no argument. Arguments are typed, so a conversion that meets the wrong kind of argument prints it as empty or 0.

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/status.h"

namespace kova {

// Anything laid out as a GUID: a 32-bit, two 16-bit and eight 8-bit fields.
template <typename T>
concept GuidLike = sizeof(T) == 16 && requires(const T& guid) {
  { guid.data1 } -> std::convertible_to<uint32_t>;
  { guid.data2 } -> std::convertible_to<uint16_t>;
  { guid.data3 } -> std::convertible_to<uint16_t>;
  guid.data4[7];
};

class FormatArg {
 public:
  enum class Kind : uint8_t { kInteger, kWideText, kAsciiText, kGuid, kNone };

  template <std::integral T>
  constexpr FormatArg(T value)  // NOLINT(google-explicit-constructor): arguments convert in place
      : kind_(Kind::kInteger),
        integer_(
            static_cast<uint64_t>(static_cast<std::conditional_t<std::is_signed_v<T>, int64_t, uint64_t>>(value))) {}
  constexpr FormatArg(Status status) : kind_(Kind::kInteger), integer_(ToRaw(status)) {}    // NOLINT
  constexpr FormatArg(std::u16string_view text) : kind_(Kind::kWideText), wide_(text) {}    // NOLINT
  constexpr FormatArg(const std::u16string& text) : kind_(Kind::kWideText), wide_(text) {}  // NOLINT
  constexpr FormatArg(const char16_t* text)                                                 // NOLINT
      : kind_(text ? Kind::kWideText : Kind::kNone), wide_(text ? std::u16string_view(text) : std::u16string_view()) {}
  constexpr FormatArg(std::string_view text) : kind_(Kind::kAsciiText), ascii_(text) {}    // NOLINT
  constexpr FormatArg(const std::string& text) : kind_(Kind::kAsciiText), ascii_(text) {}  // NOLINT
  constexpr FormatArg(const char* text)                                                    // NOLINT
      : kind_(text ? Kind::kAsciiText : Kind::kNone), ascii_(text ? std::string_view(text) : std::string_view()) {}
  template <GuidLike G>
  FormatArg(const G* guid) : kind_(guid ? Kind::kGuid : Kind::kNone) {  // NOLINT
    if (!guid) return;
    guid_.data1 = guid->data1;
    guid_.data2 = guid->data2;
    guid_.data3 = guid->data3;
    for (int i = 0; i < 8; ++i) guid_.data4[i] = guid->data4[i];
  }

  Kind kind() const { return kind_; }
  uint64_t integer() const { return kind_ == Kind::kInteger ? integer_ : 0; }
  std::u16string_view wide_text() const { return kind_ == Kind::kWideText ? wide_ : std::u16string_view(); }
  std::string_view ascii_text() const { return kind_ == Kind::kAsciiText ? ascii_ : std::string_view(); }

  struct GuidFields {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
  };
  const GuidFields& guid() const { return guid_; }

 private:
  Kind kind_;
  uint64_t integer_ = 0;
  std::u16string_view wide_;
  std::string_view ascii_;
  GuidFields guid_;
};

// Formats into `buffer`, whose size counts characters including the terminator; text beyond it is cut and the
// result always ends with a terminator. Returns the characters written without the terminator, or -1 when there is
// no buffer or no format. The format ends at its end or at a NUL character.
int FormatWide(std::span<char16_t> buffer, std::u16string_view format, std::span<const FormatArg> args);

// The same without a limit.
std::u16string FormatWide(std::u16string_view format, std::span<const FormatArg> args);

template <typename... Args>
int UnicodeSPrint(std::span<char16_t> buffer, std::u16string_view format, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
  return FormatWide(buffer, format, std::span<const FormatArg>(list, sizeof...(Args)));
}

template <typename... Args>
std::u16string Sprintf(std::u16string_view format, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
  return FormatWide(format, std::span<const FormatArg>(list, sizeof...(Args)));
}

}  // namespace kova
