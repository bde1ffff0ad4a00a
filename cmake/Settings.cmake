# Build settings: service base URLs, trusted CAs and key material come from
# one INI file given as -DNETSDK_SETTINGS=<file>. Without it, development
# settings are generated into the build tree (no real secret is committed).
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(ORVU_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(ORVU_DEV_CREDENTIALS_DIR ${CMAKE_BINARY_DIR}/dev-credentials)
file(MAKE_DIRECTORY ${ORVU_GENERATED_DIR})

execute_process(
  COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/generate_dev_credentials.sh ${ORVU_DEV_CREDENTIALS_DIR}
  RESULT_VARIABLE _orvu_cred_result)
if(NOT _orvu_cred_result EQUAL 0)
  message(FATAL_ERROR "Generating the development credentials failed")
endif()

set(NETSDK_SETTINGS "" CACHE FILEPATH "Settings file of the build (INI); empty: development settings")
if(NETSDK_SETTINGS)
  set(ORVU_SETTINGS_FILE ${NETSDK_SETTINGS})
  set(ORVU_DEVELOPMENT_SETTINGS OFF)
else()
  set(ORVU_SETTINGS_FILE ${ORVU_DEV_CREDENTIALS_DIR}/dev-settings.ini)
  set(ORVU_DEVELOPMENT_SETTINGS ON)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/settings_tool.py dev-settings
      ${ORVU_SETTINGS_FILE}
    RESULT_VARIABLE _orvu_dev_result)
  if(NOT _orvu_dev_result EQUAL 0)
    message(FATAL_ERROR "Writing the development settings failed")
  endif()
endif()

# Validate at configure time so that a bad settings file fails here, clearly.
# The check names the files the settings refer to; the generated source
# depends on them, and a change to them configures again.
execute_process(
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/settings_tool.py check ${ORVU_SETTINGS_FILE}
  RESULT_VARIABLE _orvu_check_result
  OUTPUT_VARIABLE _orvu_settings_inputs
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT _orvu_check_result EQUAL 0)
  message(FATAL_ERROR "The settings file ${ORVU_SETTINGS_FILE} is not usable (see above)")
endif()
string(REPLACE "\n" ";" _orvu_settings_inputs "${_orvu_settings_inputs}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_orvu_settings_inputs})

set(ORVU_GENERATED_SOURCES ${ORVU_GENERATED_DIR}/build_settings.cpp)
add_custom_command(
  OUTPUT ${ORVU_GENERATED_DIR}/build_settings.cpp
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/settings_tool.py generate
    ${ORVU_SETTINGS_FILE} ${ORVU_GENERATED_DIR}/build_settings.cpp
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/settings_tool.py ${_orvu_settings_inputs}
  COMMENT "Generating the stored forms of the build settings"
  VERBATIM)
