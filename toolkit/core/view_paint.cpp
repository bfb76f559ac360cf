// The two passes of a view: repainting dirty layers, and compositing layers into the screen bitmap.

#include <algorithm>
#include <vector>

#include "SkColorFilter.h"
#include "SkPaint.h"
#include "toolkit/core/layer.h"
#include "toolkit/core/render_manager.h"
#include "toolkit/core/view.h"

namespace kova::toolkit {
namespace {

SkRect ToSkRect(const Rect& r) { return SkRect::MakeLTRB(r.left, r.top, r.right, r.bottom); }

}  // namespace

Rect CView::Reach() const {
  const Rect own = GetBounds();
  if (rotation_ == 0 && parent_ == nullptr) return own;
  Rect r = own;
  if (rotation_ != 0) r = r.United(RotatedBox(own, rotation_, screen_x_ + pivot_x_, screen_y_ + pivot_y_));
  return ScreenArea(r);
}

bool CView::IsOffScreen() const {
  if (!visible_) return true;
  const CView* root = GetRenderManager().root_view();
  if (root == nullptr) return false;
  const Rect r = (rotation_ == 0 && !HasRotatedAncestor()) ? GetBounds() : Reach();
  const float w = static_cast<float>(root->width_), h = static_cast<float>(root->height_);
  return (r.left < 0 && r.right < 0) || r.left > w || (r.top < 0 && r.bottom < 0) || r.top > h;
}

bool CView::HasRotatedAncestor() const {
  for (const CView* a = parent_; a != nullptr; a = a->parent_) {
    if (a->rotation_ != 0) return true;
  }
  return false;
}

bool CView::IsCulled() {
  const bool culled = IsOffScreen();
  if (culled) ReleaseLayers();
  return culled;
}

void CView::ReleaseLayers() {
  if (layer_) {
    dirty_ = true;
    layer_.reset();
  }
  for (CView* c = first_child_; c != nullptr; c = c->next_sibling_) c->ReleaseLayers();
}

uint32_t* CView::GetPixels() {
  has_content_ = true;
  if (!layer_) layer_ = CLayer::Create(width_, height_, opaque_);
  return layer_ ? layer_->pixels() : nullptr;
}

void CView::PaintToLayer() {
  if (IsCulled()) return;
  const Ref<CView> keep(this);
  // A view that would paint nothing keeps no layer: its place is composited again, without it.
  if (dirty_ && has_content_ && background_ == 0 && !(show_image_ && image_) && !keep_layer_content_ && owner_ &&
      !owner_->PaintsLayer()) {
    layer_.reset();
    GetRenderManager().AddDirtyRegion(*this);
    dirty_ = false;
    for (CView* v = this; v != nullptr; v = v->parent_) {
      if (v->cache_subtree_) v->cache_valid_ = false;
    }
  }
  if (dirty_ && has_content_) {
    // A layer that an opaque background fills is opaque: it composites as a plain copy.
    const bool opaque = opaque_ || (background_ >> 24) == 0xFF;
    if (layer_ && layer_->bitmap().isOpaque() != opaque) layer_.reset();
    if (!layer_) layer_ = CLayer::Create(width_, height_, opaque);
    if (layer_) {
      SkCanvas& canvas = layer_->canvas();
      if (!keep_layer_content_) layer_->bitmap().eraseColor(SK_ColorTRANSPARENT);
      canvas.save();
      if (scale_ != 1.0f) canvas.scale(scale_, scale_);
      if (background_ != 0) {
        SkPaint paint;
        paint.setColor(background_);
        canvas.drawPaint(paint);
      }
      if (show_image_ && image_) {
        canvas.drawBitmapRect(*image_, SkRect::MakeWH(static_cast<float>(width_), static_cast<float>(height_)),
                              nullptr);
      }
      if (const Ref<CElement> owner = owner_) owner->Paint(canvas);
      canvas.restore();
    }
    GetRenderManager().AddDirtyRegion(*this);
    dirty_ = false;
    for (CView* v = this; v != nullptr; v = v->parent_) {
      if (v->cache_subtree_) v->cache_valid_ = false;
    }
  }
  // Painting never changes the tree, but an owner's paint may; the walk holds the next child.
  Ref<CView> child(first_child_);
  while (child && child->parent_ == this) {
    Ref<CView> next(child->next_sibling_);
    child->PaintToLayer();
    child = std::move(next);
  }
}

void CView::DrawLayerPart(SkCanvas& canvas, const SkBitmap& source, int32_t dx, int32_t dy) {
  const uint8_t alpha = GetEffectiveAlpha();
  // The rectangle in the layer's own pixels; the canvas clip (the dirty rectangle) limits what reaches the screen,
  // which also covers a rotated layer.
  const float left = static_cast<float>(screen_x_ - dx), top = static_cast<float>(screen_y_ - dy);
  if (alpha == 255 && !colour_matrix_enabled_) {
    canvas.drawBitmap(source, left, top, nullptr);
    return;
  }
  SkPaint paint;
  paint.setColor(SkColorSetARGB(alpha, 0, 0, 0));
  if (colour_matrix_enabled_) paint.setColorFilter(SkColorFilter::MakeMatrixFilterRowMajor255(colour_matrix_.data()));
  canvas.drawBitmap(source, left, top, &paint);
}

void CView::BuildCache() {
  // Over an opaque layer the cache is opaque too, and composites the way the layer itself would.
  cache_ = CLayer::Create(width_, height_, layer_ != nullptr && layer_->bitmap().isOpaque());
  if (!cache_) return;
  if (layer_) cache_->canvas().drawBitmap(layer_->bitmap(), 0, 0, nullptr);
  Rect bounds = GetBounds();
  building_cache_ = true;
  for (CView* c = first_child_; c != nullptr; c = c->next_sibling_) {
    c->Draw(cache_->canvas(), std::span<Rect>(&bounds, 1), bounds, screen_x_, screen_y_);
  }
  building_cache_ = false;
  cache_valid_ = true;
}

namespace {
// The cover of the area being composited; layers before it are skipped until the walk reaches it.
const CView* draw_from = nullptr;
}  // namespace

void CView::SetDrawFrom(const CView* view) { draw_from = view; }

const CView* CView::FindCover(const Rect& area) const {
  const CView* cover = nullptr;
  bool usable = true;
  struct Walk {
    static void Visit(const CView& v, const Rect& area, const CView*& cover, bool& usable) {
      // A view that Draw passes over (hidden or off the screen) takes its subtree with it.
      if (!usable || v.IsOffScreen()) return;
      // These change the pixels beneath them or draw a subtree as one: no cover is sought there.
      if (v.blur_behind_) {
        usable = false;
        return;
      }
      if (v.rotation_ != 0 || v.cache_subtree_ || v.colour_matrix_enabled_ || v.alpha_ != 255) return;
      const Rect own = v.GetBounds();
      if (v.layer_ && v.layer_->bitmap().isOpaque() && !v.dirty_ && own.Contains(area)) cover = &v;
      if (v.clip_children_ && !own.Contains(area)) return;
      for (const CView* c = v.first_child_; c != nullptr; c = c->next_sibling_) Visit(*c, area, cover, usable);
    }
  };
  Walk::Visit(*this, area, cover, usable);
  return usable ? cover : nullptr;
}

void CView::Draw(SkCanvas& canvas, std::span<Rect> rects, const Rect& clip, int32_t dx, int32_t dy) {
  if (!visible_ || rects.empty()) return;
  if (blur_behind_) {
    CRenderManager& manager = GetRenderManager();
    if (const CView* root = manager.root_view()) {
      SkBitmap& screen = manager.screen_bitmap();
      BoxBlur(static_cast<uint32_t*>(screen.getPixels()), screen.width(), screen.height());
      rects[0] = root->GetBounds();
      rects = rects.first(1);
    }
  }
  // A culled view and its subtree draw nothing, whether or not the last repaint pass has released their layers.
  if (IsOffScreen()) return;
  const Rect own = GetBounds();
  const Rect bounds = own.Intersected(clip);
  if (clip_children_ && bounds.IsEmpty()) return;
  // The area that this view's own pixels can reach on the screen, rotations included.
  const Rect reach = Reach();
  const bool meets = std::any_of(rects.begin(), rects.end(), [&](const Rect& r) { return r.Overlaps(reach); });
  canvas.save();
  if (clip_children_) canvas.clipRect(ToSkRect(own.Offset(static_cast<float>(-dx), static_cast<float>(-dy))));
  if (rotation_ != 0) {
    const float px = static_cast<float>(pivot_x_ + screen_x_ - dx), py = static_cast<float>(pivot_y_ + screen_y_ - dy);
    RotateAbout(canvas, static_cast<float>(rotation_), px, py);
  }
  if (draw_from == this) draw_from = nullptr;
  const bool covered = draw_from != nullptr;
  if (cache_subtree_) {
    if (!cache_valid_) BuildCache();
    if (cache_ && meets && !covered) DrawLayerPart(canvas, cache_->bitmap(), dx, dy);
  } else {
    if (layer_ && meets && !bounds.IsEmpty() && !covered) DrawLayerPart(canvas, layer_->bitmap(), dx, dy);
    for (CView* c = first_child_; c != nullptr; c = c->next_sibling_) c->Draw(canvas, rects, clip, dx, dy);
  }
  canvas.restore();
}

void BoxBlur(uint32_t* pixels, int32_t width, int32_t height) {
  if (pixels == nullptr || width <= 0 || height <= 0) return;
  constexpr int kRadius = 10;
  constexpr int kWindow = 2 * kRadius + 1;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<uint8_t> channels[3];
  for (auto& c : channels) c.resize(count);
  const auto channel_of = [](uint32_t pixel, int c) { return static_cast<int>((pixel >> (8 * c)) & 0xFF); };
  // Horizontal: each row into the three channel planes, edges repeated.
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* row = pixels + static_cast<size_t>(y) * width;
    for (int c = 0; c < 3; ++c) {
      int sum = 0;
      for (int i = -kRadius; i <= kRadius; ++i) sum += channel_of(row[std::clamp(i, 0, width - 1)], c);
      for (int32_t x = 0; x < width; ++x) {
        channels[c][static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(sum / kWindow);
        sum += channel_of(row[std::min(x + kRadius + 1, width - 1)], c) - channel_of(row[std::max(x - kRadius, 0)], c);
      }
    }
  }
  // Vertical: each column back into the pixels, opaque.
  std::vector<int> sums(static_cast<size_t>(width) * 3);
  for (int32_t x = 0; x < width; ++x) {
    for (int c = 0; c < 3; ++c) {
      int sum = 0;
      for (int i = -kRadius; i <= kRadius; ++i)
        sum += channels[c][static_cast<size_t>(std::clamp(i, 0, height - 1)) * width + x];
      sums[static_cast<size_t>(x) * 3 + c] = sum;
    }
  }
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint32_t pixel = 0xFF000000u;
      for (int c = 0; c < 3; ++c) {
        int& sum = sums[static_cast<size_t>(x) * 3 + c];
        pixel |= static_cast<uint32_t>(sum / kWindow) << (8 * c);
        const size_t enter = static_cast<size_t>(std::min(y + kRadius + 1, height - 1)) * width + x;
        const size_t leave = static_cast<size_t>(std::max(y - kRadius, 0)) * width + x;
        sum += channels[c][enter] - channels[c][leave];
      }
      pixels[static_cast<size_t>(y) * width + x] = pixel;
    }
  }
}

}  // namespace kova::toolkit
