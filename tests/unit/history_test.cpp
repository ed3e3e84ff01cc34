/*
 * Exercises two numbers kept per piece and square: a value that sums bonuses but ignores one that
 * would bring it to 2000 or beyond in either direction, and a gain that becomes the larger of the
 * new figure and the old one less one.
 */
#include "history.h"

#include <gtest/gtest.h>

TEST(History, UpdateStaysStrictlyWithinTheBound) {
  History h;
  h.clear();
  // From 1700: +400 would reach 2100 and is dropped, -400 is applied.
  struct { int start, bonus, result; } cases[] = {
      {1700, 400, 1700}, {1700, -400, 1300}, {1999, 1, 1999},  {1998, 1, 1999},
      {-1700, -400, -1700}, {-1999, -1, -1999}, {-1998, -1, -1999}, {0, 1999, 1999},
      {0, 2000, 0},      {0, -2000, 0},      {1999, -3998, -1999}};
  for (auto c : cases) {
    // Updates accumulate, so without this the start would be added to the previous case's result.
    h.clear();
    h.update(WN, SQ_F3, Value(c.start));
    // Each start lies within ±1999, so the remainder leaves it unchanged, and a dropped start
    // fails here.
    ASSERT_EQ(h.value(WN, SQ_F3), Value(c.start % 2000)) << c.start;
    h.update(WN, SQ_F3, Value(c.bonus));
    EXPECT_EQ(h.value(WN, SQ_F3), Value(c.result)) << c.start << " + " << c.bonus;
  }
}

TEST(History, EntriesAreIndexedByPieceAndSquare) {
  History h;
  h.clear();
  h.update(BQ, SQ_D1, Value(30));
  EXPECT_EQ(h.value(BQ, SQ_D1), Value(30));
  EXPECT_EQ(h.value(WQ, SQ_D1), VALUE_ZERO);
  EXPECT_EQ(h.value(BQ, SQ_D8), VALUE_ZERO);
  // A value update must not leak into the gain for the same entry.
  EXPECT_EQ(h.gain(BQ, SQ_D1), VALUE_ZERO);
  h.clear();
  EXPECT_EQ(h.value(BQ, SQ_D1), VALUE_ZERO);
}

TEST(History, GainKeepsTheLargerOfNewAndDecayedOld) {
  History h;
  h.clear();
  h.update_gain(WB, SQ_C4, Value(50));
  EXPECT_EQ(h.gain(WB, SQ_C4), Value(50));
  h.update_gain(WB, SQ_C4, Value(30));  // the old gain decays by one
  EXPECT_EQ(h.gain(WB, SQ_C4), Value(49));
  h.update_gain(WB, SQ_C4, Value(80));
  EXPECT_EQ(h.gain(WB, SQ_C4), Value(80));
  h.update_gain(WB, SQ_C4, Value(79));  // a tie with the decayed value
  EXPECT_EQ(h.gain(WB, SQ_C4), Value(79));
  h.update_gain(WK, SQ_G1, Value(-40));  // from an empty entry: max(-40, -1)
  EXPECT_EQ(h.gain(WK, SQ_G1), Value(-1));
  EXPECT_EQ(h.value(WB, SQ_C4), VALUE_ZERO);
}
