# Skia (2016) for raster drawing only: no GPU, no SkGraphics::Init (so no processor-dependent paths), exact SSE
# reciprocals, PNG, BMP, ICO and WBMP decoding, fonts through FreeType.
set(skia ${src}/skia)
set(SKIA_DEFINES SK_RELEASE SK_SUPPORT_GPU=0 SK_SAMPLES_FOR_X SK_ALLOW_STATIC_GLOBAL_INITIALIZERS=0)
set(SKIA_PUBLIC_INCLUDES config core effects codec ports utils)
list(TRANSFORM SKIA_PUBLIC_INCLUDES PREPEND ${skia}/include/)

file(GLOB skia_files
     ${skia}/src/core/*.cpp ${skia}/src/image/*.cpp ${skia}/src/lazy/*.cpp ${skia}/src/pathops/*.cpp
     ${skia}/src/sfnt/*.cpp ${skia}/src/effects/gradients/Sk*.cpp ${skia}/src/codec/SkBmp*.cpp
     ${skia}/src/opts/*_SSE2.cpp ${skia}/src/opts/*_SSSE3.cpp)
foreach(f effects/SkBlurMask effects/SkBlurMaskFilter effects/SkColorMatrix effects/SkColorMatrixFilter
          effects/SkDashPathEffect codec/SkCodec codec/SkCodecImageGenerator codec/SkIcoCodec codec/SkMaskSwizzler
          codec/SkMasks codec/SkPngCodec codec/SkSampler codec/SkSwizzler codec/SkWbmpCodec opts/SkOpts_ssse3
          opts/SkOpts_sse41 opts/opts_check_x86 images/SkImageEncoder images/SkImageEncoder_Factory utils/SkDashPath
          utils/SkEventTracer utils/SkMatrix22 utils/SkMatrix44 utils/SkPatchUtils utils/SkOSFile
          ports/SkFontHost_FreeType ports/SkFontHost_FreeType_common ports/SkFontMgr_custom
          ports/SkFontMgr_custom_empty_factory ports/SkMemory_malloc ports/SkTLS_none ports/SkDiscardableMemory_none
          ports/SkImageGenerator_skia)
  list(APPEND skia_files ${skia}/src/${f}.cpp)
endforeach()
list(FILTER skia_files EXCLUDE REGEX "Gpu|GlobalInitialization")
list(APPEND skia_files ${recipes}/skia/flattenables.cpp)

add_library(skia STATIC ${skia_files})
set(skia_private_includes private images pathops gpu)
list(TRANSFORM skia_private_includes PREPEND ${skia}/include/)
set(skia_src_includes core codec effects image lazy opts ports sfnt utils gpu)
list(TRANSFORM skia_src_includes PREPEND ${skia}/src/)
target_include_directories(skia PRIVATE ${SKIA_PUBLIC_INCLUDES} ${skia_private_includes} ${skia_src_includes}
                                        ${recipes}/freetype ${src}/freetype/include ${gen}/png ${src}/libpng
                                        ${src}/zlib)
target_compile_definitions(skia PRIVATE ${SKIA_DEFINES} SK_CODEC_DECODES_PNG PNG_SKIP_SETJMP_CHECK)
target_compile_options(skia PRIVATE -std=c++14 -w -include ${recipes}/skia/exact_sse.h ${FREETYPE_CONFIG})
set_source_files_properties(${skia}/src/opts/SkOpts_sse41.cpp PROPERTIES COMPILE_OPTIONS -msse4.1)
foreach(f IN LISTS skia_files)
  if(f MATCHES "(_SSSE3|_ssse3)\\.cpp$")
    set_source_files_properties(${f} PROPERTIES COMPILE_OPTIONS -mssse3)
  endif()
endforeach()

# Host programs print Skia's messages and open files through Skia's own ports; the image has its own (the runtime).
add_library(skia_host STATIC ${skia}/src/ports/SkDebug_stdio.cpp ${skia}/src/ports/SkOSFile_stdio.cpp
                             ${skia}/src/ports/SkOSFile_posix.cpp)
target_include_directories(skia_host PRIVATE ${SKIA_PUBLIC_INCLUDES} ${skia_private_includes} ${skia_src_includes})
target_compile_definitions(skia_host PRIVATE ${SKIA_DEFINES})
target_compile_options(skia_host PRIVATE -std=c++14 -w)
