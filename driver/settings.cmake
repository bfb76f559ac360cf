# The build settings of the product, in one place. Each is a cache variable, so a board maker overrides it with
# -D on the configure line; the build turns them into build/generated/kova/build_settings.h for the C++ code and
# passes them to the build-time tools.
set(KOVA_MODEL "VALEX-B100M-K" CACHE STRING "Board model, as the firmware images and the update index name it")
set(KOVA_VERSION "1.00" CACHE STRING "Firmware version shown on the sign-on line and in the updater")
set(KOVA_RELEASE_DATE "12/29/2026" CACHE STRING "Firmware release date, month/day/year")
set(KOVA_UPDATE_HOST "update.kova.test" CACHE STRING "Host of the update server's index")
set(KOVA_DOWNLOAD_HOST "download.kova.test" CACHE STRING "Host of the download server")
set(KOVA_INDEX_HOST "index.kova.test" CACHE STRING "The update server's fixed host name for the index query")
set(KOVA_RESOLVER "192.0.2.53" CACHE STRING "Public DNS resolver used when the lease's server does not answer")
set(KOVA_PPPOE_SERVICE "BIOS" CACHE STRING "PPPoE Service-Name")
set(KOVA_CONSOLE_LOCK_PASSWORD "QuillMoxTer" CACHE STRING "Console Control lock password, 11 characters")
set(KOVA_FLASH_KEY "${CMAKE_BINARY_DIR}/keys/flash_signing.pem" CACHE FILEPATH
    "Private key that signs the board's firmware capsules; made at the first build when missing, never committed")
set(KOVA_SAMPLE_UPDATE_VERSION "1.10" CACHE STRING "Version of the signed capsule that a new machine's USB stick holds")

file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated/kova)
configure_file(${CMAKE_SOURCE_DIR}/driver/build_settings.h.in ${CMAKE_BINARY_DIR}/generated/kova/build_settings.h @ONLY)
# The board's flash service trusts the public half of the signing key.
execute_process(COMMAND ${CMAKE_SOURCE_DIR}/tools/deps/require.sh python3-cryptography COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/capsule.py key --key ${KOVA_FLASH_KEY}
                        --header ${CMAKE_BINARY_DIR}/generated/kova/flash_key.h COMMAND_ERROR_IS_FATAL ANY)
