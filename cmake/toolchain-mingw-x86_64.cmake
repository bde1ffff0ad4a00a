# Cross-compiling for 64-bit Windows (x64) with Debian's MinGW-w64 (posix threads).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(ORVU_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
