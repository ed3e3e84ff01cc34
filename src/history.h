// history.h: the history heuristic for quiet moves and the largest observed evaluation gain
// of each move, both indexed by moving piece code and destination square. The search writes
// them, the move picker and the pruning rules read them.
#ifndef HISTORY_H_INCLUDED
#define HISTORY_H_INCLUDED

#include <cstring>

#include "types.h"

// A history score never reaches this magnitude: an update that would is dropped.
const int HistoryMax = 2000;

// Shared by every search thread without locks: a lost or torn update only perturbs move
// ordering, which is accepted.
class History {
public:
  void clear() {
    std::memset(history, 0, sizeof(history));
    std::memset(maxGains, 0, sizeof(maxGains));
  }

  Value value(Piece p, Square to) const { return Value(history[p][to]); }

  // An update that would reach the bound is dropped, not clamped.
  void update(Piece p, Square to, Value bonus) {
    int v = history[p][to] + bonus;
    if (v < HistoryMax && v > -HistoryMax)
      history[p][to] = v;
  }

  Value gain(Piece p, Square to) const { return Value(maxGains[p][to]); }

  // The stored gain decays by one per update, so an old outlier fades out.
  void update_gain(Piece p, Square to, Value g) {
    int old = maxGains[p][to] - 1;
    maxGains[p][to] = g > old ? int(g) : old;
  }

private:
  int history[16][64];
  int maxGains[16][64];
};

static_assert(sizeof(History) == 8192, "History layout");

// The one table of the whole search, shared by all threads.
inline History H;

#endif // HISTORY_H_INCLUDED
