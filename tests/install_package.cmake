# Installs the build into a fresh prefix and builds the example host there,
# once through the CMake package and once through pkg-config, then runs it
# against the installed reference services, which run on the installed
# development settings: what host developers get must work without the
# build tree.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=...
#         -DCXX_FLAGS=... -P install_package.cmake
include(${CMAKE_CURRENT_LIST_DIR}/script_helpers.cmake)
require_variables(install_package.cmake BUILD_DIR SOURCE_DIR WORK_DIR GENERATOR)

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

include(GNUInstallDirs)
set(libdir ${prefix}/${CMAKE_INSTALL_LIBDIR})
foreach(file ${libdir}/liborvumember.so ${prefix}/include/orvumember/netsdk.h
             ${libdir}/cmake/OrvuMember/OrvuMemberConfig.cmake ${libdir}/pkgconfig/orvumember.pc
             ${prefix}/bin/orvu ${prefix}/bin/orvu-services
             ${prefix}/${CMAKE_INSTALL_DATADIR}/orvumember/dev-credentials/dev-settings.ini)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# The CMake package: find_package(OrvuMember) and OrvuMember::orvumember.
set(flags "-Wall -Wextra -Wpedantic -Werror ${CXX_FLAGS}")
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/login-host -B ${WORK_DIR}/example -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_FLAGS=${flags} -DCMAKE_EXE_LINKER_FLAGS=${CXX_FLAGS})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/example)

# pkg-config, with nothing but the installed .pc file to go by: the guide's
# one line, word for word, once finding the library at run time through
# LD_LIBRARY_PATH and once through an rpath.
set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
set(host ${SOURCE_DIR}/examples/login-host/main.cpp)
set(one_line "c++ ${flags} ${host} $(pkg-config --cflags --libs orvumember)")
run(sh -c "${one_line} -o ${WORK_DIR}/login-host-pc")
run(sh -c "${one_line} -Wl,-rpath,${libdir} -o ${WORK_DIR}/login-host-rpath")
unset(ENV{PKG_CONFIG_PATH})
file(WRITE ${WORK_DIR}/login-host-ld-path
  "#!/bin/sh\nLD_LIBRARY_PATH='${libdir}' exec '${WORK_DIR}/login-host-pc' \"$@\"\n")
file(CHMOD ${WORK_DIR}/login-host-ld-path PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# Each host against no services, a wrong password and a right one: exit 0
# only for the login, and the failure said in words.
run(bash ${SOURCE_DIR}/tests/login_host_outcomes.sh ${WORK_DIR}/outcomes ${prefix}/bin/orvu-services
  ${prefix}/bin/orvu ${libdir}/liborvumember.so.1
  ${WORK_DIR}/example/login-host ${WORK_DIR}/login-host-ld-path ${WORK_DIR}/login-host-rpath)
message(STATUS "example hosts:\n${run_output}")
