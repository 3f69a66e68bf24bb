# Debian package of what users deploy: the plugin, the hostlink program and
# hostlink's private libvemo.so.1 (the Runtime install component).
#
#   cmake -S . -B build-pkg -DCMAKE_BUILD_TYPE=Release && cmake --build build-pkg
#   cpack --config build-pkg/CPackConfig.cmake -G DEB
#
# The architecture follows the compiler, so a build with the armhf toolchain
# file makes the armhf package.
set(HOSTLINK_PACKAGE_MAINTAINER "OmronHostlink developers <omronhostlink@localhost>"
    CACHE STRING "Maintainer field of the Debian package")

# Only the Runtime component: whatever else a subdirectory may install (test
# programs, headers, static libraries) stays out of the package.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Runtime;/")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME omron-hostlink)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${HOSTLINK_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Host Link serial driver plugin for PLCs, and the hostlink command-line tool")
set(CPACK_PACKAGE_DESCRIPTION
    "libOmronHostlink.so is a Qt 5 device-driver plugin that reads and writes PLC item\n"
    "values over a serial line in the ASCII Host Link protocol. The hostlink program\n"
    "loads the plugin as the host does to read, write and watch items from a shell,\n"
    "and can serve a simulated PLC on a pseudo-terminal.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
endif()
# dpkg-shlibdeps derives the Depends line (libqt5core5a, libc6, libstdc++6)
# from the binaries, for armhf too, from the multiarch armhf libraries that
# the cross build links against. The plugin has no RUNPATH, so it is told
# where the private libvemo.so.1 lies; being in the package itself, that one
# adds no dependency.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CPACK_PACKAGING_INSTALL_PREFIX}/${HOSTLINK_INSTALL_PRIVATEDIR})

include(CPack)
