# The data the app keeps: damaged files said out loud and kept aside, a mended cookie file.
trellin_e2e_test(test_damaged_files.py)
trellin_e2e_test(test_session_end.py)
# The site's cookies without an expiry, kept across restarts.
trellin_e2e_test(test_session_cookies.py)
