# A page that cannot be loaded: the app's error page and its retries, against a server that is
# down or closes every connection unanswered.
trellin_e2e_test(test_load_failure.py)
