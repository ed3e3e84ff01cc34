#include "bitbase.h"

#include <algorithm>

#include "bitboard.h"

#include <gtest/gtest.h>

namespace {

// Builds the table once for the whole suite and keeps the figures of that build.
class KPK : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Stats = init_kpk(); }
  static KPKBuildStats Stats;
};
KPKBuildStats KPK::Stats;

int bits_set() {
  int n = 0;
  for (uint32_t w : KPKBitbase)
    n += __builtin_popcount(w);
  return n;
}

// Probes a WHITE-pawn position, mirroring it onto files a-d first as callers do.
bool won(Square wk, Square wp, Square bk, Color stm) {
  if (square_file(wp) >= FILE_E) {
    wk = Square(wk ^ 7);
    wp = Square(wp ^ 7);
    bk = Square(bk ^ 7);
  }
  return probe_kpk(wk, wp, bk, stm);
}

} // namespace

TEST_F(KPK, ConstructionFigures) {
  EXPECT_EQ(Stats.passes, 30);
  EXPECT_EQ(Stats.undecided, 17826);
  EXPECT_EQ(bits_set(), 111282);

  // Building again gives the same table.
  uint32_t copy[6144];
  std::copy(std::begin(KPKBitbase), std::end(KPKBitbase), copy);
  KPKBuildStats again = init_kpk();
  EXPECT_EQ(again.passes, 30);
  EXPECT_TRUE(std::equal(std::begin(copy), std::end(copy), std::begin(KPKBitbase)));
}

TEST_F(KPK, Probes) {
  struct Case {
    Square wk, wp, bk;
    bool wonWhiteToMove, wonBlackToMove;
  } cases[] = {
      {SQ_E6, SQ_E5, SQ_E8, true, true},   // opposition with the king in front
      {SQ_E5, SQ_E4, SQ_E7, false, true},  // whoever has the opposition decides
      {SQ_E3, SQ_E2, SQ_E5, false, true},
      {SQ_A6, SQ_A5, SQ_A8, false, false},  // rook pawn, defender in the corner
      {SQ_G6, SQ_H5, SQ_H8, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "wk " << c.wk << " wp " << c.wp << " bk " << c.bk);
    EXPECT_EQ(won(c.wk, c.wp, c.bk, WHITE), c.wonWhiteToMove);
    EXPECT_EQ(won(c.wk, c.wp, c.bk, BLACK), c.wonBlackToMove);
  }
  // The defender is too far from the pawn, whose king stands far behind it.
  EXPECT_TRUE(won(SQ_E1, SQ_E2, SQ_E8, WHITE));
  // Black must leave the b8 corner to the pawn.
  EXPECT_TRUE(won(SQ_C7, SQ_B7, SQ_A7, BLACK));
  // Defender in front of the pawn on its second rank, attacker to move: drawn.
  EXPECT_FALSE(probe_kpk(SQ_D1, SQ_D2, SQ_D4, WHITE));
}

// Bits of impossible positions stay clear: pieces on one square, or the side not to move
// in check (its king attacked by the white king or the pawn).
TEST_F(KPK, IllegalIndicesAreClear) {
  int checked = 0;
  for (int idx = 0; idx < 196608; ++idx) {
    int stm = idx & 1;
    Square bk = Square((idx >> 1) & 63), wk = Square((idx >> 7) & 63);
    int p = idx >> 13;
    Square wp = make_square(File(p & 3), Rank(p / 4 + 1));
    bool coincide = wk == bk || wk == wp || bk == wp;
    bool kingsTouch = square_distance(wk, bk) == 1;
    bool pawnChecks = square_rank(bk) == square_rank(wp) + 1 && file_distance(bk, wp) == 1;
    bool illegal = coincide || kingsTouch || (stm == 0 && pawnChecks);
    if (!illegal)
      continue;
    ++checked;
    bool bitSet = KPKBitbase[idx >> 5] & (1u << (idx & 31));
    ASSERT_FALSE(bitSet) << "index " << idx;
    EXPECT_EQ(probe_kpk(wk, wp, bk, Color(stm)), false);
  }
  EXPECT_GT(checked, 20000);
}

// A pawn on the first or last rank has no entry; probing such a set-up must not read
// outside the table.
TEST_F(KPK, PawnOffTheTableIsNotWon) {
  EXPECT_FALSE(probe_kpk(SQ_A1, SQ_C1, SQ_H8, WHITE));
  EXPECT_FALSE(probe_kpk(SQ_A1, SQ_C8, SQ_H1, BLACK));
}
