# Warnings and sanitizers shared by every target of the project.
add_library(orvu_options INTERFACE)
target_compile_options(orvu_options INTERFACE -Wall -Wextra -Wpedantic
  -Wdeprecated-declarations $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>
  $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>)
if(ORVU_WERROR)
  target_compile_options(orvu_options INTERFACE -Werror)
endif()

# Fuzzing builds instrument every target for coverage; the fuzz programs
# themselves link libFuzzer's driver (clang only).
if(ORVU_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ORVU_FUZZ needs clang (libFuzzer)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(ORVU_SANITIZE)
  set(_orvu_san "-fsanitize=${ORVU_SANITIZE}" -fno-omit-frame-pointer)
  if(ORVU_SANITIZE MATCHES "undefined")
    list(APPEND _orvu_san -fno-sanitize-recover=undefined)
  endif()
  add_compile_options(${_orvu_san})
  add_link_options(${_orvu_san})
endif()
