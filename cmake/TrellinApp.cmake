# Functions that turn one application document into one trellin executable.

# trellin_compile_resources(<out-var> XML <file> SOURCE_DIRS <dir>... DEPENDS <file>...)
# Compiles a GResource bundle into C source registered by hand (<c-name>_register_resource),
# so that a bundle in a static library is never dropped by the linker.
function(trellin_compile_resources out_var)
    cmake_parse_arguments(ARG "" "XML;C_NAME" "SOURCE_DIRS;DEPENDS" ${ARGN})
    if(NOT ARG_C_NAME)
        set(ARG_C_NAME "${out_var}")
    endif()
    set(out "${CMAKE_CURRENT_BINARY_DIR}/${ARG_C_NAME}.c")
    set(dir_flags "")
    foreach(dir IN LISTS ARG_SOURCE_DIRS)
        list(APPEND dir_flags "--sourcedir=${dir}")
    endforeach()
    add_custom_command(OUTPUT "${out}"
        COMMAND "${GLIB_COMPILE_RESOURCES}" --generate-source --manual-register
                --c-name "${ARG_C_NAME}" ${dir_flags} --target "${out}" "${ARG_XML}"
        DEPENDS "${ARG_XML}" ${ARG_DEPENDS}
        COMMENT "Compiling resources ${ARG_C_NAME}")
    set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

# trellin_url_host(<out-var> <url>): the host of an absolute URL, or empty.
function(trellin_url_host out_var url)
    set(host "")
    if(url MATCHES "^[A-Za-z][A-Za-z0-9+.-]*://([^/?#@]*@)?(\\[[^]/?#]*\\]|[^/?#:]*)")
        set(host "${CMAKE_MATCH_2}")
    endif()
    string(TOLOWER "${host}" host)
    set(${out_var} "${host}" PARENT_SCOPE)
endfunction()

# trellin_cxx_string(<out-var> <text>): a C++ string literal of exactly the bytes of text, each
# one a hex escape, so that no text can end the literal and become code.
function(trellin_cxx_string out_var text)
    string(HEX "${text}" hex)
    string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
    set(${out_var} "\"${escaped}\"" PARENT_SCOPE)
endfunction()

# trellin_json_text(<out-var> <text>): text as it stands between the quotes of a JSON string.
function(trellin_json_text out_var text)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    foreach(code RANGE 1 31)
        string(ASCII ${code} control)
        if(text MATCHES "${control}")
            math(EXPR code "${code}" OUTPUT_FORMAT HEXADECIMAL)
            string(REPLACE "0x" "" code "${code}")
            string(LENGTH "${code}" digits)
            if(digits EQUAL 1)
                set(code "0${code}")
            endif()
            string(REPLACE "${control}" "\\u00${code}" text "${text}")
        endif()
    endforeach()
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# trellin_add_app(<target> DOCUMENT <app.json> APP_ID <id> PRODUCT_NAME <name>
#                 [HOST <host>] [SHELL_DOCUMENT <shell.json template>])
# Builds an executable whose compiled-in application document is DOCUMENT. The remote-access
# host is the host of the document's first url, unless HOST names it (for test documents that
# are broken on purpose).
function(trellin_add_app target)
    cmake_parse_arguments(ARG "" "DOCUMENT;APP_ID;PRODUCT_NAME;HOST;SHELL_DOCUMENT" "" ${ARGN})
    if(NOT ARG_SHELL_DOCUMENT)
        set(ARG_SHELL_DOCUMENT "${PROJECT_SOURCE_DIR}/config/shell.json")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ARG_DOCUMENT}" "${ARG_SHELL_DOCUMENT}")

    set(host "${ARG_HOST}")
    if(NOT host)
        file(READ "${ARG_DOCUMENT}" document)
        string(JSON url ERROR_VARIABLE json_error GET "${document}" windows 0 url)
        if(json_error)
            message(FATAL_ERROR "${ARG_DOCUMENT}: cannot read the first window's url: ${json_error}")
        endif()
        trellin_url_host(host "${url}")
        if(NOT host)
            message(FATAL_ERROR "${ARG_DOCUMENT}: the first window's url \"${url}\" has no host; "
                                "an app needs an absolute address such as https://example.com")
        endif()
    endif()

    set(gen "${CMAKE_CURRENT_BINARY_DIR}/${target}-app")
    # Every value enters the generated files as data: escaped for the JSON strings of the shell
    # document, as a literal of escaped bytes in the C++ source.
    trellin_json_text(TRELLIN_REMOTE_HOST "${host}")
    trellin_json_text(TRELLIN_PRODUCT_NAME "${ARG_PRODUCT_NAME}")
    # The product name names the data directory, so the document of every app build carries
    # that build's own; the shipped document is copied as it stands.
    file(READ "${ARG_SHELL_DOCUMENT}" shell_document)
    string(CONFIGURE "${shell_document}" shell_document @ONLY)
    string(JSON shell_product ERROR_VARIABLE no_product GET "${shell_document}" product name)
    if(NOT no_product AND NOT shell_product STREQUAL ARG_PRODUCT_NAME)
        string(JSON shell_document SET "${shell_document}" product name "\"${TRELLIN_PRODUCT_NAME}\"")
    endif()
    # Written, not configured again: a value holding "@NAME@" stays as it is.
    file(WRITE "${gen}/shell.json.new" "${shell_document}")
    configure_file("${gen}/shell.json.new" "${gen}/shell.json" COPYONLY)
    configure_file("${ARG_DOCUMENT}" "${gen}/app.json" COPYONLY)
    trellin_cxx_string(TRELLIN_APP_ID_LITERAL "${ARG_APP_ID}")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/identity.cpp.in" "${gen}/identity.cpp" @ONLY)
    configure_file("${PROJECT_SOURCE_DIR}/cmake/app.gresource.xml.in" "${gen}/app.gresource.xml" @ONLY)

    set(app_c "${gen}/trellin_app.c")
    add_custom_command(OUTPUT "${app_c}"
        COMMAND "${GLIB_COMPILE_RESOURCES}" --generate-source --manual-register
                --c-name trellin_app "--sourcedir=${gen}" --target "${app_c}" "${gen}/app.gresource.xml"
        DEPENDS "${gen}/app.gresource.xml" "${gen}/app.json" "${gen}/shell.json"
        COMMENT "Compiling the documents of ${target}")

    add_executable(${target} "${PROJECT_SOURCE_DIR}/src/main.cpp" "${gen}/identity.cpp" "${app_c}")
    target_link_libraries(${target} PRIVATE trellin_app)
    set_target_properties(${target} PROPERTIES TRELLIN_HOST "${host}")
endfunction()
