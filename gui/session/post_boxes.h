#pragma once
// While graphical setup runs, the POST front end's choice menu, message box and status text box are the graphical
// list popup, message box and progress box, and its progress bar does nothing; its own versions come back when
// setup ends, whichever way it ends.

namespace kova::gui {

void ReplacePostBoxes();
void RestorePostBoxes();

}  // namespace kova::gui
