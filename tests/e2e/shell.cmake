# The main window, start-up and the script bridge.
trellin_e2e_app(main main.json)
trellin_e2e_app(shortcut shortcut.json)
trellin_e2e_app(bad_shortcut bad_shortcut.json)
trellin_e2e_app(bad_url_type bad_url_type.json)
trellin_e2e_app(no_windows no_windows.json HOST 127.0.0.1)
trellin_e2e_app(missing_url missing_url.json HOST 127.0.0.1)
trellin_e2e_app(no_product main.json SHELL_DOCUMENT "${CMAKE_CURRENT_SOURCE_DIR}/apps/shell_no_product.json")

trellin_e2e_test(test_startup.py)
trellin_e2e_test(test_main_window.py)
trellin_e2e_test(test_bridge.py)
