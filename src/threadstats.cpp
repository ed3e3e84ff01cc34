// threadstats.cpp: the counters of the measurement build (make BUILD=stats) behind the hooks
// of threadstats.h, and the table they print at exit. Other builds compile nothing here.
#include "threadstats.h"

#ifdef THREAD_STATS

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "position.h"

namespace {

// Gathers events and tick counts per thread and turns them into percentages and averages in
// stats_print. After stats_thread has tied the calling thread to a slot of Stats, the hooks add
// there without atomics; the 64-byte alignment keeps two threads' counters off one cache line.
// StatsStopwatch cuts a thread's time into adjoining stretches, and StatsShare takes out of a
// share what NESTED gained meanwhile. A separate table of atomics, shared by the threads, lets
// StatsBusyNode notice a position that another thread holds.
struct alignas(64) ThreadStats {
  uint64_t count[STAT_COUNTERS];
};

ThreadStats Stats[MAX_THREADS];
// Null until stats_thread runs on this thread; until then stats_add drops what it is given.
thread_local ThreadStats* MyStats = nullptr;

#if defined(__x86_64__) || defined(__i386__)
inline uint64_t cycles() { return __rdtsc(); }
#else
// Off x86, nanoseconds stand in for cycles: the counters only need a steady tick.
inline uint64_t cycles() {
  return uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
}
#endif

uint64_t StatsCycles = 0, StatsMicros = 0; // for converting cycles to time
uint64_t StatsStartCycles, StatsSearches = 0;
std::chrono::steady_clock::time_point StatsStart;

// Returns a reference because StatsShare::end also writes NESTED back. A thread without a slot
// gets the dummy instead of a null access.
uint64_t& my(StatCounter c) {
  static uint64_t unused;
  return MyStats ? MyStats->count[c] : unused;
}

} // namespace

// threadID indexes Stats unchecked, so it must lie in 0..MAX_THREADS-1. Two running threads must
// not share an ID, since the additions are plain.
void stats_thread(int threadID) { MyStats = &Stats[threadID]; }

void stats_add(StatCounter c, uint64_t n) {
  if (MyStats) MyStats->count[c] += n;
}

void StatsStopwatch::restart() { mark = cycles(); }

void StatsStopwatch::charge(StatCounter c, StatCounter also) {
  // One reading ends this stretch and starts the next, so no ticks fall between charges: with mark
  // 100 and now 250, 150 are charged and the next stretch starts at 250.
  const uint64_t now = cycles();
  stats_add(c, now - mark);
  // STAT_NONE equals STAT_COUNTERS, one past the end of count, so it must not reach stats_add.
  if (also != STAT_NONE) stats_add(also, now - mark);
  mark = now;
}

StatsShare::StatsShare(int moveCount) : movesBefore(moveCount), nestedBefore(my(NESTED)) {}

void StatsShare::end(StatsStopwatch& watch, bool joined, int moveCount) {
  const uint64_t now = cycles();
  // With mark 1000, now 9000 and NESTED grown from 200 to 1700 since the constructor, the work is
  // 8000 - 1500 = 6500. The watch must last have been restarted or charged where the share's work
  // began.
  const uint64_t worked = now - watch.mark - (my(NESTED) - nestedBefore);
  stats_add(WORK, worked);
  if (joined) stats_add(JOIN_WORK, worked);
  // Our own splits are no longer nested in anything of ours: the share we are in, if any,
  // subtracts the whole of this one, its splits included.
  my(NESTED) = nestedBefore;
  stats_add(EMPTY_SHARES, moveCount == movesBefore);
  watch.mark = now;
}

void stats_available_thread(bool found) {
  stats_add(EXISTS_CALLS);
  stats_add(EXISTS_TRUE, found);
}

// The work released: the set-up is part of the split's cost, and for a split point opened
// with nobody booked also of what opening ahead costs.
void stats_split_released(StatsStopwatch& watch, int workers) {
  stats_add(SPLITS);
  // workers includes the master: 3 means two helpers booked, 1 means a split point opened ahead.
  stats_add(BOOKED, workers - 1);
  stats_add(SPLITS_AHEAD, workers == 1);
  watch.charge(SPLIT_COST, workers == 1 ? AHEAD_COST : STAT_NONE);
}

void stats_split_opened(SplitPointStats& sp) {
  sp.joinedCount = 0;
  sp.cutoffMove  = 0;
  // stats_split_move only adds, so counts left from an earlier use would show up as wasted nodes.
  std::fill(sp.nodesByMove, sp.nodesByMove + 256, 0);
}

void stats_split_joined(SplitPointStats& sp) {
  sp.joinedCount++;
  stats_add(JOINS);
}

void stats_split_closed(const SplitPointStats& sp, uint64_t nodes, bool cutOff, bool openedAhead) {
  // Counts the split point once, however many threads joined it.
  if (openedAhead && sp.joinedCount) stats_add(AHEAD_JOINED);
  stats_add(SP_NODES, nodes);
  if (!cutOff) return;
  stats_add(CUT_SPLITS);
  stats_add(CUT_NODES, nodes);
  // A cutoffMove of 0 means none was recorded, and the loop does not run. With cutoffMove 5, moves
  // 6 to 255 that have nodes count as wasted.
  for (int i = sp.cutoffMove + 1; sp.cutoffMove && i < 256; i++)
    if (sp.nodesByMove[i]) {
      stats_add(WASTED_MOVES);
      stats_add(WASTED_NODES, sp.nodesByMove[i]);
    }
}

void stats_split_move(SplitPointStats& sp, int moveCount, uint64_t nodes) {
  // Moves numbered 256 and up are dropped, so the wasted totals leave them out.
  if (moveCount < 256) sp.nodesByMove[moveCount] += nodes;
}

void stats_split_cutoff(SplitPointStats& sp, bool cutOff, int moveCount) {
  // The first cutoff stays; later ones do not move the mark.
  if (cutOff && !sp.cutoffMove) sp.cutoffMove = moveCount;
}

// Keeps a reference, so the position must outlive this object.
StatsMoveNodes::StatsMoveNodes(const Position& p) : pos(p), start(p.nodes_searched()) {}

uint64_t StatsMoveNodes::count() const { return pos.nodes_searched() - start; }

void stats_search_start() {
  StatsStart       = std::chrono::steady_clock::now();
  StatsStartCycles = cycles();
}

void stats_search_end() {
  uint64_t c = cycles() - StatsStartCycles;
  // Goes straight to slot 0, whichever thread calls.
  Stats[0].count[SEARCH_WALL] += c;
  StatsSearches++;
  StatsCycles += c;
  StatsMicros += std::chrono::duration_cast<std::chrono::microseconds>(
                     std::chrono::steady_clock::now() - StatsStart).count();
}

// One line per thread that worked, then the split totals. Percentages are of the summed
// wall time of the searches.
void stats_print() {
  const double wall = double(Stats[0].count[SEARCH_WALL]);
  // Without a timed search there is nothing to print, and pct would divide by zero.
  if (wall <= 0) return;
  // Ticks per microsecond: 3,000,000 ticks in 1,000 us give 3000.
  const double perUs = StatsMicros ? double(StatsCycles) / StatsMicros : 1.0;
  // The columns need not add up to 100, since lock waits are also part of other buckets.
  auto pct = [&](uint64_t c) { return 100.0 * c / wall; };
  std::fprintf(stderr, "thread stats: %.3f s of search\n", wall / perUs / 1e6);
  std::fprintf(stderr, "thr   shares  empty%%   work%%  copy%%  spin%%  sleep%%  mwait%%  split%%  lockw%%\n");
  uint64_t sum[STAT_COUNTERS] = {};
  for (int i = 0; i < MAX_THREADS; i++) {
    const uint64_t* s = Stats[i].count;
    // Thread 0 gets a row even when idle. A skipped thread is left out of sum as well.
    if (!s[SHARES] && !s[SPLIT_CALLS] && i) continue;
    std::fprintf(stderr, "%3d %8llu %6.1f %7.1f %6.2f %6.1f %7.1f %7.1f %7.2f %7.2f\n", i,
                 (unsigned long long)s[SHARES],
                 s[SHARES] ? 100.0 * s[EMPTY_SHARES] / s[SHARES] : 0.0, pct(s[WORK]),
                 pct(s[COPY]), pct(s[SPIN]), pct(s[SLEEP]), pct(s[MASTER_WAIT]),
                 pct(s[SPLIT_COST]), pct(s[LOCK_WAIT]));
    for (int c = 0; c < STAT_COUNTERS; c++) sum[c] += s[c];
  }
  // The split cost is averaged over all calls, including those that opened nothing.
  std::fprintf(stderr,
               "available_thread_exists: %llu calls, %.1f%% true; split: %llu calls, %llu "
               "found nobody, %llu at the split point limit, %llu opened, %.2f helpers each, "
               "%.2f us per split (outside the work), %.2f us per share copy\n",
               (unsigned long long)sum[EXISTS_CALLS],
               sum[EXISTS_CALLS] ? 100.0 * sum[EXISTS_TRUE] / sum[EXISTS_CALLS] : 0.0,
               (unsigned long long)sum[SPLIT_CALLS], (unsigned long long)sum[SPLIT_NO_HELPER],
               (unsigned long long)sum[SPLIT_TOO_MANY], (unsigned long long)sum[SPLITS],
               sum[SPLITS] ? double(sum[BOOKED]) / sum[SPLITS] : 0.0,
               sum[SPLIT_CALLS] ? sum[SPLIT_COST] / perUs / sum[SPLIT_CALLS] : 0.0,
               sum[SHARES] ? sum[COPY] / perUs / sum[SHARES] : 0.0);
  std::fprintf(stderr,
               "late joins: %llu (%.1f per search), %llu found closed under the lock; "
               "%.1f us of work per join, %.1f%% of all work\n",
               (unsigned long long)sum[JOINS],
               StatsSearches ? double(sum[JOINS]) / StatsSearches : 0.0,
               (unsigned long long)sum[JOIN_MISSES],
               sum[JOINS] ? sum[JOIN_WORK] / perUs / sum[JOINS] : 0.0,
               sum[WORK] ? 100.0 * sum[JOIN_WORK] / sum[WORK] : 0.0);
  const double searches = StatsSearches ? double(StatsSearches) : 1.0;
  std::fprintf(stderr,
               "opened ahead of helpers: %llu (%.1f per search), %.1f%% joined later, "
               "%.2f us each (outside the work); %.1f split points per search in all\n",
               (unsigned long long)sum[SPLITS_AHEAD], sum[SPLITS_AHEAD] / searches,
               sum[SPLITS_AHEAD] ? 100.0 * sum[AHEAD_JOINED] / sum[SPLITS_AHEAD] : 0.0,
               sum[SPLITS_AHEAD] ? sum[AHEAD_COST] / perUs / sum[SPLITS_AHEAD] : 0.0,
               sum[SPLITS] / searches);
  std::fprintf(stderr,
               "cut off: %llu split points (%.1f%%), %.1f nodes per search searched by their "
               "helpers (%.1f%% of all split-point nodes)\n",
               (unsigned long long)sum[CUT_SPLITS],
               sum[SPLITS] ? 100.0 * sum[CUT_SPLITS] / sum[SPLITS] : 0.0,
               sum[CUT_NODES] / searches,
               sum[SP_NODES] ? 100.0 * sum[CUT_NODES] / sum[SP_NODES] : 0.0);
  std::fprintf(stderr,
               "searched in vain: %.1f moves and %.0f nodes per search after the move that "
               "cut off a split point; %.1f nodes per search and %.0f nodes under nodes "
               "another thread was searching at the same time\n",
               sum[WASTED_MOVES] / searches, sum[WASTED_NODES] / searches,
               sum[DUP_COUNT] / searches, sum[DUP_NODES] / searches);
}

namespace {
// A power of two, so the mask in StatsBusyNode takes the low 16 bits of the key: 0x12345 goes to
// slot 0x2345.
const int BusySlots = 1 << 16;
std::atomic<uint64_t> BusyKey[BusySlots];
std::atomic<int> BusyOwner[BusySlots];
// How many duplicate nodes this thread is inside at the moment.
thread_local int InDuplicate = 0;
} // namespace

StatsBusyNode::StatsBusyNode(bool track, uint64_t k, int thread, const Position& p)
    : pos(p), key(k), start(p.nodes_searched()), slot(int(k & (BusySlots - 1))) {
  if (!track) return;
  uint64_t expected = 0;
  if (BusyKey[slot].load(std::memory_order_relaxed) == key &&
      BusyOwner[slot].load(std::memory_order_relaxed) != thread) {
    nestedDuplicate = true;
    // Only the outermost duplicate reports its nodes. If it spans 500 nodes and a nested one 80 of
    // them, 500 are added, not 580.
    duplicate = InDuplicate++ == 0;
  } else if (BusyKey[slot].compare_exchange_strong(expected, key)) {
    BusyOwner[slot].store(thread, std::memory_order_relaxed);
    claimed = true;
  }
}

StatsBusyNode::~StatsBusyNode() {
  // Only the claimer frees the slot; otherwise a duplicate would drop the other thread's
  // registration.
  if (claimed) BusyKey[slot].store(0, std::memory_order_relaxed);
  // Tied to nestedDuplicate, as the increment was, so inner duplicates also bring the depth back
  // down.
  if (nestedDuplicate) InDuplicate--;
  if (duplicate) {
    stats_add(DUP_COUNT);
    stats_add(DUP_NODES, pos.nodes_searched() - start);
  }
}

#endif
