# The probe that shows the toolchain at work until the engine takes over the driver's entry point: its picture, its
# embedded assets, and the host program that draws the same frame for comparison with the machine's screen.
set(probe ${CMAKE_SOURCE_DIR}/driver/probe)
set(generated ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${generated}/probe)
add_custom_command(OUTPUT ${generated}/probe/badge.png
                   COMMAND ${KOVA_PYTHON} ${probe}/make_badge.py ${generated}/probe/badge.png
                   DEPENDS ${probe}/make_badge.py VERBATIM)
add_custom_target(kova_probe_badge DEPENDS ${generated}/probe/badge.png)
set_source_files_properties(${probe}/probe_assets.S PROPERTIES
                            COMPILE_OPTIONS "-Wa,-I${generated}"
                            OBJECT_DEPENDS "${generated}/fonts/latin.ttf;${generated}/fonts/cjk.ttf;${generated}/probe/badge.png")
foreach(t kova_driver kova_driver_image)
  if(TARGET ${t})
    add_dependencies(${t} kova_fonts kova_probe_badge)
  endif()
endforeach()

add_executable(kova_probe_frame ${CMAKE_SOURCE_DIR}/tests/machine/probe_frame_main.cpp)
target_link_libraries(kova_probe_frame PRIVATE kova_driver)
target_compile_options(kova_probe_frame PRIVATE ${KOVA_WARNINGS})
