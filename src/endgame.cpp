// endgame.cpp: the registry of specialised endgames and every value and scaling function.
// Value functions compute a result r from the stronger side's view and return it signed for
// the side to move; scaling functions answer SCALE_FACTOR_NONE when they have no opinion.
#include "endgame.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdlib>
#include <type_traits>

#include "bitbase.h"
#include "bitboard.h"
#include "position.h"

namespace {

// clang-format off
// Rank 1 first, files a to h. Large on the edges and in the corners, to drive a bare king
// there.
const int MateTable[64] = {
  100, 90, 80, 70, 70, 80, 90, 100,
   90, 70, 60, 50, 50, 60, 70,  90,
   80, 60, 40, 30, 30, 40, 60,  80,
   70, 50, 30, 20, 20, 30, 50,  70,
   70, 50, 30, 20, 20, 30, 50,  70,
   80, 60, 40, 30, 30, 40, 60,  80,
   90, 70, 60, 50, 50, 60, 70,  90,
  100, 90, 80, 70, 70, 80, 90, 100
};

// Rank 1 first. Largest in a1 and h8, the corners of a bishop of a1's colour: the mate with
// bishop and knight only works in a corner the bishop controls.
const int KBNKMateTable[64] = {
  200, 190, 180, 170, 160, 150, 140, 130,
  190, 180, 170, 160, 150, 140, 130, 140,
  180, 170, 155, 140, 140, 125, 140, 150,
  170, 160, 140, 120, 110, 140, 150, 160,
  160, 150, 140, 110, 120, 140, 160, 170,
  150, 140, 125, 140, 140, 155, 170, 180,
  140, 130, 140, 150, 160, 170, 180, 190,
  130, 140, 150, 160, 170, 180, 190, 200
};
// clang-format on

// By king distance: the kings should come close.
const int DistanceBonus[8] = {0, 0, 100, 80, 60, 40, 20, 10};

// By the distance between the weak king and its knight: apart, they are easier to catch.
const int KRKNKingKnightDistancePenalty[8] = {0, 0, 4, 10, 20, 32, 48, 70};

inline Square mirror(Square s) { return Square(s ^ 7); }

// The squares of a one-pawn ending seen with the pawn side as WHITE and the pawn on files
// a-d, as the KPK bitbase wants them; stm is WHITE when the pawn side is to move.
struct KPKView {
  Square wk, wp, bk;
  Color stm;
};

KPKView kpk_view(const Position& pos, Color strong) {
  KPKView v = {pos.king_square(strong), pos.piece_list(strong, PAWN, 0),
               pos.king_square(opposite_color(strong)),
               pos.side_to_move() == strong ? WHITE : BLACK};
  if (strong == BLACK) {
    v.wk = flip_square(v.wk);
    v.wp = flip_square(v.wp);
    v.bk = flip_square(v.bk);
  }
  if (square_file(v.wp) >= FILE_E) {
    v.wk = mirror(v.wk);
    v.wp = mirror(v.wp);
    v.bk = mirror(v.bk);
  }
  return v;
}

inline Value for_side_to_move(const Position& pos, Color strong, int r) {
  return pos.side_to_move() == strong ? Value(r) : Value(-r);
}

} // namespace

// Enough material against a bare king: drive the king to the edge and come close.
template <>
Value Endgame<Value, EG_KXK>::apply(const Position& pos) const {
  Square sK = pos.king_square(strongSide), wK = pos.king_square(weakSide);
  int r = pos.non_pawn_material(strongSide) + PawnValueEndgame * pos.piece_count(strongSide, PAWN)
          + MateTable[wK] + DistanceBonus[square_distance(sK, wK)];

  if (pos.piece_count(strongSide, QUEEN) || pos.piece_count(strongSide, ROOK)
      || pos.piece_count(strongSide, BISHOP) > 1)
    r += VALUE_KNOWN_WIN;

  return for_side_to_move(pos, strongSide, r);
}

// Bishop and knight: the weak king must go to a corner of the bishop's colour. With a
// bishop not of a1's colour, mirroring the kings left to right swaps the two corner pairs.
template <>
Value Endgame<Value, EG_KBNK>::apply(const Position& pos) const {
  Square sK = pos.king_square(strongSide), wK = pos.king_square(weakSide);
  Square b = pos.piece_list(strongSide, BISHOP, 0);

  if (square_color(b) != square_color(SQ_A1)) {
    sK = mirror(sK);
    wK = mirror(wK);
  }
  int r = VALUE_KNOWN_WIN + DistanceBonus[square_distance(sK, wK)] + KBNKMateTable[wK];
  return for_side_to_move(pos, strongSide, r);
}

// Pawn against king: exact, from the bitbase.
template <>
Value Endgame<Value, EG_KPK>::apply(const Position& pos) const {
  KPKView v = kpk_view(pos, strongSide);
  if (!probe_kpk(v.wk, v.wp, v.bk, v.stm))
    return VALUE_DRAW;

  int r = VALUE_KNOWN_WIN + PawnValueEndgame + int(square_rank(v.wp));
  return for_side_to_move(pos, strongSide, r);
}

// Rook against pawn: a rook's worth when the strong king stops the pawn or the weak king is
// far away, little when the pawn runs with its king's support.
template <>
Value Endgame<Value, EG_KRKP>::apply(const Position& pos) const {
  Square sK = pos.king_square(strongSide), wK = pos.king_square(weakSide);
  Square rs = pos.piece_list(strongSide, ROOK, 0), p = pos.piece_list(weakSide, PAWN, 0);

  // Seen so that the pawn runs toward rank 1.
  if (strongSide == BLACK) {
    sK = flip_square(sK);
    wK = flip_square(wK);
    rs = flip_square(rs);
    p = flip_square(p);
  }
  int tempo = pos.side_to_move() == strongSide ? 1 : 0;
  Square q = make_square(square_file(p), RANK_1);
  int r;

  if (square_file(sK) == square_file(p) && sK < p)
    r = RookValueEndgame - square_distance(sK, p);
  else if (square_distance(wK, p) - (1 - tempo) >= 3 && square_distance(wK, rs) >= 3)
    r = RookValueEndgame - square_distance(sK, p);
  else if (square_rank(wK) <= RANK_3 && square_distance(wK, p) == 1 && square_rank(sK) >= RANK_4
           && square_distance(sK, p) - tempo >= 3)
    r = 80 - 8 * square_distance(sK, p);
  else {
    Square front = p + DELTA_S;
    r = 200 - 8 * square_distance(sK, front) + 8 * square_distance(wK, front)
        + 8 * square_distance(p, q);
  }
  return for_side_to_move(pos, strongSide, r);
}

// Rook against bishop: generally drawn; only push the weak king to the edge.
template <>
Value Endgame<Value, EG_KRKB>::apply(const Position& pos) const {
  return for_side_to_move(pos, strongSide, MateTable[pos.king_square(weakSide)]);
}

// Rook against knight: a little better when the knight is cut off from its king.
template <>
Value Endgame<Value, EG_KRKN>::apply(const Position& pos) const {
  Square wK = pos.king_square(weakSide), n = pos.piece_list(weakSide, KNIGHT, 0);
  int r = 10 + MateTable[wK] + KRKNKingKnightDistancePenalty[square_distance(wK, n)];
  return for_side_to_move(pos, strongSide, r);
}

// Queen against rook: a win in most positions, by the difference of the two pieces.
template <>
Value Endgame<Value, EG_KQKR>::apply(const Position& pos) const {
  Square sK = pos.king_square(strongSide), wK = pos.king_square(weakSide);
  int r = QueenValueEndgame - RookValueEndgame + MateTable[wK]
          + DistanceBonus[square_distance(sK, wK)];
  return for_side_to_move(pos, strongSide, r);
}

// Two bishops against knight: usually won; keep the knight far from its king and on the
// edge, where it has few squares.
template <>
Value Endgame<Value, EG_KBBKN>::apply(const Position& pos) const {
  Square sK = pos.king_square(strongSide), wK = pos.king_square(weakSide);
  Square n = pos.piece_list(weakSide, KNIGHT, 0);
  int m = popcount(StepAttacksBB[WN][n]);
  int r = BishopValueEndgame + DistanceBonus[square_distance(sK, wK)]
          + 32 * square_distance(wK, n) + 8 * (8 - m);
  return for_side_to_move(pos, strongSide, r);
}

// Two knights cannot force mate.
template <>
Value Endgame<Value, EG_KNNK>::apply(const Position&) const {
  return VALUE_DRAW;
}

// Minor pieces only, at most two per side: no winning chances worth counting.
template <>
Value Endgame<Value, EG_KmmKm>::apply(const Position&) const {
  return VALUE_DRAW;
}

// Rook pawns with a bishop that does not control the promotion square: drawn when the weak
// king reaches the corner or stands in front of the most advanced pawn.
template <>
ScaleFactor Endgame<ScaleFactor, EG_KBPsK>::apply(const Position& pos) const {
  Bitboard pawns = pos.pieces(PAWN, strongSide);
  File f = square_file(pos.piece_list(strongSide, PAWN, 0));

  if ((f == FILE_A || f == FILE_H) && !(pawns & ~FileBB[f])) {
    Square wK = pos.king_square(weakSide);
    Square q = relative_square(strongSide, make_square(f, RANK_8));
    Square b = pos.piece_list(strongSide, BISHOP, 0);

    if (opposite_color_squares(b, q) && std::abs(int(square_file(wK)) - int(f)) <= 1) {
      // Relative rank of the most advanced pawn. The search stops at the second rank,
      // which a pawn of the side always occupies if nothing higher does.
      Rank R;
      if (strongSide == WHITE) {
        R = RANK_7;
        while (R > RANK_2 && !(RankBB[R] & pawns))
          --R;
      } else {
        R = RANK_2;
        while (R < RANK_7 && !(RankBB[R] & pawns))
          ++R;
        R = Rank(R ^ 7);
      }
      if (square_distance(wK, q) <= 1 || relative_rank(strongSide, wK) >= R)
        return SCALE_FACTOR_ZERO;
    }
  }
  return SCALE_FACTOR_NONE;
}

// Queen against rook and pawns: the fortress with the rook on the third rank defended by a
// pawn and the king behind it.
template <>
ScaleFactor Endgame<ScaleFactor, EG_KQKRPs>::apply(const Position& pos) const {
  Square sK = pos.king_square(strongSide), wK = pos.king_square(weakSide);

  if (relative_rank(weakSide, wK) <= RANK_2 && relative_rank(weakSide, sK) >= RANK_4
      && (pos.pieces(ROOK, weakSide) & RankBB[relative_rank(weakSide, RANK_3)])
      && (pos.pieces(PAWN, weakSide) & RankBB[relative_rank(weakSide, RANK_2)])
      && (StepAttacksBB[WK][wK] & pos.pieces(PAWN, weakSide))) {
    Square r = pos.piece_list(weakSide, ROOK, 0);
    if (StepAttacksBB[make_piece(strongSide, PAWN)][r] & pos.pieces(PAWN, weakSide))
      return SCALE_FACTOR_ZERO;
  }
  return SCALE_FACTOR_NONE;
}

// Rook and pawn against rook: the known drawing set-ups (defending king in front of the
// pawn, rook checking from behind or from the side, the a7 pawn with the rook in front), and
// the won ones where the attacking king and rook support the pawn.
template <>
ScaleFactor Endgame<ScaleFactor, EG_KRPKR>::apply(const Position& pos) const {
  Square wk = pos.king_square(strongSide), wr = pos.piece_list(strongSide, ROOK, 0);
  Square wp = pos.piece_list(strongSide, PAWN, 0);
  Square bk = pos.king_square(weakSide), br = pos.piece_list(weakSide, ROOK, 0);

  // Seen with the strong side playing upward and the pawn on files a-d.
  if (strongSide == BLACK) {
    wk = flip_square(wk);
    wr = flip_square(wr);
    wp = flip_square(wp);
    bk = flip_square(bk);
    br = flip_square(br);
  }
  if (square_file(wp) >= FILE_E) {
    wk = mirror(wk);
    wr = mirror(wr);
    wp = mirror(wp);
    bk = mirror(bk);
    br = mirror(br);
  }

  File f = square_file(wp);
  Rank r = square_rank(wp);
  Square q = make_square(f, RANK_8);
  int tempo = pos.side_to_move() == strongSide ? 1 : 0;

  // Defending king at the promotion square, rook on the sixth rank (third-rank defence).
  if (r <= RANK_5 && square_distance(bk, q) <= 1 && wk <= SQ_H5
      && (square_rank(br) == RANK_6 || (r <= RANK_3 && square_rank(wr) != RANK_6)))
    return SCALE_FACTOR_ZERO;

  // Pawn on the sixth: the rook checks from behind or from far on the side.
  if (r == RANK_6 && square_distance(bk, q) <= 1 && int(square_rank(wk)) + tempo <= RANK_6
      && (square_rank(br) == RANK_1
          || (!tempo && std::abs(int(square_file(br)) - int(f)) >= 3)))
    return SCALE_FACTOR_ZERO;

  if (r >= RANK_6 && bk == q && square_rank(br) == RANK_1
      && (!tempo || square_distance(wk, wp) >= 2))
    return SCALE_FACTOR_ZERO;

  // a7 pawn with its rook in front on a8: the defending king hides on g7 or h7.
  if (wp == SQ_A7 && wr == SQ_A8 && (bk == SQ_H7 || bk == SQ_G7) && square_file(br) == FILE_A
      && (square_rank(br) <= RANK_3 || square_file(wk) >= FILE_D || square_rank(wk) <= RANK_5))
    return SCALE_FACTOR_ZERO;

  // Defending king right in front of the pawn, the attacking king too far to help.
  if (r <= RANK_5 && bk == wp + DELTA_N && square_distance(wk, wp) - tempo >= 2
      && square_distance(wk, br) - tempo >= 2)
    return SCALE_FACTOR_ZERO;

  // Pawn on the seventh with the rook behind it and the king ahead of the defender: won.
  if (r == RANK_7 && f != FILE_A && square_file(wr) == f && wr != q
      && square_distance(wk, q) < square_distance(bk, q) - 2 + tempo
      && square_distance(wk, q) < square_distance(bk, wr) + tempo)
    return ScaleFactor(SCALE_FACTOR_MAX - 2 * square_distance(wk, q));

  // Rook behind the pawn, king in front of it and closer than the defender: likely won.
  if (f != FILE_A && square_file(wr) == f && wr < wp
      && square_distance(wk, q) < square_distance(bk, q) - 2 + tempo
      && square_distance(wk, wp + DELTA_N) < square_distance(bk, wp + DELTA_N) - 2 + tempo
      && (square_distance(bk, wr) + tempo >= 3
          || (square_distance(wk, q) < square_distance(bk, wr) + tempo
              && square_distance(wk, wp + DELTA_N) < square_distance(bk, wr) + tempo)))
    return ScaleFactor(SCALE_FACTOR_MAX - 8 * square_distance(wp, q)
                       - 2 * square_distance(wk, q));

  // Pawn not far advanced, defending king ahead of it: very drawish.
  if (r <= RANK_4 && bk > wp) {
    if (square_file(bk) == f)
      return ScaleFactor(10);
    if (std::abs(int(square_file(bk)) - int(f)) == 1 && square_distance(wk, bk) > 2)
      return ScaleFactor(24 - 2 * square_distance(wk, bk));
  }
  return SCALE_FACTOR_NONE;
}

// Rook and two pawns against rook and pawn, no passed pawn: drawish when the defending king
// blocks both pawns from in front.
template <>
ScaleFactor Endgame<ScaleFactor, EG_KRPPKRP>::apply(const Position& pos) const {
  Square p1 = pos.piece_list(strongSide, PAWN, 0), p2 = pos.piece_list(strongSide, PAWN, 1);
  Square wK = pos.king_square(weakSide);
  Bitboard theirPawns = pos.pieces(PAWN, weakSide);

  if (!(PassedPawnMask[strongSide][p1] & theirPawns)
      || !(PassedPawnMask[strongSide][p2] & theirPawns))
    return SCALE_FACTOR_NONE;

  Rank R = std::max(relative_rank(strongSide, p1), relative_rank(strongSide, p2));

  if (file_distance(wK, p1) <= 1 && file_distance(wK, p2) <= 1
      && relative_rank(strongSide, wK) > R) {
    switch (R) {
    case RANK_2:
    case RANK_3: return ScaleFactor(10);
    case RANK_4: return ScaleFactor(15);
    case RANK_5: return ScaleFactor(20);
    case RANK_6: return ScaleFactor(40);
    default: break;
    }
  }
  return SCALE_FACTOR_NONE;
}

// Pawns on one rook file against a bare king: drawn when the king reaches the corner or
// stands in front of every pawn.
template <>
ScaleFactor Endgame<ScaleFactor, EG_KPsK>::apply(const Position& pos) const {
  Bitboard pawns = pos.pieces(PAWN, strongSide);
  Square wK = pos.king_square(weakSide);
  bool nonePassedTheKing = !(pawns & InFrontBB[strongSide][square_rank(wK)]);

  if (!(pawns & ~FileBB[FILE_A])) {
    if (square_distance(wK, relative_square(strongSide, SQ_A8)) <= 1
        || (square_file(wK) == FILE_A && nonePassedTheKing))
      return SCALE_FACTOR_ZERO;
  } else if (!(pawns & ~FileBB[FILE_H])) {
    if (square_distance(wK, relative_square(strongSide, SQ_H8)) <= 1
        || (square_file(wK) == FILE_H && nonePassedTheKing))
      return SCALE_FACTOR_ZERO;
  }
  return SCALE_FACTOR_NONE;
}

// Bishop and pawn against bishop: the defending king blockades on a square the attacking
// bishop cannot chase it from, or the opposite-coloured bishop holds the pawn's path.
template <>
ScaleFactor Endgame<ScaleFactor, EG_KBPKB>::apply(const Position& pos) const {
  Square p = pos.piece_list(strongSide, PAWN, 0);
  Square sb = pos.piece_list(strongSide, BISHOP, 0), wb = pos.piece_list(weakSide, BISHOP, 0);
  Square wK = pos.king_square(weakSide);

  if (square_file(wK) == square_file(p)
      && relative_rank(strongSide, p) < relative_rank(strongSide, wK)
      && (opposite_color_squares(wK, sb) || relative_rank(strongSide, wK) <= RANK_6))
    return SCALE_FACTOR_ZERO;

  if (opposite_color_squares(sb, wb)) {
    if (relative_rank(strongSide, p) <= RANK_5)
      return SCALE_FACTOR_ZERO;

    Bitboard path = SquaresInFrontMask[strongSide][p];
    if (path & pos.pieces(KING, weakSide))
      return SCALE_FACTOR_ZERO;
    if ((bishop_attacks_bb(wb, pos.occupied_squares()) & path) && square_distance(wb, p) >= 3)
      return SCALE_FACTOR_ZERO;
  }
  return SCALE_FACTOR_NONE;
}

// Bishop and two pawns against a bishop of the other colour: drawn when the defending king
// blockades on a square of its bishop's colour and the bishop covers the other stop square.
// The more advanced pawn leads; two pawns on one rank are tried each way round, or the
// verdict would follow the order of the piece list, that is, how the position was reached.
template <>
ScaleFactor Endgame<ScaleFactor, EG_KBPPKB>::apply(const Position& pos) const {
  Square sb = pos.piece_list(strongSide, BISHOP, 0), wb = pos.piece_list(weakSide, BISHOP, 0);
  if (!opposite_color_squares(sb, wb))
    return SCALE_FACTOR_NONE;

  Square wK = pos.king_square(weakSide);
  Square p1 = pos.piece_list(strongSide, PAWN, 0), p2 = pos.piece_list(strongSide, PAWN, 1);
  Bitboard theirBishops = pos.pieces(BISHOP, weakSide);

  auto blockaded = [&](Square lead, Square other) {
    Square block1 = lead + pawn_push(strongSide);
    Square block2 = make_square(square_file(other), square_rank(lead));
    switch (file_distance(p1, p2)) {
    case 0:
      // Doubled pawns: the king in front of both, on a square the bishop cannot attack.
      return square_file(wK) == square_file(block1)
             && relative_rank(strongSide, wK) >= relative_rank(strongSide, block1)
             && opposite_color_squares(wK, sb);

    case 1:
      // Pawns on neighbouring files: the king stops one, the bishop the other.
      if (wK == block1 && opposite_color_squares(wK, sb)
          && (wb == block2 || (bishop_attacks_bb(block2, pos.occupied_squares()) & theirBishops)
              || rank_distance(p1, p2) >= 2))
        return true;
      return wK == block2 && opposite_color_squares(wK, sb)
             && (wb == block1 || (bishop_attacks_bb(block1, pos.occupied_squares()) & theirBishops));

    default: return false;
    }
  };

  const Rank r1 = relative_rank(strongSide, p1), r2 = relative_rank(strongSide, p2);
  const bool drawn = r1 > r2   ? blockaded(p1, p2)
                     : r2 > r1 ? blockaded(p2, p1)
                               : blockaded(p1, p2) || blockaded(p2, p1);
  return drawn ? SCALE_FACTOR_ZERO : SCALE_FACTOR_NONE;
}

// Bishop and pawn against knight: drawn with the defending king blockading in front of the
// pawn where the bishop cannot drive it away.
template <>
ScaleFactor Endgame<ScaleFactor, EG_KBPKN>::apply(const Position& pos) const {
  Square p = pos.piece_list(strongSide, PAWN, 0), sb = pos.piece_list(strongSide, BISHOP, 0);
  Square wK = pos.king_square(weakSide);

  if (square_file(wK) == square_file(p)
      && relative_rank(strongSide, p) < relative_rank(strongSide, wK)
      && (opposite_color_squares(wK, sb) || relative_rank(strongSide, wK) <= RANK_6))
    return SCALE_FACTOR_ZERO;
  return SCALE_FACTOR_NONE;
}

// Knight and rook pawn on the seventh with the defending king in the corner: drawn.
template <>
ScaleFactor Endgame<ScaleFactor, EG_KNPK>::apply(const Position& pos) const {
  Square p = pos.piece_list(strongSide, PAWN, 0);
  Square wK = pos.king_square(weakSide);

  if (p == relative_square(strongSide, SQ_A7)
      && square_distance(wK, relative_square(strongSide, SQ_A8)) <= 1)
    return SCALE_FACTOR_ZERO;
  if (p == relative_square(strongSide, SQ_H7)
      && square_distance(wK, relative_square(strongSide, SQ_H8)) <= 1)
    return SCALE_FACTOR_ZERO;
  return SCALE_FACTOR_NONE;
}

// Pawn against pawn: if the stronger side could not win even without the other pawn, the
// ending is at least drawn for the defender. Far advanced pawns (except rook pawns) are left
// to the general evaluation, since the other pawn may then matter.
template <>
ScaleFactor Endgame<ScaleFactor, EG_KPKP>::apply(const Position& pos) const {
  KPKView v = kpk_view(pos, strongSide);

  if (square_rank(v.wp) >= RANK_5 && square_file(v.wp) != FILE_A)
    return SCALE_FACTOR_NONE;

  return probe_kpk(v.wk, v.wp, v.bk, v.stm) ? SCALE_FACTOR_NONE : SCALE_FACTOR_ZERO;
}

Endgames::Endgames() {
  register_endgame<Value, EG_KNNK>("KNNK");
  register_endgame<Value, EG_KPK>("KPK");
  register_endgame<Value, EG_KBNK>("KBNK");
  register_endgame<Value, EG_KRKP>("KRKP");
  register_endgame<Value, EG_KRKB>("KRKB");
  register_endgame<Value, EG_KRKN>("KRKN");
  register_endgame<Value, EG_KQKR>("KQKR");
  register_endgame<Value, EG_KBBKN>("KBBKN");

  register_endgame<ScaleFactor, EG_KNPK>("KNPK");
  register_endgame<ScaleFactor, EG_KRPKR>("KRPKR");
  register_endgame<ScaleFactor, EG_KBPKB>("KBPKB");
  register_endgame<ScaleFactor, EG_KBPPKB>("KBPPKB");
  register_endgame<ScaleFactor, EG_KBPKN>("KBPKN");
  register_endgame<ScaleFactor, EG_KRPPKRP>("KRPPKRP");
}

Endgames::~Endgames() {
  for (auto& e : valueFunctions)
    delete e.second;
  for (auto& e : scaleFunctions)
    delete e.second;
}

template <typename T, EndgameType E>
void Endgames::register_endgame(const std::string& code) {
  // One object per colour; a key already present keeps its first object.
  auto insert = [](auto& map, Key key, Color strong) {
    if (!map.count(key))
      map[key] = new Endgame<T, E>(strong);
  };
  if constexpr (std::is_same<T, Value>::value) {
    insert(valueFunctions, mat_key(code), WHITE);
    insert(valueFunctions, mat_key(swap_colors(code)), BLACK);
  } else {
    insert(scaleFunctions, mat_key(code), WHITE);
    insert(scaleFunctions, mat_key(swap_colors(code)), BLACK);
  }
}

EndgameBase<Value>* Endgames::find_value_function(Key key) const {
  auto it = valueFunctions.find(key);
  return it == valueFunctions.end() ? nullptr : it->second;
}

EndgameBase<ScaleFactor>* Endgames::find_scaling_function(Key key) const {
  auto it = scaleFunctions.find(key);
  return it == scaleFunctions.end() ? nullptr : it->second;
}

// Only the piece counts matter for a material key, so every piece goes on the eighth rank,
// pawns included; the set-up does not check legality and accepts that.
Key Endgames::mat_key(const std::string& code) {
  assert(code.length() > 1 && code.length() <= 8 && code[0] == 'K');

  std::string::size_type second = code.find('K', 1);
  std::string fen = code.substr(0, second);
  for (std::string::size_type i = second; i < code.length(); ++i)
    fen += char(std::tolower(static_cast<unsigned char>(code[i])));
  fen += char('0' + 8 - int(code.length()));
  fen += "/8/8/8/8/8/8/8 w - -";

  Position pos(fen, false, 0);
  return pos.get_material_key();
}

std::string Endgames::swap_colors(const std::string& code) {
  std::string::size_type i = code.find('K', 1);
  return code.substr(i) + code.substr(0, i);
}
