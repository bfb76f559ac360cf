#pragma once
// The common shapes of HII data: package lists and package headers, the string package header and its block types,
// the simple-font package, the IFR opcode header and the value types that form callbacks exchange. The IFR opcodes
// themselves belong to the forms engine.

#include "platform/efi/base.h"

namespace kova::efi {

using HiiHandle = void*;
using StringId = uint16_t;
using ImageId = uint16_t;
using QuestionId = uint16_t;
using FormId = uint16_t;
using VarStoreId = uint16_t;
using DefaultId = uint16_t;
using AnimationId = uint16_t;

// The image's own package list, found on its image handle when the image carries one as a resource.
struct HiiPackageListProtocol {
  static constexpr Guid kGuid = {0x6A1EE763, 0xD47A, 0x43B4, {0xAA, 0xBE, 0xEF, 0x1D, 0xE2, 0xAB, 0x56, 0xFC}};
};

// A package list: this header, then packages up to package_length (header included), the last of type kEnd.
struct HiiPackageListHeader {
  Guid package_list_guid;
  uint32_t package_length;
};
static_assert(sizeof(HiiPackageListHeader) == 20);

namespace hii_package {
inline constexpr uint8_t kTypeAll = 0x00;
inline constexpr uint8_t kGuid = 0x01;
inline constexpr uint8_t kForms = 0x02;
inline constexpr uint8_t kStrings = 0x04;
inline constexpr uint8_t kFonts = 0x05;
inline constexpr uint8_t kImages = 0x06;
inline constexpr uint8_t kSimpleFonts = 0x07;
inline constexpr uint8_t kDevicePath = 0x08;
inline constexpr uint8_t kKeyboardLayout = 0x09;
inline constexpr uint8_t kAnimations = 0x0A;
inline constexpr uint8_t kEnd = 0xDF;
inline constexpr uint8_t kTypeSystemBegin = 0xE0;
inline constexpr uint8_t kTypeSystemEnd = 0xFF;
}  // namespace hii_package

// A package header: a 24-bit length (header included) and a type.
struct HiiPackageHeader {
  uint8_t length[3];
  uint8_t type;

  constexpr uint32_t Length() const {
    return static_cast<uint32_t>(length[0]) | static_cast<uint32_t>(length[1]) << 8 |
           static_cast<uint32_t>(length[2]) << 16;
  }
  static constexpr HiiPackageHeader Make(uint32_t length, uint8_t type) {
    return {{static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length >> 16)},
            type};
  }
};
static_assert(sizeof(HiiPackageHeader) == 4 && alignof(HiiPackageHeader) == 1);

#pragma pack(push, 1)

struct HiiGuidPackageHeader {
  HiiPackageHeader header;
  Guid guid;
};
static_assert(sizeof(HiiGuidPackageHeader) == 20);

// The header of a string package; the language code (ASCII, zero-ended) follows at `language`, and the string
// blocks start at string_info_offset.
struct HiiStringPackageHeader {
  HiiPackageHeader header;
  uint32_t header_size;
  uint32_t string_info_offset;
  Char16 language_window[16];
  StringId language_name;
};
static_assert(sizeof(HiiStringPackageHeader) == 46);

// String block types; every block starts with its type byte.
namespace string_block {
inline constexpr uint8_t kEnd = 0x00;
inline constexpr uint8_t kStringScsu = 0x10;
inline constexpr uint8_t kStringScsuFont = 0x11;
inline constexpr uint8_t kStringsScsu = 0x12;
inline constexpr uint8_t kStringsScsuFont = 0x13;
inline constexpr uint8_t kStringUcs2 = 0x14;
inline constexpr uint8_t kStringUcs2Font = 0x15;
inline constexpr uint8_t kStringsUcs2 = 0x16;
inline constexpr uint8_t kStringsUcs2Font = 0x17;
inline constexpr uint8_t kDuplicate = 0x20;
inline constexpr uint8_t kSkip2 = 0x21;
inline constexpr uint8_t kSkip1 = 0x22;
inline constexpr uint8_t kExt1 = 0x30;
inline constexpr uint8_t kExt2 = 0x31;
inline constexpr uint8_t kExt4 = 0x32;
inline constexpr uint8_t kFont = 0x40;
}  // namespace string_block

// Followed by the narrow glyphs, then the wide ones.
struct HiiSimpleFontPackageHeader {
  HiiPackageHeader header;
  uint16_t number_of_narrow_glyphs;
  uint16_t number_of_wide_glyphs;
};
static_assert(sizeof(HiiSimpleFontPackageHeader) == 8);

inline constexpr uint8_t kGlyphNonSpacing = 0x01;
inline constexpr uint8_t kGlyphWide = 0x02;
inline constexpr int kGlyphHeight = 19;

// An 8 x 19 glyph, one byte a row, the leftmost pixel in the top bit.
struct NarrowGlyph {
  Char16 unicode_weight;
  uint8_t attributes;
  uint8_t glyph_col1[kGlyphHeight];
};
static_assert(sizeof(NarrowGlyph) == 22);

struct WideGlyph {
  Char16 unicode_weight;
  uint8_t attributes;
  uint8_t glyph_col1[kGlyphHeight];
  uint8_t glyph_col2[kGlyphHeight];
  uint8_t pad[3];
};
static_assert(sizeof(WideGlyph) == 44);

// The header of every IFR opcode: the opcode, then a 7-bit length (header included) and the scope bit, which opens
// a scope that a later end opcode closes.
struct IfrOpHeader {
  uint8_t op_code;
  uint8_t length_and_scope;

  constexpr uint8_t Length() const { return length_and_scope & 0x7F; }
  constexpr bool Scope() const { return (length_and_scope & 0x80) != 0; }
  static constexpr IfrOpHeader Make(uint8_t op_code, uint8_t length, bool scope) {
    return {op_code, static_cast<uint8_t>((length & 0x7F) | (scope ? 0x80 : 0))};
  }
};
static_assert(sizeof(IfrOpHeader) == 2);

// IFR value types, as in the type field of one-of options, defaults and callbacks.
namespace ifr_type {
inline constexpr uint8_t kNumSize8 = 0x00;
inline constexpr uint8_t kNumSize16 = 0x01;
inline constexpr uint8_t kNumSize32 = 0x02;
inline constexpr uint8_t kNumSize64 = 0x03;
inline constexpr uint8_t kBoolean = 0x04;
inline constexpr uint8_t kTime = 0x05;
inline constexpr uint8_t kDate = 0x06;
inline constexpr uint8_t kString = 0x07;
inline constexpr uint8_t kOther = 0x08;
inline constexpr uint8_t kUndefined = 0x09;
inline constexpr uint8_t kAction = 0x0A;
inline constexpr uint8_t kBuffer = 0x0B;
inline constexpr uint8_t kRef = 0x0C;
}  // namespace ifr_type

struct HiiTime {
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
};
static_assert(sizeof(HiiTime) == 3);

struct HiiDate {
  uint16_t year;
  uint8_t month;
  uint8_t day;
};
static_assert(sizeof(HiiDate) == 4);

struct HiiRef {
  QuestionId question_id;
  FormId form_id;
  Guid formset_guid;
  StringId device_path;
};
static_assert(sizeof(HiiRef) == 22);

// A question's value as opcodes hold it and callbacks pass it; a buffer value runs past the union's end.
union IfrTypeValue {
  uint8_t u8;
  uint16_t u16;
  uint32_t u32;
  uint64_t u64;
  bool b;
  HiiTime time;
  HiiDate date;
  StringId string;
  HiiRef ref;
  uint8_t buffer[1];
};
static_assert(sizeof(IfrTypeValue) == 22);

#pragma pack(pop)

}  // namespace kova::efi
