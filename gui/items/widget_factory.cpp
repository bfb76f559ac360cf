/*
 * Builds the toolkit widgets for a tree of item nodes, binds them to their descriptors and puts
 * one page in front on the desktop. Work runs in passes: creation goes parent first, since a child
 * is made under a view that an ancestor already has; the attach walk then hands over action ids,
 * attributes and callbacks, and the refresh walk brings the widgets up to date. ShowPageNode
 * chooses between creating a page and raising a view that is still on the desktop. What it
 * remembers between calls sits in one static record and in the shared FrontEndState, which are
 * reset together.
 */
#include "gui/items/widget_factory.h"

#include "gui/fan/fan_curve_chart.h"
#include "gui/session/hosted_window.h"
#include "toolkit/containers/drag_container.h"
#include "toolkit/containers/horizontal_list.h"
#include "toolkit/containers/linear_container.h"
#include "toolkit/containers/page_container.h"
#include "toolkit/containers/popup_container.h"
#include "toolkit/containers/tree_node_container.h"
#include "toolkit/containers/vertical_list.h"
#include "toolkit/controls/check_box.h"
#include "toolkit/controls/edit_box.h"
#include "toolkit/controls/gauge.h"
#include "toolkit/controls/icon_text_button.h"
#include "toolkit/controls/image_controls.h"
#include "toolkit/controls/list_box.h"
#include "toolkit/controls/option_selector.h"
#include "toolkit/controls/push_button.h"
#include "toolkit/controls/separator_line.h"
#include "toolkit/controls/text_label.h"
#include "toolkit/controls/value_bar.h"
#include "toolkit/core/desktop.h"
#include "toolkit/core/render_manager.h"
#include "toolkit/core/timer_manager.h"
#include "toolkit/core/ui_app.h"

namespace kova::gui {
namespace {

using toolkit::CControl;
using toolkit::CView;
using toolkit::MakeRef;
using toolkit::Ref;
namespace wc = widget_class;

// The page shown last, the page timer and its view.
struct ShownPageState {
  // Serves as an identity: its address is compared with a page's descriptor, and it is not
  // followed here.
  const ItemDescriptor* last_shown = nullptr;
  bool timer_taken = false;
  uint32_t timer = toolkit::kNoTimer;
};
ShownPageState& Shown() {
  static ShownPageState state;
  return state;
}

template <typename T, typename... Args>
CControl* Make(CView* parent, Args... args) {
  const Ref<T> widget = MakeRef<T>(parent, args...);
  // The parent view holds the widget from here on.
  return widget.get();
}

// Classes without a case, kNoWidget among them, give null. So does kScreenView, which
// CreateItemWidget handles before it gets here.
CControl* MakeControl(uint32_t class_id, CView* parent) {
  switch (class_id) {
    case wc::kTextLabel:
    case wc::kDatePopup:
    case wc::kTimePopup:
    case wc::kClock:
      // Dates, times and the clock show as text until their own controls take them.
      return Make<toolkit::CTextLabel>(parent);
    case wc::kPushButton:
      return Make<toolkit::CPushButton>(parent);
    case wc::kCheckBox:
      return Make<toolkit::CCheckBox>(parent);
    case wc::kListBox:
      return Make<toolkit::CListBox>(parent);
    case wc::kImage:
      return Make<toolkit::CImageControl>(parent);
    case wc::kEditBox:
      return Make<toolkit::CEditBox>(parent);
    case wc::kOptionSelector:
      return Make<toolkit::COptionSelector>(parent);
    case wc::kGauge:
      return Make<toolkit::CGaugeControl>(parent);
    case wc::kValueBar:
      return Make<toolkit::CValueBar>(parent);
    case wc::kActionListItem:
      return Make<toolkit::CActionListItem>(parent);
    case wc::kHistoryGraph:
      return Make<toolkit::CHistoryGraph>(parent);
    case wc::kLabeledImage:
      return Make<toolkit::CLabeledImage>(parent);
    case wc::kSeparatorLine:
      return Make<toolkit::CSeparatorLine>(parent);
    case wc::kAnimatedImage:
      return Make<toolkit::CAnimatedImage>(parent);
    case wc::kTransitionImage:
      return Make<toolkit::CTransitionImage>(parent);
    case wc::kImageButton:
      return Make<toolkit::CImageButton>(parent);
    case wc::kIconTextButton:
      return Make<toolkit::CIconTextButton>(parent);
    case wc::kFanCurveChart:
      return Make<fan::CFanCurveChart>(parent);
    case wc::kPageContainer:
      return Make<toolkit::CPageContainer>(parent);
    case wc::kVerticalList:
      return Make<toolkit::CVerticalListContainer>(parent);
    case wc::kHorizontalList:
      return Make<toolkit::CHorizontalListContainer>(parent);
    case wc::kPanel:
      return Make<toolkit::CPanelContainer>(parent);
    case wc::kLinear:
      return Make<toolkit::CLinearContainer>(parent);
    case wc::kDragContainer:
      return Make<toolkit::CDragContainer>(parent);
    case wc::kDragList:
      return Make<toolkit::CDragListContainer>(parent);
    case wc::kTreeNode:
      return Make<toolkit::CTreeNodeContainer>(parent);
    case wc::kPopup:
      return Make<toolkit::CPopupContainer>(parent);
    case wc::kSetupPage:
      return Make<toolkit::CKovaSetupPageContainer>(parent);
    default:
      return nullptr;
  }
}

// Classes whose views CreateSubtreeWidgets tags, so that FindPageView can recognise them among the
// desktop's children.
bool IsPageClass(uint32_t class_id) {
  return class_id == wc::kPageContainer || class_id == wc::kPopup || class_id == wc::kSetupPage;
}

// Keeps the low 31 bits of the descriptor's address, so the id is never negative: 0x180001230
// gives 0x1230. Different addresses can therefore share a tag, and a match alone does not identify
// a page.
int32_t PageTag(const ItemNode& node) {
  return static_cast<int32_t>(reinterpret_cast<uintptr_t>(node.descriptor.get()) & 0x7FFFFFFF);
}

// The view under which a node's widget is made: the desktop for a root, a bare screen view itself, otherwise the
// view that the nearest parent widget names for its children.
CView* ParentViewFor(const ItemNode& node) {
  if (node.parent == nullptr) return toolkit::GetDesktopElement().desktop_view();
  // Ancestors that have no widget, such as kNoWidget nodes, are passed over, so their children
  // land in the next view up.
  for (const ItemNode* p = node.parent; p != nullptr; p = p->parent) {
    if (p->class_id == wc::kScreenView && p->view) return p->view.get();
    if (CControl* control = p->control.get()) {
      // A container may keep its children in an inner view; one that names none takes them in its
      // own view.
      if (CView* content = control->GetContentView()) return content;
      return control->GetView();
    }
  }
  return toolkit::GetDesktopElement().desktop_view();
}

// Looks at the desktop's direct children only. Null tells ShowPageNode to take the creation path.
CView* FindPageView(const ItemNode& page) {
  CView* desktop = toolkit::GetDesktopElement().desktop_view();
  if (desktop == nullptr || !page.descriptor) return nullptr;
  for (CView* child = desktop->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
    // The tag is the quick filter; comparing with the node's own view settles which page it is.
    if (child->GetId() == PageTag(page) && page.view.Is(child)) return child;
  }
  return nullptr;
}

}  // namespace

CView* CreateItemWidget(ItemNode& node, CView* parent) {
  if (node.class_id == wc::kScreenView) {
    // Made without a parent view to hold it, so the node itself owns it. The parent argument is
    // not used for this class, and node.control stays unset.
    node.owned_view = CView::Create(nullptr);
    const toolkit::CDesktopElement& desktop = toolkit::GetDesktopElement();
    node.owned_view->SetWidth(static_cast<int32_t>(desktop.screen_width()));
    node.owned_view->SetHeight(static_cast<int32_t>(desktop.screen_height()));
    node.view = node.owned_view.get();
    return node.owned_view.get();
  }
  CControl* control = MakeControl(node.class_id, parent);
  if (control == nullptr) return nullptr;
  node.control = control;
  node.view = control->GetView();
  // A page or a panel placed inside a page only holds its children: the pointer goes through it to what lies below.
  const bool box = node.class_id == wc::kPageContainer || node.class_id == wc::kPanel;
  if (box && node.parent != nullptr) control->GetView()->SetInteractive(false);
  // The container's layout takes the new child in.
  if (parent != nullptr) parent->NotifyChildAdded(control->GetView());
  return control->GetView();
}

// Needs the widget to exist already; a node without a control, such as a screen view, is left
// alone.
void AttachItemWidget(ItemNode& node) {
  CControl* control = node.control.get();
  if (control == nullptr) return;
  if (node.descriptor) control->SetActionId(node.descriptor->action_id());
  if (!node.attributes.empty()) control->SetProperties(node.attributes);
  // Labels that come from the engine report their actions even when the node did not ask for it.
  const bool engine_label = node.descriptor && node.descriptor->is_engine() && node.class_id == wc::kTextLabel;
  if (node.wants_action || engine_label) control->SetActionCallback(OnWidgetAction);
  // Of the password boxes only the network password hands its text over on Enter; the others only move on.
  if (node.class_id == wc::kEditBox) {
    const bool network_password = node.descriptor && node.descriptor->type_code == item_code::kNetworkPassword;
    // The cast relies on MakeControl making a CEditBox for kEditBox; change the two together.
    static_cast<toolkit::CEditBox*>(control)->SetReportsPassword(network_password);
  }
}

// Handles the node before its children. A screen view is skipped itself, but its children are
// still walked.
void WalkItemTree(ItemNode& node, WalkMode mode) {
  if (node.class_id != wc::kScreenView) {
    if (mode == WalkMode::kAttach) {
      AttachItemWidget(node);
    } else {
      RefreshItemWidget(node);
    }
  }
  // The children take their sizes one after another; their parent arranges them once, after the last.
  const toolkit::LayoutHold hold(node.children.empty() ? nullptr : ParentViewFor(*node.children.front()));
  // The size is read again on each turn, so children appended during the walk are visited too. The
  // hold ends when this call returns, after the last child.
  for (size_t i = 0; i < node.children.size(); ++i) WalkItemTree(*node.children[i], mode);
}

// Can be run again on a partly built tree: nodes that have a widget keep it, and the missing ones
// are filled in. A parent must come before its children, because ParentViewFor looks for the
// parent's widget.
void CreateSubtreeWidgets(ItemNode& node) {
  if (!node.HasWidget()) CreateItemWidget(node, ParentViewFor(node));
  if (CView* view = node.view.get(); view != nullptr && IsPageClass(node.class_id)) view->SetId(PageTag(node));
  for (auto& child : node.children) CreateSubtreeWidgets(*child);
}

void CreateHiddenSubtreeWidgets(ItemNode& node) {
  if (!node.HasWidget()) CreateItemWidget(node, ParentViewFor(node));
  if (CView* view = node.view.get()) view->SetVisible(false);
  // The node has its widget by now, so this pass tags it if it is a page and makes the descendants
  // under the hidden view.
  CreateSubtreeWidgets(node);
}

// The nodes keep their descriptors and attributes, so CreateSubtreeWidgets can build the widgets
// anew.
void ReleaseItemWidget(ItemNode& node) {
  // The view has to leave its parent first, while the node can still reach it.
  if (CView* view = node.view.get()) {
    if (CView* parent = view->GetParent()) parent->RemoveChild(view);
  }
  node.owned_view.reset();
  ForEachNode(node, [](ItemNode& n) {
    n.view.reset();
    n.control.reset();
    n.owned_view.reset();
  });
}

void RecreateSubtreeWidgets(ItemNode& node) {
  ReleaseItemWidget(node);
  CreateSubtreeWidgets(node);
  WalkItemTree(node, WalkMode::kAttach);
  WalkItemTree(node, WalkMode::kRefresh);
  // The refresh walk has just covered the subtree, so levels raised earlier must not trigger the
  // same work again.
  ForEachNode(node, [](ItemNode& n) { n.dirty = dirty::kClean; });
}

void ShowPageNode(ItemNode* page, const ItemDescriptor* focus) {
  if (page == nullptr) return;
  FrontEndState& state = GetFrontEnd();
  ShownPageState& shown = Shown();
  // Held for the whole call: giving a tab the focus can press it, and a tab's commit opens its
  // form only while focus_by_code is not set.
  const FocusByCode by_code;
  toolkit::CUiApp& app = toolkit::GetUiApp();
  // A tooltip left from the previous page would otherwise stay in front of the new one.
  if (CView* tooltip = toolkit::GetRenderManager().tooltip_view()) {
    tooltip->SendToBack();
    tooltip->Invalidate();
  }
  state.fresh_page = false;
  CView* found = FindPageView(*page);
  if (found == nullptr) {
    CreateSubtreeWidgets(*page);
    // Only the attach walk runs here; bringing the values up to date is left to
    // ApplyItemDirtyLevel below.
    WalkItemTree(*page, WalkMode::kAttach);
    state.fresh_page = true;
  } else {
    found->BringToFront();
    // Showing A, B, then A again makes A fresh the second time, as B was last; showing A twice in
    // a row does not.
    state.fresh_page = page->descriptor.get() != shown.last_shown;
  }
  // Gestures and focus groups belong to the page being left. Showing the same page again keeps
  // both.
  if (state.fresh_page) {
    app.CancelPointerGestures();
    app.ClearFocusGroups();
  }
  ApplyItemDirtyLevel(*page);

  if (CView* view = page->view.get()) {
    if (!shown.timer_taken) {
      shown.timer_taken = true;
      shown.timer = toolkit::GetTimerManager().AddViewTimer(view, 10, 0);
    } else if (state.shown_page != page && shown.timer != toolkit::kNoTimer) {
      toolkit::GetTimerManager().Release(shown.timer);
      shown.timer = toolkit::GetTimerManager().AddViewTimer(view, 10, 0);
    }
  }
  if (focus != nullptr) {
    if (ItemNode* node = FindNodeByDescriptor(focus, *page); node != nullptr && node->view) {
      app.SetKeyFocus(node->view.get());
    }
  }
  // Comes after the requested focus is set, so that a focus asked for by the caller is already in
  // place.
  app.EnsureFocusInGroups();
  if (found != nullptr && state.fresh_page) found->InvalidateRegion();
  HostedWindowOnPageShown(page->descriptor && page->descriptor->behaviour.covers_hosted_window);
  toolkit::GetRenderManager().SetCurrentPageView(page->view.get());
  // Recorded last: the timer and freshness tests above compare against the previous page.
  state.shown_page = page;
  state.fresh_page = false;
  shown.last_shown = page->descriptor.get();
}

void ResetShownPageState() {
  ShownPageState& shown = Shown();
  // The timer must be released before the record is cleared, since the record holds its only id
  // here.
  if (shown.timer != toolkit::kNoTimer) toolkit::GetTimerManager().Release(shown.timer);
  shown = ShownPageState{};
  GetFrontEnd() = FrontEndState{};
}

}  // namespace kova::gui
