// search.h: the search driver's entry points, used by the command loop and the benchmark:
// think, the settings it reads, and the reporting helpers. The node procedure is declared
// in nodesearch.h, what the two share in searchstate.h.
#ifndef SEARCH_H_INCLUDED
#define SEARCH_H_INCLUDED

#include <cstdint>
#include <string>

#include "evaluate.h"
#include "searchlimits.h"
#include "types.h"

class Position;

// Every option a search reads, read once at its start and handed down as plain values: the
// rest of the search does not look at the options.
struct SearchSettings {
  bool ownBook;
  std::string bookFile;
  bool bestBookMove;
  int multiPV;
  int skillLevel;
  EvaluationWeights evaluationWeights;
  int maxThreadsPerSplitPoint;
  int minimumSplitDepth; // plies
  bool useSleepingThreads;
  int threads;
  bool useSearchLog;
  std::string searchLogFilename;
  int emergencyMoveHorizon, emergencyBaseTime, emergencyMoveTime, minThinkingTime; // ms
  bool ponder;
};

// The settings from the current option values (think's first step).
SearchSettings read_search_settings();

// The copy of the current request kept by the driver (the poll clears `ponder`).
extern SearchLimits Limits;

// Whether the end of standard input during a search counts as "quit" (it does for a GUI
// that went away). The command-line benchmark clears it: it has no command loop behind it,
// so an input that ends (a script, a CI job, /dev/null) only means no more commands; a
// "quit" line still stops it.
extern bool QuitOnEndOfInput;

// Fills the node procedure's tables and installs its split-point node and thread 0's poll
// while it waits at its own split point (without which a stop or a time limit would wait
// for the slowest helper) in the thread manager.
void init_search();
bool think(Position& pos, const SearchLimits& limits, Move searchMoves[]);

// Reporting helpers, exposed for tests.
std::string value_to_uci(Value v);
std::string speed_to_uci(int64_t nodes);
int current_search_time(int set = 0);

#endif // SEARCH_H_INCLUDED
