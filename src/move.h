// move.h: moves as text, the UCI coordinate form for the protocol and standard algebraic
// notation for the search log.
#ifndef MOVE_H_INCLUDED
#define MOVE_H_INCLUDED

#include <string>

#include "types.h"

class Position;

std::string move_to_uci(Move m, bool chess960);
Move move_from_uci(const Position& pos, const std::string& str);
// Makes and takes back the move to find a check or mate mark, hence the non-const position.
std::string move_to_san(Position& pos, Move m);

#endif // MOVE_H_INCLUDED
