# zlib. The image only inflates (PNG, the updater's archives); deflate is there for the host tests that make archives,
# and unused sections never reach the image.
set(zlib_files adler32 crc32 inffast inflate inftrees zutil deflate trees)
list(TRANSFORM zlib_files PREPEND ${src}/zlib/)
list(TRANSFORM zlib_files APPEND .c)
add_library(z STATIC ${zlib_files})
target_compile_options(z PRIVATE -w)
