/*
 * Shows one tree row (label, expand icon, action icon) and holds its child nodes in the same body
 * view, arranged by a CTreeLayout. Expanding or collapsing changes the visibility and layout
 * exemption of the direct children; with automatic height, the new layout extent then sets the
 * node's height through OnHeightChanged. Focus moves over the visible rows with PreviousNode and
 * NextNode, which depend on expanded_, expandable_ and suppressed_ matching what is shown.
 * Scrolling and paging work through the nearest enclosing CVerticalListContainer, found by walking
 * up the parents.
 */
#include "toolkit/containers/tree_node_container.h"

#include <algorithm>

#include "SkCanvas.h"
#include "SkPaint.h"
#include "toolkit/containers/vertical_list.h"
#include "toolkit/controls/label_attributes.h"
#include "toolkit/core/event_functor.h"
#include "toolkit/images/image_cache.h"

namespace kova::toolkit {

const ClassInfo CTreeNodeContainer::kClass{u"CTreeNodeContainer"};

namespace {
// White overlays with the alpha in the top byte: 0x55 is 85 of 255, about a third, and 0x33 is 51
// of 255, a fifth.
constexpr uint32_t kFocusHighlight = 0x55FFFFFF;
constexpr uint32_t kHoverHighlight = 0x33FFFFFF;

void DrawIcon(SkCanvas& canvas, const SharedImage& image, int32_t x, int32_t centre_y) {
  if (!image || image->width() <= 0) return;
  // An icon 16 high centred on 11 starts at y = 3.
  const int32_t top = centre_y - image->height() / 2;
  canvas.drawBitmap(*image, static_cast<float>(x), static_cast<float>(top));
}
}  // namespace

CTreeNodeContainer::CTreeNodeContainer(CView* parent) : CControl(parent) {
  SetClassInfo(&kClass);
  CView* content = content_view();
  // The views nest as content, body, label. The label shares the body with the child nodes, so
  // loops over the body's children have to tell it apart from them.
  CView* body = CView::Create(content).get();
  body_ = body;
  const Ref<CTextElement> label = MakeRef<CTextElement>(body);
  label_ = label.get();
  label->SetTextSize(GetScaleFactors().Y(20));
  label->GetView()->SetForeground(0xFFFFFFFF);
  label->GetView()->SetAutoWidth(true);
  const Ref<CTreeLayout> layout = MakeRef<CTreeLayout>();
  layout_ = layout.get();
  body->SetLayout(layout);
  content->SetClipChildren(true);
}

// Gives null for a null view, a view without an owner or an owner of another class, so callers can
// pass any sibling or parent without checking it first.
CTreeNodeContainer* CTreeNodeContainer::NodeOf(const CView* view) {
  CElement* owner = view != nullptr ? view->GetOwner() : nullptr;
  return owner != nullptr && owner->IsClass(&kClass) ? static_cast<CTreeNodeContainer*>(owner) : nullptr;
}

// Whether the focus walks may stop at a view: it must be a tree node, have some height and not be
// suppressed by SetState. Labels and other controls fail the first test.
bool CTreeNodeContainer::Qualifies(const CView* view) {
  const CTreeNodeContainer* node = NodeOf(view);
  return node != nullptr && view->GetHeight() != 0 && !node->suppressed_;
}

void CTreeNodeContainer::SetProperties(AttributeList list) {
  CControl::SetProperties(list);
  CTextElement* label = label_.get();
  CView* body = body_.get();
  CView* view = GetView();
  if (label == nullptr || body == nullptr || view == nullptr) return;
  CView* label_view = label->GetView();
  for (const AttributeNode& node : list) {
    if (ApplyLabelAttribute(*label, node)) continue;
    switch (node.id) {
      case attr::kExpandable:
        expandable_ = node.Flag();
        break;
      case attr::kExpandedIcon:
        expanded_icon_ = node.U16();
        break;
      case attr::kCollapsedIcon:
        collapsed_icon_ = node.U16();
        break;
      case attr::kThirdIcon:
        third_icon_ = node.U16();
        break;
      case attr::kActionIcon:
        action_icon_ = node.U16();
        break;
      case attr::kActionHoverIcon:
        action_hover_icon_ = node.U16();
        break;
      default:
        break;
    }
  }
  // Runs after the loop, so a font or size held by the control overrides what the label attributes
  // set.
  if (font()) label->SetFontId(font());
  if (font_size() != 0) {
    label->SetTextSize(static_cast<int32_t>(font_size()));
    label_view->Invalidate();
    label_view->SetHeight(kHeaderHeight);
  }
  const ScaleFactors& scale = GetScaleFactors();
  if (CTreeLayout* layout = layout_.get()) {
    layout->SetLeftMargin(scale.X(layout_value(2)));
    layout->SetTopMargin(scale.Y(layout_value(3)));
    layout->SetHorizontalGap(scale.X(layout_value(4)));
    layout->SetSpacing(scale.Y(layout_value(5)));
    body->Relayout();
  }
  // With automatic height the size comes from inside: each rearrangement of the body leads to
  // OnHeightChanged, which reads the layout's extent. Otherwise the size comes from outside and is
  // copied down to content and body.
  if (view->GetAutoHeight()) {
    body->SetAutoHeight(true);
    const WeakRef<CTreeNodeContainer> self(this);
    body->AddEventListener(MakeRef<CCallbackFunctor>([self] {
                             if (CTreeNodeContainer* node = self.get()) node->OnHeightChanged();
                           }),
                           view_event::kRearranged);
    OnHeightChanged();
  } else {
    content_view()->SetHeight(view->GetHeight());
    body->SetHeight(view->GetHeight());
  }
}

void CTreeNodeContainer::OnHeightChanged() {
  CView* view = GetView();
  CView* body = body_.get();
  CView* content = content_view();
  if (view == nullptr || body == nullptr || content == nullptr) return;
  if (body->GetAutoHeight()) {
    const int32_t h = layout_.get() != nullptr ? layout_.get()->content_extent() : -1;
    // Setting the heights below can rearrange the body and bring control back here; an unchanged
    // extent ends that loop. A missing layout counts as -1 and gives a height of 0.
    if (h == last_height_) return;
    last_height_ = h;
    // The node's own view follows its content by its automatic height.
    content->SetHeight(std::max(h, 0));
    body->SetHeight(std::max(h, 0));
  } else {
    content->SetHeight(view->GetHeight() - 2 * content_inset_y_);
    body->SetHeight(content->GetHeight());
  }
}

void CTreeNodeContainer::OnWidthChanged() {
  CView* view = GetView();
  CView* content = content_view();
  if (view == nullptr || content == nullptr) return;
  content->SetWidth(view->GetWidth() - 2 * content_inset_x_);
  // Replaces the width set just above whenever the view has a parent. A nested node's parent is
  // the body of the node around it, so each level is narrower by one more kIconColumn.
  if (CView* parent = view->GetParent()) content->SetWidth(parent->GetWidth() - kIconColumn);
  if (CView* body = body_.get()) body->SetWidth(content->GetWidth());
}

// Touches the direct children only. Deeper nodes keep their own expanded_ flag, so a branch that
// is closed and opened again shows its inner nodes as they were. The label stays visible, and
// suppressed nodes stay hidden even when the branch opens. Exempt children take no room once the
// body is laid out again, hence the Relayout at the end.
void CTreeNodeContainer::SetChildrenShown(bool shown) {
  CView* body = body_.get();
  CTextElement* label = label_.get();
  if (body == nullptr) return;
  for (CView* c = body->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
    if (label != nullptr && c == label->GetView()) continue;
    if (const CTreeNodeContainer* node = NodeOf(c); node != nullptr && node->suppressed_) continue;
    c->SetInteractive(shown);
    c->SetLayoutExempt(!shown);
    c->SetVisible(shown);
  }
  body->Relayout();
}

void CTreeNodeContainer::Collapse() {
  expanded_ = false;
  SetChildrenShown(false);
}

void CTreeNodeContainer::Expand() {
  expanded_ = true;
  SetChildrenShown(true);
}

// A normal top-level node is shown at once. A normal nested node is hidden but not suppressed, so
// the Expand of its enclosing node can reveal it. In any other state the node is suppressed, and
// SetChildrenShown passes over it until the state is normal again.
void CTreeNodeContainer::SetState(ControlState state) {
  CControl::SetState(state);
  CView* view = GetView();
  if (view == nullptr) return;
  const bool top_level = FindEnclosingNode() == nullptr;
  if (state == ControlState::kNormal && top_level) {
    suppressed_ = false;
    view->SetVisible(true);
    view->SetInteractive(true);
    view->SetLayoutExempt(false);
  } else {
    suppressed_ = state != ControlState::kNormal;
    view->SetVisible(false);
    view->SetInteractive(false);
    view->SetLayoutExempt(true);
  }
  expanded_ = false;
}

// Data that is absent or cannot be turned into text leaves the previous label in place.
void CTreeNodeContainer::SetData(std::optional<ByteView> data) {
  CControl::SetData(data);
  if (!GetData()) return;
  std::optional<std::u16string> text = WidgetValueToText(*GetData(), value_kind_, NumberDisplay::kSignedDecimal);
  if (!text) return;
  text_ = std::move(*text);
  if (CTextElement* label = label_.get()) label->SetText(text_);
}

void CTreeNodeContainer::Paint(SkCanvas& canvas) {
  CControlElement::Paint(canvas);
  const CView* content = content_view();
  if (content == nullptr) return;
  const int32_t width = content->GetWidth();
  SkPaint paint;
  if (focused_ || pointer_over_) {
    // Focus wins over hover when both apply. The rectangle covers just the header row, so the
    // children drawn below are not tinted.
    paint.setColor(focused_ ? kFocusHighlight : kHoverHighlight);
    canvas.drawRect(SkRect::MakeWH(static_cast<float>(width), kHeaderHeight), paint);
  }
  if (pointer_over_ && action_icon_ != 0 && action_hover_icon_ != 0) {
    const SharedImage icon =
        GetImageCache().GetImageById(icons_[kLookNormal].package, action_hover_ ? action_hover_icon_ : action_icon_);
    // The icon ends 5 pixels before the right edge: at width 300 an icon 10 wide spans 285 to 295,
    // the same columns that OnPointerEnter tests.
    if (icon) DrawIcon(canvas, icon, width - 5 - icon->width(), 11);
  }
  if (expandable_) {
    const uint16_t id = expanded_ ? expanded_icon_ : collapsed_icon_;
    if (id != 0) DrawIcon(canvas, GetImageCache().GetImageById(icons_[kLookNormal].package, id), 0, 11);
  }
}

void CTreeNodeContainer::OnClick(const PointerEvent& event) {
  const Ref<CTreeNodeContainer> keep(this);
  const CView* content = content_view();
  if (content == nullptr) return;
  const int32_t width = content->GetWidth();
  // Up to kIconColumn a click toggles the node. Beyond it, only the square of kHeaderHeight at the
  // right end of the header runs the action; clicks between the two do nothing.
  if (event.x > kIconColumn) {
    if (width - kHeaderHeight < event.x && event.x <= width && 1 <= event.y && event.y <= kHeaderHeight &&
        HasActionCallback()) {
      InvokeAction();
    }
  } else if (expandable_) {
    if (expanded_) {
      Collapse();
    } else {
      Expand();
    }
  }
}

void CTreeNodeContainer::OnPointerEnter(const PointerEvent& event) {
  if (state_ != ControlState::kNormal) return;
  const CView* content = content_view();
  if (content == nullptr) return;
  const int32_t width = content->GetWidth();
  const bool hot = width - 15 < event.x && event.x <= width - 5 && 7 <= event.y && event.y <= 21;
  // Returns early when neither the hover nor the icon's hot state changes, which saves a repaint
  // for each repeated call inside the same zone.
  if (hot == action_hover_ && pointer_over_) return;
  action_hover_ = hot;
  CControl::OnPointerEnter(event);
  if (CView* view = GetView()) view->Invalidate();
}

void CTreeNodeContainer::OnPointerLeave(const PointerEvent& event) {
  if (state_ != ControlState::kNormal) return;
  action_hover_ = false;
  CControl::OnPointerLeave(event);
  if (CView* view = GetView()) view->Invalidate();
}

// Ids of 0 and all ones are refused, as is a view that cannot take the focus. The callback is
// copied and the node held, because the handler may replace callback_ or drop the node while it
// runs.
void CTreeNodeContainer::InvokeAction() {
  const CView* view = GetView();
  if (action_id_ == 0 || action_id_ == ~uint64_t{0} || view == nullptr || !view->IsFocusable() || !callback_) return;
  const Ref<CControl> keep(this);
  const ControlActionCallback callback = callback_;
  callback(action_id_, WidgetActionCode::kCommit, nullptr);
}

// The returned view is owned by a CVerticalListContainer, which is what lets callers cast its
// owner without another check.
CView* CTreeNodeContainer::FindEnclosingList() const {
  const CView* view = GetView();
  for (CView* v = view != nullptr ? view->GetParent() : nullptr; v != nullptr; v = v->GetParent()) {
    if (CElement* owner = v->GetOwner(); owner != nullptr && owner->IsClass(&CVerticalListContainer::kClass)) return v;
  }
  return nullptr;
}

// Null means that this node is at the top level of its tree.
CView* CTreeNodeContainer::FindEnclosingNode() const {
  const CView* view = GetView();
  for (CView* v = view != nullptr ? view->GetParent() : nullptr; v != nullptr; v = v->GetParent()) {
    if (NodeOf(v) != nullptr) return v;
  }
  return nullptr;
}

void CTreeNodeContainer::OnSetFocus() {
  CControl::OnSetFocus();
  CView* view = GetView();
  CView* list_view = FindEnclosingList();
  if (view == nullptr) return;
  if (list_view != nullptr) {
    auto* list = static_cast<CVerticalListContainer*>(list_view->GetOwner());
    CView* viewport = list->viewport();
    CView* content = list->list_view();
    // The header row is what must show; the node's children may reach beyond the list.
    if (viewport != nullptr && content != nullptr) {
      ScrollIntoSight(*content, *viewport, view->GetScreenY(), kHeaderHeight, 0);
    }
  }
  if (GetView() != nullptr) GetView()->Invalidate();
}

void CTreeNodeContainer::OnKillFocus() {
  CControl::OnKillFocus();
  if (CView* view = GetView()) view->Invalidate();
}

// Searches backwards starting with the given view itself, so callers pass the previous sibling.
// For an open node the answer is its last visible descendant: with A open over A1 and A2, followed
// by B, going up from B gives A2. When no sibling qualifies the result is the node enclosing this
// one, so from A1 it is A. That last step uses this node's parents, so the given view must be a
// sibling of this node or the node's own view.
CView* CTreeNodeContainer::PreviousNode(CView* from) {
  for (CView* v = from; v != nullptr; v = v->GetPrevSibling()) {
    if (!Qualifies(v)) continue;
    CTreeNodeContainer* node = NodeOf(v);
    CTreeLayout* layout = node->layout_.get();
    if (!node->expanded_ || !node->expandable_ || layout == nullptr || layout->child_count() == 0) return v;
    CView* last = layout->ItemAt(layout->child_count() - 1);
    CTreeNodeContainer* inner = NodeOf(last);
    CView* found = inner != nullptr ? inner->PreviousNode(last) : nullptr;
    return found != nullptr ? found : v;
  }
  return FindEnclosingNode();
}

// The reverse order: the first child of an open node, else the next sibling, else the next sibling
// of the closest enclosing node that has one. With A open over A1 and A2, followed by B, going
// down from A gives A1 and from A2 climbs to A and finds B. Null means this is the last row.
CView* CTreeNodeContainer::NextNode() {
  CView* view = GetView();
  if (view == nullptr) return nullptr;
  const auto first_qualifying = [](CView* from) -> CView* {
    for (CView* v = from; v != nullptr; v = v->GetNextSibling()) {
      if (Qualifies(v)) return v;
    }
    return nullptr;
  };
  CTreeLayout* layout = layout_.get();
  if (!suppressed_ && expanded_ && expandable_ && layout != nullptr && layout->child_count() != 0) {
    if (CView* found = first_qualifying(layout->ItemAt(0))) return found;
  }
  for (CView* v = view; v != nullptr;) {
    if (CView* found = first_qualifying(v->GetNextSibling())) return found;
    CTreeNodeContainer* node = NodeOf(v);
    v = node != nullptr ? node->FindEnclosingNode() : nullptr;
  }
  return nullptr;
}

// Pages by moving the focus row by row until the list has scrolled far enough, so the focus lands
// on a real node and not at a computed offset.
void CTreeNodeContainer::MoveFocusBy(bool forward) {
  CView* list_view = FindEnclosingList();
  if (list_view == nullptr) return;
  auto* list = static_cast<CVerticalListContainer*>(list_view->GetOwner());
  CView* content = list->list_view();
  CView* viewport = list->viewport();
  if (content == nullptr || viewport == nullptr) return;
  // The distance is one viewport or what is left to scroll, whichever is less. Content 1000 high
  // at y = -650 in a viewport of 300 leaves 1000 - 650 - 300 = 50 downwards and a full 300
  // upwards. At the end of the range it is 0 and the focus stays.
  const int32_t d =
      forward ? std::min(content->GetHeight() + content->GetY() - viewport->GetHeight(), viewport->GetHeight())
              : std::min(-content->GetY(), viewport->GetHeight());
  if (d <= 0) return;
  const int32_t start_y = content->GetY();
  Ref<CTreeNodeContainer> node(this);
  while (node) {
    CView* next = forward ? node->NextNode() : node->PreviousNode(node->GetView()->GetPrevSibling());
    if (next == nullptr) return;
    const Ref<CView> hold(next);
    GetUiApp().SetKeyFocus(next);
    // OnSetFocus scrolls the focused header into sight; pending updates are run now so that the
    // content's position is current when the distance is measured below.
    GetUpdateQueue().RunPending();
    if (list_view->GetOwner() == nullptr || content->GetParent() == nullptr) return;
    // Scrolling forward makes y smaller, so the difference is taken the other way round for each
    // direction.
    if (forward ? start_y - content->GetY() >= d : content->GetY() - start_y >= d) return;
    node = NodeOf(next);
    if (node && node->GetView() == nullptr) return;
  }
}

bool CTreeNodeContainer::HandleKey(EngineAction action) {
  const Ref<CTreeNodeContainer> keep(this);
  CView* view = GetView();
  if (view == nullptr) return false;
  // A node that is not in the normal state still lets the focus move past it, but cannot be
  // expanded, collapsed or activated by key.
  if (state_ != ControlState::kNormal && action != EngineAction::kUp && action != EngineAction::kDown &&
      action != EngineAction::kTab && action != EngineAction::kPageUp && action != EngineAction::kPageDown) {
    return false;
  }
  switch (action) {
    case EngineAction::kLeft:
      if (!expandable_) return CControl::HandleKey(action);
      Collapse();
      return true;
    case EngineAction::kRight:
      if (!expandable_) return CControl::HandleKey(action);
      Expand();
      return true;
    case EngineAction::kUp:
    case EngineAction::kDown: {
      CView* found = action == EngineAction::kUp ? PreviousNode(view->GetPrevSibling()) : NextNode();
      // The key counts as handled even when there is no further node, so at the first or last row
      // the focus stays where it is.
      if (found != nullptr) GetUiApp().SetKeyFocus(found);
      return true;
    }
    case EngineAction::kPageUp:
      MoveFocusBy(false);
      return true;
    case EngineAction::kPageDown:
      MoveFocusBy(true);
      return true;
    case EngineAction::kTab:
      view->PostEvent(control_event::kTab);
      return true;
    case EngineAction::kEnter:
      if (HasActionCallback()) InvokeAction();
      return true;
    default:
      return false;
  }
}

void CTreeNodeContainer::OnNotify(uint32_t code) {
  const Ref<CTreeNodeContainer> keep(this);
  CView* view = GetView();
  if (view == nullptr) return;
  switch (code) {
    case control_event::kDropDownClosed:
      PassDropDownClosed();
      return;
    case control_event::kUp:
    case control_event::kDown:
      HandleKey(KeyOfNotice(code));
      return;
    case control_event::kChildFocused:
    case control_event::kTab:
      view->PostEvent(code);
      return;
    case control_event::kExpand:
    case control_event::kCollapse: {
      if (CView* list_view = FindEnclosingList()) {
        auto* list = static_cast<CVerticalListContainer*>(list_view->GetOwner());
        CView* first = list->list_view() != nullptr ? list->list_view()->GetFirstChild() : nullptr;
        while (first != nullptr && !first->IsVisible()) first = first->GetNextSibling();
        // Of the list's direct children, only the first visible one takes the focus on this
        // notice; other nodes just change their state.
        if (first == view) view->SetFocus();
      }
      if (code == control_event::kCollapse) {
        Collapse();
      } else {
        Expand();
      }
      if (GetView() != nullptr) GetView()->Invalidate();
      return;
    }
    case control_event::kDescendantFocused: {
      // Read before SetLastFocusedView below overwrites it: here it is the view focused beneath
      // this node, remembered as the current child. This node's view then takes its place, so
      // whoever handles the posted notice next records this node and not the inner view.
      CView* last = GetLastFocusedView();
      if (CTreeLayout* layout = layout_.get()) layout->set_current_index(layout->IndexOf(last));
      view->SetCurrentChild(last);
      SetLastFocusedView(view);
      view->PostEvent(code);
      return;
    }
    default:
      return;
  }
}

}  // namespace kova::toolkit
