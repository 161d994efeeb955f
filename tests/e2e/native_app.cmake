# The app as a native one: links, files and pages from its command line, also handed to the
# running app; the count on the dock; notifications withdrawn when the window gains the focus.
trellin_e2e_app(native native.json)
trellin_e2e_test(test_native_app.py)
