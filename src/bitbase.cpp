// bitbase.cpp: retrograde construction of the KPK bitbase and its probe.
// The passes visit indices in increasing order and store each new classification at once,
// so later indices of the same pass already see it; the number of passes depends on that.
#include "bitbase.h"

#include <cstring>

#include "bitboard.h"

uint32_t KPKBitbase[6144];

namespace {

enum Result { UNDECIDED, ILLEGAL, WIN, LOSS, DRAW };

// The classifications live in square sets rather than one byte per index, so that a
// position's verdict over all its king moves is a couple of ANDs. p is the pawn index
// 0 .. 23 (file + 4 * (rank - 1)). Only what some lookup reads is kept:
//   WhiteDraw[p][wk], WhiteUndecided[p][wk], WhiteWin[p][wk]: black king squares where
//     the position with WHITE to move has that result (read by the black king's moves);
//   BlackLoss[p][bk], BlackUndecided[p][bk]: white king squares where the position with
//     BLACK to move has that result (read by the white king's and pawn's moves);
//   BlackUndecidedByWk[p][wk]: the same undecided set by black king square, to walk the
//     indices in their order.
Bitboard WhiteDraw[24][64], WhiteUndecided[24][64], WhiteWin[24][64];
Bitboard BlackLoss[24][64], BlackUndecided[24][64], BlackUndecidedByWk[24][64];

inline Square pawn_square(int p) { return make_square(File(p & 3), Rank(p / 4 + 1)); }

inline Bitboard king_steps(Square s) { return StepAttacksBB[WK][s]; }

Result initial_white(Square wk, Square wp, Square bk) {
  if (wk == bk || wk == wp || bk == wp)
    return ILLEGAL;
  if ((king_steps(wk) | StepAttacksBB[WP][wp]) & SetMaskBB[bk])
    return ILLEGAL;

  // White king stuck in the corner in front of its own pawn: stalemate.
  if (wk == SQ_A8 && wp == SQ_A7 && (bk == SQ_C7 || bk == SQ_C8))
    return DRAW;

  // The pawn promotes and the new queen survives.
  if (square_rank(wp) == RANK_7) {
    Square q = wp + DELTA_N;
    if (wk != q && (square_distance(bk, q) > 1 || square_distance(wk, q) == 1))
      return WIN;
  }
  return UNDECIDED;
}

Result initial_black(Square wk, Square wp, Square bk) {
  if (wk == bk || wk == wp || bk == wp || square_distance(wk, bk) == 1)
    return ILLEGAL;

  // No flight square, or an undefended pawn to take: nothing can be won.
  Bitboard whiteAttacks = king_steps(wk) | StepAttacksBB[WP][wp];
  if (!(king_steps(bk) & ~whiteAttacks))
    return DRAW;
  if (square_distance(bk, wp) == 1 && square_distance(wk, wp) != 1)
    return DRAW;

  return UNDECIDED;
}

// Moves into impossible positions land on ILLEGAL entries, which no set holds, so they
// count neither way.
Result classify_white(Square wk, Square bk, int p) {
  if (king_steps(wk) & BlackLoss[p][bk])
    return WIN;
  bool unknown = king_steps(wk) & BlackUndecided[p][bk];

  Square wp = pawn_square(p);
  if (square_rank(wp) < RANK_7) {
    if (BlackLoss[p + 4][bk] & SetMaskBB[wk])
      return WIN;
    unknown |= bool(BlackUndecided[p + 4][bk] & SetMaskBB[wk]);

    Square to = wp + DELTA_N;
    if (square_rank(to) == RANK_3 && to != wk && to != bk) {
      if (BlackLoss[p + 8][bk] & SetMaskBB[wk])
        return WIN;
      unknown |= bool(BlackUndecided[p + 8][bk] & SetMaskBB[wk]);
    }
  }
  return unknown ? UNDECIDED : DRAW;
}

Result classify_black(Square wk, Square bk, int p) {
  if (king_steps(bk) & WhiteDraw[p][wk])
    return DRAW;
  return (king_steps(bk) & WhiteUndecided[p][wk]) ? UNDECIDED : LOSS;
}

void set_white(Square wk, Square bk, int p, Result r) {
  Bitboard b = SetMaskBB[bk];
  WhiteUndecided[p][wk] = (r == UNDECIDED) ? WhiteUndecided[p][wk] | b : WhiteUndecided[p][wk] & ~b;
  if (r == DRAW)
    WhiteDraw[p][wk] |= b;
  if (r == WIN)
    WhiteWin[p][wk] |= b;
}

void set_black(Square wk, Square bk, int p, Result r) {
  if (r == UNDECIDED) {
    BlackUndecided[p][bk] |= SetMaskBB[wk];
    BlackUndecidedByWk[p][wk] |= SetMaskBB[bk];
  } else {
    BlackUndecided[p][bk] &= ~SetMaskBB[wk];
    BlackUndecidedByWk[p][wk] &= ~SetMaskBB[bk];
  }
  if (r == LOSS)
    BlackLoss[p][bk] |= SetMaskBB[wk];
}

inline void set_index_bit(int idx) { KPKBitbase[idx >> 5] |= uint32_t(1) << (idx & 31); }

} // namespace

KPKBuildStats init_kpk() {
  KPKBuildStats stats = {0, 0};

  std::memset(WhiteDraw, 0, sizeof(WhiteDraw));
  std::memset(WhiteUndecided, 0, sizeof(WhiteUndecided));
  std::memset(WhiteWin, 0, sizeof(WhiteWin));
  std::memset(BlackLoss, 0, sizeof(BlackLoss));
  std::memset(BlackUndecided, 0, sizeof(BlackUndecided));
  std::memset(BlackUndecidedByWk, 0, sizeof(BlackUndecidedByWk));

  for (int p = 0; p < 24; ++p)
    for (Square wk = SQ_A1; wk <= SQ_H8; ++wk)
      for (Square bk = SQ_A1; bk <= SQ_H8; ++bk) {
        set_white(wk, bk, p, initial_white(wk, pawn_square(p), bk));
        set_black(wk, bk, p, initial_black(wk, pawn_square(p), bk));
      }

  // Index order is p, then wk, then bk, then the side to move (WHITE first). Within one
  // (p, wk) block a white position reads only black positions of other blocks, and a black
  // position reads the white positions of its own block, which the walk in bk order has
  // updated exactly for the squares before it, as a plain walk over the indices would.
  bool changed = true;
  while (changed) {
    changed = false;
    ++stats.passes;
    for (int p = 0; p < 24; ++p)
      for (Square wk = SQ_A1; wk <= SQ_H8; ++wk) {
        Bitboard todo = WhiteUndecided[p][wk] | BlackUndecidedByWk[p][wk];
        while (todo) {
          Square bk = pop_first_square(todo);
          if (WhiteUndecided[p][wk] & SetMaskBB[bk]) {
            Result r = classify_white(wk, bk, p);
            if (r != UNDECIDED) {
              set_white(wk, bk, p, r);
              changed = true;
            }
          }
          if (BlackUndecidedByWk[p][wk] & SetMaskBB[bk]) {
            Result r = classify_black(wk, bk, p);
            if (r != UNDECIDED) {
              set_black(wk, bk, p, r);
              changed = true;
            }
          }
        }
      }
  }

  // Won with WHITE to move, or lost with BLACK to move; undecided positions count as not won.
  std::memset(KPKBitbase, 0, sizeof(KPKBitbase));
  for (int p = 0; p < 24; ++p)
    for (Square wk = SQ_A1; wk <= SQ_H8; ++wk) {
      stats.undecided += popcount(WhiteUndecided[p][wk]) + popcount(BlackUndecidedByWk[p][wk]);
      for (Square bk = SQ_A1; bk <= SQ_H8; ++bk) {
        int idx = 2 * bk + 128 * wk + 8192 * p;
        if (WhiteWin[p][wk] & SetMaskBB[bk])
          set_index_bit(idx);
        if (BlackLoss[p][bk] & SetMaskBB[wk])
          set_index_bit(idx + 1);
      }
    }
  return stats;
}

bool probe_kpk(Square wk, Square wp, Square bk, Color stm) {
  // A pawn on the first or last rank (possible only in a malformed set-up) has no entry;
  // refuse it rather than read outside the table.
  if (square_rank(wp) == RANK_1 || square_rank(wp) == RANK_8 || square_file(wp) > FILE_D)
    return false;
  int idx = int(stm) + 2 * int(bk) + 128 * int(wk) + 8192 * (square_file(wp) + 4 * (square_rank(wp) - 1));
  return KPKBitbase[idx >> 5] & (uint32_t(1) << (idx & 31));
}
