// search.h: the search entry points used by the command loop and the benchmark, the
// per-ply search frame shared with the move picker and the split points, and the
// split-point node that helper threads run.
#ifndef SEARCH_H_INCLUDED
#define SEARCH_H_INCLUDED

#include <cstdint>
#include <string>

#include "evaluate.h"
#include "movepick.h"
#include "searchlimits.h"
#include "types.h"

class Position;
struct SplitPoint;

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

// NON_PV nodes are searched with a null window, PV nodes with an open one.
enum NodeType { NON_PV = 0, PV = 1 };

// One frame per ply: frame 0 is a sentinel, frame 1 is the root, so index equals ply.
// A node writes its own frame and clears parts of the next two. The killers, the mate
// killer and the static evaluation (eval) are in the PickerFrame part.
struct SearchStack : PickerFrame {
  int ply;
  Move currentMove;
  Move excludedMove;
  Move bestMove;
  Depth reduction;
  Value evalMargin;
  bool skipNullMove;
  SplitPoint* sp;  // set and read by the split-point machinery only
};

// The copy of the current request kept by the driver (the poll clears `ponder`).
extern SearchLimits Limits;

// Whether the end of standard input during a search counts as "quit" (it does for a GUI
// that went away). The command-line benchmark clears it: it has no command loop behind it,
// so an input that ends (a script, a CI job, /dev/null) only means no more commands; a
// "quit" line still stops it.
extern bool QuitOnEndOfInput;

// Filled once by init_search, read-only afterwards. Reductions is indexed by node type,
// depth in plies and move number and holds half plies; FutilityMargins by depth in half
// plies and move number; FutilityMoveCounts by depth in half plies.
extern int8_t Reductions[2][64][64];
extern Value FutilityMargins[16][64];
extern int FutilityMoveCounts[32];

// Fills the tables above and installs the search's split-point node and thread 0's poll
// while it waits at its own split point (without which a stop or a time limit would wait
// for the slowest helper) in the thread manager.
void init_search();
bool think(Position& pos, const SearchLimits& limits, Move searchMoves[]);

// The node procedure, instantiated for PV and NON_PV nodes, the root, and the move loop of
// a node shared at a split point. The split-point variants are what a helper thread runs:
// on its own copy of the master's position, with ss its copy of the node's frame (ss->sp
// set), search<PV or NON_PV, true, false>(pos, ss, sp->alpha, sp->beta, sp->depth) takes
// moves from the split point until none is left or a cutoff came, and returns holding
// ss->sp->lock.
template <NodeType NT, bool SpNode, bool Root>
Value search(Position& pos, SearchStack* ss, Value alpha, Value beta, Depth depth);

// Move tests of the search; they read the position only and are called before the move
// is made. extension() gives 0 .. ONE_PLY and flags moves exempt from pruning and
// reductions; see_sign() skips the exchange evaluator when the victim is worth at least
// the mover; connected_threat() tells whether m answers a pending threat;
// connected_moves() whether the refutation m2 of a null move was made possible by m1, the
// move that led to the node; check_is_dangerous() whether a quiet check deserves a search
// in the quiescence search (on false it may raise *bestValue).
template <NodeType NT>
Depth extension(const Position& pos, Move m, bool captureOrPromotion, bool moveIsCheck,
                bool* dangerous);
int see_sign(const Position& pos, Move m);
bool connected_threat(const Position& pos, Move m, Move threat);
bool connected_moves(const Position& pos, Move m1, Move m2);
bool check_is_dangerous(const Position& pos, Move m, Value futilityBase, Value beta,
                        Value* bestValue);

// Reporting helpers, exposed for tests.
std::string value_to_uci(Value v);
std::string speed_to_uci(int64_t nodes);
int current_search_time(int set = 0);

#endif // SEARCH_H_INCLUDED
