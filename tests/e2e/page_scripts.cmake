# The page scripts: toast, shortcuts and zoom, drag strip, link routing, site styles.
trellin_e2e_app(scripts scripts.json)
# Title bar hidden and page shortcuts disabled.
trellin_e2e_app(scripts_alt scripts_alt.json)

trellin_e2e_test(test_page_links.py)
trellin_e2e_test(test_page_toast.py)
trellin_e2e_test(test_page_drag.py)
trellin_e2e_test(test_page_style.py)
trellin_e2e_test(test_page_shortcuts.py TIMEOUT 600)
# The page's keys first: a local page and a real code editor from npm.
trellin_e2e_test(test_page_keys.py)
# Windows that pages open, and links whose answer decides between a page and a file.
trellin_e2e_test(test_page_windows.py)
