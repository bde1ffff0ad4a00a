# Cross-compiling for Linux on another CPU with Debian's cross toolchain
# (crossbuild-essential-<arch>) and the target's own development packages,
# installed beside the build machine's through multiarch
# (scripts/install-deps.sh cross-<arch>). ORVU_CROSS_ARCH names the Debian
# architecture (arm64, ppc64el, s390x, mips64el, armhf). Programs built here
# run under qemu-user, named as the emulator, so CTest and GoogleTest's test
# discovery run them without binfmt_misc.
set(CMAKE_SYSTEM_NAME Linux)

# try_compile projects read this file again; hand them the architecture too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORVU_CROSS_ARCH)
if(NOT ORVU_CROSS_ARCH AND DEFINED ENV{ORVU_CROSS_ARCH})
  set(ORVU_CROSS_ARCH $ENV{ORVU_CROSS_ARCH})
endif()

# Debian architecture: GNU triplet, CMake's processor name, qemu-user's program.
set(_orvu_cross_arm64 aarch64-linux-gnu aarch64 qemu-aarch64)
set(_orvu_cross_ppc64el powerpc64le-linux-gnu ppc64le qemu-ppc64le)
set(_orvu_cross_s390x s390x-linux-gnu s390x qemu-s390x)
set(_orvu_cross_mips64el mips64el-linux-gnuabi64 mips64 qemu-mips64el)
set(_orvu_cross_armhf arm-linux-gnueabihf armv7l qemu-arm)
if(NOT DEFINED _orvu_cross_${ORVU_CROSS_ARCH})
  message(FATAL_ERROR "ORVU_CROSS_ARCH: no cross build for '${ORVU_CROSS_ARCH}' "
    "(arm64, ppc64el, s390x, mips64el or armhf)")
endif()
list(GET _orvu_cross_${ORVU_CROSS_ARCH} 0 ORVU_CROSS_TRIPLE)
list(GET _orvu_cross_${ORVU_CROSS_ARCH} 1 CMAKE_SYSTEM_PROCESSOR)
list(GET _orvu_cross_${ORVU_CROSS_ARCH} 2 _orvu_cross_qemu)

set(CMAKE_C_COMPILER ${ORVU_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ORVU_CROSS_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${ORVU_CROSS_TRIPLE})

# The target's libraries and pkg-config files are where multiarch puts
# them (/usr/lib/<triple>); the build machine's are never taken instead.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${ORVU_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The target's loader and libraries are multiarch's (/lib/ld-*.so.1 from
# libc6:<arch>), so the emulator needs no prefix of its own.
find_program(ORVU_CROSS_EMULATOR ${_orvu_cross_qemu} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVU_CROSS_EMULATOR})
