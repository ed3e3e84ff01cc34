/*
 * Compares the attack tables, board masks, shifts, bit scans, bit counts and random generator with
 * independently worked-out answers. Sliding attacks are compared with a slow ray walk over random
 * boards, while most other tables are compared with short square lists turned into bitboards by
 * bb(). Squares are numbered 0 to 63 from a1 along each rank, so the file is s % 8 and the rank s
 * / 8. Nothing here fills the tables, so they must be ready before the first test runs. The random
 * boards come from default-constructed generators, so a failure repeats on the next run.
 */
#include "bitboard.h"

#include <gtest/gtest.h>

#include "rkiss.h"

namespace {

// ORs one bit per square, so order and duplicates don't matter and an empty list gives 0. Squares
// must lie in 0 to 63, the defined range of the shift.
Bitboard bb(std::initializer_list<Square> squares) {
  Bitboard b = 0;
  for (Square s : squares)
    b |= 1ULL << s;
  return b;
}

// Independent reference: walk each ray square by square on (file, rank) coordinates.
Bitboard slow_attacks(Square s, Bitboard occ, bool rook) {
  // Each pair is {file step, rank step}.
  static const int rookDirs[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
  static const int bishopDirs[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
  Bitboard result = 0;
  // Both arrays have the same type, so the conditional yields the array itself and the range-for
  // can walk its four rows.
  for (auto& d : rook ? rookDirs : bishopDirs) {
    // Starts one step away from s, so the piece's own square is never part of its attacks.
    int f = s % 8 + d[0], r = s / 8 + d[1];
    // Testing file and rank separately stops wrapping: east of h4 (31) gives f = 8 and ends the
    // ray, although index 32 is a valid square, a5.
    while (f >= 0 && f < 8 && r >= 0 && r < 8) {
      // Added before the blocker test, so the first occupied square counts as attacked. The
      // occupancy has no colours; excluding own pieces is not part of this result.
      result |= 1ULL << (r * 8 + f);
      if (occ & (1ULL << (r * 8 + f)))
        break;
      f += d[0];
      r += d[1];
    }
  }
  return result;
}

} // namespace

// Every square against the reference, with sparse, medium and dense random boards, so
// that each magic index is exercised with blockers at many distances.
TEST(Bitboard, SlidingAttacksMatchRayWalk) {
  RKISS rk;
  for (int i = 0; i < 3000; i++) {
    Bitboard occ = rk.rand64();
    // ANDing random words thins the board: three words leave about 8 pieces, two about 16, and the
    // remaining third of the rounds keeps about 32.
    if (i % 3 == 0)
      occ &= rk.rand64() & rk.rand64();
    else if (i % 3 == 1)
      occ &= rk.rand64();
    for (Square s = SQ_A1; s <= SQ_H8; s++) {
      // ASSERT rather than EXPECT, so a broken table stops at its first mismatch instead of
      // reporting up to 576000 of them.
      ASSERT_EQ(rook_attacks_bb(s, occ), slow_attacks(s, occ, true)) << "rook " << s;
      ASSERT_EQ(bishop_attacks_bb(s, occ), slow_attacks(s, occ, false)) << "bishop " << s;
      ASSERT_EQ(queen_attacks_bb(s, occ), slow_attacks(s, occ, true) | slow_attacks(s, occ, false));
    }
  }
  for (Square s = SQ_A1; s <= SQ_H8; s++) {
    EXPECT_EQ(RookPseudoAttacks[s], slow_attacks(s, 0, true));
    EXPECT_EQ(BishopPseudoAttacks[s], slow_attacks(s, 0, false));
    EXPECT_EQ(QueenPseudoAttacks[s], RookPseudoAttacks[s] | BishopPseudoAttacks[s]);
  }
}

// The shift tables must agree with the masks, and the blocks must tile the tables exactly.
TEST(Bitboard, MagicTableLayout) {
  int rookTotal = 0, bishopTotal = 0;
  for (Square s = SQ_A1; s <= SQ_H8; s++) {
    // A mask of n squares has 2^n blocker sets, and a shift of 64 - n leaves an n-bit index. Rook
    // on a1: 12 mask squares, shift 52, 4096 entries.
    EXPECT_EQ(RShift[s], 64 - popcount(RMask[s])) << s;
    EXPECT_EQ(BShift[s], 64 - popcount(BMask[s])) << s;
    // Compared before the total grows: a square's block must start exactly where the blocks of all
    // lower squares end.
    EXPECT_EQ(RAttackIndex[s], rookTotal);
    EXPECT_EQ(BAttackIndex[s], bishopTotal);
    rookTotal += 1 << (64 - RShift[s]);
    bishopTotal += 1 << (64 - BShift[s]);
  }
  // By mask size: 4 corners * 4096 + 24 other edge squares * 2048 + 36 inner squares * 1024 =
  // 102400.
  EXPECT_EQ(rookTotal, 102400);
  EXPECT_EQ(bishopTotal, 5248);
  // a8 and h1 are left out because a ray ends there whether or not they are occupied.
  EXPECT_EQ(RMask[SQ_A1], bb({SQ_A2, SQ_A3, SQ_A4, SQ_A5, SQ_A6, SQ_A7, SQ_B1, SQ_C1, SQ_D1,
                              SQ_E1, SQ_F1, SQ_G1}));
}

TEST(Bitboard, AttackEdgeCases) {
  EXPECT_EQ(rook_attacks_bb(SQ_A1, 0), (FileBB[FILE_A] | RankBB[RANK_1]) & ~bb({SQ_A1}));
  EXPECT_EQ(popcount(rook_attacks_bb(SQ_A1, 0)), 14);
  EXPECT_EQ(rook_attacks_bb(SQ_A1, bb({SQ_A4, SQ_C1})), bb({SQ_A2, SQ_A3, SQ_A4, SQ_B1, SQ_C1}));
  EXPECT_EQ(popcount(bishop_attacks_bb(SQ_D4, 0)), 13);
  Bitboard b = bishop_attacks_bb(SQ_D4, bb({SQ_F6}));
  EXPECT_TRUE(bit_is_set(b, SQ_F6));
  EXPECT_FALSE(bit_is_set(b, SQ_G7) || bit_is_set(b, SQ_H8));
  // A blocker on a ray's end square is outside the mask and must not change the index.
  EXPECT_EQ(rook_attacks_bb(SQ_A8, bb({SQ_H8})), rook_attacks_bb(SQ_A8, 0));
  EXPECT_TRUE(bit_is_set(rook_attacks_bb(SQ_A8, bb({SQ_H8})), SQ_H8));

  // Edge squares expose wrapped steps: adding 6 to a1 (0) would give g1, which is no knight move.
  EXPECT_EQ(StepAttacksBB[WN][SQ_A1], bb({SQ_B3, SQ_C2}));
  EXPECT_EQ(StepAttacksBB[BN][SQ_H8], bb({SQ_G6, SQ_F7}));
  EXPECT_EQ(StepAttacksBB[WK][SQ_H1], bb({SQ_G1, SQ_G2, SQ_H2}));
  EXPECT_EQ(StepAttacksBB[BK][SQ_A8], bb({SQ_B8, SQ_A7, SQ_B7}));
  EXPECT_EQ(StepAttacksBB[WP][SQ_H4], bb({SQ_G5}));
  EXPECT_EQ(StepAttacksBB[WP][SQ_A4], bb({SQ_B5}));
  EXPECT_EQ(StepAttacksBB[BP][SQ_A5], bb({SQ_B4}));
  EXPECT_EQ(StepAttacksBB[BP][SQ_E4], bb({SQ_D3, SQ_F3}));
  EXPECT_EQ(StepAttacksBB[WP][SQ_E8], 0u);
  EXPECT_EQ(StepAttacksBB[BP][SQ_E1], 0u);
  // Skips 1, 2, 6, 9, 10 and 14. The pawn, knight and king rows checked above are not empty, so
  // their indices must be among those.
  for (int pc : {0, 3, 4, 5, 7, 8, 11, 12, 13, 15})
    for (Square s = SQ_A1; s <= SQ_H8; s++)
      ASSERT_EQ(StepAttacksBB[pc][s], 0u) << pc;
  for (Square s = SQ_A1; s <= SQ_H8; s++) {
    EXPECT_EQ(StepAttacksBB[WN][s], StepAttacksBB[BN][s]);
    // x % 7 == 0 holds for 0 and 7, the two edges: a king has 3 moves in a corner, 5 on another
    // edge square and 8 elsewhere.
    EXPECT_EQ(popcount(StepAttacksBB[WK][s]), square_file(s) % 7 == 0
              ? (square_rank(s) % 7 == 0 ? 3 : 5) : (square_rank(s) % 7 == 0 ? 5 : 8));
  }
}

TEST(Bitboard, BetweenAndAligned) {
  EXPECT_EQ(BetweenBB[SQ_A1][SQ_H8], bb({SQ_B2, SQ_C3, SQ_D4, SQ_E5, SQ_F6, SQ_G7}));
  EXPECT_EQ(BetweenBB[SQ_H8][SQ_A1], BetweenBB[SQ_A1][SQ_H8]);
  EXPECT_EQ(BetweenBB[SQ_H1][SQ_A1], bb({SQ_B1, SQ_C1, SQ_D1, SQ_E1, SQ_F1, SQ_G1}));
  EXPECT_EQ(BetweenBB[SQ_E1][SQ_E8], FileBB[FILE_E] & ~bb({SQ_E1, SQ_E8}));
  // Empty for three different reasons: no shared line, adjacent squares, and the same square
  // twice.
  EXPECT_EQ(BetweenBB[SQ_A1][SQ_B3], 0u);
  EXPECT_EQ(BetweenBB[SQ_E4][SQ_E5], 0u);
  EXPECT_EQ(BetweenBB[SQ_E4][SQ_E4], 0u);
  EXPECT_EQ(BetweenBB[SQ_H1][SQ_A2], 0u); // no wrap along the "rank" across the edge
  EXPECT_EQ(squares_between(SQ_C1, SQ_F4), bb({SQ_D2, SQ_E3}));
  EXPECT_TRUE(squares_aligned(SQ_A1, SQ_H8, SQ_D4));
  EXPECT_TRUE(squares_aligned(SQ_D4, SQ_A1, SQ_H8));
  // The third square may lie beyond the other two; aligned does not mean between.
  EXPECT_TRUE(squares_aligned(SQ_E1, SQ_E2, SQ_E8));
  // These three lie on one straight line geometrically, but not on a rank, file or diagonal, so
  // they don't count as aligned.
  EXPECT_FALSE(squares_aligned(SQ_A1, SQ_B3, SQ_C5));
  EXPECT_FALSE(squares_aligned(SQ_E1, SQ_E2, SQ_F3));
}

TEST(Bitboard, FileRankAndPawnMasks) {
  EXPECT_EQ(SquaresByColorBB[DARK] & bb({SQ_A1, SQ_H8, SQ_B2}), bb({SQ_A1, SQ_H8, SQ_B2}));
  EXPECT_EQ(SquaresByColorBB[DARK] | SquaresByColorBB[LIGHT], ~0ULL);
  for (Square s = SQ_A1; s <= SQ_H8; s++)
    EXPECT_TRUE(bit_is_set(SquaresByColorBB[square_color(s)], s));
  EXPECT_EQ(NeighboringFilesBB[FILE_A], FileBB[FILE_B]);
  EXPECT_EQ(NeighboringFilesBB[FILE_H], FileBB[FILE_G]);
  EXPECT_EQ(ThisAndNeighboringFilesBB[FILE_D], FileBB[FILE_C] | FileBB[FILE_D] | FileBB[FILE_E]);
  EXPECT_EQ(InFrontBB[WHITE][RANK_8], 0u);
  EXPECT_EQ(InFrontBB[BLACK][RANK_1], 0u);
  EXPECT_EQ(InFrontBB[WHITE][RANK_6], RankBB[RANK_7] | RankBB[RANK_8]);
  EXPECT_EQ(InFrontBB[BLACK][RANK_2], RankBB[RANK_1]);
  // Neutral entries: ORing the first or ANDing the second leaves a board unchanged.
  EXPECT_EQ(SetMaskBB[SQ_NONE], 0u);
  EXPECT_EQ(ClearMaskBB[SQ_NONE], ~0ULL);
  EXPECT_EQ(ClearMaskBB[SQ_C3], ~bb({SQ_C3}));

  // The pawn's own file and both neighbours, strictly ahead of e4: 12 squares.
  Bitboard expected = 0;
  for (int r = RANK_5; r <= RANK_8; r++)
    expected |= RankBB[r] & (FileBB[FILE_D] | FileBB[FILE_E] | FileBB[FILE_F]);
  EXPECT_EQ(PassedPawnMask[WHITE][SQ_E4], expected);
  // The span covers neighbouring files only, so a5 has just the b-file, and b5 beside the pawn is
  // excluded.
  EXPECT_EQ(AttackSpanMask[BLACK][SQ_A5], bb({SQ_B1, SQ_B2, SQ_B3, SQ_B4}));
  EXPECT_EQ(SquaresInFrontMask[WHITE][SQ_C6], bb({SQ_C7, SQ_C8}));
  EXPECT_EQ(SquaresInFrontMask[BLACK][SQ_C2], bb({SQ_C1}));

  Bitboard b = 0;
  set_bit(b, SQ_G7);
  set_bit(b, SQ_B2);
  EXPECT_EQ(b, bb({SQ_G7, SQ_B2}));
  clear_bit(b, SQ_G7);
  EXPECT_EQ(b, bb({SQ_B2}));
}

TEST(Bitboard, ShiftDropsWrappedSquares) {
  // Using both edge files tests loss and arrival together: moving east, the h-file must vanish
  // while the a-file lands on b. A bare shift by 9 would carry h1 (7) to a3 (16).
  const Bitboard edges = FileBB[FILE_A] | FileBB[FILE_H];
  EXPECT_EQ(shift_bb<DELTA_NE>(edges), FileBB[FILE_B] & ~RankBB[RANK_1]);
  EXPECT_EQ(shift_bb<DELTA_NW>(edges), FileBB[FILE_G] & ~RankBB[RANK_1]);
  EXPECT_EQ(shift_bb<DELTA_SE>(edges), FileBB[FILE_B] & ~RankBB[RANK_8]);
  EXPECT_EQ(shift_bb<DELTA_SW>(edges), FileBB[FILE_G] & ~RankBB[RANK_8]);
  EXPECT_EQ(shift_bb<DELTA_E>(edges), FileBB[FILE_B]);
  EXPECT_EQ(shift_bb<DELTA_W>(edges), FileBB[FILE_G]);
  EXPECT_EQ(shift_bb<DELTA_N>(RankBB[RANK_8] | RankBB[RANK_2]), RankBB[RANK_3]);
  EXPECT_EQ(shift_bb<DELTA_S>(RankBB[RANK_1] | RankBB[RANK_7]), RankBB[RANK_6]);
}

// Bit scans run from the lowest square up and never touch other bits.
TEST(Bitboard, BitScans) {
  Bitboard b = bb({SQ_H8, SQ_A1, SQ_D4});
  // Only looks: the pop on the next line must still find a1.
  EXPECT_EQ(first_square(b), SQ_A1);
  EXPECT_EQ(pop_first_square(b), SQ_A1);
  EXPECT_EQ(pop_first_square(b), SQ_D4);
  EXPECT_EQ(b, bb({SQ_H8}));
  EXPECT_EQ(pop_first_square(b), SQ_H8);
  EXPECT_EQ(b, 0u);
  EXPECT_FALSE(more_than_one(bb({SQ_C3})));
  EXPECT_FALSE(more_than_one(0));
  EXPECT_TRUE(more_than_one(bb({SQ_C3, SQ_H8})));
}

TEST(Bitcount, SoftwareHardwareAndTable) {
  RKISS rk;
  for (int i = 0; i < 20000; i++) {
    Bitboard b = rk.rand64();
    // Plain random words average 32 set bits and rarely qualify for the 15-bit form below;
    // thinning every other one to about 8 gives it regular cases.
    if (i & 1)
      b &= rk.rand64() & rk.rand64();
    const int expected = __builtin_popcountll(b);
    ASSERT_EQ(popcount(b), expected);
    // The hardware form may run only where the processor has the instruction; elsewhere it could
    // fault.
    if (CpuHasPOPCNT) {
      ASSERT_EQ(popcount<true>(b), expected);
    }
    if (expected <= 15) {
      ASSERT_EQ(popcount_max15(b), expected);
      if (CpuHasPOPCNT) {
        ASSERT_EQ(popcount_max15<true>(b), expected);
      }
    }
  }
  EXPECT_EQ(popcount(~0ULL), 64);
  EXPECT_EQ(popcount(0), 0);
  // The largest allowed count, placed in bits 40 to 54 so that it spans two bytes away from the
  // low end.
  EXPECT_EQ(popcount_max15(0x7FFFULL << 40), 15);
  // 16 set bits overflow the one-nibble sum of the cheap form.
  EXPECT_NE(popcount_max15(0xFFFFULL), 16);
  for (int i = 0; i < 256; i++)
    ASSERT_EQ(BitCount8Bit[i], __builtin_popcount(i));
  EXPECT_EQ(CpuHasPOPCNT, __builtin_cpu_supports("popcnt") != 0);
}

// The first draws of a fresh generator (computed independently); the hash keys are
// built from this sequence, so any change here changes every key.
TEST(Rkiss, FixedSequence) {
  RKISS rk;
  EXPECT_EQ(rk.rand64(), 0xA23F7E2075FC0663ULL);
  EXPECT_EQ(rk.rand64(), 0x87E7FBECA8338670ULL);
  EXPECT_EQ(rk.rand<unsigned>(), 0xD7BD1704u);
  // rk has already advanced by three draws, so matching its first value shows that generators
  // don't share state.
  RKISS other;
  EXPECT_EQ(other.rand64(), 0xA23F7E2075FC0663ULL);
}
