#include "endgame.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "bitbase.h"
#include "bitboard.h"
#include "evaluate.h"
#include "move.h"
#include "position.h"
#include "ucioption.h"

namespace {

class EndgameTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Registry = new Endgames();
  }
  static void TearDownTestSuite() {
    delete Registry;
    Registry = nullptr;
  }
  static Endgames* Registry;
};
Endgames* EndgameTest::Registry = nullptr;

Key material_key(const std::string& fen) { return Position(fen, false, 0).get_material_key(); }

template <typename T, EndgameType E>
T apply(Color strong, const std::string& fen) {
  return Endgame<T, E>(strong).apply(Position(fen, false, 0));
}

// The value function the registry holds for the position's material, applied to it.
Value registry_value(const Endgames& reg, const std::string& fen) {
  Position pos(fen, false, 0);
  EndgameBase<Value>* f = reg.find_value_function(pos.get_material_key());
  EXPECT_NE(f, nullptr) << fen;
  return f ? f->apply(pos) : VALUE_NONE;
}

ScaleFactor registry_scale(const Endgames& reg, const std::string& fen) {
  Position pos(fen, false, 0);
  EndgameBase<ScaleFactor>* f = reg.find_scaling_function(pos.get_material_key());
  EXPECT_NE(f, nullptr) << fen;
  return f ? f->apply(pos) : ScaleFactor(-1);
}

// The same position with the colours exchanged, as a FEN.
std::string flipped(const std::string& fen) {
  Position pos(fen, false, 0);
  pos.flip();
  return pos.to_fen();
}

template <typename T, EndgameType E, typename B>
bool is_kind(const B* f) {
  return dynamic_cast<const Endgame<T, E>*>(f) != nullptr;
}

} // namespace

TEST_F(EndgameTest, CodesAndMaterialKeys) {
  EXPECT_EQ(Endgames::swap_colors("KBPKN"), "KNKBP");
  EXPECT_EQ(Endgames::swap_colors("KPK"), "KKP");
  EXPECT_EQ(Endgames::swap_colors("KRPPKRP"), "KRPKRPP");

  // Only the piece counts matter, wherever the pieces stand.
  EXPECT_EQ(Endgames::mat_key("KPK"), material_key("8/8/8/4k3/8/8/4P3/4K3 w - -"));
  EXPECT_EQ(Endgames::mat_key("KPK"), material_key("k7/7P/8/8/8/8/8/K7 b - -"));
  EXPECT_EQ(Endgames::mat_key("KKP"), material_key("8/8/8/4k3/4p3/8/8/4K3 w - -"));
  EXPECT_NE(Endgames::mat_key("KPK"), Endgames::mat_key("KKP"));
  EXPECT_EQ(Endgames::mat_key("KBPKN"), material_key("8/2n5/8/3k4/8/2PB4/8/4K3 w - -"));
  EXPECT_EQ(Endgames::mat_key("KRPPKRP"), material_key("r7/5pk1/8/6P1/5P2/8/8/R5K1 b - -"));
}

// Every configuration is registered for both colours, under the right kind, and nothing
// else is.
TEST_F(EndgameTest, RegistryContents) {
  const Endgames& reg = *Registry;
  EXPECT_EQ(reg.value_function_count(), 16);
  EXPECT_EQ(reg.scaling_function_count(), 12);

  struct Entry {
    const char* code;
    bool (*valueKind)(const EndgameBase<Value>*);
    bool (*scaleKind)(const EndgameBase<ScaleFactor>*);
  } entries[] = {
      {"KNNK", is_kind<Value, EG_KNNK>, nullptr},
      {"KPK", is_kind<Value, EG_KPK>, nullptr},
      {"KBNK", is_kind<Value, EG_KBNK>, nullptr},
      {"KRKP", is_kind<Value, EG_KRKP>, nullptr},
      {"KRKB", is_kind<Value, EG_KRKB>, nullptr},
      {"KRKN", is_kind<Value, EG_KRKN>, nullptr},
      {"KQKR", is_kind<Value, EG_KQKR>, nullptr},
      {"KBBKN", is_kind<Value, EG_KBBKN>, nullptr},
      {"KNPK", nullptr, is_kind<ScaleFactor, EG_KNPK>},
      {"KRPKR", nullptr, is_kind<ScaleFactor, EG_KRPKR>},
      {"KBPKB", nullptr, is_kind<ScaleFactor, EG_KBPKB>},
      {"KBPPKB", nullptr, is_kind<ScaleFactor, EG_KBPPKB>},
      {"KBPKN", nullptr, is_kind<ScaleFactor, EG_KBPKN>},
      {"KRPPKRP", nullptr, is_kind<ScaleFactor, EG_KRPPKRP>},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.code);
    for (Color c : {WHITE, BLACK}) {
      Key key = Endgames::mat_key(c == WHITE ? e.code : Endgames::swap_colors(e.code));
      if (e.valueKind) {
        const EndgameBase<Value>* f = reg.find_value_function(key);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(e.valueKind(f));
        EXPECT_EQ(f->color(), c);
        EXPECT_EQ(reg.find_scaling_function(key), nullptr);
      } else {
        const EndgameBase<ScaleFactor>* f = reg.find_scaling_function(key);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(e.scaleKind(f));
        EXPECT_EQ(f->color(), c);
        EXPECT_EQ(reg.find_value_function(key), nullptr);
      }
    }
  }
  // Handled by the material table's generic tests, not by exact material.
  for (const char* code : {"KRK", "KQK", "KBPK", "KPKP", "KQKRP", "KK"}) {
    EXPECT_EQ(reg.find_value_function(Endgames::mat_key(code)), nullptr) << code;
    EXPECT_EQ(reg.find_scaling_function(Endgames::mat_key(code)), nullptr) << code;
  }
  // Two registries are separate but equal.
  Endgames other;
  EXPECT_NE(other.find_value_function(Endgames::mat_key("KPK")),
            reg.find_value_function(Endgames::mat_key("KPK")));
  EXPECT_EQ(other.value_function_count(), 16);
}

// Value functions, each with the cases that pin its formula. Expected values are from the
// stronger side's view when it is to move; the same position with the other side to move
// gives the negation, and the colour-exchanged position gives the same from the other side.
TEST_F(EndgameTest, ValueFunctions) {
  struct Case {
    const char* fen;  // white is the stronger side, white to move
    int expected;
  } cases[] = {
      // KBNK, dark bishop (c1): a1 and h8 score 200, a8 only 130.
      {"8/8/8/8/8/2K5/8/k1B1N3 w - -", 15000 + 100 + 200},
      {"7k/8/5K2/8/8/8/8/2B1N3 w - -", 15000 + 100 + 200},
      {"k7/8/2K5/8/8/8/8/2B1N3 w - -", 15000 + 100 + 130},
      // KBNK, light bishop (f1): a8 and h1 score 200.
      {"k7/8/2K5/8/8/8/8/4NB2 w - -", 15000 + 100 + 200},
      {"8/8/8/8/8/5K2/8/4NB1k w - -", 15000 + 100 + 200},
      {"8/8/8/8/8/2K5/8/k3NB2 w - -", 15000 + 100 + 130},
      // KRKP: strong king in front of the pawn on its file.
      {"k6R/8/8/8/3p4/8/3K4/8 w - -", 1278 - 2},
      // KRKP: defending king too far from its pawn and from the rook.
      {"R6k/8/8/8/4p3/8/8/K7 w - -", 1278 - 4},
      // KRKP: the pawn runs with its king; strong king far off (defender to move: negated).
      {"8/8/7K/8/8/1k6/2p5/7R b - -", -(80 - 8 * 5)},
      // KRKP: the general formula, 200 - 8 * 3 + 8 * 2 + 8 * 2.
      {"8/8/8/5K2/2k5/2p5/8/R7 w - -", 208},
      // KRKB, KRKN, KQKR, KBBKN.
      {"8/1k6/8/3b4/8/8/8/4K2R w - -", 70},
      {"k7/8/8/3n4/8/8/8/4K2R w - -", 10 + 100 + 10},
      {"8/8/8/8/8/8/5K1r/Q6k w - -", 1280 + 100 + 100},
      {"7k/8/5K2/8/8/8/8/n1BB4 w - -", 857 + 100 + 32 * 7 + 8 * (8 - 2)},
      // KNNK is a draw whoever moves.
      {"8/8/3k4/8/8/8/8/2NNK3 w - -", 0},
      // KPK: won positions score a known win plus the pawn's rank, drawn ones 0.
      {"4k3/8/4K3/4P3/8/8/8/8 w - -", 15000 + 258 + 4},
      {"4k3/8/4K3/4P3/8/8/8/8 b - -", -(15000 + 258 + 4)},
      {"8/4k3/8/4K3/4P3/8/8/8 w - -", 0},
      {"8/4k3/8/4K3/4P3/8/8/8 b - -", -(15000 + 258 + 3)},
      {"7k/8/6K1/7P/8/8/8/8 w - -", 0},
      {"8/8/8/3k4/8/8/3P4/3K4 w - -", 0},
      {"4k3/8/8/8/8/8/4P3/4K3 w - -", 15000 + 258 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    EXPECT_EQ(registry_value(*Registry, c.fen), c.expected);
    EXPECT_EQ(registry_value(*Registry, flipped(c.fen)), c.expected);
  }
}

// KXK is chosen by the material table for any configuration against a bare king.
TEST_F(EndgameTest, KXK) {
  // Rook, weak king in the corner two steps from the strong king: 1270 + 100 + 100 + 15000.
  const char* krk = "8/8/8/7R/8/8/2K5/k7 w - -";
  EXPECT_EQ((apply<Value, EG_KXK>(WHITE, krk)), 16470);
  EXPECT_EQ((apply<Value, EG_KXK>(WHITE, "8/8/8/7R/8/8/2K5/k7 b - -")), -16470);
  EXPECT_EQ((apply<Value, EG_KXK>(BLACK, flipped(krk))), 16470);
  EXPECT_EQ((apply<Value, EG_KXK>(BLACK, "K7/2k5/8/8/7r/8/8/8 w - -")), -16470);

  // Three knights are not a known win but still count their material; pawns count 258.
  EXPECT_EQ((apply<Value, EG_KXK>(WHITE, "8/8/8/4k3/8/8/8/NNN1K3 w - -")),
            3 * 817 + 20 + 60);
  EXPECT_EQ((apply<Value, EG_KXK>(WHITE, "k7/8/8/8/8/8/PP6/2B1BK2 w - -")),
            15000 + 2 * 836 + 2 * 258 + 100 + 10);
  EXPECT_EQ((apply<Value, EG_KXK>(WHITE, "k7/8/8/8/8/8/8/2Q2K2 w - -")),
            15000 + 2521 + 100 + 10);
}

TEST_F(EndgameTest, MinorsOnlyAreDrawn) {
  EXPECT_EQ((apply<Value, EG_KmmKm>(WHITE, "8/8/3k4/8/1b6/8/8/2NNK3 w - -")), VALUE_DRAW);
  EXPECT_EQ((apply<Value, EG_KmmKm>(WHITE, "8/8/3k4/8/1b6/8/8/2NNK3 b - -")), VALUE_DRAW);
}

// Scaling functions, each on a drawn set-up and one it leaves alone (white stronger; the
// colour-exchanged position must give the same answer).
TEST_F(EndgameTest, ScalingFunctions) {
  struct Case {
    const char* fen;
    ScaleFactor expected;
  } registered[] = {
      // KRPKR: defending king on the promotion square, rook on the first rank, attacker not
      // to move, pawn on the sixth (rule for the sixth rank) or the seventh.
      {"4k3/7R/4P3/2K5/8/8/8/r7 b - -", SCALE_FACTOR_ZERO},
      {"4k3/4P3/2K4R/8/8/8/8/r7 b - -", SCALE_FACTOR_ZERO},
      // KRPKR: a7 pawn, rook in front on a8, defending king on g7, rook on a2.
      {"R7/P5k1/8/8/4K3/8/r7/8 w - -", SCALE_FACTOR_ZERO},
      // KRPKR: defending king in front of a pawn on the fourth rank, the attacker far.
      {"8/8/8/2k5/2P5/8/4r3/R6K b - -", SCALE_FACTOR_ZERO},
      // KRPKR: pawn on the seventh, rook behind it, own king ahead of the defender: won.
      {"8/2PK4/8/7k/8/8/8/2R4r w - -", ScaleFactor(128 - 2)},
      // KRPKR: pawn on the fourth, defending king on the file ahead.
      {"8/2k5/8/8/2P5/8/2R5/K6r w - -", ScaleFactor(10)},
      // KRPPKRP: no passed pawn, defending king in front of both.
      {"7r/8/6k1/6p1/5PP1/8/8/R5K1 w - -", ScaleFactor(15)},
      {"7r/4k3/8/6p1/5PP1/8/8/R5K1 w - -", SCALE_FACTOR_NONE},
      {"7r/8/6k1/8/5PP1/7p/8/R5K1 w - -", SCALE_FACTOR_NONE},  // both pawns passed
      // KBPKB: defending king in front of the pawn on a square the bishop cannot attack.
      {"8/4k3/8/4P3/8/3B4/8/2b3K1 w - -", SCALE_FACTOR_ZERO},
      // KBPKB: opposite bishops and the pawn not past its fifth rank.
      {"8/8/1k6/8/4P3/3B4/8/2b3K1 w - -", SCALE_FACTOR_ZERO},
      {"8/8/1k6/4P3/8/3B4/8/3b2K1 w - -", SCALE_FACTOR_NONE},
      // KBPPKB: doubled pawns, king in front on a square not of the attacking bishop's colour.
      {"8/2b1k3/8/4P3/4P3/3B4/8/6K1 w - -", SCALE_FACTOR_ZERO},
      {"3k4/2b5/8/4P3/4P3/3B4/8/6K1 w - -", SCALE_FACTOR_NONE},
      // KBPKN: blockade in front of the pawn.
      {"8/4k3/8/4P3/8/3B4/8/n5K1 w - -", SCALE_FACTOR_ZERO},
      {"8/3k4/8/4P3/8/3B4/8/n5K1 w - -", SCALE_FACTOR_NONE},
      // KNPK: rook pawn on the seventh with the king in the corner.
      {"1k6/P7/8/8/8/8/8/4NK2 w - -", SCALE_FACTOR_ZERO},
      {"1k6/8/P7/8/8/8/8/4NK2 w - -", SCALE_FACTOR_NONE},
  };
  for (const Case& c : registered) {
    SCOPED_TRACE(c.fen);
    EXPECT_EQ(registry_scale(*Registry, c.fen), c.expected);
    EXPECT_EQ(registry_scale(*Registry, flipped(c.fen)), c.expected);
  }
}

// The scaling functions the material table chooses by piece counts rather than by exact
// material.
TEST_F(EndgameTest, GenericScalingFunctions) {
  struct Case {
    ScaleFactor (*apply)(Color, const std::string&);
    const char* fen;
    ScaleFactor expected;
  } cases[] = {
      // KBPsK: a-pawns with a dark bishop, which cannot control a8; king on b8.
      {apply<ScaleFactor, EG_KBPsK>, "1k6/8/8/P7/P7/8/3B4/4K3 w - -", SCALE_FACTOR_ZERO},
      // The light bishop does control a8.
      {apply<ScaleFactor, EG_KBPsK>, "1k6/8/8/P7/P7/8/4B3/4K3 w - -", SCALE_FACTOR_NONE},
      // Wrong bishop but the king is cut off from the corner and behind the pawn.
      {apply<ScaleFactor, EG_KBPsK>, "8/8/P7/8/1k6/8/3B4/4K3 w - -", SCALE_FACTOR_NONE},
      // Defending king in front of the most advanced pawn on the neighbouring file.
      {apply<ScaleFactor, EG_KBPsK>, "8/8/1k6/P7/8/8/3B4/4K3 w - -", SCALE_FACTOR_ZERO},
      // KPsK: h-pawns with the defending king in the corner.
      {apply<ScaleFactor, EG_KPsK>, "7k/8/8/7P/8/7P/8/4K3 w - -", SCALE_FACTOR_ZERO},
      {apply<ScaleFactor, EG_KPsK>, "4k3/8/8/7P/8/7P/8/4K3 w - -", SCALE_FACTOR_NONE},
      // KPsK: king in front of every a-pawn on its file.
      {apply<ScaleFactor, EG_KPsK>, "8/8/8/k7/8/P7/P7/4K3 w - -", SCALE_FACTOR_ZERO},
      {apply<ScaleFactor, EG_KPsK>, "8/8/P7/k7/8/P7/8/4K3 w - -", SCALE_FACTOR_NONE},
      {apply<ScaleFactor, EG_KPsK>, "k7/8/8/P7/8/8/7P/4K3 w - -", SCALE_FACTOR_NONE},
      // KPKP: pawn on its second rank; not won without the other pawn with the pawn side
      // to move, won with the defender to move.
      {apply<ScaleFactor, EG_KPKP>, "8/p7/8/4k3/8/4K3/4P3/8 w - -", SCALE_FACTOR_ZERO},
      {apply<ScaleFactor, EG_KPKP>, "8/p7/8/4k3/8/4K3/4P3/8 b - -", SCALE_FACTOR_NONE},
      // KPKP: far advanced pawns are left to the general evaluation, rook pawns are not.
      {apply<ScaleFactor, EG_KPKP>, "8/p7/4k3/4P3/8/8/8/K7 w - -", SCALE_FACTOR_NONE},
      {apply<ScaleFactor, EG_KPKP>, "k7/8/K7/P7/8/8/7p/8 w - -", SCALE_FACTOR_ZERO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    EXPECT_EQ(c.apply(WHITE, c.fen), c.expected);
    EXPECT_EQ(c.apply(BLACK, flipped(c.fen)), c.expected);
  }

  // KQKRPs, here with BLACK as the queen side: fortress, then the rook off the third rank.
  EXPECT_EQ((apply<ScaleFactor, EG_KQKRPs>(BLACK, "8/8/8/2k1q3/8/5R2/6P1/6K1 w - -")),
            SCALE_FACTOR_ZERO);
  EXPECT_EQ((apply<ScaleFactor, EG_KQKRPs>(BLACK, "8/8/8/2k1q3/5R2/8/6P1/6K1 w - -")),
            SCALE_FACTOR_NONE);
  EXPECT_EQ((apply<ScaleFactor, EG_KQKRPs>(WHITE, flipped("8/8/8/2k1q3/8/5R2/6P1/6K1 w - -"))),
            SCALE_FACTOR_ZERO);
}

// Through the material table and the evaluation: every specialised configuration, registered
// or generic, evaluates the same as its colour-exchanged twin (the value is for the side to
// move, which the flip exchanges as well), whoever is to move.
TEST_F(EndgameTest, EvaluationIsColourSymmetric) {
  const char* placements[] = {
      "8/8/3k4/8/8/8/8/2NNK3",          // KNNK
      "4k3/8/4K3/4P3/8/8/8/8",          // KPK
      "8/8/8/8/8/2K5/8/k1B1N3",         // KBNK
      "8/8/8/5K2/2k5/2p5/8/R7",         // KRKP
      "8/1k6/8/3b4/8/8/8/4K2R",         // KRKB
      "k7/8/8/3n4/8/8/8/4K2R",          // KRKN
      "8/8/8/8/8/5K2/7r/Q6k",           // KQKR
      "7k/8/5K2/8/8/8/8/n1BB4",         // KBBKN
      "1k6/P7/8/8/8/8/8/4NK2",          // KNPK
      "4k3/7R/4P3/2K5/8/8/8/r7",        // KRPKR
      "8/4k3/8/4P3/8/3B4/8/2b3K1",      // KBPKB
      "8/2b1k3/8/4P3/4P3/3B4/8/6K1",    // KBPPKB
      "8/4k3/8/4P3/8/3B4/8/n5K1",       // KBPKN
      "7r/8/6k1/6p1/5PP1/8/8/R5K1",     // KRPPKRP
      "8/8/8/7R/8/8/2K5/k7",            // KXK
      "8/8/3k4/8/1b6/8/8/2NNK3",        // KmmKm
      "1k6/8/8/P7/P7/8/3B4/4K3",        // KBPsK
      "8/8/8/2k1q3/8/5R2/6P1/6K1",      // KQKRPs
      "7k/8/8/7P/8/7P/8/4K3",           // KPsK
      "8/p7/8/4k3/8/4K3/4P3/8",         // KPKP
      "8/8/2k5/8/2P1p3/8/6K1/8",        // KPKP, far from the bitbase's reach
  };
  for (const char* placement : placements)
    for (const char* stm : {" w - -", " b - -"}) {
      std::string fen = std::string(placement) + stm;
      SCOPED_TRACE(fen);
      Position pos(fen, false, 0);
      Position twin(pos, 0);
      twin.flip();
      Value margin, twinMargin;
      read_evaluation_uci_options(pos.side_to_move());
      Value v = evaluate(pos, margin);
      read_evaluation_uci_options(twin.side_to_move());
      EXPECT_EQ(evaluate(twin, twinMargin), v);
      EXPECT_EQ(twinMargin, margin);
    }

  // A value function's answer is the evaluation, unrounded, with no margin.
  Value margin = VALUE_NONE;
  Position krk("8/8/8/7R/8/8/2K5/k7 b - -", false, 0);
  read_evaluation_uci_options(krk.side_to_move());
  EXPECT_EQ(evaluate(krk, margin), -16470);
  EXPECT_EQ(margin, VALUE_ZERO);
}

// Two pawns on one rank in bishop and two pawns against bishop: which of them the piece
// list holds first depends on how the position arose, and the draw must not. The fuzzer's
// position, reached by f4-f5 and set up from its FEN, then its colour twin (reached by g5-g4,
// as a move of the f-pawn would keep the list order of the set-up there).
TEST_F(EndgameTest, BishopAndTwoPawnsOnOneRankDoNotDependOnListOrder) {
  struct { const char* before; const char* move; Color strong; } cases[] = {
      {"8/6B1/6k1/6P1/4bP2/2K5/8/8 w - -", "f4f5", WHITE},
      {"8/8/2k5/4B1p1/5p2/6K1/6b1/8 b - -", "g5g4", BLACK},
  };
  for (const auto& c : cases) {
    Position played(c.before, false, 0);
    SCOPED_TRACE(played.to_fen());
    StateInfo st;
    played.do_move(move_from_uci(played, c.move), st);
    Position setUp(played.to_fen(), false, 0);
    const Color strong = c.strong;
    ASSERT_NE(played.piece_list(strong, PAWN, 0), setUp.piece_list(strong, PAWN, 0));

    using KBPPKB = Endgame<ScaleFactor, EG_KBPPKB>;
    EXPECT_EQ(KBPPKB(strong).apply(played), SCALE_FACTOR_ZERO);
    EXPECT_EQ(KBPPKB(strong).apply(setUp), SCALE_FACTOR_ZERO);
    Value m1, m2;
    read_evaluation_uci_options(played.side_to_move());
    EXPECT_EQ(evaluate(played, m1), VALUE_DRAW);
    EXPECT_EQ(evaluate(setUp, m2), VALUE_DRAW);
  }
  // Pawns on different ranks keep the rule: the leading pawn's blockade is the one tested.
  EXPECT_EQ((apply<ScaleFactor, EG_KBPPKB>(WHITE, "8/7B/5k2/5Pb1/6P1/2K5/8/8 w - -")),
            SCALE_FACTOR_ZERO);
  EXPECT_EQ((apply<ScaleFactor, EG_KBPPKB>(WHITE, "8/7B/5k2/5P2/6P1/2K5/8/b7 w - -")),
            SCALE_FACTOR_NONE);
}

// The evaluation table of a configuration with a value function has no totals text: the
// function replaced the evaluation. A scaling function only scales, so the full form stays.
TEST_F(EndgameTest, TraceOfValueEndgamesHasNoTotals) {
  const std::string totalsRow =
      "               Total |   ---   --- |   ---   --- |  +0.00  +0.00 \n";
  for (const char* fen : {"8/8/8/8/8/2K5/8/k1B1N3 w - -", "4k3/8/4K3/4P3/8/8/8/8 b - -",
                          "8/8/3k4/8/1b6/8/8/2NNK3 w - -"}) {
    SCOPED_TRACE(fen);
    Position pos(fen, false, 0);
    read_evaluation_uci_options(pos.side_to_move());
    std::string t = trace_evaluate(pos);
    ASSERT_GE(t.size(), totalsRow.size());
    EXPECT_EQ(t.substr(t.size() - totalsRow.size()), totalsRow);
    EXPECT_EQ(t.find("Total evaluation"), std::string::npos);
  }
  Position krpkr("4k3/7R/4P3/2K5/8/8/8/r7 b - -", false, 0);
  read_evaluation_uci_options(krpkr.side_to_move());
  EXPECT_NE(trace_evaluate(krpkr).find("Total evaluation: "), std::string::npos);
}
