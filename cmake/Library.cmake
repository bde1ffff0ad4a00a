# The library: every internal source goes into one static core (which the
# tests link directly), and the shared library exports from it only what
# carries NETSDK_API.
file(GLOB ORVU_CORE_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/sdk/*.cpp
  ${PROJECT_SOURCE_DIR}/net/*.cpp
  ${PROJECT_SOURCE_DIR}/codec/*.cpp
  ${PROJECT_SOURCE_DIR}/data/*.cpp
  ${PROJECT_SOURCE_DIR}/workers/*.cpp
  ${PROJECT_SOURCE_DIR}/platform/*.cpp)
if(WIN32)
  file(GLOB ORVU_PLATFORM_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/win/*.cpp)
else()
  file(GLOB ORVU_PLATFORM_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/posix/*.cpp)
endif()

add_library(orvumember_core STATIC ${ORVU_CORE_SOURCES} ${ORVU_PLATFORM_SOURCES}
  ${ORVU_GENERATED_SOURCES})
target_include_directories(orvumember_core
  PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<BUILD_INTERFACE:${ORVU_GENERATED_DIR}>)
target_compile_definitions(orvumember_core PUBLIC ORVUMEMBER_BUILDING)
target_link_libraries(orvumember_core
  PUBLIC orvu_options Threads::Threads
  PRIVATE CURL::libcurl OpenSSL::Crypto cjson)
# Test builds only: the library's long waits start divided by this number.
set(ORVU_TIME_DIVISOR 1 CACHE STRING "Divisor of the library's long waits (1 in production)")
if(NOT ORVU_TIME_DIVISOR EQUAL 1)
  set_property(SOURCE ${PROJECT_SOURCE_DIR}/platform/time_divisor.cpp APPEND PROPERTY
    COMPILE_DEFINITIONS ORVU_INITIAL_TIME_DIVISOR=${ORVU_TIME_DIVISOR})
endif()
if(WIN32)
  # Windows 7 API level; the system DLLs that the platform layer calls.
  target_compile_definitions(orvumember_core PUBLIC _WIN32_WINNT=0x0601 WINVER=0x0601)
  target_link_libraries(orvumember_core PUBLIC ws2_32 iphlpapi winmm shlwapi shell32 advapi32
    user32)
endif()
if(ORVU_SETTINGS_DEPENDS)
  add_dependencies(orvumember_core ${ORVU_SETTINGS_DEPENDS})
endif()

add_library(orvumember SHARED ${PROJECT_SOURCE_DIR}/sdk/library_entry.c)
target_link_libraries(orvumember PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,orvumember_core>"
  CURL::libcurl OpenSSL::Crypto cjson Threads::Threads)
target_include_directories(orvumember INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:include>)
if(WIN32)
  # orvumember.dll: the export table is exactly the module-definition file,
  # and the C and C++ runtimes and winpthread are linked in, so the DLL
  # needs nothing but system DLLs.
  set_target_properties(orvumember PROPERTIES PREFIX "" IMPORT_PREFIX "")
  target_sources(orvumember PRIVATE ${PROJECT_SOURCE_DIR}/sdk/exports.def
    ${PROJECT_SOURCE_DIR}/sdk/dll_main_win.c)
  target_link_options(orvumember PRIVATE -static -static-libgcc -static-libstdc++
    -Wl,--no-undefined)
else()
  target_link_options(orvumember PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/sdk/exports.map)
  # clang leaves the sanitizer runtime to the executable, so a sanitized clang
  # build cannot resolve everything inside the library itself.
  if(NOT (ORVU_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    target_link_options(orvumember PRIVATE -Wl,--no-undefined)
  endif()
  set_property(TARGET orvumember APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/sdk/exports.map)
  set_target_properties(orvumember PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
endif()
