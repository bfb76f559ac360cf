# The build-time string and form tools: the driver's HII string package list, its C++ string ids, the board's
# forms package and package list, and the setup data blob. Other parts of the build take the files from the
# variables below.

if(NOT KOVA_PYTHON)
  set(KOVA_PYTHON /usr/bin/python3)
endif()
if(NOT EXISTS ${KOVA_PYTHON} AND EXISTS ${CMAKE_SOURCE_DIR}/tools/deps/require.sh)
  execute_process(COMMAND ${CMAKE_SOURCE_DIR}/tools/deps/require.sh python3 COMMAND_ERROR_IS_FATAL ANY)
elseif(NOT EXISTS ${KOVA_PYTHON})
  message(FATAL_ERROR "${KOVA_PYTHON} is needed to build the strings and forms (apt-get install python3)")
endif()

set(KOVA_LANGUAGES "en-US,fr-FR,zh-cht,chs,ja-JP,de-DE,es-ES,ru-RU,ko-KR"
    CACHE STRING "Languages of the string packages, in package order")
set(KOVA_STRINGS_LIST_GUID "3B8A7C52-E1D4-4F09-A6B3-92C5D0E8F147" CACHE STRING "GUID of the driver's package list")
# The firmware file section that holds the blob starts with this GUID; the blob follows it.
set(KOVA_SETUP_BLOB_SECTION_GUID "FE612B72-203C-47B1-8560-A66D946EB371")

set(KOVA_GENERATED ${CMAKE_BINARY_DIR}/generated)
set(KOVA_STRINGS_PACKAGE_LIST ${KOVA_GENERATED}/strings/packages.bin)
set(KOVA_STRING_IDS_HEADER ${KOVA_GENERATED}/kova/string_ids.h)
set(KOVA_BOARD_STRING_IDS_HEADER ${KOVA_GENERATED}/kova/board_string_ids.h)
set(KOVA_BOARD_FORMS_IFR ${KOVA_GENERATED}/forms/board_forms.ifr)
set(KOVA_BOARD_PACKAGE_LIST ${KOVA_GENERATED}/forms/board_package_list.bin)
set(KOVA_SETUP_BLOB_BUILT ${KOVA_GENERATED}/forms/setup_blob.bin)
# The "StdDefaults" and "MfgDefaults" images from the same description, and the header that carries them to the board.
set(KOVA_STD_DEFAULTS ${KOVA_GENERATED}/forms/std_defaults.bin)
set(KOVA_MFG_DEFAULTS ${KOVA_GENERATED}/forms/mfg_defaults.bin)
set(KOVA_BOARD_DEFAULTS_HEADER ${KOVA_GENERATED}/kova/board_defaults.h)
# The driver's firmware file carries the built blob unless the configure line names another.
if(NOT KOVA_SETUP_BLOB)
  set(KOVA_SETUP_BLOB ${KOVA_SETUP_BLOB_BUILT})
endif()

set(kova_tools ${CMAKE_SOURCE_DIR}/tools)
file(GLOB kova_string_tool CONFIGURE_DEPENDS ${kova_tools}/strings/*.py)
file(GLOB kova_form_tool CONFIGURE_DEPENDS ${kova_tools}/forms/*.py)
file(GLOB kova_driver_strings CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/strings/*)
file(GLOB_RECURSE kova_board_forms CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/forms/*)

add_custom_command(
  OUTPUT ${KOVA_STRINGS_PACKAGE_LIST} ${KOVA_STRING_IDS_HEADER}
  COMMAND ${KOVA_PYTHON} -B ${kova_tools}/strings/build_strings.py --source ${CMAKE_SOURCE_DIR}/resources/strings
          --languages ${KOVA_LANGUAGES} --list-guid ${KOVA_STRINGS_LIST_GUID}
          --package-list ${KOVA_STRINGS_PACKAGE_LIST} --header ${KOVA_STRING_IDS_HEADER}
  DEPENDS ${kova_string_tool} ${kova_driver_strings}
  COMMENT "Building the driver's string packages"
  VERBATIM)

add_custom_command(
  OUTPUT ${KOVA_BOARD_STRING_IDS_HEADER}
  COMMAND ${KOVA_PYTHON} -B ${kova_tools}/strings/build_strings.py --source ${CMAKE_SOURCE_DIR}/resources/forms/strings
          --languages ${KOVA_LANGUAGES} --header ${KOVA_BOARD_STRING_IDS_HEADER} --namespace kova::board::strings
  DEPENDS ${kova_string_tool} ${kova_board_forms}
  COMMENT "Building the board's string ids"
  VERBATIM)

add_custom_command(
  OUTPUT ${KOVA_BOARD_FORMS_IFR} ${KOVA_BOARD_PACKAGE_LIST} ${KOVA_SETUP_BLOB_BUILT} ${KOVA_STD_DEFAULTS}
         ${KOVA_MFG_DEFAULTS} ${KOVA_BOARD_DEFAULTS_HEADER}
  COMMAND ${KOVA_PYTHON} -B ${kova_tools}/forms/build_forms.py
          --description ${CMAKE_SOURCE_DIR}/resources/forms/board_setup.forms --languages ${KOVA_LANGUAGES}
          --ifr ${KOVA_BOARD_FORMS_IFR} --package-list ${KOVA_BOARD_PACKAGE_LIST} --blob ${KOVA_SETUP_BLOB_BUILT}
          --listing ${KOVA_GENERATED}/forms/setup_blob.txt --std-defaults ${KOVA_STD_DEFAULTS}
          --mfg-defaults ${KOVA_MFG_DEFAULTS} --defaults-header ${KOVA_BOARD_DEFAULTS_HEADER}
  DEPENDS ${kova_string_tool} ${kova_form_tool} ${kova_board_forms}
  COMMENT "Building the board's forms and the setup data"
  VERBATIM)

add_custom_target(kova_strings ALL DEPENDS ${KOVA_STRINGS_PACKAGE_LIST} ${KOVA_STRING_IDS_HEADER}
                                           ${KOVA_BOARD_STRING_IDS_HEADER} ${KOVA_BOARD_DEFAULTS_HEADER})
add_custom_target(kova_forms ALL DEPENDS ${KOVA_BOARD_FORMS_IFR} ${KOVA_BOARD_PACKAGE_LIST} ${KOVA_SETUP_BLOB_BUILT})

# Form fixtures of the host tests: tests/<folder>/fixtures/<name>.py writes build/generated/fixtures/<folder>/<name>.h.
file(GLOB kova_fixture_scripts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*/fixtures/*.py)
set(kova_fixture_headers "")
foreach(script IN LISTS kova_fixture_scripts)
  get_filename_component(name ${script} NAME_WE)
  get_filename_component(folder ${script} DIRECTORY)
  get_filename_component(folder ${folder} DIRECTORY)
  get_filename_component(folder ${folder} NAME)
  set(header ${KOVA_GENERATED}/fixtures/${folder}/${name}.h)
  add_custom_command(
    OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${kova_tools} ${KOVA_PYTHON} -B ${script} ${header}
    DEPENDS ${script} ${kova_string_tool} ${kova_form_tool}
    COMMENT "Building the form fixture ${folder}/${name}"
    VERBATIM)
  list(APPEND kova_fixture_headers ${header})
endforeach()
add_custom_target(kova_form_fixtures DEPENDS ${kova_fixture_headers})

# Deferred to the end of the top directory, when the product libraries and the test setup exist.
function(kova_strings_forms_finish)
  # Code may include the generated headers: every product library waits for them.
  foreach(folder IN LISTS KOVA_PRODUCT_FOLDERS)
    foreach(target kova_${folder} kova_${folder}_image)
      if(TARGET ${target})
        add_dependencies(${target} kova_strings)
      endif()
    endforeach()
    if(TARGET ${folder}_tests)
      add_dependencies(${folder}_tests kova_form_fixtures)
    endif()
  endforeach()
  if(KOVA_TESTS)
    execute_process(COMMAND ${KOVA_PYTHON} -c "import pytest" RESULT_VARIABLE no_pytest OUTPUT_QUIET ERROR_QUIET)
    if(no_pytest AND EXISTS ${CMAKE_SOURCE_DIR}/tools/deps/require.sh)
      execute_process(COMMAND ${CMAKE_SOURCE_DIR}/tools/deps/require.sh python3-pytest COMMAND_ERROR_IS_FATAL ANY)
    elseif(no_pytest)
      message(FATAL_ERROR "pytest is needed for the tests of the build-time tools (apt-get install python3-pytest)")
    endif()
    add_test(NAME tools.pytest
             COMMAND ${KOVA_PYTHON} -m pytest -q -p no:cacheprovider ${CMAKE_SOURCE_DIR}/tests/tools)
    set_tests_properties(tools.pytest PROPERTIES LABELS host ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
    # Every translation keeps the format fields and line breaks of English; a missing translation only shows.
    add_test(NAME strings.translations COMMAND ${KOVA_PYTHON} -B ${kova_tools}/strings/check_translations.py)
    set_tests_properties(strings.translations PROPERTIES LABELS host)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kova_strings_forms_finish)
