# Installs the app as a desktop application (executable, desktop entry, icons, AppStream
# metainfo), packages it as a Debian package with CPack, and builds make-app's shortcut check.
include(GNUInstallDirs)

set(TRELLIN_DISPLAY_NAME "${TRELLIN_PRODUCT_NAME}" CACHE STRING
    "Name of the app in the desktop's application menu")

# The product name and the identifier become file names, so they are held to the characters
# that a Debian package name and a desktop-file id allow.
if(NOT TRELLIN_PRODUCT_NAME MATCHES "^[A-Za-z0-9][A-Za-z0-9+.-]+$")
    message(FATAL_ERROR "TRELLIN_PRODUCT_NAME \"${TRELLIN_PRODUCT_NAME}\": use two or more letters, "
                        "digits, '+', '.' or '-', starting with a letter or digit")
endif()
if(NOT TRELLIN_APP_ID MATCHES "^[A-Za-z_][A-Za-z0-9_-]*(\\.[A-Za-z_][A-Za-z0-9_-]*)+$")
    message(FATAL_ERROR "TRELLIN_APP_ID \"${TRELLIN_APP_ID}\" is not a reverse-domain identifier "
                        "such as org.example.App")
endif()
if(TRELLIN_DISPLAY_NAME STREQUAL "" OR TRELLIN_DISPLAY_NAME MATCHES "[\n\r\t]")
    message(FATAL_ERROR "TRELLIN_DISPLAY_NAME must be one line of text")
endif()

# The executable and the package are named after the product: "Trellin" gives "trellin",
# "TrellinMyNotes" gives "trellin-my-notes".
trellin_executable_name(TRELLIN_EXECUTABLE_NAME "${TRELLIN_PRODUCT_NAME}")
set_target_properties(trellin PROPERTIES OUTPUT_NAME "${TRELLIN_EXECUTABLE_NAME}")

file(READ "${TRELLIN_APP_DOCUMENT}" trellin_document)
string(JSON trellin_site_url GET "${trellin_document}" windows 0 url)
trellin_url_host(trellin_site_host "${trellin_site_url}")

# --- desktop entry ---------------------------------------------------------------------------
# A desktop-file string value keeps backslashes only as escapes.
string(REPLACE "\\" "\\\\" TRELLIN_DESKTOP_NAME "${TRELLIN_DISPLAY_NAME}")
set(TRELLIN_DESKTOP_COMMENT "Opens ${trellin_site_host} in a window of its own")
# Exec names the installed executable by its full path, which is only known at install time
# (`cmake --install --prefix` may differ from the configured prefix), so it stays a placeholder.
set(TRELLIN_DESKTOP_EXEC "@TRELLIN_DESKTOP_EXEC@")
set(trellin_desktop_template "${CMAKE_BINARY_DIR}/desktop/${TRELLIN_APP_ID}.desktop.in")
set(trellin_desktop_entry "${CMAKE_BINARY_DIR}/desktop/${TRELLIN_APP_ID}.desktop")
configure_file("${PROJECT_SOURCE_DIR}/data/app.desktop.in" "${trellin_desktop_template}" @ONLY)

# --- AppStream metainfo --------------------------------------------------------------------------
function(trellin_xml_escape out_var text)
    string(REPLACE "&" "&amp;" text "${text}")
    string(REPLACE "<" "&lt;" text "${text}")
    string(REPLACE ">" "&gt;" text "${text}")
    string(REPLACE "\"" "&quot;" text "${text}")
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()
trellin_xml_escape(TRELLIN_XML_NAME "${TRELLIN_DISPLAY_NAME}")
trellin_xml_escape(TRELLIN_XML_HOST "${trellin_site_host}")
trellin_xml_escape(TRELLIN_XML_SUMMARY "${TRELLIN_DESKTOP_COMMENT}")
trellin_xml_escape(TRELLIN_XML_URL "${trellin_site_url}")
set(trellin_metainfo "${CMAKE_BINARY_DIR}/desktop/${TRELLIN_APP_ID}.metainfo.xml")
configure_file("${PROJECT_SOURCE_DIR}/data/app.metainfo.xml.in" "${trellin_metainfo}" @ONLY)

# --- icons, rendered from the embedded picture ---------------------------------------------
set(TRELLIN_ICON_SIZES 16 24 32 48 64 128 256 512)
set(trellin_icon_pngs "")
foreach(size IN LISTS TRELLIN_ICON_SIZES)
    set(png "${CMAKE_BINARY_DIR}/icons/${size}x${size}/apps/${TRELLIN_APP_ID}.png")
    add_custom_command(OUTPUT "${png}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/icons/${size}x${size}/apps"
        COMMAND trellin-icon-image png "${TRELLIN_ICON_RGBA}" ${size} "${png}"
        DEPENDS trellin-icon-image "${TRELLIN_ICON_RGBA}"
        COMMENT "Rendering the ${size}x${size} icon")
    list(APPEND trellin_icon_pngs "${png}")
endforeach()
add_custom_target(trellin-desktop-icons ALL DEPENDS ${trellin_icon_pngs})

# --- install rules -----------------------------------------------------------------------------
install(TARGETS trellin RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(CODE "
    set(trellin_desktop_template [==[${trellin_desktop_template}]==])
    set(trellin_desktop_entry [==[${trellin_desktop_entry}]==])
    set(trellin_executable [==[${CMAKE_INSTALL_BINDIR}/${TRELLIN_EXECUTABLE_NAME}]==])
")
install(CODE [==[
    # The Exec value is the installed executable's absolute path. A path with characters that
    # the desktop-entry command line treats specially is written in its quoted form, so that the
    # launcher runs exactly that file; field codes start with '%', so a literal one is doubled.
    if(IS_ABSOLUTE "${trellin_executable}")
        set(exec "${trellin_executable}")
    else()
        set(exec "${CMAKE_INSTALL_PREFIX}/${trellin_executable}")
    endif()
    if(exec MATCHES "[\n\r\t]")
        message(FATAL_ERROR "cannot write a desktop entry for an install path with a line break or tab: ${exec}")
    endif()
    if(NOT exec MATCHES "^[A-Za-z0-9/._+,:@=%-]+$")
        string(REPLACE "\\" "\\\\" exec "${exec}")
        string(REPLACE "\"" "\\\"" exec "${exec}")
        string(REPLACE "`" "\\`" exec "${exec}")
        string(REPLACE "$" "\\$" exec "${exec}")
        set(exec "\"${exec}\"")
    endif()
    string(REPLACE "%" "%%" exec "${exec}")
    string(REPLACE "\\" "\\\\" exec "${exec}")
    # Only the Exec lines of the entry and of its Show action are filled in: the other values are
    # final and may hold any text. Show starts the app, which brings a running one forward; Quit
    # asks a running one through its exported action.
    file(READ "${trellin_desktop_template}" entry)
    string(REPLACE "\nExec=@TRELLIN_DESKTOP_EXEC@\n" "\nExec=${exec}\n" entry "${entry}")
    file(WRITE "${trellin_desktop_entry}" "${entry}")
]==])
install(FILES "${trellin_desktop_entry}" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${trellin_metainfo}" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
foreach(size IN LISTS TRELLIN_ICON_SIZES)
    install(FILES "${CMAKE_BINARY_DIR}/icons/${size}x${size}/apps/${TRELLIN_APP_ID}.png"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()

# --- trellin-make-app: an app from this installed executable, with no compiler ----------------
# It copies the installed executable and writes the new app's record with trellin-record; the
# icon tools, the shortcut check (the app's own reader) and the templates go with it.
# An app that scripts/make-app builds from source installs only itself.
option(TRELLIN_INSTALL_MAKE_APP "Install trellin-make-app, its tools and templates with the executable" ON)
add_executable(trellin-check-shortcut "${PROJECT_SOURCE_DIR}/tools/check_shortcut.cpp")
target_link_libraries(trellin-check-shortcut PRIVATE trellin_util)
if(TRELLIN_INSTALL_MAKE_APP)
    set(TRELLIN_TOOLS_DIR "lib/trellin")
    install(TARGETS trellin-record trellin-icon-image trellin-make-icon trellin-check-shortcut
            RUNTIME DESTINATION "${TRELLIN_TOOLS_DIR}")
    install(PROGRAMS "${PROJECT_SOURCE_DIR}/scripts/trellin-make-app" DESTINATION "${CMAKE_INSTALL_BINDIR}")
    # The module that does its work, which it finds in ../lib/trellin; only the sources, never
    # the bytecode that running the tests leaves in the source tree.
    install(DIRECTORY "${PROJECT_SOURCE_DIR}/scripts/trellin_make_app" DESTINATION "${TRELLIN_TOOLS_DIR}"
            FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE)
    # Its window, for making an app without a terminal, and the menu entry that opens it (with
    # Trellin's own icon under the entry's name).
    install(FILES "${PROJECT_SOURCE_DIR}/scripts/trellin_make_app_window.py" DESTINATION "${TRELLIN_TOOLS_DIR}")
    install(FILES "${PROJECT_SOURCE_DIR}/data/org.trellin.MakeApp.desktop"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
    foreach(size IN LISTS TRELLIN_ICON_SIZES)
        install(FILES "${CMAKE_BINARY_DIR}/icons/${size}x${size}/apps/${TRELLIN_APP_ID}.png"
                DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
                RENAME org.trellin.MakeApp.png)
    endforeach()
    string(JOIN ", " trellin_icon_sizes_json ${TRELLIN_ICON_SIZES})
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/make-app.json" CONTENT [==[{
        "executable": "@TRELLIN_EXECUTABLE_NAME@",
        "version": "@PROJECT_VERSION@",
        "icon_sizes": [@trellin_icon_sizes_json@],
        "depends": "libglib2.0-bin, libcurl4"
    }
    ]==] @ONLY)
    install(FILES "${TRELLIN_APP_DOCUMENT}" DESTINATION "${CMAKE_INSTALL_DATADIR}/trellin" RENAME app.json)
    install(FILES "${CMAKE_BINARY_DIR}/make-app.json" "${PROJECT_SOURCE_DIR}/config/shell.json"
                  "${PROJECT_SOURCE_DIR}/data/app.desktop.in" "${PROJECT_SOURCE_DIR}/data/app.metainfo.xml.in"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/trellin")
endif()

# --- the Debian package: `make package`, or `cpack -G DEB` in the build directory ------------
# CPack writes these values into a CMake script of its own; verbatim, they stay data there
# whatever quotes, "${...}" or semicolons the display name holds.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME "${TRELLIN_EXECUTABLE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Trellin")
set(CPACK_PACKAGE_CONTACT "Trellin developers <trellin@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${TRELLIN_DISPLAY_NAME}: ${trellin_site_host} as a desktop application")
set(CPACK_PACKAGE_DESCRIPTION "Opens ${trellin_site_host} in a window of its own that remembers its
size and place, with a tray icon, page shortcuts and zoom, and downloads saved
straight to the download folder.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "web")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The tray library is loaded at run time, so the linker cannot see it; the app runs without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libayatana-appindicator3-1")
# gapplication, which the desktop entry's Quit action and a key bound to the toggle action run;
# libcurl, which URL downloads load at run time, out of the linker's sight; python3, which runs
# trellin-make-app, and GTK's Python bindings for its window.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libglib2.0-bin, libcurl4")
if(TRELLIN_INSTALL_MAKE_APP)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", python3, python3-gi, gir1.2-gtk-3.0")
    # An app made with trellin-make-app is a copy of the executable it was made from: after an
    # update the post-install step says how to bring those copies up to date.
    set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/data/deb/postinst")
endif()
include(CPack)
