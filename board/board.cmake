# The board's own firmware files, packed into the volumes beside the driver: its image packages. KOVA_BOARD_FILES
# names the files for the volume commands, and the target kova_board_files makes them.
set(board_art ${CMAKE_SOURCE_DIR}/board/art)
set(board_out ${CMAKE_BINARY_DIR}/generated/board)
file(MAKE_DIRECTORY ${board_out})
# The toolkit's package: the pointers; its art grows with the front end.
set(KOVA_TOOLKIT_IMAGE_PACKAGE_GUID CC5840D2-D8EA-459E-BAF4-349AC710EBBE)
add_custom_command(
  OUTPUT ${board_out}/toolkit_images.ffs
  COMMAND ${KOVA_PYTHON} ${board_art}/pointers.py ${board_out}/arrow.png ${board_out}/hand.png
  COMMAND ${KOVA_PYTHON} ${CMAKE_SOURCE_DIR}/tools/image_package.py -o ${board_out}/toolkit_images.bin
          2560=${board_out}/arrow.png 2561=${board_out}/hand.png
  COMMAND ${KOVA_PYTHON} ${KOVA_FIRMWARE_VOLUME_TOOL} ffs --guid ${KOVA_TOOLKIT_IMAGE_PACKAGE_GUID} --type freeform
          --raw ${board_out}/toolkit_images.bin -o ${board_out}/toolkit_images.ffs
  DEPENDS ${board_art}/pointers.py ${CMAKE_SOURCE_DIR}/tools/image_package.py ${KOVA_FIRMWARE_VOLUME_TOOL}
  COMMENT "Packing the board's image packages"
  VERBATIM)
set(KOVA_BOARD_FILES ${board_out}/toolkit_images.ffs)

# The board's setup forms: its HII package list, which the setup driver registers.
set(KOVA_BOARD_SETUP_FORMS_GUID 5E2B8C41-9D7A-4F36-B1C8-3A6E0D9F2C75)
set(board_setup_forms ${CMAKE_BINARY_DIR}/generated/forms/board_package_list.bin)
add_custom_command(
  OUTPUT ${board_out}/setup_forms.ffs
  COMMAND ${KOVA_PYTHON} ${KOVA_FIRMWARE_VOLUME_TOOL} ffs --guid ${KOVA_BOARD_SETUP_FORMS_GUID} --type freeform
          --raw ${board_setup_forms} -o ${board_out}/setup_forms.ffs
  DEPENDS ${board_setup_forms} ${KOVA_FIRMWARE_VOLUME_TOOL}
  COMMENT "Packing the board's setup forms"
  VERBATIM)
list(APPEND KOVA_BOARD_FILES ${board_out}/setup_forms.ffs)

include(${CMAKE_SOURCE_DIR}/board/flash_update.cmake)

add_custom_target(kova_board_files DEPENDS ${KOVA_BOARD_FILES})
# Also for the volumes that the tests build.
set(KOVA_BOARD_FILES ${KOVA_BOARD_FILES} PARENT_SCOPE)
