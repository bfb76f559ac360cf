#pragma once
// What every modal dialog of the setup shares: it is shown over the page that was on the screen, runs the modal loop
// until one of its own buttons ends it, and then puts back exactly what it covered (the page, the item focused on
// it, and whether a dialog was already running). Each dialog keeps its answer in its own DialogRun, so a box opened
// from inside another box leaves the outer one as it was.

#include "gui/items/item_tree.h"

namespace kova::gui {

class DialogRun {
 public:
  DialogRun();
  ~DialogRun();
  DialogRun(const DialogRun&) = delete;
  DialogRun& operator=(const DialogRun&) = delete;

  // Shows the dialog's page and runs the modal loop until Close; with `one_pass` it runs a single pass (a
  // progress box that keeps the screen current while its caller works).
  void Run(ItemNode& page, const ItemDescriptor* focus, bool one_pass = false);
  // Ends this dialog's loop after the current pass.
  void Close();
  bool closed() const { return closed_; }

 private:
  ItemNode* covered_;
  const ItemDescriptor* covered_focus_;
  bool was_modal_;
  bool closed_ = false;
  bool running_ = false;
};

}  // namespace kova::gui
