// thread.cpp: worker start-up and shutdown, booking threads at split points, the idle
// loop, and the platform's threads, mutexes and conditions behind Lock and WaitCondition.
//
// Sharing: thread states, helper flags, activeSplitPoints, activeThreads and exitRequested
// are sequentially consistent atomics (their stores are rare; loads are plain moves on
// x86), the search bounds and flags read without locks are relaxed atomics (see Relaxed),
// and everything else in a split point is touched only under its lock or before the work
// is released. The transposition table and the history are the only deliberate races
// (tests/tsan.supp).
#include "thread.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <cassert>
#include <cstdlib>
#include <iostream>
#include <new>

#include "evaluate.h"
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

// Tells the processor we are spinning, so that a sibling hyper-thread gets the core.
inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Each worker reads its index from here; the array outlives every thread.
int ThreadIndexes[MAX_THREADS];

void* start_routine(void* threadID) {
  Threads.idle_loop(*static_cast<int*>(threadID), nullptr);
  return nullptr;
}

} // namespace

void Lock::init() { pthread_mutex_init(new (storage) pthread_mutex_t, nullptr); }
void Lock::destroy() { pthread_mutex_destroy(mutex_of(storage)); }
void Lock::lock() { pthread_mutex_lock(mutex_of(storage)); }
void Lock::unlock() { pthread_mutex_unlock(mutex_of(storage)); }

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

void ThreadsManager::init() {
  assert(!running);
  running = true;

  exitRequested = false;
  activeThreads = 1;
  threads[0].state = THREAD_SEARCHING;
  threads[0].splitPoint = nullptr;

  // The first material table builds the endgame registry, which needs the hash keys:
  // the caller has initialised the position tables already.
  threads[0].pawnTable.init();
  threads[0].materialTable.init();

  splitLock.init();
  for (int i = 0; i < MAX_THREADS; i++) {
    threads[i].sleepLock.init();
    threads[i].sleepCond.init();
    for (int j = 0; j < MAX_ACTIVE_SPLIT_POINTS; j++) threads[i].splitPoints[j].lock.init();
  }

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);

  for (int i = 1; i < MAX_THREADS; i++) {
    threads[i].state      = THREAD_STARTING;
    threads[i].splitPoint = nullptr;
    ThreadIndexes[i]      = i;
    pthread_t handle;
    if (pthread_create(&handle, &attr, start_routine, &ThreadIndexes[i]) != 0) {
      std::cout << "Failed to create thread number " << i << std::endl;
      std::exit(EXIT_FAILURE);
    }
    // Started threads go to sleep at once; waiting for each keeps start-up deterministic.
    while (threads[i].state == THREAD_STARTING) cpu_relax();
  }
  pthread_attr_destroy(&attr);
}

void ThreadsManager::exit() {
  if (!running) return;
  exitRequested = true;

  for (int i = 0; i < MAX_THREADS; i++) {
    Thread& t = threads[i];
    if (i != 0) {
      {
        ScopedLock l(t.sleepLock);
        t.sleepCond.signal();
      }
      // Its locks may be destroyed only once it has left its loop for good.
      while (t.state != THREAD_TERMINATED) cpu_relax();
    }
    t.sleepLock.destroy();
    t.sleepCond.destroy();
    for (int j = 0; j < MAX_ACTIVE_SPLIT_POINTS; j++) t.splitPoints[j].lock.destroy();
  }
  splitLock.destroy();
  running = false;
}

bool ThreadsManager::thread_is_available(int i, int m) const {
  if (i == m || threads[i].state != THREAD_AVAILABLE) return false;

  // A master waiting for its helpers may only help them: whatever it then searches is
  // below its own split point, so it is back in time to finish that node.
  int n = threads[i].activeSplitPoints;
  return n == 0 || threads[i].splitPoints[n - 1].helpers[m];
}

bool ThreadsManager::available_thread_exists(int m) const {
  int n = activeThreads;
  for (int i = 0; i < n; i++)
    if (thread_is_available(i, m)) return true;
  return false;
}

bool ThreadsManager::has_helpers(const SplitPoint* sp) const {
  int n = activeThreads;
  for (int i = 0; i < n; i++)
    if (sp->helpers[i]) return true;
  return false;
}

void ThreadsManager::split(Position& pos, SearchStack* ss, Value* alpha, Value beta,
                           Value* bestValue, Depth depth, Move threatMove, int moveCount,
                           MovePicker* picker, bool pvNode) {
  const int m        = pos.thread();
  Thread& masterThread = threads[m];

  splitLock.lock();

  if (!available_thread_exists(m) || masterThread.activeSplitPoints >= MAX_ACTIVE_SPLIT_POINTS) {
    splitLock.unlock();
    return;
  }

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
  sp.alpha          = *alpha;
  sp.bestValue      = *bestValue;
  sp.masterPosition = &pos;
  sp.parentFrames   = ss;
  sp.nodes          = 0;
  const int active  = activeThreads;
  for (int i = 0; i < active; i++) sp.helpers[i] = false;

  masterThread.splitPoint = &sp;

  // Book in index order; the master counts as the first worker.
  int workers = 1;
  for (int i = 0; i < active && workers < maxThreadsPerSplitPoint; i++)
    if (thread_is_available(i, m)) {
      threads[i].state      = THREAD_BOOKED;
      threads[i].splitPoint = &sp;
      sp.helpers[i]         = true;
      workers++;
    }

  splitLock.unlock();

  // Release the work. The sleep lock is taken after splitLock is gone: never two locks.
  const bool sleeping = useSleepingThreads;
  for (int i = 0; i < active; i++)
    if (i == m)
      masterThread.state = THREAD_WORK_READY;
    else if (sp.helpers[i]) {
      threads[i].state = THREAD_WORK_READY;
      if (sleeping) {
        ScopedLock l(threads[i].sleepLock);
        threads[i].sleepCond.signal();
      }
    }

  // The master works here like its helpers and comes back when all of them are done.
  idle_loop(m, &sp);

  splitLock.lock();
  *alpha    = sp.alpha;
  *bestValue = sp.bestValue;
  masterThread.activeSplitPoints--;
  masterThread.splitPoint = sp.parent;
  pos.set_nodes_searched(pos.nodes_searched() + sp.nodes);
  splitLock.unlock();
}

void ThreadsManager::idle_loop(int threadID, SplitPoint* waitSp) {
  Thread& self = threads[threadID];
  int spins = 0, idleSpins = 0;

  while (true) {
    if (exitRequested) {
      self.state = THREAD_TERMINATED;
      return;
    }

    // Sleep while outside the search, or idle with sleeping threads on. The condition is
    // tested again under the sleep lock: whoever changes activeThreads or this thread's
    // state does so before taking that lock to signal, so no wake-up can fall between the
    // test and the wait. (Testing only "available" there would let a thread that saw
    // activeThreads rise just too late sleep through the search while others book it.)
    while (threadID >= activeThreads || self.state == THREAD_STARTING
           || (useSleepingThreads && self.state == THREAD_AVAILABLE)) {
      if (self.state == THREAD_STARTING) self.state = THREAD_AVAILABLE;

      self.sleepLock.lock();
      if ((waitSp && !has_helpers(waitSp)) || exitRequested) {
        self.sleepLock.unlock();
        break;
      }
      // Thread 0 asleep at its own split point is the only one that reads input and the
      // clock: it wakes every millisecond to poll, or stop, quit and the time limits would
      // wait for the slowest helper.
      const bool pollWhileAsleep = threadID == 0 && waitSp && waitPoll;
      if (threadID >= activeThreads || (useSleepingThreads && self.state == THREAD_AVAILABLE)) {
        if (pollWhileAsleep)
          self.sleepCond.timed_wait(self.sleepLock, 1);
        else
          self.sleepCond.wait(self.sleepLock);
      }
      self.sleepLock.unlock();
      if (pollWhileAsleep) waitPoll(*waitSp->masterPosition);
    }

    if (self.state == THREAD_WORK_READY) {
      self.state     = THREAD_SEARCHING;
      SplitPoint* sp = self.splitPoint;
      // Once our helper flag is clear the master may close sp and reuse its slot.
      const int master = sp->master;

      Position pos(*sp->masterPosition, threadID);
      splitPointSearch(pos, sp); // returns holding sp->lock
      sp->helpers[threadID] = false;
      sp->nodes += pos.nodes_searched();
      sp->lock.unlock();

      self.state = THREAD_AVAILABLE;

      // The master may have finished its share and gone to sleep waiting for us.
      if (useSleepingThreads && threadID != master && threads[master].state == THREAD_AVAILABLE) {
        ScopedLock l(threads[master].sleepLock);
        threads[master].sleepCond.signal();
      }
    }

    if (waitSp && !has_helpers(waitSp)) {
      // Taking the lock once more waits for the last helper to leave its critical section,
      // after which everything it wrote to the split point is visible here.
      waitSp->lock.lock();
      waitSp->lock.unlock();
      self.state = THREAD_SEARCHING;
      return;
    }

    // Only thread 0 reads input. Waiting here it searches nothing, so it counts no nodes
    // towards its regular poll: check by spin count instead (a few dozen microseconds).
    if (threadID == 0 && waitSp && waitPoll && ++spins >= 1024) {
      spins = 0;
      waitPoll(*waitSp->masterPosition);
    }

    // An idle helper spinning for work gives its processor away now and then: when there
    // are more runnable threads than processors (a busy machine, or more threads than
    // CPUs), thread 0 would otherwise wait for a whole time slice while the helpers it just
    // woke spin, and the game clock runs meanwhile. With a free processor this returns at
    // once.
    if (!waitSp && ++idleSpins >= 64) {
      idleSpins = 0;
      sched_yield();
    }

    cpu_relax();
  }
}

void ThreadsManager::init_hash_tables(int threadCount) {
  int n = threadCount < MAX_THREADS ? threadCount : MAX_THREADS;
  for (int i = 0; i < n; i++) {
    threads[i].pawnTable.init();
    threads[i].materialTable.init();
  }
}

void ThreadsManager::wake_sleeping_threads() {
  int n = activeThreads;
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
