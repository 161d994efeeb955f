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

# trellin_executable_name(<out-var> <product>): "Trellin" gives "trellin", "TrellinMyNotes"
# gives "trellin-my-notes"; names the executable and the package.
function(trellin_executable_name out_var product)
    string(REGEX REPLACE "([a-z0-9])([A-Z])" "\\1-\\2" name "${product}")
    string(TOLOWER "${name}" name)
    set(${out_var} "${name}" PARENT_SCOPE)
endfunction()

# trellin_add_app(<target> DOCUMENT <app.json> APP_ID <id> PRODUCT_NAME <name>
#                 [HOST <host>] [SHELL_DOCUMENT <shell.json template>])
# An app: the one linked executable (target trellin) with DOCUMENT, the shell settings, APP_ID
# and the icon written into its record by trellin-record. When <target> is the linked executable
# itself, its record is written in place after each link; any other app is a copy of it, so an
# app costs a file copy, not a link. The remote-access host is the host of the document's first
# url, unless HOST names it (for test documents that are broken on purpose).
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
    # Every value enters the shell document as data, escaped for its JSON strings.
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

    # The icon files (icon-32.rgba, icon-64.rgba, icon-128.rgba, tray-icon.png) are the build's.
    set(record_inputs "${gen}/app.json" "${gen}/shell.json" ${TRELLIN_EMBEDDED_ICONS})
    set(record_options --document "${gen}/app.json" --shell-document "${gen}/shell.json"
                       --app-id "${ARG_APP_ID}" --icons "${PROJECT_BINARY_DIR}")
    if(TARGET ${target})
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND trellin-record write "$<TARGET_FILE:${target}>" "$<TARGET_FILE:${target}>" ${record_options}
            COMMENT "Writing the record of ${target}")
        # A changed document or icon links again, and so writes the record again.
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${record_inputs})
        add_dependencies(${target} trellin-record trellin-record-icons)
    else()
        set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}")
        add_custom_command(OUTPUT "${output}"
            COMMAND trellin-record write "$<TARGET_FILE:trellin>" "${output}" ${record_options}
            DEPENDS trellin trellin-record ${record_inputs}
            COMMENT "Writing ${target}: the executable with its own record")
        add_custom_target(${target} ALL DEPENDS "${output}")
        add_dependencies(${target} trellin-record-icons)
        set_target_properties(${target} PROPERTIES TRELLIN_EXECUTABLE "${output}")
    endif()
    set_target_properties(${target} PROPERTIES TRELLIN_HOST "${host}")
endfunction()
