# Desktop integration: the install tree and package, the app's identity and single instance,
# recovery from web-process crashes, make-app and trellin-make-app.
trellin_e2e_app(desktop desktop.json)

trellin_e2e_test(test_install.py)
trellin_e2e_test(test_single_instance.py)
trellin_e2e_test(test_crash_recovery.py)
# make-app builds a whole app of its own in Release mode.
trellin_e2e_test(test_make_app.py TIMEOUT 2400)
# trellin-make-app from an install tree, with no compiler in reach.
trellin_e2e_test(test_make_app_installed.py)
# trellin-make-app's window, driven by key presses under Xvfb.
trellin_e2e_test(test_make_app_window.py)
# The module under trellin-make-app, its window and make-app: no build, no display; a server of
# its own on a free port of 127.0.0.1.
add_test(NAME unit.test_make_app_module COMMAND "${TRELLIN_PYTHON}" "${CMAKE_CURRENT_SOURCE_DIR}/test_make_app_module.py")
set_tests_properties(unit.test_make_app_module PROPERTIES
    LABELS unit
    TIMEOUT 60
    ENVIRONMENT "TRELLIN_SOURCE_DIR=${PROJECT_SOURCE_DIR};PYTHONDONTWRITEBYTECODE=1")
# The same apps on GDK's Wayland backend under a headless weston; the desktop's shortcut portal
# played by a fake one on a private session bus.
trellin_e2e_test(test_wayland.py)
trellin_e2e_test(test_shortcut_portal.py)
# The exported actions under Xvfb.
trellin_e2e_test(test_actions.py)
