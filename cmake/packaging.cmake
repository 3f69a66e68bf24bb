# Debian package of what users deploy: the plugin, the hostlink program and
# hostlink's private libvemo.so.1 (the Runtime install component).
#
#   cmake --workflow --preset pkg       (or pkg-arm; the packages go to dist/)
#
# The architecture follows the compiler, so a build with the armhf toolchain
# file makes the armhf package.
set(HOSTLINK_PACKAGE_MAINTAINER "OmronHostlink developers <omronhostlink@example.com>"
    CACHE STRING "Maintainer field of the Debian package")
# A Debian revision makes it a non-native package, whose changelog is
# changelog.Debian.gz.
set(HOSTLINK_PACKAGE_REVISION 1)
set(HOSTLINK_PACKAGE_VERSION ${PROJECT_VERSION}-${HOSTLINK_PACKAGE_REVISION})

# The copyright file and the changelog that every Debian package carries; the
# changelog compressed as Debian wants it, reproducibly (no name, no time).
set(debian_changelog ${CMAKE_BINARY_DIR}/debian/changelog.Debian)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${debian_changelog} @ONLY)
execute_process(COMMAND gzip -9 -n -c ${debian_changelog}
    OUTPUT_FILE ${debian_changelog}.gz RESULT_VARIABLE gzip_result)
if(NOT gzip_result EQUAL 0)
    message(FATAL_ERROR "could not compress ${debian_changelog}")
endif()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${debian_changelog}.gz
    DESTINATION ${HOSTLINK_INSTALL_DOCDIR} COMPONENT Runtime)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/overrides/omron-hostlink
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT Runtime)

# Only the Runtime component: whatever else a subdirectory may install (test
# programs, headers, static libraries) stays out of the package.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Runtime;/")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME omron-hostlink)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${HOSTLINK_PACKAGE_REVISION})
set(CPACK_PACKAGE_CONTACT ${HOSTLINK_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Host Link serial driver plugin for PLCs, and the hostlink command-line tool")
set(CPACK_PACKAGE_DESCRIPTION
    "libOmronHostlink.so is a Qt 5 device-driver plugin that reads and writes\n"
    "PLC item values over a serial line in the ASCII Host Link protocol. The\n"
    "hostlink program loads the plugin as the host does to read, write and\n"
    "watch items from a shell, and can serve a simulated PLC on a\n"
    "pseudo-terminal.")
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
# CPack adds maintainer scripts that run ldconfig for any shared object under
# /usr/lib, a private subfolder too, unless the package brings a postinst and
# a postrm of its own. Naming them without files keeps CPack's out and adds
# none: CPack decides by the names here and packs only the files that exist
# (it warns about each missing one; run.sh package leaves those warnings out).
# The private folder is not on the library path, so ldconfig has nothing to
# do for it.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/no-such-file/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/no-such-file/postrm)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CPACK_PACKAGING_INSTALL_PREFIX}/${HOSTLINK_INSTALL_PRIVATEDIR})

include(CPack)
