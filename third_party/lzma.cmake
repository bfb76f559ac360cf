# The LZMA SDK's decoder.
add_library(lzma STATIC ${src}/lzma/LzmaDec.c)
target_compile_options(lzma PRIVATE -w)
