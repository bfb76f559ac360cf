#pragma once
// The POST logo stage's first picture on a very large screen: a black image of the large-screen logo's size, so
// that the screen is cleared to the logo's frame before the logo itself is drawn.

#include <optional>

#include "common/bytes.h"
#include "common/status.h"

namespace kova::post {

// On a screen of 3840 x 2160 (either bound) a black image of the large-screen logo's size is drawn first, unless
// the board turned it off ("SIBoardItemControl" byte 7). The POST graphics supply the drawing (centred, as the
// logo stage draws); without it nothing is drawn.
void ShowLargeScreenLogo();
void SetLargeScreenLogoDrawer(Status (*draw)(ByteView bmp));
// The large-screen logo's BMP with its pixels blacked out; nothing when the file is missing or shorter than a
// BMP header.
std::optional<Bytes> BlackLargeScreenLogo();

}  // namespace kova::post
