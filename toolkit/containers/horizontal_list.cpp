#include "toolkit/containers/horizontal_list.h"

namespace kova::toolkit {

const ClassInfo CHorizontalListContainer::kClass{u"CHorizontalListContainer"};

namespace {
int32_t Left(const CView* v) { return v->GetScreenX(); }
int32_t Right(const CView* v) { return v->GetScreenX() + v->GetWidth(); }
}  // namespace

CHorizontalListContainer::CHorizontalListContainer(CView* parent) : CControl(parent) {
  SetClassInfo(&kClass);
  const Ref<CScrollBar> bar = MakeRef<CScrollBar>(content_view(), 0);
  bar_ = bar.get();
  CView* list = CView::Create(bar->GetView()).get();
  list_view_ = list;
  list->SetAutoSize(true);
  list->SetAutoWidth(true);
  bar->Attach(list);
  const Ref<CLinearLayout> layout = MakeRef<CLinearLayout>(false);
  layout_ = layout.get();
  list->SetLayout(layout);
}

void CHorizontalListContainer::SetProperties(AttributeList list) {
  CControl::SetProperties(list);
  for (const AttributeNode& node : list) {
    if (node.id == attr::kListActivateOnFocus) activate_on_focus_ = node.U8() != 0;
    if (node.id == attr::kListNoWrap) no_wrap_ = node.U8() != 0;
  }
  if (CLinearLayout* layout = layout_.get()) {
    layout->SetStartOffset(GetScaleFactors().X(layout_value(6)));
    layout->SetSpacing(GetScaleFactors().X(layout_value(7)));
  }
  if (CView* view = list_view_.get()) view->Relayout();
}

void CHorizontalListContainer::OnWidthChanged() {
  CView* view = GetView();
  CView* content = content_view();
  if (view == nullptr || content == nullptr) return;
  content->SetWidth(view->GetWidth() - 2 * content_inset_x_);
  if (CView* list = list_view_.get(); list != nullptr && !list->GetAutoWidth() && !list->GetAutoSize()) {
    list->SetWidth(content->GetWidth());
  }
  if (CScrollBar* bar = bar_.get()) bar->GetView()->SetWidth(content->GetWidth());
}

void CHorizontalListContainer::OnHeightChanged() {
  CView* view = GetView();
  CView* content = content_view();
  if (view == nullptr || content == nullptr) return;
  content->SetHeight(view->GetHeight() - 2 * content_inset_y_);
  if (CView* list = list_view_.get(); list != nullptr && !list->GetAutoHeight() && !list->GetAutoSize()) {
    list->SetHeight(content->GetHeight());
  }
  if (CScrollBar* bar = bar_.get()) bar->GetView()->SetHeight(content->GetHeight());
}

bool CHorizontalListContainer::Move(bool forward) {
  CView* view = GetView();
  CView* list = list_view_.get();
  CView* content = content_view();
  if (view == nullptr || list == nullptr || content == nullptr) return false;
  CView* focus = view->GetCurrentChild();
  CView* found = nullptr;
  bool wrapped = false;
  if (focus != nullptr) {
    CView* next = forward ? focus->GetNextSibling() : focus->GetPrevSibling();
    if (next != nullptr) found = forward ? list->FindFocusableForward(next) : list->FindFocusableBackward(next);
  }
  if (found == nullptr) {
    if (no_wrap_) {
      if (!forward) view->PostEvent(control_event::kLeft);
      return false;
    }
    CView* parent = focus != nullptr ? focus->GetParent() : list;
    CView* from = forward ? parent->GetFirstChild() : parent->GetLastChild();
    if (from != nullptr) found = forward ? list->FindFocusableForward(from) : list->FindFocusableBackward(from);
    if (found == nullptr) return false;
    wrapped = true;
  }
  const int32_t margin = GetScaleFactors().X(layout_value(7));
  if (list->IsAncestorOf(found)) {
    const bool align_start = forward ? wrapped : !wrapped;
    if (align_start ? Left(found) < Left(content) : Right(found) > Right(content)) {
      CalcListScrollOffset(list, found, content, margin, 1, align_start ? 1 : 2);
    }
  }
  const Ref<CView> hold(found);
  GetUiApp().SetKeyFocus(found);
  if (activate_on_focus_) {
    if (const Ref<CElement> owner = found->GetOwner()) owner->HandleKey(EngineAction::kEnter);
  }
  return true;
}

bool CHorizontalListContainer::HandleKey(EngineAction action) {
  const Ref<CHorizontalListContainer> keep(this);
  CView* list = list_view_.get();
  CView* content = content_view();
  const int32_t margin = GetScaleFactors().X(layout_value(7));
  switch (action) {
    case EngineAction::kLeft:
    case EngineAction::kUp:
      return Move(false);
    case EngineAction::kRight:
    case EngineAction::kDown:
      return Move(true);
    case EngineAction::kHome: {
      CView* found = MoveFocusInGroups(FocusCandidate::kFirstFocusable);
      if (found == nullptr) return false;
      GetUiApp().SetKeyFocus(found);
      if (list != nullptr && content != nullptr && list->GetFirstChild() != nullptr &&
          Left(list->GetFirstChild()) < Left(content)) {
        CalcListScrollOffset(list, list->GetFirstChild(), content, margin, 1, 1);
      }
      return true;
    }
    case EngineAction::kEnd: {
      CView* found = MoveFocusInGroups(FocusCandidate::kLastFocusable);
      if (found == nullptr) return false;
      GetUiApp().SetKeyFocus(found);
      if (list != nullptr && content != nullptr && list->IsAncestorOf(found) && Right(found) > Right(content)) {
        CalcListScrollOffset(list, found, content, margin, 1, 2);
      }
      return true;
    }
    default:
      return false;
  }
}

void CHorizontalListContainer::OnNotify(uint32_t code) {
  const Ref<CHorizontalListContainer> keep(this);
  CView* view = GetView();
  if (view == nullptr) return;
  switch (code) {
    case control_event::kLeft:
    case control_event::kRight:
      HandleKey(KeyOfNotice(code));
      return;
    case control_event::kDescendantFocused:
      view->SetCurrentChild(GetLastFocusedView());
      SetLastFocusedView(view);
      view->PostEvent(code);
      if (GetView() != nullptr) view->UpdateActivePath();
      return;
    default:
      view->PostEvent(code);
      return;
  }
}

}  // namespace kova::toolkit
