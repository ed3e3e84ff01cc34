# fuzz.mk: libFuzzer harnesses (clang, address and undefined-behaviour sanitizers), included
# by the Makefile. The engine sources are compiled again here, without main.cpp, into
# build/fuzz; the production flavours are untouched.
#
#   make fuzz-fen | fuzz-move | fuzz-uci | fuzz-book   [FUZZ_TIME=seconds] [FUZZ_JOBS=n]
#
# New inputs go to build/fuzz/corpus/<target> (seeded from tests/fuzz/corpus/<target>);
# FUZZ_JOBS > 1 runs parallel jobs that log to fuzz-<n>.log in the current directory;
# a crash, hang or failed check leaves its input in build/fuzz/artifacts/<target>/. Saved
# regressions in tests/fuzz/regressions/<target>/ are replayed by `make test`.

FUZZ_CXX   ?= clang++
FUZZ_OUT    = build/fuzz
FUZZ_TIME  ?= 60
FUZZ_JOBS  ?= 1
FUZZ_FLAGS  = -std=c++17 -O1 -g -fno-omit-frame-pointer -pthread -Isrc -MMD -MP \
              -fsanitize=address,undefined -fno-sanitize-recover=undefined
FUZZ_OBJS   = $(patsubst src/%.cpp,$(FUZZ_OUT)/obj/%.o,$(filter-out src/main.cpp,$(SRCS)))
FUZZ_NAMES  = fen move uci book

.PHONY: fuzz-build $(addprefix fuzz-,$(FUZZ_NAMES))
# Kept: the pattern chain would otherwise delete them as intermediates after each link.
.SECONDARY: $(FUZZ_OBJS)

$(FUZZ_OUT)/obj/%.o: src/%.cpp
	@mkdir -p $(dir $@)
	$(FUZZ_CXX) $(FUZZ_FLAGS) -fsanitize=fuzzer-no-link -c -o $@ $<

$(FUZZ_OUT)/fuzz_%: tests/fuzz/fuzz_%.cpp tests/fuzz/harness.h tests/fuzz/driver.h $(FUZZ_OBJS)
	$(FUZZ_CXX) $(FUZZ_FLAGS) -fsanitize=fuzzer -o $@ $< $(FUZZ_OBJS)

fuzz-build: $(addprefix $(FUZZ_OUT)/fuzz_,$(FUZZ_NAMES))

# Command scripts need room for several commands; the other inputs stay small.
FUZZ_MAXLEN_fen  = 512
FUZZ_MAXLEN_move = 1024
FUZZ_MAXLEN_uci  = 2048
FUZZ_MAXLEN_book = 4096

# Hangs count as faults: a single input may take at most FUZZ_TIMEOUT seconds.
FUZZ_TIMEOUT ?= 10
$(addprefix fuzz-,$(FUZZ_NAMES)): fuzz-%: $(FUZZ_OUT)/fuzz_%
	@mkdir -p $(FUZZ_OUT)/corpus/$* $(FUZZ_OUT)/artifacts/$* tests/fuzz/corpus/$*
	$< -max_total_time=$(FUZZ_TIME) -timeout=$(FUZZ_TIMEOUT) -rss_limit_mb=4096 \
	   $(if $(filter-out 1,$(FUZZ_JOBS)),-jobs=$(FUZZ_JOBS) -workers=$(FUZZ_JOBS)) -print_final_stats=1 \
	   -max_len=$(FUZZ_MAXLEN_$*) $(FUZZ_ARGS) \
	   $(if $(wildcard tests/fuzz/$*.dict),-dict=tests/fuzz/$*.dict) \
	   -artifact_prefix=$(FUZZ_OUT)/artifacts/$*/ \
	   $(FUZZ_OUT)/corpus/$* tests/fuzz/corpus/$*

-include $(FUZZ_OBJS:.o=.d)
