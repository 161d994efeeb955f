# trellin_add_layer(<target> <dir> [SOURCES <file>...] [LINK <target>...])
# A static library of src/<dir>/*.cpp whose include root shows src/<dir> alone; the layers it
# links add theirs. Every header of the layer is also compiled on its own with those roots, so
# a header that reaches a layer above fails even when no source of its own layer includes it.
function(trellin_add_layer target dir)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
    set(root "${PROJECT_BINARY_DIR}/layers/${dir}")
    file(MAKE_DIRECTORY "${root}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${dir}" "${root}/${dir}" SYMBOLIC)

    file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp")
    file(GLOB headers CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${dir}/*.h")
    set(header_checks "")
    foreach(header IN LISTS headers)
        get_filename_component(name "${header}" NAME_WE)
        set(check "${PROJECT_BINARY_DIR}/layers/checks/${dir}/${name}_h.cpp")
        file(CONFIGURE OUTPUT "${check}" CONTENT "#include \"${dir}/${name}.h\"\n")
        list(APPEND header_checks "${check}")
    endforeach()

    add_library(${target} STATIC ${sources} ${header_checks} ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC "${root}")
    target_link_libraries(${target} PUBLIC ${ARG_LINK})
endfunction()
