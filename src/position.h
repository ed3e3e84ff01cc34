// position.h: the board state every other unit reads: placement in three redundant forms,
// side to move, castling and en passant state, incrementally kept hash keys, material and
// piece-square score, and the chain of per-ply StateInfo records that makes undo cheap.
// Move generation lives in movegen; text forms of moves in move.
#ifndef POSITION_H_INCLUDED
#define POSITION_H_INCLUDED

#include <algorithm>
#include <string>

#include "bitboard.h"
#include "types.h"

class Position;

// "e4": the square as FEN and UCI move text write it.
std::string square_to_string(Square s);

// Precomputed once per node for the side to move, reused for every move tried there.
struct CheckInfo {
  explicit CheckInfo(const Position& pos);

  Bitboard dcCandidates;  // our pieces whose move may uncover a check
  Bitboard checkSq[8];    // by piece type: squares from which that type attacks their king
  Square ksq;             // their king
};

// One record per ply. The fields up to and including nonPawnMaterial are copied forward by
// do_move; the rest is recomputed for the new position.
struct StateInfo {
  Key pawnKey, materialKey;
  int castleRights, rule50, gamePly, pliesFromNull;
  Square epSquare;
  Score psqScore;
  Value nonPawnMaterial[2];

  PieceType capturedType;
  Key key;
  Bitboard checkers;
  StateInfo* previous;
};

class Position {
public:
  // Capacity of the key history; setup moves keep their share of it bounded (see
  // do_setup_move), the search adds at most a few hundred plies on top.
  static const int MaxGamePly = 220;

  Position();
  Position(const std::string& fen, bool isChess960, int threadId);
  // Copy for the given thread: state detached, node counter zeroed.
  Position(const Position& pos, int threadId);
  Position(const Position& pos);
  Position& operator=(const Position& pos);

  // Set-up and text
  // Both write "Error in FEN string: " and the text on failure and then leave the position
  // as it was. from_fen checks only the syntax (internal set-ups rely on that);
  // from_fen_checked also rejects positions that fail is_valid_setup(), for outside input.
  bool from_fen(const std::string& fen, bool isChess960);
  bool from_fen_checked(const std::string& fen, bool isChess960);
  std::string to_fen() const;
  // The text of the "d" command: board diagram, "Fen is: " and "Key is: " lines.
  std::string print() const;
  void flip();
  void clear();
  void detach_state();

  // Checks a position set up from outside input against the assumptions of the rest of the
  // program: one king and at most 16 men per side, no pawn on the first or last rank, the
  // side not to move not in check, consistent castling rights and en passant square.
  bool is_valid_setup() const;
  // Full consistency check of the redundant placement and the incremental state (tests,
  // debug asserts).
  bool is_ok() const;

  // A move of the "position ... moves" list: played into st, which the caller may reuse
  // for the next setup move; the position never refers to st afterwards.
  void do_setup_move(Move m, StateInfo& st);

  Key compute_key() const;
  Key compute_pawn_key() const;
  Key compute_material_key() const;
  Score compute_value() const;
  Value compute_non_pawn_material(Color c) const;

  // Placement
  Piece piece_on(Square s) const { return board[s]; }
  PieceType type_of_piece_on(Square s) const { return type_of_piece(board[s]); }
  Color color_of_piece_on(Square s) const { return color_of_piece(board[s]); }
  bool square_is_empty(Square s) const { return board[s] == PIECE_NONE; }
  Bitboard occupied_squares() const { return typeBB[0]; }
  Bitboard empty_squares() const { return ~typeBB[0]; }
  Bitboard pieces_of_color(Color c) const { return colorBB[c]; }
  Bitboard pieces(PieceType pt) const { return typeBB[pt]; }
  Bitboard pieces(PieceType pt, Color c) const { return typeBB[pt] & colorBB[c]; }
  Bitboard pieces(PieceType pt1, PieceType pt2) const { return typeBB[pt1] | typeBB[pt2]; }
  Bitboard pieces(PieceType pt1, PieceType pt2, Color c) const {
    return (typeBB[pt1] | typeBB[pt2]) & colorBB[c];
  }
  int piece_count(Color c, PieceType pt) const { return pieceCounts[c][pt]; }
  Square piece_list(Color c, PieceType pt, int i) const { return pieceSquares[c][pt][i]; }
  // The list of one colour and type, ended by SQ_NONE after the last piece.
  const Square* piece_list_begin(Color c, PieceType pt) const { return pieceSquares[c][pt]; }
  Square king_square(Color c) const { return pieceSquares[c][KING][0]; }

  // State
  Color side_to_move() const { return sideToMove; }
  Square ep_square() const { return st->epSquare; }
  int castle_rights() const { return st->castleRights; }
  bool can_castle(int flags) const { return (st->castleRights & flags) != 0; }
  Bitboard checkers() const { return st->checkers; }
  bool in_check() const { return st->checkers != 0; }
  Key get_key() const { return st->key; }
  Key get_pawn_key() const { return st->pawnKey; }
  Key get_material_key() const { return st->materialKey; }
  Key get_exclusion_key() const { return st->key ^ zobExclusion; }
  Score value() const { return st->psqScore; }
  Value non_pawn_material(Color c) const { return st->nonPawnMaterial[c]; }
  PieceType captured_piece_type() const { return st->capturedType; }
  int rule50_count() const { return st->rule50; }
  int game_ply() const { return st->gamePly; }
  bool is_chess960() const { return isChess960; }
  int start_ply() const { return startPly; }
  int thread() const { return threadId; }
  uint64_t nodes_searched() const { return nodeCount; }
  void set_nodes_searched(uint64_t n) { nodeCount = n; }

  // Castling geometry
  Square initial_king_rook_square(Color c) const {
    return relative_square(c, Square(kingRookFile));
  }
  Square initial_queen_rook_square(Color c) const {
    return relative_square(c, Square(queenRookFile));
  }

  // Attacks
  Bitboard attackers_to(Square s) const { return attackers_to(s, typeBB[0]); }
  Bitboard attackers_to(Square s, Bitboard occ) const;
  Bitboard attacks_from(Piece p, Square s) const { return attacks_from(p, s, typeBB[0]); }
  static Bitboard attacks_from(Piece p, Square s, Bitboard occ);
  template<PieceType Pt> Bitboard attacks_from(Square s) const;
  Bitboard pawn_attacks_from(Square s, Color c) const {
    return StepAttacksBB[make_piece(c, PAWN)][s];
  }
  Bitboard pinned_pieces(Color c) const;
  Bitboard discovered_check_candidates(Color c) const;

  // Moves and rules
  bool pl_move_is_legal(Move m, Bitboard pinned) const;
  bool move_is_legal(Move m, Bitboard pinned) const;
  // The two rules that need the whole move list are defined with the generator (movegen.cpp).
  bool move_is_legal(Move m) const;
  bool has_legal_move() const;
  bool move_gives_check(Move m, const CheckInfo& ci) const;
  bool move_is_capture(Move m) const;
  bool move_is_capture_or_promotion(Move m) const;

  Key key_after(Move m) const;
  Key key_after_null_move() const;

  void do_move(Move m, StateInfo& newSt);
  void do_move(Move m, StateInfo& newSt, const CheckInfo& ci, bool moveIsCheck);
  void undo_move(Move m);
  void do_null_move(StateInfo& backup);
  void undo_null_move();

  int see(Square from, Square to) const;
  bool is_draw() const;
  bool game_is_drawn_by_rule() const;

  static void init();

  // Tables built by init() (keys, piece-square scores) and constant material tables.
  static Key zobrist[2][8][64];
  static Key zobEp[64];
  static Key zobCastle[16];
  static Key zobSideToMove;
  static Key zobExclusion;
  static Score PieceSquareTable[16][64];
  static const Value PieceValueMidgame[17];
  static const Value PieceValueEndgame[17];
  static const int seeValues[8];

private:
  bool is_draw_full_test() const;
  bool drawn_by_rule(int earlier) const;

  // The rare cases of the two tests above, out of line so that the common ones inline.
  bool king_or_special_move_is_legal(Move m) const;
  bool move_gives_discovered_or_special_check(Move m, const CheckInfo& ci) const;

  void put_piece(Piece p, Square s);
  void set_castle_masks();
  void set_derived_state();
  template<bool Do> void do_castle_move(Move m);
  bool parse_fen(const std::string& fen, bool isChess960);
  bool set_up(const std::string& fen, bool isChess960, bool checkSetup);

  Piece board[64];
  Bitboard typeBB[8];
  Bitboard colorBB[2];
  int pieceCounts[2][8];
  Square pieceSquares[2][8][16];
  int listIndex[64];
  Color sideToMove;
  Key keyHistory[MaxGamePly];
  int castleMask[64];
  StateInfo rootState;
  File kingFile, kingRookFile, queenRookFile;
  bool isChess960;
  int startPly;
  int threadId;
  uint64_t nodeCount;
  StateInfo* st;
};

// Moves made only to write them down (notation, the search log) are not searched nodes:
// the count taken at construction is put back on leaving the scope.
class NodeCountKeeper {
public:
  explicit NodeCountKeeper(Position& p) : pos(p), nodes(p.nodes_searched()) {}
  ~NodeCountKeeper() { pos.set_nodes_searched(nodes); }
  NodeCountKeeper(const NodeCountKeeper&) = delete;
  NodeCountKeeper& operator=(const NodeCountKeeper&) = delete;

private:
  Position& pos;
  const uint64_t nodes;
};

template<PieceType Pt> inline Bitboard Position::attacks_from(Square s) const {
  if constexpr (Pt == BISHOP)
    return bishop_attacks_bb(s, typeBB[0]);
  else if constexpr (Pt == ROOK)
    return rook_attacks_bb(s, typeBB[0]);
  else if constexpr (Pt == QUEEN)
    return bishop_attacks_bb(s, typeBB[0]) | rook_attacks_bb(s, typeBB[0]);
  else
    return StepAttacksBB[Pt][s];  // knight and king rows are the same for both colours
}

inline Bitboard Position::attackers_to(Square s, Bitboard occ) const {
  return (StepAttacksBB[WP][s] & pieces(PAWN, BLACK)) |
         (StepAttacksBB[BP][s] & pieces(PAWN, WHITE)) |
         (StepAttacksBB[WN][s] & typeBB[KNIGHT]) | (StepAttacksBB[WK][s] & typeBB[KING]) |
         (rook_attacks_bb(s, occ) & (typeBB[ROOK] | typeBB[QUEEN])) |
         (bishop_attacks_bb(s, occ) & (typeBB[BISHOP] | typeBB[QUEEN]));
}

inline Bitboard Position::attacks_from(Piece p, Square s, Bitboard occ) {
  switch (type_of_piece(p)) {
  case BISHOP: return bishop_attacks_bb(s, occ);
  case ROOK: return rook_attacks_bb(s, occ);
  case QUEEN: return bishop_attacks_bb(s, occ) | rook_attacks_bb(s, occ);
  default: return StepAttacksBB[p][s];
  }
}

// Inline, like the two scans below: built at nearly every node of the search.
inline CheckInfo::CheckInfo(const Position& pos) {
  const Color us = pos.side_to_move(), them = opposite_color(us);
  const Bitboard occ = pos.occupied_squares();

  ksq = pos.king_square(them);
  dcCandidates = pos.discovered_check_candidates(us);

  checkSq[PIECE_TYPE_NONE] = 0;
  checkSq[PAWN] = StepAttacksBB[make_piece(them, PAWN)][ksq];
  checkSq[KNIGHT] = StepAttacksBB[WN][ksq];
  checkSq[BISHOP] = bishop_attacks_bb(ksq, occ);
  checkSq[ROOK] = rook_attacks_bb(ksq, occ);
  checkSq[QUEEN] = checkSq[BISHOP] | checkSq[ROOK];
  checkSq[KING] = 0;
  checkSq[7] = 0;
}

inline Bitboard Position::pinned_pieces(Color c) const {
  const Square ksq = king_square(c);
  const Color them = opposite_color(c);
  Bitboard pinners = (pieces(ROOK, QUEEN, them) & RookPseudoAttacks[ksq]) |
                     (pieces(BISHOP, QUEEN, them) & BishopPseudoAttacks[ksq]);
  Bitboard result = 0;
  if (pinners) {
    pinners &= ~st->checkers;
    while (pinners) {
      const Bitboard b = squares_between(pop_first_square(pinners), ksq) & occupied_squares();
      if (b && !more_than_one(b) && (b & colorBB[c]))
        result |= b;
    }
  }
  return result;
}

inline Bitboard Position::discovered_check_candidates(Color c) const {
  const Square ksq = king_square(opposite_color(c));
  Bitboard sliders = (pieces(ROOK, QUEEN, c) & RookPseudoAttacks[ksq]) |
                     (pieces(BISHOP, QUEEN, c) & BishopPseudoAttacks[ksq]);
  Bitboard result = 0;
  while (sliders) {
    const Bitboard b = squares_between(pop_first_square(sliders), ksq) & occupied_squares();
    if (b && !more_than_one(b) && (b & colorBB[c]))
      result |= b;
  }
  return result;
}

// Asked at every node: with pawns on the board, the fifty-move count short of 100 and fewer
// than four reversible plies since the last capture, pawn move or null move, no draw is
// possible and nothing needs looking up.
inline bool Position::is_draw() const {
  if (typeBB[PAWN] && st->rule50 < 100 && std::min(st->rule50, st->pliesFromNull) < 4)
    return false;
  return is_draw_full_test();
}

// Called for every move the picker hands out: a plain move of a piece other than the king
// is decided here without a call, and in most positions nothing is pinned at all.
inline bool Position::pl_move_is_legal(Move m, Bitboard pinned) const {
  const Square from = move_from(m), ksq = king_square(sideToMove);
  if (move_is_special(m) ? !move_is_promotion(m) : from == ksq)
    return king_or_special_move_is_legal(m);
  return !pinned || !bit_is_set(pinned, from) || squares_aligned(from, move_to(m), ksq);
}

// Called for nearly every move searched: the direct check is decided inline, the rest (a
// discovered check, castling, en passant, promotions) only when it can apply.
inline bool Position::move_gives_check(Move m, const CheckInfo& ci) const {
  const Square from = move_from(m), to = move_to(m);
  if (bit_is_set(ci.checkSq[type_of_piece_on(from)], to))
    return true;
  if (!bit_is_set(ci.dcCandidates, from) && !move_is_special(m))
    return false;
  return move_gives_discovered_or_special_check(m, ci);
}

// The key of the position after m, as far as a prefetch needs it: changes of the castling
// rights and a new en passant square are left out, and the special moves (castling, en
// passant, promotions) come out wrong. Lets the search start the table's memory fetch for
// a child well before do_move knows the key. m may be a table move not yet verified: after
// a key collision or an entry torn by concurrent writes its origin can be empty (no piece
// to take a key of) or hold an enemy piece (the key of no position). The key is then this
// position's own, whose cluster is in the cache already.
inline Key Position::key_after(Move m) const {
  const Square from = move_from(m), to = move_to(m);
  const Piece p = board[from], captured = board[to];
  if (color_of_piece(p) != sideToMove)  // also an empty square, whose colour is neither
    return st->key;
  Key k = st->key ^ zobSideToMove ^ zobrist[color_of_piece(p)][type_of_piece(p)][from] ^
          zobrist[color_of_piece(p)][type_of_piece(p)][to];
  if (captured != PIECE_NONE)
    k ^= zobrist[color_of_piece(captured)][type_of_piece(captured)][to];
  if (st->epSquare != SQ_NONE)
    k ^= zobEp[st->epSquare];
  return k;
}

// The key do_null_move will give the position, for the same prefetch.
inline Key Position::key_after_null_move() const {
  return st->key ^ zobSideToMove ^ (st->epSquare != SQ_NONE ? zobEp[st->epSquare] : 0);
}

inline bool Position::move_is_capture(Move m) const {
  return move_is_ep(m) || (!move_is_castle(m) && !square_is_empty(move_to(m)));
}

inline bool Position::move_is_capture_or_promotion(Move m) const {
  return move_is_special(m) ? !move_is_castle(m) : !square_is_empty(move_to(m));
}

#endif // POSITION_H_INCLUDED
