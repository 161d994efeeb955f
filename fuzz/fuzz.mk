# `make fuzz`: configures the libFuzzer build (clang-16, -DTRELLIN_FUZZ=ON) in $(FUZZ_BUILD),
# builds the targets that fuzz/CMakeLists.txt defines from the same layer libraries as every
# other build, and gives each FUZZ_TIME seconds (or FUZZ_RUNS executions) in turn, starting from
# its committed seeds; what a run learns is kept in $(FUZZ_BUILD)/corpus.
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 60
FUZZ_RUNS ?= -1
FUZZ_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: build run

# The compiler is chosen once, when the build directory is made.
$(FUZZ_BUILD)/CMakeCache.txt:
	CC=clang-16 CXX=clang++-16 cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTRELLIN_FUZZ=ON

build: $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) --target fuzz-targets -j $(JOBS)

# The runtime would look for a symbolizer named plainly, which may be another version's or none.
run: export ASAN_SYMBOLIZER_PATH := /usr/lib/llvm-16/bin/llvm-symbolizer
run: build
	@targets=$$(cat $(FUZZ_BUILD)/fuzz-targets.txt) && [ -n "$$targets" ] || { echo "no fuzz targets" >&2; exit 1; }; \
	for t in $$targets; do \
	    mkdir -p $(FUZZ_BUILD)/corpus/$$t; \
	    echo "== $$t"; \
	    $(FUZZ_BUILD)/$$t $(FUZZ_BUILD)/corpus/$$t fuzz/corpus/$$t -max_total_time=$(FUZZ_TIME) -runs=$(FUZZ_RUNS) \
	        -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/$$t- $(FUZZ_FLAGS) || exit 1; \
	done
