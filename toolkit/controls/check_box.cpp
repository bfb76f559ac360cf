/*
 * Draws a two-state switch as one picture with an optional pair of labels over its left and right
 * halves. SetProperties sorts picture attributes into pairs_, one pair per look, SetData sets
 * selected_, and UpdateAppearance picks the look from the state, pointer and focus flags. A click
 * or Enter does not flip the box itself: both end in RequestState, which reports the wanted value
 * through the callback and leaves selected_ to SetData.
 */
#include "toolkit/controls/check_box.h"

#include "toolkit/images/image_cache.h"

namespace kova::toolkit {

namespace {
// Attribute ids of the selected member of each look's pair; the unselected member is the next id.
struct PairIds {
  Look look;
  uint32_t file, package, image;
};
// look is the index into pairs_, so the row order is free. The ids are spelled out because the
// three kinds number the looks differently: focused files start at 507, before over-focused at
// 509, while focused packages start at 547, after over-focused at 545.
constexpr PairIds kPairIds[] = {
    {kLookNormal, attr::kCheckNormalFile, attr::kCheckNormalPackage, attr::kCheckNormalImage},
    {kLookDisabled, attr::kCheckDisabledFile, attr::kCheckDisabledPackage, attr::kCheckDisabledImage},
    {kLookOver, attr::kCheckOverFile, attr::kCheckOverPackage, attr::kCheckOverImage},
    {kLookFocused, attr::kCheckFocusedFile, attr::kCheckFocusedPackage, attr::kCheckFocusedImage},
    {kLookOverFocused, attr::kCheckOverFocusedFile, attr::kCheckOverFocusedPackage, attr::kCheckOverFocusedImage},
};
}  // namespace

CCheckBox::CCheckBox(CView* parent) : CControl(parent) {
  CView* content = content_view();
  if (content == nullptr) return;
  CView* image = CView::Create(content).get();
  image_view_ = image;
  image->SetVisible(true);
  for (auto& label : labels_) {
    const Ref<CTextElement> element = MakeRef<CTextElement>(image);
    label = element.get();
    element->SetTextSize(GetScaleFactors().Y(14));
    if (CView* view = element->GetView()) {
      view->SetForeground(0xFFF2B700);
      view->SetAutoSize(true);
    }
  }
  for (ImagePair& pair : pairs_) {
    // A default package lets an attribute list name a picture by its image id alone.
    for (ImageRef& ref : pair.images) ref.package = kToolkitImagePackage;
  }
  content->SetX(0);
  content->SetY(0);
}

void CCheckBox::SetLabelTexts(bool upper_case) {
  // The texts are chosen once, while the first is empty; later calls only hand them to the labels
  // again. upper_case therefore counts only in the call that chooses: once SetProperties has set
  // On and Off, a later SetData keeps them.
  if (label_texts_[0].empty()) {
    if (label_style_ == 1) {
      label_texts_ =
          upper_case ? std::array<std::u16string, 2>{u"ON", u"OFF"} : std::array<std::u16string, 2>{u"On", u"Off"};
    } else {
      label_texts_ = {u"PWM", u"DC"};
    }
  }
  for (size_t i = 0; i < 2; ++i) {
    if (CTextElement* label = labels_[i].get()) label->SetText(label_texts_[i]);
  }
}

void CCheckBox::SetProperties(AttributeList list) {
  CControl::SetProperties(list);
  for (const AttributeNode& node : list) {
    if (node.id == attr::kLabelStyle) {
      label_style_ = node.U8();
      continue;
    }
    for (const PairIds& ids : kPairIds) {
      ImagePair& pair = pairs_[ids.look];
      // The distance from the base id is the member index: 501 fills files[0], the selected
      // picture, and 502 fills files[1]. A file node shorter than a GUID leaves the earlier value.
      if (node.id == ids.file || node.id == ids.file + 1) {
        if (const auto guid = node.AsGuid()) pair.files[node.id - ids.file] = *guid;
      } else if (node.id == ids.package || node.id == ids.package + 1) {
        node.CopyInto(pair.images[node.id - ids.package].package);
      } else if (node.id == ids.image || node.id == ids.image + 1) {
        pair.images[node.id - ids.image].id = node.U16();
      }
    }
  }
  has_image_[kLookOver] = pairs_[kLookOver].Any();
  has_image_[kLookDisabled] = pairs_[kLookDisabled].Any();
  if (label_style_ == 0) {
    for (const auto& label : labels_) {
      if (CTextElement* element = label.get(); element != nullptr && element->GetView() != nullptr) {
        element->GetView()->SetVisible(false);
      }
    }
    return;
  }
  SetLabelTexts(false);
  UpdateAppearance();
  OnXChanged();
  OnYChanged();
  OnWidthChanged();
  OnHeightChanged();
}

void CCheckBox::SetData(std::optional<ByteView> data) {
  CControl::SetData(data);
  if (!data_) return;
  // Only the first byte counts: bytes 2, 0 select the box, while 0, 1 or empty data do not.
  selected_ = !data_->empty() && data_->at(0) != 0;
  if (label_style_ != 0) SetLabelTexts(true);
}

void CCheckBox::SetState(ControlState state) {
  CControl::SetState(state);
  CView* image = image_view_.get();
  if (image == nullptr) return;
  if (state == ControlState::kHidden) {
    image->SetVisible(false);
  } else {
    image->SetVisible(true);
    UpdateAppearance();
  }
}

void CCheckBox::RequestState(bool selected) {
  if (!CanReport()) return;
  // The callback may release the box or replace callback_, so both are held locally during the
  // call. data is a local too and is valid only until the callback returns.
  const Ref<CControl> keep(this);
  const ControlActionCallback callback = callback_;
  const uint32_t state = selected ? 1 : 0;
  WidgetEventData data{state, BytesOf(state)};
  callback(action_id_, WidgetActionCode::kCommit, &data);
}

void CCheckBox::Activate() { RequestState(!selected_); }

void CCheckBox::OnClick(const PointerEvent& event) {
  CView* view = GetView();
  if (state_ != ControlState::kNormal || view == nullptr) return;
  // The left half stands for on and the right for off, and only the half of the other state
  // reacts. At width 80 a selected box answers to x above 40 and an unselected one to x below 40;
  // 40 itself does nothing.
  const int32_t half = view->GetWidth() / 2;
  if (selected_ ? event.x > half : event.x < half) Activate();
}

bool CCheckBox::HandleKey(EngineAction action) {
  if (action == EngineAction::kEnter) {
    // A greyed or hidden box that still holds the focus does not switch.
    if (state_ == ControlState::kNormal) Activate();
    return true;
  }
  return CControl::HandleKey(action);
}

void CCheckBox::OnPointerEnter(const PointerEvent& event) {
  // A repeated enter while the pointer is already over is dropped and not reported again.
  if (state_ != ControlState::kNormal || pointer_over_) return;
  const Ref<CControl> keep(this);
  CControl::OnPointerEnter(event);
  UpdateAppearance();
  Report(WidgetActionCode::kPointerEntered, 0);
}

void CCheckBox::OnPointerLeave(const PointerEvent& event) {
  if (state_ != ControlState::kNormal) return;
  const Ref<CControl> keep(this);
  CControl::OnPointerLeave(event);
  UpdateAppearance();
  Report(WidgetActionCode::kPointerLeft, 1);
}

void CCheckBox::OnSetFocus() {
  CControl::OnSetFocus();
  UpdateAppearance();
}

void CCheckBox::OnKillFocus() {
  CControl::OnKillFocus();
  UpdateAppearance();
}

void CCheckBox::OnXChanged() {
  CView* image = image_view_.get();
  if (image == nullptr) return;
  image->SetX(0);
  if (label_style_ == 0) return;
  for (size_t i = 0; i < 2; ++i) {
    CTextElement* label = labels_[i].get();
    if (label == nullptr || label->GetView() == nullptr) continue;
    CView* view = label->GetView();
    // Centres the labels at a quarter and three quarters of the width: an image of 80 with labels
    // of 40 gives 20 - 20 = 0 and 60 - 20 = 40.
    view->SetX(static_cast<int32_t>(2 * i + 1) * image->GetWidth() / 4 - view->GetWidth() / 2);
  }
}

void CCheckBox::OnYChanged() {
  CView* image = image_view_.get();
  if (image == nullptr) return;
  image->SetY(0);
  if (label_style_ == 0) return;
  for (const auto& label : labels_) {
    if (CTextElement* element = label.get(); element != nullptr && element->GetView() != nullptr) {
      element->GetView()->SetY(image->GetHeight() / 2 - element->GetView()->GetHeight() / 2);
    }
  }
}

void CCheckBox::OnWidthChanged() {
  CControl::OnWidthChanged();
  CView* image = image_view_.get();
  CView* content = content_view();
  if (image == nullptr || content == nullptr) return;
  // The image must be sized first, because the labels take half of its width.
  image->SetWidth(content->GetWidth());
  if (label_style_ == 0) return;
  for (const auto& label : labels_) {
    if (CTextElement* element = label.get(); element != nullptr && element->GetView() != nullptr) {
      element->GetView()->SetWidth(image->GetWidth() / 2);
    }
  }
}

void CCheckBox::OnHeightChanged() {
  CControl::OnHeightChanged();
  CView* image = image_view_.get();
  if (image != nullptr && content_view() != nullptr) image->SetHeight(content_view()->GetHeight());
}

// Files win over package images. When the pair has neither, the result is false and the picture
// shown before stays.
bool CCheckBox::ShowPair(const ImagePair& pair) {
  CView* image = image_view_.get();
  if (image == nullptr) return false;
  const size_t member = selected_ ? 0 : 1;
  if (pair.HasFiles()) {
    image->SetImageById(*pair.files[member], 0);
  } else if (pair.HasImages()) {
    image->SetImageById(pair.images[member].package, pair.images[member].id);
  } else {
    return false;
  }
  image->ShowImage(true);
  return true;
}

void CCheckBox::UpdateAppearance() {
  CView* image = image_view_.get();
  if (image == nullptr) return;
  uint32_t colour;
  if (state_ == ControlState::kDisabled || dimmed_) {
    if (has_image_[kLookDisabled]) ShowPair(pairs_[kLookDisabled]);
    colour = text_colours_[kLookDisabled];
  } else if (pointer_over_ && focused_ && pairs_[kLookOverFocused].HasImages()) {
    ShowPair(pairs_[kLookOverFocused]);
    colour = text_colours_[kLookOverFocused];
  } else if (pointer_over_) {
    // A focused box lands here too when its over-focused pair has no package images; it then takes
    // the over picture but the over-focused label colour.
    if (has_image_[kLookOver]) ShowPair(pairs_[kLookOver]);
    colour = focused_ ? text_colours_[kLookOverFocused] : text_colours_[kLookOver];
  } else if (focused_) {
    ShowPair(pairs_[kLookFocused]);
    colour = text_colours_[kLookFocused];
  } else {
    // The normal look falls back from the selected image to the unselected one.
    const ImagePair& normal = pairs_[kLookNormal];
    const size_t member = selected_ ? 0 : 1;
    // Files are tried before package images, even across members: a selected box with only the
    // unselected file and a selected image id shows the file. An id of 0 counts as no picture.
    if (normal.files[member]) {
      image->SetImageById(*normal.files[member], 0);
      image->ShowImage(true);
    } else if (selected_ && normal.files[1]) {
      image->SetImageById(*normal.files[1], 0);
      image->ShowImage(true);
    } else if (normal.images[member].id != 0) {
      image->SetImageById(normal.images[member].package, normal.images[member].id);
      image->ShowImage(true);
    } else if (selected_ && normal.images[1].id != 0) {
      image->SetImageById(normal.images[1].package, normal.images[1].id);
      image->ShowImage(true);
    }
    colour = text_colours_[kLookNormal];
  }
  // Colour 0 leaves the labels as they are.
  if (colour == 0) return;
  for (const auto& label : labels_) {
    CTextElement* element = label.get();
    CView* view = element != nullptr ? element->GetView() : nullptr;
    if (view != nullptr && view->GetForeground() != colour) {
      view->SetForeground(colour);
      view->Invalidate();
    }
  }
}

}  // namespace kova::toolkit
