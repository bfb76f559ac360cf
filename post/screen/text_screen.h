#pragma once
// The text screen, which the engine's popups draw on too, lives with them; the POST side reaches it by these names.

#include "engine/text/text_screen.h"

namespace kova::post {

using engine::Alignment;
using engine::ApplyColourEscape;
using engine::DisplayWidth;
using engine::FitStringToWidth;
using engine::GetTextScreen;
using engine::IsWideGlyph;
using engine::kCellAttribute;
using engine::kDefaultAttribute;
using engine::kFallbackColumns;
using engine::kFallbackRows;
using engine::kLiveSignature;
using engine::kSavedSignature;
using engine::kScreenCells;
using engine::kWantedColumns;
using engine::kWantedRows;
using engine::MessageMode;
using engine::PostMessageArea;
using engine::RememberColorEscape;
using engine::SplitToLines;
using engine::TextScreen;
using engine::TextScreenBuffer;

}  // namespace kova::post
