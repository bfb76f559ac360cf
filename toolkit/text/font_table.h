#pragma once
// The typefaces that text draws with, filled by the setup's font loader: the first is the default, a glyph that a
// font lacks is taken from the next font that has it, and an empty table falls back to the built-in typeface.

#include <vector>

#include "SkRefCnt.h"
#include "SkTypeface.h"
#include "platform/efi/base.h"

namespace kova::toolkit {

class CFontTable {
 public:
  struct Entry {
    efi::Guid id;
    sk_sp<SkTypeface> typeface;
  };

  void Add(const efi::Guid& id, sk_sp<SkTypeface> typeface);
  void Clear() { entries_.clear(); }
  // The typeface that a text names by id: that entry, else the first, else the built-in one.
  sk_sp<SkTypeface> Find(const efi::Guid* id) const;
  // The typeface to draw one code point with: `preferred` when it has the glyph, else the first other font that has
  // it, else `preferred`.
  sk_sp<SkTypeface> ForCodePoint(const sk_sp<SkTypeface>& preferred, char32_t code_point) const;
  // A null typeface lets the next use look for the built-in file again.
  void SetBuiltIn(sk_sp<SkTypeface> typeface) {
    built_in_ = std::move(typeface);
    built_in_tried_ = false;
  }
  // The driver's own typeface: the one set, else the built-in file "DroidSans.ttf".
  sk_sp<SkTypeface> BuiltIn() const;
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
  mutable sk_sp<SkTypeface> built_in_;
  mutable bool built_in_tried_ = false;
};

// The name under which the driver carries its own TrueType font.
inline constexpr char kBuiltInFontName[] = "DroidSans.ttf";

CFontTable& GetFontTable();

// A typeface over font data that outlives it (a font built into the driver, or a file read once).
sk_sp<SkTypeface> TypefaceFromMemory(const void* data, size_t size);

}  // namespace kova::toolkit
