# trellin-make-app against hostile sites on 127.0.0.1 and 127.0.0.2: a take-over of another site's
# app, servers that send a byte a second, huge pages, costly icons and names no file can hold.
trellin_e2e_test(test_make_app_hostile.py TIMEOUT 600)
