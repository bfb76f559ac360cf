#pragma once
// The view: the node of the screen tree. It carries geometry, children, style properties, an off-screen layer and
// event listeners; its owner element carries behaviour. A view with a parent is held by the parent alone: removing
// it destroys its subtree and every owner element in it.
//
// Setters never paint. They record dirty areas or dirty layers with the render manager, and the next loop pass
// repaints the dirty layers once and composites the dirty areas once. View events only mark functors pending.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/engine_action.h"
#include "platform/efi/base.h"
#include "toolkit/core/element.h"
#include "toolkit/core/event_functor.h"
#include "toolkit/core/geometry.h"
#include "toolkit/core/layout.h"
#include "toolkit/core/ref.h"

class SkBitmap;
class SkCanvas;

namespace kova::toolkit {

class CLayer;

// A decoded image; shared by the image cache and every view that shows it.
using SharedImage = std::shared_ptr<const SkBitmap>;

// Bits of the view events that listeners register for.
namespace view_event {
inline constexpr uint64_t kX = 1;
inline constexpr uint64_t kY = 2;
inline constexpr uint64_t kWidth = 4;
inline constexpr uint64_t kHeight = 8;
inline constexpr uint64_t kDirty = 16;
inline constexpr uint64_t kBroughtToFront = kDirty | kX;
inline constexpr uint64_t kRearranged = kDirty | kY;
}  // namespace view_event

enum class Align : int32_t { kStart = 0, kCentre = 1, kEnd = 2, kNone = 3 };

class CView : public CRefCounted {
 public:
  // A view under the parent (held by it), or a parentless one held by the returned reference.
  static Ref<CView> Create(CView* parent);
  ~CView() override;

  // Tree.
  CView* GetParent() const { return parent_; }
  CView* GetFirstChild() const { return first_child_; }
  CView* GetLastChild() const { return last_child_; }
  CView* GetNextSibling() const { return next_sibling_; }
  CView* GetPrevSibling() const { return prev_sibling_; }
  int ChildCount() const;
  // Links the child last and holds it; the layout is not told (NotifyChildAdded does that).
  CView* AppendChild(CView* child);
  void NotifyChildAdded(CView* child);
  // Tells the layout, dirties the child's place, unlinks it and drops the parent's hold: the child's subtree is
  // destroyed unless someone holds it.
  void RemoveChild(CView* child);
  // Puts the children in the given order (a permutation of some of them: those listed come first, in that order).
  void ReorderChildren(std::span<CView* const> order);
  void BringChildToFront(CView* child);
  void BringToFront();
  void SendChildToBack(CView* child);
  void SendToBack();
  CView* FindById(int32_t id);
  bool IsAncestorOf(const CView* view) const;

  CElement* GetOwner() const { return owner_.get(); }
  // Views of a special kind (a list's content view) name their class; plain views have none.
  virtual const ClassInfo* GetViewClass() const { return nullptr; }
  void SetOwner(CElement* element);

  // Geometry. Positions are relative to the parent.
  int32_t GetX() const { return x_; }
  int32_t GetY() const { return y_; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  void SetX(int32_t x);
  void SetY(int32_t y);
  void SetWidth(int32_t width);
  void SetHeight(int32_t height);
  void SetBounds(int32_t x, int32_t y, int32_t width, int32_t height);
  int32_t GetScreenX() const { return screen_x_; }
  int32_t GetScreenY() const { return screen_y_; }
  int32_t GetOffsetXTo(const CView& other) const { return other.screen_x_ - screen_x_; }
  int32_t GetOffsetYTo(const CView& other) const { return other.screen_y_ - screen_y_; }
  Rect GetBounds() const;
  int32_t GetRotation() const { return rotation_; }
  void SetRotation(int32_t degrees);
  // Whether any view turns: most screens have none, and then no walk needs to look for one.
  static bool AnyRotated() { return rotated_views_ > 0; }
  int32_t GetPivotX() const { return pivot_x_; }
  int32_t GetPivotY() const { return pivot_y_; }
  void SetPivotX(int32_t x);
  void SetPivotY(int32_t y);
  void SetAlign(Align horizontal, Align vertical);
  void SetHAlign(Align align);
  void SetVAlign(Align align);
  Align GetHAlign() const { return h_align_; }
  Align GetVAlign() const { return v_align_; }
  void SetHMargin(int32_t margin) { margin_x_ = margin; }
  void SetVMargin(int32_t margin) { margin_y_ = margin; }
  int32_t GetHMargin() const { return margin_x_; }
  int32_t GetVMargin() const { return margin_y_; }
  // Applies the alignments to this view and then to its subtree.
  void ApplyAlign();
  void FitToContent();
  void FitAndRelayout(bool relayout);
  // The same after one child's geometry changed (change: the view_event bit): the layout may re-arrange only what
  // that change moves.
  void FitAndRelayoutFor(CView& child, uint64_t change, bool relayout);
  void RelayoutFor(CView& child, uint64_t change);
  void Relayout();
  // Holds back this view's layout and fit while many children change at once (a page's rows taking their sizes
  // one after another would each move all the rows below them): both run once, when the last hold is let go.
  void HoldLayout() { ++layout_holds_; }
  void ReleaseLayout();
  void KeepInsideClip();
  CView* GetClipAncestor() const;
  bool GetAutoSize() const { return auto_size_; }
  bool GetAutoWidth() const { return auto_width_; }
  bool GetAutoHeight() const { return auto_height_; }
  void SetAutoSize(bool on) { auto_size_ = on; }
  void SetAutoWidth(bool on) { auto_width_ = on; }
  void SetAutoHeight(bool on) { auto_height_ = on; }
  void SetFitAllowance(int32_t left, int32_t right) {
    fit_allowance_left_ = left;
    fit_allowance_right_ = right;
  }
  void SetKeepInsideClip(bool on) { keep_inside_clip_ = on; }
  bool IsPinned() const { return no_relayout_on_change_; }
  void SetLayoutExempt(bool on) { no_relayout_on_change_ = on; }

  CLayout* GetLayout() const { return layout_.get(); }
  // Holds the layout and arranges once; null is ignored.
  CLayout* SetLayout(Ref<CLayout> layout);

  // Style.
  int32_t GetId() const { return id_; }
  void SetId(int32_t id) { id_ = id; }
  uint8_t GetAlpha() const { return alpha_; }
  void SetAlpha(uint8_t alpha);
  uint8_t GetEffectiveAlpha() const;
  uint32_t GetBgColour() const { return background_; }
  void SetBgColour(uint32_t argb);
  uint32_t GetForeground() const { return foreground_; }
  void SetForeground(uint32_t argb);
  bool IsVisible() const { return visible_; }
  void SetVisible(bool visible);
  bool IsFocusable() const { return focusable_; }
  void SetFocusable(bool on) { focusable_ = on; }
  bool HasKeyRedirect() const { return key_redirect_; }
  void SetKeyRedirect(bool on) { key_redirect_ = on; }
  bool ClipsChildren() const { return clip_children_; }
  void SetClipChildren(bool on);
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool on) { enabled_ = on; }
  bool IsInteractive() const { return interactive_; }
  void SetInteractive(bool on) { interactive_ = on; }
  bool GetLinearMark() const { return linear_mark_; }
  void SetLinearMark(bool on) { linear_mark_ = on; }
  bool DrawsShadow() const { return draw_shadow_; }
  bool DrawsBorder() const { return draw_border_; }
  bool DrawsFill() const { return draw_fill_; }
  void SetDrawShadow(bool on);
  void SetDrawBorder(bool on);
  void SetDrawFill(bool on);
  bool HasContent() const { return has_content_; }
  void SetHasContent(bool on) { has_content_ = on; }
  bool IsOpaque() const { return opaque_; }
  void SetOpaque(bool on) { opaque_ = on; }
  void SetKeepLayerContent(bool on) { keep_layer_content_ = on; }
  float GetScale() const { return scale_; }
  void SetScale(float scale);
  void SetDirtyMargin(bool enabled, int32_t margin);
  bool HasDirtyMargin() const { return dirty_margin_enabled_; }
  int32_t GetDirtyMargin() const { return dirty_margin_; }
  int32_t GetTextBlurStyle() const { return text_blur_style_; }
  void SetTextBlurStyle(int32_t style) { text_blur_style_ = style; }
  bool BlursBehind() const { return blur_behind_; }
  void SetBlurBehind(bool on) { blur_behind_ = on; }
  void SetCacheSubtree(bool on);
  void InvalidateCache() { cache_valid_ = false; }
  void SetColourMatrix(const std::array<float, 20>& matrix, bool enabled);

  // Image: shown stretched over the layer while show image is set. A missing image is no image, of size 0.
  void SetImage(SharedImage image);
  // Through the image cache: by package and id (id 0: a firmware-volume file), by "file://" name, or raw pixels of
  // the view's size under a 16-byte name.
  void SetImageById(const efi::Guid& package, uint16_t id);
  void SetImageByPath(std::string_view path);
  void SetImageFromBuffer(ByteView pixels, const efi::Guid& name);
  const SharedImage& GetImage() const { return image_; }
  int32_t GetImageWidth() const { return image_width_; }
  int32_t GetImageHeight() const { return image_height_; }
  bool IsImageShown() const { return show_image_; }
  void ShowImage(bool on);

  // Repainting.
  void InvalidateRegion();
  void Invalidate();
  void MarkDirty();
  bool IsDirty() const { return dirty_; }
  // The screen area that this view and its unclipped descendants cover, as they are drawn (rotation included).
  Rect DirtyBounds() const;
  // The screen area of a rectangle of this view once its ancestors' rotations are applied.
  Rect ScreenArea(Rect r) const;

  // Painting (the render manager's two passes).
  void PaintToLayer();
  void Draw(SkCanvas& canvas, std::span<Rect> rects, const Rect& clip, int32_t dx, int32_t dy);
  // The view drawn last, in drawing order, whose opaque layer alone covers the area (so that nothing drawn before it
  // can show there), or null.
  const CView* FindCover(const Rect& area) const;
  // While set, Draw skips every layer drawn before this view's: the area shows only what lies above it.
  static void SetDrawFrom(const CView* view);
  void ReleaseLayers();
  bool IsCulled();
  // Hidden, or entirely off the screen: such a view and its subtree are neither painted nor composited.
  bool IsOffScreen() const;
  CLayer* GetLayer() const { return layer_.get(); }
  // The layer's pixels (made at the current size when missing), or null when the size is not positive.
  uint32_t* GetPixels();

  // Hit testing and focus search.
  bool HitTest(int32_t x, int32_t y) const;
  bool IsOnScreen() const;
  CView* ViewAt(int32_t x, int32_t y, bool interactive_only);
  CView* FindFocusableForward(CView* start);
  CView* FindFocusableBackward(CView* start);
  CView* GetCurrentChild() const { return current_child_.get(); }
  void SetCurrentChild(CView* child) { current_child_ = child; }

  // Active path: a tracking view marks the deepest view of its current-child chain.
  void UpdateActivePath();
  void SetTracksActivePath(bool on) { tracks_active_path_ = on; }
  bool TracksActivePath() const { return tracks_active_path_; }
  CView* GetActiveLeaf() const { return active_leaf_.get(); }
  bool IsActive() const { return active_; }
  void SetActive(bool on) { active_ = on; }

  // Notifications.
  void Notify(uint32_t code);
  // To the nearest ancestor (from the parent up) that has an owner.
  void PostEvent(uint32_t code);
  // To this view's owner and every owner below.
  void Broadcast(uint32_t code);

  // Calls into the owner; pointer events that no owner takes climb to the parent.
  bool HandleKey(EngineAction action);
  void SetFocus();
  void KillFocus();
  void OnTimer(uint32_t argument);
  void OnLButtonDown(const PointerEvent& event);
  void OnLButtonUp(const PointerEvent& event);
  void OnLButtonUpElsewhere(const PointerEvent& event);
  void OnClick(const PointerEvent& event);
  void OnThirdButton(const PointerEvent& event);
  void OnCapturedMove(const PointerEvent& event);
  void OnPointerEnter(const PointerEvent& event);
  void OnPointerLeave(const PointerEvent& event);

  // Listeners: the view holds each functor; events only mark them pending.
  CEventFunctor* AddEventListener(Ref<CEventFunctor> functor, uint64_t mask);
  void RemoveEventListener(CEventFunctor* functor);
  void FireEvent(uint64_t mask);

 protected:
  explicit CView(CView* parent);

 private:
  void SetParent(CView* parent);
  void Unlink(CView* child);
  // X and Y follow the same rules, so the position code takes the axis.
  enum class Axis : uint8_t { kX, kY };
  int32_t& Position(Axis axis);
  int32_t& ScreenPosition(Axis axis);
  void SetPosition(Axis axis, int32_t value);
  void SetExtent(Axis axis, int32_t value);  // width along kX, height along kY
  void UpdateScreenPosition(Axis axis);
  void PushScreenDown(Axis axis);
  void InvalidateAncestorCaches();
  // The cache of this view and of every caching ancestor.
  void InvalidateCaches() {
    if (cache_subtree_) cache_valid_ = false;
    InvalidateAncestorCaches();
  }
  void AddSubtreeRegion();
  void DropLayer();
  // Marks this view and its ancestors as holding a layer somewhere in their subtrees.
  void NoteLayerBelow();
  // Marks this view and its ancestors as holding an aligned view somewhere in their subtrees.
  void NoteAlignedBelow();
  void Arrange(CLayout& layout);
  Rect Reach() const;
  bool HasRotatedAncestor() const;
  void ChangeBackgroundPart(bool& part, bool on);
  void DrawLayerPart(SkCanvas& canvas, const SkBitmap& source, int32_t dx, int32_t dy);
  void BuildCache();

  // The views whose rotation is not 0, and those that cache their subtrees: most screens have none of either.
  static inline int rotated_views_ = 0;
  static inline int caching_views_ = 0;

  CView* parent_ = nullptr;
  CView* first_child_ = nullptr;
  CView* last_child_ = nullptr;
  CView* next_sibling_ = nullptr;
  CView* prev_sibling_ = nullptr;
  Ref<CElement> owner_;
  Ref<CLayout> layout_;
  std::unique_ptr<CLayer> layer_;
  std::unique_ptr<CLayer> cache_;
  WeakRef<CView> current_child_;
  WeakRef<CView> active_leaf_;
  struct Listener {
    Ref<CEventFunctor> functor;
    uint64_t mask;
  };
  std::vector<Listener> listeners_;
  SharedImage image_;
  std::array<float, 20> colour_matrix_{};

  int32_t screen_x_ = 0, screen_y_ = 0;
  int32_t id_ = 0;
  int32_t x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  int32_t rotation_ = 0, pivot_x_ = 0, pivot_y_ = 0;
  int32_t margin_x_ = 0, margin_y_ = 0;
  int32_t dirty_margin_ = 0;
  int32_t text_blur_style_ = 0;
  int32_t fit_allowance_left_ = 0, fit_allowance_right_ = 0;
  int32_t image_width_ = 0, image_height_ = 0;
  uint32_t background_ = 0;
  uint32_t foreground_ = 0;
  float scale_ = 1.0f;
  Align h_align_ = Align::kNone, v_align_ = Align::kNone;
  uint8_t alpha_ = 255;
  bool dirty_ = false;
  bool cache_valid_ = false;
  bool cache_subtree_ = false;
  bool focusable_ = false;
  bool key_redirect_ = false;
  bool clip_children_ = false;
  bool linear_mark_ = false;
  bool enabled_ = false;
  bool draw_shadow_ = false, draw_border_ = true, draw_fill_ = true;
  bool visible_ = true;
  bool dirty_margin_enabled_ = false;
  bool interactive_ = false;
  bool blur_behind_ = false;
  bool show_image_ = false;
  bool has_content_ = false;
  bool opaque_ = false;
  bool no_relayout_on_change_ = false;
  bool auto_size_ = false, auto_width_ = false, auto_height_ = false;
  bool keep_inside_clip_ = false;
  bool colour_matrix_enabled_ = false;
  bool keep_layer_content_ = false;
  bool tracks_active_path_ = false;
  bool active_ = false;
  // Set while this view's layout arranges it: a child's move then does not arrange it again.
  bool arranging_ = false;
  bool fit_pending_ = false;
  bool building_cache_ = false;
  // This view or one below it may hold a layer: only then has ReleaseLayers anything to release here.
  bool layers_below_ = false;
  // This view or one below it has been aligned: only then has ApplyAlign anything to place here.
  bool aligned_below_ = false;
  int layout_holds_ = 0;
  bool layout_held_work_ = false;
};

// Holds a view's layout for a scope (CView::HoldLayout).
class LayoutHold {
 public:
  explicit LayoutHold(CView* view) : view_(view) {
    if (CView* held = view_.get()) held->HoldLayout();
  }
  ~LayoutHold() {
    if (CView* held = view_.get()) held->ReleaseLayout();
  }
  LayoutHold(const LayoutHold&) = delete;
  LayoutHold& operator=(const LayoutHold&) = delete;

 private:
  Ref<CView> view_;
};

Rect RotatedBox(const Rect& r, int32_t degrees, double cx, double cy);

// Blurs 32-bit pixels in place with a 21-pixel box window on each axis; the result is opaque.
void BoxBlur(uint32_t* pixels, int32_t width, int32_t height);

}  // namespace kova::toolkit
