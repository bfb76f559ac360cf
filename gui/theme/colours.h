#pragma once
// Every colour of the graphical setup: calm, dark, legible, with one accent. Pages and styles name these; no other
// file of the front end spells a colour.

#include <cstdint>

namespace kova::gui::theme {

// Grounds, darkest first.
inline constexpr uint32_t kGround = 0xFF161718;
inline constexpr uint32_t kPageArea = 0xC01C1D1F;
inline constexpr uint32_t kBand = 0xFF2B2C2D;
inline constexpr uint32_t kRaised = 0xFF333436;
inline constexpr uint32_t kRule = 0xFF3A3B3D;

// Text.
inline constexpr uint32_t kValue = 0xFFFFFFFF;
inline constexpr uint32_t kLabel = 0xFF9FA0A0;
inline constexpr uint32_t kHeading = 0xFFD8D9D9;
inline constexpr uint32_t kDisabledText = 0xFF6E7073;
inline constexpr uint32_t kOnAccent = 0xFF1A1B1C;

// The one accent, and its quiet shades for focus and hover.
inline constexpr uint32_t kAccent = 0xFFF2B700;
inline constexpr uint32_t kFocusFill = 0x40F2B700;
inline constexpr uint32_t kHoverFill = 0x1FFFFFFF;
inline constexpr uint32_t kControlFill = 0x14FFFFFF;
inline constexpr uint32_t kControlOutline = 0xFF4A4C4E;
inline constexpr uint32_t kDisabledFill = 0x08FFFFFF;

// Nothing at all. Style lists read a colour of 0 as "keep the current one", so a look that must clear a fill or an
// outline names this instead.
inline constexpr uint32_t kTransparent = 0x00FFFFFF;

// The fan chart: the curve in the accent over a faint fill, the curve last applied beneath it.
inline constexpr uint32_t kFanCurve = kAccent;
inline constexpr uint32_t kFanCurveFill = 0x26F2B700;
inline constexpr uint32_t kFanCurveApplied = 0xFF7A7C7E;

// Dialogs.
inline constexpr uint32_t kDialog = 0xF2262729;
inline constexpr uint32_t kScrim = 0x99000000;
// A note that the pointer calls up (the FAQ button's): a raised card with light text.
inline constexpr uint32_t kNoteBackground = 0xF2333436;
inline constexpr uint32_t kNoteText = kHeading;

}  // namespace kova::gui::theme
