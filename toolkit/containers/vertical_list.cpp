/*
 * Chains three views, viewport, scroll bar view and content view, and pages by changing the
 * content's Y, which is 0 at the top and negative further down. Child notices arrive in OnNotify:
 * a focused descendant becomes the view's current child, from which HandleKey looks for the next
 * row, and key notices are turned into HandleKey calls. Key moves scroll first and shift the key
 * focus afterwards. The content's height comes from FitContent, so paging and the scroll checks
 * need it to have run since the rows last changed.
 */
#include "toolkit/containers/vertical_list.h"

#include <algorithm>

namespace kova::toolkit {

namespace {
constinit const char16_t kName[] = u"CVerticalListContainer";

bool Inside(const CView* outer, const CView* v) { return outer != nullptr && v != nullptr && outer->IsAncestorOf(v); }
// Screen coordinates let a row be compared with the frame or the viewport, whose own Y values
// count from different parents.
int32_t Top(const CView* v) { return v->GetScreenY(); }
int32_t Bottom(const CView* v) { return v->GetScreenY() + v->GetHeight(); }
}  // namespace

const ClassInfo CVerticalListContainer::kClass{kName};

const ClassInfo CListContentView::kClass{u"CListContentView"};

Ref<CListContentView> CListContentView::Create(CView* parent) {
  return Ref<CListContentView>(new CListContentView(parent));
}

CVerticalListContainer::CVerticalListContainer(CView* parent) : CControl(parent) {
  SetClassInfo(&kClass);
  CView* viewport = content_view();
  const Ref<CScrollBar> bar = MakeRef<CScrollBar>(viewport, 1);
  bar_ = bar.get();
  // The temporary Ref ends with this statement, so the parent view has to keep the content alive;
  // the members are weak references and are checked for null on use.
  CView* content = CListContentView::Create(bar->GetView()).get();
  list_view_ = content;
  bar->Attach(content);
  // Height is left to FitContent and width to OnWidthChanged.
  content->SetAutoSize(false);
  // The content's height follows its rows once per pass rather than at every row's change, so that building a long
  // list costs each row the same.
  const WeakRef<CVerticalListContainer> self(this);
  content->AddEventListener(MakeRef<CCallbackFunctor>([self] {
                              if (CVerticalListContainer* list = self.get()) list->FitContent();
                            }),
                            view_event::kRearranged);
  const Ref<CLinearLayout> layout = MakeRef<CLinearLayout>(true);
  layout_ = layout.get();
  content->SetLayout(layout);
}

void CVerticalListContainer::FitContent() {
  CView* content = list_view_.get();
  if (content == nullptr) return;
  // Hidden rows add no space: visible rows at Y 0 and 34, both 30 high, give 64. With none visible
  // the height becomes 0.
  int32_t bottom = 0;
  for (const CView* c = content->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
    if (c->IsVisible()) bottom = std::max(bottom, c->GetY() + c->GetHeight());
  }
  if (bottom != content->GetHeight()) content->SetHeight(bottom);
}

// Scales one layout value by either axis: at 1920 x 1080 a value of 8 gives 15 horizontally and 11
// vertically. The horizontal result equals the row spacing set in SetProperties.
int32_t CVerticalListContainer::Margin(bool horizontal_scale) const {
  const ScaleFactors& scale = GetScaleFactors();
  return horizontal_scale ? scale.X(layout_value(7)) : scale.Y(layout_value(7));
}

void CVerticalListContainer::SetProperties(AttributeList list) {
  CControl::SetProperties(list);
  CLinearLayout* layout = layout_.get();
  CView* content = list_view_.get();
  if (layout == nullptr || content == nullptr) return;
  layout->SetStartOffset(GetScaleFactors().X(layout_value(6)));
  layout->SetSpacing(GetScaleFactors().X(layout_value(7)));
  content->Relayout();
}

void CVerticalListContainer::OnWidthChanged() {
  CView* view = GetView();
  CView* viewport = content_view();
  if (view == nullptr || viewport == nullptr) return;
  viewport->SetWidth(view->GetWidth() - 2 * content_inset_x_);
  if (CView* content = list_view_.get(); content != nullptr && !content->GetAutoWidth()) {
    content->SetWidth(viewport->GetWidth());
  }
  if (CScrollBar* bar = bar_.get()) bar->GetView()->SetWidth(viewport->GetWidth());
}

// The content view is left alone here, because its height depends on its rows and not on the
// frame.
void CVerticalListContainer::OnHeightChanged() {
  CView* view = GetView();
  CView* viewport = content_view();
  if (view == nullptr || viewport == nullptr) return;
  viewport->SetHeight(view->GetHeight() - 2 * content_inset_y_);
  if (CScrollBar* bar = bar_.get()) bar->GetView()->SetHeight(viewport->GetHeight());
}

void CVerticalListContainer::OnNotify(uint32_t code) {
  // Handlers run from here may drop the last outside reference, so the list holds itself until the
  // method returns.
  const Ref<CVerticalListContainer> keep(this);
  CView* view = GetView();
  if (view == nullptr) return;
  switch (code) {
    case control_event::kDropDownClosed:
      PassDropDownClosed();
      if (GetView() != nullptr) GetView()->Invalidate();
      return;
    case control_event::kUp:
    case control_event::kDown:
    case control_event::kPageUp:
    case control_event::kPageDown:
    case control_event::kHome:
    case control_event::kEnd:
      HandleKey(KeyOfNotice(code));
      return;
    case control_event::kChildFocused: {
      CView* v = GetLastFocusedView();
      CView* content = list_view_.get();
      CView* viewport = content_view();
      if (!Inside(content, v) || viewport == nullptr) return;
      ScrollIntoSight(*content, *viewport, Top(v), v->GetHeight(), Margin(false));
      return;
    }
    case control_event::kDescendantFocused:
      // The focused view must be read before SetLastFocusedView replaces it with the list's own
      // view. Whoever handles the posted event then finds the list as the focused view, while the
      // list remembers the row for HandleKey.
      view->SetCurrentChild(GetLastFocusedView());
      SetLastFocusedView(view);
      view->PostEvent(code);
      if (GetView() != nullptr) GetView()->UpdateActivePath();
      return;
    case control_event::kDescendantUnfocused:
      return;
    default:
      view->PostEvent(code);
      return;
  }
}

// Takes the first focusable row whose top lies strictly between the frame's edges; if there is
// none, the focus stays where it is.
void CVerticalListContainer::FocusFirstRowInFrame() {
  const CView* frame = GetView();
  CView* content = list_view_.get();
  if (frame == nullptr || content == nullptr) return;
  for (CView* c = content->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
    CView* row = content->FindFocusableForward(c);
    if (row == nullptr) return;
    if (Top(row) > Top(frame) && Top(row) < Bottom(frame)) {
      GetUiApp().SetKeyFocus(row);
      return;
    }
  }
}

bool CVerticalListContainer::PageUp() {
  const CView* frame = GetView();
  CView* content = list_view_.get();
  if (frame == nullptr || content == nullptr || content->GetHeight() < frame->GetHeight()) return true;
  // A row cut by the top edge shortens the step so that its bottom lands on the frame's bottom:
  // with a frame of 100 and 10 pixels of the row showing, d is 90. The early break relies on rows
  // being stacked in sibling order.
  int32_t d = frame->GetHeight();
  for (CView* c = content->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
    if (Top(c) >= Top(frame)) break;
    if (Bottom(c) > Top(frame)) {
      d = frame->GetHeight() - (Bottom(c) - Top(frame));
      break;
    }
  }
  // -Y is the distance already scrolled, so the step cannot pass the top of the content.
  const int32_t s = std::min(-content->GetY(), d);
  if (s == 0) return true;
  content->SetY(content->GetY() + s);
  FocusFirstRowInFrame();
  return true;
}

bool CVerticalListContainer::PageDown() {
  const CView* frame = GetView();
  CView* content = list_view_.get();
  if (frame == nullptr || content == nullptr || content->GetHeight() < frame->GetHeight()) return true;
  int32_t d = frame->GetHeight();
  for (CView* c = content->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
    if (Top(c) > Bottom(frame)) break;
    if (Top(c) < Bottom(frame) && Bottom(c) > Bottom(frame)) {
      // The row cut by the bottom edge becomes the top one after the step.
      d = Top(c) - Top(frame);
      break;
    }
  }
  // overflow is the content left from the frame's new top downwards after a step of d. If no more
  // than d is left, the step becomes the distance to the end: content 250 high at Y -100 in a
  // frame of 100, with d 100, gives overflow 50 and s = 50 + 100 - 100 = 50, so Y ends at -150.
  const int32_t overflow = content->GetHeight() - d + content->GetY();
  if (overflow <= 0) return true;
  const int32_t s = overflow > d ? d : overflow + d - frame->GetHeight();
  content->SetY(content->GetY() - s);
  if (s != 0) FocusFirstRowInFrame();
  return true;
}

// Scrolls but leaves the focus to the callers. The returned view may stand above the last visible
// child, since the search goes backward from it.
CView* CVerticalListContainer::ScrollToLastRow() {
  CView* content = list_view_.get();
  CView* viewport = content_view();
  if (content == nullptr || viewport == nullptr) return nullptr;
  CView* last = content->GetLastChild();
  while (last != nullptr && !last->IsVisible()) last = last->GetPrevSibling();
  if (last == nullptr) return nullptr;
  if (content->GetHeight() > viewport->GetHeight()) CalcListScrollOffset(content, last, viewport, Margin(true), 0, 2);
  return content->FindFocusableBackward(last);
}

bool CVerticalListContainer::HandleKey(EngineAction action) {
  const Ref<CVerticalListContainer> keep(this);
  CView* view = GetView();
  CView* content = list_view_.get();
  CView* viewport = content_view();
  if (view == nullptr || content == nullptr || viewport == nullptr) return false;
  CView* current = view->GetCurrentChild();
  if (action == kShowLastRowAction) {
    // The Ref holds the row across both calls, as a focus handler may remove it.
    if (const Ref<CView> t = ScrollToLastRow()) {
      t->SetFocus();
      t->KillFocus();
    }
    return true;
  }
  switch (action) {
    case EngineAction::kUp: {
      if (current == nullptr) return true;
      CView* t =
          current->GetPrevSibling() != nullptr ? content->FindFocusableBackward(current->GetPrevSibling()) : nullptr;
      // With no focusable row above, the Home handling still brings a first row that cannot take
      // the focus into sight. Down does the same through End.
      if (t == nullptr) {
        HandleKey(EngineAction::kHome);
        return true;
      }
      if (Inside(content, t) && Top(t) < Top(viewport)) CalcListScrollOffset(content, t, viewport, Margin(false), 0, 1);
      GetUiApp().SetKeyFocus(t);
      return false;
    }
    case EngineAction::kDown: {
      if (current == nullptr) return true;
      CView* t =
          current->GetNextSibling() != nullptr ? content->FindFocusableForward(current->GetNextSibling()) : nullptr;
      if (t == nullptr) {
        HandleKey(EngineAction::kEnd);
        return true;
      }
      if (Inside(content, t) && Bottom(t) > Bottom(viewport)) {
        CalcListScrollOffset(content, t, viewport, Margin(false), 0, 2);
      }
      GetUiApp().SetKeyFocus(t);
      return true;
    }
    case EngineAction::kPageUp:
      return PageUp();
    case EngineAction::kPageDown:
      return PageDown();
    case EngineAction::kHome: {
      CView* first = content->GetFirstChild();
      while (first != nullptr && !first->IsVisible()) first = first->GetNextSibling();
      if (first == nullptr) return true;
      if (content->GetHeight() > viewport->GetHeight()) {
        CalcListScrollOffset(content, first, viewport, Margin(true), 0, 1);
      }
      if (CView* t = content->FindFocusableForward(first)) GetUiApp().SetKeyFocus(t);
      return true;
    }
    case EngineAction::kEnd:
      if (CView* t = ScrollToLastRow()) GetUiApp().SetKeyFocus(t);
      return true;
    default:
      return false;
  }
}

}  // namespace kova::toolkit
