#include "engine/text/text_colors.h"

#include "engine/hooks/hooks.h"

namespace kova::engine {

ColorScheme QueryTextColors() {
  ColorScheme colors = kDefaultColorScheme;
  (void)QueryColors(colors);
  return colors;
}

}  // namespace kova::engine
