// thread.cpp: worker start-up and shutdown, booking threads at split points, joining open
// ones, the idle loop, and the platform's threads, mutexes and conditions behind Lock and
// WaitCondition.
//
// Sharing: thread states, sleeping flags, helper flags and worker counts, activeSplitPoints,
// activeThreads and exitRequested are sequentially consistent atomics (their stores are rare; loads are plain moves on
// x86), the search bounds and flags read without locks are relaxed atomics (see Relaxed),
// and everything else in a split point is touched only under its lock or before the work
// is released. The transposition table and the history are the only deliberate races
// (tests/tsan.supp).
#include "thread.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <iostream>
#include <new>

#include "evaluate.h"
#include "misc.h"
#include "position.h"

ThreadsManager Threads;

static_assert(sizeof(pthread_mutex_t) <= 64 && alignof(pthread_mutex_t) <= 16,
              "Lock storage too small for pthread_mutex_t");
static_assert(sizeof(pthread_cond_t) <= 64 && alignof(pthread_cond_t) <= 16,
              "WaitCondition storage too small for pthread_cond_t");

namespace {

pthread_mutex_t* mutex_of(unsigned char* storage) {
  return reinterpret_cast<pthread_mutex_t*>(storage);
}

pthread_cond_t* cond_of(unsigned char* storage) {
  return reinterpret_cast<pthread_cond_t*>(storage);
}

// The idle wait (see idle_loop), in rounds of a spin with a pause, then of a yield, after
// which the thread sleeps. With no more threads than processors a short spin, a few
// microseconds, covers the usual gap between two shares of work; yielding then costs no
// more than spinning while the processor has nobody else to run, and gives it away when it
// has (a busy machine); after about a millisecond without work, sleep. With more threads
// than processors a spin only keeps the thread we wait for off the processor, and each
// yield may last another thread's time slice: a few of them, then sleep.
struct IdleWait {
  int spins, yields;
};
const IdleWait RoomyWait = {256, 1024}, CrowdedWait = {16, 64};

// A contended SpinLock spins this many rounds before it starts to yield: some tens of
// microseconds, far more than any section it guards takes, unless the holder has lost its
// processor, which only a crowded machine makes likely.
const int RoomyLockSpins = 1024, CrowdedLockSpins = 16;
std::atomic<int> LockSpins{RoomyLockSpins};

// Each worker reads its index from here; the array outlives every thread.
int ThreadIndexes[MAX_THREADS];
// Joined at shutdown, so that no worker is still on its way out of the thread library when
// the process exits (some runtimes and emulators crash when a thread ends during exit).
pthread_t ThreadHandles[MAX_THREADS];

void* start_routine(void* threadID) {
  Threads.idle_loop(*static_cast<int*>(threadID), nullptr);
  return nullptr;
}

} // namespace

void Lock::init() { pthread_mutex_init(new (storage) pthread_mutex_t, nullptr); }
void Lock::destroy() { pthread_mutex_destroy(mutex_of(storage)); }
void Lock::lock() {
  // The measurement build times only the waits, not every lock taken.
  if (ThreadStatsOn && pthread_mutex_trylock(mutex_of(storage)) == 0) return;
  StatsStopwatch wait;
  pthread_mutex_lock(mutex_of(storage));
  wait.charge(LOCK_WAIT);
}
void Lock::unlock() { pthread_mutex_unlock(mutex_of(storage)); }

// Spins on a plain load (the line stays in our cache until the holder's release), with a
// pause; the exchange is retried only once the lock looks free.
void SpinLock::lock_contended() {
  StatsStopwatch wait;
  int spins = 0;
  do {
    while (locked.load(std::memory_order_relaxed)) {
      if (++spins < LockSpins.load(std::memory_order_relaxed))
        cpu_relax();
      else
        sched_yield();
    }
  } while (locked.exchange(true, std::memory_order_acquire));
  wait.charge(LOCK_WAIT);
}

void WaitCondition::init() { pthread_cond_init(new (storage) pthread_cond_t, nullptr); }
void WaitCondition::destroy() { pthread_cond_destroy(cond_of(storage)); }
void WaitCondition::wait(Lock& l) { pthread_cond_wait(cond_of(storage), mutex_of(l.storage)); }
void WaitCondition::timed_wait(Lock& l, int ms) {
  struct timespec until;
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_nsec += long(ms) * 1000000L;
  until.tv_sec += until.tv_nsec / 1000000000L;
  until.tv_nsec %= 1000000000L;
  pthread_cond_timedwait(cond_of(storage), mutex_of(l.storage), &until);
}
void WaitCondition::signal() { pthread_cond_signal(cond_of(storage)); }

ThreadsManager::ThreadsManager() {
  for (int i = 0; i < MAX_THREADS; i++)
    set_thread_caches(i, &threads[i].materialTable, &threads[i].pawnTable);
}

// Workers are started at start-up, all of them. In a browser each is a Web Worker that takes
// some milliseconds to start and memory of its own, so there only those that the default
// of Threads uses start with the engine, the others when Threads first asks for them
// (without threads, see PlatformHasThreads, start_workers starts none).
static int initial_threads() {
#ifdef __EMSCRIPTEN__
  return cpu_count();
#else
  return MAX_THREADS;
#endif
}

void ThreadsManager::init() {
  assert(!running);
  running = true;

  exitRequested = false;
  activeThreads = 1;
  threads[0].state = THREAD_SEARCHING;
  threads[0].sleeping = false;
  threads[0].splitPoint = nullptr;

  // The first material table builds the endgame registry, which needs the hash keys:
  // the caller has initialised the position tables already.
  threads[0].pawnTable.init();
  threads[0].materialTable.init();
  stats_thread(0);

  splitLock.init();
  for (int i = 0; i < MAX_THREADS; i++) {
    threads[i].sleepLock.init();
    threads[i].sleepCond.init();
    for (SplitPoint& sp : threads[i].splitPoints) {
      sp.lock.init();
      sp.workers  = 0;
      sp.joinable = false;
    }
  }

  start_workers(initial_threads());
}

void ThreadsManager::start_workers(int count) {
  const int n = PlatformHasThreads ? std::min(count, MAX_THREADS) : 1;
  for (int i = startedThreads; i < n; i++) {
    threads[i].state      = THREAD_STARTING;
    threads[i].sleeping   = false;
    threads[i].splitPoint = nullptr;
    ThreadIndexes[i]      = i;
    if (pthread_create(&ThreadHandles[i], nullptr, start_routine, &ThreadIndexes[i]) != 0) {
      std::cout << "Failed to create thread number " << i << std::endl;
      std::exit(EXIT_FAILURE);
    }
    // Started threads go to sleep at once; waiting for each keeps start-up deterministic.
    while (threads[i].state == THREAD_STARTING) cpu_relax();
    startedThreads = i + 1;
  }
}

void ThreadsManager::exit() {
  if (!running) return;
  stats_print();
  exitRequested = true;

  for (int i = 1; i < startedThreads; i++) {
    Thread& t = threads[i];
    {
      ScopedLock l(t.sleepLock);
      t.sleepCond.signal();
    }
    pthread_join(ThreadHandles[i], nullptr);
  }

  // Locks are destroyed only once every worker has left its loop for good: a helper that
  // has just finished its last share may still be on its way to wake its master, thread 0
  // included, through that master's sleep lock.
  for (int i = 0; i < MAX_THREADS; i++) {
    Thread& t = threads[i];
    t.sleepLock.destroy();
    t.sleepCond.destroy();
    for (int j = 0; j < MAX_ACTIVE_SPLIT_POINTS; j++) t.splitPoints[j].lock.destroy();
  }
  splitLock.destroy();
  startedThreads = 1;
  running = false;
}

bool ThreadsManager::thread_is_available(int i, int m) const {
  return i != m && threads[i].state == THREAD_AVAILABLE && may_help(i, m);
}

// A master waiting for its helpers may only help them: whatever it then searches is
// below its own split point, so it is back in time to finish that node.
bool ThreadsManager::may_help(int i, int m) const {
  int n = threads[i].activeSplitPoints;
  return n == 0 || threads[i].splitPoints[n - 1].helpers[m];
}

bool ThreadsManager::available_thread_exists(int m) const {
  const bool found = any_available(m);
  stats_available_thread(found);
  return found;
}

bool ThreadsManager::any_available(int m) const {
  int n = activeThreads;
  for (int i = 0; i < n; i++)
    if (thread_is_available(i, m)) return true;
  return false;
}

void ThreadsManager::split(Position& pos, SearchStack* ss, Value* alpha, Value beta,
                           Value* bestValue, Depth depth, Move threatMove, int moveCount,
                           MovePicker* picker, bool pvNode) {
  const int m        = pos.thread();
  Thread& masterThread = threads[m];
  StatsStopwatch watch;
  stats_add(SPLIT_CALLS);

  // One thread never splits. A node is split whether or not a thread is idle right now:
  // nobody may be booked, and the master searches the moves alone, but they stay open to
  // threads that fall idle later (join_open_split_point), which then need not wait for
  // some master to reach the end of a move at a node deep enough to split. Not with more
  // threads than processors (splitAhead): there a joiner is often taken off its processor
  // in the middle of its share, and the master waits for it; such a split point opens
  // only with a thread booked.
  if (activeThreads <= 1 || masterThread.activeSplitPoints >= MAX_ACTIVE_SPLIT_POINTS) {
    stats_add(SPLIT_TOO_MANY);
    watch.charge(SPLIT_COST);
    return;
  }

  // The slot is closed (workers is zero) and stays so until the lock below: an idle thread
  // scanning it meanwhile reads only relaxed fields, and one holding its lock sees it closed.
  // The slot and the chain are ours alone: nobody books or reads them while we search.
  SplitPoint& sp = masterThread.splitPoints[masterThread.activeSplitPoints];
  masterThread.activeSplitPoints++;

  sp.parent         = masterThread.splitPoint;
  sp.master         = m;
  sp.betaCutoff     = false;
  sp.depth          = depth;
  sp.threatMove     = threatMove;
  sp.beta           = beta;
  sp.pvNode         = pvNode;
  sp.picker         = picker;
  sp.moveCount      = moveCount;
  sp.allMovesTaken  = false;
  sp.alpha          = *alpha;
  sp.bestValue      = *bestValue;
  sp.masterPosition = &pos;
  sp.parentFrames   = ss;
  sp.nodes          = 0;
  stats_split_opened(sp.stats);
  const int active  = activeThreads;
  // Published by the lock release below, before anybody may set one.
  for (int i = 0; i < active; i++) sp.helpers[i].store(false, std::memory_order_relaxed);

  masterThread.splitPoint = &sp;

  // Book in index order; the master counts as the first worker. An idle thread may be
  // claiming itself for a join at the same moment: the exchange settles who has it, and
  // once booked it can no longer change its own split points, so the rule of
  // thread_is_available is checked again then. The booking lock is taken only when
  // somebody looks idle: most splits find nobody, and open for joining at once.
  int workers = 1;
  uint64_t booked = 0; // from the release below on, joiners set helper flags too
  static_assert(MAX_THREADS <= 64, "booked threads kept in one word");
  if (any_available(m)) {
    splitLock.lock();
    for (int i = 0; i < active && workers < maxThreadsPerSplitPoint; i++) {
      ThreadState expected = THREAD_AVAILABLE;
      if (thread_is_available(i, m) &&
          threads[i].state.compare_exchange_strong(expected, THREAD_BOOKED)) {
        if (!may_help(i, m)) {
          threads[i].state = THREAD_AVAILABLE;
          continue;
        }
        threads[i].splitPoint = &sp;
        sp.helpers[i]         = true;
        booked |= uint64_t(1) << i;
        workers++;
      }
    }
    splitLock.unlock();
  }

  if (workers == 1 && !splitAhead) {
    // Never opened (workers is still zero): nobody has seen it.
    masterThread.splitPoint = sp.parent;
    masterThread.activeSplitPoints--;
    stats_add(SPLIT_NO_HELPER);
    watch.charge(SPLIT_COST);
    return;
  }

  // Open for joining. Under the split point's lock, so that a thread that finds it open
  // under that lock also sees every field above.
  sp.lock.lock();
  sp.workers  = workers;
  sp.joinable = workers < maxThreadsPerSplitPoint;
  sp.lock.unlock();

  // Release the work. The sleep lock is taken after the other locks are gone: never two.
  masterThread.state = THREAD_WORK_READY;
  for (int i = 0; booked && i < active; i++)
    if (booked & (uint64_t(1) << i)) {
      threads[i].state = THREAD_WORK_READY;
      if (threads[i].sleeping) {
        ScopedLock l(threads[i].sleepLock);
        threads[i].sleepCond.signal();
      }
    }

  stats_split_released(watch, workers);

  // The master works here like its helpers and comes back when all of them are done.
  idle_loop(m, &sp);

  watch.charge(NESTED);
  if (ThreadStatsOn) // the cutoff flag is read only to be counted
    stats_split_closed(sp.stats, sp.nodes, sp.betaCutoff, workers == 1);
  // Closed by idle_loop under the split point's lock (workers zero): every helper's result
  // is in, and nobody touches the split point any more.
  *alpha    = sp.alpha;
  *bestValue = sp.bestValue;
  masterThread.splitPoint = sp.parent;
  masterThread.activeSplitPoints--;
  pos.set_nodes_searched(pos.nodes_searched() + sp.nodes);
  watch.charge(SPLIT_COST);
}

// An idle thread looks for a split point it can still help: one with moves left, not cut
// off, with fewer workers than allowed, and, for a master waiting on waitSp, one below
// waitSp (whatever it searches there must be done before waitSp can be anyway, so it is
// back in time for its own node). Among those it takes the one with the deepest remaining
// depth: its moves are the largest pieces of work, so the join is paid for by the longest
// share, and it is the node nearest the root, whose result the others wait for.
//
// The scan reads relaxed fields only, without locks: the choice may be stale, so it is
// checked again under the chosen split point's lock. On success the thread has claimed
// itself (its state is THREAD_SEARCHING, so nobody books it), is counted among the split
// point's workers, and returns holding the split point's lock.
SplitPoint* ThreadsManager::join_open_split_point(int threadID, const SplitPoint* waitSp) {
  const int active = activeThreads, maxWorkers = maxThreadsPerSplitPoint;
  Thread& self     = threads[threadID];

  // A miss marks a dry or cut-off split point closed to the scan, so the next try finds
  // the next best; a few tries, as each costs a lock.
  for (int attempt = 0; attempt < 3; attempt++) {
    SplitPoint* best = nullptr;
    int bestDepth    = 0;
    for (int t = 0; t < active; t++) {
      if (t == threadID) continue; // our own split points are above us, never below
      const int n = threads[t].activeSplitPoints;
      for (int j = 0; j < n && j < MAX_ACTIVE_SPLIT_POINTS; j++) {
        SplitPoint* sp = &threads[t].splitPoints[j];
        if (!sp->joinable || sp->betaCutoff) continue;
        const int w = sp->workers.load(std::memory_order_relaxed);
        if (w <= 0 || w >= maxWorkers || int(sp->depth) <= bestDepth) continue;
        if (waitSp) {
          // A bounded walk: the chain may change under a stale read.
          const SplitPoint* p = sp->parent;
          for (int k = 0; p && p != waitSp && k < MAX_ACTIVE_SPLIT_POINTS * MAX_THREADS; k++)
            p = p->parent;
          if (p != waitSp) continue;
        }
        best      = sp;
        bestDepth = sp->depth;
      }
    }
    if (!best) return nullptr;

    ThreadState expected = THREAD_AVAILABLE;
    if (!self.state.compare_exchange_strong(expected, THREAD_SEARCHING))
      return nullptr; // booked meanwhile: that work comes first

    // Open, the whole chain above stable: its masters are all inside their shares.
    best->lock.lock();
    bool open = best->workers > 0, over = false;
    if (open) {
      for (const SplitPoint* p = best; p && !over; p = p->parent)
        over = p->betaCutoff;
      over = over || best->allMovesTaken;
    }
    bool allowed = open && !over && best->workers < maxWorkers;
    if (allowed && waitSp) {
      const SplitPoint* p = best->parent;
      while (p && p != waitSp) p = p->parent;
      allowed = p == waitSp;
    }
    if (allowed) {
      best->workers++;
      if (best->workers >= maxWorkers) best->joinable = false;
      best->helpers[threadID] = true;
      self.splitPoint         = best;
      self.joins              = self.joins + 1;
      stats_split_joined(best->stats);
      return best;
    }
    if (open && over) best->joinable = false;
    best->lock.unlock();
    self.state = THREAD_AVAILABLE;
    stats_add(JOIN_MISSES);
  }
  return nullptr;
}

void ThreadsManager::idle_loop(int threadID, SplitPoint* waitSp) {
  Thread& self = threads[threadID];
  int spins = 0, idleSpins = 0;
  // Only thread 0 reads input; waiting at its own split point it polls now and then.
  const bool polls = threadID == 0 && waitSp && waitPoll;
  stats_thread(threadID);
  StatsStopwatch watch; // from the start of the current idle stretch
  const StatCounter idle = waitSp ? MASTER_WAIT : SPIN;

  while (true) {
    if (exitRequested) {
      self.state = THREAD_TERMINATED;
      return;
    }

    // Outside the search: sleep until the next one starts (wake_sleeping_threads).
    if (threadID >= activeThreads || self.state == THREAD_STARTING) {
      if (self.state == THREAD_STARTING) self.state = THREAD_AVAILABLE;
      idle_sleep(threadID, waitSp, false, true);
      watch.restart();
      continue;
    }

    // Work: booked by a master, or an open split point joined.
    SplitPoint* sp = nullptr;
    bool joined    = false;
    if (self.state == THREAD_WORK_READY) {
      self.state = THREAD_SEARCHING;
      sp         = self.splitPoint;
      sp->lock.lock();
    } else if (waitSp && waitSp->workers == 1) {
      // Only we are left. Taking the lock waits for the last helper to leave its critical
      // section, after which everything it wrote to the split point is visible here; a
      // thread may have joined just before the last of the others left, so the count is
      // read again, and set to zero there to close the split point for good.
      waitSp->lock.lock();
      const bool done = waitSp->workers == 1;
      if (done) waitSp->workers = 0;
      waitSp->lock.unlock();
      if (done) {
        self.state = THREAD_SEARCHING;
        watch.charge(idle);
        return;
      }
    } else if (self.state == THREAD_AVAILABLE) {
      sp     = join_open_split_point(threadID, waitSp);
      joined = sp != nullptr;
    }

    if (sp) {
      // Once we are no longer counted the master may close sp and reuse its slot.
      const int master = sp->master;
      watch.charge(idle);
      stats_add(SHARES);
      idleSpins = 0;

      // Booked for a node whose moves are all taken, or cut off, by the time we got here:
      // searching it would take no move, so skip the copies and be done at once, as the
      // master waits for us before it can go on. (A join checked this under the same lock.)
      const bool empty = !joined && (sp->allMovesTaken || self.cutoff_occurred());
      if (!empty) {
        StatsShare share(sp->moveCount);
        sp->lock.unlock();
        Position pos(*sp->masterPosition, threadID);
        watch.charge(COPY);
        splitPointSearch(pos, sp); // copies the frames; returns holding sp->lock
        share.end(watch, joined, sp->moveCount);
        sp->nodes += pos.nodes_searched();
      } else {
        stats_add(EMPTY_SHARES);
        watch.charge(COPY);
      }
      // Available again before the master can see us done: otherwise it may return from
      // the split and look for helpers while we are still on our way out, and not find us.
      // Booking us now is safe, as we only touch sp through our own pointer from here.
      // A share ends only when the moves ran out, the node was cut off or the search is
      // stopping: nobody should join it any more.
      self.state = THREAD_AVAILABLE;
      sp->helpers[threadID] = false;
      sp->joinable = false;
      if (threadID != master) sp->workers--; // the master stays counted until it closes sp
      sp->lock.unlock();

      wake_waiting_master(threadID, master);
      continue;
    }

    // Nothing to do.
    if (polls && ++spins >= (idleSpins < idleSpinLimit ? 1024 : 16)) {
      // Waiting here thread 0 searches nothing, so it counts no nodes towards its regular
      // poll: check by spin count instead (a few dozen microseconds; more often once it
      // yields, as a yield may last a time slice of another thread).
      spins = 0;
      waitPoll(*waitSp->masterPosition);
    }

    // Work usually comes within microseconds, so spin first (on lines that change only when
    // there is news for us); then give the processor away, since with more runnable
    // threads than processors the thread we wait for may be the one that needs it; then
    // sleep until someone books us or our last helper is done. "Use Sleeping Threads"
    // goes to sleep at once.
    if (!useSleepingThreads && ++idleSpins < idleSpinLimit)
      cpu_relax();
    else if (!useSleepingThreads && idleSpins < idleYieldLimit)
      sched_yield();
    else {
      watch.charge(idle);
      idle_sleep(threadID, waitSp, polls, false);
      watch.charge(SLEEP);
      if (polls) {
        spins = 0;
        waitPoll(*waitSp->masterPosition);
      }
      idleSpins = idleYieldLimit; // woken without work: back to sleep at once
    }
  }
}

// After a share: the master may have finished its own and gone to sleep waiting for us. Its
// sleeping flag is read after our count is gone from the split point, and it sets the flag
// before it reads the count: one of us sees the other's store.
void ThreadsManager::wake_waiting_master(int threadID, int master) {
  if (threadID != master && threads[master].sleeping) {
    ScopedLock l(threads[master].sleepLock);
    threads[master].sleepCond.signal();
  }
}

// The one way a thread sleeps: on its condition, with its sleeping flag set, while
// untilActive is set and the search does not use it, or else while it is available in the
// search and (for a master) its helpers are not done, until shutdown in both cases. The
// flag is set, and the conditions tested, under our sleep lock; whoever changes them does so
// first and then looks at the flag (wake_sleeping_threads and exit signal in any case),
// signalling under the same lock, so the wake-up cannot fall between the test and the wait.
// Thread 0 wakes now and then to poll.
void ThreadsManager::idle_sleep(int threadID, const SplitPoint* waitSp, bool polls,
                                bool untilActive) {
  Thread& self = threads[threadID];
  ScopedLock l(self.sleepLock);
  self.sleeping = true;
  const bool sleep =
      !exitRequested &&
      (untilActive ? threadID >= activeThreads
                   : threadID < activeThreads && self.state == THREAD_AVAILABLE &&
                         !(waitSp && waitSp->workers == 1));
  if (sleep) {
    if (polls)
      self.sleepCond.timed_wait(self.sleepLock, 1);
    else
      self.sleepCond.wait(self.sleepLock);
  }
  self.sleeping = false;
}

void ThreadsManager::init_hash_tables(int threadCount) {
  start_workers(threadCount);
  const int n = std::min(threadCount, MAX_THREADS);
  for (int i = 0; i < n; i++) {
    threads[i].pawnTable.init();
    threads[i].materialTable.init();
  }
}

void ThreadsManager::wake_sleeping_threads() {
  stats_search_start();
  int n = activeThreads;
  const bool crowded = n > cpu_count();
  const IdleWait w = crowded ? CrowdedWait : RoomyWait;
  idleSpinLimit  = w.spins;
  idleYieldLimit = w.spins + w.yields;
  LockSpins.store(crowded ? CrowdedLockSpins : RoomyLockSpins, std::memory_order_relaxed);
  splitAhead = !crowded;
  for (int i = 0; i < n; i++) {
    {
      ScopedLock l(threads[i].sleepLock);
      threads[i].sleepCond.signal();
    }
    threads[i].maxPly = 0;
  }
}

int ThreadsManager::max_ply() const {
  int n = activeThreads, result = 0;
  for (int i = 0; i < n; i++)
    if (threads[i].maxPly > result) result = threads[i].maxPly;
  return result;
}
