# The suite of a cross build (cmake/toolchain-linux-cross.cmake,
# scripts/test-cross.sh) runs under the emulator the toolchain names:
# CTest and GoogleTest's discovery start each test program through it, and
# a test that starts a program for the target's CPU does so through it too
# (RunChild, tests/support/child_process.h). Without binfmt_misc a program
# of the target started any other way does not run at all.
#
# Everything that needs only the library, loopback and the reference
# services runs there, against the services the test programs run
# in-process (so under the emulator too); `orvu`'s tests start
# `orvu-services` of the same build under it. What does not run there:
#
# - the member panel's journey (tests/member_panel): GTK 3 and WebKitGTK are
#   not installed for the target, and WebKitGTK starts web and network
#   processes of its own, which the emulator cannot follow without
#   binfmt_misc; it runs in the native suites.
# - the sanitizer suites, the impaired-link stage (network namespaces of
#   the build machine) and the fuzz targets (clang's libFuzzer): native
#   only; the cross suite is the Release build without sanitizers.
# - the soak test's bound on resident memory: QEMU 7.2 keeps a few hundred
#   kB for every thread the program ever started, so the resident size
#   grows with the emulator; under it the same bound holds for what the
#   heap hands out (tests/soak_test.cpp). Its other checks run as they are.
set(ORVU_TEST_EMULATOR "")
set(ORVU_TEST_MEMBER_PANEL ON)
set(ORVU_TEST_EMULATED_PROPERTIES "")  # test properties of every test program
if(NOT CMAKE_CROSSCOMPILING OR NOT CMAKE_CROSSCOMPILING_EMULATOR)
  return()
endif()

list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " ORVU_TEST_EMULATOR)
set(ORVU_TEST_MEMBER_PANEL OFF)

# libproxy reads the desktop's settings through a helper program of the
# target, which it starts through the shell and finds by a path without
# arguments: a script that starts it under the emulator stands in for it.
file(GLOB _orvu_pxgsettings /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/libproxy/*/pxgsettings)
if(_orvu_pxgsettings)
  list(GET _orvu_pxgsettings 0 _orvu_pxgsettings)
  set(_orvu_wrapper ${CMAKE_CURRENT_BINARY_DIR}/emulated/pxgsettings)
  file(WRITE ${_orvu_wrapper} "#!/bin/sh\nexec ${ORVU_TEST_EMULATOR} ${_orvu_pxgsettings} \"$@\"\n")
  file(CHMOD ${_orvu_wrapper} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  list(APPEND ORVU_TEST_EMULATED_PROPERTIES ENVIRONMENT PX_GSETTINGS=${_orvu_wrapper})
endif()
