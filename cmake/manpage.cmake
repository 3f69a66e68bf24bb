# hostlink_man_page(NAME): the manual page NAME.1 of the current folder's
# NAME.1.in, written by hand; the build puts the version in and compresses
# it without a time stamp, as Debian's policy has manual pages, into the
# target NAME_man, whose PAGE is the built page (for the tests), and installs
# it with the programs.
function(hostlink_man_page name)
    set(page ${CMAKE_CURRENT_BINARY_DIR}/${name}.1)
    configure_file(${name}.1.in ${page} @ONLY)
    add_custom_command(OUTPUT ${page}.gz
        COMMAND gzip -9nkf ${page}
        DEPENDS ${page}
        COMMENT "Compressing the ${name} manual page"
        VERBATIM)
    add_custom_target(${name}_man ALL DEPENDS ${page}.gz)
    set_target_properties(${name}_man PROPERTIES PAGE ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)
endfunction()
