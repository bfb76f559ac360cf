# The few members of the system's libstdc++ that the image needs (red-black trees, lists, hash tables), taken out
# whole; the rest of the C++ runtime is the image's own.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.a OUTPUT_VARIABLE libstdcxx
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(members tree.o list.o hashtable_c++0x.o hash_bytes.o allocator-inst.o)
set(dir ${CMAKE_BINARY_DIR}/libcxx)
file(MAKE_DIRECTORY ${dir} ${CMAKE_BINARY_DIR}/lib)
execute_process(COMMAND ${CMAKE_AR} x ${libstdcxx} ${members} WORKING_DIRECTORY ${dir} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_AR} rcs ${CMAKE_BINARY_DIR}/lib/libcxx.a ${members} WORKING_DIRECTORY ${dir}
                COMMAND_ERROR_IS_FATAL ANY)
