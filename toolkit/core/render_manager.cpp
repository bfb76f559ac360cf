#include "toolkit/core/render_manager.h"

#include "toolkit/core/layer.h"

#include <algorithm>
#include <new>

#include "SkBitmap.h"
#include "SkCanvas.h"
#include "platform/firmware.h"
#include "toolkit/core/view.h"

namespace kova::toolkit {
namespace {
constinit Singleton<CRenderManager> Manager;
constinit Singleton<CScreenBlitter> Blitter;

bool AnyBlursBehind(const CView& view) {
  if (!view.IsVisible()) return false;
  if (view.BlursBehind()) return true;
  for (const CView* c = view.GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
    if (AnyBlursBehind(*c)) return true;
  }
  return false;
}
}  // namespace

CRenderManager& GetRenderManager() { return Manager.Get(); }
CScreenBlitter& GetScreenBlitter() { return Blitter.Get(); }

CRenderManager::CRenderManager() : screen_(std::make_unique<SkBitmap>()) {}
CRenderManager::~CRenderManager() = default;

void CRenderManager::Attach(CView* root) {
  root_ = root;
  full_screen_ = root != nullptr ? root->GetBounds() : Rect{};
  canvas_.reset();
  screen_ = std::make_unique<SkBitmap>();
  if (root != nullptr &&
      screen_->tryAllocPixels(SkImageInfo::MakeN32(root->GetWidth(), root->GetHeight(), kOpaque_SkAlphaType))) {
    screen_->eraseColor(SK_ColorBLACK);
    canvas_ = std::make_unique<SkCanvas>(*screen_);
  }
  if (!registered_) {
    registered_ = true;
    GetUiApp().RegisterEventHandler(this, UiEventId::kPaintLayers, 0);
    GetUiApp().RegisterEventHandler(this, UiEventId::kComposite, 1);
  }
}

void CRenderManager::MarkViewDirty(CView& view) {
  view.MarkDirty();
  if (!repaint_requested_) {
    repaint_requested_ = true;
    GetUiApp().RequestEvent(UiEventId::kPaintLayers);
  }
}

void CRenderManager::AddDirtyRegion(const CView& view) {
  if (!root_) return;
  // The view's own pixels: its children report their own areas when they repaint.
  Rect r = view.GetBounds();
  if (view.HasDirtyMargin()) r = r.Outset(static_cast<float>(view.GetDirtyMargin()));
  if (view.GetRotation() != 0) {
    r = r.United(
        RotatedBox(r, view.GetRotation(), view.GetScreenX() + view.GetPivotX(), view.GetScreenY() + view.GetPivotY()));
  }
  AddDirtyRect(view.ScreenArea(r));
}

void CRenderManager::AddDirtyRect(const Rect& rect) {
  if (!root_) return;
  if (dirty_.Add(rect, full_screen_) && !composite_requested_) {
    composite_requested_ = true;
    GetUiApp().RequestEvent(UiEventId::kComposite);
  }
}

void CRenderManager::OnUiEvent(UiEventId id, uint32_t) {
  const Ref<CView> root = root_.lock();
  if (id == UiEventId::kPaintLayers) {
    repaint_requested_ = false;
    if (root) root->PaintToLayer();
    return;
  }
  if (id != UiEventId::kComposite) return;
  // A view that a rotation, a show or a move brought back on the screen after its layer was released is dirty but
  // asked for no repaint: the walk paints it now, so the composite never shows a stale or missing layer.
  if (root) root->PaintToLayer();
  repaint_requested_ = false;
  composite_requested_ = false;
  if (root) WidenAroundRotatedViews(*root);
  // A view that blurs what lies beneath it blurs the whole screen bitmap when it is drawn, so the whole screen is
  // composited and copied: what it blurs is then this pass's picture beneath it, blurred once.
  if (root && AnyBlursBehind(*root)) dirty_.Add(full_screen_, full_screen_);
  if (root && canvas_) {
    // Each area starts from black and gets every layer above it once, as a full repaint would draw it.
    // The first layer drawn, when it is opaque and covers the screen, covers every area by itself: the black beneath
    // it would never show.
    const bool covered = FirstLayerCoversScreen(*root);
    for (Rect& r : dirty_.rects()) {
      canvas_->save();
      canvas_->clipRect(SkRect::MakeLTRB(r.left, r.top, r.right, r.bottom));
      // Whatever lies under an opaque layer that covers the whole area is not drawn at all.
      const CView* cover = root->FindCover(r);
      if (!covered && cover == nullptr) canvas_->drawColor(SK_ColorBLACK, SkXfermode::kSrc_Mode);
      Rect area = r;
      CView::SetDrawFrom(cover);
      root->Draw(*canvas_, std::span<Rect>(&area, 1), full_screen_, 0, 0);
      CView::SetDrawFrom(nullptr);
      canvas_->restore();
    }
    GetScreenBlitter().BlitRects(dirty_.rects(), static_cast<const uint32_t*>(screen_->getPixels()));
  }
  dirty_.Clear();
}

bool CRenderManager::FirstLayerCoversScreen(const CView& root) const {
  for (const CView* v = &root; v != nullptr; v = v->GetFirstChild()) {
    if (!v->IsVisible() || v->GetEffectiveAlpha() != 255 || v->GetRotation() != 0) return false;
    if (CLayer* layer = v->GetLayer()) return layer->bitmap().isOpaque() && v->GetBounds().Contains(full_screen_);
    if (v->HasContent()) return false;
  }
  return false;
}

// The rasteriser cuts a turned layer's edges where they cross the clip, which moves edge pixels by rounding. An area
// that meets a turned subtree therefore takes in all of it, so that its edges are cut only where a full repaint would
// cut them (at the screen's edges).
void CRenderManager::WidenAroundRotatedViews(const CView& root) {
  std::vector<Rect>& areas = rotated_areas_;
  areas.clear();
  if (!CView::AnyRotated()) return;
  struct Walk {
    static void Collect(const CView& view, std::vector<Rect>& out) {
      if (!view.IsVisible()) return;
      if (view.GetRotation() != 0) {
        out.push_back(view.ScreenArea(view.DirtyBounds()));
        return;
      }
      for (const CView* c = view.GetFirstChild(); c != nullptr; c = c->GetNextSibling()) Collect(*c, out);
    }
  };
  Walk::Collect(root, areas);
  if (areas.empty()) return;
  for (bool grown = true; grown;) {
    grown = false;
    for (const Rect& area : areas) {
      for (const Rect& r : dirty_.rects()) {
        if (r.Overlaps(area) && !r.Contains(area.Intersected(full_screen_))) {
          dirty_.Add(area, full_screen_);
          grown = true;
          break;
        }
      }
    }
  }
}

void CRenderManager::PaintAndComposite() {
  if (repaint_requested_) OnUiEvent(UiEventId::kPaintLayers, 0);
  if (composite_requested_) OnUiEvent(UiEventId::kComposite, 1);
}

void CRenderManager::RepaintAll() {
  const Ref<CView> root = root_.lock();
  if (!root) return;
  struct Walk {
    static void MarkAll(CView& view) {
      view.Invalidate();
      for (CView* c = view.GetFirstChild(); c != nullptr; c = c->GetNextSibling()) MarkAll(*c);
    }
  };
  Walk::MarkAll(*root);
  AddDirtyRect(full_screen_);
}

void CScreenBlitter::Init(efi::GraphicsOutputProtocol* gop, uint32_t width, uint32_t height) {
  gop_ = gop;
  gop_under_ = FirmwareGeneration();
  width_ = width;
  height_ = height;
}

efi::GraphicsOutputProtocol* CScreenBlitter::gop() const { return gop_under_ == FirmwareGeneration() ? gop_ : nullptr; }

void CScreenBlitter::BlitRects(std::span<const Rect> rects, const uint32_t* pixels) {
  efi::GraphicsOutputProtocol* const gop = this->gop();
  if (gop == nullptr || pixels == nullptr) return;
  auto* buffer = reinterpret_cast<efi::BltPixel*>(const_cast<uint32_t*>(pixels));
  for (const Rect& r : rects) {
    const auto left = static_cast<uint64_t>(std::max(0.0f, r.left));
    const auto top = static_cast<uint64_t>(std::max(0.0f, r.top));
    const auto width = static_cast<int64_t>(r.right - r.left);
    const auto height = static_cast<int64_t>(r.bottom - r.top);
    if (width <= 0 || height <= 0) continue;
    gop->blt(gop, buffer, efi::BltOperation::kBufferToVideo, left, top, left, top, static_cast<uint64_t>(width),
             static_cast<uint64_t>(height), static_cast<uint64_t>(width_) * 4);
  }
}

void CScreenBlitter::SaveScreen() {
  efi::GraphicsOutputProtocol* const gop = this->gop();
  if (gop == nullptr || gop->mode == nullptr || gop->mode->info == nullptr) return;
  const uint32_t width = gop->mode->info->horizontal_resolution;
  const uint32_t height = gop->mode->info->vertical_resolution;
  saved_.reset();
  saved_width_ = saved_height_ = 0;
  // A whole screen is large: a failed allocation leaves no saved screen rather than stopping the driver.
  saved_.reset(new (std::nothrow) efi::BltPixel[static_cast<size_t>(width) * height]);
  if (!saved_) return;
  if (IsError(gop->blt(gop, saved_.get(), efi::BltOperation::kVideoToBltBuffer, 0, 0, 0, 0, width, height,
                       static_cast<uint64_t>(width) * 4))) {
    saved_.reset();
    return;
  }
  saved_width_ = width;
  saved_height_ = height;
}

void CScreenBlitter::RestoreScreen() {
  efi::GraphicsOutputProtocol* const gop = this->gop();
  if (gop == nullptr || !saved_ || gop->mode == nullptr || gop->mode->info == nullptr) return;
  // The mode may have changed since the save: only the part that both share goes back.
  const uint32_t width = std::min(saved_width_, gop->mode->info->horizontal_resolution);
  const uint32_t height = std::min(saved_height_, gop->mode->info->vertical_resolution);
  gop->blt(gop, saved_.get(), efi::BltOperation::kBufferToVideo, 0, 0, 0, 0, width, height,
           static_cast<uint64_t>(saved_width_) * 4);
}

}  // namespace kova::toolkit
