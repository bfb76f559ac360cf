#include "toolkit/controls/control.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "SkBlurMaskFilter.h"
#include "SkCanvas.h"
#include "SkPaint.h"
#include "toolkit/core/render_manager.h"
#include "toolkit/images/image_cache.h"

namespace kova::toolkit {

namespace {
WeakRef<CView> last_focused_view;
}

CView* GetLastFocusedView() { return last_focused_view.get(); }
void SetLastFocusedView(CView* view) { last_focused_view = view; }

// ---- CControlElement

CControlElement::CControlElement(CView* parent) {
  CView* view = CreateView(parent).get();
  if (parent != nullptr) parent->NotifyChildAdded(view);
  move_tracker_.SetTarget(view);
  move_tracker_.SetAxis(DragAxis::kBoth);
  resize_tracker_.SetTarget(view);
  resize_tracker_.SetAxis(DragAxis::kBoth);
  kinetic_.SetTarget(view);
  CView* content = CView::Create(view).get();
  content->SetClipChildren(true);
  content->SetX(content_inset_x_);
  content->SetY(content_inset_y_);
  content_ = content;
  view->SetHasContent(true);
}

CControlElement::~CControlElement() = default;

void CControlElement::Paint(SkCanvas& canvas) {
  const CView* view = GetView();
  if (view == nullptr) return;
  const SkRect rect = SkRect::MakeLTRB(static_cast<float>(frame_inset_), static_cast<float>(frame_inset_),
                                       static_cast<float>(view->GetWidth() - frame_inset_),
                                       static_cast<float>(view->GetHeight() - frame_inset_));
  SkPaint paint;
  paint.setAntiAlias(true);
  const auto draw = [&](const SkRect& r) {
    if (corner_radius_ > 0) {
      const float radius = static_cast<float>(corner_radius_);
      canvas.drawRoundRect(r, radius, radius, paint);
    } else {
      canvas.drawRect(r, paint);
    }
  };
  if (view->DrawsShadow()) {
    paint.setColor(shadow_colour_);
    const int32_t blur = frame_inset_ - 2;
    if (blur > 0) {
      // The usual radius-to-sigma conversion of a blur.
      paint.setMaskFilter(SkBlurMaskFilter::Make(kOuter_SkBlurStyle, 0.57735f * static_cast<float>(blur) + 0.5f));
    }
    draw(rect);
    paint.setMaskFilter(nullptr);
  }
  if (view->DrawsBorder()) {
    paint.setColor(border_colour_);
    paint.setStyle(SkPaint::kStroke_Style);
    paint.setStrokeWidth(1);
    // The line runs on the pixel centres just outside the fill: crisp, not two rows at half strength.
    draw(rect.makeOutset(0.5f, 0.5f));
  }
  if (view->DrawsFill()) {
    paint.setColor(fill_colour_);
    paint.setStyle(SkPaint::kFill_Style);
    draw(rect);
  }
}

bool CControlElement::PaintsLayer() const {
  const CView* view = GetView();
  return view != nullptr && (view->DrawsShadow() || view->DrawsBorder() || view->DrawsFill());
}

void CControlElement::OnLButtonDown(const PointerEvent& event) {
  if (drag_enabled_) {
    if (CView* view = GetView()) view->BringToFront();
    move_tracker_.Press();
  } else if (resize_enabled_) {
    resize_tracker_.Press();
  } else if (kinetic_enabled_) {
    kinetic_.Press();
  } else {
    CElement::OnLButtonDown(event);
  }
}

void CControlElement::OnLButtonUp(const PointerEvent& event) {
  if (drag_enabled_) {
    move_tracker_.Release();
    CElement::OnLButtonUp(event);
  } else if (resize_enabled_) {
    resize_tracker_.Release();
  } else if (kinetic_enabled_) {
    kinetic_.Fling();
  } else {
    CElement::OnLButtonUp(event);
  }
}

void CControlElement::OnWidthChanged() {
  CView* view = GetView();
  if (CView* content = content_.get(); view != nullptr && content != nullptr) {
    content->SetWidth(view->GetWidth() - 2 * content_inset_x_);
  }
}

void CControlElement::OnHeightChanged() {
  CView* view = GetView();
  if (CView* content = content_.get(); view != nullptr && content != nullptr) {
    content->SetHeight(view->GetHeight() - 2 * content_inset_y_);
  }
}

// ---- CControl

CControl::CControl(CView* parent) : CControlElement(parent), move_animation_(this, 0, EaseInCubic) {
  content_inset_x_ = 0;
  content_inset_y_ = 0;
  fill_colour_ = 0;
  border_colour_ = 0;
  corner_radius_ = 0;
  frame_inset_ = 3;
  for (ImageRef& image : images_) image.package = kToolkitImagePackage;
  for (ImageRef& icon : icons_) icon.package = kToolkitImagePackage;
  move_animation_.SetDuration(100);
  if (CView* view = GetView()) {
    view->SetDrawShadow(false);
    view->SetDrawBorder(false);
    view->SetDrawFill(false);
    view->SetInteractive(true);
  }
  if (CView* content = content_view()) {
    content->SetHMargin(0);
    content->SetVMargin(0);
    content->SetX(0);
    content->SetY(0);
  }
}

CControl::~CControl() = default;

namespace {
// The navigation keys that a control leaves to its containers, and the notices that carry them up the tree.
struct KeyNotice {
  EngineAction key;
  uint32_t notice;
};
constexpr KeyNotice kKeyNotices[] = {
    {EngineAction::kLeft, control_event::kLeft},     {EngineAction::kRight, control_event::kRight},
    {EngineAction::kUp, control_event::kUp},         {EngineAction::kDown, control_event::kDown},
    {EngineAction::kPageUp, control_event::kPageUp}, {EngineAction::kPageDown, control_event::kPageDown},
    {EngineAction::kTab, control_event::kTab},       {EngineAction::kHome, control_event::kHome},
    {EngineAction::kEnd, control_event::kEnd},
};
}  // namespace

EngineAction KeyOfNotice(uint32_t code) {
  for (const KeyNotice& pair : kKeyNotices) {
    if (pair.notice == code) return pair.key;
  }
  return EngineAction::kNone;
}

bool CControl::HandleKey(EngineAction action) {
  for (const KeyNotice& pair : kKeyNotices) {
    if (pair.key != action) continue;
    if (CView* view = GetView()) view->PostEvent(pair.notice);
    return true;
  }
  return false;
}

void CControl::NotifyAncestor(uint32_t code) {
  CView* view = GetView();
  for (CView* v = view ? view->GetParent() : nullptr; v != nullptr; v = v->GetParent()) {
    if (v->GetOwner() != nullptr) {
      v->Notify(code);
      return;
    }
  }
}

void CControl::PassDropDownClosed() {
  CView* view = GetView();
  CView* parent = view != nullptr ? view->GetParent() : nullptr;
  if (parent == nullptr) return;
  if (const Ref<CLayout> layout = parent->GetLayout()) layout->ReorderChildren(*parent);
  NotifyAncestor(control_event::kDropDownClosed);
}

void CControl::OnSetFocus() {
  focused_ = true;
  SetLastFocusedView(GetView());
  NotifyAncestor(control_event::kDescendantFocused);
}

void CControl::OnKillFocus() {
  focused_ = false;
  NotifyAncestor(control_event::kDescendantUnfocused);
}

namespace {
void ShowPointer(uint16_t image) {
  if (CView* pointer = GetRenderManager().pointer_view()) {
    pointer->SetImageById(kToolkitImagePackage, image);
    pointer->ShowImage(true);
  }
}
}  // namespace

void CControl::OnPointerEnter(const PointerEvent& /*event*/) {
  if (pointer_over_) return;
  pointer_over_ = true;
  NotifyAncestor(control_event::kPointerEnteredDescendant);
  if (CanReport()) ShowPointer(kHandPointerImage);
}

void CControl::OnPointerLeave(const PointerEvent& /*event*/) {
  pointer_over_ = false;
  NotifyAncestor(control_event::kPointerLeftDescendant);
  if (CanReport()) ShowPointer(kArrowPointerImage);
}

void CControl::OnNotify(uint32_t code) {
  if (code == control_event::kChildFocused || code == control_event::kDescendantFocused ||
      code == control_event::kDescendantUnfocused) {
    NotifyAncestor(code);
  }
}

void CControl::OnActiveChanged() {
  if (const CView* view = GetView()) marked_ = view->IsActive();
}

bool CControl::CanReport(bool always) const {
  const CView* view = GetView();
  return callback_ && action_id_ != 0 && action_id_ != ~uint64_t{0} && view != nullptr &&
         (view->IsFocusable() || always);
}

void CControl::Report(WidgetActionCode code, std::optional<uint32_t> number, bool always) {
  if (!CanReport(always)) return;
  // The handler may destroy this control (a rebuilt page): keep it, and the callback, alive across the call.
  const Ref<CControl> keep(this);
  const ControlActionCallback callback = callback_;
  WidgetEventData data;
  if (number) data.number = *number;
  callback(action_id_, code, number ? &data : nullptr);
}

void CControl::ReportValue(WidgetActionCode code, ByteView value) {
  if (!CanReport()) return;
  const Ref<CControl> keep(this);
  const ControlActionCallback callback = callback_;
  WidgetEventData data{0, value};
  callback(action_id_, code, &data);
}

void CControl::SetData(std::optional<ByteView> data) {
  if (data) {
    data_ = Bytes(data->begin(), data->end());
  } else {
    data_.reset();
  }
}

void CControl::SetState(ControlState state) {
  state_ = state;
  if (CView* view = GetView()) {
    view->SetVisible(state != ControlState::kHidden);
    view->SetEnabled(state == ControlState::kNormal);
  }
}

void CControl::SetFocusable(bool on) {
  if (CView* view = GetView()) view->SetFocusable(on);
}

void CControl::RegisterFocus() {
  CView* view = GetView();
  if (view != nullptr && view->IsFocusable()) GetUiApp().AddToFocusGroups(view, state_ == ControlState::kNormal);
}

void CControl::UpdateAppearance() {
  Look outline_look;
  if (state_ == ControlState::kDisabled) {
    outline_look = kLookDisabled;
  } else if (pointer_over_) {
    outline_look = focused_ ? kLookOverFocused : kLookOver;
  } else if (focused_) {
    outline_look = kLookFocused;
  } else {
    outline_look = kLookNormal;
  }
  bool changed = false;
  if (const uint32_t c = outline_colours_[outline_look]; c != 0 && c != border_colour_) {
    border_colour_ = c;
    changed = true;
  }
  if (const uint32_t c = fill_colours_[outline_look]; c != 0 && c != fill_colour_) {
    fill_colour_ = c;
    changed = true;
  }
  if (CView* view = GetView(); changed && view != nullptr) view->Invalidate();
}

bool CControl::HasLookImage(Look look) const { return image_files_[look].has_value() || images_[look].id != 0; }

bool CControl::ShowLookImage(Look look, CView* view) const {
  if (view == nullptr) return false;
  if (image_files_[look]) {
    view->SetImageById(*image_files_[look], 0);
  } else if (images_[look].id != 0) {
    view->SetImageById(images_[look].package, images_[look].id);
  } else {
    return false;
  }
  view->ShowImage(true);
  return true;
}

void CControl::SetLookImage(Look look, ByteView bytes, uint16_t id) {
  if (id != 0) {
    std::memcpy(&images_[look].package, bytes.data(), std::min(bytes.size(), sizeof(efi::Guid)));
    images_[look].id = id;
  } else {
    efi::Guid file{};
    std::memcpy(&file, bytes.data(), std::min(bytes.size(), sizeof(efi::Guid)));
    image_files_[look] = file;
  }
  has_image_[look] = true;
}

void CControl::SetFontGuid(ByteView bytes) {
  efi::Guid guid{};
  std::memcpy(&guid, bytes.data(), std::min(bytes.size(), sizeof(efi::Guid)));
  font_ = guid;
}

void CControl::SetProperties(AttributeList list) {
  extra_bytes_.reset();
  for (auto& file : image_files_) file.reset();
  font_.reset();
  attributes_ = list;
  CView* view = GetView();
  CView* content = content_view();
  if (view == nullptr) return;
  const auto show_image_file = [&](Look look, const AttributeNode& node) {
    const auto guid = node.AsGuid();
    if (!guid) return;
    image_files_[look] = *guid;
    view->SetImageById(*guid, 0);
    view->ShowImage(true);
  };
  const auto show_image = [&](Look look) {
    if (images_[look].id == 0) return;
    view->SetImageById(images_[look].package, images_[look].id);
    view->ShowImage(true);
  };
  for (const AttributeNode& node : list) {
    switch (node.id) {
      case attr::kX:
        view->SetX(node.I32());
        break;
      case attr::kY:
        view->SetY(node.I32());
        break;
      case attr::kWidth:
        view->SetWidth(node.I32());
        break;
      case attr::kHeight:
        view->SetHeight(node.I32());
        break;
      case attr::kTextColour:
        text_colours_[kLookNormal] = node.U32();
        view->SetForeground(node.U32());
        break;
      case attr::kBackground:
        background_colours_[kLookNormal] = node.U32();
        view->SetBgColour(node.U32());
        break;
      case attr::kExtraBytes:
        extra_bytes_ = node.value;
        break;
      case attr::kFont:
        if (const auto guid = node.AsGuid()) font_ = *guid;
        break;
      case attr::kFontSize:
        font_size_ = node.U32();
        break;
      case attr::kTextAlign:
        text_align_ = node.U8();
        break;
      case attr::kImageFile:
        show_image_file(kLookNormal, node);
        break;
      case attr::kFocusedTextColour:
        text_colours_[kLookFocused] = node.U32();
        break;
      case attr::kDisabledTextColour:
        text_colours_[kLookDisabled] = node.U32();
        break;
      case attr::kOverTextColour:
        text_colours_[kLookOver] = node.U32();
        break;
      case attr::kOverFocusedTextColour:
        text_colours_[kLookOverFocused] = node.U32();
        break;
      case attr::kHMargin:
        view->SetHMargin(node.I32());
        if (content != nullptr) {
          content->SetHMargin(node.I32());
          content->SetX(node.I32());
        }
        break;
      case attr::kVMargin:
        view->SetVMargin(node.I32());
        if (content != nullptr) {
          content->SetVMargin(node.I32());
          content->SetY(node.I32());
        }
        break;
      case attr::kFocusedImageFile:
        show_image_file(kLookFocused, node);
        break;
      case attr::kOverImageFile:
        show_image_file(kLookOver, node);
        break;
      case attr::kOverFocusedImageFile:
        show_image_file(kLookOverFocused, node);
        break;
      case attr::kAlpha:
        view->SetAlpha(node.U8());
        break;
      case attr::kAutoHeight:
        view->SetAutoHeight(node.Flag());
        break;
      case attr::kAutoWidth:
        view->SetAutoWidth(node.Flag());
        break;
      case attr::kAutoSize:
        view->SetAutoSize(node.Flag());
        break;
      case attr::kFocusable:
        view->SetFocusable(node.Flag());
        break;
      case attr::kFocusedBackground:
        background_colours_[kLookFocused] = node.U32();
        break;
      case attr::kOverBackground:
        background_colours_[kLookOver] = node.U32();
        break;
      case attr::kOverFocusedBackground:
        background_colours_[kLookOverFocused] = node.U32();
        break;
      case attr::kDisabledBackground:
        background_colours_[kLookDisabled] = node.U32();
        break;
      case attr::kTrackActivePath:
        view->SetTracksActivePath(node.Flag());
        break;
      case attr::kImagePackage:
        node.CopyInto(images_[kLookNormal].package);
        show_image(kLookNormal);
        break;
      case attr::kFocusedImagePackage:
        node.CopyInto(images_[kLookFocused].package);
        show_image(kLookFocused);
        break;
      case attr::kOverImagePackage:
        node.CopyInto(images_[kLookOver].package);
        show_image(kLookOver);
        break;
      case attr::kOverFocusedImagePackage:
        node.CopyInto(images_[kLookOverFocused].package);
        show_image(kLookOverFocused);
        break;
      case attr::kImageId:
        images_[kLookNormal].id = node.U16();
        show_image(kLookNormal);
        break;
      case attr::kFocusedImageId:
        images_[kLookFocused].id = node.U16();
        show_image(kLookFocused);
        break;
      case attr::kOverImageId:
        images_[kLookOver].id = node.U16();
        show_image(kLookOver);
        break;
      case attr::kOverFocusedImageId:
        images_[kLookOverFocused].id = node.U16();
        show_image(kLookOverFocused);
        break;
      case attr::kDrawFill:
        view->SetDrawFill(node.Flag());
        break;
      case attr::kDrawBorder:
        view->SetDrawBorder(node.Flag());
        break;
      case attr::kDrawShadow:
        view->SetDrawShadow(node.Flag());
        break;
      case attr::kKeyRedirect:
        view->SetKeyRedirect(node.Flag());
        break;
      case attr::kMarkedTextColour:
        marked_text_colour_ = node.U32();
        break;
      default:
        if (node.id >= attr::kLayoutValue0 && node.id <= attr::kLayoutValue7) {
          layout_values_[node.id - attr::kLayoutValue0] = node.I32();
        } else if (node.id >= attr::kIconPackageFirst && node.id <= attr::kIconPackageLast) {
          node.CopyInto(icons_[node.id - attr::kIconPackageFirst].package);
        } else if (node.id >= attr::kIconIdFirst && node.id <= attr::kIconIdLast) {
          icons_[node.id - attr::kIconIdFirst].id = node.U16();
        } else if (node.id >= attr::kOutlineColourFirst && node.id < attr::kOutlineColourFirst + kLookCount) {
          outline_colours_[node.id - attr::kOutlineColourFirst] = node.U32();
        } else if (node.id >= attr::kFillColourFirst && node.id < attr::kFillColourFirst + kLookCount) {
          fill_colours_[node.id - attr::kFillColourFirst] = node.U32();
        }
        break;
    }
  }
}

namespace {
// Where content lies along one axis when the span [start, start + length) of screen pixels in it sits margin pixels
// inside the viewport's start (align 1) or its end (align 2).
int32_t AlignedOffset(int32_t content, int32_t viewport_start, int32_t viewport_length, int32_t start, int32_t length,
                      int32_t margin, int32_t align) {
  return align == 1 ? content + margin + viewport_start - start
                    : content - margin - start - length + viewport_length + viewport_start;
}
}  // namespace

void CControl::CalcListScrollOffset(CView* content, CView* child, CView* viewport, int32_t margin, int32_t axis,
                                    int32_t align) {
  if (content != nullptr && child != nullptr && viewport != nullptr && (align == 1 || align == 2)) {
    from_x_ = to_x_ = content->GetX();
    from_y_ = to_y_ = content->GetY();
    if (axis == 0) {
      to_y_ = AlignedOffset(content->GetY(), viewport->GetScreenY(), viewport->GetHeight(), child->GetScreenY(),
                            child->GetHeight(), margin, align);
    } else if (axis == 1) {
      to_x_ = AlignedOffset(content->GetX(), viewport->GetScreenX(), viewport->GetWidth(), child->GetScreenX(),
                            child->GetWidth(), margin, align);
    }
  }
  animated_view_ = content;
  move_animation_.Start();
}

void CControl::SetListScrollOffset(CView* content, CView* child, CView* viewport, int32_t margin, int32_t align) {
  if (content == nullptr || child == nullptr || viewport == nullptr || (align != 1 && align != 2)) return;
  content->SetY(AlignedOffset(content->GetY(), viewport->GetScreenY(), viewport->GetHeight(), child->GetScreenY(),
                              child->GetHeight(), margin, align));
}

void ScrollIntoSight(CView& content, const CView& viewport, int32_t top, int32_t height, int32_t margin) {
  const int32_t viewport_top = viewport.GetScreenY(), viewport_height = viewport.GetHeight();
  if (top + height > viewport_top + viewport_height) {
    content.SetY(AlignedOffset(content.GetY(), viewport_top, viewport_height, top, height, margin, 2));
  } else if (top < viewport_top) {
    content.SetY(AlignedOffset(content.GetY(), viewport_top, viewport_height, top, height, margin, 1));
  }
}

void CControl::AnimateStep(uint32_t /*tag*/, double p) {
  CView* view = animated_view_.get();
  if (view == nullptr) return;
  view->SetX(static_cast<int32_t>(std::trunc((to_x_ - from_x_) * p + from_x_)));
  view->SetY(static_cast<int32_t>(std::trunc((to_y_ - from_y_) * p + from_y_)));
}

}  // namespace kova::toolkit
