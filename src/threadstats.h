// threadstats.h: the counters of the measurement build (make BUILD=stats): what the threads
// spend their time on and how splits go, counted by each thread for itself and printed at
// shutdown. The thread code and the search call these hooks unconditionally; in every other
// build they are empty inline functions on empty types, and compile to nothing.
#ifndef THREADSTATS_H_INCLUDED
#define THREADSTATS_H_INCLUDED

#include <cstdint>

class Position;

// Counts of this thread's events and the cycles (time stamp counter) it spent.
enum StatCounter {
  SPLIT_CALLS,     // split() entered
  SPLIT_NO_HELPER, // ... and nobody was available any more under the lock
  SPLIT_TOO_MANY,  // ... or this thread had all its split points open
  SPLITS,          // split points opened
  BOOKED,          // helpers booked at them
  SHARES,          // shares of a split point's moves started (helpers and masters)
  EMPTY_SHARES,    // ... of which found no move left to take
  EXISTS_CALLS,    // available_thread_exists from the search
  EXISTS_TRUE,     // ... that found a thread
  JOINS,           // open split points joined by this thread while idle
  JOIN_MISSES,     // ... found closed or full once their lock was held
  SPLITS_AHEAD,    // split points opened with no helper booked (open for joins)
  AHEAD_JOINED,    // ... of which somebody joined later
  AHEAD_COST,      // cycles in split() outside the work, for those
  CUT_SPLITS,      // split points closed by a cutoff
  CUT_NODES,       // ... and the nodes their helpers searched there
  SP_NODES,        // nodes searched at split points in all (master's share included)
  WASTED_MOVES,    // moves at a cut-off split point after the move that cut off
  WASTED_NODES,    // ... and their nodes (what one thread would not have searched)
  DUP_NODES,       // nodes under a node another thread was searching at that moment
  DUP_COUNT,       // ... such nodes (outermost only)
  WORK,            // cycles searching a share of a split point's moves
  COPY,            // ... copying the position and frames for a share
  SPIN,            // ... idle in the loop with nothing to do
  SLEEP,           // ... asleep on the condition while active in a search
  MASTER_WAIT,     // ... as a master with its own share done, waiting for the helpers
  SPLIT_COST,      // ... in split() outside the shared work: booking, set-up, closing
  LOCK_WAIT,       // ... blocked on any lock (part of the buckets above)
  SEARCH_WALL,     // ... thread 0: the whole searches
  NESTED,          // ... inside split()'s own idle loop (already in the buckets above)
  JOIN_WORK,       // ... the part of WORK done in joined shares
  STAT_COUNTERS,
  STAT_NONE = STAT_COUNTERS
};

#ifdef THREAD_STATS

const bool ThreadStatsOn = true;

// What a split point keeps for the counters of its master.
struct SplitPointStats {
  int joinedCount;           // threads that joined it late
  int cutoffMove;            // moveCount of the move that cut off, 0 if none
  uint64_t nodesByMove[256]; // nodes of each move, by moveCount (only those that fit)
};

// The counters this thread writes from now on: thread threadID's.
void stats_thread(int threadID);
void stats_add(StatCounter c, uint64_t n = 1);

// Splits the time of a thread into buckets: charge() adds the cycles since the last charge
// (or the start) to a counter, and to a second one if given.
class StatsStopwatch {
public:
  StatsStopwatch() { restart(); }
  void restart();
  void charge(StatCounter c, StatCounter also = STAT_NONE);
  uint64_t mark;
};

// One share of a split point's moves searched by this thread, from the position copy on:
// its work, less the time it spent waiting at split points of its own, which their own
// buckets have, and whether it found a move at all.
// moveCount is the split point's count of moves taken, at the start and at the end.
class StatsShare {
public:
  explicit StatsShare(int moveCount);
  void end(StatsStopwatch& watch, bool joined, int moveCount);

private:
  int movesBefore;
  uint64_t nestedBefore;
};

// A split point's life: opened, joined late, closed (with its nodes, cut off or not); the
// nodes of each of its moves and the move that cut it off.
void stats_available_thread(bool found); // the search's test before it splits
void stats_split_opened(SplitPointStats& sp);
void stats_split_released(StatsStopwatch& watch, int workers); // the master and its helpers
void stats_split_joined(SplitPointStats& sp);
void stats_split_closed(const SplitPointStats& sp, uint64_t nodes, bool cutOff, bool openedAhead);
void stats_split_move(SplitPointStats& sp, int moveCount, uint64_t nodes);
void stats_split_cutoff(SplitPointStats& sp, bool cutOff, int moveCount);

// A node being searched, registered in a small shared table while its moves are searched,
// so that a thread entering the same position meanwhile counts the nodes it repeats.
class StatsBusyNode {
public:
  StatsBusyNode(bool track, uint64_t key, int thread, const Position& pos);
  ~StatsBusyNode();

private:
  const Position& pos;
  uint64_t key, start;
  int slot;
  bool claimed = false, duplicate = false, nestedDuplicate = false;
};

// The nodes of one move, from before it is made to after it is taken back.
class StatsMoveNodes {
public:
  explicit StatsMoveNodes(const Position& pos);
  uint64_t count() const;

private:
  const Position& pos;
  uint64_t start;
};

// The wall time of the searches, and the table printed at exit (standard error).
void stats_search_start();
void stats_search_end();
void stats_print();

#else

const bool ThreadStatsOn = false;

struct SplitPointStats {};
inline void stats_thread(int) {}
inline void stats_add(StatCounter, uint64_t = 1) {}
class StatsStopwatch {
public:
  void restart() {}
  void charge(StatCounter, StatCounter = STAT_NONE) {}
};
class StatsShare {
public:
  explicit StatsShare(int) {}
  void end(StatsStopwatch&, bool, int) {}
};
inline void stats_available_thread(bool) {}
inline void stats_split_opened(SplitPointStats&) {}
inline void stats_split_released(StatsStopwatch&, int) {}
inline void stats_split_joined(SplitPointStats&) {}
inline void stats_split_closed(const SplitPointStats&, uint64_t, bool, bool) {}
inline void stats_split_move(SplitPointStats&, int, uint64_t) {}
inline void stats_split_cutoff(SplitPointStats&, bool, int) {}
class StatsBusyNode {
public:
  StatsBusyNode(bool, uint64_t, int, const Position&) {}
};
class StatsMoveNodes {
public:
  explicit StatsMoveNodes(const Position&) {}
  uint64_t count() const { return 0; }
};
inline void stats_search_start() {}
inline void stats_search_end() {}
inline void stats_print() {}

#endif

#endif // THREADSTATS_H_INCLUDED
