// searchstate.h: what the search driver (search.cpp) and the node procedure (nodesearch.cpp)
// share. The node types and the per-ply search frame; the flags and the node counts that
// stop a running search, which every node checks; and the driver's side of the root node:
// the root move list as the root's move loop reads and fills it, and the input poll. The
// driver defines and resets all of it at each "go"; the node procedure only reads it, apart
// from the writes named below. Kept apart so that neither unit includes the other.
#ifndef SEARCHSTATE_H_INCLUDED
#define SEARCHSTATE_H_INCLUDED

#include <cstddef>
#include <cstdint>

#include "movepick.h"
#include "position.h"
#include "thread.h"
#include "types.h"

struct SplitPoint;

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

// The root moves searched with an open window: the MultiPV option, or more under the skill
// handicap, which picks among them.
extern int MultiPV;

// Flags steering a running search. Written by thread 0 only (poll, driver, root node) and
// read by every thread without locking: a helper seeing a stale value only stops later.
// FirstRootMove: the root is searching its first move (the poll's time rule reads it).
extern Relaxed<bool> StopRequest, FirstRootMove;

// Thread 0 counts every node here; on a cache line of its own, so that the other threads'
// reads of the flags above do not miss on each of those writes. Aligning the variable
// alone is not enough: the linker may place other small globals after it on the same
// line, so the counter fills the whole line. The node polls every NodesBetweenPolls nodes.
struct alignas(64) PollCounter {
  int count;
  char padding[64 - sizeof(int)];
};
extern PollCounter NodesSincePoll;
extern int NodesBetweenPolls;

// The node budget of "go nodes", checked by thread 0 at every node of the main and the
// quiescence search, so that the search stops at the budget and not at the next poll.
// The largest count when there is none, and while pondering: no limit applies before the
// GUI has allowed an answer. Written and read by thread 0 only (at the start of a search
// and on "ponderhit", which its poll reads), so helpers must not look at it: the thread test
// comes first.
extern uint64_t NodeLimit;

inline void check_node_limit(const Position& pos) {
  if (pos.thread() == 0 && pos.nodes_searched() >= NodeLimit)
    StopRequest = true;
}

// The driver's side of the node procedure, in search.cpp. poll reads at most one pending
// input line and checks the clock and the limits (thread 0, every NodesBetweenPolls nodes).
// The root's move loop takes its moves from the root move list with root_move (MOVE_NONE
// past the end) after rank_root_moves has ordered the list by the picker's ranking,
// reports each with report_root_move, and hands each result to record_root_move.
void poll(const Position& pos);
void rank_root_moves(MovePicker& mp);
Move root_move(size_t i);
void report_root_move(const Position& pos, Move move, int moveCount);
bool record_root_move(Position& pos, size_t i, Value value, bool isPvMove, int64_t nodesBefore,
                      int moveCount, Value* alpha);

#endif // SEARCHSTATE_H_INCLUDED
