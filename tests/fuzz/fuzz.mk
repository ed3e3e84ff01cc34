# fuzz.mk: libFuzzer harnesses (clang, address and undefined-behaviour sanitizers), included
# by the Makefile. The engine sources are compiled again here, without main.cpp, into
# build/fuzz; the production flavours are untouched.
#
#   make fuzz-fen | fuzz-move | fuzz-uci | fuzz-book   [FUZZ_TIME=seconds] [FUZZ_JOBS=n]
#   make fuzz-all [FUZZ_TIME=seconds] [FUZZ_CPUS=n]
#
# New inputs go to build/fuzz/corpus/<target> (seeded from tests/fuzz/corpus/<target>);
# FUZZ_JOBS > 1 runs parallel jobs that log to build/fuzz/logs/<target>/fuzz-<n>.log; a
# crash, hang or failed check leaves its input in build/fuzz/artifacts/<target>/. Saved
# regressions in tests/fuzz/regressions/<target>/ are replayed by `make test`.
#
# fuzz-speed compares inputs per second with a base commit (below).
#
# fuzz-all runs every target at once on FUZZ_CPUS processors (all of them by default),
# niced by FUZZ_NICE, and ends with a table per target: executions, inputs per second,
# coverage at the start and the end, findings (tests/fuzz/fuzz_all.py).

FUZZ_CXX   ?= clang++
FUZZ_OUT    = build/fuzz
FUZZ_TIME  ?= 60
FUZZ_JOBS  ?= 1
FUZZ_FLAGS  = -std=c++17 -O2 -g -fno-omit-frame-pointer -pthread -Isrc -MMD -MP \
              -fsanitize=address,undefined -fno-sanitize-recover=undefined
FUZZ_NAMES  = fen move uci book
FUZZ_SRCS   = $(filter-out src/main.cpp,$(SRCS))

# Two instrumentations of the same sources. The text targets (fen, book) trace every
# comparison, which steers them through the parsers. The play targets (move, uci) spend
# their time in move generation, evaluation and search, where tracing the comparisons of
# bitboards and scores cost more than half the run and steers nothing: there only the
# units that read outside text trace them. Edge coverage and the sanitizers are the same.
FUZZ_OBJS       = $(patsubst src/%.cpp,$(FUZZ_OUT)/obj/%.o,$(FUZZ_SRCS))
FUZZ_PLAY_OBJS  = $(patsubst src/%.cpp,$(FUZZ_OUT)/obj-play/%.o,$(FUZZ_SRCS))
FUZZ_TEXT_UNITS = uci ucioption move book benchmark misc timeman
FUZZ_OBJS_fen   = $(FUZZ_OBJS)
FUZZ_OBJS_book  = $(FUZZ_OBJS)
FUZZ_OBJS_move  = $(FUZZ_PLAY_OBJS)
FUZZ_OBJS_uci   = $(FUZZ_PLAY_OBJS)

.PHONY: fuzz-build fuzz-all $(addprefix fuzz-,$(FUZZ_NAMES))
# Kept: the pattern chain would otherwise delete them as intermediates after each link.
.SECONDARY: $(FUZZ_OBJS) $(FUZZ_PLAY_OBJS)

$(FUZZ_OUT)/obj/%.o: src/%.cpp
	@mkdir -p $(dir $@)
	$(FUZZ_CXX) $(FUZZ_FLAGS) -fsanitize=fuzzer-no-link -c -o $@ $<

$(FUZZ_OUT)/obj-play/%.o: src/%.cpp
	@mkdir -p $(dir $@)
	$(FUZZ_CXX) $(FUZZ_FLAGS) -fsanitize=fuzzer-no-link \
	  $(if $(filter $*,$(FUZZ_TEXT_UNITS)),,-fno-sanitize-coverage=trace-cmp) -c -o $@ $<

.SECONDEXPANSION:
$(FUZZ_OUT)/fuzz_%: tests/fuzz/fuzz_%.cpp tests/fuzz/harness.h tests/fuzz/driver.h $$(FUZZ_OBJS_$$*)
	$(FUZZ_CXX) $(FUZZ_FLAGS) -fsanitize=fuzzer -DFUZZ_DATA_DIR='"$(CURDIR)/tests/data"' \
	  -o $@ $< $(FUZZ_OBJS_$*)

fuzz-build: $(addprefix $(FUZZ_OUT)/fuzz_,$(FUZZ_NAMES))

# Command scripts need room for several commands; the other inputs stay small.
FUZZ_MAXLEN_fen  = 512
FUZZ_MAXLEN_move = 1024
FUZZ_MAXLEN_uci  = 2048
FUZZ_MAXLEN_book = 4096

# Hangs count as faults: a single input may take at most FUZZ_TIMEOUT seconds.
FUZZ_TIMEOUT ?= 10
# The libFuzzer command of one target, without the job count.
# Absolute paths: parallel jobs run in their log directory.
fuzz_command = $(CURDIR)/$(FUZZ_OUT)/fuzz_$(1) -max_total_time=$(FUZZ_TIME) \
   -timeout=$(FUZZ_TIMEOUT) -rss_limit_mb=4096 -print_final_stats=1 -max_len=$(FUZZ_MAXLEN_$(1)) \
   $(FUZZ_ARGS) $(if $(wildcard tests/fuzz/$(1).dict),-dict=$(CURDIR)/tests/fuzz/$(1).dict) \
   -artifact_prefix=$(CURDIR)/$(FUZZ_OUT)/artifacts/$(1)/ \
   $(CURDIR)/$(FUZZ_OUT)/corpus/$(1) $(CURDIR)/tests/fuzz/corpus/$(1)

# Parallel jobs write fuzz-<n>.log into the working directory: each target runs in its own
# log directory, so jobs of different targets cannot overwrite each other's logs.
$(addprefix fuzz-,$(FUZZ_NAMES)): fuzz-%: $(FUZZ_OUT)/fuzz_%
	@mkdir -p $(FUZZ_OUT)/corpus/$* $(FUZZ_OUT)/artifacts/$* $(FUZZ_OUT)/logs/$* tests/fuzz/corpus/$*
	$(if $(filter-out 1,$(FUZZ_JOBS)),cd $(FUZZ_OUT)/logs/$* && )$(call fuzz_command,$*) \
	   $(if $(filter-out 1,$(FUZZ_JOBS)),-jobs=$(FUZZ_JOBS) -workers=$(FUZZ_JOBS))

FUZZ_CPUS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_NICE ?= 19
fuzz-all: fuzz-build
	python3 tests/fuzz/fuzz_all.py --seconds $(FUZZ_TIME) --cpus $(FUZZ_CPUS) --nice $(FUZZ_NICE) \
	  --timeout $(FUZZ_TIMEOUT) $(foreach t,$(FUZZ_NAMES),--max-len $(t)=$(FUZZ_MAXLEN_$(t)))


# Speed of the targets against a base commit, alternating runs on one processor each
# (tests/fuzz/fuzz_speed.py): make fuzz-speed FUZZ_BASE=<rev> [FUZZ_RUNS=5] [FUZZ_TIME=20]
FUZZ_BASE          ?= HEAD~1
FUZZ_RUNS          ?= 5
FUZZ_SPEED_TARGETS ?= move,uci
.PHONY: fuzz-speed
fuzz-speed:
	python3 tests/fuzz/fuzz_speed.py --base $(FUZZ_BASE) --runs $(FUZZ_RUNS) --seconds $(FUZZ_TIME) \
	  --targets $(FUZZ_SPEED_TARGETS)

-include $(FUZZ_OBJS:.o=.d) $(FUZZ_PLAY_OBJS:.o=.d)
