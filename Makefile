# Varnock build. `make` builds the optimised engine at build/release/varnock (copied to
# ./varnock, or to the path EXE=<path> gives); `make test` builds and runs every test;
# BUILD=asan|tsan|debug picks other flavours. CXX=g++ or CXX=clang++ picks the compiler.

CXX      ?= g++
BUILD    ?= release
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)

COMMON   = -std=c++17 -Wall -Wextra -Wshadow -pthread -Isrc -MMD -MP
ifeq ($(BUILD),release)
  FLAGS  = -O3 -DNDEBUG -fno-strict-aliasing
else ifeq ($(BUILD),debug)
  FLAGS  = -O0 -g
else ifeq ($(BUILD),asan)
  FLAGS  = -O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined
else ifeq ($(BUILD),tsan)
  FLAGS  = -O1 -g -fno-omit-frame-pointer -fsanitize=thread
else
  $(error unknown BUILD '$(BUILD)': use release, debug, asan or tsan)
endif

# Where `make engine` puts a copy of the binary: ./varnock for the release build unless EXE
# says otherwise (testing frameworks build with EXE=<their path>); the other flavours only
# when EXE is given.
ifeq ($(BUILD),release)
  EXE    ?= varnock
endif

OUT      = build/$(BUILD)
SRCS     = $(wildcard src/*.cpp)
OBJS     = $(patsubst src/%.cpp,$(OUT)/obj/%.o,$(SRCS))
LIBOBJS  = $(filter-out $(OUT)/obj/main.o,$(OBJS))
TSRCS    = $(wildcard tests/unit/*.cpp)
TOBJS    = $(patsubst tests/unit/%.cpp,$(OUT)/tobj/%.o,$(TSRCS))
BSRCS    = $(wildcard tests/bench/*.cpp)

.PHONY: FORCE games all engine unit run test test-fast test-slow test-tsan bench thread-bench first-info-bench perft-bench eval-bench clean asan tsan

all: engine

# Copied through a temporary name, so a copy that is running keeps its file.
engine: $(OUT)/varnock
ifneq ($(EXE),)
	@mkdir -p "$(dir $(EXE))"
	@cp -f $(OUT)/varnock "$(EXE).tmp" && mv -f "$(EXE).tmp" "$(EXE)"
endif

$(OUT)/varnock: $(OBJS)
	$(CXX) $(COMMON) $(FLAGS) -o $@ $^

# The compiler and flags the objects of $(OUT) were built with; rewritten (and so rebuilding
# everything) only when they change, e.g. when a build with CXX=clang++ follows one with g++.
BUILD_ID = $(CXX) $(COMMON) $(FLAGS)
$(OUT)/flags.txt: FORCE
	@mkdir -p $(dir $@)
	@echo '$(BUILD_ID)' | cmp -s - $@ || echo '$(BUILD_ID)' > $@

$(OUT)/obj/%.o: src/%.cpp $(OUT)/flags.txt
	@mkdir -p $(dir $@)
	$(CXX) $(COMMON) $(FLAGS) -c -o $@ $<

$(OUT)/tobj/%.o: tests/unit/%.cpp $(OUT)/flags.txt
	@mkdir -p $(dir $@)
	$(CXX) $(COMMON) $(FLAGS) -Itests/unit -c -o $@ $<

unit: $(OUT)/unit_tests

$(OUT)/unit_tests: $(LIBOBJS) $(TOBJS)
	$(CXX) $(COMMON) $(FLAGS) -o $@ $^ -lgtest -lgtest_main

# Builds, then starts the UCI console.
run: engine
	$(OUT)/varnock

# Every test: unit and protocol tests on the release build, then again under
# address/undefined-behaviour sanitizers (lighter settings), ending with "N passed, M failed".
test:
	@bash tests/run_tests.sh

# Only the release build's tests (quick local loop).
test-fast:
	@TEST_SANITIZERS=0 bash tests/run_tests.sh

# Deep perft counts and other long checks.
test-slow:
	@TEST_SLOW=1 TEST_SANITIZERS=0 bash tests/run_tests.sh

# The thread tests under ThreadSanitizer, with smaller counts; tests/tsan.supp lists the
# only races allowed (the lock-free transposition and history tables).
TSAN_ENV = TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan.supp halt_on_error=1"
test-tsan:
	$(MAKE) BUILD=tsan engine unit
	$(TSAN_ENV) build/tsan/unit_tests --gtest_filter='Thread*'
	$(TSAN_ENV) TEST_LIGHT=1 VARNOCK_BIN=$(CURDIR)/build/tsan/varnock VARNOCK_FLAVOUR=tsan \
	  python3 -m unittest discover -s tests/uci -t tests/uci -p 'test_threads.py'

asan:
	$(MAKE) BUILD=asan engine unit
tsan:
	$(MAKE) BUILD=tsan engine unit

# Complete games between two engine processes under a GUI-kept clock (long variant).
games: engine
	python3 tests/uci/games.py 20 2000 20
	python3 tests/uci/games.py 4 200 10

bench: engine
	$(OUT)/varnock bench

# Speed of the parallel search: bench at 1, 2, 4 and 8 threads, time to depth at 1 and 4.
thread-bench: engine
	python3 tests/bench/thread_scaling.py $(CURDIR)/$(OUT)/varnock

# Time from "go" to the first "info depth 1" on a warm engine, over Hash sizes and thread
# counts (up to 4 GB of table: it needs the memory).
first-info-bench: engine
	python3 tests/bench/first_info.py $(CURDIR)/$(OUT)/varnock

# Move generator and make/unmake speed: start position perft 6 and the deepest depth of
# every standard perft position, single-threaded, with nodes per second.
$(OUT)/perft_bench: tests/bench/perft_bench.cpp $(LIBOBJS)
	$(CXX) $(COMMON) $(FLAGS) -o $@ $^

perft-bench: $(OUT)/perft_bench
	./$(OUT)/perft_bench tests/data/perft-standard.epd

# Static evaluation speed (Google Benchmark): evaluations per second, heap allocations.
eval-bench: $(OUT)/eval_bench
	./$(OUT)/eval_bench

$(OUT)/eval_bench: tests/bench/eval_bench.cpp $(LIBOBJS)
	$(CXX) $(COMMON) $(FLAGS) -o $@ $^ -lbenchmark

clean:
	rm -rf build varnock

# --- Speed comparisons (measurement only; no effect on the builds above) ---------------------
# `make bench-compare BASE=<commit>`: the working tree against BASE, bench run alternately
# A B A B (RUNS each, default 7; CPU=<list> pins them with taskset); fails when the two node
# counts differ. `make perft-compare BASE=<commit>` does the same with the perft benchmark
# (PERFT_MAX=<leaves> keeps only the smaller depths). `make profile` writes a callgrind profile
# of a short bench to build/callgrind.out and prints its top functions.
RUNS      ?= 7
CPU       ?=
PERFT_MAX ?= 0
PROFILE_DEPTH ?= 9
.PHONY: bench-compare perft-compare profile
bench-compare:
	@test -n "$(BASE)" || { echo "usage: make bench-compare BASE=<commit>"; exit 2; }
	python3 tests/bench/compare.py $(BASE) --kind bench --runs $(RUNS) --cpu "$(CPU)"
perft-compare:
	@test -n "$(BASE)" || { echo "usage: make perft-compare BASE=<commit>"; exit 2; }
	python3 tests/bench/compare.py $(BASE) --kind perft --runs $(RUNS) --cpu "$(CPU)" \
	  --perft-max $(PERFT_MAX)
profile: engine
	valgrind --tool=callgrind --callgrind-out-file=build/callgrind.out \
	  ./varnock bench 128 1 $(PROFILE_DEPTH) 2>&1 | grep -E 'Nodes searched|Collected'
	callgrind_annotate --inclusive=no build/callgrind.out 2>/dev/null | head -40

# Fuzzing harnesses: make fuzz-fen, fuzz-move, fuzz-uci, fuzz-book.
include tests/fuzz/fuzz.mk
# Long sanitizer sessions: make soak, soak-tsan.
include tests/soak/soak.mk

-include $(OBJS:.o=.d) $(TOBJS:.o=.d)
