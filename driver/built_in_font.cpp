#include "driver/built_in_font.h"

#include <cstdint>

#include "common/bytes.h"
#include "toolkit/files/file_stream.h"
#include "toolkit/text/font_table.h"

// The Latin cut of the setup's fonts (the build passes its folder of generated files to the assembler).
asm(R"(
  .pushsection .rodata.kova_built_in_font, "a"
  .balign 16
  .globl kova_built_in_font, kova_built_in_font_end
  .hidden kova_built_in_font, kova_built_in_font_end
kova_built_in_font:
  .incbin "fonts/latin.ttf"
kova_built_in_font_end:
  .popsection
)");

extern "C" const uint8_t kova_built_in_font[];
extern "C" const uint8_t kova_built_in_font_end[];

namespace kova::driver {

void RegisterBuiltInFont() {
  toolkit::RegisterBuiltInFile(
      toolkit::kBuiltInFontName,
      ByteView(kova_built_in_font, static_cast<size_t>(kova_built_in_font_end - kova_built_in_font)));
}

}  // namespace kova::driver
