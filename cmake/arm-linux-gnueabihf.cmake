# Cross build for 32-bit ARM Linux (armhf) with Debian's cross compiler and
# Debian's multiarch armhf libraries (qtbase5-dev:armhf, libgtest-dev:armhf,
# libgmock-dev:armhf). There is no sysroot: the armhf headers and libraries
# live beside the build machine's ones under /usr/include/arm-linux-gnueabihf
# and /usr/lib/arm-linux-gnueabihf, where the cross gcc and ld look already.
#
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(HOSTLINK_CROSS_TRIPLET arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${HOSTLINK_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${HOSTLINK_CROSS_TRIPLET}-g++)
# Makes find_package and find_library search <prefix>/lib/arm-linux-gnueabihf,
# and never the build machine's x86_64-linux-gnu directories.
set(CMAKE_LIBRARY_ARCHITECTURE ${HOSTLINK_CROSS_TRIPLET})

# Test programs (and gtest_discover_tests, which lists the tests of each one
# at build time) run under user-mode emulation. The armhf dynamic loader is
# taken from libc6:armhf (/lib/ld-linux-armhf.so.3), not from the cross
# toolchain's copy under /usr/arm-linux-gnueabihf: that one is an older glibc
# build, and ld.so must match the libc.so.6 that it then loads, which is
# always the multiarch libc6:armhf one.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm;-L;/)

# The build machine's moc and rcc, and a helper preloaded into the test
# programs, are set up right after project(), where the build directory is
# known.
set(CMAKE_PROJECT_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/arm-linux-gnueabihf-project.cmake)
