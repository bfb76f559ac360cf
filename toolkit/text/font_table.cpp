/*
 * Holds the one table of typefaces and chooses among them, by id for a whole text or by glyph for
 * a single code point. Both ways can end at the built-in typeface, which is loaded on first need.
 */
#include "toolkit/text/font_table.h"

#include "SkPaint.h"
#include "SkStream.h"
#include "toolkit/core/ref.h"
#include "toolkit/files/file_stream.h"

namespace kova::toolkit {
namespace {
constinit Singleton<CFontTable> Table;

bool HasGlyph(const sk_sp<SkTypeface>& typeface, char32_t code_point) {
  if (!typeface) return false;
  SkPaint paint;
  paint.setTypeface(typeface);
  paint.setTextEncoding(SkPaint::kUTF32_TextEncoding);
  return paint.containsText(&code_point, sizeof(code_point));
}
}  // namespace

CFontTable& GetFontTable() { return Table.Get(); }

void CFontTable::Add(const efi::Guid& id, sk_sp<SkTypeface> typeface) {
  // Null typefaces are dropped, so lookups can return an entry without testing it.
  if (typeface) entries_.push_back({id, std::move(typeface)});
}

sk_sp<SkTypeface> CFontTable::BuiltIn() const {
  // The flag is set before the attempt, so a failed load is not repeated until SetBuiltIn clears
  // it.
  if (!built_in_ && !built_in_tried_) {
    built_in_tried_ = true;
    // A built-in file's bytes live as long as the driver, as the typeface needs.
    if (std::unique_ptr<CFileStream> file = CFileStream::Open(kBuiltInFontName)) {
      built_in_ = TypefaceFromMemory(file->memory().data(), file->memory().size());
    }
  }
  return built_in_;
}

sk_sp<SkTypeface> CFontTable::Find(const efi::Guid* id) const {
  if (entries_.empty()) return BuiltIn();
  if (id != nullptr) {
    // If two entries share an id, the one added first wins.
    for (const Entry& e : entries_) {
      if (e.id == *id) return e.typeface;
    }
  }
  return entries_.front().typeface;
}

sk_sp<SkTypeface> CFontTable::ForCodePoint(const sk_sp<SkTypeface>& preferred, char32_t code_point) const {
  // Code points below 0x80 skip the glyph test and stay with the preferred typeface, even a null
  // one.
  if (code_point < 0x80 || HasGlyph(preferred, code_point)) return preferred;
  for (const Entry& e : entries_) {
    if (e.typeface != preferred && HasGlyph(e.typeface, code_point)) return e.typeface;
  }
  if (const sk_sp<SkTypeface> built_in = BuiltIn(); built_in != preferred && HasGlyph(built_in, code_point)) {
    return built_in;
  }
  return preferred;
}

sk_sp<SkTypeface> TypefaceFromMemory(const void* data, size_t size) {
  if (data == nullptr || size == 0) return nullptr;
  // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): the typeface owns the stream, and frees a refused one
  return sk_sp<SkTypeface>(SkTypeface::CreateFromStream(new SkMemoryStream(data, size, false)));
}

}  // namespace kova::toolkit
