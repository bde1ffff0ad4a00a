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

# Reproducible builds: no folder of the build machine in the objects (the
# build tree's map comes last so that it wins inside the source tree), no
# time stamp in a PE header, archives without dates or owners.
if(ORVU_REPRODUCIBLE)
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
    -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
  if(WIN32)
    add_link_options(-Wl,--no-insert-timestamp)
  endif()
  foreach(lang C CXX)
    set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_FINISH "<CMAKE_RANLIB> -D <TARGET>")
  endforeach()
endif()
