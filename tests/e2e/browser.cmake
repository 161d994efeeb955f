# What the window offers beyond the page scripts: find, history keys and buttons, unsaved work,
# the context menu, printing, notifications, permissions, sign-in popups and spelling.
trellin_e2e_test(test_find_in_page.py)
trellin_e2e_test(test_history_keys.py)
trellin_e2e_test(test_unsaved_work.py)
# Unsaved work in a window of the app when the main window closes, under a window manager.
trellin_e2e_test(test_unsaved_across_windows.py)
trellin_e2e_test(test_context_menu.py)
trellin_e2e_test(test_print.py)
# A service worker's notifications are shown by the engine, which waits only 20 ms for the
# notification server's first answer and shows none for the rest of its life when that is late:
# on a machine loaded by other tests the fake server is often slower than that.
trellin_e2e_test(test_notifications.py ALONE)
# A build that lists a sign-in host of its own, gives the engine fake capture devices and accepts
# the tests' certificate for https://127.0.0.1.
trellin_e2e_app(pages scripts.json SHELL_DOCUMENT "${CMAKE_CURRENT_SOURCE_DIR}/apps/shell_pages.json")
trellin_e2e_test(test_permissions.py)
# The data directory an earlier build left (fixtures/old_data_home/, from make_old_data_fixture.py).
trellin_e2e_test(test_old_data_directory.py)
trellin_e2e_test(test_signin_popup.py)
trellin_e2e_test(test_spelling.py)
