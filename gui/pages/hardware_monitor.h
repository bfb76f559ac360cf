#pragma once
// The hardware-monitor column of the Advanced Mode frame: the CPU, memory and voltage readings of the board
// information providers, two to a line under their headings. One reading is renewed each second, in turn, so every
// value is current within eleven seconds; until its first turn a value reads "N/A".

#include "gui/items/item_tree.h"

namespace kova::gui {

// Appends the sections to the column's panel and styles them.
void BuildHardwareMonitorPanel(ItemNode& panel);
// The column's one-second tick.
void RotateHwMonitorLine();
// Renews every value at once (the column shown afresh).
void RefreshAllHwMonitorValues();
void FreeHardwareMonitor();

}  // namespace kova::gui
