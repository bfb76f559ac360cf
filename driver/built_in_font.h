#pragma once
// The TrueType font that the driver carries in its own image: the typeface that every text falls back to when the
// board's volume holds no font of the setup, and that lends a glyph no loaded font has.

namespace kova::driver {

// Makes the font the built-in file "DroidSans.ttf" of the toolkit's file layer.
void RegisterBuiltInFont();

}  // namespace kova::driver
