# The window-state store and the tray.
trellin_e2e_app(state state.json)

trellin_e2e_test(test_window_state.py)
trellin_e2e_test(test_window_state_readonly.py)
trellin_e2e_test(test_tray.py)
