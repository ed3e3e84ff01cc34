// search.cpp: the search driver, the main and quiescence searches, and perft.
#include "search.h"

#include <sstream>

#include "movegen.h"
#include "position.h"

SearchLimits Limits;

// Placeholders until the search and the board land; they keep the program linkable.
void init_search() {}
bool think(Position&, const SearchLimits&, Move[]) { return true; }

// Leaf nodes of the legal move tree. The last ply is counted from the move list without
// making the moves, which is also what depth 0 or less gives.
int64_t perft(Position& pos, Depth depth) {
  MoveStack mlist[MAX_MOVES];
  MoveStack* last = generate<MT_LEGAL>(pos, mlist);
  if (depth <= ONE_PLY)
    return last - mlist;

  StateInfo st;
  CheckInfo ci(pos);
  int64_t sum = 0;
  for (MoveStack* cur = mlist; cur != last; cur++) {
    const Move m = cur->move;
    pos.do_move(m, st, ci, pos.move_gives_check(m, ci));
    sum += perft(pos, depth - ONE_PLY);
    pos.undo_move(m);
  }
  return sum;
}

template <NodeType NT, bool SpNode, bool Root>
Value search(Position&, SearchStack*, Value, Value, Depth) {
  return VALUE_DRAW;
}

template Value search<PV, true, false>(Position&, SearchStack*, Value, Value, Depth);
template Value search<NON_PV, true, false>(Position&, SearchStack*, Value, Value, Depth);

int current_search_time(int) { return 0; }

// Centipawns with one pawn = PawnValueMidgame, or moves to mate (negative when mated).
std::string value_to_uci(Value v) {
  std::ostringstream s;
  if (std::abs(v) < VALUE_MATE - 200)
    s << "cp " << int(v) * 100 / int(PawnValueMidgame);
  else
    s << "mate " << (v > 0 ? (VALUE_MATE + 1 - v) / 2 : (-VALUE_MATE - v) / 2);
  return s.str();
}

std::string speed_to_uci(int64_t nodes) {
  std::ostringstream s;
  int t = current_search_time();
  s << " nodes " << nodes << " nps " << (t > 0 ? int(nodes * 1000 / t) : 0) << " time " << t;
  return s.str();
}
