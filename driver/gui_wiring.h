#pragma once
// Connects the graphical setup to the engine's front-end seams: the setup session of the form browser, the yes/no
// box of the save and discard operations, and the pages of forms that drivers add while setup runs.

namespace kova::driver {

void ConnectGraphicalSetup();

}  // namespace kova::driver
