# zlib: inflate only (PNG and the updater's archives are read, never written).
add_library(z STATIC ${src}/zlib/adler32.c ${src}/zlib/crc32.c ${src}/zlib/inffast.c ${src}/zlib/inflate.c
                     ${src}/zlib/inftrees.c ${src}/zlib/zutil.c)
target_compile_options(z PRIVATE -w)
