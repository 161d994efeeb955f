# What trellin-make-app makes of a site's manifest: desktop actions, MIME types and package,
# start at login, the manifest read again by --refresh, and the make-app window showing it.
trellin_e2e_test(test_make_app_native.py)
