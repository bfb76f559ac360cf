#pragma once
// Breeze, the fan tuning page: a list of the fans (each with its turning icon), the chosen fan's curve on a chart,
// its profile (Standard, Silent, Turbo, Full Speed, Manual with three points to drag), its drive (DC or PWM, where
// the fan has the choice) and, for the chassis fan driven by PWM, standing still below its first point. Every
// choice is programmed at once and kept in the cached settings, which reach NVRAM with the next save. "Optimize
// All" measures the fans again; ESC goes back to the page that opened it.

#include <cstdint>

#include "gui/items/item_tree.h"

namespace kova::gui {

// F6: opens the page from the Advanced Mode frame or the Ov Mode dashboard; elsewhere nothing.
void OnFanKey();
// Builds the page anew from the current settings and shows it.
void OpenFanPage();
// The pointer over a button that opens the page: its tooltip.
void OnFanButtonNotice(WidgetActionCode code);
// The page's tree while it exists (it is rebuilt at each opening).
ItemNode* FanPageRoot();
void FreeFanPage();

}  // namespace kova::gui
