# libpng, reading only; its configuration is the prebuilt one less writing, the simplified API and stdio.
file(READ ${src}/libpng/scripts/pnglibconf.h.prebuilt conf)
string(REGEX REPLACE "#define PNG_([A-Z0-9_]*WRITE[A-Z0-9_]*|SIMPLIFIED_[A-Z0-9_]*|STDIO|CONSOLE_IO|CONVERT_tIME)_SUPPORTED\n"
       "" conf "${conf}")
file(MAKE_DIRECTORY ${gen}/png)
file(WRITE ${gen}/png/pnglibconf.h "${conf}")
set(png_files png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans)
list(TRANSFORM png_files PREPEND ${src}/libpng/)
list(TRANSFORM png_files APPEND .c)
add_library(png STATIC ${png_files})
target_include_directories(png PRIVATE ${gen}/png ${src}/libpng ${src}/zlib)
target_compile_options(png PRIVATE -w -DPNG_ARM_NEON_OPT=0 -DPNG_INTEL_SSE_OPT=0)
