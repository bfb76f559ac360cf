#include "toolkit/containers/linear_container.h"

#include <cmath>

namespace kova::toolkit {

const ClassInfo CLinearContainer::kClass{u"CLinearContainer"};
const ClassInfo CPanelContainer::kClass{u"CPanelContainer"};

namespace {
// Focuses the first focusable control next to the focus child of view, optionally going once around.
bool FocusSibling(CView* view, bool forward, bool wrap) {
  if (view == nullptr) return false;
  CView* focus = view->GetCurrentChild();
  const auto search = [&](CView* from, const CView* stop) -> CView* {
    for (CView* v = from; v != nullptr && v != stop; v = forward ? v->GetNextSibling() : v->GetPrevSibling()) {
      if (!v->IsVisible()) continue;
      CView* f = forward ? v->FindFocusableForward(v) : v->FindFocusableBackward(v);
      if (f != nullptr && (f == v || v->IsAncestorOf(f))) return f;
    }
    return nullptr;
  };
  CView* parent = focus != nullptr ? focus->GetParent() : view;
  CView* start = focus == nullptr ? nullptr : (forward ? focus->GetNextSibling() : focus->GetPrevSibling());
  CView* found = search(start, nullptr);
  if (found == nullptr && (wrap || focus == nullptr) && parent != nullptr) {
    found = search(forward ? parent->GetFirstChild() : parent->GetLastChild(), start);
  }
  if (found == nullptr) return false;
  GetUiApp().SetKeyFocus(found);
  return true;
}

void RecordFocus(CView* view, bool mark) {
  view->SetCurrentChild(GetLastFocusedView());
  SetLastFocusedView(view);
  const Ref<CView> keep(view);
  view->PostEvent(control_event::kDescendantFocused);
  if (mark) view->UpdateActivePath();
}
}  // namespace

// ---- CLinearContainer

CLinearContainer::CLinearContainer(CView* parent) : CControl(parent), slide_(this, kDrawerTag, EaseInCubic) {
  SetClassInfo(&kClass);
  slide_.SetDuration(kSlideMilliseconds);
  CView* list = CView::Create(content_view()).get();
  list_view_ = list;
  list->SetVisible(false);
  const Ref<CLinearLayout> layout = MakeRef<CLinearLayout>(false);
  layout_ = layout.get();
  list->SetLayout(layout);
}

void CLinearContainer::SetProperties(AttributeList list) {
  CControl::SetProperties(list);
  CLinearLayout* layout = layout_.get();
  CView* view = list_view_.get();
  if (layout == nullptr || view == nullptr) return;
  const ScaleFactors& scale = GetScaleFactors();
  if (layout_value(0) == 0) {
    layout->SetVertical(true);
    layout->SetStartOffset(scale.Y(layout_value(6)));
    layout->SetSpacing(scale.Y(layout_value(7)));
  } else if (layout_value(0) == 1) {
    layout->SetVertical(false);
    layout->SetStartOffset(scale.X(layout_value(6)));
    layout->SetSpacing(scale.X(layout_value(7)));
  }
  if (image_files_[kLookNormal]) {
    view->SetImageById(*image_files_[kLookNormal], 0);
    view->ShowImage(true);
  } else if (images_[kLookNormal].id != 0) {
    view->SetImageById(images_[kLookNormal].package, images_[kLookNormal].id);
    view->ShowImage(true);
  }
  view->Relayout();
}

void CLinearContainer::OnWidthChanged() {
  CControlElement::OnWidthChanged();
  if (CView* list = list_view_.get(); list != nullptr && content_view() != nullptr) {
    list->SetWidth(content_view()->GetWidth());
  }
}

void CLinearContainer::OnHeightChanged() {
  CControlElement::OnHeightChanged();
  if (CView* list = list_view_.get(); list != nullptr && content_view() != nullptr) {
    list->SetHeight(content_view()->GetHeight());
  }
}

void CLinearContainer::RegisterChildren(bool enabled) {
  if (CView* list = list_view_.get()) {
    for (CView* c = list->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
      GetUiApp().AddToFocusGroups(c, enabled);
    }
  }
}

void CLinearContainer::OnPointerEnter(const PointerEvent& event) {
  CView* view = GetView();
  if (view == nullptr || animating_ || open_) return;
  if (event.x < view->GetWidth() - kCorner || event.y > kCorner) return;
  if (home_unknown_) {
    home_unknown_ = false;
    home_x_ = view->GetX();
    home_y_ = view->GetY();
  }
  animating_ = true;
  opening_ = true;
  from_x_ = home_x_ + view->GetWidth();
  from_y_ = home_y_;
  to_x_ = home_x_;
  to_y_ = home_y_;
  slide_.Start();
  open_ = true;
  RegisterChildren(true);
}

void CLinearContainer::OnPointerLeave(const PointerEvent& event) {
  CView* view = GetView();
  if (view == nullptr) return;
  const int32_t p = event.x + (event.target != nullptr ? event.target->GetScreenX() : view->GetScreenX());
  if (animating_ || !open_ || p >= home_x_) return;
  from_x_ = home_x_;
  from_y_ = home_y_;
  to_x_ = home_x_ + view->GetWidth();
  to_y_ = home_y_;
  opening_ = false;
  slide_.Start();
  animating_ = true;
  open_ = false;
  RegisterChildren(false);
}

void CLinearContainer::AnimateStep(uint32_t tag, double p) {
  if (tag != kDrawerTag) return CControl::AnimateStep(tag, p);
  CView* view = GetView();
  if (view == nullptr) return;
  view->SetX(static_cast<int32_t>(std::trunc(from_x_ + (to_x_ - from_x_) * p)));
  view->SetY(static_cast<int32_t>(std::trunc(from_y_ + (to_y_ - from_y_) * p)));
  view->SetVisible(true);
  if (CView* list = list_view_.get()) list->SetVisible(true);
}

void CLinearContainer::OnAnimationFinish(uint32_t tag) {
  if (tag != kDrawerTag) return;
  CView* view = GetView();
  if (view == nullptr) return;
  view->SetX(home_x_);
  view->SetY(home_y_);
  animating_ = false;
  if (!opening_) {
    view->SetVisible(false);
    if (CView* list = list_view_.get()) list->SetVisible(false);
    GetUiApp().EnsureFocusInGroups();
  }
}

bool CLinearContainer::HandleKey(EngineAction action) {
  const Ref<CLinearContainer> keep(this);
  if (action == EngineAction::kUp) return FocusSibling(GetView(), false, false);
  if (action == EngineAction::kDown) return FocusSibling(GetView(), true, false);
  return false;
}

void CLinearContainer::OnNotify(uint32_t code) {
  const Ref<CLinearContainer> keep(this);
  CView* view = GetView();
  if (view == nullptr) return;
  if (code == control_event::kUp) {
    HandleKey(EngineAction::kUp);
  } else if (code == control_event::kDown) {
    HandleKey(EngineAction::kDown);
  } else if (code == control_event::kDescendantFocused) {
    RecordFocus(view, false);
  } else {
    view->PostEvent(code);
  }
}

// ---- CPanelContainer

CPanelContainer::CPanelContainer(CView* parent) : CControl(parent) {
  SetClassInfo(&kClass);
  CView* content = content_view();
  content->SetClipChildren(false);
  strip_ = CView::Create(content).get();
  CView* flow = CView::Create(content).get();
  flow_view_ = flow;
  const Ref<CFlowLayout> layout = MakeRef<CFlowLayout>();
  layout_ = layout.get();
  flow->SetLayout(layout);
}

void CPanelContainer::SetProperties(AttributeList list) {
  CControl::SetProperties(list);
  for (const AttributeNode& node : list) {
    if (node.id == attr::kFlowMode) flow_mode_ = node.I32();
  }
  CView* view = GetView();
  CView* flow = flow_view_.get();
  CFlowLayout* layout = layout_.get();
  if (view == nullptr || flow == nullptr || layout == nullptr) return;
  const ScaleFactors& scale = GetScaleFactors();
  layout->SetLeftMargin(scale.X(layout_value(2)));
  layout->SetTopMargin(scale.Y(layout_value(3)));
  layout->SetHorizontalGap(scale.X(layout_value(4)));
  layout->SetVerticalGap(scale.Y(layout_value(5)));
  layout->SetMode(static_cast<uint32_t>(flow_mode_));
  flow->Relayout();
  if (view->GetAutoHeight()) {
    flow->SetAutoHeight(true);
    const WeakRef<CPanelContainer> self(this);
    flow->AddEventListener(MakeRef<CCallbackFunctor>([self] {
                             if (CPanelContainer* panel = self.get()) panel->OnHeightChanged();
                           }),
                           view_event::kY | view_event::kDirty);
    OnHeightChanged();
  } else {
    if (CView* content = content_view()) content->SetHeight(view->GetHeight());
    flow->SetHeight(view->GetHeight());
  }
}

void CPanelContainer::SetState(ControlState state) {
  CControl::SetState(state);
  if (CView* view = GetView()) view->SetVisible(state != ControlState::kHidden);
}

void CPanelContainer::OnYChanged() {
  if (CView* strip = strip_.get(); strip != nullptr && content_view() != nullptr) {
    strip->SetY(content_view()->GetY() + 3);
  }
}

void CPanelContainer::OnWidthChanged() {
  CControlElement::OnWidthChanged();
  CView* content = content_view();
  if (content == nullptr) return;
  if (CView* flow = flow_view_.get()) flow->SetWidth(content->GetWidth());
  if (CView* strip = strip_.get()) strip->SetWidth(content->GetWidth());
}

void CPanelContainer::OnHeightChanged() {
  CView* view = GetView();
  CView* content = content_view();
  CView* flow = flow_view_.get();
  if (view == nullptr || content == nullptr || flow == nullptr) return;
  if (flow->GetAutoHeight()) {
    const int32_t extent = layout_.get() != nullptr ? layout_.get()->content_height() : -1;
    const int32_t h = extent == -1 ? 0 : extent;
    if (h != last_height_) {
      last_height_ = h;
      content->SetHeight(h);
      flow->SetHeight(h);
    }
  } else {
    content->SetHeight(view->GetHeight() - 2 * content_inset_y_);
    flow->SetHeight(content->GetHeight());
  }
  if (CView* strip = strip_.get()) {
    const int32_t h = content->GetHeight() > 5 ? content->GetHeight() - 6 : 0;
    if (h != 0 || strip->GetHeight() != 0) strip->SetHeight(h);
  }
}

bool CPanelContainer::HasFocusedImage() const { return HasLookImage(kLookFocused); }

void CPanelContainer::ShowHighlightImage() {
  CView* view = GetView();
  if (view == nullptr) return;
  if (HasFocusedImage()) {
    ShowLookImage(kLookFocused, view);
  } else if (CView* strip = strip_.get(); strip != nullptr && background_colours_[kLookFocused] != 0) {
    strip->SetBgColour(background_colours_[kLookFocused]);
  }
}

// The setup hears of every focus change inside the panel, whatever action id the panel carries.
void CPanelContainer::TellFocus(std::optional<uint32_t> number) {
  if (!callback_) return;
  const Ref<CControl> keep(this);
  const ControlActionCallback callback = callback_;
  WidgetEventData data;
  if (number) data.number = *number;
  callback(action_id_, WidgetActionCode::kActivate, number ? &data : nullptr);
}

bool CPanelContainer::MoveWrapping(bool forward) {
  CView* flow = flow_view_.get();
  CView* view = GetView();
  if (flow == nullptr || view == nullptr) return false;
  // The focus child is one of the flow view's children; search among them.
  CView* focus = view->GetCurrentChild();
  if (focus != nullptr && focus->GetParent() == flow) flow->SetCurrentChild(focus);
  return FocusSibling(flow, forward, true);
}

void CPanelContainer::OnNotify(uint32_t code) {
  const Ref<CPanelContainer> keep(this);
  CView* view = GetView();
  if (view == nullptr) return;
  switch (code) {
    case control_event::kDropDownClosed: {
      if (CView* parent = view->GetParent(); parent != nullptr && parent->GetLayout() != nullptr) {
        const Ref<CLayout> layout = parent->GetLayout();
        layout->ReorderChildren(*parent);
        for (CView* v = parent; v != nullptr; v = v->GetParent()) {
          if (v->GetOwner() != nullptr) {
            v->Notify(control_event::kDropDownClosed);
            break;
          }
        }
      }
      return;
    }
    case control_event::kGaugeStep:
      return;
    case control_event::kLeft:
    case control_event::kRight:
      if (flow_mode_ == 0) return view->PostEvent(code);
      MoveWrapping(code == control_event::kRight);
      return;
    case control_event::kTab:
      if (flow_mode_ != 1) return view->PostEvent(code);
      MoveWrapping(true);
      return;
    case control_event::kDescendantFocused:
      RecordFocus(view, false);
      if (GetView() == nullptr) return;
      TellFocus(std::nullopt);
      if (GetView() == nullptr) return;
      child_focused_ = true;
      ShowHighlightImage();
      return;
    case control_event::kDescendantUnfocused:
      view->PostEvent(code);
      if (GetView() == nullptr) return;
      TellFocus(3);
      if (GetView() == nullptr) return;
      child_focused_ = false;
      if (HasFocusedImage()) view->ShowImage(false);
      if (CView* strip = strip_.get()) strip->SetBgColour(0);
      return;
    case control_event::kPointerEnteredDescendant:
      pointer_over_child_ = true;
      if (HasFocusedImage()) {
        ShowLookImage(kLookFocused, view);
      } else if (CView* strip = strip_.get()) {
        if (!child_focused_ && background_colours_[kLookOver] != 0) {
          strip->SetBgColour(background_colours_[kLookOver]);
        } else if (background_colours_[kLookFocused] != 0) {
          strip->SetBgColour(background_colours_[kLookFocused]);
        }
      }
      return;
    case control_event::kPointerLeftDescendant:
      pointer_over_child_ = false;
      if (child_focused_) return;
      if (HasFocusedImage()) view->ShowImage(false);
      if (CView* strip = strip_.get()) strip->SetBgColour(0);
      return;
    default:
      view->PostEvent(code);
      return;
  }
}

}  // namespace kova::toolkit
