#include "gui/dialogs/dialog_run.h"

#include "gui/items/widget_factory.h"
#include "toolkit/core/ui_app.h"

namespace kova::gui {

DialogRun::DialogRun()
    : covered_(GetFrontEnd().shown_page),
      covered_focus_(GetFrontEnd().focused_descriptor),
      was_modal_(GetFrontEnd().modal_popup) {}

DialogRun::~DialogRun() {
  FrontEndState& state = GetFrontEnd();
  state.modal_popup = was_modal_;
  state.focused_descriptor = covered_focus_;
}

void DialogRun::Run(ItemNode& page, const ItemDescriptor* focus, bool one_pass) {
  FrontEndState& state = GetFrontEnd();
  toolkit::CUiApp& app = toolkit::GetUiApp();
  const toolkit::WeakRef<toolkit::CView> previous_focus(FocusedView());
  state.modal_popup = true;
  running_ = true;
  ShowPageNode(&page, focus);
  const bool single_pass = toolkit::ModalSinglePass;
  if (one_pass) toolkit::ModalSinglePass = true;
  // Only this dialog's own Close ends it; a box that another box opened ends its own loop and no other.
  do {
    app.RunModalLoop();
  } while (!closed_ && !one_pass && !app.IsStopping());
  toolkit::ModalSinglePass = single_pass;
  running_ = false;
  state.modal_popup = was_modal_;
  if (one_pass && !closed_) return;
  ReleaseItemWidget(page);
  if (covered_ != nullptr && covered_ != &page) {
    ShowPageNode(covered_, covered_focus_);
    if (toolkit::CView* view = previous_focus.get()) app.SetKeyFocus(view);
  }
}

void DialogRun::Close() {
  closed_ = true;
  if (running_) toolkit::GetUiApp().CloseModal();
}

}  // namespace kova::gui
