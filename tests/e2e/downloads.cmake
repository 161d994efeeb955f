# Native downloads: the two commands through the real bridge, and the engine's own downloads.
trellin_e2e_app(downloads main.json)
# The only difference from the main test app: a 2 s stall bound, set by this file's initialiser.
target_sources(trellin-e2e-downloads PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/downloads_stall_bound.cpp")

trellin_e2e_test(test_downloads.py TIMEOUT 400)
trellin_e2e_test(test_download_sources.py TIMEOUT 300)
trellin_e2e_test(test_download_session.py TIMEOUT 400)
trellin_e2e_test(test_download_notices.py)
