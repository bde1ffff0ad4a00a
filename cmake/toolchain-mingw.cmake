# What both MinGW-w64 toolchain files share: Debian's MinGW-w64 (posix
# threads) for ORVU_MINGW_TRIPLE. ORVU_WINDOWS_DEPS_PREFIX names the prefix
# that scripts/build-windows-deps.sh filled with the static OpenSSL,
# libcurl and cJSON of that target.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${ORVU_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVU_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVU_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${ORVU_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${ORVU_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

# try_compile projects read this file again; hand them the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORVU_WINDOWS_DEPS_PREFIX)
if(NOT ORVU_WINDOWS_DEPS_PREFIX AND DEFINED ENV{ORVU_WINDOWS_DEPS_PREFIX})
  set(ORVU_WINDOWS_DEPS_PREFIX $ENV{ORVU_WINDOWS_DEPS_PREFIX})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${ORVU_MINGW_TRIPLE} ${ORVU_WINDOWS_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)  # python3 and friends run on the build machine
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
