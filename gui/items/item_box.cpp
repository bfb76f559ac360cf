/*
 * Holds child widgets in its own view, places them along one axis and turns navigation notices
 * into moves of the key focus. A notice goes first to the page's own handler; what that leaves is
 * passed to an ancestor or answered by a search through the focus groups. Arrange works from the
 * sizes and visibility the children have at that moment, so a later change needs another call.
 */
#include "gui/items/item_box.h"

#include "gui/theme/metrics.h"
#include "toolkit/core/ui_app.h"

namespace kova::gui {

using toolkit::CView;
namespace event = toolkit::control_event;

CItemBox::CItemBox(CView* parent, Flow flow) : CControl(parent), flow_(flow) {
  gap_ = flow == Flow::kColumn ? theme::kRowGap : theme::kTabGap;
  if (CView* view = GetView()) {
    view->SetInteractive(false);
  }
}

void CItemBox::SetProperties(toolkit::AttributeList list) {
  CControl::SetProperties(list);
  CView* view = GetView();
  if (view == nullptr) return;
  for (const toolkit::AttributeNode& node : list) {
    if (node.id == toolkit::attr::kBackground) view->SetBgColour(node.U32());
    if (node.id == toolkit::attr::kLayoutValue0) gap_ = node.I32();
  }
  if (HasLookImage(toolkit::kLookNormal)) {
    ShowLookImage(toolkit::kLookNormal, view);
    view->ShowImage(true);
  }
}

void CItemBox::Arrange() {
  CView* view = GetView();
  if (view == nullptr || flow_ == Flow::kNone) return;
  int32_t at = 0;
  for (CView* child = view->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
    // Only the item widgets take places: the control's own content view stays where it is.
    if (!child->IsVisible() || child->GetOwner() == nullptr) continue;
    if (flow_ == Flow::kRow) {
      child->SetX(at);
      at += child->GetWidth() + gap_;
    } else {
      child->SetY(at);
      at += child->GetHeight() + gap_;
    }
  }
  // The gap after the last row is taken off again: two rows of height 40 with a gap of 8 go to 0
  // and 48, at ends at 96, and the view becomes 88 high.
  if (flow_ == Flow::kColumn && at > 0) view->SetHeight(at - gap_);
}

bool CItemBox::HandleKey(EngineAction action) {
  // Navigation becomes a notification to the containers above; a page root that gets a key nobody took reports it.
  if (CControl::HandleKey(action)) return true;
  if (!reports_keys_) return false;
  // Holds a reference until the return, so the box outlives a callback that drops the page while
  // the report is running.
  const toolkit::Ref<CItemBox> keep(this);
  if (action == EngineAction::kEscape) {
    Report(toolkit::WidgetActionCode::kCancel, std::nullopt, true);
    return true;
  }
  // Enter is neither reported nor consumed: the caller gets false and may still act on it.
  if (action == EngineAction::kEnter) return false;
  Report(kKeyNotConsumed, GetLastKeyChar(), true);
  return true;
}

bool CItemBox::HasOwnerAbove() const {
  const CView* view = GetView();
  for (const CView* v = view != nullptr ? view->GetParent() : nullptr; v != nullptr; v = v->GetParent()) {
    if (v->GetOwner() != nullptr) return true;
  }
  return false;
}

void CItemBox::OnNotify(uint32_t code) {
  if (code == event::kDescendantFocused && flow_ == Flow::kColumn) ScrollToFocus();
  const bool navigation = code >= event::kLeft && code <= event::kEnd;
  if (!navigation) {
    CControl::OnNotify(code);
    return;
  }
  if (navigation_) {
    // The call goes through a copy, so a handler that calls SetNavigation does not destroy the
    // function it is running in.
    const std::function<bool(uint32_t)> handler = navigation_;
    if (handler(code)) return;
  }
  // Plain boxes leave the move to the lists and pages around them.
  if (flow_ == Flow::kNone && HasOwnerAbove()) {
    NotifyAncestor(code);
    return;
  }
  // Sideways moves belong to rows (the tab bar); a column hands them on.
  toolkit::FocusCandidate kind = toolkit::FocusCandidate::kNone;
  if (code == event::kUp || (flow_ == Flow::kRow && code == event::kLeft)) kind = toolkit::FocusCandidate::kOlder;
  if (code == event::kDown || code == event::kTab || (flow_ == Flow::kRow && code == event::kRight)) {
    kind = toolkit::FocusCandidate::kNewer;
  }
  if (code == event::kHome) kind = toolkit::FocusCandidate::kFirstFocusable;
  if (code == event::kEnd) kind = toolkit::FocusCandidate::kLastFocusable;
  if (kind == toolkit::FocusCandidate::kNone) {
    if (HasOwnerAbove()) NotifyAncestor(code);
    return;
  }
  if (CView* next = MoveFocusInGroups(kind)) toolkit::GetUiApp().SetKeyFocus(next);
}

void CItemBox::ScrollToFocus() {
  CView* view = GetView();
  CView* focused = toolkit::GetLastFocusedView();
  CView* viewport = view != nullptr ? view->GetParent() : nullptr;
  if (focused == nullptr || viewport == nullptr || !view->IsAncestorOf(focused)) return;
  int32_t top = 0;
  // Adds up the offsets from the focused view to the viewport, this box's own scroll offset
  // included, so top is relative to the viewport.
  for (const CView* v = focused; v != nullptr && v != viewport; v = v->GetParent()) top += v->GetY();
  const int32_t bottom = top + focused->GetHeight();
  const int32_t room = viewport->GetHeight() - gap_;
  if (top < gap_) {
    view->SetY(view->GetY() + gap_ - top);
  } else if (bottom > room) {
    // With a viewport 300 high and a gap of 10, room is 290; a row whose bottom is at 330 moves
    // the column up by 40.
    view->SetY(view->GetY() - (bottom - room));
  }
}

void CItemBox::OnTimer(uint32_t /*argument*/) { Report(toolkit::WidgetActionCode::kPageTick, std::nullopt, true); }

}  // namespace kova::gui
