# The board's flash driver as every firmware image carries it, the volume's identity file, and the signed capsule
# of a newer version for the machine's USB stick. Both files join KOVA_BOARD_FILES.
set(flash_out ${CMAKE_BINARY_DIR}/generated/flash)
file(MAKE_DIRECTORY ${flash_out})
set(KOVA_CAPSULE_TOOL ${CMAKE_SOURCE_DIR}/tools/capsule.py)

# The driver image has an entry of its own, which the board's option ROM must not see.
set(flash_entry ${CMAKE_SOURCE_DIR}/board/flash_update_entry_image.cpp)
get_target_property(board_image_sources kova_board_image SOURCES)
list(REMOVE_ITEM board_image_sources ${flash_entry})
set_target_properties(kova_board_image PROPERTIES SOURCES "${board_image_sources}")
add_library(kova_flash_driver_image STATIC ${flash_entry})
target_compile_options(kova_flash_driver_image PRIVATE ${KOVA_WARNINGS})
target_link_libraries(kova_flash_driver_image PUBLIC kova_board_image)
kova_add_image(flash_driver SUBSYSTEM bsdrv
               LIBRARIES kova_flash_driver_image kova_board_image kova_platform_image kova_common_image)

add_custom_command(
  OUTPUT ${flash_out}/flash_driver.ffs
  COMMAND ${KOVA_PYTHON} ${KOVA_CAPSULE_TOOL} flash-driver --pe ${CMAKE_BINARY_DIR}/flash_driver.efi
          -o ${flash_out}/flash_driver.ffs
  DEPENDS ${CMAKE_BINARY_DIR}/flash_driver.efi ${KOVA_CAPSULE_TOOL} ${KOVA_FIRMWARE_VOLUME_TOOL}
  COMMENT "Packing the flash driver's firmware file"
  VERBATIM)
add_custom_command(
  OUTPUT ${flash_out}/identity.ffs
  COMMAND ${KOVA_PYTHON} ${KOVA_CAPSULE_TOOL} identity --model ${KOVA_MODEL} --version ${KOVA_VERSION}
          --date ${KOVA_RELEASE_DATE} -o ${flash_out}/identity.ffs
  DEPENDS ${KOVA_CAPSULE_TOOL} ${KOVA_FIRMWARE_VOLUME_TOOL}
  COMMENT "Packing the volume's identity file"
  VERBATIM)
set(KOVA_IDENTITY_FILE ${flash_out}/identity.ffs)
list(APPEND KOVA_BOARD_FILES ${flash_out}/flash_driver.ffs ${KOVA_IDENTITY_FILE})

# A signed capsule of the product's volume files at another version: `kova_add_capsule(OUT VERSION FILES...)`.
function(kova_add_capsule out version)
  set(files ${ARGN})
  list(REMOVE_ITEM files ${KOVA_IDENTITY_FILE})
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${KOVA_PYTHON} ${KOVA_CAPSULE_TOOL} capsule --key ${KOVA_FLASH_KEY} --model ${KOVA_MODEL}
            --version ${version} --date ${KOVA_RELEASE_DATE} -o ${out} ${files}
    DEPENDS ${files} ${KOVA_CAPSULE_TOOL} ${KOVA_FIRMWARE_VOLUME_TOOL} ${KOVA_FLASH_KEY}
    COMMENT "Signing ${out}"
    VERBATIM)
endfunction()
