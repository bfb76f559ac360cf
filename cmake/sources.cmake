# Finds the sources of a folder by itself and makes two static libraries of them:
#   kova_<folder>        for the host (tests, benchmarks, fuzzers), with sanitizers in the host presets
#   kova_<folder>_image  for the firmware image
# Files under a `runtime/` folder or named *_image.cpp / *_image.S belong to the image alone, and files named
# *_host.cpp to the host alone.

set(KOVA_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)
# A control may take its own kind of description in an Init beside the base class's Init from a record (the text
# message box does); clang's -Wall calls that hiding.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND KOVA_WARNINGS -Wno-overloaded-virtual)
endif()

# Flags that every object of the image and of the third-party libraries is built with (toolchain notes).
set(KOVA_IMAGE_FLAGS
    -O2 -fpie -fvisibility=hidden -mno-red-zone -fno-stack-protector -fcf-protection=none -U_FORTIFY_SOURCE
    -fno-asynchronous-unwind-tables -ffunction-sections -fdata-sections -fno-strict-aliasing -fno-math-errno
    -DNDEBUG -DKOVA_IMAGE=1)
set(KOVA_IMAGE_CXX_FLAGS -fno-exceptions -fno-rtti -fno-threadsafe-statics)

set(KOVA_HOST_FLAGS -fno-exceptions -fno-rtti -DKOVA_HOST=1)
if(KOVA_SANITIZE)
  list(APPEND KOVA_HOST_FLAGS -fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
       -fno-sanitize-recover=undefined)
endif()

function(kova_glob_folder folder out_image out_host)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS
       "${CMAKE_SOURCE_DIR}/${folder}/*.cpp" "${CMAKE_SOURCE_DIR}/${folder}/*.c" "${CMAKE_SOURCE_DIR}/${folder}/*.S")
  set(image "")
  set(host "")
  foreach(f IN LISTS all)
    if(f MATCHES "/runtime/" OR f MATCHES "_image\\.(cpp|c|S)$")
      list(APPEND image ${f})
    elseif(f MATCHES "_host\\.cpp$")
      list(APPEND host ${f})
    else()
      list(APPEND image ${f})
      list(APPEND host ${f})
    endif()
  endforeach()
  set(${out_image} ${image} PARENT_SCOPE)
  set(${out_host} ${host} PARENT_SCOPE)
endfunction()

function(kova_add_folder folder)
  kova_glob_folder(${folder} image_sources host_sources)
  set(previous ${KOVA_ADDED_FOLDERS})

  if(NOT host_sources)
    set(host_sources "${CMAKE_SOURCE_DIR}/cmake/empty.cpp")
  endif()
  add_library(kova_${folder} STATIC ${host_sources})
  target_include_directories(kova_${folder} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_compile_options(kova_${folder} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${KOVA_WARNINGS}>)
  target_compile_options(kova_${folder} PUBLIC ${KOVA_HOST_FLAGS})
  target_link_options(kova_${folder} PUBLIC $<$<BOOL:${KOVA_SANITIZE}>:-fsanitize=address,undefined>)
  foreach(p IN LISTS previous)
    target_link_libraries(kova_${folder} PUBLIC kova_${p})
  endforeach()
  if(KOVA_IMAGE AND image_sources)
    add_library(kova_${folder}_image STATIC ${image_sources})
    target_include_directories(kova_${folder}_image PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_compile_options(kova_${folder}_image PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${KOVA_WARNINGS}>)
    target_compile_options(kova_${folder}_image PUBLIC ${KOVA_IMAGE_FLAGS}
                           $<$<COMPILE_LANGUAGE:CXX>:${KOVA_IMAGE_CXX_FLAGS}>)
    foreach(p IN LISTS previous)
      if(TARGET kova_${p}_image)
        target_link_libraries(kova_${folder}_image PUBLIC kova_${p}_image)
      endif()
    endforeach()
  endif()

  # After both libraries exist, so that the third-party libraries reach the image library too.
  if(COMMAND kova_folder_dependencies)
    kova_folder_dependencies(${folder})
  endif()

  list(APPEND previous ${folder})
  set(KOVA_ADDED_FOLDERS ${previous} PARENT_SCOPE)
endfunction()
