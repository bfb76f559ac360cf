#pragma once
// A view's off-screen layer: a 32-bit bitmap of the view's size with a canvas on it. Pixels are in the byte order
// that the display's block transfer takes (blue, green, red, alpha).

#include <cstdint>
#include <memory>

#include "SkBitmap.h"
#include "SkCanvas.h"

namespace kova::toolkit {

class CLayer {
 public:
  // Null for a size that is not positive or when the pixels cannot be had; the pixels start transparent.
  static std::unique_ptr<CLayer> Create(int32_t width, int32_t height, bool opaque);

  SkBitmap& bitmap() { return bitmap_; }
  SkCanvas& canvas() { return *canvas_; }
  int32_t width() const { return bitmap_.width(); }
  int32_t height() const { return bitmap_.height(); }
  uint32_t* pixels() { return static_cast<uint32_t*>(bitmap_.getPixels()); }

 private:
  CLayer() = default;
  SkBitmap bitmap_;
  std::unique_ptr<SkCanvas> canvas_;
};

// Turns what the canvas draws next about a point, which this version of the drawing library spells out.
inline void RotateAbout(SkCanvas& canvas, float degrees, float px, float py) {
  canvas.translate(px, py);
  canvas.rotate(degrees);
  canvas.translate(-px, -py);
}

inline int32_t ImageWidth(const SkBitmap& image) { return image.width(); }
inline int32_t ImageHeight(const SkBitmap& image) { return image.height(); }

}  // namespace kova::toolkit
