# The libFuzzer build: clang-16 with ASan and UBSan, separate from the g++ builds, into
# $(FUZZ_BUILD). `run` gives each target FUZZ_TIME seconds (or FUZZ_RUNS executions) in turn,
# starting from its committed seeds; what a run learns is kept in $(FUZZ_BUILD)/corpus.
CXX := clang++-16
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 60
FUZZ_RUNS ?= -1
FUZZ_FLAGS ?=
TARGETS := app_document invoke_args window_state free_name accelerator open_externally app_record

# libstdc++ 12 hides std::expected from clang, which does not define __cpp_concepts as 202002L.
CXXFLAGS := -std=c++2b -g -O1 -Isrc -DTRELLIN_VERSION=\"0\" -D__cpp_concepts=202002L -Wno-macro-redefined \
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer \
    $(shell pkg-config --cflags glib-2.0 simdjson)
LDFLAGS := -fsanitize=fuzzer,address,undefined
LIBS := $(shell pkg-config --libs glib-2.0 simdjson)

JSON := src/util/json.cpp src/util/json_reader.cpp src/util/utf8.cpp
SOURCES_app_document := src/app/app_document.cpp $(JSON)
SOURCES_invoke_args := src/app/invoke_args.cpp $(JSON)
SOURCES_window_state := src/app/window_state.cpp src/util/xdg.cpp src/util/utf8.cpp src/util/replace_file.cpp \
    fuzz/identity.cpp src/app/identity.cpp
SOURCES_free_name := src/util/free_name.cpp
SOURCES_accelerator := src/util/accelerator.cpp
SOURCES_open_externally := src/util/admission.cpp
SOURCES_app_record := src/util/app_record.cpp

objects = $(patsubst %.cpp,$(FUZZ_BUILD)/obj/%.o,fuzz/$(1)_fuzz.cpp $(SOURCES_$(1)))

.PHONY: build run
build: $(addprefix $(FUZZ_BUILD)/,$(TARGETS))

$(FUZZ_BUILD)/obj/%.o: %.cpp
	@mkdir -p $(dir $@)
	$(CXX) $(CXXFLAGS) -MMD -MP -c $< -o $@

define link_target
$(FUZZ_BUILD)/$(1): $(call objects,$(1))
	$(CXX) $(LDFLAGS) $$^ $(LIBS) -o $$@
endef
$(foreach t,$(TARGETS),$(eval $(call link_target,$(t))))

run: build
	@for t in $(TARGETS); do \
	    mkdir -p $(FUZZ_BUILD)/corpus/$$t; \
	    echo "== $$t"; \
	    $(FUZZ_BUILD)/$$t $(FUZZ_BUILD)/corpus/$$t fuzz/corpus/$$t -max_total_time=$(FUZZ_TIME) -runs=$(FUZZ_RUNS) \
	        -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/$$t- $(FUZZ_FLAGS) || exit 1; \
	done

-include $(shell find $(FUZZ_BUILD)/obj -name '*.d' 2>/dev/null)
