#pragma once
// The setup language: the popup under the frame's language button that lists the setup languages, and the language
// bookkeeping of a setup run. Choosing a language (there, or with the language question of a form) switches the
// engine's display language and redraws every page at once.

#include <cstdint>

namespace kova::gui {

// Shows the popup with its top left corner at (x, y).
void ShowLanguagePopup(int32_t x, int32_t y);
void FreeLanguagePopup();
// Makes the language at the position of the language table current, in the cache and on the screen.
void SelectLanguage(uint16_t position);
// After the language question changed the cached language: the display follows.
void ApplyLanguageChange();
// The engine's display language becomes the cached language's code (when setup starts, and whenever the cached
// language may have changed: defaults, previous values, user defaults); true when it changed.
bool SyncDisplayLanguage();

// The language when setup was first entered (taken once), kept again by a save, and written back when setup is left
// with another language shown.
void TakeStartLanguage();
void KeepLanguageRecord();
void RestoreStartLanguage();
void RestoreLanguageOnLeave();

}  // namespace kova::gui
