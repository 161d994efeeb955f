# How the app draws without a GPU, and what a hidden window gives back.
trellin_e2e_test(test_memory.py)
