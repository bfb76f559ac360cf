#pragma once
// Opening the firmware updater, whose pages live above the graphical setup: the driver connects them. Without a
// connection the updater's entries do nothing.

#include "common/status.h"

namespace kova::gui {

struct UpdaterEntry {
  // Builds and shows the updater over the current setup page.
  Status (*enter)() = nullptr;
  // Frees its pages when graphical setup ends.
  void (*free)() = nullptr;
};
void SetUpdaterEntry(const UpdaterEntry& entry);

// kNotFound when no updater is connected.
Status OpenUpdater();
void FreeUpdaterPages();
// Whether graphical setup opens the updater at once: the boot mode is flash update or recovery, or "EnterOvUpdate"
// is 1.
bool UpdaterRequestedAtStart();

}  // namespace kova::gui
