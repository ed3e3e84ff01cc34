// movegen.cpp: pseudo-legal move generation for each kind, and the legal-move filter.
// Pawn moves of a whole side come from shifting the pawn set once per direction; each
// other piece costs one attack lookup. Pins and king safety after non-castling moves are
// left to Position::pl_move_is_legal, except for MT_LEGAL, which filters; castling is
// fully validated here. The rules walks that need the whole legal list live here too:
// perft, and the Position rules defined below the generators.
#include "movegen.h"

#include <algorithm>

#include "bitboard.h"
#include "position.h"

namespace {

// Writes one move from `from` per square of b, ascending.
inline MoveStack* serialize(MoveStack* mlist, Square from, Bitboard b) {
  while (b)
    (mlist++)->move = make_move(from, pop_first_square(b));
  return mlist;
}

template<int Delta>
inline MoveStack* serialize_pawns(MoveStack* mlist, Bitboard b) {
  while (b) {
    const Square to = pop_first_square(b);
    (mlist++)->move = make_move(Square(to - Delta), to);
  }
  return mlist;
}

// Which promotions a kind of generation writes for each destination, in writing order.
enum PromotionSet { PROMOTE_QUEEN, PROMOTE_UNDER, PROMOTE_ALL, PROMOTE_KNIGHT_CHECKS };

template<PromotionSet Set, int Delta>
inline MoveStack* serialize_promotions(MoveStack* mlist, Bitboard b, Square ksq) {
  while (b) {
    const Square to = pop_first_square(b);
    const Square from = Square(to - Delta);
    if constexpr (Set == PROMOTE_QUEEN || Set == PROMOTE_ALL)
      (mlist++)->move = make_promotion_move(from, to, QUEEN);
    if constexpr (Set == PROMOTE_UNDER || Set == PROMOTE_ALL) {
      (mlist++)->move = make_promotion_move(from, to, ROOK);
      (mlist++)->move = make_promotion_move(from, to, BISHOP);
      (mlist++)->move = make_promotion_move(from, to, KNIGHT);
    }
    if constexpr (Set == PROMOTE_KNIGHT_CHECKS) {
      if (bit_is_set(StepAttacksBB[WN][to], ksq))
        (mlist++)->move = make_promotion_move(from, to, KNIGHT);
    }
  }
  return mlist;
}

// Direction constants of one side: forward, and the captures towards the h- and a-file.
template<Color Us> struct PawnDirs {
  static constexpr int Up = Us == WHITE ? DELTA_N : DELTA_S;
  static constexpr int RightCap = Us == WHITE ? DELTA_NE : DELTA_SE;
  static constexpr int LeftCap = Us == WHITE ? DELTA_NW : DELTA_SW;
  static constexpr Bitboard Rank7 = Us == WHITE ? 0x00FF000000000000ULL : 0x000000000000FF00ULL;
  static constexpr Bitboard Rank3 = Us == WHITE ? 0x0000000000FF0000ULL : 0x0000FF0000000000ULL;
};

// Promotions of the seventh-rank pawns: captures towards the h-file onto capTarget,
// towards the a-file, then pushes onto pushTarget.
template<Color Us, PromotionSet Set>
MoveStack* generate_promotions(MoveStack* mlist, Bitboard pawnsOn7, Bitboard capTarget,
                               Bitboard pushTarget, Square ksq = SQ_NONE) {
  typedef PawnDirs<Us> D;
  if (!pawnsOn7)
    return mlist;
  mlist = serialize_promotions<Set, D::RightCap>(
      mlist, shift_bb<D::RightCap>(pawnsOn7) & capTarget, ksq);
  mlist = serialize_promotions<Set, D::LeftCap>(
      mlist, shift_bb<D::LeftCap>(pawnsOn7) & capTarget, ksq);
  return serialize_promotions<Set, D::Up>(mlist, shift_bb<D::Up>(pawnsOn7) & pushTarget, ksq);
}

// Captures of the other pawns (h-file side, then a-file side) onto capTarget.
template<Color Us>
MoveStack* generate_pawn_captures(MoveStack* mlist, Bitboard pawns, Bitboard capTarget) {
  typedef PawnDirs<Us> D;
  mlist = serialize_pawns<D::RightCap>(mlist, shift_bb<D::RightCap>(pawns) & capTarget);
  return serialize_pawns<D::LeftCap>(mlist, shift_bb<D::LeftCap>(pawns) & capTarget);
}

// Single pushes onto empty squares in pushTarget, then double pushes from the second
// rank through an empty square onto an empty square in pushTarget.
template<Color Us>
MoveStack* generate_pawn_pushes(MoveStack* mlist, Bitboard pawns, Bitboard empty,
                                Bitboard pushTarget) {
  typedef PawnDirs<Us> D;
  const Bitboard b1 = shift_bb<D::Up>(pawns) & empty;
  const Bitboard b2 = shift_bb<D::Up>(b1 & D::Rank3) & empty;
  mlist = serialize_pawns<D::Up>(mlist, b1 & pushTarget);
  return serialize_pawns<D::Up + D::Up>(mlist, b2 & pushTarget);
}

template<Color Us>
MoveStack* generate_en_passant(const Position& pos, MoveStack* mlist, Bitboard pawns) {
  const Square ep = pos.ep_square();
  if (ep == SQ_NONE)
    return mlist;
  // Our pawns attacking ep are the squares a pawn of theirs on ep would attack.
  Bitboard b = pawns & StepAttacksBB[make_piece(opposite_color(Us), PAWN)][ep];
  while (b)
    (mlist++)->move = make_ep_move(pop_first_square(b), ep);
  return mlist;
}

template<PieceType Pt>
MoveStack* generate_piece_moves(const Position& pos, MoveStack* mlist, Color us,
                                Bitboard target) {
  const Square* pl = pos.piece_list_begin(us, Pt);
  for (Square from = *pl; from != SQ_NONE; from = *++pl)
    mlist = serialize(mlist, from, pos.attacks_from<Pt>(from) & target);
  return mlist;
}

MoveStack* generate_pieces_and_king(const Position& pos, MoveStack* mlist, Color us,
                                    Bitboard target) {
  mlist = generate_piece_moves<KNIGHT>(pos, mlist, us, target);
  mlist = generate_piece_moves<BISHOP>(pos, mlist, us, target);
  mlist = generate_piece_moves<ROOK>(pos, mlist, us, target);
  mlist = generate_piece_moves<QUEEN>(pos, mlist, us, target);
  const Square ksq = pos.king_square(us);
  return serialize(mlist, ksq, StepAttacksBB[WK][ksq] & target);
}

MoveStack* generate_castling(const Position& pos, MoveStack* mlist, Color us) {
  if (pos.can_castle(us == WHITE ? WHITE_OO : BLACK_OO))
    mlist = generate_castle_moves<KING_SIDE>(pos, mlist, us);
  if (pos.can_castle(us == WHITE ? WHITE_OOO : BLACK_OOO))
    mlist = generate_castle_moves<QUEEN_SIDE>(pos, mlist, us);
  return mlist;
}

template<Color Us>
MoveStack* generate_captures(const Position& pos, MoveStack* mlist) {
  const Bitboard pawns = pos.pieces(PAWN, Us);
  const Bitboard enemies = pos.pieces_of_color(opposite_color(Us));
  const Bitboard empty = pos.empty_squares();
  const Bitboard on7 = pawns & PawnDirs<Us>::Rank7;

  mlist = generate_promotions<Us, PROMOTE_QUEEN>(mlist, on7, enemies, empty);
  mlist = generate_pawn_captures<Us>(mlist, pawns & ~on7, enemies);
  mlist = generate_en_passant<Us>(pos, mlist, pawns);
  return generate_pieces_and_king(pos, mlist, Us, enemies);
}

template<Color Us>
MoveStack* generate_quiets(const Position& pos, MoveStack* mlist) {
  const Bitboard pawns = pos.pieces(PAWN, Us);
  const Bitboard enemies = pos.pieces_of_color(opposite_color(Us));
  const Bitboard empty = pos.empty_squares();
  const Bitboard on7 = pawns & PawnDirs<Us>::Rank7;

  mlist = generate_promotions<Us, PROMOTE_UNDER>(mlist, on7, enemies, empty);
  mlist = generate_pawn_pushes<Us>(mlist, pawns & ~on7, empty, empty);
  mlist = generate_pieces_and_king(pos, mlist, Us, empty);
  return generate_castling(pos, mlist, Us);
}

template<Color Us>
MoveStack* generate_non_evasions(const Position& pos, MoveStack* mlist) {
  const Bitboard pawns = pos.pieces(PAWN, Us);
  const Bitboard enemies = pos.pieces_of_color(opposite_color(Us));
  const Bitboard empty = pos.empty_squares();
  const Bitboard on7 = pawns & PawnDirs<Us>::Rank7;

  mlist = generate_promotions<Us, PROMOTE_QUEEN>(mlist, on7, enemies, empty);
  mlist = generate_pawn_captures<Us>(mlist, pawns & ~on7, enemies);
  mlist = generate_en_passant<Us>(pos, mlist, pawns);
  mlist = generate_promotions<Us, PROMOTE_UNDER>(mlist, on7, enemies, empty);
  mlist = generate_pawn_pushes<Us>(mlist, pawns & ~on7, empty, empty);
  mlist = generate_pieces_and_king(pos, mlist, Us, ~pos.pieces_of_color(Us));
  return generate_castling(pos, mlist, Us);
}

template<Color Us>
MoveStack* generate_evasions(const Position& pos, MoveStack* mlist) {
  const Square ksq = pos.king_square(Us);
  const Bitboard occ = pos.occupied_squares();
  Bitboard checkers = pos.checkers();
  Bitboard sliderLines = 0;
  Square checksq = SQ_NONE;
  int checkersCnt = 0;

  // The king must not step along a checking slider's line, not even to the square
  // behind itself, which the king's own body still shields in the current occupancy.
  while (checkers) {
    checksq = pop_first_square(checkers);
    checkersCnt++;
    switch (pos.type_of_piece_on(checksq)) {
    case BISHOP: sliderLines |= BishopPseudoAttacks[checksq]; break;
    case ROOK: sliderLines |= RookPseudoAttacks[checksq]; break;
    case QUEEN:
      if (bit_is_set(RookPseudoAttacks[checksq], ksq))
        sliderLines |= RookPseudoAttacks[checksq] | bishop_attacks_bb(checksq, occ);
      else
        sliderLines |= BishopPseudoAttacks[checksq] | rook_attacks_bb(checksq, occ);
      break;
    default: break;
    }
  }

  mlist = serialize(mlist, ksq, StepAttacksBB[WK][ksq] & ~pos.pieces_of_color(Us) & ~sliderLines);

  if (checkersCnt > 1)
    return mlist;

  // Capture the checker or block its line.
  const Bitboard target = SetMaskBB[checksq] | BetweenBB[checksq][ksq];
  const Bitboard capTarget = target & pos.pieces_of_color(opposite_color(Us));
  const Bitboard blockTarget = target & ~occ;
  const Bitboard pawns = pos.pieces(PAWN, Us);
  const Bitboard on7 = pawns & PawnDirs<Us>::Rank7;

  mlist = generate_promotions<Us, PROMOTE_ALL>(mlist, on7, capTarget, blockTarget);
  mlist = generate_pawn_captures<Us>(mlist, pawns & ~on7, capTarget);
  mlist = generate_pawn_pushes<Us>(mlist, pawns & ~on7, ~occ, blockTarget);

  // En passant resolves the check only by removing the pawn that just double-stepped.
  if (pos.ep_square() != SQ_NONE
      && bit_is_set(target, Square(pos.ep_square() - PawnDirs<Us>::Up)))
    mlist = generate_en_passant<Us>(pos, mlist, pawns);

  mlist = generate_piece_moves<KNIGHT>(pos, mlist, Us, target);
  mlist = generate_piece_moves<BISHOP>(pos, mlist, Us, target);
  mlist = generate_piece_moves<ROOK>(pos, mlist, Us, target);
  return generate_piece_moves<QUEEN>(pos, mlist, Us, target);
}

// Direct quiet checks of one piece type, skipping the discovered-check candidates,
// which were generated already.
template<PieceType Pt>
MoveStack* generate_direct_checks(const Position& pos, MoveStack* mlist, Color us,
                                  Bitboard dc, Bitboard checkSq) {
  if (!checkSq)
    return mlist;
  const Square* pl = pos.piece_list_begin(us, Pt);
  for (Square from = *pl; from != SQ_NONE; from = *++pl) {
    if (bit_is_set(dc, from))
      continue;
    // Cheap reject: a slider whose empty-board lines miss every checking square.
    if constexpr (Pt == BISHOP)
      if (!(BishopPseudoAttacks[from] & checkSq))
        continue;
    if constexpr (Pt == ROOK)
      if (!(RookPseudoAttacks[from] & checkSq))
        continue;
    if constexpr (Pt == QUEEN)
      if (!(QueenPseudoAttacks[from] & checkSq))
        continue;
    mlist = serialize(mlist, from, pos.attacks_from<Pt>(from) & checkSq);
  }
  return mlist;
}

template<Color Us>
MoveStack* generate_quiet_checks(const Position& pos, MoveStack* mlist) {
  typedef PawnDirs<Us> D;
  constexpr Color Them = opposite_color(Us);
  const Square ksq = pos.king_square(Them);
  const Bitboard occ = pos.occupied_squares();
  const Bitboard empty = ~occ;
  const Bitboard dc = pos.discovered_check_candidates(Us);

  // Discovered checks: a candidate uncovers the check by leaving the line it shields.
  Bitboard b = dc;
  while (b) {
    const Square from = pop_first_square(b);
    switch (pos.type_of_piece_on(from)) {
    case KNIGHT: mlist = serialize(mlist, from, StepAttacksBB[WN][from] & empty); break;
    case BISHOP: mlist = serialize(mlist, from, bishop_attacks_bb(from, occ) & empty); break;
    case ROOK: mlist = serialize(mlist, from, rook_attacks_bb(from, occ) & empty); break;
    case KING:
      mlist = serialize(mlist, from, StepAttacksBB[WK][from] & empty & ~QueenPseudoAttacks[ksq]);
      break;
    default: break; // pawns follow below; a queen cannot be a candidate
    }
  }

  // Pawns: knight promotions that check, then pushes that check directly or uncover.
  const Bitboard pawns = pos.pieces(PAWN, Us);
  const Bitboard on7 = pawns & D::Rank7;
  const Bitboard enemies = pos.pieces_of_color(Them);
  mlist = generate_promotions<Us, PROMOTE_KNIGHT_CHECKS>(mlist, on7, enemies, empty, ksq);

  const Bitboard others = pawns & ~on7;
  const Bitboard pawnCheckSq = StepAttacksBB[make_piece(Them, PAWN)][ksq];
  const Bitboard dcPawns = others & dc & ~file_bb(ksq);
  const Bitboard b1 = shift_bb<D::Up>(others) & empty;
  const Bitboard b2 = shift_bb<D::Up>(b1 & D::Rank3) & empty;
  mlist = serialize_pawns<D::Up>(mlist, b1 & (pawnCheckSq | shift_bb<D::Up>(dcPawns)));
  mlist = serialize_pawns<D::Up + D::Up>(
      mlist, b2 & (pawnCheckSq | shift_bb<D::Up>(shift_bb<D::Up>(dcPawns))));

  // Direct checks by the other pieces, onto empty squares that attack the king.
  const Bitboard bishopSq = bishop_attacks_bb(ksq, occ) & empty;
  const Bitboard rookSq = rook_attacks_bb(ksq, occ) & empty;
  mlist = generate_direct_checks<KNIGHT>(pos, mlist, Us, dc, StepAttacksBB[WN][ksq] & empty);
  mlist = generate_direct_checks<BISHOP>(pos, mlist, Us, dc, bishopSq);
  mlist = generate_direct_checks<ROOK>(pos, mlist, Us, dc, rookSq);
  return generate_direct_checks<QUEEN>(pos, mlist, Us, dc, bishopSq | rookSq);
}

template<Color Us, MoveType Type>
MoveStack* generate_for(const Position& pos, MoveStack* mlist) {
  if constexpr (Type == MT_CAPTURES)
    return generate_captures<Us>(pos, mlist);
  else if constexpr (Type == MT_QUIETS)
    return generate_quiets<Us>(pos, mlist);
  else if constexpr (Type == MT_NON_EVASIONS)
    return generate_non_evasions<Us>(pos, mlist);
  else if constexpr (Type == MT_EVASIONS)
    return generate_evasions<Us>(pos, mlist);
  else
    return generate_quiet_checks<Us>(pos, mlist);
}

} // namespace

template<MoveType Type>
MoveStack* generate(const Position& pos, MoveStack* mlist) {
  if constexpr (Type == MT_LEGAL) {
    const Color us = pos.side_to_move();
    const Bitboard pinned = pos.pinned_pieces(us);
    const Square ksq = pos.king_square(us);
    MoveStack* last = pos.in_check() ? generate<MT_EVASIONS>(pos, mlist)
                                     : generate<MT_NON_EVASIONS>(pos, mlist);
    // Overwrite each illegal move with the current last one and test the slot again.
    // Only king moves, en passant and moves of pinned pieces can be illegal here (the
    // legality test passes every other generated move), so the rest skip the call.
    MoveStack* cur = mlist;
    while (cur != last) {
      const Move m = cur->move;
      const Square from = move_from(m);
      if ((from == ksq || bit_is_set(pinned, from) || move_is_ep(m))
          && !pos.pl_move_is_legal(m, pinned))
        cur->move = (--last)->move;
      else
        cur++;
    }
    return last;
  } else {
    return pos.side_to_move() == WHITE ? generate_for<WHITE, Type>(pos, mlist)
                                       : generate_for<BLACK, Type>(pos, mlist);
  }
}

template<CastlingSide Side>
MoveStack* generate_castle_moves(const Position& pos, MoveStack* mlist, Color us) {
  const Color them = opposite_color(us);
  const Square ksq = pos.king_square(us);
  const Square rsq = Side == KING_SIDE ? pos.initial_king_rook_square(us)
                                       : pos.initial_queen_rook_square(us);
  const Square kto = relative_square(us, Side == KING_SIDE ? SQ_G1 : SQ_C1);
  const Square rto = relative_square(us, Side == KING_SIDE ? SQ_F1 : SQ_D1);
  const Bitboard enemies = pos.pieces_of_color(them);

  // A Chess960 FEN may grant a right by file letter with no rook there, or with the king
  // off its back rank; castling then would move pieces that do not exist.
  if (pos.piece_on(rsq) != make_piece(us, ROOK) || relative_rank(us, ksq) != RANK_1)
    return mlist;

  // Every square the king crosses, its own and its destination included, and every
  // square the rook crosses must be free but for king and rook; and no square of the
  // king's path may be attacked (so castling out of check never appears).
  const Bitboard kingPath = BetweenBB[ksq][kto] | SetMaskBB[ksq] | SetMaskBB[kto];
  const Bitboard rookPath = BetweenBB[rsq][rto] | SetMaskBB[rsq] | SetMaskBB[rto];
  if ((kingPath | rookPath) & pos.occupied_squares() & ~(SetMaskBB[ksq] | SetMaskBB[rsq]))
    return mlist;

  for (Bitboard b = kingPath; b;)
    if (pos.attackers_to(pop_first_square(b)) & enemies)
      return mlist;

  // With the rook on the b-file, a rook or queen on the a-file would see the king on c1
  // through the square the rook vacates: the attack test above could not notice it.
  if (Side == QUEEN_SIDE && square_file(rsq) == FILE_B) {
    const Piece p = pos.piece_on(relative_square(us, SQ_A1));
    if (p == make_piece(them, ROOK) || p == make_piece(them, QUEEN))
      return mlist;
  }

  (mlist++)->move = make_castle_move(ksq, rsq);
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

// Special moves of unknown origin (hash table, killers) are checked against the list.
bool Position::move_is_legal(Move m) const {
  return find_legal_move(*this, [m](Move x) { return x == m; }) != MOVE_NONE;
}

bool Position::has_legal_move() const {
  MoveStack mlist[MAX_MOVES];
  return generate<MT_LEGAL>(*this, mlist) != mlist;
}

int64_t perft_plies(Position& pos, int plies) {
  plies = std::max(1, std::min(plies, int(PLY_MAX)));
  return perft(pos, Depth(plies * int(ONE_PLY)));
}

// The last ply is counted from the move list without making the moves, which is also what
// depth 0 or less gives.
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
