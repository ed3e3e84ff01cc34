// thread.h: the search threads, their split points and the manager `Threads`.
// Thread 0 is the main thread; threads 1 to 31 wait in idle_loop until a searching thread
// books them for one of its split points, or until they find an open split point to join.
// Every node deep enough to split opens one, with or without a thread to book, so that
// threads falling idle later find work. The lock and condition wrappers hide the platform.
#ifndef THREAD_H_INCLUDED
#define THREAD_H_INCLUDED

#include <atomic>
#include <cstdint>

#include "material.h"
#include "pawns.h"
#include "threadstats.h"
#include "types.h"

class Position;
class MovePicker;
struct SearchStack;

const int MAX_ACTIVE_SPLIT_POINTS = 8;

// A mutex. Storage only: thread.cpp lays the platform's mutex over it. init() and
// destroy() are explicit because the manager creates and destroys its locks at set times.
// A cache line of its own, so that taking it does not slow readers of neighbouring data.
class alignas(64) Lock {
public:
  void init();
  void destroy();
  void lock();
  void unlock();

private:
  friend class WaitCondition;
  unsigned char storage[64];
};

// A lock for the short critical sections of the search (taking a split point's next move,
// merging a result, booking threads): a few hundred nanoseconds, often wanted by several
// threads at once. A mutex that finds itself contended puts the waiter to sleep in the
// kernel and makes the holder pay a system call to wake it, both far longer than the
// section; this one spins instead, and yields the processor only after a long spin (the
// holder may be off its processor when there are more threads than processors).
class SpinLock {
public:
  void init() { locked.store(false, std::memory_order_relaxed); }
  void destroy() {}
  void lock() {
    if (!locked.exchange(true, std::memory_order_acquire)) return;
    lock_contended();
  }
  void unlock() { locked.store(false, std::memory_order_release); }

private:
  void lock_contended();
  std::atomic<bool> locked;
};

// Holds a lock for the length of a scope, so that "never two locks at once" can be read
// off the code.
class ScopedLock {
public:
  explicit ScopedLock(Lock& l) : held(l) { held.lock(); }
  ~ScopedLock() { held.unlock(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

private:
  Lock& held;
};

// A condition variable used with a Lock.
class WaitCondition {
public:
  void init();
  void destroy();
  void wait(Lock& l); // l held by the caller; released while waiting
  void timed_wait(Lock& l, int ms); // the same, but back after ms milliseconds at most
  void signal();

private:
  alignas(16) unsigned char storage[64];
};

// A value read by other threads without a lock, where a stale read is harmless (a search
// bound, a cutoff flag, a statistic). The relaxed atomic compiles to plain loads and stores
// but keeps the sharing well defined; it reads and assigns like the plain value.
template<typename T> class Relaxed {
public:
  Relaxed() : v(T()) {}
  Relaxed(T x) : v(x) {}
  Relaxed(const Relaxed&) = delete;
  operator T() const { return v.load(std::memory_order_relaxed); }
  Relaxed& operator=(T x) {
    v.store(x, std::memory_order_relaxed);
    return *this;
  }

private:
  std::atomic<T> v;
};

enum ThreadState {
  THREAD_STARTING   = 0, // created, has not yet entered its loop
  THREAD_SEARCHING  = 1, // thread 0 outside idle_loop, or working at a split point
  THREAD_AVAILABLE  = 2, // idle in idle_loop; may be booked
  THREAD_BOOKED     = 3, // reserved by a master, work not yet released
  THREAD_WORK_READY = 4, // the split point's work is released
  THREAD_TERMINATED = 5  // has left its loop at shutdown
};

// A node whose remaining moves are shared between its master and the helpers working on it:
// those booked by the master when it opened the split point, and idle threads that join it
// later while it still has moves left (see idle_loop).
// The fields up to `lock` are written by the master before the work is released and are
// read-only afterwards (those an idle thread's scan for open split points reads without a
// lock are relaxed atomics, since the master may be reusing the slot); the rest is shared.
struct SplitPoint {
  Relaxed<SplitPoint*> parent; // what the master was working for when it opened this one
  const Position* masterPosition;
  Relaxed<Depth> depth;
  bool pvNode;
  Value beta;
  int master;
  Move threatMove;
  MovePicker* picker;        // the master's picker; used only under `lock`
  SearchStack* parentFrames; // the master's frame of the node; bestMove written under `lock`

  // guards the fields below and the use of `picker`; on their line, as whoever takes it
  // goes on to write them
  alignas(64) SpinLock lock;
  uint64_t nodes;
  Relaxed<Value> alpha; // also read without the lock as a search bound
  Value bestValue;
  int moveCount;
  Relaxed<bool> allMovesTaken; // the picker has run dry: a helper starting now finishes at once
  SplitPointStats stats; // the measurement build's (threadstats.h); empty in the others
  // Read at every node below this split point by cutoff_occurred(), written about once:
  // kept off the line that changes with every move taken, and off the next one, which
  // changes whenever a thread starts or ends its share.
  alignas(64) Relaxed<bool> betaCutoff;
  // The threads at the split point: the master until it closes the split point, plus
  // every helper flagged below. Changed only under `lock`, and only while it is not zero:
  // zero means closed (the master returns, or has returned, and may reuse the slot), so
  // no thread joins then. Read without the lock by the master waiting for its helpers
  // and by idle threads looking for work; sequentially consistent like the helper flags.
  alignas(64) std::atomic<int> workers;
  // False from the moment a worker finds the moves exhausted or the node cut off: a hint
  // for the scan of idle threads, so that they do not take the lock of a split point that
  // has nothing left for them. Joining itself is decided under `lock`.
  Relaxed<bool> joinable;
  // helpers[i] is set from the booking or joining of thread i until it has finished here.
  // Sequentially consistent, as are thread states: a finishing helper lowers `workers`
  // and then reads its master's sleeping flag, while the master sets that flag and then
  // reads `workers`; at least one of them must see the other's store, or a sleeping
  // master would never be woken.
  std::atomic<bool> helpers[MAX_THREADS];
};

struct alignas(64) Thread {
  // True when this thread's split point or one reached from it by `parent` has been cut
  // off; the search then abandons the subtree. Read without locks.
  bool cutoff_occurred() const;

  MaterialInfoTable materialTable;
  PawnInfoTable pawnTable;
  Relaxed<int> maxPly; // written by this thread, read by the main thread for reports
  Lock sleepLock;
  WaitCondition sleepCond;
  std::atomic<ThreadState> state;
  // Set under sleepLock while the thread is about to sleep or asleep, whatever the reason
  // (outside the search, "Use Sleeping Threads", or a long idle wait): whoever gives it
  // something to do changes its state or the split point first, then reads this flag and,
  // if set, signals under the same lock.
  std::atomic<bool> sleeping;
  SplitPoint* splitPoint; // the split point this thread works for, head of its chain
  std::atomic<int> activeSplitPoints;
  Relaxed<uint64_t> joins; // open split points this thread has joined, over its life
  SplitPoint splitPoints[MAX_ACTIVE_SPLIT_POINTS];
};

// What a thread runs at a split point: given its own copy of the master's position, it
// takes copies of the master's frames (sp->parentFrames, read under sp->lock), searches
// moves of the split point until none is left or a cutoff came, and returns holding
// sp->lock. The search installs its split-point node here (init_search); the unit tests
// put a stand-in.
typedef void (*SplitPointSearch)(Position& pos, SplitPoint* sp);

// What thread 0 runs now and then while it waits for the helpers of its split point: the
// search's input and clock check, installed by init_search. The unit tests clear it.
typedef void (*WaitPoll)(const Position& pos);

class ThreadsManager {
  SpinLock splitLock; // booking threads, opening and closing split points

public:
  ThreadsManager();

  void init(); // start-up: thread 0's tables, the locks, workers 1 to 31 (see start_workers)
  void exit(); // shutdown: every worker terminated, then the locks destroyed

  Thread& operator[](int threadID) { return threads[threadID]; }
  const Thread& operator[](int threadID) const { return threads[threadID]; }

  // Thread i may help master m: it is idle and either has no split point of its own, or
  // is waiting on its latest one and m is one of that split point's helpers.
  bool thread_is_available(int i, int m) const;
  bool available_thread_exists(int m) const; // read without locks by the search
  // Whether thread m may open a split point now: more than one thread, a free slot, and
  // unless split points open ahead of helpers, a thread to book.
  bool can_split(int m) const {
    return activeThreads > 1 && threads[m].activeSplitPoints < MAX_ACTIVE_SPLIT_POINTS &&
           (splitAhead || available_thread_exists(m));
  }

  // Shares the remaining moves of the node with available threads and searches them
  // together; on return *alpha and *bestValue hold the merged result and the nodes of all
  // helpers have been added to pos. Returns at once when nobody can help.
  void split(Position& pos, SearchStack* ss, Value* alpha, Value beta, Value* bestValue,
             Depth depth, Move threatMove, int moveCount, MovePicker* picker, bool pvNode);

  // An idle thread (threadID, waiting on waitSp if it is a master, else null) joins an
  // open split point: see thread.cpp. Returns it with its lock held, or null.
  SplitPoint* join_open_split_point(int threadID, const SplitPoint* waitSp);

  // The loop of every thread. waitSp is null for a worker's own loop; for a master it is
  // the split point whose helpers it waits for, and the loop returns when they are done.
  void idle_loop(int threadID, SplitPoint* waitSp);

  // Allocates the pawn and material tables of threads 0 to threadCount - 1 that have
  // none yet, and starts those of them not running yet (the Threads option does this when
  // it changes; at a search start it is only a check). wake_sleeping_threads wakes the
  // active threads and resets their deepest ply.
  void init_hash_tables(int threadCount);
  void wake_sleeping_threads();
  int max_ply() const; // deepest ply of the active threads, the selective depth

  // Settings copied from the options by the search driver at the start of every search;
  // read at every node, so not on the split lock's line.
  alignas(64) Relaxed<Depth> minimumSplitDepth;
  Relaxed<int> maxThreadsPerSplitPoint;
  Relaxed<bool> useSleepingThreads;
  std::atomic<int> activeThreads; // back to 1 after a search, which idles the workers
  std::atomic<bool> exitRequested;
  // The idle wait's rounds of spinning, and of spinning and yielding, before a sleep: set at
  // every search start for the threads and processors at hand.
  Relaxed<int> idleSpinLimit{256}, idleYieldLimit{256 + 1024};
  // Split points open ahead of helpers (see split): set at every search start, off when
  // there are more threads than processors.
  Relaxed<bool> splitAhead{true};


private:
  // Starts workers up to index count - 1 that are not running yet.
  void start_workers(int count);

  Thread threads[MAX_THREADS];
  bool running = false;
  int startedThreads = 1; // thread 0 and the workers started so far

public:
  SplitPointSearch splitPointSearch = nullptr;
  WaitPoll waitPoll = nullptr;

private:
  void idle_sleep(int threadID, const SplitPoint* waitSp, bool polls, bool untilActive);
  void wake_waiting_master(int threadID, int master);
  bool any_available(int m) const; // available_thread_exists without counting
  bool may_help(int i, int m) const; // the rule of thread_is_available besides the state
};

extern ThreadsManager Threads;

// Inline: the search asks at every node and for every move, and a thread searching on its
// own has no split point at all.
inline bool Thread::cutoff_occurred() const {
  for (const SplitPoint* sp = splitPoint; sp; sp = sp->parent)
    if (sp->betaCutoff) return true;
  return false;
}

#endif // THREAD_H_INCLUDED
