// movegen.h: pseudo-legal move generation by kind, plus the filtered legal list.
// Generators write into a caller-supplied list of at least MAX_MOVES entries and return
// the end of what they wrote; the write order is fixed (move ordering and perft output
// depend on it).
#ifndef MOVEGEN_H_INCLUDED
#define MOVEGEN_H_INCLUDED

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

// Adds the castling move of one side if it is legal; the caller has checked the right.
template<CastlingSide Side>
MoveStack* generate_castle_moves(const Position& pos, MoveStack* mlist, Color us);

#endif // MOVEGEN_H_INCLUDED
