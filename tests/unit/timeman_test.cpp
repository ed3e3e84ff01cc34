#include "timeman.h"

#include <gtest/gtest.h>

#include <climits>

#include "search.h"
#include "searchlimits.h"
#include "ucioption.h"

namespace {

// The budget as a search sets it: the time options reach it through the search settings.
void init_from_options(TimeManager& tm, const SearchLimits& l, int ply) {
  const SearchSettings s = read_search_settings();
  tm.init(l, ply, s.emergencyMoveHorizon, s.emergencyBaseTime, s.emergencyMoveTime,
          s.minThinkingTime, s.ponder);
}

SearchLimits clock_limits(int time, int inc = 0, int movesToGo = 0) {
  SearchLimits l{};
  l.time      = time;
  l.increment = inc;
  l.movesToGo = movesToGo;
  return l;
}

// The option defaults: horizon 40, base time 200, move time 70, minimum thinking time 20.
TimeManager budget(const SearchLimits& l, int ply, bool ponder) {
  TimeManager tm;
  tm.init(l, ply, 40, 200, 70, 20, ponder);
  return tm;
}

} // namespace

TEST(TimeManager, BudgetsForClockSituations) {
  struct {
    int time, inc, movesToGo, ply;
    bool ponder;
    int optimum, maximum;
  } cases[] = {
      {60000, 0, 0, 0, false, 1336, 3795},
      {60000, 0, 0, 0, true, 1670, 3795},     // the ponder quarter
      {60000, 1000, 0, 40, true, 4303, 9625},
      {1000, 0, 0, 0, true, 20, 20},          // reserves eat the whole clock
      {300000, 0, 40, 0, true, 9961, 22657},
      {10000, 0, 1, 0, true, 9750, 9750},     // one move left: the quarter is cut back
      {10000, 0, 1, 0, false, 9750, 9750},
      {0, 0, 0, 0, true, 0, 0},               // no clock given
      {5000, 0, -3, 0, false, 5000, 5000},    // negative moves-to-go: no simulation
      {150, 10, 0, 60, false, 20, 20},
      {18, 10, 0, 60, true, 9, 9},            // minimum thinking time: half the clock at most
      {1, 0, 0, 60, false, 1, 1},
  };
  for (auto c : cases) {
    TimeManager tm = budget(clock_limits(c.time, c.inc, c.movesToGo), c.ply, c.ponder);
    EXPECT_EQ(tm.optimumSearchTime, c.optimum) << c.time << "/" << c.inc << "/" << c.movesToGo;
    EXPECT_EQ(tm.maximumSearchTime, c.maximum) << c.time << "/" << c.inc << "/" << c.movesToGo;
    EXPECT_EQ(tm.unstablePVExtraTime, 0);
    EXPECT_LE(tm.optimumSearchTime, tm.maximumSearchTime);
  }
}

TEST(TimeManager, PliesBeyondTheTableUseItsLastEntry) {
  // From ply 511 on every move weighs the same, so any later ply gives the same budget.
  SearchLimits l = clock_limits(60000, 500);
  TimeManager a = budget(l, 511, false), b = budget(l, 900, false), c = budget(l, 480, false);
  EXPECT_EQ(a.optimumSearchTime, b.optimumSearchTime);
  EXPECT_EQ(a.maximumSearchTime, b.maximumSearchTime);
  EXPECT_NE(a.optimumSearchTime, c.optimumSearchTime);
}

TEST(TimeManager, UnstablePVExtraTime) {
  TimeManager tm = budget(clock_limits(60000), 0, false);
  tm.optimumSearchTime = 1000;
  tm.pv_instability(2, 1);
  EXPECT_EQ(tm.unstablePVExtraTime, 1333);
  EXPECT_EQ(tm.available_time(), 2333);
  tm.pv_instability(0, 0);
  EXPECT_EQ(tm.available_time(), 1000);
}

TEST(TimeManager, ReadsTheEngineOptions) {
  SearchLimits l = clock_limits(60000);
  TimeManager tm;
  init_from_options(tm, l, 0);  // defaults, "Ponder" on
  EXPECT_EQ(tm.optimumSearchTime, 1670);
  EXPECT_EQ(tm.maximumSearchTime, 3795);

  Options[Opt::Ponder].set_value("false");
  init_from_options(tm, l, 0);
  EXPECT_EQ(tm.optimumSearchTime, 1336);
  Options[Opt::MinimumThinkingTime].set_value("500");
  init_from_options(tm, clock_limits(1000), 0);
  EXPECT_EQ(tm.optimumSearchTime, 500);
  EXPECT_EQ(tm.maximumSearchTime, 500);
  Options[Opt::Ponder].set_value("true");
  Options[Opt::MinimumThinkingTime].set_value("20");
}

// Clocks near the int range: the sums, the float product and the ponder quarter must not
// wrap round to a negative or tiny budget.
TEST(TimeManager, HugeClocksDoNotOverflow) {
  // One move to go: the reserves leave 2147483377 ms, which single precision rounds to
  // 2147483392; plus the minimum thinking time, and the ponder quarter is cut back to it.
  TimeManager tm = budget(clock_limits(INT_MAX, 0, 1), 0, true);
  EXPECT_EQ(tm.optimumSearchTime, 2147483412);
  EXPECT_EQ(tm.maximumSearchTime, 2147483412);

  // Without reserves the product rounds up to 2^31, beyond int: capped by the clock.
  tm.init(clock_limits(INT_MAX, 0, 1), 0, 40, 0, 0, 0, false);
  EXPECT_EQ(tm.optimumSearchTime, INT_MAX);
  EXPECT_EQ(tm.maximumSearchTime, INT_MAX);

  // 49 increments on top of a full clock.
  tm = budget(clock_limits(INT_MAX, 1000000), 0, true);
  EXPECT_GT(tm.optimumSearchTime, 10000000);  // a wrapped sum would leave 20 ms
  EXPECT_LE(tm.optimumSearchTime, tm.maximumSearchTime);

  tm.optimumSearchTime = INT_MAX - 10;
  tm.pv_instability(3, 2);
  EXPECT_EQ(tm.available_time(), INT_MAX);
}
