#pragma once
// Ov Mode: the one-screen dashboard beside Advanced Mode. Board, processor and memory data, a moving processor-
// temperature graph, the voltage and board temperature, the memory slots and storage ports, the memory-profile
// selector, the fans with their speeds and a preview of the CPU fan's curve, the system-tuning presets, the boot
// priority as rows that the pointer drags into a new order, and a bar of buttons. F7 switches between it and
// Advanced Mode; "Setup" byte 455 = 1 starts setup on it. It writes only the cached "BootOrder" and the preset
// ("Setup" byte 456), which reach NVRAM with the next save.

#include <cstdint>

#include "gui/items/item_tree.h"

namespace kova::gui {

// Builds the page, once in each graphical setup run (after the Advanced Mode frame, whose Ov Mode button it takes).
void InitOvModePage(ItemNode& frame_root);
void FreeOvModePage();
ItemNode* OvModeRoot();
// Whether setup starts on Ov Mode ("Setup" byte 455 is 1).
bool StartsInOvMode();

// Refreshes the page from the settings and the board and shows it; it becomes the page that dialogs return to.
void ShowOvMode();
// The "Advanced Mode(F7)" button: the boot order and the preset go into the cache, the frame shows its last tab.
void LeaveOvModeToAdvanced();
// F7: Ov Mode from the Advanced Mode frame, and back.
void OnOvModeKey();
// F8: the boot menu, from Ov Mode only (when the board lets F8 open it).
void OnOvModeBootMenuKey();
// F10: on Ov Mode, the edited boot order goes into the cache before the summary lists the changes.
void OnOvModeSaveKey();

// The dashboard's part of a save and of loading defaults.
void SaveBootPriority();
void OvModeBeforeSave();
void OvModeDefaultsLoaded();
// The CPU fan's curve changed (the fan page applied a choice): the preview follows.
void RefreshOvModeFanPreview();

}  // namespace kova::gui
