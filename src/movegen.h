// movegen.h: pseudo-legal move generation by kind, plus the filtered legal list, the search
// of the legal list for one move, and perft.
// Generators write into a caller-supplied list of at least MAX_MOVES entries and return
// the end of what they wrote; the write order is fixed (move ordering and perft output
// depend on it).
#ifndef MOVEGEN_H_INCLUDED
#define MOVEGEN_H_INCLUDED

#include <cstdint>

#include "types.h"

class Position;

enum MoveType {
  MT_CAPTURES,     // captures and queen promotions (not in check)
  MT_QUIETS,       // non-captures and under-promotions, castling (not in check)
  MT_QUIET_CHECKS, // non-captures that give check (not in check)
  MT_EVASIONS,     // moves that may resolve a check (in check only)
  MT_NON_EVASIONS, // every pseudo-legal move (not in check)
  MT_LEGAL         // every legal move, in or out of check
};

template<MoveType Type>
MoveStack* generate(const Position& pos, MoveStack* mlist);

// The legal move of pos that `matches` accepts, or MOVE_NONE: for tests that accept at most
// one move (a move's text, a book code, a move of unknown origin).
template<typename Match> Move find_legal_move(const Position& pos, Match matches) {
  MoveStack mlist[MAX_MOVES];
  MoveStack* last = generate<MT_LEGAL>(pos, mlist);
  for (MoveStack* cur = mlist; cur != last; cur++)
    if (matches(cur->move))
      return cur->move;
  return MOVE_NONE;
}

// Leaf nodes of the legal move tree `depth` deep (half plies): the rules walk behind the
// "perft" command and the benchmark's perft mode.
int64_t perft(Position& pos, Depth depth);

// perft for a depth in plies from outside, the one entry of the perft command and the
// benchmark's perft kind. Deeper than the search's horizon would run past the position's
// key history on the first line of play, long before any count came back; any depth below
// one counts as one (doubling a large negative one into half plies would overflow).
int64_t perft_plies(Position& pos, int plies);

// Adds the castling move of one side if it is legal; the caller has checked the right.
template<CastlingSide Side>
MoveStack* generate_castle_moves(const Position& pos, MoveStack* mlist, Color us);

#endif // MOVEGEN_H_INCLUDED
