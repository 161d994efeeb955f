# Native downloads: the two commands through the real bridge, and the engine's own downloads.
# The only difference from the main test app: a stalled download fails after 2 s, not 60.
trellin_e2e_app(downloads main.json SHELL_DOCUMENT "${CMAKE_CURRENT_SOURCE_DIR}/apps/shell_downloads.json")

trellin_e2e_test(test_downloads.py TIMEOUT 400)
trellin_e2e_test(test_download_sources.py TIMEOUT 300)
trellin_e2e_test(test_download_session.py TIMEOUT 400)
trellin_e2e_test(test_download_notices.py)
trellin_e2e_test(test_download_credentials.py)
