# Third-party web applications that scripts/install-deps installs (Debian's notebook server; the
# npm editor that test_page_keys.py serves), started by the tests themselves.
trellin_e2e_test(test_real_notebook.py TIMEOUT 600)
