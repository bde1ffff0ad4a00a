# Installs the build into a fresh prefix and builds the example host there,
# once through the CMake package and once through pkg-config, then runs it:
# what host developers get must work without the build tree.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=...
#         -DCXX_FLAGS=... -P install_package.cmake
foreach(variable BUILD_DIR SOURCE_DIR WORK_DIR GENERATOR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "install_package.cmake needs -D${variable}=...")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

include(GNUInstallDirs)
set(libdir ${prefix}/${CMAKE_INSTALL_LIBDIR})
foreach(file ${libdir}/liborvumember.so ${prefix}/include/orvumember/netsdk.h
             ${libdir}/cmake/OrvuMember/OrvuMemberConfig.cmake ${libdir}/pkgconfig/orvumember.pc)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# The CMake package: find_package(OrvuMember) and OrvuMember::orvumember.
set(flags "-Wall -Wextra -Wpedantic -Werror ${CXX_FLAGS}")
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/login-host -B ${WORK_DIR}/example -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_FLAGS=${flags} -DCMAKE_EXE_LINKER_FLAGS=${CXX_FLAGS})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/example)

# The example logs in against whatever the development settings name; an
# answer or a failure message both prove that the installed library works.
run(${WORK_DIR}/example/login-host nobody@orvu.test secret)
if(NOT run_output MATCHES "login (answered|failed)")
  message(FATAL_ERROR "the example host got no message:\n${run_output}")
endif()
message(STATUS "example host (CMake package): ${run_output}")

# pkg-config, with nothing but the installed .pc file to go by.
set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
run(pkg-config --cflags --libs orvumember)
separate_arguments(pc_flags UNIX_COMMAND "${run_output}")
separate_arguments(extra UNIX_COMMAND "${flags}")
run(c++ -std=c++17 ${extra} ${SOURCE_DIR}/examples/login-host/main.cpp ${pc_flags} -pthread
  -o ${WORK_DIR}/login-host-pc)
set(ENV{LD_LIBRARY_PATH} ${libdir})
run(${WORK_DIR}/login-host-pc nobody@orvu.test secret)
if(NOT run_output MATCHES "login (answered|failed)")
  message(FATAL_ERROR "the pkg-config example host got no message:\n${run_output}")
endif()
