# musl's C library and mathematics, for the image alone (host programs use the system's C library). Only the parts
# that need no system call are taken.
set(musl ${src}/musl)
file(MAKE_DIRECTORY ${gen}/musl/bits)
execute_process(COMMAND sed -f ${musl}/tools/mkalltypes.sed ${musl}/arch/x86_64/bits/alltypes.h.in
                        ${musl}/include/alltypes.h.in
                OUTPUT_FILE ${gen}/musl/bits/alltypes.h COMMAND_ERROR_IS_FATAL ANY)
file(READ ${musl}/arch/x86_64/bits/syscall.h.in syscalls)
string(REGEX REPLACE "__NR_" "SYS_" sys_names "${syscalls}")
file(WRITE ${gen}/musl/bits/syscall.h "${syscalls}${sys_names}")

file(GLOB musl_files ${musl}/src/math/*.c ${musl}/src/string/*.c ${musl}/src/ctype/is*.c ${musl}/src/ctype/to*.c
     ${musl}/src/ctype/__ctype_*.c)
list(FILTER musl_files EXCLUDE REGEX "/math/sqrtf?\\.c$")
list(FILTER musl_files EXCLUDE REGEX "/string/(memcpy|memmove|memset|strsignal|strerror_r)\\.c$")
list(APPEND musl_files ${musl}/src/math/x86_64/sqrt.c ${musl}/src/math/x86_64/sqrtf.c
     ${musl}/src/string/x86_64/memcpy.s ${musl}/src/string/x86_64/memmove.s ${musl}/src/string/x86_64/memset.s
     ${musl}/src/setjmp/x86_64/setjmp.s ${musl}/src/setjmp/x86_64/longjmp.s)
foreach(f internal/intscan internal/floatscan internal/shgetc stdlib/qsort stdlib/qsort_nr stdlib/bsearch
          stdlib/abs stdlib/labs stdlib/atoi stdlib/atol stdlib/atof stdlib/strtol stdlib/strtod stdio/snprintf
          stdio/vsnprintf stdio/sprintf stdio/vsprintf stdio/vfprintf stdio/fwrite stdio/__towrite stdio/__toread
          stdio/__uflow)
  list(APPEND musl_files ${musl}/src/${f}.c)
endforeach()
set_source_files_properties(${musl_files} PROPERTIES LANGUAGE C)
foreach(f IN LISTS musl_files)
  if(f MATCHES "\\.s$")
    set_source_files_properties(${f} PROPERTIES LANGUAGE ASM)
  endif()
endforeach()
add_library(c STATIC ${musl_files})
target_compile_options(c PRIVATE -std=c99 -nostdinc -ffreestanding -fexcess-precision=standard -frounding-math
                                 -D_XOPEN_SOURCE=700 -w)
target_include_directories(c PRIVATE ${gen}/musl ${musl}/arch/x86_64 ${musl}/arch/generic ${musl}/src/include
                                     ${musl}/src/internal ${musl}/include)
