// movepick.h: the staged move picker. It hands the search one legal move at a time, best
// first, generating each kind of move only when the previous stages are exhausted, so that a
// cutoff by the hash move or a good capture never pays for generating quiet moves.
#ifndef MOVEPICK_H_INCLUDED
#define MOVEPICK_H_INCLUDED

#include "history.h"
#include "types.h"

class Position;

// What the picker reads of a node's search frame (the search's SearchStack begins with it):
// the killers and the mate killer, tried after the good captures, and the static evaluation.
struct PickerFrame {
  Move mateKiller;
  Move killers[2];
  Value eval;
};

// Lives on the stack of the node that owns it and allocates nothing. Not thread-safe: when a
// node is split, every thread draws moves from the master's picker under the split point's
// lock, and a picker that is exhausted keeps returning MOVE_NONE to every later caller.
class MovePicker {
public:
  MovePicker(const MovePicker&) = delete;
  MovePicker& operator=(const MovePicker&) = delete;

  // Main search: ss is the node's frame (killers, mate killer, static evaluation).
  MovePicker(const Position& p, Move ttm, Depth d, const History& h, const PickerFrame* ss,
             Value beta);
  // Quiescence search: captures, then quiet checks when depth >= DEPTH_QS_CHECKS.
  MovePicker(const Position& p, Move ttm, Depth d, const History& h);

  // The next legal move, or MOVE_NONE once the node is exhausted (and on every later call).
  Move get_next_move();

private:
  void go_next_phase();
  void score_captures();
  void score_noncaptures();
  void score_evasions();

  const Position& pos;
  const History& H;
  Bitboard pinned;
  MoveStack ttMoves[2];  // hash move, then mate killer (main search only)
  MoveStack killers[2];
  int badCaptureThreshold;
  int phase;
  const uint8_t* phasePtr;
  MoveStack *curMove, *lastMove;
  MoveStack* lastGoodNonCapture;
  MoveStack* lastBadCapture;  // deferred captures grow downwards from the end of moves
  // buffer[0] scores above every move: the sorts need no bound check on their way down.
  MoveStack buffer[MAX_MOVES + 1];
  MoveStack* const moves = buffer + 1;
};

#endif // MOVEPICK_H_INCLUDED
