# Checks that a layer sees what is below it and nothing above or beside it:
# a source on the layer's include path compiles with an include of an
# allowed header and fails to find a header of a layer it may not use.
#   -DCOMPILER=... -DDIRS=a|b|c -DALLOWED=codec/text_convert.h
#   -DFORBIDDEN=net/transport.h -DWORK_DIR=...
string(REPLACE "|" ";" _dirs "${DIRS}")
set(_flags -std=c++20 -fsyntax-only -DORVUMEMBER_BUILDING)
foreach(dir ${_dirs})
  list(APPEND _flags "-I${dir}")
endforeach()
file(MAKE_DIRECTORY ${WORK_DIR})

function(try_include header out_result out_error)
  string(MAKE_C_IDENTIFIER "${header}" _name)
  set(_source ${WORK_DIR}/${_name}.cpp)
  file(WRITE ${_source} "#include \"${header}\"\n")
  execute_process(COMMAND ${COMPILER} ${_flags} ${_source}
    RESULT_VARIABLE _result ERROR_VARIABLE _error OUTPUT_QUIET)
  set(${out_result} ${_result} PARENT_SCOPE)
  set(${out_error} "${_error}" PARENT_SCOPE)
endfunction()

try_include("${ALLOWED}" _allowed _allowed_error)
if(NOT _allowed EQUAL 0)
  message(FATAL_ERROR "${ALLOWED} should compile on this layer's path:\n${_allowed_error}")
endif()
try_include("${FORBIDDEN}" _forbidden _forbidden_error)
if(_forbidden EQUAL 0 OR NOT _forbidden_error MATCHES "No such file")
  message(FATAL_ERROR "${FORBIDDEN} must not be found on this layer's path:\n${_forbidden_error}")
endif()
