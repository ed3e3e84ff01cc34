#include "thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "bitboard.h"
#include "evaluate.h"
#include "misc.h"
#include "position.h"
#include "searchstate.h"

namespace {

const char* StartFEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The booking rules on a manager that has no threads running: states set by hand.
class ThreadRules : public ::testing::Test {
protected:
  void SetUp() override {
    tm.reset(new ThreadsManager());
    tm->activeThreads = 8;
    for (int i = 0; i < MAX_THREADS; i++) {
      Thread& t            = (*tm)[i];
      t.state              = THREAD_AVAILABLE;
      t.activeSplitPoints  = 0;
      t.splitPoint         = nullptr;
      for (SplitPoint& sp : t.splitPoints) {
        sp.lock.init();
        sp.parent        = nullptr;
        sp.betaCutoff    = false;
        sp.workers       = 0;
        sp.joinable      = false;
        sp.allMovesTaken = false;
        sp.depth         = DEPTH_ZERO;
        sp.master        = i;
        for (auto& h : sp.helpers) h = false;
      }
    }
    (*tm)[0].state = THREAD_SEARCHING;
  }
  // Building a manager hands its tables to the evaluation: the global manager's go back, or
  // every later evaluation would read the freed ones (which tests follow depends on the
  // link order).
  void TearDown() override {
    tm.reset();
    for (int i = 0; i < MAX_THREADS; i++)
      set_thread_caches(i, &Threads[i].materialTable, &Threads[i].pawnTable);
  }
  std::unique_ptr<ThreadsManager> tm;
};

TEST_F(ThreadRules, AvailableOnlyWhenIdleAndNotTheMaster) {
  EXPECT_FALSE(tm->thread_is_available(3, 3));
  EXPECT_TRUE(tm->thread_is_available(3, 0));
  const ThreadState busy[] = {THREAD_STARTING, THREAD_SEARCHING, THREAD_BOOKED,
                              THREAD_WORK_READY, THREAD_TERMINATED};
  for (ThreadState s : busy) {
    (*tm)[3].state = s;
    EXPECT_FALSE(tm->thread_is_available(3, 0)) << s;
  }
}

// A master waiting on its latest split point only helps the helpers of that split point.
TEST_F(ThreadRules, WaitingMasterHelpsOnlyItsOwnHelpers) {
  Thread& waiting                = (*tm)[2];
  waiting.activeSplitPoints      = 2;
  waiting.splitPoints[0].helpers[5] = true; // an older split point does not count
  waiting.splitPoints[1].helpers[4] = true;
  EXPECT_TRUE(tm->thread_is_available(2, 4));
  EXPECT_FALSE(tm->thread_is_available(2, 5));
  EXPECT_FALSE(tm->thread_is_available(2, 0));
}

TEST_F(ThreadRules, AvailableThreadExistsLooksOnlyAtActiveThreads) {
  for (int i = 1; i < MAX_THREADS; i++) (*tm)[i].state = THREAD_SEARCHING;
  (*tm)[9].state = THREAD_AVAILABLE;
  EXPECT_FALSE(tm->available_thread_exists(0));
  tm->activeThreads = 10;
  EXPECT_TRUE(tm->available_thread_exists(0));
  EXPECT_FALSE(tm->available_thread_exists(9));
  tm->activeThreads = 1;
  EXPECT_FALSE(tm->available_thread_exists(0));
}

// Where a thread may open a split point: with another thread in the search and a free
// slot; ahead of helpers, or (more threads than processors) only with a thread to book.
TEST_F(ThreadRules, SplitWhenAheadOrWithAThreadToBook) {
  struct Case {
    int active;
    bool ahead, oneIdle, slotsFull, expect;
  } cases[] = {
      {8, true, false, false, true},  {8, false, false, false, false},
      {8, false, true, false, true},  {8, true, true, true, false},
      {1, true, true, false, false}, // one thread never splits
  };
  for (const Case& c : cases) {
    SetUp();
    for (int i = 1; i < MAX_THREADS; i++) (*tm)[i].state = THREAD_SEARCHING;
    if (c.oneIdle) (*tm)[5].state = THREAD_AVAILABLE;
    tm->activeThreads            = c.active;
    tm->splitAhead               = c.ahead;
    (*tm)[0].activeSplitPoints   = c.slotsFull ? MAX_ACTIVE_SPLIT_POINTS : 0;
    EXPECT_EQ(tm->can_split(0), c.expect) << (&c - cases);
  }
}

TEST_F(ThreadRules, CutoffIsSeenAlongTheParentChain) {
  SplitPoint& outer = (*tm)[1].splitPoints[0];
  SplitPoint& inner = (*tm)[2].splitPoints[0];
  inner.parent      = &outer;
  Thread& helper    = (*tm)[3];
  EXPECT_FALSE(helper.cutoff_occurred());
  helper.splitPoint = &inner;
  EXPECT_FALSE(helper.cutoff_occurred());
  outer.betaCutoff = true;
  EXPECT_TRUE(helper.cutoff_occurred());
  outer.betaCutoff = false;
  inner.betaCutoff = true;
  EXPECT_TRUE(helper.cutoff_occurred());
  // The master of the outer split point is not below the inner one.
  (*tm)[1].splitPoint = &outer;
  EXPECT_FALSE((*tm)[1].cutoff_occurred());
}

// Which split point an idle thread may join. Thread 1 has two split points open, the inner
// one below the outer, and the outer one is below the split point that thread 2 waits on
// (thread 2 then may help there); thread 4 is a plain idle thread. The limit is 4 threads
// per split point, counting the master and every helper.
TEST_F(ThreadRules, JoinOnlyOpenSplitPointsWithRoom) {
  struct State {
    int workers; // 0: closed by its master
    bool dry, cut;
  };
  const State open = {2, false, false}, full = {4, false, false}, closed = {0, false, false},
              dry = {2, true, false}, cut = {2, false, true};
  enum Expect { GETS_NONE, GETS_OUTER, GETS_INNER };
  struct Case {
    State outer, inner;
    int thread;
    bool outerBelowWaiting;
    Expect expect;
  } cases[] = {
      {open, open, 4, true, GETS_OUTER},   // the deeper remaining depth first
      {full, open, 4, true, GETS_INNER},
      {open, closed, 4, true, GETS_OUTER},
      {dry, closed, 4, true, GETS_NONE},
      {dry, open, 4, true, GETS_INNER},    // moves all taken: seen under its lock
      {open, cut, 4, true, GETS_OUTER},
      {cut, open, 4, true, GETS_NONE},     // a cutoff above reaches the inner one too
      {full, full, 4, true, GETS_NONE},
      {open, open, 2, true, GETS_OUTER},   // a waiting master helps below its own
      {open, open, 2, false, GETS_NONE},   // ... and nowhere else
  };
  for (const Case& c : cases) {
    SetUp();
    tm->maxThreadsPerSplitPoint = 4;
    Thread& one               = (*tm)[1];
    Thread& waiting           = (*tm)[2];
    SplitPoint& outer         = one.splitPoints[0];
    SplitPoint& inner         = one.splitPoints[1];
    SplitPoint& own           = waiting.splitPoints[0];
    one.state                 = THREAD_SEARCHING;
    one.activeSplitPoints     = 2;
    waiting.activeSplitPoints = 1;
    own.workers               = 1; // its moves are taken, it waits for the helpers below
    own.allMovesTaken         = true;
    own.depth                 = Depth(20);
    outer.parent              = c.outerBelowWaiting ? &own : nullptr;
    inner.parent              = &outer;
    outer.depth               = Depth(12);
    inner.depth               = Depth(8);
    for (auto [sp, st] : {std::pair{&outer, c.outer}, std::pair{&inner, c.inner}}) {
      sp->workers       = st.workers;
      sp->joinable      = st.workers > 0;
      sp->allMovesTaken = st.dry;
      sp->betaCutoff    = st.cut;
    }
    SplitPoint* expected = c.expect == GETS_OUTER ? &outer : c.expect == GETS_INNER ? &inner : nullptr;
    const int before     = expected ? int(expected->workers) : 0;
    Thread& self         = (*tm)[c.thread];
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));

    SplitPoint* got = tm->join_open_split_point(c.thread, c.thread == 2 ? &own : nullptr);
    EXPECT_EQ(got, expected);
    if (got) {
      got->lock.unlock();
      EXPECT_EQ(got->workers, before + 1);
      EXPECT_TRUE(got->helpers[c.thread]);
      EXPECT_EQ(self.splitPoint, got);
      EXPECT_FALSE(tm->thread_is_available(c.thread, 3)); // nobody may book it now
    } else
      EXPECT_EQ(self.state, THREAD_AVAILABLE);
    EXPECT_EQ(own.workers, 1);
  }
}

// The lock of split points and of booking, wanted by several threads at once: no increment
// made under it is lost (and the thread sanitizer sees the ordering it promises). More
// threads than a small machine has processors, so that holders are preempted too.
TEST(ThreadSpinLock, ExcludesOtherThreads) {
  SpinLock lock;
  lock.init();
  long counter = 0; // plain: only the lock orders the increments
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; t++)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; i++) {
        lock.lock();
        counter = counter + 1;
        lock.unlock();
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, 6 * 20000);
}

// A stand-in for the search: a uniform tree of Branching moves per node and a given depth,
// counting one node per visit. Nodes at depth 2 or more split after their first move, so
// the whole count must come back to the root through the split points whatever the threads
// did. Moves are drawn from a counter shared like the real move picker.
const int Branching = 5;

struct FakePicker {
  int next = 0;
};

struct TreeStats {
  std::atomic<int> maxWorkers{0};
  std::atomic<int> maxNesting{0};
  std::atomic<int> helperMoves{0};
  std::atomic<int> cutoffAt{0}; // split-point depth at which the first move fails high
  std::atomic<bool> cutoffDone{false};
  // Split as the search does: at every node deep enough, whether or not a thread is idle
  // (otherwise only when one is).
  std::atomic<bool> splitAhead{false};
} Stats;

void fake_search(Position& pos, SearchStack* ss, int depth);

void note_max(std::atomic<int>& a, int v) {
  int old = a;
  while (v > old && !a.compare_exchange_weak(old, v)) {}
}

MovePicker* as_picker(FakePicker* p) { return reinterpret_cast<MovePicker*>(p); }

// The split-point node of the stand-in: same loop, drawing from the shared picker under
// the split point's lock and leaving with the lock held; the frames below are its own.
void fake_split_point_node(Position& pos, SplitPoint* sp) {
  SearchStack frames[32] = {};
  SearchStack* ss     = frames + 1;
  FakePicker* picker  = reinterpret_cast<FakePicker*>(sp->picker);
  Thread& self        = Threads[pos.thread()];
  sp->lock.lock();
  int workers = 1;
  for (int i = 0; i < MAX_THREADS; i++) workers += sp->helpers[i];
  note_max(Stats.maxWorkers, workers);
  note_max(Stats.maxNesting, Threads[sp->master].activeSplitPoints);

  while (picker->next < Branching && !self.cutoff_occurred()) {
    picker->next++;
    sp->moveCount++;
    sp->lock.unlock();
    if (pos.thread() != sp->master) Stats.helperMoves++;
    fake_search(pos, ss + 1, sp->depth - 1);
    sp->lock.lock();
    // A cutoff is a move that reached beta: the node is done, as in the search.
    if (sp->depth == Stats.cutoffAt && !Stats.cutoffDone.exchange(true)) {
      sp->betaCutoff = true;
      sp->bestValue  = VALUE_INFINITE;
    }
  }
}

void fake_search(Position& pos, SearchStack* ss, int depth) {
  pos.set_nodes_searched(pos.nodes_searched() + 1);
  if (depth == 0) {
    // A little work per leaf, so that the threads really overlap.
    volatile int sink = 0;
    for (int i = 0; i < 300; i++) sink = sink + i;
    return;
  }
  FakePicker picker;
  while (picker.next < Branching && !Threads[pos.thread()].cutoff_occurred()) {
    picker.next++;
    fake_search(pos, ss + 1, depth - 1);
    const int self = pos.thread();
    if (depth >= 2 && picker.next < Branching &&
        (Stats.splitAhead ? Threads.can_split(self) : Threads.available_thread_exists(self))) {
      Value alpha = -VALUE_INFINITE, bestValue = -VALUE_INFINITE;
      Threads.split(pos, ss, &alpha, VALUE_INFINITE, &bestValue, Depth(depth), MOVE_NONE,
                    picker.next, as_picker(&picker), false);
      // Cut off: the moves nobody took before the cutoff are not searched afterwards.
      if (bestValue >= VALUE_INFINITE) break;
    }
  }
}

uint64_t tree_size(int depth) {
  uint64_t n = 1, level = 1;
  for (int d = 1; d <= depth; d++) n += (level *= Branching);
  return n;
}

class ThreadsLive : public ::testing::Test {
protected:
  void SetUp() override {
    realSearch                  = Threads.splitPointSearch;
    realPoll                    = Threads.waitPoll;
    Threads.splitPointSearch    = fake_split_point_node;
    Threads.waitPoll            = nullptr;
    Threads.minimumSplitDepth   = Depth(2);
    Threads.maxThreadsPerSplitPoint = 5;
    Threads.useSleepingThreads  = false;
    Stats.maxWorkers = Stats.maxNesting = Stats.helperMoves = Stats.cutoffAt = 0;
    Stats.cutoffDone = false;
    Stats.splitAhead = false;
  }
  // The stand-in must not outlive the suite: a real search splitting later would run it on
  // a real split point (its move picker read as the stand-in's) and never come back.
  void TearDown() override {
    Threads.activeThreads    = 1;
    Threads.splitPointSearch = realSearch;
    Threads.waitPoll         = realPoll;
  }
  SplitPointSearch realSearch = nullptr;
  WaitPoll realPoll           = nullptr;

  // Searches the stand-in tree from the start position with n threads; returns the nodes.
  uint64_t run_tree(int threads, int depth) {
    Threads.activeThreads = threads;
    Threads.init_hash_tables(threads);
    Threads.wake_sleeping_threads();
    Position pos(StartFEN, false, 0);
    SearchStack frames[32] = {};
    fake_search(pos, frames + 1, depth);
    Threads.activeThreads = 1;
    return pos.nodes_searched();
  }

  static bool all_workers_idle() {
    for (int i = 1; i < MAX_THREADS; i++)
      if (Threads[i].state != THREAD_AVAILABLE) return false;
    return true;
  }
};

TEST_F(ThreadsLive, StartUpLeavesWorkersIdleAndThreadZeroSearching) {
  EXPECT_EQ(Threads[0].state, THREAD_SEARCHING);
  EXPECT_TRUE(all_workers_idle());
  EXPECT_TRUE(Threads[0].pawnTable.is_allocated());
  EXPECT_EQ(Threads.activeThreads, 1);
  EXPECT_FALSE(Threads.available_thread_exists(0));
}

// Every node searched by a helper comes back to the master's position, at any nesting.
TEST_F(ThreadsLive, HelperNodesAreAddedBackAtEverySplit) {
  const int depth = 6;
  for (int threads : {1, 2, 4, 8}) {
    EXPECT_EQ(run_tree(threads, depth), tree_size(depth)) << threads << " threads";
    EXPECT_EQ(Threads[0].activeSplitPoints, 0);
    EXPECT_EQ(Threads[0].splitPoint, nullptr);
    EXPECT_EQ(Threads[0].state, THREAD_SEARCHING);
  }
  EXPECT_GT(Stats.helperMoves, 0);
  EXPECT_LE(Stats.maxWorkers, 5);
  EXPECT_LE(Stats.maxNesting, MAX_ACTIVE_SPLIT_POINTS);
  for (int i = 1; i < 8; i++) EXPECT_TRUE(Threads[i].pawnTable.is_allocated()) << i;
}

// Threads that join split points late add their nodes back like booked helpers. Few
// threads per split point leave room to join; rounds go on until joins were seen.
TEST_F(ThreadsLive, JoinedSharesAddUp) {
  // A join needs an idle thread running while another is inside a share: on one processor
  // the threads take turns and joins are too rare to count on.
  if (cpu_count() < 2) GTEST_SKIP() << "needs two processors";
  Threads.maxThreadsPerSplitPoint = 3;
  auto joins = [] {
    uint64_t n = 0;
    for (int i = 0; i < MAX_THREADS; i++) n += Threads[i].joins;
    return n;
  };
  const uint64_t before = joins();
  for (int round = 0; round < 400 && joins() < before + 20; round++)
    ASSERT_EQ(run_tree(8, 6), tree_size(6)) << round;
  EXPECT_GE(joins(), before + 20);
  EXPECT_LE(Stats.maxWorkers, 3);
  EXPECT_TRUE(all_workers_idle());
}

// Split points opened while every thread is busy: the master starts alone, the others join
// as they fall idle, and every count still adds up; one thread never splits.
TEST_F(ThreadsLive, SplitPointsOpenedAheadOfHelpersAddUp) {
  if (cpu_count() < 2) GTEST_SKIP() << "needs two processors";
  Stats.splitAhead = true;
  auto joins = [] {
    uint64_t n = 0;
    for (int i = 0; i < MAX_THREADS; i++) n += Threads[i].joins;
    return n;
  };
  EXPECT_EQ(run_tree(1, 5), tree_size(5));
  EXPECT_EQ(Stats.maxNesting, 0);
  const uint64_t before = joins();
  // More threads than processors open split points only with a thread to book. On two
  // processors a round may end without a join (the helper is rarely idle while a split
  // point is open): rounds go on until one was seen.
  for (int threads : {2, 4, 8})
    for (int round = 0; threads <= cpu_count() && round < 50 && (round < 3 || joins() == before);
         round++) {
      ASSERT_EQ(run_tree(threads, 6), tree_size(6)) << threads << " threads";
      EXPECT_EQ(Threads[0].activeSplitPoints, 0);
    }
  EXPECT_GT(joins(), before);
  EXPECT_LE(Stats.maxWorkers, 5);
  EXPECT_LE(Stats.maxNesting, MAX_ACTIVE_SPLIT_POINTS);
  // A thread that was trying to join as the last split point closed is busy for a moment.
  for (int i = 0; i < 1000 && !all_workers_idle(); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(all_workers_idle());
}

TEST_F(ThreadsLive, SleepingThreadsGiveTheSameCount) {
  Threads.useSleepingThreads = true;
  const int depth            = 6;
  for (int round = 0; round < 5; round++)
    EXPECT_EQ(run_tree(8, depth), tree_size(depth)) << round;
  EXPECT_GT(Stats.helperMoves, 0);
}

TEST_F(ThreadsLive, MaximumThreadsPerSplitPointIsObeyed) {
  Threads.maxThreadsPerSplitPoint = 4;
  for (int round = 0; round < 5; round++) run_tree(8, 6);
  EXPECT_LE(Stats.maxWorkers, 4);
  EXPECT_GE(Stats.maxWorkers, 2);
}

// A fail high at a split point stops everybody below it; the search still comes back.
TEST_F(ThreadsLive, CutoffStopsTheSubtree) {
  Stats.cutoffAt = 6;
  uint64_t nodes = run_tree(4, 6);
  EXPECT_TRUE(Stats.cutoffDone);
  EXPECT_LT(nodes, tree_size(6));
  EXPECT_EQ(Threads[0].activeSplitPoints, 0);
}

// With eight split points open a thread searches on alone: split books nobody.
TEST_F(ThreadsLive, NoNinthSplitPoint) {
  Threads.activeThreads = 2;
  Threads.wake_sleeping_threads();
  Position pos(StartFEN, false, 0);
  FakePicker picker;
  Threads[0].activeSplitPoints = MAX_ACTIVE_SPLIT_POINTS;
  Value alpha = Value(-5), bestValue = Value(-7);
  Threads.split(pos, nullptr, &alpha, Value(5), &bestValue, Depth(8), MOVE_NONE, 1,
                as_picker(&picker), false);
  Threads[0].activeSplitPoints = 0;
  EXPECT_EQ(picker.next, 0);
  EXPECT_EQ(alpha, Value(-5));
  EXPECT_EQ(bestValue, Value(-7));
  EXPECT_EQ(Threads[1].state, THREAD_AVAILABLE);
}

// Shutdown waits for every worker to leave its loop; start-up afterwards works again.
TEST_F(ThreadsLive, ExitTerminatesEveryWorker) {
  run_tree(4, 4);
  Threads.exit();
  for (int i = 1; i < MAX_THREADS; i++) EXPECT_EQ(Threads[i].state, THREAD_TERMINATED) << i;
  Threads.init();
  EXPECT_TRUE(all_workers_idle());
  Threads.splitPointSearch = fake_split_point_node;
  Threads.waitPoll         = nullptr;
  EXPECT_EQ(run_tree(4, 5), tree_size(5));
}

} // namespace
