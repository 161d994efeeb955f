# The two commands of the README: `make run` builds and starts Trellin, `make test` builds the
# sanitized test build and runs every test. Both install missing Debian packages first.
JOBS ?= $(shell nproc)
BUILD ?= build
TEST_BUILD ?= build-test
CMAKE_FLAGS ?=

.PHONY: run test build build-test deps package clean format fuzz

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELLIN_TESTS=OFF $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	    echo "make run: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); start Trellin from a desktop session" >&2; \
	    exit 1; \
	fi
	$(BUILD)/trellin

$(TEST_BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTRELLIN_SANITIZE=ON $(CMAKE_FLAGS)

build-test: deps $(TEST_BUILD)/CMakeCache.txt
	cmake --build $(TEST_BUILD) -j $(JOBS)

test: build-test
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

# Builds the fuzz targets with clang's libFuzzer into FUZZ_BUILD and runs each in turn, FUZZ_TIME
# seconds apiece (or FUZZ_RUNS executions); `make test` replays their corpora without clang.
fuzz:
	@scripts/install-deps fuzz
	$(MAKE) -f fuzz/fuzz.mk JOBS=$(JOBS) run

package: build
	cd $(BUILD) && cpack -G DEB

# Formats every C++ source of the tree in the house style (.clang-format); the test suite's
# `format` check fails on anything this would change.
format: deps
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
