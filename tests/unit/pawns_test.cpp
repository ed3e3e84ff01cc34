// Pawn table: the hash-table base, then pawn structure terms and the shelter cache.
#include <gtest/gtest.h>

#include "bitboard.h"
#include "pawns.h"
#include "position.h"

namespace {

struct TestEntry {
  Key key;
  int payload;
};

struct TestTable : SimpleHash<TestEntry, 8> {
  TestEntry* at(Key k) const { return probe(k); }
};

TEST(SimpleHash, FreshEntriesNeverMatchTheirIndex) {
  TestTable t;
  EXPECT_FALSE(t.is_allocated());
  t.init();
  ASSERT_TRUE(t.is_allocated());
  // Every key that maps to an entry, 0 included, must miss on a fresh table.
  for (Key k = 0; k < 64; k++) EXPECT_NE(t.at(k)->key, k) << k;
  EXPECT_EQ(t.at(3)->payload, 0);
  // A second init keeps the filled entries.
  t.at(0)->key     = 0;
  t.at(0)->payload = 7;
  t.init();
  EXPECT_EQ(t.at(0)->key, 0u);
  EXPECT_EQ(t.at(8)->payload, 7); // same index
}

TEST(SimpleHashDeathTest, AllocationFailureIsFatal) {
  // The test binary runs the engine's threads: a forked child would carry stale copies of
  // them (the leak checker then adds its own lines to stderr), so the child starts afresh.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(hash_table_allocation_failed(1179648), ::testing::ExitedWithCode(1),
              "^Failed to allocate 1179648 bytes for hash table.\n$");
}

class PawnTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    table = new PawnInfoTable();
    table->init();
  }
  static void TearDownTestSuite() {
    delete table;
    table = nullptr;
  }

  PawnInfo* info(Position& pos, const std::string& fen) {
    EXPECT_TRUE(pos.from_fen(fen, false)) << fen;
    return table->get_pawn_info(pos);
  }

  static Bitboard squares(std::initializer_list<Square> list) {
    Bitboard b = 0;
    for (Square s : list) b |= SetMaskBB[s];
    return b;
  }

  static PawnInfoTable* table;
};

PawnInfoTable* PawnTest::table = nullptr;

TEST_F(PawnTest, PawnAttacksStayOnTheBoard) {
  Position pos;
  PawnInfo* pi = info(pos, "4k3/6pp/8/8/8/8/PPP5/4K3 w - - 0 1");
  EXPECT_EQ(pi->pawn_attacks(WHITE), squares({SQ_A3, SQ_B3, SQ_C3, SQ_D3}));
  EXPECT_EQ(pi->pawn_attacks(BLACK), squares({SQ_F6, SQ_G6, SQ_H6}));
}

// The keyed lookup answers a hit inline and falls back to the full lookup on a miss:
// both forms give the same entry, filled the same way.
TEST_F(PawnTest, KeyedLookupGivesTheSameEntry) {
  for (const char* fen : {"4k3/pp3p2/8/3P4/8/8/PP4PP/4K3 w - - 0 1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"}) {
    Position pos;
    ASSERT_TRUE(pos.from_fen(fen, false));
    PawnInfoTable fresh;
    fresh.init();
    PawnInfo* keyed = fresh.get_pawn_info(pos, pos.get_pawn_key());  // a miss
    EXPECT_EQ(keyed, fresh.get_pawn_info(pos)) << fen;
    EXPECT_EQ(keyed, fresh.get_pawn_info(pos, pos.get_pawn_key())) << fen;  // a hit
    EXPECT_EQ(keyed->pawns_value(), info(pos, fen)->pawns_value()) << fen;
    EXPECT_EQ(keyed->passed_pawns(WHITE), info(pos, fen)->passed_pawns(WHITE)) << fen;
  }
}

TEST_F(PawnTest, NoPawns) {
  Position pos;
  PawnInfo* pi = info(pos, "4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  ASSERT_EQ(pos.get_pawn_key(), 0u);
  EXPECT_EQ(pi->key, 0u);
  EXPECT_EQ(pi->pawns_value(), SCORE_ZERO);
  EXPECT_EQ(pi->passed_pawns(WHITE) | pi->passed_pawns(BLACK), 0u);
  EXPECT_EQ(pi->pawn_attacks(WHITE) | pi->pawn_attacks(BLACK), 0u);
  EXPECT_EQ(pi->pawnless_files(WHITE), 0xFF);
  EXPECT_EQ(pi->pawnless_files(BLACK), 0xFF);
}

// Structure values are weighted by (233, 201), each half truncated toward zero.
TEST_F(PawnTest, StructureScores) {
  Position pos;

  // Doubled and isolated e-pawns: 2 x (60,52) + (23,48) = (143,152) against white;
  // only the front pawn counts as passed.
  PawnInfo* pi = info(pos, "4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1");
  EXPECT_EQ(pi->pawns_value(), make_score(-143 * 233 / 256, -152 * 201 / 256));
  EXPECT_EQ(pi->pawns_value(), make_score(-130, -119));
  EXPECT_EQ(pi->passed_pawns(WHITE), squares({SQ_E3}));
  EXPECT_EQ(pi->pawnless_files(WHITE), 0xFF & ~(1 << FILE_E));

  // An isolated pawn facing an enemy pawn pays the opposed rate (40,35); black's d6 is
  // chained to c7 (14,-1): (-54,-34) weighted.
  pi = info(pos, "4k3/2p5/3p4/8/3P4/8/8/4K3 w - - 0 1");
  EXPECT_EQ(pi->pawns_value(), make_score(-54 * 233 / 256, -34 * 201 / 256));
  EXPECT_EQ(pi->passed_pawns(WHITE) | pi->passed_pawns(BLACK), 0u);

  // The mirrored structure scores the same for the other side.
  pi = info(pos, "4k3/8/8/3p4/8/3P4/2P5/4K3 w - - 0 1");
  EXPECT_EQ(pi->pawns_value(), make_score(54 * 233 / 256, 34 * 201 / 256));
}

TEST_F(PawnTest, BackwardAndCandidatePawns) {
  Position pos;
  // d3 is backward: its neighbour c4 is ahead of it and black's e5 guards d4, the square it
  // must cross (unopposed rate (49,46)). c4 is passed and chained to d3 (13,-1). Black's e5
  // is isolated and unopposed (60,52); d3 keeps it from being passed.
  PawnInfo* pi = info(pos, "4k3/8/8/4p3/2P5/3P4/8/4K3 w - - 0 1");
  Score diff   = make_score(13, -1) - make_score(49, 46) + make_score(60, 52);
  EXPECT_EQ(pi->pawns_value(), make_score(mg_value(diff) * 233 / 256, eg_value(diff) * 201 / 256));
  EXPECT_EQ(pi->passed_pawns(WHITE), squares({SQ_C4}));
  EXPECT_EQ(pi->passed_pawns(BLACK), 0u);

  // c4 is a candidate: half-open file, one supporter (b3) against one stopper (d6), on its
  // fourth rank (14,29); plus its chain bonus. b3 is passed.
  pi   = info(pos, "4k3/8/3p4/8/2P5/1P6/8/4K3 w - - 0 1");
  diff = make_score(13, -1) + make_score(14, 29) + make_score(60, 52);
  EXPECT_EQ(pi->pawns_value(), make_score(79, 62));
  EXPECT_EQ(pi->pawns_value(), make_score(mg_value(diff) * 233 / 256, eg_value(diff) * 201 / 256));
  EXPECT_EQ(pi->passed_pawns(WHITE), squares({SQ_B3}));
}

TEST_F(PawnTest, ShelterAndItsCache) {
  Position pos;
  PawnInfo* pi = info(pos, "4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1");
  EXPECT_EQ(pi->king_shelter<WHITE>(pos, SQ_G1), make_score(192, 0));
  EXPECT_EQ(pi->king_shelter<WHITE>(pos, SQ_H1), make_score(128, 0)); // g2, h2 only
  EXPECT_EQ(pi->king_shelter<WHITE>(pos, SQ_G1), make_score(192, 0)); // recomputed
  EXPECT_EQ(pi->king_shelter<WHITE>(pos, SQ_G5), SCORE_ZERO);         // fifth rank
  EXPECT_EQ(pi->king_shelter<BLACK>(pos, SQ_E8), SCORE_ZERO);

  pi = info(pos, "6k1/5ppp/8/8/8/6PP/5P2/6K1 w - - 0 1");
  EXPECT_EQ(pi->king_shelter<WHITE>(pos, SQ_G1), make_score(64 + 2 * 32, 0));
  EXPECT_EQ(pi->king_shelter<BLACK>(pos, SQ_G8), make_score(192, 0));
  EXPECT_EQ(pi->king_shelter<WHITE>(pos, SQ_G4), make_score(0, 0)); // pawns behind count not
}

TEST_F(PawnTest, FreshTableComputesKeyZero) {
  PawnInfoTable fresh;
  fresh.init();
  Position pos;
  ASSERT_TRUE(pos.from_fen("4k3/8/8/8/8/8/8/4K3 w - - 0 1", false));
  EXPECT_EQ(fresh.get_pawn_info(pos)->pawnless_files(WHITE), 0xFF);
}

} // namespace
