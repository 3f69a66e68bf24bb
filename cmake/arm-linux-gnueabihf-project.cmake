# Included right after project() of the armhf cross build (see
# arm-linux-gnueabihf.cmake), before the project looks for Qt. The probe
# projects of try_compile need none of it.
if(CMAKE_PROJECT_NAME STREQUAL "CMAKE_TRY_COMPILE")
    return()
endif()

# Qt's code generators must be the build machine's programs. Qt5's CMake
# config creates Qt5::moc, Qt5::rcc and Qt5::uic only when they do not exist
# yet, so the ones defined here take precedence over whatever the armhf
# package set would point at.
foreach(tool moc rcc uic)
    if(TARGET Qt5::${tool})
        continue()
    endif()
    find_program(HOSTLINK_HOST_QT_${tool} ${tool}
        PATHS /usr/lib/qt5/bin /usr/lib/x86_64-linux-gnu/qt5/bin
        NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(HOSTLINK_HOST_QT_${tool})
        add_executable(Qt5::${tool} IMPORTED GLOBAL)
        set_target_properties(Qt5::${tool} PROPERTIES IMPORTED_LOCATION ${HOSTLINK_HOST_QT_${tool}})
    elseif(NOT tool STREQUAL "uic")
        message(FATAL_ERROR "Qt's ${tool} for the build machine is missing (Debian package qtbase5-dev-tools)")
    endif()
endforeach()

# Under emulation QProcess needs a preloaded helper (the source says why).
# It is built now, at configure time, because gtest_discover_tests already
# runs the test programs while the project builds.
if(CMAKE_CROSSCOMPILING_EMULATOR AND NOT CMAKE_CROSSCOMPILING_EMULATOR MATCHES "LD_PRELOAD")
    set(preload_source ${CMAKE_CURRENT_LIST_DIR}/qemu-forkfd-preload.cpp)
    set(preload ${CMAKE_BINARY_DIR}/qemu-forkfd-preload.so)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${preload_source})
    if(NOT EXISTS ${preload} OR ${preload_source} IS_NEWER_THAN ${preload})
        execute_process(
            COMMAND ${CMAKE_CXX_COMPILER} -shared -fPIC -O2 -Wall -Wextra -Werror -o ${preload} ${preload_source}
            RESULT_VARIABLE preload_result)
        if(NOT preload_result EQUAL 0)
            message(FATAL_ERROR "could not build ${preload}")
        endif()
    endif()
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -E LD_PRELOAD=${preload})
endif()
