#include "gui/items/widget_factory.h"

#include "gui/fan/fan_curve_chart.h"
#include "gui/items/item_box.h"
#include "toolkit/controls/check_box.h"
#include "toolkit/controls/edit_box.h"
#include "toolkit/controls/image_controls.h"
#include "toolkit/controls/list_box.h"
#include "toolkit/controls/option_selector.h"
#include "toolkit/controls/push_button.h"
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
    case wc::kEditBox:
      return Make<toolkit::CEditBox>(parent);
    case wc::kOptionSelector:
      return Make<toolkit::COptionSelector>(parent);
    case wc::kActionListItem:
      return Make<toolkit::CActionListItem>(parent);
    case wc::kValueBar:
      return Make<toolkit::CValueBar>(parent);
    case wc::kAnimatedImage:
      return Make<toolkit::CAnimatedImage>(parent);
    case wc::kImageButton:
      return Make<toolkit::CImageButton>(parent);
    case wc::kFanCurveChart:
      return Make<fan::CFanCurveChart>(parent);
    case wc::kImage:
    case wc::kPageContainer:
    case wc::kPanel:
    case wc::kPopup:
    case wc::kSetupPage:
      return Make<CItemBox>(parent, CItemBox::Flow::kNone);
    case wc::kHorizontalList:
      return Make<CItemBox>(parent, CItemBox::Flow::kRow);
    case wc::kVerticalList:
    case wc::kLinear:
      return Make<CItemBox>(parent, CItemBox::Flow::kColumn);
    default:
      return nullptr;
  }
}

bool IsBoxClass(uint32_t class_id) {
  switch (class_id) {
    case wc::kImage:
    case wc::kPageContainer:
    case wc::kPanel:
    case wc::kPopup:
    case wc::kSetupPage:
    case wc::kHorizontalList:
    case wc::kVerticalList:
    case wc::kLinear:
      return true;
    default:
      return false;
  }
}

// The holder that the factory made for a box class.
CItemBox* BoxOf(const ItemNode& node) {
  return IsBoxClass(node.class_id) ? static_cast<CItemBox*>(node.control.get()) : nullptr;
}

bool IsPageClass(uint32_t class_id) {
  return class_id == wc::kPageContainer || class_id == wc::kPopup || class_id == wc::kSetupPage;
}

int32_t PageTag(const ItemNode& node) {
  return static_cast<int32_t>(reinterpret_cast<uintptr_t>(node.descriptor.get()) & 0x7FFFFFFF);
}

CView* ParentViewFor(const ItemNode& node) {
  if (node.parent == nullptr) return toolkit::GetDesktopElement().desktop_view();
  for (const ItemNode* p = node.parent; p != nullptr; p = p->parent) {
    if (p->class_id == wc::kScreenView && p->view) return p->view.get();
    if (CControl* control = p->control.get()) {
      if (CView* content = control->GetContentView()) return content;
      return control->GetView();
    }
  }
  return toolkit::GetDesktopElement().desktop_view();
}

void ArrangeLists(ItemNode& node) {
  for (auto& child : node.children) ArrangeLists(*child);
  if (CItemBox* box = BoxOf(node)) box->Arrange();
}

CView* FindPageView(const ItemNode& page) {
  CView* desktop = toolkit::GetDesktopElement().desktop_view();
  if (desktop == nullptr || !page.descriptor) return nullptr;
  for (CView* child = desktop->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
    if (child->GetId() == PageTag(page) && page.view.Is(child)) return child;
  }
  return nullptr;
}

}  // namespace

CView* CreateItemWidget(ItemNode& node, CView* parent) {
  if (node.class_id == wc::kScreenView) {
    node.owned_view = CView::Create(nullptr);
    const toolkit::CDesktopElement& desktop = toolkit::GetDesktopElement();
    node.owned_view->SetWidth(static_cast<int32_t>(desktop.screen_width()));
    node.owned_view->SetHeight(static_cast<int32_t>(desktop.screen_height()));
    node.view = node.owned_view.get();
    return node.owned_view.get();
  }
  CControl* control = MakeControl(node.class_id, parent);
  if (control == nullptr) return nullptr;
  if (node.parent == nullptr && IsBoxClass(node.class_id)) static_cast<CItemBox*>(control)->SetReportsKeys(true);
  // Pages keep what scrolls inside them to their own area; rows and lists let a control's drop-down reach out.
  if (IsPageClass(node.class_id)) control->GetView()->SetClipChildren(true);
  node.control = control;
  node.view = control->GetView();
  return control->GetView();
}

void AttachItemWidget(ItemNode& node) {
  CControl* control = node.control.get();
  if (control == nullptr) return;
  if (node.descriptor) control->SetActionId(node.descriptor->action_id());
  if (!node.attributes.empty()) control->SetProperties(node.attributes);
  const bool engine_label = node.descriptor && node.descriptor->is_engine() && node.class_id == wc::kTextLabel;
  if (node.wants_action || engine_label) control->SetActionCallback(OnWidgetAction);
}

void WalkItemTree(ItemNode& node, WalkMode mode) {
  if (node.class_id != wc::kScreenView) {
    if (mode == WalkMode::kAttach) {
      AttachItemWidget(node);
    } else {
      RefreshItemWidget(node);
    }
  }
  for (size_t i = 0; i < node.children.size(); ++i) WalkItemTree(*node.children[i], mode);
  if (mode == WalkMode::kAttach) {
    if (CItemBox* box = BoxOf(node)) box->Arrange();
  }
}

void CreateSubtreeWidgets(ItemNode& node) {
  if (!node.HasWidget()) CreateItemWidget(node, ParentViewFor(node));
  if (CView* view = node.view.get(); view != nullptr && IsPageClass(node.class_id)) view->SetId(PageTag(node));
  for (auto& child : node.children) CreateSubtreeWidgets(*child);
}

void ReleaseItemWidget(ItemNode& node) {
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
  ForEachNode(node, [](ItemNode& n) { n.dirty = dirty::kClean; });
  ArrangeLists(node);
}

void ShowPageNode(ItemNode* page, const ItemDescriptor* focus) {
  if (page == nullptr) return;
  FrontEndState& state = GetFrontEnd();
  ShownPageState& shown = Shown();
  const FocusByCode by_code;
  toolkit::CUiApp& app = toolkit::GetUiApp();
  if (CView* tooltip = toolkit::GetRenderManager().tooltip_view()) {
    tooltip->SendToBack();
    tooltip->Invalidate();
  }
  state.fresh_page = false;
  CView* found = FindPageView(*page);
  if (found == nullptr) {
    CreateSubtreeWidgets(*page);
    WalkItemTree(*page, WalkMode::kAttach);
    state.fresh_page = true;
  } else {
    found->BringToFront();
    state.fresh_page = page->descriptor.get() != shown.last_shown;
  }
  if (state.fresh_page) {
    app.CancelPointerGestures();
    app.ClearFocusGroups();
  }
  ApplyItemDirtyLevel(*page);
  ArrangeLists(*page);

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
  app.EnsureFocusInGroups();
  if (found != nullptr && state.fresh_page) found->InvalidateRegion();
  toolkit::GetRenderManager().SetCurrentPageView(page->view.get());
  state.shown_page = page;
  state.fresh_page = false;
  shown.last_shown = page->descriptor.get();
}

void ResetShownPageState() {
  ShownPageState& shown = Shown();
  if (shown.timer != toolkit::kNoTimer) toolkit::GetTimerManager().Release(shown.timer);
  shown = ShownPageState{};
  GetFrontEnd() = FrontEndState{};
}

}  // namespace kova::gui
