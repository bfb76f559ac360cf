# The board's own firmware files, packed into the volumes beside the driver: its image packages. KOVA_BOARD_FILES
# names the files for the volume commands, and the target kova_board_files makes them.
set(board_art ${CMAKE_SOURCE_DIR}/board/art)
set(board_out ${CMAKE_BINARY_DIR}/generated/board)
file(MAKE_DIRECTORY ${board_out})
# The toolkit's package: the pointers and the front end's art (resources/art).
set(KOVA_TOOLKIT_IMAGE_PACKAGE_GUID CC5840D2-D8EA-459E-BAF4-349AC710EBBE)
include(${CMAKE_SOURCE_DIR}/resources/art/art.cmake)
add_custom_command(
  OUTPUT ${board_out}/toolkit_images.ffs
  COMMAND ${KOVA_PYTHON} ${board_art}/pointers.py ${board_out}/arrow.png ${board_out}/hand.png
  COMMAND ${KOVA_PYTHON} ${CMAKE_SOURCE_DIR}/tools/image_package.py -o ${board_out}/toolkit_images.bin
          2560=${board_out}/arrow.png 2561=${board_out}/hand.png ${KOVA_ART_IMAGES}
  COMMAND ${KOVA_PYTHON} ${KOVA_FIRMWARE_VOLUME_TOOL} ffs --guid ${KOVA_TOOLKIT_IMAGE_PACKAGE_GUID} --type freeform
          --raw ${board_out}/toolkit_images.bin -o ${board_out}/toolkit_images.ffs
  DEPENDS ${board_art}/pointers.py ${CMAKE_SOURCE_DIR}/tools/image_package.py ${KOVA_FIRMWARE_VOLUME_TOOL}
          ${KOVA_ART_FILES}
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

# The boot pictures and the sign-on record: the KOVA word mark as the logo file, the header above the POST text
# screen, and the record whose format makes the sign-on line.
set(KOVA_BOARD_LOGO_GUID 7BB28B99-61BB-11D5-9A5D-0090273FC14D)
set(KOVA_BOARD_TEXT_HEADER_GUID 63819805-67BB-46EF-AA8D-1524A19A01E4)
set(KOVA_BOARD_SIGN_ON_FILE_GUID A59A0056-3341-44B5-9C9C-6D76F7673817)
set(KOVA_BOARD_SIGN_ON_RECORD_GUID 2EBE0275-6458-4AF9-91ED-D3F4EDB100AA)
add_custom_command(
  OUTPUT ${board_out}/logo.ffs ${board_out}/text_header.ffs ${board_out}/sign_on.ffs ${board_out}/logo.bmp
  COMMAND ${KOVA_PYTHON} ${board_art}/logo.py --logo ${board_out}/logo.bmp --header ${board_out}/text_header.bmp
  COMMAND ${KOVA_PYTHON} ${board_art}/sign_on.py ${board_out}/sign_on.bin
  COMMAND ${KOVA_PYTHON} ${KOVA_FIRMWARE_VOLUME_TOOL} ffs --guid ${KOVA_BOARD_LOGO_GUID} --type freeform
          --raw ${board_out}/logo.bmp -o ${board_out}/logo.ffs
  COMMAND ${KOVA_PYTHON} ${KOVA_FIRMWARE_VOLUME_TOOL} ffs --guid ${KOVA_BOARD_TEXT_HEADER_GUID} --type freeform
          --raw ${board_out}/text_header.bmp -o ${board_out}/text_header.ffs
  COMMAND ${KOVA_PYTHON} ${KOVA_FIRMWARE_VOLUME_TOOL} ffs --guid ${KOVA_BOARD_SIGN_ON_FILE_GUID} --type freeform
          --freeform ${KOVA_BOARD_SIGN_ON_RECORD_GUID}=${board_out}/sign_on.bin -o ${board_out}/sign_on.ffs
  DEPENDS ${board_art}/logo.py ${board_art}/sign_on.py ${KOVA_FIRMWARE_VOLUME_TOOL}
  COMMENT "Packing the board's boot pictures and sign-on record"
  VERBATIM)
list(APPEND KOVA_BOARD_FILES ${board_out}/logo.ffs ${board_out}/text_header.ffs ${board_out}/sign_on.ffs)
include(${CMAKE_SOURCE_DIR}/board/flash_update.cmake)

add_custom_target(kova_board_files DEPENDS ${KOVA_BOARD_FILES})
# Also for the volumes that the tests build.
set(KOVA_BOARD_FILES ${KOVA_BOARD_FILES} PARENT_SCOPE)
