# BearSSL: hashes and signature checks. The system random sources are off: the image has no system calls.
file(GLOB_RECURSE bearssl_files ${src}/bearssl/src/*.c)
add_library(bearssl STATIC ${bearssl_files})
target_include_directories(bearssl PRIVATE ${src}/bearssl/src ${src}/bearssl/inc)
target_compile_options(bearssl PRIVATE -w -DBR_USE_URANDOM=0 -DBR_USE_GETENTROPY=0 -DBR_USE_UNIX_TIME=0)
