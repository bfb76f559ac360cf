#pragma once
// The two setup passwords. They live in one listed variable, the password record (variable 5):
//   0-39 the first password, 40-79 the second (each up to 20 UTF-16 characters, encoded; all zero = none),
//   80 the quiet-boot flag.
// Every password is encoded before it is stored or compared, through a hook that a board may replace. The default
// encoding is a one-way digest of the upper-cased text, so passwords are not case-sensitive and never stored in
// the clear.

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/bytes.h"
#include "engine/tables/engine_tables.h"

namespace kova::engine {

struct PasswordRecord {
  static constexpr size_t kSize = 81;
  static constexpr size_t kFieldBytes = 40;
  static constexpr size_t kFirstOffset = 0;
  static constexpr size_t kSecondOffset = 40;
  static constexpr size_t kQuietBootOffset = 80;
};

inline constexpr uint8_t kFirstPasswordInstalled = 0x01;
inline constexpr uint8_t kSecondPasswordInstalled = 0x02;

// The cached record when it is whole, else the stored one.
Bytes ReadPasswordVariable();
// Bit 0: the first password is set, bit 1: the second; 0 when the record is not exactly 81 bytes.
uint8_t GetPasswordInstalledBits();

// a-z become A-Z.
void UpperCaseAsciiLetters(std::span<char16_t> text);
// The default encoding, in place over the whole buffer: an empty text stays all zero; any other becomes the
// SHA-256 digest of its upper-cased characters (zero-filled after the digest), whose first character is never 0.
void EncodePasswordDefault(MutableByteView password);
// A fresh buffer of `byte_length` bytes: the text zero-padded (cut to the length), encoded through the hook unless
// it is empty.
Bytes EncodePasswordCopy(std::u16string_view password, size_t byte_length);

// Whether the password question's stored value starts with a character.
bool ControlHasValue(const ControlRecord& control);
// Whether the typed text, prepared as a stored password is, equals the stored value. A text longer than the
// question allows never matches.
bool PasswordMatchesStored(const ControlRecord& control, std::u16string_view typed);

// Repairs a password record shorter than 81 bytes at POST: parses the forms, builds the defaults and the cache and
// writes the record at its full size.
Status EnsurePasswordVariable();

}  // namespace kova::engine
