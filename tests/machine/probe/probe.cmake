# The probe: a small driver that draws one frame with Skia inside a firmware image, and the host program that draws
# the same frame, so that a machine test can compare the screen with the host's pixels. It is built as an image and
# a volume of its own (build/probe.fv).
set(probe ${CMAKE_SOURCE_DIR}/tests/machine/probe)
set(generated ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${generated}/probe)
add_custom_command(OUTPUT ${generated}/probe/badge.png
                   COMMAND ${KOVA_PYTHON} ${probe}/make_badge.py ${generated}/probe/badge.png
                   DEPENDS ${probe}/make_badge.py VERBATIM)
add_custom_target(kova_probe_badge DEPENDS ${generated}/probe/badge.png)
set_source_files_properties(${probe}/probe_assets.S PROPERTIES
                            COMPILE_OPTIONS "-Wa,-I${generated}"
                            OBJECT_DEPENDS "${generated}/fonts/latin.ttf;${generated}/fonts/cjk.ttf;${generated}/probe/badge.png")

add_executable(kova_probe_frame ${probe}/probe_frame_main.cpp ${probe}/probe_frame.cpp ${probe}/probe_assets.S)
target_link_libraries(kova_probe_frame PRIVATE kova_platform kova::skia kova::freetype)
target_compile_options(kova_probe_frame PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${KOVA_WARNINGS}>)
add_dependencies(kova_probe_frame kova_fonts kova_probe_badge)

if(NOT KOVA_IMAGE)
  return()
endif()
add_library(kova_probe_image STATIC ${probe}/probe_driver.cpp ${probe}/probe_frame.cpp ${probe}/probe_assets.S
                                    ${probe}/probe_entry_image.cpp)
target_link_libraries(kova_probe_image PUBLIC kova_platform_image kova::skia kova::freetype)
target_compile_options(kova_probe_image PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${KOVA_WARNINGS}>)
add_dependencies(kova_probe_image kova_fonts kova_probe_badge)
kova_image_libraries(probe_libraries platform common)
kova_add_image(probe SUBSYSTEM bsdrv LIBRARIES kova_probe_image ${probe_libraries} HII_PACKAGES ${packages})
set(b ${CMAKE_BINARY_DIR})
add_custom_command(
  OUTPUT ${b}/probe.ffs ${b}/probe.fv
  COMMAND ${KOVA_PYTHON} ${KOVA_FIRMWARE_VOLUME_TOOL} ffs --guid ${KOVA_PROBE_FILE_GUID} --type driver
          --pe ${b}/probe.efi --depex-true -o ${b}/probe.ffs
  COMMAND ${KOVA_PYTHON} ${KOVA_FIRMWARE_VOLUME_TOOL} fv -o ${b}/probe.fv ${b}/probe.ffs
  DEPENDS ${b}/probe.efi ${KOVA_FIRMWARE_VOLUME_TOOL}
  COMMENT "Packing probe.fv"
  VERBATIM)
add_custom_target(kova_probe_volume ALL DEPENDS ${b}/probe.fv)
