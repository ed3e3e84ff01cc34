// movegen.cpp: move generation. Placeholder generators until the board lands; they
// produce no moves but keep the program linkable.
#include "movegen.h"

template<MoveType Type>
MoveStack* generate(const Position&, MoveStack* mlist) {
  return mlist;
}

template<CastlingSide Side>
MoveStack* generate_castle_moves(const Position&, MoveStack* mlist, Color) {
  return mlist;
}

template MoveStack* generate<MT_CAPTURES>(const Position&, MoveStack*);
template MoveStack* generate<MT_QUIETS>(const Position&, MoveStack*);
template MoveStack* generate<MT_QUIET_CHECKS>(const Position&, MoveStack*);
template MoveStack* generate<MT_EVASIONS>(const Position&, MoveStack*);
template MoveStack* generate<MT_NON_EVASIONS>(const Position&, MoveStack*);
template MoveStack* generate<MT_LEGAL>(const Position&, MoveStack*);
template MoveStack* generate_castle_moves<KING_SIDE>(const Position&, MoveStack*, Color);
template MoveStack* generate_castle_moves<QUEEN_SIDE>(const Position&, MoveStack*, Color);
