#include "tests/machine/probe/probe_frame.h"

#include <cstring>
#include <memory>

#include "SkBlurMaskFilter.h"
#include "SkCanvas.h"
#include "SkCodec.h"
#include "SkGradientShader.h"
#include "SkPaint.h"
#include "SkRRect.h"
#include "SkStream.h"
#include "SkTypeface.h"
#include "common/bytes.h"

extern "C" {
extern const uint8_t kova_probe_latin_font[], kova_probe_latin_font_end[];
extern const uint8_t kova_probe_cjk_font[], kova_probe_cjk_font_end[];
extern const uint8_t kova_probe_badge[], kova_probe_badge_end[];
}

namespace kova::test::probe {
namespace {

constexpr SkColor kBand = 0xFF2B2C2D;
constexpr SkColor kLabel = 0xFF9FA0A0;
constexpr SkColor kAccent = 0xFFF2B700;
constexpr SkColor kValue = 0xFFFFFFFF;

ByteView Asset(const uint8_t* start, const uint8_t* end) { return AsBytes(start, end - start); }

// The stream does not copy: the assets live as long as the image.
sk_sp<SkTypeface> LoadTypeface(ByteView font) {
  // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): the typeface owns the stream, and frees a refused one
  return sk_sp<SkTypeface>(SkTypeface::CreateFromStream(new SkMemoryStream(font.data(), font.size(), false)));
}

bool DecodePng(ByteView png, SkBitmap& out) {
  // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): the codec owns the stream, and frees a refused one
  std::unique_ptr<SkCodec> codec(SkCodec::NewFromStream(new SkMemoryStream(png.data(), png.size(), false)));
  if (!codec) return false;
  const SkImageInfo info = codec->getInfo().makeColorType(kN32_SkColorType).makeAlphaType(kPremul_SkAlphaType);
  if (!out.tryAllocPixels(info)) return false;
  return codec->getPixels(info, out.getPixels(), out.rowBytes()) == SkCodec::kSuccess;
}

void DrawText(SkCanvas& canvas, const char* text, const sk_sp<SkTypeface>& face, SkScalar size, SkColor color,
              SkScalar x, SkScalar y) {
  SkPaint paint;
  paint.setAntiAlias(true);
  paint.setTypeface(face);
  paint.setTextSize(size);
  paint.setColor(color);
  canvas.drawText(text, strlen(text), x, y, paint);
}

}  // namespace

bool DrawFrame(SkBitmap& frame) {
  const sk_sp<SkTypeface> latin = LoadTypeface(Asset(kova_probe_latin_font, kova_probe_latin_font_end));
  const sk_sp<SkTypeface> cjk = LoadTypeface(Asset(kova_probe_cjk_font, kova_probe_cjk_font_end));
  SkBitmap badge;
  if (!latin || !cjk || !DecodePng(Asset(kova_probe_badge, kova_probe_badge_end), badge)) return false;
  if (!frame.tryAllocN32Pixels(kFrameWidth, kFrameHeight, true)) return false;

  SkCanvas canvas(frame);
  SkPaint background;
  const SkPoint centre = SkPoint::Make(kFrameWidth / 2.0f, kFrameHeight / 3.0f);
  const SkColor glow[] = {0xFF3A3B3D, 0xFF151617};
  background.setShader(
      SkGradientShader::MakeRadial(centre, kFrameWidth * 0.7f, glow, nullptr, 2, SkShader::kClamp_TileMode));
  canvas.drawPaint(background);

  const SkRect panel = SkRect::MakeXYWH(112, 104, 800, 560);
  SkPaint shadow;
  shadow.setAntiAlias(true);
  shadow.setColor(0xC0000000);
  shadow.setMaskFilter(SkBlurMaskFilter::Make(kNormal_SkBlurStyle, 12, SkBlurMaskFilter::kHighQuality_BlurFlag));
  canvas.drawRRect(SkRRect::MakeRectXY(panel.makeOffset(0, 8), 14, 14), shadow);
  SkPaint band;
  band.setAntiAlias(true);
  band.setColor(kBand);
  canvas.drawRRect(SkRRect::MakeRectXY(panel, 14, 14), band);
  SkPaint accent;
  accent.setAntiAlias(true);
  accent.setColor(kAccent);
  canvas.drawRect(SkRect::MakeXYWH(152, 196, 240, 4), accent);

  DrawText(canvas, "KOVA Setup", latin, 44, kValue, 152, 180);
  DrawText(canvas, "Latin: The quick brown fox jumps over the lazy dog", latin, 22, kValue, 152, 250);
  DrawText(canvas,
           "\xD0\x9A\xD0\xB8\xD1\x80\xD0\xB8\xD0\xBB\xD0\xBB\xD0\xB8\xD1\x86\xD0\xB0: "
           "\xD0\x9D\xD0\xB0\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xB9\xD0\xBA\xD0\xB8 "
           "\xD1\x81\xD0\xB8\xD1\x81\xD1\x82\xD0\xB5\xD0\xBC\xD1\x8B",
           latin, 22, kValue, 152, 290);
  DrawText(canvas,
           "\xE8\xAE\xBE\xE7\xBD\xAE  \xE8\xA8\xAD\xE5\xAE\x9A  "
           "\xE3\x82\xBB\xE3\x83\x83\xE3\x83\x88\xE3\x82\xA2\xE3\x83\x83\xE3\x83\x97  "
           "\xEC\x84\xA4\xEC\xA0\x95",
           cjk, 28, kValue, 152, 340);
  DrawText(canvas, "Drawn inside the firmware image", latin, 16, kLabel, 152, 380);

  canvas.drawBitmap(badge, 712, 200);
  SkPaint scaled;
  scaled.setFilterQuality(kMedium_SkFilterQuality);
  canvas.drawBitmapRect(badge, SkRect::MakeXYWH(152, 420, 200, 200), &scaled);
  scaled.setFilterQuality(kNone_SkFilterQuality);
  canvas.drawBitmapRect(badge, SkRect::MakeXYWH(392, 420, 200, 200), &scaled);
  return true;
}

uint64_t FrameHash(const SkBitmap& frame) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (int y = 0; y < frame.height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(frame.getAddr(0, y));
    for (size_t i = 0; i < static_cast<size_t>(frame.width()) * 4; ++i) hash = (hash ^ row[i]) * 0x100000001B3ull;
  }
  return hash;
}

}  // namespace kova::test::probe
