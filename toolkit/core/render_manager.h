#pragma once
// Turns the changes that views report into screen updates: dirty layers are repainted in one pass, dirty areas are
// composited into the full-screen bitmap in the next, and the screen blitter copies just those areas to the display.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/efi/graphics_output.h"
#include "toolkit/core/dirty_rect_list.h"
#include "toolkit/core/ref.h"
#include "toolkit/core/ui_app.h"

class SkBitmap;
class SkCanvas;

namespace kova::toolkit {

class CView;

class CRenderManager final : public CUiEventHandler {
 public:
  CRenderManager();
  ~CRenderManager();

  // Sets up the screen tree's top and the full-screen bitmap of its size; registers for the two passes.
  void Attach(CView* root);
  CView* root_view() const { return root_.get(); }
  CView* pointer_view() const { return pointer_view_.get(); }
  void SetPointerView(CView* view) { pointer_view_ = view; }
  CView* tooltip_view() const { return tooltip_view_.get(); }
  void SetTooltipView(CView* view) { tooltip_view_ = view; }
  // The page shown last: it gets the keys when nothing is focused.
  CView* current_page_view() const { return current_page_view_.get(); }
  void SetCurrentPageView(CView* view) { current_page_view_ = view; }
  const Rect& full_screen() const { return full_screen_; }

  void MarkViewDirty(CView& view);
  void AddDirtyRegion(const CView& view);
  void AddDirtyRect(const Rect& rect);
  // The whole screen is to be composited already: further areas add nothing.
  bool WholeScreenDirty() const {
    return dirty_.size() == 1 && dirty_.rects()[0].Contains(full_screen_) && !full_screen_.IsEmpty();
  }
  const DirtyRectList& dirty_rects() const { return dirty_; }

  void OnUiEvent(UiEventId id, uint32_t argument) override;
  // Both passes at once, as a loop pass would run them.
  void PaintAndComposite();
  // Marks the whole screen for compositing and every layer for repainting.
  void RepaintAll();

  SkBitmap& screen_bitmap() { return *screen_; }
  SkCanvas* screen_canvas() { return canvas_.get(); }

 private:
  void WidenAroundRotatedViews(const CView& root);
  bool FirstLayerCoversScreen(const CView& root) const;

  WeakRef<CView> root_;
  std::vector<Rect> rotated_areas_;
  WeakRef<CView> pointer_view_;
  WeakRef<CView> tooltip_view_;
  WeakRef<CView> current_page_view_;
  std::unique_ptr<SkBitmap> screen_;
  std::unique_ptr<SkCanvas> canvas_;
  DirtyRectList dirty_;
  Rect full_screen_;
  bool composite_requested_ = false;
  bool repaint_requested_ = false;
  bool registered_ = false;
};

CRenderManager& GetRenderManager();

// Copies parts of the full-screen bitmap to the display, and saves and restores the whole screen around drawing that
// does not go through the toolkit.
class CScreenBlitter {
 public:
  void Init(efi::GraphicsOutputProtocol* gop, uint32_t width, uint32_t height);
  // The display given to Init, while the firmware tables it came from stay.
  efi::GraphicsOutputProtocol* gop() const;
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

  // Rectangles of a buffer of the screen's size, rows `width` pixels apart.
  void BlitRects(std::span<const Rect> rects, const uint32_t* pixels);
  void SaveScreen();
  // Puts the saved screen back; only the part that the current mode shares with the saved one.
  void RestoreScreen();

 private:
  efi::GraphicsOutputProtocol* gop_ = nullptr;
  uint64_t gop_under_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  std::unique_ptr<efi::BltPixel[]> saved_;
  uint32_t saved_width_ = 0;
  uint32_t saved_height_ = 0;
};

CScreenBlitter& GetScreenBlitter();

}  // namespace kova::toolkit
