# Included right after project() of a cross build: defines Qt5::moc, Qt5::rcc and
# Qt5::uic as the build machine's programs. Qt5's CMake config creates these
# imported targets only when they do not exist yet, so ours take precedence.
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
