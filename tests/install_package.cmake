# Installs the build into a fresh prefix and builds the example host there,
# once through the CMake package and once through pkg-config, then runs it
# against the installed reference services, which run on the installed
# development settings: what host developers get must work without the
# build tree.
# A cross build's hosts are built with its compiler and toolchain file and
# run under its emulator.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=...
#         -DCXX_FLAGS=... [-DCXX=... -DTOOLCHAIN=... -DCROSS_ARCH=... -DEMULATOR=...]
#         -P install_package.cmake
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
set(cross_args "")
if(TOOLCHAIN)
  set(cross_args --toolchain ${TOOLCHAIN} -DORVU_CROSS_ARCH=${CROSS_ARCH})
endif()
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/login-host -B ${WORK_DIR}/example -G ${GENERATOR}
  ${cross_args} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_FLAGS=${flags}
  -DCMAKE_EXE_LINKER_FLAGS=${CXX_FLAGS})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/example)

# pkg-config, with nothing but the installed .pc file to go by: the guide's
# one line, word for word, once finding the library at run time through
# LD_LIBRARY_PATH and once through an rpath.
set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
set(host ${SOURCE_DIR}/examples/login-host/main.cpp)
if(NOT CXX)
  set(CXX c++)
endif()
set(one_line "${CXX} ${flags} ${host} $(pkg-config --cflags --libs orvumember)")
run(sh -c "${one_line} -o ${WORK_DIR}/login-host-pc")
run(sh -c "${one_line} -Wl,-rpath,${libdir} -o ${WORK_DIR}/login-host-rpath")
unset(ENV{PKG_CONFIG_PATH})

# A script that runs `program` (under the emulator, if any) with `setting`
# in its environment.
function(write_runner script setting program)
  file(WRITE ${script} "#!/bin/sh\n${setting} exec ${EMULATOR} '${program}' \"$@\"\n")
  file(CHMOD ${script} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()
write_runner(${WORK_DIR}/login-host-ld-path "LD_LIBRARY_PATH='${libdir}'" ${WORK_DIR}/login-host-pc)
set(programs ${prefix}/bin/orvu-services ${prefix}/bin/orvu ${WORK_DIR}/example/login-host
  ${WORK_DIR}/login-host-rpath)
if(EMULATOR)
  set(runners "")
  foreach(program ${programs})
    get_filename_component(name ${program} NAME)
    write_runner(${WORK_DIR}/run-${name} "" ${program})
    list(APPEND runners ${WORK_DIR}/run-${name})
  endforeach()
  set(programs ${runners})
endif()
list(GET programs 0 services)
list(GET programs 1 orvu)
list(SUBLIST programs 2 2 hosts)

# Each host against no services, a wrong password and a right one: exit 0
# only for the login, and the failure said in words.
run(bash ${SOURCE_DIR}/tests/login_host_outcomes.sh ${WORK_DIR}/outcomes ${services} ${orvu}
  ${libdir}/liborvumember.so.1 ${hosts} ${WORK_DIR}/login-host-ld-path)
message(STATUS "example hosts:\n${run_output}")
