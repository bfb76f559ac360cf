#include "toolkit/containers/page_container.h"

#include <cmath>

#include "toolkit/containers/horizontal_list.h"
#include "toolkit/containers/popup_container.h"
#include "toolkit/core/desktop.h"
#include "toolkit/core/timer_manager.h"

namespace kova::toolkit {

const ClassInfo CPageContainer::kClass{u"CPageContainer"};
const ClassInfo CKovaSetupPageContainer::kClass{u"CKovaSetupPageContainer"};

bool CPageContainer::IsPage(const CElement* element) {
  return element != nullptr &&
         (element->IsClass(&CPageContainer::kClass) || element->IsClass(&CKovaSetupPageContainer::kClass) ||
          element->IsClass(&CPopupContainer::kClass));
}

CPageContainer::CPageContainer(CView* parent) : CControl(parent), slide_(this, kSlideTag, EaseInCubic) {
  SetClassInfo(&kClass);
  slide_.SetDuration(kSlideMilliseconds);
}

CPageContainer::~CPageContainer() {
  ReleaseTimer();
  // A page that goes while it slides must not leave the refresh of reloadable items waiting.
  if (slide_.IsRunning()) SetPageAnimationIdle(true);
}

void CPageContainer::ReleaseTimer() {
  if (timer_id_ != 0 && timer_id_ != kNoTimer) GetTimerManager().Release(timer_id_);
  timer_id_ = 0;
}

void CPageContainer::SetProperties(AttributeList list) {
  CControl::SetProperties(list);
  CView* view = GetView();
  if (view == nullptr) return;
  for (const AttributeNode& node : list) {
    switch (node.id) {
      case attr::kPageNavigation:
        navigation_mode_ = node.U32();
        break;
      case attr::kPageTimer: {
        ReleaseTimer();
        const uint32_t handle = GetTimerManager().AddCallbackTimer(this, node.U8());
        timer_id_ = handle == kNoTimer ? 0 : handle;
        break;
      }
      case attr::kClipChildren:
        view->SetClipChildren(true);
        if (CView* content = content_view()) content->SetClipChildren(true);
        break;
      default:
        break;
    }
  }
}

void CPageContainer::SendTick() {
  if (!callback_) return;
  const Ref<CControl> keep(this);
  const ControlActionCallback callback = callback_;
  callback(action_id_, WidgetActionCode::kPageTick, nullptr);
}

void CPageContainer::OnTimer(uint32_t /*argument*/) { SendTick(); }
void CPageContainer::OnCallbackTimer(uint32_t /*handle*/) { SendTick(); }

bool CPageContainer::HandleKey(EngineAction action) {
  const Ref<CPageContainer> keep(this);
  CView* found = nullptr;
  switch (action) {
    case EngineAction::kLeft:
    case EngineAction::kUp:
      // Wrapping skips greyed entries at the ends, as the step itself does.
      found = MoveFocusInGroups(FocusCandidate::kOlder);
      if (found == nullptr) found = MoveFocusInGroups(FocusCandidate::kLastFocusable);
      break;
    case EngineAction::kTab:
      // The page shown steps through its whole focus order, after its own rules.
      if (IsTopLevel()) return TabFocus(true);
      [[fallthrough]];
    case EngineAction::kRight:
    case EngineAction::kDown:
      found = MoveFocusInGroups(FocusCandidate::kNewer);
      if (found == nullptr) found = MoveFocusInGroups(FocusCandidate::kFirstFocusable);
      break;
    case EngineAction::kShiftTab:
      if (IsTopLevel()) return TabFocus(false);
      break;
    case EngineAction::kHome:
      GetUiApp().FocusFirstInGroups();
      return true;
    case EngineAction::kEnd:
      found = MoveFocusInGroups(FocusCandidate::kLastFocusable);
      if (found != nullptr) {
        const Ref<CView> hold(found);
        GetUiApp().SetKeyFocus(found);
        // A list above the row may scroll to its end; the search stops below this page, which never sees it again.
        for (CView* v = found->GetParent(); v != nullptr && v != GetView(); v = v->GetParent()) {
          if (CElement* owner = v->GetOwner(); owner != nullptr && owner->HandleKey(EngineAction::kEnd)) break;
        }
        return true;
      }
      break;
    default:
      break;
  }
  if (found != nullptr) {
    GetUiApp().SetKeyFocus(found);
    return true;
  }
  if (!callback_) return false;
  const ControlActionCallback callback = callback_;
  WidgetEventData handled;
  callback(action_id_, static_cast<WidgetActionCode>(action), &handled);
  return handled.number != 0;
}

bool CPageContainer::TabFocus(bool forward) {
  const Ref<CPageContainer> keep(this);
  // The page's own rules come first (a control that a greyed neighbour hides, a list that hands on its choice).
  if (callback_) {
    const ControlActionCallback callback = callback_;
    WidgetEventData handled;
    callback(action_id_, static_cast<WidgetActionCode>(forward ? EngineAction::kTab : EngineAction::kShiftTab),
             &handled);
    if (handled.number != 0) return true;
  }
  CView* found = MoveFocusInGroups(forward ? FocusCandidate::kNewer : FocusCandidate::kOlder);
  if (found == nullptr) {
    found = MoveFocusInGroups(forward ? FocusCandidate::kFirstFocusable : FocusCandidate::kLastFocusable);
  }
  if (found == nullptr) return false;
  GetUiApp().SetKeyFocus(found);
  return true;
}

bool CPageContainer::IsTopLevel() const {
  const CView* view = GetView();
  const CView* desktop = GetDesktopElement().desktop_view();
  for (const CView* v = view != nullptr ? view->GetParent() : nullptr; v != nullptr; v = v->GetParent()) {
    if (v->GetOwner() != nullptr) return v == desktop;
  }
  return false;
}

bool CPageContainer::MoveAmongChildren(bool forward, bool wrap) {
  CView* view = GetView();
  if (view == nullptr) return false;
  CView* focus = view->GetCurrentChild();
  if (focus != nullptr && focus->GetParent() != view) focus = nullptr;
  CView* start = focus == nullptr ? (forward ? view->GetFirstChild() : view->GetLastChild())
                                  : (forward ? focus->GetNextSibling() : focus->GetPrevSibling());
  const auto search = [&](CView* from, CView* stop) -> CView* {
    for (CView* v = from; v != nullptr && v != stop; v = forward ? v->GetNextSibling() : v->GetPrevSibling()) {
      if (!v->IsVisible()) continue;
      if (CView* f = forward ? v->FindFocusableForward(v) : v->FindFocusableBackward(v)) {
        // The search walks on past v; only a view inside v counts here.
        if (f == v || v->IsAncestorOf(f)) return f;
      }
    }
    return nullptr;
  };
  CView* found = search(start, nullptr);
  if (found == nullptr && wrap && focus != nullptr) {
    found = search(forward ? view->GetFirstChild() : view->GetLastChild(), focus == nullptr ? nullptr : start);
  }
  if (found == nullptr) return false;
  GetUiApp().SetKeyFocus(found);
  return true;
}

void CPageContainer::RecordFocusChild(bool mark) {
  CView* view = GetView();
  if (view == nullptr) return;
  view->SetCurrentChild(GetLastFocusedView());
  SetLastFocusedView(view);
  view->PostEvent(control_event::kDescendantFocused);
  if (mark && GetView() != nullptr) view->UpdateActivePath();
}

void CPageContainer::OnNotify(uint32_t code) {
  const Ref<CPageContainer> keep(this);
  CView* view = GetView();
  if (view == nullptr || view == GetDesktopElement().desktop_view() || view->GetParent() == nullptr) return;
  const bool up = code == control_event::kUp, down = code == control_event::kDown;
  switch (navigation_mode_) {
    case 7:
      view->PostEvent(code);
      return;
    case 3:
      if (down) return view->PostEvent(code);
      if (up) return;
      break;
    case 4:
      if (up) return view->PostEvent(code);
      if (down) return;
      break;
    case 5:
      if (up || down) return view->PostEvent(code);
      break;
    case 6:
      if (up || down) return;
      break;
    default:
      break;
  }
  const uint32_t mode = navigation_mode_;
  const bool wrap = mode == 0 || mode == 3 || mode == 4 || mode == 5 || IsTopLevel();
  const bool list_routing = mode <= 1 || (mode >= 3 && mode <= 6);
  // Either routing records the focused child (marking the active path only in a list) and passes a drop-down's
  // repaint on.
  if (code == control_event::kDescendantFocused) return RecordFocusChild(list_routing);
  if (code == control_event::kDropDownRepaint) {
    view->Invalidate();
    view->PostEvent(code);
    return;
  }
  if (list_routing) {
    switch (code) {
      case control_event::kLeft:
      case control_event::kUp:
      case control_event::kRight:
      case control_event::kDown: {
        const bool forward = code == control_event::kRight || code == control_event::kDown;
        if (MoveAmongChildren(forward, wrap)) return;
        if (mode != 6) view->PostEvent(code);
        return;
      }
      case control_event::kTab:
        // A Tab that no control inside took: the page shown moves the focus on.
        if (IsTopLevel()) {
          TabFocus(true);
        } else {
          view->PostEvent(code);
        }
        return;
      default:
        return;
    }
  }
  switch (code) {
    case control_event::kLeft:
    case control_event::kRight:
      if (!MoveAmongChildren(code == control_event::kRight, false)) view->PostEvent(code);
      return;
    case control_event::kTab:
      if (!MoveAmongChildren(true, true)) view->PostEvent(code);
      return;
    default:
      return;
  }
}

void CPageContainer::SyncScroll() {
  CView* view = GetView();
  if (view == nullptr) return;
  slide_.Stop();
  if (!home_known_) {
    home_known_ = true;
    home_x_ = view->GetX();
    home_y_ = view->GetY();
  }
  current_x_ = home_x_;
  current_y_ = home_y_;
  from_x_ = current_x_ + view->GetWidth();
  from_y_ = current_y_;
  to_x_ = current_x_;
  to_y_ = current_y_;
  if (fade_out_) view->SetVisible(true);
  slide_.Start();
  SetPageAnimationIdle(false);
}

void CPageContainer::AnimateStep(uint32_t tag, double p) {
  if (tag != kSlideTag) return CControl::AnimateStep(tag, p);
  CView* view = GetView();
  if (view == nullptr) return;
  if (fade_out_) {
    view->SetAlpha(static_cast<uint8_t>(std::trunc((1.0 - p) * 255.0)));
    return;
  }
  const auto x = static_cast<int32_t>(std::trunc((to_x_ - from_x_) * p + from_x_));
  const auto y = static_cast<int32_t>(std::trunc((to_y_ - from_y_) * p + from_y_));
  if (view->GetX() != x) view->SetX(x);
  if (view->GetY() != y) view->SetY(y);
}

void CPageContainer::OnAnimationFinish(uint32_t tag) {
  if (tag != kSlideTag) return;
  CView* view = GetView();
  if (view != nullptr) {
    if (fade_out_) {
      view->SetAlpha(255);
      view->SetVisible(false);
      fade_out_ = false;
    } else {
      view->SetX(current_x_);
      view->SetY(current_y_);
    }
  }
  SetPageAnimationIdle(true);
}

// ---- CKovaSetupPageContainer

CKovaSetupPageContainer::CKovaSetupPageContainer(CView* parent) : CPageContainer(parent) { SetClassInfo(&kClass); }

bool CKovaSetupPageContainer::HandleKey(EngineAction /*action*/) { return false; }

void CKovaSetupPageContainer::OnNotify(uint32_t code) {
  const Ref<CKovaSetupPageContainer> keep(this);
  CView* view = GetView();
  if (view == nullptr || view == GetDesktopElement().desktop_view() || view->GetParent() == nullptr) return;
  CElement* tabs = nullptr;
  for (CView* c = view->GetFirstChild(); c != nullptr && tabs == nullptr; c = c->GetNextSibling()) {
    if (CElement* owner = c->GetOwner(); owner != nullptr && owner->IsClass(&CHorizontalListContainer::kClass)) {
      tabs = owner;
    }
  }
  switch (code) {
    case control_event::kLeft:
    case control_event::kRight:
      // A tab list with no wrap hands an exhausted left back up to this page: that one goes on to the ancestors
      // instead of round again.
      if (routing_tabs_) return view->PostEvent(code);
      if (tabs != nullptr) {
        const Ref<CElement> hold(tabs);
        routing_tabs_ = true;
        tabs->HandleKey(KeyOfNotice(code));
        routing_tabs_ = false;
      }
      return;
    case control_event::kTab:
      view->PostEvent(code);
      return;
    case control_event::kDescendantFocused: {
      RecordFocusChild(true);
      if (GetView() == nullptr || !callback_) return;
      CView* deepest = view->GetCurrentChild();
      if (deepest == nullptr || !IsPage(deepest->GetOwner())) return;
      while (CView* next = deepest->GetCurrentChild()) deepest = next;
      CControl* control = deepest->GetOwner() != nullptr ? deepest->GetOwner()->AsControl() : nullptr;
      WidgetEventData data;
      data.id = control != nullptr ? control->GetActionId() : 0;
      const ControlActionCallback callback = callback_;
      callback(action_id_, WidgetActionCode::kFocusMoved, &data);
      return;
    }
    default:
      return;
  }
}

}  // namespace kova::toolkit
