# Warnings and sanitizers shared by every target of the project.
add_library(orvu_options INTERFACE)
target_compile_options(orvu_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow=local
  -Wdeprecated-declarations $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>)
if(ORVU_WERROR)
  target_compile_options(orvu_options INTERFACE -Werror)
endif()

if(ORVU_SANITIZE)
  set(_orvu_san "-fsanitize=${ORVU_SANITIZE}" -fno-omit-frame-pointer)
  if(ORVU_SANITIZE MATCHES "undefined")
    list(APPEND _orvu_san -fno-sanitize-recover=undefined)
  endif()
  add_compile_options(${_orvu_san})
  add_link_options(${_orvu_san})
endif()
