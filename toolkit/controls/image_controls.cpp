#include "toolkit/controls/image_controls.h"

#include <algorithm>
#include <cmath>

#include "SkCanvas.h"
#include "toolkit/core/layer.h"
#include "toolkit/images/image_cache.h"

namespace kova::toolkit {

// ---- CImageControl

CImageControl::CImageControl(CView* parent) : CControl(parent) {
  image_layer_ = CView::Create(content_view()).get();
  overlay_layer_ = CView::Create(content_view()).get();
}

void CImageControl::ShowOn(CView* layer, const efi::Guid& key, uint16_t id) {
  if (layer == nullptr) return;
  layer->ShowImage(true);
  layer->SetImageById(key, id);
}

void CImageControl::OnWidthChanged() {
  CControlElement::OnWidthChanged();
  const int32_t w = content_view() != nullptr ? content_view()->GetWidth() : 0;
  for (const WeakRef<CView>& layer : {image_layer_, overlay_layer_}) {
    if (CView* v = layer.get()) v->SetWidth(w);
  }
}

void CImageControl::OnHeightChanged() {
  CControlElement::OnHeightChanged();
  const int32_t h = content_view() != nullptr ? content_view()->GetHeight() : 0;
  for (const WeakRef<CView>& layer : {image_layer_, overlay_layer_}) {
    if (CView* v = layer.get()) v->SetHeight(h);
  }
}

void CImageControl::SetProperties(AttributeList list) {
  CControl::SetProperties(list);
  has_over_image_ = false;
  for (const AttributeNode& node : list) {
    if (node.id == attr::kOverImageFile || node.id == attr::kOverImageId) has_over_image_ = true;
  }
  if (CView* overlay = overlay_layer_.get(); overlay != nullptr && !has_over_image_) overlay->SetAlpha(0);
  if (CView* layer = image_layer_.get(); layer != nullptr && background_colours_[kLookNormal] != 0) {
    layer->SetBgColour(background_colours_[kLookNormal]);
  }
  // The control's own view does not show the images; its layers do.
  if (CView* view = GetView()) view->ShowImage(false);
  UpdateAppearance();
}

void CImageControl::SetState(ControlState state) {
  CControl::SetState(state);
  if (state == ControlState::kHidden) {
    if (CView* view = GetView()) view->SetVisible(false);
  } else {
    UpdateAppearance();
  }
}

void CImageControl::UpdateAppearance() {
  if (state_ == ControlState::kDisabled) return;
  CView* overlay = overlay_layer_.get();
  if (pointer_over_ && has_over_image_) {
    if (image_files_[kLookOver]) {
      ShowOn(overlay, *image_files_[kLookOver], 0);
    } else {
      ShowOn(overlay, images_[kLookOver].package, images_[kLookOver].id);
    }
    return;
  }
  if (pointer_over_) {
    if (overlay != nullptr && overlay->GetBgColour() != 0xFFFFFFFF) overlay->SetBgColour(0xFFFFFFFF);
    return;
  }
  if (image_files_[kLookNormal]) {
    ShowOn(image_layer_.get(), *image_files_[kLookNormal], 0);
  } else if (images_[kLookNormal].id != 0) {
    ShowOn(image_layer_.get(), images_[kLookNormal].package, images_[kLookNormal].id);
  }
}

void CImageControl::OnPointerEnter(const PointerEvent& event) {
  if (IsInactive() || pointer_over_) return;
  const Ref<CControl> keep(this);
  CControl::OnPointerEnter(event);
  pointer_over_ = true;
  if (GetView() != nullptr) UpdateAppearance();
}

void CImageControl::OnPointerLeave(const PointerEvent& event) {
  if (IsInactive()) return;
  const Ref<CControl> keep(this);
  CControl::OnPointerLeave(event);
  if (GetView() != nullptr) UpdateAppearance();
}

// ---- CLabeledImage

CLabeledImage::CLabeledImage(CView* parent) : CImageControl(parent) {
  label_ = MakeRef<CTextElement>(image_layer_.get()).get();
}

void CLabeledImage::OnWidthChanged() {
  CImageControl::OnWidthChanged();
  PlaceLabel();
}

void CLabeledImage::OnHeightChanged() {
  CImageControl::OnHeightChanged();
  PlaceLabel();
}

void CLabeledImage::SetProperties(AttributeList list) {
  CImageControl::SetProperties(list);
  for (const AttributeNode& node : list) {
    if (node.id == attr::kLabelX) label_x_ = node.I32();
    if (node.id == attr::kLabelY) label_y_ = node.I32();
  }
  CTextElement* label = label_.get();
  if (label == nullptr) return;
  CView* view = label->GetView();
  if (background_colours_[kLookNormal] != 0) view->SetBgColour(background_colours_[kLookNormal]);
  label->SetTextSize(GetScaleFactors().Y(font_size() != 0 ? static_cast<int32_t>(font_size()) : 9));
  label->SetHorizontalMode(1);
  view->SetAutoSize(true);
  view->SetWidth(50);
  view->SetForeground(0xFFFFFFFF);
  view->Invalidate();
  PlaceLabel();
}

void CLabeledImage::SetData(std::optional<ByteView> data) {
  CImageControl::SetData(data);
  CTextElement* label = label_.get();
  if (label == nullptr) return;
  if (GetData() && !GetData()->empty()) {
    const std::u16string text = ReadValueText(*GetData());
    if (!text.empty()) label->SetText(text);
  }
  PlaceLabel();
}

void CLabeledImage::PlaceLabel() {
  CTextElement* label = label_.get();
  CView* content = content_view();
  if (label == nullptr || content == nullptr) return;
  CView* view = label->GetView();
  if (label_x_ == -1 && label_y_ == -1) {
    view->SetX((content->GetWidth() - 3) / 2 - view->GetWidth() / 2);
    view->SetY(content->GetHeight() / 2 - view->GetHeight() / 2);
  } else {
    view->SetX(label_x_);
    view->SetY(label_y_);
  }
}

void CLabeledImage::SetState(ControlState state) {
  CImageControl::SetState(state);
  if (CTextElement* label = label_.get()) label->GetView()->SetVisible(state != ControlState::kHidden);
}

// ---- CImageButton

CImageButton::CImageButton(CView* parent) : CImageControl(parent) {
  const WeakRef<CImageButton> self(this);
  press_ = MakeRef<CControlCallback>([self](uint32_t) {
    if (CImageButton* button = self.get()) button->Report(WidgetActionCode::kCommit);
  });
}

void CImageButton::ShowId(CView* layer, uint16_t id) {
  if (layer != nullptr && id != 0) ShowOn(layer, images_[kLookNormal].package, id);
}

void CImageButton::UpdateAppearance() {
  CView* image = image_layer_.get();
  CView* overlay = overlay_layer_.get();
  if (image == nullptr || overlay == nullptr) return;
  const uint16_t normal = images_[kLookNormal].id, highlighted = images_[kLookFocused].id;
  const uint16_t toggled_id = images_[kLookOver].id, toggled_highlighted = images_[kLookOverFocused].id;
  // NOLINTNEXTLINE(bugprone-branch-clone): a disabled button looks like one at rest, whatever the pointer and focus
  if (state_ == ControlState::kDisabled || dimmed_) {
    ShowId(image, toggled ? toggled_id : normal);
    overlay->ShowImage(false);
  } else if (pointer_over_ && !has_over_image_) {
    return;
  } else if (pointer_over_) {
    ShowId(image, toggled ? toggled_highlighted : highlighted);
    overlay->ShowImage(false);
  } else if (focused_ && toggled) {
    ShowId(image, toggled_id);
    ShowId(overlay, highlighted);
    overlay->SetAlpha(255);
  } else if (focused_) {
    ShowId(image, highlighted);
    overlay->ShowImage(false);
  } else {
    ShowId(image, toggled ? toggled_id : normal);
    overlay->ShowImage(false);
  }
}

void CImageButton::Activate() {
  const Ref<CImageButton> keep(this);
  const Ref<CControlCallback> press = press_;
  press->Invoke(0);
  if (GetView() != nullptr) UpdateAppearance();
}

void CImageButton::OnClick(const PointerEvent& /*event*/) {
  if (!IsInactive()) Activate();
}

bool CImageButton::HandleKey(EngineAction action) {
  if (action == EngineAction::kEnter) {
    if (!IsInactive()) Activate();
    return true;
  }
  return CControl::HandleKey(action);
}

void CImageButton::OnSetFocus() {
  const Ref<CControl> keep(this);
  CControl::OnSetFocus();
  if (GetView() != nullptr) UpdateAppearance();
}

void CImageButton::OnKillFocus() {
  const Ref<CControl> keep(this);
  CControl::OnKillFocus();
  if (GetView() != nullptr) UpdateAppearance();
}

// ---- CAnimatedImage

CAnimatedImage::CAnimatedImage(CView* parent) : CControl(parent), frames_(this, kFrameTag) {
  frames_.SetDuration(50);
  frames_.record().auto_reverse = true;
}

void CAnimatedImage::SetMode(uint8_t mode) {
  switch (mode) {
    case 0:
      frames_.SetDuration(33);
      ten_frames_ = false;
      break;
    case 1:
      frames_.SetDuration(33);
      ten_frames_ = true;
      break;
    case 2:
    case 3:
      frames_.SetDuration(33);
      break;
    case 4:
      frames_.SetDuration(500);
      break;
    case 5:
      frames_.SetDuration(62);
      break;
    default:
      break;
  }
}

void CAnimatedImage::Enable(bool on) {
  ticks_ = 0;
  if (on) {
    frames_.Start();
    running_ = true;
  } else {
    angle_ = 0;
    running_ = false;
    frames_.record().running = false;
  }
  if (CView* view = GetView()) view->Invalidate();
}

void CAnimatedImage::AnimateStep(uint32_t tag, double p) {
  if (tag != kFrameTag) CControl::AnimateStep(tag, p);
}

void CAnimatedImage::OnAnimationFinish(uint32_t tag) {
  if (tag != kFrameTag) return;
  const Ref<CAnimatedImage> keep(this);
  ++ticks_;
  if (frameCallback) {
    const auto callback = frameCallback;
    callback(ticks_);
    if (GetView() == nullptr) return;
  }
  angle_ = static_cast<uint16_t>((angle_ + 24) % 360);
  frame_ = (frame_ + 1) % (ten_frames_ ? 10 : 6);
  if (CView* view = GetView()) view->Invalidate();
}

uint16_t CAnimatedImage::CurrentImageId() const {
  if (fixedImageId != 0) return fixedImageId;
  if (idleImageId != 0) return idleImageId;
  return static_cast<uint16_t>((ten_frames_ ? kFirstTenFrame : kFirstFrame) - frame_);
}

void CAnimatedImage::Paint(SkCanvas& canvas) {
  CControlElement::Paint(canvas);
  const CView* view = GetView();
  if (view == nullptr) return;
  const SharedImage image = GetImageCache().GetImageById(images_[kLookNormal].package, CurrentImageId());
  if (!image || image->width() <= 0) return;
  canvas.save();
  if (fixedImageId != 0 && rotateFixedImage) {
    const int32_t centre_x = view->GetWidth() / 2, centre_y = view->GetHeight() / 2;
    RotateAbout(canvas, static_cast<float>(angle_), static_cast<float>(centre_x), static_cast<float>(centre_y));
  }
  canvas.drawBitmapRect(
      *image, SkRect::MakeWH(static_cast<float>(view->GetWidth()), static_cast<float>(view->GetHeight())), nullptr);
  canvas.restore();
}

void CAnimatedImage::SetState(ControlState state) {
  CControl::SetState(state);
  if (CView* view = GetView(); view != nullptr && state == ControlState::kHidden) view->SetVisible(false);
}

// ---- CTransitionImage

CTransitionImage::CTransitionImage(CView* parent) : CControl(parent), animation_(this, kTransitionTag, EaseLinear) {
  front_ = CView::Create(content_view()).get();
  back_ = CView::Create(content_view()).get();
  animation_.SetDuration(kMilliseconds);
}

void CTransitionImage::OnWidthChanged() {
  CControlElement::OnWidthChanged();
  const int32_t w = content_view() != nullptr ? content_view()->GetWidth() : 0;
  for (const WeakRef<CView>& layer : {front_, back_}) {
    if (CView* v = layer.get()) v->SetWidth(w);
  }
}

void CTransitionImage::OnHeightChanged() {
  CControlElement::OnHeightChanged();
  const int32_t h = content_view() != nullptr ? content_view()->GetHeight() : 0;
  for (const WeakRef<CView>& layer : {front_, back_}) {
    if (CView* v = layer.get()) v->SetHeight(h);
  }
}

void CTransitionImage::SetProperties(AttributeList list) {
  CControl::SetProperties(list);
  if (CView* view = GetView()) view->ShowImage(false);
  const ImageRef& normal = images_[kLookNormal];
  if (CView* front = front_.get(); front != nullptr && normal.id != 0) {
    front->ShowImage(true);
    front->SetImageById(normal.package, normal.id);
  }
  if (CView* back = back_.get(); back != nullptr && normal.id != 0) {
    back->SetImageById(normal.package, normal.id);
    back->ShowImage(false);
  }
}

void CTransitionImage::SetState(ControlState state) {
  CControl::SetState(state);
  if (state == ControlState::kHidden) {
    if (CView* view = GetView()) view->SetVisible(false);
  } else {
    UpdateAppearance();
  }
}

void CTransitionImage::UpdateAppearance() {
  const ImageRef& normal = images_[kLookNormal];
  if (state_ == ControlState::kDisabled || pointer_over_ || normal.id == 0) return;
  if (CView* front = front_.get()) {
    front->ShowImage(true);
    front->SetImageById(normal.package, normal.id);
  }
}

void CTransitionImage::SetImageId(uint16_t id) {
  images_[kLookNormal].id = id;
  if (CView* front = front_.get(); front != nullptr && id != 0) {
    front->ShowImage(true);
    front->SetImageById(images_[kLookNormal].package, id);
  }
}

void CTransitionImage::StartTransition() {
  CView* front = front_.get();
  CView* back = back_.get();
  if (front == nullptr || back == nullptr) return;
  if (running_) {
    animation_.Stop();
    OnAnimationFinish(kTransitionTag);
  }
  front->ShowImage(true);
  back->ShowImage(true);
  running_ = true;
  if (wipe == 0) {
    final_x_ = front->GetX();
    final_y_ = front->GetY();
    end_x_ = final_x_;
    start_x_ = final_x_ + front->GetWidth();
    start_y_ = end_y_ = final_y_;
  } else {
    full_width_ = front->GetWidth();
    full_height_ = front->GetHeight();
  }
  animation_.Start();
}

void CTransitionImage::AnimateStep(uint32_t tag, double p) {
  if (tag != kTransitionTag) return CControl::AnimateStep(tag, p);
  CView* front = front_.get();
  CView* back = back_.get();
  if (front == nullptr || back == nullptr) return;
  const auto v = static_cast<uint8_t>(std::min(255.0, std::trunc(255.0 * p)));
  front->SetAlpha(255);
  back->SetAlpha(static_cast<uint8_t>(255 - v));
  if (wipe == 0) {
    front->SetX(static_cast<int32_t>(std::trunc(start_x_ + (end_x_ - start_x_) * p)));
    front->SetY(static_cast<int32_t>(std::trunc(start_y_ + (end_y_ - start_y_) * p)));
  } else {
    back->SetAlpha(0);
    front->SetWidth(static_cast<int32_t>(std::trunc(full_width_ * p)));
  }
}

void CTransitionImage::OnAnimationFinish(uint32_t tag) {
  if (tag != kTransitionTag) return;
  CView* front = front_.get();
  CView* back = back_.get();
  if (front == nullptr || back == nullptr) return;
  front->SetAlpha(255);
  back->SetAlpha(0);
  running_ = false;
  front->ShowImage(true);
  back->ShowImage(false);
  if (wipe == 0) {
    front->SetX(final_x_);
    front->SetY(final_y_);
  } else {
    front->SetWidth(full_width_);
  }
}

void CTransitionImage::OnClick(const PointerEvent& /*event*/) {
  if (state_ != ControlState::kNormal || !callback_ || action_id_ == 0 || action_id_ == ~uint64_t{0}) return;
  Report(WidgetActionCode::kCommit, std::nullopt, true);
}

void CTransitionImage::OnPointerEnter(const PointerEvent& event) {
  if (state_ != ControlState::kNormal || pointer_over_) return;
  const Ref<CControl> keep(this);
  CControl::OnPointerEnter(event);
  if (GetView() != nullptr) UpdateAppearance();
}

void CTransitionImage::OnPointerLeave(const PointerEvent& event) {
  if (state_ != ControlState::kNormal) return;
  const Ref<CControl> keep(this);
  CControl::OnPointerLeave(event);
  if (GetView() != nullptr) UpdateAppearance();
}

}  // namespace kova::toolkit
