#pragma once
// The gallery: one 1024 x 768 page with every control and container of the toolkit in each of its states, with
// shadows, gradients, translucency, rotation and clipping. The host's picture test and the machine test draw it the
// same way, with the same font, and compare what they see with the reference pictures.

#include <cstdint>
#include <vector>

#include "toolkit/controls/attributes.h"
#include "toolkit/core/geometry.h"
#include "toolkit/core/ref.h"

namespace kova::toolkit {

class CView;
class CElement;

// A small theme of the setup's own kind, shared by the gallery and the tests of the controls' looks.
inline constexpr uint32_t kBand = 0xFF2B2C2D;
inline constexpr uint32_t kLabel = 0xFF9FA0A0;
inline constexpr uint32_t kValue = 0xFFFFFFFF;
inline constexpr uint32_t kAccent = 0xFFF2B700;
inline constexpr uint32_t kFieldFill = 0xFF3A3B3C;
inline constexpr uint32_t kHoverFill = 0xFF4A4B4D;
inline constexpr uint32_t kDisabledFill = 0xFF303132;
inline constexpr uint32_t kDisabledText = 0xFF66676A;
inline constexpr uint32_t kEdge = 0xFF55565A;

// The look of a field or button in that theme: placed, with its text, outline and fill for each state.
std::vector<AttributeNode> FieldLook(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t font_size);

struct Gallery {
  static constexpr int32_t kWidth = 1024;
  static constexpr int32_t kHeight = 768;
  // The controls, held until the gallery goes.
  std::vector<Ref<CElement>> elements;
  // Their attribute lists, which must outlive them.
  std::vector<std::vector<AttributeNode>> lists;
  // Areas whose pixels depend on the day (the clock): not compared.
  std::vector<Rect> masked;
};

// Builds the gallery on the desktop, which must be built at 1024 x 768 with the font table filled: page 1 holds the
// controls, page 2 the containers (tab bar, popup, panel, drag list, tree levels) and the rest of the graphs.
Gallery BuildGallery();
Gallery BuildGallery2();

}  // namespace kova::toolkit
