# FreeType: TrueType outlines from memory, with the options and modules of freetype/ftoption_min.h and ftmodule_min.h.
set(FREETYPE_CONFIG "-DFT_CONFIG_OPTIONS_H=<ftoption_min.h>" "-DFT_CONFIG_MODULES_H=<ftmodule_min.h>")
set(ft_files base/ftbase base/ftinit base/ftsystem base/ftdebug base/ftbbox base/ftbitmap base/ftglyph base/ftmm
             base/fttype1 base/ftfstype truetype/truetype sfnt/sfnt smooth/smooth raster/raster)
list(TRANSFORM ft_files PREPEND ${src}/freetype/src/)
list(TRANSFORM ft_files APPEND .c)
add_library(freetype STATIC ${ft_files})
target_include_directories(freetype PRIVATE ${recipes}/freetype ${src}/freetype/include)
target_compile_options(freetype PRIVATE -w -DFT2_BUILD_LIBRARY ${FREETYPE_CONFIG})
