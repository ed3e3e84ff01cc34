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
