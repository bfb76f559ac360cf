# The third-party libraries, built once into the shared cache $KOVA_CACHE (default ~/.cache/kova-setup) and used by
# every clone and work tree. The cache key covers the recipes in third_party/, the fetch script, the compiler and the
# image flags, so a changed recipe builds anew next to the old one. The result is a set of imported targets:
#   kova::skia kova::freetype kova::png kova::zlib kova::lzma kova::bearssl kova::uthash   (image and host)
#   kova::musl kova::libcxx                                                                (image only)

if(DEFINED ENV{KOVA_CACHE} AND NOT "$ENV{KOVA_CACHE}" STREQUAL "")
  set(KOVA_CACHE "$ENV{KOVA_CACHE}" CACHE PATH "Shared cache of the third-party libraries")
else()
  set(KOVA_CACHE "$ENV{HOME}/.cache/kova-setup" CACHE PATH "Shared cache of the third-party libraries")
endif()

function(kova_dependency_key out)
  file(GLOB_RECURSE recipe_files ${CMAKE_SOURCE_DIR}/third_party/* ${CMAKE_SOURCE_DIR}/tools/deps/*)
  list(SORT recipe_files)
  set(text "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} ${CMAKE_C_COMPILER_VERSION} ${KOVA_IMAGE_FLAGS}")
  foreach(f IN LISTS recipe_files)
    file(SHA256 ${f} hash)
    file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${f})
    string(APPEND text "\n${name} ${hash}")
  endforeach()
  string(SHA256 key "${text}")
  string(SUBSTRING ${key} 0 16 key)
  set(${out} ${key} PARENT_SCOPE)
endfunction()

# Fetches and builds the libraries unless the cache already has them; a lock keeps two configures from doing it at once.
function(kova_build_dependencies dir)
  if(EXISTS ${dir}/done)
    return()
  endif()
  file(MAKE_DIRECTORY ${KOVA_CACHE})
  file(LOCK ${dir}.lock GUARD FUNCTION TIMEOUT 1800)
  if(EXISTS ${dir}/done)
    return()
  endif()
  find_program(KOVA_NINJA ninja REQUIRED)
  message(STATUS "Building the third-party libraries into ${dir} (once for every clone; about a minute)")
  file(REMOVE_RECURSE ${dir}/src ${dir}/build)
  execute_process(COMMAND ${CMAKE_SOURCE_DIR}/tools/deps/fetch.sh ${dir}/src COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR}/third_party -B ${dir}/build -G Ninja
                          -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
                          -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} -DKOVA_DEPS_SOURCE=${dir}/src
                          "-DKOVA_IMAGE_FLAGS=${KOVA_IMAGE_FLAGS}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  # Ninja's progress lines ([n/960]) show how far the build is.
  execute_process(COMMAND nice ${KOVA_NINJA} -C ${dir}/build -j8 COMMAND_ERROR_IS_FATAL ANY)
  file(WRITE ${dir}/done "")
endfunction()

kova_dependency_key(KOVA_DEPS_KEY)
set(KOVA_DEPS_DIR ${KOVA_CACHE}/deps-${KOVA_DEPS_KEY})
kova_build_dependencies(${KOVA_DEPS_DIR})
set(KOVA_DEPS_SOURCE ${KOVA_DEPS_DIR}/src)
set(KOVA_DEPS_LIB ${KOVA_DEPS_DIR}/build/lib)

function(kova_import name file)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "INCLUDES;DEFINES;OPTIONS;LIBRARIES")
  add_library(kova::${name} STATIC IMPORTED GLOBAL)
  set_target_properties(kova::${name} PROPERTIES IMPORTED_LOCATION ${KOVA_DEPS_LIB}/${file})
  if(arg_INCLUDES)
    set_target_properties(kova::${name} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${arg_INCLUDES}"
                                                   INTERFACE_INCLUDE_DIRECTORIES "${arg_INCLUDES}")
  endif()
  set_target_properties(kova::${name} PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${arg_DEFINES}"
                                                 INTERFACE_COMPILE_OPTIONS "${arg_OPTIONS}"
                                                 INTERFACE_LINK_LIBRARIES "${arg_LIBRARIES}")
endfunction()

set(src ${KOVA_DEPS_SOURCE})
kova_import(zlib libz.a INCLUDES ${src}/zlib)
kova_import(lzma liblzma.a INCLUDES ${src}/lzma)
kova_import(png libpng.a INCLUDES ${KOVA_DEPS_DIR}/build/gen/png ${src}/libpng LIBRARIES kova::zlib)
kova_import(freetype libfreetype.a INCLUDES ${CMAKE_SOURCE_DIR}/third_party/freetype ${src}/freetype/include
            DEFINES "FT_CONFIG_OPTIONS_H=<ftoption_min.h>" "FT_CONFIG_MODULES_H=<ftmodule_min.h>")
kova_import(bearssl libbearssl.a INCLUDES ${src}/bearssl/inc)
add_library(kova::uthash INTERFACE IMPORTED GLOBAL)
set_target_properties(kova::uthash PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${src}/uthash
                                              INTERFACE_INCLUDE_DIRECTORIES ${src}/uthash)
kova_import(musl libc.a)
kova_import(libcxx libcxx.a)
# Skia's messages and files on the host; the image's own versions are in platform/runtime/.
kova_import(skia_host libskia_host.a)
set_target_properties(kova::skia_host PROPERTIES KOVA_HOST_ONLY ON)
set(skia_includes config core effects codec ports utils)
list(TRANSFORM skia_includes PREPEND ${src}/skia/include/)
kova_import(skia libskia.a INCLUDES ${skia_includes}
            DEFINES SK_RELEASE SK_SUPPORT_GPU=0 SK_SAMPLES_FOR_X SK_ALLOW_STATIC_GLOBAL_INITIALIZERS=0
            LIBRARIES kova::freetype kova::png kova::zlib kova::skia_host)
# Skia's archive holds a few functions that refer to files left out of the build; dropping unused sections drops them.
set_target_properties(kova::skia PROPERTIES INTERFACE_LINK_OPTIONS -Wl,--gc-sections)
unset(src)

# The libraries each product folder uses, for its host and its image library alike.
function(kova_folder_dependencies folder)
  set(libraries "")
  if(folder MATCHES "^(toolkit|gui|update|driver)$")
    list(APPEND libraries kova::skia kova::freetype)
  endif()
  if(folder STREQUAL "update")
    list(APPEND libraries kova::zlib kova::lzma kova::bearssl)
  endif()
  if(folder MATCHES "^(board|engine)$")
    list(APPEND libraries kova::bearssl)
  endif()
  if(folder STREQUAL "platform" AND TARGET kova_platform_image)
    # The image runtime supplies Skia's ports (platform/runtime/skia_ports.cpp).
    target_link_libraries(kova_platform_image PRIVATE kova::skia)
  endif()
  if(NOT libraries)
    return()
  endif()
  foreach(t kova_${folder} kova_${folder}_image)
    if(TARGET ${t})
      target_link_libraries(${t} PUBLIC ${libraries})
    endif()
  endforeach()
endfunction()
