# The library is built in layers, each a static library of one folder. A
# layer sees only its own folder and the layers it names (through include
# roots in the build tree that hold just those folders), so an include of a
# higher layer fails to build:
#   platform <- codec <- net, data <- workers <- sdk
#   platform <- diag <- net (the diagnostic log, which net and all above it use)
# The shared library exports from them only what carries NETSDK_API.
set(ORVU_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layer-roots)

function(orvu_add_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "SOURCES;DEPENDS;PRIVATE_LINKS")
  file(GLOB _sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${name}/*.cpp)
  add_library(orvu_${name} STATIC ${_sources} ${LAYER_SOURCES})
  file(MAKE_DIRECTORY ${ORVU_LAYER_ROOTS}/${name})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${name} ${ORVU_LAYER_ROOTS}/${name}/${name} SYMBOLIC)
  target_include_directories(orvu_${name} PUBLIC $<BUILD_INTERFACE:${ORVU_LAYER_ROOTS}/${name}>)
  target_link_libraries(orvu_${name} PUBLIC orvu_options ${LAYER_DEPENDS}
    PRIVATE ${LAYER_PRIVATE_LINKS})
endfunction()

if(WIN32)
  file(GLOB ORVU_PLATFORM_HALF CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/win/*.cpp)
else()
  file(GLOB ORVU_PLATFORM_HALF CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/posix/*.cpp)
endif()

orvu_add_layer(platform SOURCES ${ORVU_PLATFORM_HALF} DEPENDS Threads::Threads)
if(NOT WIN32)
  # libproxy (the desktop's proxy settings and configuration scripts) and
  # GIO (GNOME's proxy mode) are loaded when first needed, not linked: a
  # desktop without a proxy setting never loads them.
  target_link_libraries(orvu_platform PRIVATE ${CMAKE_DL_LIBS})
endif()
target_include_directories(orvu_platform PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>)
target_compile_definitions(orvu_platform PUBLIC ORVUMEMBER_BUILDING)
orvu_add_layer(codec SOURCES ${ORVU_GENERATED_SOURCES} DEPENDS orvu_platform
  PRIVATE_LINKS OpenSSL::Crypto)
orvu_add_layer(diag DEPENDS orvu_platform)
orvu_add_layer(net DEPENDS orvu_codec orvu_diag PRIVATE_LINKS CURL::libcurl)
orvu_add_layer(data DEPENDS orvu_codec PRIVATE_LINKS cjson)
orvu_add_layer(workers DEPENDS orvu_net orvu_data)
# libcurl is net's own: no layer above it sees curl.h. Each layer sets up
# its own library (OpenSSL in codec, libcurl in net).
orvu_add_layer(sdk DEPENDS orvu_workers)

# Everything above the layers (tests, tools, services, benchmarks, fuzzers)
# links the whole library and may include any layer.
add_library(orvumember_core INTERFACE)
target_link_libraries(orvumember_core INTERFACE orvu_sdk)
target_include_directories(orvumember_core INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)

# Test builds only: the library's long waits start divided by this number.
set(ORVU_TIME_DIVISOR 1 CACHE STRING "Divisor of the library's long waits (1 in production)")
if(NOT ORVU_TIME_DIVISOR EQUAL 1)
  set_property(SOURCE ${PROJECT_SOURCE_DIR}/platform/test_control.cpp APPEND PROPERTY
    COMPILE_DEFINITIONS ORVU_INITIAL_TIME_DIVISOR=${ORVU_TIME_DIVISOR})
endif()
if(WIN32)
  # Windows 7 API level; the system DLLs that the platform layer calls.
  target_compile_definitions(orvu_platform PUBLIC _WIN32_WINNT=0x0601 WINVER=0x0601)
  target_link_libraries(orvu_platform PUBLIC ws2_32 iphlpapi shlwapi shell32 advapi32
    user32 winhttp)
endif()
if(ORVU_SETTINGS_DEPENDS)
  add_dependencies(orvu_codec ${ORVU_SETTINGS_DEPENDS})
endif()

add_library(orvumember SHARED ${PROJECT_SOURCE_DIR}/sdk/library_entry.c)
target_link_libraries(orvumember PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,orvu_sdk>"
  CURL::libcurl OpenSSL::Crypto cjson Threads::Threads)
target_include_directories(orvumember INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:include>)
if(WIN32)
  # orvumember.dll: the export table is exactly the module-definition file,
  # and the C and C++ runtimes and winpthread are linked in, so the DLL
  # needs nothing but system DLLs.
  # The x64 DLL has the same exports under the names of that ABI.
  set_target_properties(orvumember PROPERTIES PREFIX "" IMPORT_PREFIX "")
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(ORVU_EXPORTS_DEF ${PROJECT_SOURCE_DIR}/sdk/exports_x64.def)
  else()
    set(ORVU_EXPORTS_DEF ${PROJECT_SOURCE_DIR}/sdk/exports.def)
  endif()
  target_sources(orvumember PRIVATE ${ORVU_EXPORTS_DEF} ${PROJECT_SOURCE_DIR}/sdk/dll_main_win.c)
  # The version resource: the project's version, name and this description.
  set(ORVU_DLL_DESCRIPTION "OrvuMember member-account client library")
  configure_file(${PROJECT_SOURCE_DIR}/sdk/version_win.rc.in ${ORVU_GENERATED_DIR}/version_win.rc
    @ONLY)
  target_sources(orvumember PRIVATE ${ORVU_GENERATED_DIR}/version_win.rc)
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
