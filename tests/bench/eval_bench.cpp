// eval_bench.cpp: speed of the static evaluation over the random test positions, with warm
// per-thread caches as in a search, in both bit-count builds. Also counts heap allocations
// made while evaluating, which must be none.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "bitboard.h"
#include "bitcount.h"
#include "evaluate.h"
#include "position.h"
#include "uci.h"
#include "ucioption.h"

namespace {

std::atomic<long> Allocations{0};

std::vector<Position>& positions() {
  static std::vector<Position> list;
  return list;
}

void load_positions() {
  std::ifstream in("tests/data/random-positions.jsonl");
  std::string line;
  while (std::getline(in, line)) {
    const size_t f = line.find("\"fen\":\"");
    if (f == std::string::npos) continue;
    const size_t start = f + 7, end = line.find('"', start);
    const bool chess960 = line.find("\"chess960\":true") != std::string::npos;
    positions().emplace_back(line.substr(start, end - start), chess960, 0);
  }
}

void evaluate_all(benchmark::State& state, bool hardware) {
  if (hardware && !CpuHasPOPCNT) {
    state.SkipWithError("no hardware POPCNT");
    return;
  }
  const std::vector<Position>& list = positions();
  Value margin;
  int sum           = 0;
  const long before = Allocations.load();
  for (auto _ : state)
    for (const Position& pos : list) sum += evaluate_with_popcount(pos, margin, hardware);
  benchmark::DoNotOptimize(sum);
  state.counters["allocations"] = double(Allocations.load() - before);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(list.size()));
}

void BM_EvaluateHardwareCount(benchmark::State& state) { evaluate_all(state, true); }
void BM_EvaluateSoftwareCount(benchmark::State& state) { evaluate_all(state, false); }

BENCHMARK(BM_EvaluateHardwareCount);
BENCHMARK(BM_EvaluateSoftwareCount);

} // namespace

// The replacements below pair malloc with free on purpose; GCC cannot see that the
// operator new they are matched with is this one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  Allocations++;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
  init_engine();
  load_positions();
  if (positions().empty()) {
    std::fprintf(stderr, "no positions: run from the project directory\n");
    return 1;
  }
  read_evaluation_uci_options(WHITE);
  std::printf("%zu positions per iteration; items/s = evaluations per second\n",
              positions().size());

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
