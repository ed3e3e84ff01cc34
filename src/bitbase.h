// bitbase.h: the king and pawn against king bitbase, one bit per position telling whether
// the side with the pawn wins. Built once at start-up by retrograde analysis, read-only
// afterwards. Positions are normalised: the pawn side is WHITE and the pawn is on files a-d.
#ifndef BITBASE_H_INCLUDED
#define BITBASE_H_INCLUDED

#include <cstdint>

#include "types.h"

// 196608 bits: index = stm + 2 * bk + 128 * wk + 8192 * p, p = file(wp) + 4 * (rank(wp) - 1).
extern uint32_t KPKBitbase[6144];

// Figures of the last construction, for checking it.
struct KPKBuildStats {
  int passes;     // retrograde passes run, the last of which classified nothing
  int undecided;  // positions still undecided after the last pass (counted as not won)
};

// Fills KPKBitbase. Needs nothing but the core types; run once before any evaluation.
KPKBuildStats init_kpk();

// True when the normalised position (WHITE king wk, WHITE pawn wp on files a-d, BLACK king
// bk, stm = WHITE when the pawn side is to move) is won for the pawn side.
bool probe_kpk(Square wk, Square wp, Square bk, Color stm);

#endif // BITBASE_H_INCLUDED
