#include "gui/dialogs/page_return.h"

#include "gui/dialogs/confirmations.h"
#include "gui/dialogs/message_box.h"
#include "gui/items/widget_factory.h"
#include "gui/pages/advanced_frame.h"
#include "gui/pages/language_popup.h"
#include "gui/pages/ov_mode.h"
#include "toolkit/core/ui_app.h"

namespace kova::gui {
namespace {

struct ReturnState {
  const ItemDescriptor* last_tab = nullptr;
  toolkit::WeakRef<toolkit::CView> return_focus;
};
ReturnState& State() {
  static ReturnState state;
  return state;
}

void FocusRemembered() {
  toolkit::CView* view = State().return_focus.get();
  if (view != nullptr && IsShown(view)) {
    const FocusByCode by_code;
    toolkit::GetUiApp().SetKeyFocus(view);
  }
}

}  // namespace

void SetLastTabDescriptor(const ItemDescriptor* descriptor) { State().last_tab = descriptor; }
void ResetPageReturn() { State() = ReturnState{}; }

void RememberFocusForReturn() {
  const FrontEndState& front = GetFrontEnd();
  if (front.shown_page != nullptr && front.shown_page == front.setup_page) {
    State().return_focus = FocusedView();
  }
}

void ReleaseSharedBox() {
  if (ItemNode* box = MessageBoxRoot()) ReleaseItemWidget(*box);
}

void ReturnToSetupPage() {
  FrontEndState& front = GetFrontEnd();
  ReleaseSharedBox();
  if (front.setup_page == nullptr) return;
  ShowPageNode(front.setup_page, front.focused_descriptor);
  FocusRemembered();
}

void ReturnToTab() {
  FrontEndState& front = GetFrontEnd();
  ReleaseSharedBox();
  if (front.setup_page == nullptr) return;
  const bool frame = front.setup_page == AdvancedFrameRoot();
  ShowPageNode(front.setup_page,
               frame && State().last_tab != nullptr && DescriptorFromActionId(State().last_tab->action_id()) != nullptr
                   ? State().last_tab
                   : front.focused_descriptor);
  if (State().last_tab == nullptr) FocusRemembered();
}

void RefreshMainPages() {
  FrontEndState& front = GetFrontEnd();
  // The values may have brought another language back (defaults, previous values): the texts follow it.
  (void)SyncDisplayLanguage();
  if (ItemNode* frame = AdvancedFrameRoot()) {
    RefreshSubtreeText(*frame);
    if (front.current_form_page != nullptr) RefreshPageRows(*front.current_form_page);
  }
  if (ItemNode* ov_mode = OvModeRoot()) RefreshSubtreeText(*ov_mode);
  if (ItemNode* front_page = GetConfirmationHooks().front_page ? GetConfirmationHooks().front_page() : nullptr) {
    RefreshSubtreeText(*front_page);
  }
  if (front.setup_page != nullptr && front.setup_page->HasWidget()) ApplyItemDirtyLevel(*front.setup_page);
}

}  // namespace kova::gui
