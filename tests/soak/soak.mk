# soak.mk: long GUI-like sessions against one engine process (tests/soak/soak.py), included
# by the Makefile. `make soak` runs the address/undefined-behaviour sanitizer build with one
# and with eight threads; `make soak-tsan` runs the ThreadSanitizer build with eight.
# SOAK_SECONDS sets the length of each run, SOAK_SEED the script's seed. `make soak-ponder`
# plays pondering games (below).

SOAK_SECONDS ?= 300
SOAK_SEED    ?= 1
SOAK_ASAN_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
                UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 TEST_LIGHT=1
SOAK_TSAN_ENV = TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan.supp halt_on_error=1" TEST_LIGHT=1

.PHONY: soak soak-tsan

soak:
	$(MAKE) BUILD=asan engine
	$(SOAK_ASAN_ENV) python3 tests/soak/soak.py --bin build/asan/varnock --threads 1 \
	  --seconds $(SOAK_SECONDS) --seed $(SOAK_SEED)
	$(SOAK_ASAN_ENV) python3 tests/soak/soak.py --bin build/asan/varnock --threads 8 \
	  --seconds $(SOAK_SECONDS) --seed $$(( $(SOAK_SEED) + 1 ))

soak-tsan:
	$(MAKE) BUILD=tsan engine
	$(SOAK_TSAN_ENV) python3 tests/soak/soak.py --bin build/tsan/varnock --threads 8 \
	  --seconds $(SOAK_SECONDS) --seed $(SOAK_SEED)

# Pondering games between two engine processes of the sanitizer build (ponder, ponderhit,
# stop and a new search after a wrong guess), alternating 1 and 4 threads, every move and
# clock checked (tests/soak/ponder_games.py). SOAK_GAMES games, SOAK_PARALLEL at a time,
# SOAK_CLOCK = base+increment in milliseconds, run at nice SOAK_NICE.
SOAK_GAMES    ?= 200
SOAK_PARALLEL ?= 4
SOAK_CLOCK    ?= 3000+50
SOAK_NICE     ?= 0

.PHONY: soak-ponder
soak-ponder:
	$(MAKE) BUILD=asan engine
	$(SOAK_ASAN_ENV) nice -n $(SOAK_NICE) python3 tests/soak/ponder_games.py \
	  --bin build/asan/varnock --games $(SOAK_GAMES) --parallel $(SOAK_PARALLEL) --threads 1,4 \
	  --base $(word 1,$(subst +, ,$(SOAK_CLOCK))) --inc $(word 2,$(subst +, ,$(SOAK_CLOCK))) \
	  --seed $(SOAK_SEED)
