#pragma once
// The updater's connections to the firmware, made once the boot services are known.

namespace kova::driver {

// The network client's trace goes to the firmware's status-code reporting; the graphical setup opens the updater's
// page (the Tools tab's entry, the update boot modes, "EnterOvUpdate").
void ConnectUpdater();

}  // namespace kova::driver
