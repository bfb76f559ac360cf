/*
 * Allocates a bitmap and the canvas that draws into it, giving up with null at the first step that
 * fails.
 */
#include "toolkit/core/layer.h"

namespace kova::toolkit {

std::unique_ptr<CLayer> CLayer::Create(int32_t width, int32_t height, bool opaque, bool clear) {
  if (width <= 0 || height <= 0) return nullptr;
  std::unique_ptr<CLayer> layer(new CLayer());
  const SkImageInfo info = SkImageInfo::MakeN32(width, height, opaque ? kOpaque_SkAlphaType : kPremul_SkAlphaType);
  if (!layer->bitmap_.tryAllocPixels(info)) return nullptr;
  if (clear) layer->bitmap_.eraseColor(SK_ColorTRANSPARENT);
  // The canvas draws into the bitmap's pixels, so they must exist first.
  layer->canvas_ = std::make_unique<SkCanvas>(layer->bitmap_);
  return layer;
}

}  // namespace kova::toolkit
