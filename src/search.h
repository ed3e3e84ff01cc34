// search.h: the search entry points used by the command loop and the benchmark.
#ifndef SEARCH_H_INCLUDED
#define SEARCH_H_INCLUDED

#include <cstdint>

#include "types.h"

class Position;

// One "go" request; every field is zero/false unless the command gave it.
struct SearchLimits {
  int time;       // remaining clock of the side to move, ms
  int increment;  // increment of the side to move, ms
  int movesToGo;
  int maxTime;    // "movetime", ms
  int maxDepth;   // plies
  int maxNodes;
  bool infinite;
  bool ponder;
};

void init_search();
bool think(Position& pos, const SearchLimits& limits, Move searchMoves[]);
int64_t perft(Position& pos, Depth depth);

#endif // SEARCH_H_INCLUDED
