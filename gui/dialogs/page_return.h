#pragma once
// The way back to the setup page from a box or a page shown over it: the item focused there when it was left, the
// last tab of the Advanced Mode frame, and the texts of the main pages, rebuilt when their values changed under them.

#include "gui/items/item_tree.h"

namespace kova::gui {

// A page over the setup page remembers the item focused there, which returning focuses again.
void RememberFocusForReturn();
// Shows the setup page again: focused on the last tab (when it is the Advanced Mode frame), or on the focused item.
void ReturnToSetupPage();
void ReturnToTab();
// Takes the shared message box down, without showing another page.
void ReleaseSharedBox();
// The texts of the main pages, rebuilt after their values changed under them.
void RefreshMainPages();

// The last tab, which the Advanced Mode frame reports (it may stay null).
void SetLastTabDescriptor(const ItemDescriptor* descriptor);

// A new graphical setup run forgets the last tab and the focus of the last one.
void ResetPageReturn();

}  // namespace kova::gui
