#include "search.h"

#include <gtest/gtest.h>

// Scores cross to the GUI as centipawns (truncating) or as moves to mate.
TEST(SearchReport, ValueToUci) {
  struct { int v; const char* text; } cases[] = {
      {29799, "cp 15050"},      {-199, "cp -100"},           {1, "cp 0"},
      {0, "cp 0"},              {-29799, "cp -15050"},       {198, "cp 100"},
      {VALUE_MATE - 1, "mate 1"}, {VALUE_MATE - 2, "mate 1"}, {VALUE_MATE - 3, "mate 2"},
      {-VALUE_MATE + 2, "mate -1"}, {-VALUE_MATE + 1, "mate 0"}, {-VALUE_MATE, "mate 0"},
      {29800, "mate 100"},      {-29800, "mate -100"},
  };
  for (auto c : cases) EXPECT_EQ(value_to_uci(Value(c.v)), c.text) << c.v;
}

TEST(SearchLimits, TimeManagementOnlyForPlainClock) {
  SearchLimits l = {};
  l.time = 1000;
  EXPECT_TRUE(l.use_time_management());
  SearchLimits d = l; d.maxDepth = 3;
  SearchLimits n = l; n.maxNodes = 5;
  SearchLimits t = l; t.maxTime = 5;
  SearchLimits i = l; i.infinite = true;
  for (const SearchLimits& x : {d, n, t, i}) EXPECT_FALSE(x.use_time_management());
  SearchLimits p = l; p.ponder = true;
  EXPECT_TRUE(p.use_time_management());
}

// The start-up tables against rows worked out by hand from their formulas.
TEST(SearchTables, ReductionsFutilityAndMoveCounts) {
  init_search();
  const int nonPv[][13] = {
      {2, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2},
      {4, 0, 0, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3},
      {8, 0, 0, 2, 3, 3, 3, 4, 4, 4, 4, 5, 5},
      {16, 0, 2, 3, 4, 4, 5, 5, 5, 6, 6, 6, 6},
  };
  for (auto& row : nonPv)
    for (int mc = 1; mc <= 12; mc++)
      EXPECT_EQ(Reductions[NON_PV][row[0]][mc], row[mc]) << "hd " << row[0] << " mc " << mc;
  const int pv[][13] = {
      {8, 0, 0, 0, 0, 2, 2, 2, 2, 3, 3, 3, 3},
      {16, 0, 0, 2, 2, 2, 3, 3, 3, 4, 4, 4, 4},
  };
  for (auto& row : pv)
    for (int mc = 1; mc <= 12; mc++)
      EXPECT_EQ(Reductions[PV][row[0]][mc], row[mc]) << "hd " << row[0] << " mc " << mc;
  EXPECT_EQ(Reductions[PV][3][15], 0);
  EXPECT_EQ(Reductions[PV][3][16], 2);
  EXPECT_EQ(Reductions[NON_PV][63][63], 15);
  EXPECT_EQ(Reductions[PV][63][63], 11);
  for (int d = 0; d < 64; d++)
    EXPECT_EQ(Reductions[NON_PV][0][d] | Reductions[NON_PV][d][0] | Reductions[PV][d][0], 0);

  const int bases[] = {45, 269, 381, 493, 493, 605, 605, 717, 717, 717, 717, 829, 829, 829, 829};
  for (int d = 1; d <= 15; d++) {
    EXPECT_EQ(FutilityMargins[d][0], bases[d - 1]) << d;
    EXPECT_EQ(FutilityMargins[d][63], bases[d - 1] - 8 * 63) << d;
  }
  const int counts[] = {3,  3,  4,  5,  7,   9,   12,  15,  19,  23,  28,  33,  39,  45,  52,  59,
                        67, 75, 84, 93, 103, 113, 124, 135, 147, 159, 172, 185, 199, 213, 228, 243};
  for (int d = 0; d < 32; d++)
    EXPECT_EQ(FutilityMoveCounts[d], counts[d]) << d;
}
