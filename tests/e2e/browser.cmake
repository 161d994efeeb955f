# What the window offers beyond the page scripts: find, history keys and buttons, unsaved work,
# the context menu, printing, notifications, permissions, sign-in popups and spelling.
trellin_e2e_test(test_find_in_page.py)
trellin_e2e_test(test_history_keys.py)
trellin_e2e_test(test_unsaved_work.py)
trellin_e2e_test(test_context_menu.py)
trellin_e2e_test(test_print.py)
trellin_e2e_test(test_notifications.py)
