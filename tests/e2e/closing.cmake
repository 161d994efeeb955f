# Closing and signals while both cores are kept busy by other processes.
trellin_e2e_test(test_closing_under_load.py TIMEOUT 900)
