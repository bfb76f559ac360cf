# The firmware images: each is an ELF static PIE (cmake/efi.lds) made into a PE file by objcopy, after a guard that
# refuses code the firmware cannot run. Then the firmware files, the volume and the board's option ROM.
#
#   kova_add_image(NAME SUBSYSTEM bsdrv|app LIBRARIES targets... [HII_PACKAGES file])
#     writes build/NAME.efi from the named image libraries, everything they link, musl and the C++ runtime pieces.

set(KOVA_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/cmake/efi.lds)
if(NOT KOVA_PYTHON)
  set(KOVA_PYTHON /usr/bin/python3)
endif()
set(KOVA_FIRMWARE_VOLUME_TOOL ${CMAKE_SOURCE_DIR}/tools/firmware_volume.py)
# The forms build (cmake/strings_forms.cmake) names the setup data in KOVA_SETUP_BLOB and the driver's string
# packages in KOVA_STRINGS_PACKAGE_LIST; without them the driver's file has no blob and its resource an empty list.

# The driver's firmware file, and the GUIDs of its freeform sections.
set(KOVA_DRIVER_FILE_GUID 7E1D5A3C-94B2-4F06-8C1E-35A9D04B6F72)
set(KOVA_SETUP_BLOB_GUID FE612B72-203C-47B1-8560-A66D946EB371)
# A section of the same type in front of the blob: whoever reads the file must look past sections that are not theirs.
set(KOVA_PLACEHOLDER_SECTION_GUID 1F5B3A52-7C0D-4E8A-B6D2-93E4A1C7F058)
# The probe of the machine tests, a driver of its own.
set(KOVA_PROBE_FILE_GUID 3C2E8F41-6A7B-4D19-9E05-B8C4D2A1F637)

# The allocator and the C library stubs must not be turned back into calls of themselves.
file(GLOB runtime_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/runtime/*.cpp)
set_source_files_properties(${runtime_sources} PROPERTIES COMPILE_OPTIONS -fno-builtin)

# The archive of TARGET and of the third-party libraries it uses. Product folders are not followed: each image
# names its folders, since a folder library links every folder before it.
function(kova_collect_archives target out_files out_targets)
  set(files ${${out_files}})
  set(targets ${${out_targets}})
  if(NOT TARGET ${target} OR target IN_LIST targets)
    return()
  endif()
  list(APPEND targets ${target})
  get_target_property(imported ${target} IMPORTED)
  get_target_property(host_only ${target} KOVA_HOST_ONLY)
  get_target_property(type ${target} TYPE)
  if(NOT host_only AND type STREQUAL "STATIC_LIBRARY")
    list(APPEND files $<TARGET_FILE:${target}>)
  endif()
  if(imported)
    get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(links ${target} LINK_LIBRARIES)
  endif()
  foreach(l IN LISTS links)
    if(TARGET ${l})
      get_target_property(l_imported ${l} IMPORTED)
      if(l_imported)
        kova_collect_archives(${l} files targets)
      endif()
    endif()
  endforeach()
  set(${out_files} ${files} PARENT_SCOPE)
  set(${out_targets} ${targets} PARENT_SCOPE)
endfunction()

# The image libraries of FOLDERS, for those that have one.
function(kova_image_libraries out)
  set(libraries "")
  foreach(folder IN LISTS ARGN)
    if(TARGET kova_${folder}_image)
      list(APPEND libraries kova_${folder}_image)
    endif()
  endforeach()
  set(${out} ${libraries} PARENT_SCOPE)
endfunction()

function(kova_add_image name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SUBSYSTEM;HII_PACKAGES" "LIBRARIES")
  if(NOT arg_SUBSYSTEM MATCHES "^(bsdrv|app)$")
    message(FATAL_ERROR "kova_add_image(${name}): SUBSYSTEM must be bsdrv or app")
  endif()
  set(files "")
  set(targets "")
  foreach(l IN LISTS arg_LIBRARIES ITEMS kova::musl kova::libcxx)
    kova_collect_archives(${l} files targets)
  endforeach()
  set(packages -)
  set(depends "")
  if(arg_HII_PACKAGES)
    set(packages ${arg_HII_PACKAGES})
    list(APPEND depends ${packages})
  endif()
  set(out ${CMAKE_BINARY_DIR}/${name})
  add_custom_command(
    OUTPUT ${out}.efi ${out}.elf
    COMMAND ${CMAKE_SOURCE_DIR}/cmake/link_image.sh ${out} ${arg_SUBSYSTEM} ${KOVA_LINKER_SCRIPT}
            ${CMAKE_SOURCE_DIR}/tools/pe_resource.py ${packages} -- ${files}
    DEPENDS ${targets} ${KOVA_LINKER_SCRIPT} ${CMAKE_SOURCE_DIR}/cmake/link_image.sh
            ${CMAKE_SOURCE_DIR}/tools/pe_resource.py ${depends}
    COMMENT "Linking the firmware image ${name}.efi"
    VERBATIM COMMAND_EXPAND_LISTS)
  add_custom_target(${name}_image ALL DEPENDS ${out}.efi)
endfunction()

# The fonts, cut down to the characters that the nine languages need (resources/fonts/coverage.py): each cut keeps
# its standard character sets and every character that the string files of its languages use.
function(kova_add_fonts)
  set(dir ${CMAKE_BINARY_DIR}/generated/fonts)
  file(MAKE_DIRECTORY ${dir})
  set(coverage ${CMAKE_SOURCE_DIR}/resources/fonts/coverage.py)
  set(string_folders ${CMAKE_SOURCE_DIR}/resources/strings ${CMAKE_SOURCE_DIR}/resources/forms/strings)
  set(string_arguments "")
  set(string_files "")
  foreach(folder IN LISTS string_folders)
    list(APPEND string_arguments --strings ${folder})
    file(GLOB files CONFIGURE_DEPENDS ${folder}/*.uni)
    list(APPEND string_files ${files})
  endforeach()
  set(cuts "latin|/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf|"
           "cjk|/usr/share/fonts/truetype/wqy/wqy-microhei.ttc|--no-hinting")
  set(outputs "")
  foreach(cut IN LISTS cuts)
    string(REPLACE "|" ";" cut "${cut}")
    list(GET cut 0 set)
    list(GET cut 1 font)
    list(GET cut 2 hinting)
    add_custom_command(
      OUTPUT ${dir}/${set}.ttf
      COMMAND ${KOVA_PYTHON} ${coverage} ${set} ${dir}/${set}.unicodes ${string_arguments}
      COMMAND ${KOVA_PYTHON} -m fontTools.subset ${font} --font-number=0 --unicodes-file=${dir}/${set}.unicodes
              ${hinting} --layout-features= --output-file=${dir}/${set}.ttf
      DEPENDS ${coverage} ${font} ${string_files}
      COMMENT "Cutting the ${set} font"
      VERBATIM)
    list(APPEND outputs ${dir}/${set}.ttf)
  endforeach()
  if(KOVA_TESTS)
    # Every character of every language's strings is in the font that its language is drawn in.
    add_test(NAME fonts.coverage
             COMMAND ${KOVA_PYTHON} ${coverage} check --font latin=${dir}/latin.ttf --font cjk=${dir}/cjk.ttf
                     ${string_arguments})
    set_tests_properties(fonts.coverage PROPERTIES LABELS host ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
  endif()
  add_custom_target(kova_fonts DEPENDS ${outputs})
endfunction()

# The setup's fonts travel in the volume as firmware files with one raw section each, found by these GUIDs: first
# the Latin and Cyrillic face (the default), then the one for Chinese, Japanese and Korean.
set(KOVA_FONT_FILE_GUIDS "latin|10131007-9EDD-469F-A07A-6D875C1FF85F" "cjk|5C617E2E-B148-41C2-A6BA-886BC6A09420")

function(kova_add_font_files out)
  set(dir ${CMAKE_BINARY_DIR}/generated/fonts)
  set(files "")
  foreach(entry IN LISTS KOVA_FONT_FILE_GUIDS)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 set)
    list(GET entry 1 guid)
    add_custom_command(
      OUTPUT ${dir}/${set}.ffs
      COMMAND ${KOVA_PYTHON} ${KOVA_FIRMWARE_VOLUME_TOOL} ffs --guid ${guid} --type freeform --raw ${dir}/${set}.ttf
              -o ${dir}/${set}.ffs
      DEPENDS ${dir}/${set}.ttf ${KOVA_FIRMWARE_VOLUME_TOOL}
      COMMENT "Packing the ${set} font's firmware file"
      VERBATIM)
    list(APPEND files ${dir}/${set}.ffs)
  endforeach()
  # The console glyphs of the other languages' strings (what English shows is left to the firmware's font), which the
  # board registers for the text-mode screens (board/console_glyphs.h); the file and its package list share the GUID.
  set(glyphs_guid 7378A907-E5EC-4962-861D-5E517F6A6A30)
  set(glyph_languages zh-cht chs ja-JP ko-KR fr-FR de-DE es-ES ru-RU)
  set(glyph_files ${CMAKE_SOURCE_DIR}/resources/strings/en-US.uni)
  foreach(language IN LISTS glyph_languages)
    list(APPEND glyph_files ${CMAKE_SOURCE_DIR}/resources/strings/${language}.uni)
  endforeach()
  string(REPLACE ";" "," glyph_languages "${glyph_languages}")
  set(tool ${CMAKE_SOURCE_DIR}/tools/console_glyphs.py)
  add_custom_command(
    OUTPUT ${dir}/console_glyphs.ffs
    COMMAND ${KOVA_PYTHON} ${tool} --font /usr/share/fonts/truetype/wqy/wqy-microhei.ttc
            --strings ${CMAKE_SOURCE_DIR}/resources/strings --languages ${glyph_languages} --list-guid ${glyphs_guid}
            -o ${dir}/console_glyphs.bin --preview ${dir}/console_glyphs.png
    COMMAND ${KOVA_PYTHON} ${KOVA_FIRMWARE_VOLUME_TOOL} ffs --guid ${glyphs_guid} --type freeform
            --raw ${dir}/console_glyphs.bin -o ${dir}/console_glyphs.ffs
    DEPENDS ${tool} ${glyph_files} ${CMAKE_SOURCE_DIR}/tools/strings/uni.py ${KOVA_FIRMWARE_VOLUME_TOOL}
    COMMENT "Drawing the console glyphs"
    VERBATIM)
  list(APPEND files ${dir}/console_glyphs.ffs)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# The product image, its firmware file and volume; the board's image and option ROM; the probe and its host twin.
function(kova_add_images)
  execute_process(COMMAND ${CMAKE_SOURCE_DIR}/tools/deps/require.sh python3-fonttools python3-pil fonts-liberation2
                          fonts-wqy-microhei COMMAND_ERROR_IS_FATAL ANY)
  kova_add_fonts()
  # The driver carries the Latin cut in its own image as its built-in typeface (driver/built_in_font.cpp).
  set_source_files_properties(${CMAKE_SOURCE_DIR}/driver/built_in_font.cpp PROPERTIES
                              COMPILE_OPTIONS "-Wa,-I${CMAKE_BINARY_DIR}/generated"
                              OBJECT_DEPENDS "${CMAKE_BINARY_DIR}/generated/fonts/latin.ttf")
  foreach(t kova_driver kova_driver_image)
    if(TARGET ${t})
      add_dependencies(${t} kova_fonts)
    endif()
  endforeach()

  if(NOT KOVA_IMAGE)
    return()
  endif()
  # Until the strings are built, the driver carries an empty package list, so that its resource is there all the same.
  set(packages ${KOVA_STRINGS_PACKAGE_LIST})
  if(packages)
    get_source_file_property(packages_built ${packages} GENERATED)
  endif()
  if(NOT packages OR (NOT EXISTS ${packages} AND NOT packages_built))
    set(packages ${CMAKE_BINARY_DIR}/generated/strings/empty_packages.bin)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated/strings)
    add_custom_command(OUTPUT ${packages}
                       COMMAND ${KOVA_PYTHON} ${CMAKE_SOURCE_DIR}/tools/pe_resource.py --empty-package-list
                               ${KOVA_DRIVER_FILE_GUID} ${packages}
                       DEPENDS ${CMAKE_SOURCE_DIR}/tools/pe_resource.py VERBATIM)
  endif()
  set(driver_folders ${KOVA_PRODUCT_FOLDERS})
  list(REMOVE_ITEM driver_folders board)
  kova_image_libraries(driver_libraries ${driver_folders})
  kova_add_image(KovaSetup SUBSYSTEM bsdrv LIBRARIES ${driver_libraries} HII_PACKAGES ${packages})
  include(${CMAKE_SOURCE_DIR}/board/board.cmake)
  kova_add_font_files(font_files)
  set(b ${CMAKE_BINARY_DIR})
  set(freeform --freeform ${KOVA_PLACEHOLDER_SECTION_GUID}=-)
  if(KOVA_SETUP_BLOB)
    list(APPEND freeform --freeform ${KOVA_SETUP_BLOB_GUID}=${KOVA_SETUP_BLOB})
  endif()
  add_custom_command(
    OUTPUT ${b}/KovaSetup.ffs ${b}/kova.fv
    COMMAND ${KOVA_PYTHON} ${KOVA_FIRMWARE_VOLUME_TOOL} ffs --guid ${KOVA_DRIVER_FILE_GUID} --type driver
            --pe ${b}/KovaSetup.efi --depex-true ${freeform} -o ${b}/KovaSetup.ffs
    COMMAND ${KOVA_PYTHON} ${KOVA_FIRMWARE_VOLUME_TOOL} fv -o ${b}/kova.fv ${b}/KovaSetup.ffs ${KOVA_BOARD_FILES}
            ${font_files}
    DEPENDS ${b}/KovaSetup.efi ${KOVA_FIRMWARE_VOLUME_TOOL} ${KOVA_SETUP_BLOB} ${KOVA_BOARD_FILES} ${font_files}
    COMMENT "Packing KovaSetup.ffs and kova.fv"
    VERBATIM)
  add_custom_target(kova_volume ALL DEPENDS ${b}/kova.fv)
  # The same firmware at a newer version, signed, for the machine's USB stick.
  file(MAKE_DIRECTORY ${b}/update)
  set(sample_capsule ${b}/update/${KOVA_MODEL}_${KOVA_SAMPLE_UPDATE_VERSION}.CAP)
  kova_add_capsule(${sample_capsule} ${KOVA_SAMPLE_UPDATE_VERSION} ${b}/KovaSetup.ffs ${KOVA_BOARD_FILES} ${font_files})
  add_custom_target(kova_sample_capsule ALL DEPENDS ${sample_capsule})

  kova_image_libraries(board_libraries board platform common)
  kova_add_image(board SUBSYSTEM bsdrv LIBRARIES ${board_libraries})
  add_custom_command(
    OUTPUT ${b}/board.rom
    COMMAND ${KOVA_PYTHON} ${KOVA_FIRMWARE_VOLUME_TOOL} rom -o ${b}/board.rom ${b}/board.efi
    DEPENDS ${b}/board.efi ${KOVA_FIRMWARE_VOLUME_TOOL}
    COMMENT "Packing board.rom"
    VERBATIM)
  add_custom_target(kova_board_rom ALL DEPENDS ${b}/board.rom)

  include(${CMAKE_SOURCE_DIR}/tests/machine/probe/probe.cmake)
endfunction()
