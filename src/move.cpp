// move.cpp: moves as text. UCI coordinate notation crosses the protocol boundary in both
// directions; SAN is written for people (the search log).
#include "move.h"

#include <cctype>
#include <cstdint>

#include "movegen.h"
#include "position.h"

// Castling is king-takes-own-rook inside the program. Standard chess writes it as the
// king's two-square move; Chess960 keeps the internal form.
std::string move_to_uci(Move m, bool chess960) {
  if (m == MOVE_NONE)
    return "(none)";
  if (m == MOVE_NULL)
    return "0000";

  const Square from = move_from(m), to = move_to(m);

  // The king lands on the g- or c-file of its own rank: the usual e1g1, e1c1, e8g8, e8c8.
  // A king elsewhere (a Chess960 set-up played with the flag off) could have a plain move
  // with that same text, so its castling keeps the king-takes-rook form, which no other
  // move can have.
  if (move_is_castle(m) && !chess960 && square_file(from) == FILE_E) {
    const Square kto = make_square(to > from ? FILE_G : FILE_C, square_rank(from));
    return square_to_string(from) + square_to_string(kto);
  }

  std::string s = square_to_string(from) + square_to_string(to);
  if (move_is_promotion(m))
    s += char(std::tolower(static_cast<unsigned char>(piece_type_to_char(move_promotion_piece(m)))));
  return s;
}

// Exact text match against the legal moves only: anything else is MOVE_NONE.
Move move_from_uci(const Position& pos, const std::string& str) {
  return find_legal_move(pos, [&](Move m) { return move_to_uci(m, pos.is_chess960()) == str; });
}

std::string move_to_san(Position& pos, Move m) {
  if (m == MOVE_NONE)
    return "(none)";
  if (m == MOVE_NULL)
    return "(null)";

  const Square from = move_from(m), to = move_to(m);
  const PieceType pt = pos.type_of_piece_on(from);
  std::string san;

  if (move_is_castle(m))
    san = to > from ? "O-O" : "O-O-O";
  else {
    if (pt != PAWN) {
      san += piece_type_to_char(pt);

      // Tell apart pieces of the same type that can reach the same square: by file if
      // that is enough, else by rank, else by both.
      MoveStack mlist[MAX_MOVES];
      MoveStack* last = generate<MT_LEGAL>(pos, mlist);
      int same = 0, sameFile = 0, sameRank = 0;
      for (MoveStack* cur = mlist; cur != last; cur++) {
        const Square f = move_from(cur->move);
        if (move_to(cur->move) != to || move_is_castle(cur->move) || pos.type_of_piece_on(f) != pt)
          continue;
        same++;
        sameFile += square_file(f) == square_file(from);
        sameRank += square_rank(f) == square_rank(from);
      }
      if (same > 1) {
        if (sameFile == 1)
          san += file_to_char(square_file(from));
        else if (sameRank == 1)
          san += rank_to_char(square_rank(from));
        else
          san += square_to_string(from);
      }
    }

    if (pos.move_is_capture(m)) {
      if (pt == PAWN)
        san += file_to_char(square_file(from));
      san += 'x';
    }

    san += square_to_string(to);

    if (move_is_promotion(m)) {
      san += '=';
      san += piece_type_to_char(move_promotion_piece(m));
    }
  }

  // Check and mate marks need the position after the move. Making it for the notation is
  // not searching it: the node count stays as it was.
  NodeCountKeeper keepNodes(pos);
  const CheckInfo ci(pos);
  StateInfo st;
  pos.do_move(m, st, ci, pos.move_gives_check(m, ci));
  if (pos.in_check()) {
    MoveStack mlist[MAX_MOVES];
    san += generate<MT_LEGAL>(pos, mlist) == mlist ? "#" : "+";
  }
  pos.undo_move(m);
  return san;
}
