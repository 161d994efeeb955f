# What a hostile site or a hostile data directory tries: SameSite on the app's own downloads, a
# full disk under links the page builds.
trellin_e2e_test(test_download_same_site.py)
trellin_e2e_test(test_full_disk_links.py)
