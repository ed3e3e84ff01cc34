# Varnock build. `make` builds the optimised engine at build/release/varnock (copied to
# ./varnock, or to the path EXE=<path> gives); `make test` builds and runs every test;
# BUILD=asan|tsan|debug picks other flavours. CXX=g++ or CXX=clang++ picks the compiler.
# `make release` builds every shipped target into dist/; `make test-cross` tests the
# Windows and ARM builds under Wine and qemu-user (see "Cross builds" below).

CXX      ?= g++
BUILD    ?= release
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)

# --- Cross builds -------------------------------------------------------------------------
# CXX names a cross compiler, e.g. x86_64-w64-mingw32-g++-posix (Windows, POSIX threads) or
# aarch64-linux-gnu-g++. The target the compiler builds for decides the rest:
#   EXESUFFIX  the executable's suffix (.exe for Windows, found from the compiler);
#   STATIC=1   links statically: one file that needs no library beside it (Windows always);
#   RUNNER     what runs a target program here, for the profile's training run (RUNNER=wine,
#              RUNNER=qemu-aarch64); a cross build without it is built without a profile,
#              and says so.
# A build for another target goes to build/<flavour>-<target>, e.g.
# build/release-aarch64-linux-gnu, and is copied to ./varnock-<target><suffix> (or EXE).
TARGET_MACHINE := $(shell $(CXX) -dumpmachine 2>/dev/null)
HOST_ARCH      := $(shell uname -m 2>/dev/null)
ifneq ($(findstring mingw,$(TARGET_MACHINE))$(findstring windows,$(TARGET_MACHINE)),)
  TARGET_WINDOWS = yes
  EXESUFFIX ?= .exe
  STATIC    ?= 1
  CROSS      = yes
else ifeq ($(findstring $(HOST_ARCH),$(TARGET_MACHINE)),)
  CROSS      = yes
endif
EXESUFFIX ?=
STATIC    ?=
RUNNER    ?=
# MARCH=<level> builds for that x86-64 level or processor (e.g. MARCH=x86-64-v3: AVX2, BMI2
# and POPCNT compiled in) instead of any x86-64; PEXT=1 indexes the sliding attacks with
# the BMI2 PEXT instruction instead of magic multiplication (needs BMI2: MARCH=x86-64-v3).
MARCH     ?=
PEXT      ?=

COMMON   = -std=c++17 -Wall -Wextra -Wshadow -pthread -Isrc -MMD -MP
ifeq ($(BUILD),release)
  # Not position independent: the evaluation, move generation and search index dozens of
  # global tables, which a fixed address reaches in the instruction itself instead of through
  # a register loaded (and often spilled and reloaded) for each table: about 8% fewer
  # instructions per node.
  FLAGS  = -O3 -DNDEBUG -fno-strict-aliasing -fno-pie
  LINK   = -no-pie
else ifeq ($(BUILD),debug)
  FLAGS  = -O0 -g
else ifeq ($(BUILD),asan)
  FLAGS  = -O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined
else ifeq ($(BUILD),tsan)
  FLAGS  = -O1 -g -fno-omit-frame-pointer -fsanitize=thread
else ifeq ($(BUILD),stats)
  # The release build with the thread counters of threadstats.h, printed at exit.
  FLAGS  = -O3 -DNDEBUG -fno-strict-aliasing -DTHREAD_STATS
else
  $(error unknown BUILD '$(BUILD)': use release, debug, asan, tsan or stats)
endif

# Where `make engine` puts a copy of the binary: ./varnock for the release build unless EXE
# says otherwise (testing frameworks build with EXE=<their path>); the other flavours only
# when EXE is given.
ifeq ($(BUILD),release)
  ifdef CROSS
    EXE  ?= varnock-$(TARGET_MACHINE)$(EXESUFFIX)
  else
    EXE  ?= varnock$(EXESUFFIX)
  endif
endif
BIN      = varnock$(EXESUFFIX)

OUT      = build/$(BUILD)

# Release optimisation, OPT=pgo|lto|plain. pgo (the default): link-time optimisation and a
# profile from a training run of `bench`; lto: without the profile; plain: neither (quicker
# builds, and the baseline of `make build-compare`). The binary stays one portable x86-64
# program: POPCNT is chosen at run time. Builds other than the default go to
# build/release-<OPT>. When the profile cannot be made (say clang++ without llvm-profdata),
# the build goes on without it; when the compiler cannot link LTO objects, without LTO.
OPT      ?= pgo
ifeq ($(BUILD),release)
  ifeq ($(filter pgo lto plain,$(OPT)),)
    $(error unknown OPT '$(OPT)': use pgo, lto or plain)
  endif
  ifneq ($(OPT),pgo)
    OUT  = build/release-$(OPT)
  endif
  IS_CLANG := $(shell $(CXX) --version 2>/dev/null | grep -q clang && echo yes)
  ifneq ($(IS_CLANG),yes)
    # No copies of a function specialised for constant arguments: gcc would keep two
    # quiescence searches, both hot, and with them the search's hot code no longer fits a
    # 32 KB instruction cache (cachegrind: 43% fewer instruction-cache misses, the same
    # instructions).
    FLAGS += -fno-ipa-cp-clone
  endif
  ifneq ($(OPT),plain)
    ifeq ($(IS_CLANG),yes)
      # clang links LTO objects through a linker plugin (or lld) that may be missing.
      LTO_OK := $(shell t=$$(mktemp) && echo 'int main() { return 0; }' | \
                  $(CXX) -x c++ -flto -o $$t - >/dev/null 2>&1 && echo yes; rm -f $$t)
      FLAGS += $(if $(LTO_OK),-flto)
    else
      FLAGS += -flto=auto
    endif
  endif
  ifeq ($(OPT)$(IS_CLANG),pgo)
    # gcc's inlining limits, raised for the profiled build (the instrumented build gets them
    # too, so the profile matches): bench about 2-5% faster, the binary 5% larger.
    FLAGS += --param max-inline-insns-single=400 --param max-inline-insns-auto=60 \
             --param inline-unit-growth=100
  endif
  ifeq ($(OPT),pgo)
    PGO_DIR   = $(OUT)/pgo
    # The flags the optimised objects get from the profile step: empty when it failed.
    PGO_FLAGS = $(PGO_DIR)/use-flags
  endif
endif

ifdef CROSS
  OUT   := $(OUT)-$(TARGET_MACHINE)
endif
# Static linking; Windows programs also reserve the 8 MB stack Linux gives the main thread
# (the reserve of the main thread and of every thread made without a size of its own).
WIN_STACK = -Wl,--stack,8388608
LINK     += $(if $(filter 1 yes,$(STATIC)),-static) $(if $(TARGET_WINDOWS),$(WIN_STACK))

FLAGS    += $(if $(MARCH),-march=$(MARCH)) $(if $(filter 1 yes,$(PEXT)),-DUSE_PEXT)

SRCS     = $(wildcard src/*.cpp)
OBJS     = $(patsubst src/%.cpp,$(OUT)/obj/%.o,$(SRCS))
LIBOBJS  = $(filter-out $(OUT)/obj/main.o,$(OBJS))
TSRCS    = $(wildcard tests/unit/*.cpp)
TOBJS    = $(patsubst tests/unit/%.cpp,$(OUT)/tobj/%.o,$(TSRCS))
BSRCS    = $(wildcard tests/bench/*.cpp)

.PHONY: FORCE games all engine unit run test test-fast test-slow test-tsan bench build-compare thread-bench first-info-bench perft-bench eval-bench clean asan tsan match-threads split-bench split-depth-bench oversubscription-bench

all: engine

# Copied through a temporary name, so a copy that is running keeps its file.
engine: $(OUT)/$(BIN)
ifneq ($(EXE),)
	@mkdir -p "$(dir $(EXE))"
	@cp -f $(OUT)/$(BIN) "$(EXE).tmp" && mv -f "$(EXE).tmp" "$(EXE)"
endif

$(OUT)/$(BIN): $(OBJS)
	$(CXX) $(COMMON) $(FLAGS) $(LINK) -o $@ $^

# The compiler and flags the objects of $(OUT) were built with; rewritten (and so rebuilding
# everything) only when they change, e.g. when a build with CXX=clang++ follows one with g++.
BUILD_ID = $(CXX) $(COMMON) $(FLAGS) $(LINK) $(if $(PGO_FLAGS),$(PGO_GEN) $(PGO_USE))
$(OUT)/flags.txt: FORCE
	@mkdir -p $(dir $@)
	@echo '$(BUILD_ID)' | cmp -s - $@ || echo '$(BUILD_ID)' > $@

$(OUT)/obj/%.o: src/%.cpp $(OUT)/flags.txt $(PGO_FLAGS)
	@mkdir -p $(dir $@)
	$(CXX) $(COMMON) $(FLAGS) $(if $(PGO_FLAGS),$$(cat $(PGO_FLAGS))) -c -o $@ $<

ifdef PGO_FLAGS
# Profile-guided build: an instrumented engine (without LTO, the profile does not depend on
# it) runs the training, then the optimised objects are compiled with the profile.
PGO_OBJS = $(patsubst src/%.cpp,$(PGO_DIR)/obj/%.o,$(SRCS))
PGO_BASE = $(filter-out -flto%,$(FLAGS))
ifeq ($(IS_CLANG),yes)
  PGO_GEN = -fprofile-generate
  PGO_USE = -fprofile-use=$(abspath $(PGO_DIR))/varnock.profdata
  # The profile tool of the compiler's own version (its raw format changes between versions);
  # LLVM_PROFDATA=<path> names another.
  LLVM_PROFDATA ?= $$(command -v llvm-profdata-$$($(CXX) -dumpversion | cut -d. -f1) || \
                     command -v "$$($(CXX) -print-prog-name=llvm-profdata)")
  PGO_MERGE = pd=$(LLVM_PROFDATA); [ -n "$$pd" ] && \
    "$$pd" merge -o $(PGO_DIR)/varnock.profdata $(PGO_DIR)/*.profraw
else
  # gcc names the counts of file-local functions after the object, and looks for them beside
  # it: the instrumented object takes the optimised object's name and writes its counts there.
  PGO_GEN = -fprofile-generate
  PGO_NAME = -dumpdir $(OUT)/obj/ -dumpbase $*
  # Code the training does not run (the split-point search, Chess960) is optimised as
  # without a profile, not for size.
  PGO_USE = -fprofile-use -fprofile-partial-training
  PGO_MERGE = true
endif

$(PGO_DIR)/obj/%.o: src/%.cpp $(OUT)/flags.txt
	@mkdir -p $(dir $@) $(OUT)/obj
	$(CXX) $(COMMON) $(PGO_BASE) $(PGO_GEN) $(PGO_NAME) -c -o $@ $<

$(PGO_DIR)/$(BIN): $(PGO_OBJS)
	$(CXX) $(COMMON) $(PGO_BASE) $(PGO_GEN) $(LINK) -o $@ $^

# Counts from an earlier run would add up with the new ones: they are removed first. A cross
# build trains under RUNNER; without one it cannot run the target's program at all.
$(PGO_FLAGS): $(SRCS) $(wildcard src/*.h) $(OUT)/flags.txt
	@mkdir -p $(PGO_DIR) && rm -f $(PGO_DIR)/*.profraw $(PGO_DIR)/varnock.profdata $(PGO_DIR)/obj/*.gcda $(OUT)/obj/*.gcda
	@if [ -n "$(CROSS)" ] && [ -z "$(RUNNER)" ]; then \
	  echo "varnock: no profile for $(TARGET_MACHINE): a cross build runs its training only under RUNNER=<emulator>; building without a profile" >&2; \
	  : > $@; \
	elif $(MAKE) --no-print-directory $(PGO_DIR)/$(BIN) && \
	    LLVM_PROFILE_FILE=$(PGO_DIR)/varnock-%p.profraw $(RUNNER) $(PGO_DIR)/$(BIN) bench \
	      </dev/null >$(PGO_DIR)/training.log 2>&1 && \
	    { $(PGO_MERGE); } >>$(PGO_DIR)/training.log 2>&1; then \
	  echo '$(PGO_USE)' > $@; \
	  $(if $(CROSS),echo "varnock: profile for $(TARGET_MACHINE) trained under $(RUNNER)" >&2;) \
	else \
	  echo "varnock: the profile step failed (see $(PGO_DIR)/training.log); building without a profile" >&2; \
	  : > $@; \
	fi
endif

$(OUT)/tobj/%.o: tests/unit/%.cpp $(OUT)/flags.txt
	@mkdir -p $(dir $@)
	$(CXX) $(COMMON) $(FLAGS) -Itests/unit -c -o $@ $<

unit: $(OUT)/unit_tests

$(OUT)/unit_tests: $(LIBOBJS) $(TOBJS)
	$(CXX) $(COMMON) $(FLAGS) $(LINK) -o $@ $^ -lgtest -lgtest_main

# Builds, then starts the UCI console.
run: engine
	$(RUNNER) $(OUT)/$(BIN)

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
	$(RUNNER) $(OUT)/$(BIN) bench

# Speed of the parallel search: bench at 1, 2, 4 and 8 threads, time to depth at 1 and 4.
thread-bench: engine
	python3 tests/bench/thread_scaling.py $(CURDIR)/$(OUT)/varnock

# Time from "go" to the first "info depth 1" on a warm engine, over Hash sizes and thread
# counts (up to 4 GB of table: it needs the memory).
first-info-bench: engine
	python3 tests/bench/first_info.py $(CURDIR)/$(OUT)/varnock

# What LTO and PGO buy: this tree built with OPT=plain, lto and pgo, bench run alternately
# (RUNS rounds, at least 5; CPU=<list> pins the runs with taskset); median speeds and ratios.
build-compare:
	python3 tests/bench/build_compare.py $(if $(RUNS),--runs $(RUNS)) $(if $(CPU),--cpu $(CPU))

# The parallel search as a user's machine sees it: ten middlegames to depth 16, the engine
# pinned to 4 and to 8 CPUs with the thread settings of such a machine, speed and time to
# depth relative to one thread; five rounds. SPLIT_BINS adds builds to compare (A B A B).
SPLIT_CPUS ?= 0-7
split-bench: engine
	python3 tests/bench/split_bench.py --cpus $(SPLIT_CPUS) $(CURDIR)/$(OUT)/varnock $(SPLIT_BINS)

# Minimum Split Depth 4 against 7 on this machine: the engine on every CPU it may use (or
# SPLIT_DEPTH_CPUS=<list>) with as many threads, the two settings in turns (five rounds of
# the ten middlegames to depth 16), after one-thread runs for the speed-ups; a few minutes
# with eight CPUs.
SPLIT_DEPTH_CPUS ?=
split-depth-bench: engine
	python3 tests/bench/split_bench.py --split-depths 4,7 \
	  $(if $(SPLIT_DEPTH_CPUS),--cpus $(SPLIT_DEPTH_CPUS)) $(CURDIR)/$(OUT)/varnock

# 15 threads on 3 CPUs against 3 threads there: the cost of more threads than processors.
oversubscription-bench: engine
	python3 tests/bench/split_bench.py --no-single --cpus $(SPLIT_CPUS) --threads 3,3x15 \
	  --depth 14 $(CURDIR)/$(OUT)/varnock $(SPLIT_BINS)

# Self-play of four threads against one at 10 s + 0.1 s: 100 games, as many at once as
# MATCH_CPUS holds (each four-thread engine on 4 CPUs of its own, its opponent on 1).
MATCH_CPUS ?= 0-14
match-threads: engine
	python3 tests/bench/match.py --a $(CURDIR)/$(OUT)/varnock --games 100 --tc 10+0.1 \
	  --margin 100 --a-options "Threads=4,Minimum Split Depth=4" --a-cpus 4 \
	  --b-options "Threads=1" --b-cpus 1 --cpus $(MATCH_CPUS)

# Move generator and make/unmake speed: start position perft 6 and the deepest depth of
# every standard perft position, single-threaded, with nodes per second.
$(OUT)/perft_bench: tests/bench/perft_bench.cpp $(LIBOBJS)
	$(CXX) $(COMMON) $(FLAGS) $(LINK) -o $@ $^

perft-bench: $(OUT)/perft_bench
	./$(OUT)/perft_bench tests/data/perft-standard.epd

# Static evaluation speed (Google Benchmark): evaluations per second, heap allocations.
eval-bench: $(OUT)/eval_bench
	./$(OUT)/eval_bench

$(OUT)/eval_bench: tests/bench/eval_bench.cpp $(LIBOBJS)
	$(CXX) $(COMMON) $(FLAGS) $(LINK) -o $@ $^ -lbenchmark

clean:
	rm -rf build dist varnock varnock.exe varnock-*

# --- Release and the cross tests ----------------------------------------------------------
# `make release` builds every shipped target (tools/release.py: linux-x86-64,
# windows-x86-64, linux-aarch64), each statically linked with its own profile, into dist/
# as varnock-<VERSION>-<target>[.exe] with a SHA-256 list, and runs each artifact's bench
# (natively, under Wine, under qemu-user): it fails unless every one searches the node count
# of tests/bench.txt and runs a four-thread search; dist/ changes only for a complete set
# that passed. `make test-cross` builds the Windows and ARM targets the same way and
# runs bench and the protocol suite against each under its emulator (VARNOCK_RUNNER).
# WIN_CXX, ARM_CXX, WIN_RUNNER and ARM_RUNNER name other compilers and emulators;
# WIN_TESTS and ARM_TESTS (comma-separated patterns, e.g. 'test_uci.py,test_time.py') run
# only some protocol test files against that target.
VERSION     ?= $(shell date -u +%Y%m%d)-$(shell git rev-parse --short HEAD 2>/dev/null || echo local)
WIN_CXX     ?= x86_64-w64-mingw32-g++-posix
ARM_CXX     ?= aarch64-linux-gnu-g++
WIN_RUNNER  ?= wine
ARM_RUNNER  ?= qemu-aarch64
WIN_TESTS   ?= test_*.py
ARM_TESTS   ?= test_*.py
RELEASE_ENV  = WIN_CXX="$(WIN_CXX)" ARM_CXX="$(ARM_CXX)" WIN_RUNNER="$(WIN_RUNNER)" \
               ARM_RUNNER="$(ARM_RUNNER)" WIN_TESTS="$(WIN_TESTS)" ARM_TESTS="$(ARM_TESTS)" \
               JOBS=$(JOBS)
.PHONY: release test-cross
release:
	$(RELEASE_ENV) python3 tools/release.py --version "$(VERSION)" --dist dist
test-cross:
	$(RELEASE_ENV) python3 tools/release.py --targets windows-x86-64,linux-aarch64 --protocol

# --- WebAssembly (Emscripten) ----------------------------------------------------------------
# `make wasm` builds the engine for browsers and Node into build/wasm/: varnock.js (threads:
# WebAssembly threads, so a page needs the COOP and COEP headers) and varnock-single.js (one
# thread, for pages without SharedArrayBuffer), each with its .wasm beside it. Each script is
# a Web Worker speaking UCI one line per message, and under Node a console engine
# (node build/wasm/varnock.js). wasm/pre.js is the JavaScript around the engine. EMXX names
# another em++; Debian's needs its JavaScript parser from /usr/share/nodejs when the node on
# the PATH is not Debian's.
EMXX        ?= em++
# WASM_OUT and WASM_OBJ put the files and the objects elsewhere; WASM_OPT replaces the
# optimisation flags, WASM_EXTRA adds flags (both for measuring what a flag buys).
WASM_OUT    ?= build/wasm
WASM_OBJ    ?= build/wasm-obj
WASM_OPT    ?= -O3 -flto
WASM_EXTRA  ?=
WASM_NODE_PATH = $(if $(wildcard /usr/share/nodejs/acorn),NODE_PATH=/usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH)))
WASM_FLAGS   = -std=c++17 -Wall -Wextra -Wshadow -Isrc -MMD -MP -DNDEBUG -fno-strict-aliasing $(WASM_OPT) $(WASM_EXTRA)
# Memory grows as Hash asks, up to the 4 GB that 32-bit WebAssembly addresses; the runtime
# ends with main, so that Node's process ends after "quit" or the end of the input.
WASM_LINK    = $(WASM_OPT) $(WASM_EXTRA) -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sMAXIMUM_MEMORY=4GB \
               -sEXIT_RUNTIME=1 -sENVIRONMENT=web,worker,node --pre-js wasm/pre.js -lnodefs.js \
               -sEXPORTED_FUNCTIONS=_main,_malloc,_free,_varnock_push_input,_varnock_end_input
# Threads: main runs in a worker of its own, so the page's worker (or Node's main thread)
# stays free to carry the input and output. Workers for main and for the threads that the
# default of Threads uses (one per processor) are made before main starts; more are made
# when Threads first asks for them.
WASM_THREADS = -pthread
WASM_THREADS_LINK = -sPROXY_TO_PTHREAD=1 -sPTHREAD_POOL_SIZE=Module.varnockPoolSize
# One thread: the waits for input hand the event loop its turn through Asyncify. No call
# through a pointer leads to them (the search's calls through pointers, at split points,
# need a second thread), so only the direct callers are rewritten: the search runs as
# fast as the threaded build's instead of 8% slower.
WASM_SINGLE_LINK = -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=262144 -sASYNCIFY_IGNORE_INDIRECT=1
WASM_T_OBJS  = $(patsubst src/%.cpp,$(WASM_OBJ)/threads/%.o,$(SRCS))
WASM_S_OBJS  = $(patsubst src/%.cpp,$(WASM_OBJ)/single/%.o,$(SRCS))
# The package: its description (the version is the release's, as npm wants it), README and
# the licence.
WASM_PACKAGE = $(WASM_OUT)/package.json $(WASM_OUT)/README.md $(WASM_OUT)/LICENSE
.PHONY: wasm
wasm: $(WASM_OUT)/varnock.js $(WASM_OUT)/varnock-single.js $(WASM_PACKAGE)

# As flags.txt does for the native objects: new flags rebuild the objects.
WASM_ID = $(EMXX) $(WASM_FLAGS) $(WASM_THREADS) $(WASM_LINK) $(WASM_THREADS_LINK) $(WASM_SINGLE_LINK)
$(WASM_OBJ)/flags.txt: FORCE
	@mkdir -p $(dir $@)
	@echo '$(WASM_ID)' | cmp -s - $@ || echo '$(WASM_ID)' > $@
$(WASM_OBJ)/threads/%.o: src/%.cpp $(WASM_OBJ)/flags.txt
	@mkdir -p $(dir $@)
	$(WASM_NODE_PATH) $(EMXX) $(WASM_FLAGS) $(WASM_THREADS) -c -o $@ $<
$(WASM_OBJ)/single/%.o: src/%.cpp $(WASM_OBJ)/flags.txt
	@mkdir -p $(dir $@)
	$(WASM_NODE_PATH) $(EMXX) $(WASM_FLAGS) -c -o $@ $<
$(WASM_OUT)/varnock.js: $(WASM_T_OBJS) wasm/pre.js $(WASM_OBJ)/flags.txt
	@mkdir -p $(dir $@)
	$(WASM_NODE_PATH) $(EMXX) $(WASM_THREADS) $(WASM_LINK) $(WASM_THREADS_LINK) -o $@ $(WASM_T_OBJS)
$(WASM_OUT)/varnock-single.js: $(WASM_S_OBJS) wasm/pre.js $(WASM_OBJ)/flags.txt
	@mkdir -p $(dir $@)
	$(WASM_NODE_PATH) $(EMXX) $(WASM_LINK) $(WASM_SINGLE_LINK) -o $@ $(WASM_S_OBJS)
$(WASM_OUT)/package.json: wasm/package.json FORCE
	@mkdir -p $(dir $@)
	@sed 's/@VERSION@/0.0.0-$(VERSION)/' $< > $@.tmp && \
	  { cmp -s $@.tmp $@ && rm -f $@.tmp || mv -f $@.tmp $@; }
$(WASM_OUT)/README.md: wasm/README.md
	@mkdir -p $(dir $@) && cp $< $@
$(WASM_OUT)/LICENSE: LICENSE
	@mkdir -p $(dir $@) && cp $< $@

# `make wasm-measure`: both builds under Node against the native engine: bench run
# alternately (RUNS rounds; CPU=<list> pins every run), the time from "stop" to "bestmove"
# of an infinite search, and the start-up to "uciok" (then to "readyok" with 8 threads).
.PHONY: wasm-measure
WASM_PIN = $(if $(CPU),taskset -c $(CPU))
wasm-measure: engine wasm
	python3 tests/bench/bench_pair.py --runs $(RUNS) $(if $(CPU),--cpu $(CPU)) $(OUT)/$(BIN) \
	  "node $(WASM_OUT)/varnock-single.js" "node $(WASM_OUT)/varnock.js"
	$(WASM_PIN) python3 tests/bench/stop_latency.py --threads 1 $(OUT)/$(BIN)
	$(WASM_PIN) python3 tests/bench/stop_latency.py --runner node --threads 1 $(WASM_OUT)/varnock-single.js
	$(WASM_PIN) python3 tests/bench/stop_latency.py --runner node --threads 1,4 $(WASM_OUT)/varnock.js
	$(WASM_PIN) python3 tests/web/startup.py --runs $(RUNS) $(OUT)/$(BIN) \
	  "node $(WASM_OUT)/varnock-single.js" "node $(WASM_OUT)/varnock.js"

# `make test-web-node`: both builds as console engines under Node, bench and the protocol
# suite (WEB_TESTS: comma-separated patterns of tests/uci files, e.g. 'test_uci.py,test_t*';
# WEB_BUILDS=threads or single: one build only). `make test-web` runs it and the page's
# tests (test-web-page, where the tree has them) and adds up their counts.
WEB_TESTS  ?= test_*.py
WEB_BUILDS ?= threads,single
.PHONY: test-web test-web-node
test-web-node:
	$(MAKE) --no-print-directory -j$(JOBS) wasm
	python3 tests/web/run_node.py --builds "$(WEB_BUILDS)" --tests "$(WEB_TESTS)"
test-web:
	@bash tests/web/run_web.sh

# --- Speed comparisons (measurement only; no effect on the builds above) ---------------------
# `make bench-compare BASE=<commit>`: the working tree against BASE, bench run alternately
# A B A B (RUNS each, default 7; CPU=<list> pins them with taskset); fails when the two node
# counts differ (OTHER_TREE=1 reports them anyway, for a base whose search was different).
# `make perft-compare BASE=<commit>` does the same with the perft benchmark
# (PERFT_MAX=<leaves> keeps only the smaller depths), `make middlegame-compare BASE=<commit>`
# with the ten middlegames searched 5 s each over UCI (50 s a run: 7 runs each take 12
# minutes). All build the release flavour OPT (default pgo) where the tree offers it.
# `make profile` writes a callgrind profile of a short bench to build/callgrind.out and
# prints its top functions.
RUNS      ?= 7
CPU       ?=
PERFT_MAX ?= 0
PROFILE_DEPTH ?= 9
.PHONY: bench-compare perft-compare middlegame-compare profile
bench-compare:
	@test -n "$(BASE)" || { echo "usage: make bench-compare BASE=<commit>"; exit 2; }
	python3 tests/bench/compare.py $(BASE) --kind bench --runs $(RUNS) --cpu "$(CPU)" --opt $(OPT) \
	  $(if $(OTHER_TREE),--other-tree)
perft-compare:
	@test -n "$(BASE)" || { echo "usage: make perft-compare BASE=<commit>"; exit 2; }
	python3 tests/bench/compare.py $(BASE) --kind perft --runs $(RUNS) --cpu "$(CPU)" \
	  --opt $(OPT) --perft-max $(PERFT_MAX)
middlegame-compare:
	@test -n "$(BASE)" || { echo "usage: make middlegame-compare BASE=<commit>"; exit 2; }
	python3 tests/bench/compare.py $(BASE) --kind middlegames --runs $(RUNS) \
	  --cpu "$(CPU)" --opt $(OPT)
profile: engine
	valgrind --tool=callgrind --callgrind-out-file=build/callgrind.out \
	  ./varnock bench 128 1 $(PROFILE_DEPTH) 2>&1 | grep -E 'Nodes searched|Collected'
	callgrind_annotate --inclusive=no build/callgrind.out 2>/dev/null | head -40

# Fuzzing harnesses: make fuzz-fen, fuzz-move, fuzz-uci, fuzz-book.
include tests/fuzz/fuzz.mk
# Long sanitizer sessions: make soak, soak-tsan.
include tests/soak/soak.mk

-include $(OBJS:.o=.d) $(TOBJS:.o=.d) $(PGO_OBJS:.o=.d) $(WASM_T_OBJS:.o=.d) $(WASM_S_OBJS:.o=.d)

# --- The analysis page (web/) --------------------------------------------------------------
# `make web` serves it at http://127.0.0.1:8080/ (WEB_PORT=<port>) with the headers that make
# it cross-origin isolated, after installing its libraries (npm ci) and building the engine
# (make wasm; VARNOCK_WASM_DIR=<folder> serves a build from elsewhere instead).
# `make test-web-page`: the page's unit tests under Node and its browser tests in headless
# Chromium (CHROMIUM=<path>, else chromium on the PATH); screenshots in build/web-artifacts.
# `make web-measure`: start-up, stop-to-bestmove and threaded speed in Chromium (CPU=<list>).
WEB_PORT ?= 8080
WEB_WASM  = $(if $(VARNOCK_WASM_DIR),,wasm)
.PHONY: web test-web-page web-measure
node_modules/.package-lock.json: package.json package-lock.json
	npm ci --no-audit --no-fund
web: node_modules/.package-lock.json $(WEB_WASM)
	node web/serve.mjs --port $(WEB_PORT)
test-web-page: node_modules/.package-lock.json $(WEB_WASM)
	node web/test/run.mjs
web-measure: node_modules/.package-lock.json $(WEB_WASM)
	$(if $(CPU),taskset -c $(CPU)) node web/test/measure.mjs
