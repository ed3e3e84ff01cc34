// Material table: phase, imbalance, space weight, scale factors and the routing of
// configurations to specialised endgame functions.
#include <gtest/gtest.h>

#include "material.h"
#include "position.h"

namespace {

class MaterialTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    table = new MaterialInfoTable();
    table->init();
  }
  static void TearDownTestSuite() {
    delete table;
    table = nullptr;
  }

  // Fills pos and returns its entry; pos must outlive any call that reads it.
  MaterialInfo* info(Position& pos, const char* fen) {
    EXPECT_TRUE(pos.from_fen(fen, false)) << fen;
    return table->get_material_info(pos);
  }

  static MaterialInfoTable* table;
};

MaterialInfoTable* MaterialTest::table = nullptr;

TEST_F(MaterialTest, StartPosition) {
  Position pos;
  MaterialInfo* mi = info(pos, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  EXPECT_EQ(mi->game_phase(), PHASE_MIDGAME);
  EXPECT_EQ(mi->material_value(), SCORE_ZERO);
  EXPECT_EQ(mi->space_weight(), 64);
  EXPECT_FALSE(mi->specialized_eval_exists());
  EXPECT_FALSE(mi->has_scaling_function(WHITE));
  EXPECT_FALSE(mi->has_scaling_function(BLACK));
  EXPECT_EQ(mi->scale_factor(pos, WHITE), SCALE_FACTOR_NORMAL);
  EXPECT_EQ(mi->scale_factor(pos, BLACK), SCALE_FACTOR_NORMAL);
  // A hit returns the same entry.
  EXPECT_EQ(table->get_material_info(pos), mi);
}

// The keyed lookup answers a hit inline and falls back to the full lookup on a miss:
// both forms give the same entry, filled the same way.
TEST_F(MaterialTest, KeyedLookupGivesTheSameEntry) {
  for (const char* fen : {"8/8/8/4k3/8/8/8/3QK3 w - - 0 1", "4k3/pppp4/8/8/8/8/4PPPP/4K2R w K - 0 1"}) {
    Position pos;
    ASSERT_TRUE(pos.from_fen(fen, false));
    MaterialInfoTable fresh;
    fresh.init();
    MaterialInfo* keyed = fresh.get_material_info(pos, pos.get_material_key());  // a miss
    EXPECT_EQ(keyed, fresh.get_material_info(pos)) << fen;
    EXPECT_EQ(keyed, fresh.get_material_info(pos, pos.get_material_key())) << fen;  // a hit
    EXPECT_EQ(keyed->material_value(), info(pos, fen)->material_value()) << fen;
    EXPECT_EQ(keyed->game_phase(), info(pos, fen)->game_phase()) << fen;
  }
}

TEST(MaterialPhase, Limits) {
  struct {
    int npm;
    int phase;
  } cases[] = {{16734, 128}, {15581, 128}, {15580, 127}, {9790, 64}, {3999, 0}, {3998, 0}, {0, 0}};
  for (auto& c : cases)
    EXPECT_EQ(MaterialInfoTable::game_phase(Value(c.npm), VALUE_ZERO), c.phase) << c.npm;
  // Split between the colours the same way.
  EXPECT_EQ(MaterialInfoTable::game_phase(Value(4895), Value(4895)), 64);
}

TEST_F(MaterialTest, Imbalance) {
  // Expected values from the imbalance polynomial evaluated by hand-written reference code.
  struct {
    const char* fen;
    int imbalance;
  } cases[] = {
      // Bishop pair and four pawns against bishop, knight and four pawns.
      {"4k3/pppp4/8/8/8/3nb3/PPPP4/2BBK3 w - - 0 1", 105},
      {"4k3/pppp4/8/8/8/3bb3/PPPP4/2NBK3 w - - 0 1", -105},
      // Rook and knight against rook, a pawn each.
      {"r3k3/p7/8/8/8/8/P7/RN2K3 w - - 0 1", -51},
      // Queen against two rooks, three pawns each.
      {"r3k2r/ppp5/8/8/8/8/PPP5/3QK3 w - - 0 1", 39},
  };
  for (auto& c : cases) {
    Position pos;
    MaterialInfo* mi = info(pos, c.fen);
    EXPECT_EQ(mi->material_value(), make_score(c.imbalance, c.imbalance)) << c.fen;
  }
}

TEST_F(MaterialTest, ValueFunctionRoutes) {
  // Bare-king material, minor pieces only, and registry entries all replace the evaluation.
  const char* specialised[] = {
      "8/8/8/8/8/2k5/8/R3K3 w - - 0 1",   // KRK: enough against a bare king
      "8/8/8/8/8/2K5/8/r3k3 w - - 0 1",   // the same for black
      "8/8/8/8/8/2k5/8/NNN1K3 w - - 0 1", // three knights: KXK as well
      "8/8/8/8/8/2kb4/8/NN2K3 w - - 0 1", // two knights against a bishop: minor pieces only
      "8/8/8/8/8/2k5/8/4K3 w - - 0 1",    // bare kings, material key 0
      "8/8/8/8/8/2k5/8/1B2K3 w - - 0 1",  // a lone minor piece
      "8/8/8/8/8/2kn4/8/BB2K3 w - - 0 1", // KBBKN from the registry
  };
  for (const char* fen : specialised) {
    Position pos;
    EXPECT_TRUE(info(pos, fen)->specialized_eval_exists()) << fen;
  }
  // Three minor pieces against one with pawns, or two minors and pawns: general evaluation.
  Position pos;
  EXPECT_FALSE(info(pos, "8/p7/8/8/8/2kn4/P7/BB2K3 w - - 0 1")->specialized_eval_exists());
  EXPECT_FALSE(info(pos, "8/8/8/8/8/2kn4/8/BBN1K3 w - - 0 1")->specialized_eval_exists());
}

TEST_F(MaterialTest, KRKValueIsExact) {
  // Weak king in the corner, two squares from the strong king: 1270 + 100 + 100 + 15000.
  Position pos;
  MaterialInfo* mi = info(pos, "k7/8/2K5/8/8/8/8/7R w - - 0 1");
  ASSERT_TRUE(mi->specialized_eval_exists());
  EXPECT_EQ(mi->evaluate(pos), Value(16470));
  mi = info(pos, "k7/8/2K5/8/8/8/8/7R b - - 0 1");
  EXPECT_EQ(mi->evaluate(pos), Value(-16470));
}

TEST_F(MaterialTest, PawnlessScaleFactors) {
  struct {
    const char* fen;
    int white, black;
  } cases[] = {
      {"r3k3/8/8/8/8/8/8/RN2K3 w - - 0 1", 6, 6},   // rook and knight against rook
      {"r3k3/8/8/8/8/8/8/R3K3 w - - 0 1", 0, 0},    // equal material
      {"r3k3/8/8/8/8/8/8/RBB1K3 w - - 0 1", 64, 6}, // two bishops up: white not capped
      {"rb2k3/8/8/8/8/8/8/RB2K3 w - - 0 1", 0, 0},
      {"r3k3/8/8/8/8/8/8/RB2K3 w - - 0 1", 12, 6}, // one bishop: NoPawnsSF[1] for white
  };
  for (auto& c : cases) {
    Position pos;
    MaterialInfo* mi = info(pos, c.fen);
    ASSERT_FALSE(mi->specialized_eval_exists()) << c.fen;
    EXPECT_EQ(mi->scale_factor(pos, WHITE), c.white) << c.fen;
    EXPECT_EQ(mi->scale_factor(pos, BLACK), c.black) << c.fen;
  }
}

TEST_F(MaterialTest, ScalingFunctionRoutes) {
  struct {
    const char* fen;
    bool white, black;
  } cases[] = {
      {"8/8/8/8/8/2k4p/7P/4K3 w - - 0 1", true, true},  // one pawn each: both sides
      {"8/8/8/8/8/2k5/6PP/4K3 w - - 0 1", true, false}, // pawns against a bare king
      {"8/pp6/8/8/8/2k5/8/4K3 w - - 0 1", false, true},
      {"8/8/8/8/8/2k5/P7/1B2K3 w - - 0 1", true, false},  // bishop and pawns
      {"8/p7/8/1r6/8/2k5/8/3QK3 w - - 0 1", true, false}, // queen against rook and pawns
      {"8/8/8/8/8/2k5/P7/R3K3 w - - 0 1", false, false},  // rook and pawn: KXK value instead
      {"r7/8/8/8/8/2k5/P7/R3K3 w - - 0 1", true, false},  // KRPKR from the registry
  };
  for (auto& c : cases) {
    Position pos;
    MaterialInfo* mi = info(pos, c.fen);
    EXPECT_EQ(mi->has_scaling_function(WHITE), c.white) << c.fen;
    EXPECT_EQ(mi->has_scaling_function(BLACK), c.black) << c.fen;
  }
}

TEST_F(MaterialTest, FreshTableMissesKeyZero) {
  // Bare kings have material key 0: a new table must compute the entry, not return zeros.
  MaterialInfoTable fresh;
  fresh.init();
  Position pos;
  ASSERT_TRUE(pos.from_fen("8/8/8/8/8/2k5/8/4K3 w - - 0 1", false));
  ASSERT_EQ(pos.get_material_key(), 0u);
  EXPECT_TRUE(fresh.get_material_info(pos)->specialized_eval_exists());
}

} // namespace
