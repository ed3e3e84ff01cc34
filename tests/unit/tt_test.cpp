#include "tt.h"

#include <climits>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// Keys sharing the low 32 bits land in one cluster; the high half tells them apart.
Key cluster_key(uint32_t high, uint32_t low = 0x1234) { return (Key(high) << 32) | low; }

// Index of an entry within its cluster, or -1 when the key is not stored.
int slot_of(const TranspositionTable& tt, Key k) {
  const TTEntry* e = tt.retrieve(k);
  return e ? int(e - tt.first_entry(k)) : -1;
}

void store_depth(TranspositionTable& tt, Key k, int depth, ValueType t = VALUE_TYPE_LOWER,
                 Move m = make_move(SQ_E2, SQ_E4)) {
  tt.store(k, Value(10), t, Depth(depth), m, Value(5), Value(1));
}

} // namespace

TEST(TT, SetSizeRoundsDownToPowerOfTwoClusters) {
  struct { int mb; uint64_t clusters; } cases[] = {
      {32, 524288}, {100, 1048576}, {1, 16384}, {0, 1024}, {-5, 1024}};
  for (auto c : cases) {
    TranspositionTable tt;
    tt.prefetch(0x123456789ULL);  // harmless before the first allocation (perft, tests)
    tt.set_size(c.mb);
    EXPECT_EQ(tt.cluster_count(), c.clusters) << c.mb << " MB";
  }
}

TEST(TT, ResizeKeepsOrClearsEntries) {
  TranspositionTable tt;
  tt.set_size(1);
  Key k = cluster_key(77);
  store_depth(tt, k, 6);
  tt.set_size(1);  // same size: contents survive
  ASSERT_NE(tt.retrieve(k), nullptr);
  EXPECT_EQ(tt.retrieve(k)->depth(), Depth(6));
  tt.set_size(2);  // new size: starts empty
  EXPECT_EQ(tt.retrieve(k), nullptr);
  store_depth(tt, k, 6);
  tt.clear();
  EXPECT_EQ(tt.retrieve(k), nullptr);
}

TEST(TT, StoreWritesEveryFieldAndRetrieveMatchesHighKey) {
  TranspositionTable tt;
  tt.set_size(0);
  tt.new_search();
  tt.new_search();
  Key k = cluster_key(0xDEADBEEF, 0xABCDE);
  Move m = make_promotion_move(SQ_B7, SQ_A8, QUEEN);
  tt.store(k, Value(-123), VALUE_TYPE_UPPER, Depth(14), m, Value(-45), Value(7));
  const TTEntry* e = tt.retrieve(k);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->key(), 0xDEADBEEFu);
  EXPECT_EQ(e->move(), m);
  EXPECT_EQ(e->type(), VALUE_TYPE_UPPER);
  EXPECT_EQ(e->generation(), 2);
  EXPECT_EQ(e->value(), Value(-123));
  EXPECT_EQ(e->depth(), Depth(14));
  EXPECT_EQ(e->static_value(), Value(-45));
  EXPECT_EQ(e->static_value_margin(), Value(7));
  // Same index, other high half: a different position.
  EXPECT_EQ(tt.retrieve(cluster_key(0xDEADBEEE, 0xABCDE)), nullptr);
  // The cluster index ignores the high half, and the table masks the low half.
  EXPECT_EQ(tt.first_entry(k), tt.first_entry(cluster_key(5, 0xABCDE + 1024 * 7)));
}

TEST(TT, SamePositionIsOverwrittenAndMoveNoneKeepsMove) {
  TranspositionTable tt;
  tt.set_size(0);
  Key k = cluster_key(9);
  Move m = make_move(SQ_G1, SQ_F3);
  tt.store(k, Value(50), VALUE_TYPE_EXACT, Depth(20), m, Value(3), Value(4));
  tt.new_search();
  // Shallower, non-exact, no move: still replaces everything but the move.
  tt.store(k, Value(-7), VALUE_TYPE_UPPER, Depth(2), MOVE_NONE, Value(8), Value(9));
  const TTEntry* e = tt.retrieve(k);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(slot_of(tt, k), 0);
  EXPECT_EQ(e->move(), m);
  EXPECT_EQ(e->value(), Value(-7));
  EXPECT_EQ(e->type(), VALUE_TYPE_UPPER);
  EXPECT_EQ(e->depth(), Depth(2));
  EXPECT_EQ(e->generation(), 1);
  EXPECT_EQ(e->static_value(), Value(8));
  EXPECT_EQ(e->static_value_margin(), Value(9));
  // A real move replaces the kept one.
  Move m2 = make_move(SQ_B1, SQ_C3);
  tt.store(k, Value(1), VALUE_TYPE_LOWER, Depth(4), m2, Value(0), Value(0));
  EXPECT_EQ(tt.retrieve(k)->move(), m2);
}

TEST(TT, VictimAmongCurrentEntriesIsFirstShallowest) {
  TranspositionTable tt;
  tt.set_size(0);
  tt.new_search();
  int depths[] = {8, 4, 6, 4};
  for (int i = 0; i < 4; i++)
    store_depth(tt, cluster_key(100 + i), depths[i], i == 2 ? VALUE_TYPE_EXACT : VALUE_TYPE_LOWER);
  for (int i = 0; i < 4; i++)
    ASSERT_EQ(slot_of(tt, cluster_key(100 + i)), i);

  // The victim is written with the move as given, MOVE_NONE included.
  tt.store(cluster_key(200), Value(0), VALUE_TYPE_LOWER, Depth(30), MOVE_NONE, Value(0), Value(0));
  EXPECT_EQ(slot_of(tt, cluster_key(200)), 1);
  EXPECT_EQ(slot_of(tt, cluster_key(101)), -1);
  EXPECT_EQ(tt.retrieve(cluster_key(200))->move(), MOVE_NONE);
}

TEST(TT, VictimPrefersOlderNonExactEntry) {
  TranspositionTable tt;
  tt.set_size(0);
  Key a = cluster_key(1), b = cluster_key(2), c = cluster_key(3), d = cluster_key(4);
  store_depth(tt, a, 1);
  store_depth(tt, b, 1);
  store_depth(tt, c, 14, VALUE_TYPE_LOWER);
  store_depth(tt, d, 4, VALUE_TYPE_EXACT);
  tt.new_search();
  store_depth(tt, a, 10);
  store_depth(tt, b, 12);

  Key e = cluster_key(5);
  store_depth(tt, e, 3);
  EXPECT_EQ(slot_of(tt, e), 2);
  EXPECT_EQ(slot_of(tt, c), -1);
  EXPECT_EQ(slot_of(tt, d), 3);

  // An older exact entry is judged like a current one: the current entry of depth 3 goes
  // rather than the older exact entry of depth 4.
  Key f = cluster_key(6);
  store_depth(tt, f, 3);
  EXPECT_EQ(slot_of(tt, f), 2);
  EXPECT_EQ(slot_of(tt, e), -1);
  EXPECT_EQ(slot_of(tt, d), 3);
}

TEST(TT, OlderEntriesOfEqualStandingLoseByDepth) {
  TranspositionTable tt;
  tt.set_size(0);
  int depths[] = {9, 7, 3, 5};
  for (int i = 0; i < 4; i++)
    store_depth(tt, cluster_key(10 + i), depths[i]);
  tt.new_search();
  store_depth(tt, cluster_key(20), 1);
  EXPECT_EQ(slot_of(tt, cluster_key(20)), 2);
  // A refreshed entry counts as current again and is spared.
  tt.new_search();
  tt.refresh(tt.retrieve(cluster_key(13)));
  EXPECT_EQ(tt.retrieve(cluster_key(13))->generation(), 2);
  store_depth(tt, cluster_key(21), 1);
  EXPECT_EQ(slot_of(tt, cluster_key(21)), 2);  // key 20: older (gen 1), shallowest of older
  EXPECT_EQ(slot_of(tt, cluster_key(13)), 3);
}

TEST(TT, GenerationWrapsAfter256Searches) {
  TranspositionTable tt;
  tt.set_size(0);
  EXPECT_EQ(tt.current_generation(), 0);
  for (int i = 0; i < 255; i++)
    tt.new_search();
  EXPECT_EQ(tt.current_generation(), 255);
  tt.new_search();
  EXPECT_EQ(tt.current_generation(), 0);
}

TEST(TT, MateScoresCountFromStoredPosition) {
  // Mate in 3 plies from a node at ply 5 is stored as such and read back at ply 7.
  Value atNode = Value(VALUE_MATE - 8);
  Value stored = value_to_tt(atNode, 5);
  EXPECT_EQ(stored, VALUE_MATE - 3);
  EXPECT_EQ(value_from_tt(stored, 7), VALUE_MATE - 10);
  EXPECT_EQ(value_from_tt(value_to_tt(-atNode, 5), 7), -VALUE_MATE + 10);
  // Ordinary scores pass through; the thresholds themselves convert.
  struct { int v; int ply; int stored; } cases[] = {
      {0, 9, 0},      {15000, 9, 15000},   {29899, 9, 29899},   {-29899, 9, -29899},
      {29900, 9, 29909}, {-29900, 9, -29909}, {VALUE_NONE, 0, VALUE_NONE}};
  for (auto c : cases) {
    EXPECT_EQ(value_to_tt(Value(c.v), c.ply), Value(c.stored)) << c.v;
    EXPECT_EQ(value_from_tt(Value(c.stored), c.ply), Value(c.v)) << c.v;
  }
}

TEST(TT, CutoffAndRefineRules) {
  TTEntry e{};
  struct {
    int value, type, depth;     // entry as stored (ply 0)
    int nodeDepth, beta;
    bool cutoff;
  } cases[] = {
      {100, VALUE_TYPE_LOWER, 8, 8, 100, true},    // deep enough, lower bound at beta
      {100, VALUE_TYPE_LOWER, 8, 8, 101, false},   // lower bound below beta
      {100, VALUE_TYPE_UPPER, 8, 8, 101, true},    // upper bound below beta
      {100, VALUE_TYPE_UPPER, 8, 8, 100, false},   // upper bound not below beta
      {100, VALUE_TYPE_EXACT, 8, 8, 100, true},
      {100, VALUE_TYPE_EXACT, 8, 8, 101, true},
      {100, VALUE_TYPE_LOWER, 6, 8, 50, false},    // too shallow
      {100, VALUE_TYPE_NONE, 20, 8, 50, false},    // no bound at all
      {VALUE_MATE - 5, VALUE_TYPE_LOWER, 2, 40, 200, true},   // mate at any depth
      {VALUE_MATE - 5, VALUE_TYPE_UPPER, 2, 40, 200, false},  // wrong side of beta
      {-VALUE_MATE + 5, VALUE_TYPE_UPPER, 2, 40, 200, true},
      {-VALUE_MATE + 5, VALUE_TYPE_UPPER, 2, 40, -VALUE_MATE + 3, false},
      {VALUE_MATE - 5, VALUE_TYPE_LOWER, 2, 40, VALUE_MATE - 2, false},
  };
  for (auto c : cases) {
    e.save(1, Value(c.value), ValueType(c.type), Depth(c.depth), MOVE_NONE, 0, VALUE_ZERO,
           VALUE_ZERO);
    EXPECT_EQ(tt_cutoff_ok(&e, Depth(c.nodeDepth), Value(c.beta), 0), c.cutoff)
        << c.value << " type " << c.type << " beta " << c.beta;
  }

  // The ply converts the stored mate before the comparison: mate-in-1 from the entry read
  // at ply 10 is VALUE_MATE - 11, not enough for a beta of VALUE_MATE - 10.
  e.save(1, Value(VALUE_MATE - 1), VALUE_TYPE_LOWER, Depth(2), MOVE_NONE, 0, VALUE_ZERO,
         VALUE_ZERO);
  EXPECT_TRUE(tt_cutoff_ok(&e, Depth(40), Value(VALUE_MATE - 11), 10));
  EXPECT_FALSE(tt_cutoff_ok(&e, Depth(40), Value(VALUE_MATE - 10), 10));

  struct { int value, type, eval, refined; } refine[] = {
      {80, VALUE_TYPE_LOWER, 50, 80}, {30, VALUE_TYPE_LOWER, 50, 50},
      {30, VALUE_TYPE_UPPER, 50, 30}, {80, VALUE_TYPE_UPPER, 50, 50},
      {80, VALUE_TYPE_EXACT, 50, 80}, {30, VALUE_TYPE_EXACT, 50, 30},
      {80, VALUE_TYPE_NONE, 50, 50},  {50, VALUE_TYPE_UPPER, 50, 50},
  };
  for (auto r : refine) {
    e.save(1, Value(r.value), ValueType(r.type), DEPTH_NONE, MOVE_NONE, 0, VALUE_ZERO, VALUE_ZERO);
    EXPECT_EQ(refine_eval(&e, Value(r.eval), 0), Value(r.refined)) << r.value << " " << r.type;
  }
}

// Only meaningful where the kernel refuses an allocation beyond the machine's memory.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(TTDeathTest, AllocationFailureIsFatal) {
  std::ifstream mode("/proc/sys/vm/overcommit_memory");
  int overcommit = 1;
  if (!(mode >> overcommit) || overcommit == 1)
    GTEST_SKIP() << "kernel may grant any allocation";
  std::ifstream meminfo("/proc/meminfo");
  std::string label;
  long long kb = 0;
  meminfo >> label >> kb;
  if (kb <= 0 || kb > (200LL << 20))
    GTEST_SKIP() << "too much memory to provoke a failure";
  EXPECT_EXIT(
      {
        TranspositionTable tt;
        tt.set_size(INT_MAX);
      },
      testing::ExitedWithCode(1), "Failed to allocate 2147483647 MB for transposition table.");
}
#endif
