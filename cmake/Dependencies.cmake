set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
if(WIN32)
  # The Windows DLL links static builds made from Debian's source packages
  # by scripts/build-windows-deps.sh (found through the toolchain's root path).
  set(OPENSSL_USE_STATIC_LIBS ON)
  find_package(OpenSSL 3 REQUIRED)
  find_package(CURL REQUIRED CONFIG)
  find_path(ORVU_CJSON_INCLUDE_DIR cjson/cJSON.h REQUIRED)
  find_library(ORVU_CJSON_LIBRARY NAMES libcjson.a REQUIRED)
  add_library(cjson STATIC IMPORTED)
  set_target_properties(cjson PROPERTIES
    IMPORTED_LOCATION ${ORVU_CJSON_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${ORVU_CJSON_INCLUDE_DIR}
    # Static cJSON: no dllimport/dllexport, the same calling convention on both sides.
    INTERFACE_COMPILE_DEFINITIONS CJSON_HIDE_SYMBOLS)
  # What static libcrypto needs of the system.
  set_property(TARGET OpenSSL::Crypto APPEND PROPERTY INTERFACE_LINK_LIBRARIES ws2_32 crypt32 user32
    advapi32 bcrypt)
else()
  # Debian's packages, installed by scripts/install-deps.sh.
  find_package(CURL REQUIRED)
  find_package(OpenSSL 3 REQUIRED)
  find_package(cJSON REQUIRED)
  find_package(PkgConfig REQUIRED)
  if(NOT TARGET cjson)
    message(FATAL_ERROR "cJSON's CMake package did not define the cjson target")
  endif()
endif()
