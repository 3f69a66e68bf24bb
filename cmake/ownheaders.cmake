# hostlink_own_headers(TARGET FOLDER): TARGET, and whatever links it, reach the
# headers of FOLDER as "FOLDER/name.h", and those of no other folder. The
# include root is a folder of the build tree that holds only a link to FOLDER,
# so an include of another subsystem's header fails to build unless the target
# links that subsystem.
function(hostlink_own_headers target folder)
    set(root ${PROJECT_BINARY_DIR}/include/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${root})
    elseif(type MATCHES "LIBRARY")
        target_include_directories(${target} PUBLIC ${root})
    else()
        target_include_directories(${target} PRIVATE ${root})
    endif()
endfunction()
