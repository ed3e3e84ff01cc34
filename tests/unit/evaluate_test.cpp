// Static evaluation: option weights and the king danger curve, the individual terms pinned
// by hand-computed positions (read back from the trace record), colour symmetry over a set
// of random positions, agreement of the two bit-count builds, cache independence, and the
// `eval` table text.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bitcount.h"
#include "evaluate.h"
#include "movegen.h"
#include "position.h"
#include "position_data.h"
#include "ucioption.h"

namespace {

struct FenCase {
  std::string fen;
  bool chess960;
};

// The FENs of the random positions file.
std::vector<FenCase> random_positions() {
  std::vector<FenCase> out;
  for (const ReferencePosition& r : reference_positions())
    out.push_back({r.fen, r.chess960});
  return out;
}

class EvaluateTest : public ::testing::Test {
protected:

  void TearDown() override {
    for (OptionName name : {Opt::MobilityMg, Opt::MobilityEg, Opt::PassedPawnsMg,
                            Opt::PassedPawnsEg, Opt::Space, Opt::Aggressiveness, Opt::Cowardice})
      Options[name].set_value("100");
    Options[Opt::AnalyseMode].set_value("false");
  }

  // Evaluates as the `eval` command does: weights for the side to move first.
  static Value eval(const Position& pos, Value* margin = nullptr) {
    read_evaluation_uci_options(pos.side_to_move());
    Value m;
    const Value v = evaluate(pos, m);
    if (margin) *margin = m;
    return v;
  }

  // Traces the position and returns the recorded score of one term and colour.
  static Score traced(const std::string& fen, int term, Color c = WHITE) {
    Position pos(fen, false, 0);
    read_evaluation_uci_options(pos.side_to_move());
    trace_evaluate(pos);
    return traced_score(c, term);
  }
};

TEST_F(EvaluateTest, OptionWeights) {
  read_evaluation_uci_options(WHITE);
  EXPECT_EQ(Weights[WEIGHT_MOBILITY], make_score(248, 271));
  EXPECT_EQ(Weights[WEIGHT_PASSED_PAWNS], make_score(252, 259));
  EXPECT_EQ(Weights[WEIGHT_SPACE], make_score(46, 0));
  EXPECT_EQ(Weights[WEIGHT_KING_OWN], make_score(247, 0));
  EXPECT_EQ(Weights[WEIGHT_KING_ENEMY], make_score(259, 0));

  // 50 scales by 128/256, truncating each half.
  Options[Opt::MobilityMg].set_value("50");
  Options[Opt::MobilityEg].set_value("50");
  Options[Opt::Space].set_value("0");
  read_evaluation_uci_options(WHITE);
  EXPECT_EQ(Weights[WEIGHT_MOBILITY], make_score(124, 135));
  EXPECT_EQ(Weights[WEIGHT_SPACE], SCORE_ZERO);
}

TEST_F(EvaluateTest, KingWeightsFollowTheEngineColour) {
  Options[Opt::Cowardice].set_value("50"); // (128 * 247 / 256, 0) = (123, 0)
  read_evaluation_uci_options(WHITE);
  EXPECT_EQ(Weights[WEIGHT_KING_OWN], make_score(123, 0));
  EXPECT_EQ(Weights[WEIGHT_KING_ENEMY], make_score(259, 0));
  const Score whiteRow = KingDangerTable[WHITE][50], blackRow = KingDangerTable[BLACK][50];

  read_evaluation_uci_options(BLACK);
  EXPECT_EQ(Weights[WEIGHT_KING_OWN], make_score(259, 0));
  EXPECT_EQ(Weights[WEIGHT_KING_ENEMY], make_score(123, 0));
  EXPECT_EQ(KingDangerTable[WHITE][50], blackRow);
  EXPECT_EQ(KingDangerTable[BLACK][50], whiteRow);

  // Analysis treats both kings alike: (123 + 259) / 2 = 191.
  Options[Opt::AnalyseMode].set_value("true");
  read_evaluation_uci_options(BLACK);
  EXPECT_EQ(Weights[WEIGHT_KING_OWN], make_score(191, 0));
  EXPECT_EQ(Weights[WEIGHT_KING_ENEMY], make_score(191, 0));
  EXPECT_EQ(KingDangerTable[WHITE][50], KingDangerTable[BLACK][50]);
}

TEST_F(EvaluateTest, KingDangerCurve) {
  read_evaluation_uci_options(WHITE);
  // Base curve t: 0.4 i^2, at most 30 more per step, at most 1280.
  struct {
    int i, t;
  } samples[] = {{0, 0},    {1, 0},    {2, 1},    {3, 3},     {4, 6},     {5, 10},
                 {6, 14},   {7, 19},   {8, 25},   {9, 32},    {10, 40},   {37, 547},
                 {38, 577}, {39, 607}, {40, 637}, {61, 1267}, {62, 1280}, {99, 1280}};
  for (auto& s : samples) {
    EXPECT_EQ(KingDangerTable[WHITE][s.i], make_score(247 * s.t / 256, 0)) << s.i;
    EXPECT_EQ(KingDangerTable[BLACK][s.i], make_score(259 * s.t / 256, 0)) << s.i;
  }
}

TEST_F(EvaluateTest, Outposts) {
  // Knight e5 defended by d4, where no enemy pawn can ever attack it: 35 doubled and a half
  // when the enemy has no piece that could exchange it, 35 and a half otherwise; a further
  // half when the enemy has no pawn on the e-file.
  struct {
    const char* fen;
    int bonus;
  } cases[] = {
      {"4k3/4p3/8/4N3/3P4/8/8/4K3 w - - 0 1", 87},   {"4k3/p7/8/4N3/3P4/8/8/4K3 w - - 0 1", 130},
      {"1n2k3/4p3/8/4N3/3P4/8/8/4K3 w - - 0 1", 52}, {"1n2k3/p7/8/4N3/3P4/8/8/4K3 w - - 0 1", 78},
      {"2b1k3/4p3/8/4N3/3P4/8/8/4K3 w - - 0 1", 87}, // a light bishop cannot take on e5
      {"1b2k3/4p3/8/4N3/3P4/8/8/4K3 w - - 0 1", 52}, // a dark one can
      {"4k3/4p3/8/4N3/8/8/8/4K3 w - - 0 1", 35},     // no pawn defends it
      {"4k3/4pp2/8/4N3/3P4/8/8/4K3 w - - 0 1", 0},   // f7 could later drive it away
  };
  for (auto& c : cases) EXPECT_EQ(traced(c.fen, KNIGHT), make_score(c.bonus, c.bonus)) << c.fen;
}

TEST_F(EvaluateTest, TrappedRook) {
  // Rook h1 with six squares (g1, h2 to h6), own pawns on the g- and h-files, king f1:
  // 180 - 16 * 6 = 84, halved while a castling right remains.
  EXPECT_EQ(traced("4k3/p6P/8/8/8/8/6P1/5K1R w - - 0 1", ROOK), make_score(-84, 0));
  EXPECT_EQ(traced("4k3/p6P/8/8/8/8/6P1/5K1R w K - 0 1", ROOK), make_score(-42, 0));
  // Fewer squares cost more; a king off the first rank and off the rook's rank traps nothing.
  EXPECT_EQ(traced("4k3/p6P/8/8/8/8/6P1/5KNR w - - 0 1", ROOK), make_score(-100, 0));
  EXPECT_EQ(traced("4k3/p6P/8/8/8/8/4K1P1/6NR w - - 0 1", ROOK), SCORE_ZERO);
  // A gap in the pawn wall lets it out; on an open or half-open file it is not trapped.
  EXPECT_EQ(traced("4k3/p6P/8/8/8/8/8/5KNR w - - 0 1", ROOK), SCORE_ZERO);
  EXPECT_EQ(traced("4k3/p7/8/8/8/8/6P1/5KNR w - - 0 1", ROOK), make_score(43, 43));
  EXPECT_EQ(traced("4k3/p7/7p/8/8/8/6P1/5KNR w - - 0 1", ROOK), make_score(19, 19));
}

TEST_F(EvaluateTest, Threats) {
  // A rook attacking two undefended knights earns its bonus once.
  EXPECT_EQ(traced("4k3/3n4/8/8/n2R4/8/8/4K3 w - - 0 1", 11), make_score(15, 49));
  // A knight defended by a pawn is no target.
  EXPECT_EQ(traced("4k3/8/4p3/3n4/3R4/8/8/4K3 w - - 0 1", 11), SCORE_ZERO);
}

TEST_F(EvaluateTest, PassedPawns) {
  // b4: f = 2, tr = 2: mg 40, eg 50; kings h1/h8 six squares from b5 and b6: +60 -36 -12;
  // free, unattacked, undefended path +30, no own piece on it +2: (40, 94), weighted by
  // (252, 259).
  EXPECT_EQ(traced("7k/8/8/7n/1P6/8/8/7K w - - 0 1", 12), make_score(39, 95));
  // Second and third rank: the same base, f = 1, tr = 0: eg 20 and nothing else.
  EXPECT_EQ(traced("7k/8/8/7n/8/8/1P6/7K w - - 0 1", 12), make_score(0, 20 * 259 / 256));
  EXPECT_EQ(traced("7k/8/8/7n/8/1P6/8/7K w - - 0 1", 12), make_score(0, 20 * 259 / 256));
  // An enemy rook behind the pawn makes the whole path unsafe: 8 x tr instead of 15 x tr.
  EXPECT_EQ(traced("7k/7p/8/8/1P6/8/8/1r5K w - - 0 1", 12), make_score(39, 80 * 259 / 256));
  EXPECT_EQ(traced("7k/7p/8/8/1P6/8/8/r6K w - - 0 1", 12), make_score(39, 95));
  // The rook pawn on a4 against a lone knight gets a quarter more: (40, 96 + 24).
  EXPECT_EQ(traced("7k/8/8/7n/P7/8/8/7K w - - 0 1", 12), make_score(39, 121));
  // Against a rook it gets a quarter less; the rook also attacks a7 on the path, which
  // nothing defends: eg 50 + 70 - 42 - 14 + 8 * 2 + 2 = 82, less 20.
  EXPECT_EQ(traced("7k/6rp/8/8/P7/8/8/7K w - - 0 1", 12), make_score(39, 62 * 259 / 256));
  // A pawn that is not passed gets nothing.
  EXPECT_EQ(traced("7k/p7/8/7n/P7/8/8/7K w - - 0 1", 12), SCORE_ZERO);
}

TEST_F(EvaluateTest, UnstoppablePawn) {
  // a5 needs 3 moves, white to move: 5 plies; the black king is 7 away. 1280 - 32 * 5.
  EXPECT_EQ(traced("7k/7p/8/P7/8/8/8/2KN4 w - - 0 1", 13), make_score(0, 1120));
  EXPECT_EQ(traced("2kn4/8/8/8/p7/8/7P/7K b - - 0 1", 13), make_score(0, -1120));
  // Both sides have pieces: the race is not looked at.
  EXPECT_EQ(traced("7k/7p/8/P7/8/8/8/2KN3n w - - 0 1", 13), SCORE_ZERO);
}

// The line of a trace text that starts with the given prefix.
std::string trace_line(const std::string& text, const std::string& prefix) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) return line;
  return "";
}

TEST_F(EvaluateTest, KingDanger) {
  // Black queen f3 and rook a2 attack the white king's ring (two attackers, weight 8) and
  // hit f2 twice and g2 once; f2 and g2 are defended by the king alone. Units: 8 from the
  // attackers, 3 x (3 + 2), shelter 192 / 32 off, one supported queen contact check on f2
  // (6, doubled with black to move), a safe queen check from d1 (3) and rook check from a1
  // (2): 28 with white to move, 34 with black to move.
  const char* fen = "6k1/5ppp/8/8/8/5q2/r4PPP/6K1 w - - 0 1";
  Position pos(fen, false, 0);
  Value margin;
  eval(pos, &margin);
  // White plays: its own king follows Cowardice (247); t[28] = 313.
  EXPECT_EQ(margin, Value(247 * 313 / 256));
  EXPECT_EQ(trace_line(trace_evaluate(pos), "Uncertainty margin:"),
            "Uncertainty margin: White: +1.52, Black: +0.00");

  // Black plays: the white king now follows Aggressiveness (259); t[34] = 462, 467 / 198.
  Position blackToMove("6k1/5ppp/8/8/8/5q2/r4PPP/6K1 b - - 0 1", false, 0);
  eval(blackToMove, &margin);
  EXPECT_EQ(margin, VALUE_ZERO); // black's own king is safe
  EXPECT_EQ(trace_line(trace_evaluate(blackToMove), "Uncertainty margin:"),
            "Uncertainty margin: White: +2.36, Black: +0.00");

  // Without black's rook, under the queen-and-rook material: no danger, no margin.
  Position noRook("6k1/5ppp/8/8/8/5q2/5PPP/6K1 w - - 0 1", false, 0);
  eval(noRook, &margin);
  EXPECT_EQ(margin, VALUE_ZERO);
}

TEST_F(EvaluateTest, SpecialisedEndgameValueIsReturnedAsIs) {
  Position pos("k7/8/2K5/8/8/8/8/7R w - - 0 1", false, 0);
  Value margin = Value(123);
  EXPECT_EQ(eval(pos, &margin), Value(16470)); // not a multiple of 8
  EXPECT_EQ(margin, VALUE_ZERO);
  Position black("k7/8/2K5/8/8/8/8/7R b - - 0 1", false, 0);
  EXPECT_EQ(eval(black), Value(-16470));
}


// The scale factor shows in the trace's "Scaling:" line as 100 * sf / 64.
std::string scaling_line(const std::string& fen) {
  Position pos(fen, false, 0);
  read_evaluation_uci_options(pos.side_to_move());
  return trace_line(trace_evaluate(pos), "Scaling:");
}

TEST_F(EvaluateTest, OppositeColouredBishops) {
  // Only bishops and pawns: 32 (50%); with rooks as well: 50 (78.12%).
  EXPECT_EQ(scaling_line("4k3/p3b3/8/8/8/8/PP2B3/4K3 w - - 0 1").substr(31), " 50.00% EG.");
  EXPECT_EQ(scaling_line("r3k3/p3b3/8/8/8/8/PP2B3/R3K3 w - - 0 1").substr(31), " 78.12% EG.");
  // Bishops of the same colour: no scaling.
  EXPECT_EQ(scaling_line("r3k3/p2b4/8/8/8/8/PP2B3/R3K3 w - - 0 1").substr(31), "100.00% EG.");
  // Bishop and pawn against the other bishop has its own scaling function; its answer (0
  // here) is kept, not replaced by the opposite-bishops factor.
  EXPECT_EQ(scaling_line("4k3/4b3/8/8/8/8/P3B3/4K3 w - - 0 1").substr(31), "  0.00% EG.");
}

TEST_F(EvaluateTest, ColourSymmetry) {
  // Terms recorded for one colour only, from white's point of view.
  const int whiteOnly[] = {8, 9, PAWN, 13, 15};
  const int perColour[] = {KNIGHT, BISHOP, ROOK, QUEEN, 10, KING, 11, 12, 14};
  int count = 0, roundedApart = 0;
  for (const FenCase& c : random_positions()) {
    Position pos(c.fen, c.chess960, 0);
    Position flipped(pos, 0);
    flipped.flip();
    SCOPED_TRACE(c.fen);

    // Each side to move sees the same value, with its weights read as `eval` reads them.
    Value m1, m2;
    const Value v1 = eval(pos, &m1);
    const Value v2 = eval(flipped, &m2);
    EXPECT_EQ(m1, m2);
    // Rounding to multiples of 8 sends halves upward, so a blended value of 8k + 4 becomes
    // 8k + 8 for white and -8k for black: the two views may differ by exactly 8 then.
    EXPECT_TRUE(v1 == v2 || std::abs(v1 - v2) == 8) << v1 << " " << v2;
    roundedApart += v1 != v2;

    // Term by term the mirror is exact.
    read_evaluation_uci_options(pos.side_to_move());
    const std::string t1 = trace_evaluate(pos);
    Score a[2][16];
    for (Color col = WHITE; col <= BLACK; col++)
      for (int t = 0; t < 16; t++) a[col][t] = traced_score(col, t);
    read_evaluation_uci_options(flipped.side_to_move());
    const std::string t2 = trace_evaluate(flipped);
    for (int t : whiteOnly) EXPECT_EQ(a[WHITE][t], -traced_score(WHITE, t)) << "term " << t;
    for (int t : perColour) {
      EXPECT_EQ(a[WHITE][t], traced_score(BLACK, t)) << "term " << t;
      EXPECT_EQ(a[BLACK][t], traced_score(WHITE, t)) << "term " << t;
    }
    EXPECT_EQ(trace_line(t1, "Scaling:"), trace_line(t2, "Scaling:"));
    count++;
  }
  EXPECT_EQ(count, 450);
  // The rounding exception is rare; a systematic asymmetry would show in most positions.
  EXPECT_LT(roundedApart, count / 4);
}

TEST_F(EvaluateTest, BitCountBuildsAgree) {
  if (!CpuHasPOPCNT) GTEST_SKIP() << "no hardware POPCNT";
  read_evaluation_uci_options(WHITE);
  for (const FenCase& c : random_positions()) {
    Position pos(c.fen, c.chess960, 0);
    Value m1, m2;
    EXPECT_EQ(evaluate_with_popcount(pos, m1, false), evaluate_with_popcount(pos, m2, true))
        << c.fen;
    EXPECT_EQ(m1, m2) << c.fen;
  }
  // Several queens around a king: the safe squares from which they could check, or from
  // which they could reach a square next to the king, number more than 15, where the
  // software count limited to 15 wraps around.
  for (const char* fen : {"r7/8/kq3q2/6q1/8/4q3/P3q3/7K w - - 0 1",
                          "8/5q2/8/PPk2q2/8/8/7r/q6K w - - 0 1",
                          "6q1/6P1/8/8/q4q1k/7q/8/4rK2 w - - 0 1",
                          "1qq5/8/1P6/2kq4/8/r7/1q1q4/5K2 b - - 0 1"}) {
    Position pos(fen, false, 0);
    Value m1, m2;
    EXPECT_EQ(evaluate_with_popcount(pos, m1, false), evaluate_with_popcount(pos, m2, true)) << fen;
    EXPECT_EQ(m1, m2) << fen;
  }
}

TEST_F(EvaluateTest, CachedEntriesDoNotChangeResults) {
  // Thread 3's tables have not been used by any other test: the first evaluation fills cold
  // entries, the second hits them, the third follows hundreds of unrelated positions that
  // overwrite some of them.
  const std::vector<FenCase> positions = random_positions();
  std::vector<Value> cold, warm, later;
  read_evaluation_uci_options(WHITE);
  for (int pass = 0; pass < 3; pass++) {
    std::vector<Value>& out = pass == 0 ? cold : pass == 1 ? warm : later;
    for (size_t i = 0; i < 40; i++) {
      Position pos(positions[i].fen, positions[i].chess960, 3);
      Value m;
      out.push_back(evaluate(pos, m));
    }
    if (pass == 1)
      for (const FenCase& c : positions) {
        Position pos(c.fen, c.chess960, 3);
        Value m;
        evaluate(pos, m);
      }
  }
  EXPECT_EQ(cold, warm);
  EXPECT_EQ(cold, later);
}

// The evaluation's results over a wide set of positions (the random positions, every legal
// successor of each, and the successors of those for half of them), folded into one
// checksum of value and margin from both bit-count builds and of every traced term. Any
// change of a result moves it; a faster way of computing the same terms must not. A change
// meant to alter the evaluation re-pins it, as it re-pins the bench count.
TEST_F(EvaluateTest, ResultsArePinnedOverManyPositions) {
  read_evaluation_uci_options(WHITE);
  uint64_t hash = 14695981039346656037ULL;
  auto fold     = [&](int x) {
    for (int i = 0; i < 4; i++, x >>= 8) hash = (hash ^ uint64_t(x & 0xFF)) * 1099511628211ULL;
  };
  int count = 0, withMargin = 0;
  auto check = [&](const Position& pos) {
    for (bool hardware : {false, true}) {
      if (hardware && !CpuHasPOPCNT) continue;
      Value m;
      const Value v = evaluate_with_popcount(pos, m, hardware);
      if (!hardware) {
        fold(v);
        fold(m);
      } else {
        Value m0;
        EXPECT_EQ(v, evaluate_with_popcount(pos, m0, false)) << pos.to_fen();
        EXPECT_EQ(m, m0) << pos.to_fen();
      }
      withMargin += !hardware && m != 0;
    }
    count++;
  };
  auto successors = [](const Position& pos) {
    MoveStack mlist[MAX_MOVES];
    const MoveStack* last = generate<MT_LEGAL>(pos, mlist);
    std::vector<Move> v;
    for (const MoveStack* cur = mlist; cur != last; cur++) v.push_back(cur->move);
    return v;
  };
  int i = 0;
  for (const FenCase& c : random_positions()) {
    Position pos(c.fen, c.chess960, 0);
    check(pos);
    trace_evaluate(pos);
    for (Color col = WHITE; col <= BLACK; col++)
      for (int t = 0; t < 16; t++) fold(traced_score(col, t));
    const bool deep = i++ % 2 == 0;
    for (Move m : successors(pos)) {
      StateInfo st;
      pos.do_move(m, st);
      check(pos);
      if (deep)
        for (Move m2 : successors(pos)) {
          StateInfo st2;
          pos.do_move(m2, st2);
          check(pos);
          pos.undo_move(m2);
        }
      pos.undo_move(m);
    }
  }
  EXPECT_GT(count, 100000);
  EXPECT_GT(withMargin, count / 20); // the king-danger terms are well exercised
  EXPECT_EQ(hash, 6923088521495883930ULL);
}

TEST_F(EvaluateTest, TraceOfTheStartPosition) {
  // The h1 and h8 rooks count as shut in by their kings: 180 - 16 * 0, halved for the
  // castling rights.
  Position pos("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, 0);
  read_evaluation_uci_options(WHITE);
  const std::string expected = "           Eval term |    White    |    Black    |     Total     \n"
                               "                     |   MG    EG  |   MG    EG  |   MG     EG   \n"
                               "---------------------+-------------+-------------+---------------\n"
                               "Material, PST, Tempo |   ---   --- |   ---   --- |   0.12   0.06 \n"
                               "  Material imbalance |   ---   --- |   ---   --- |   0.00   0.00 \n"
                               "               Pawns |   ---   --- |   ---   --- |   0.00   0.00 \n"
                               "             Knights |  0.00  0.00 |  0.00  0.00 |  +0.00  +0.00 \n"
                               "             Bishops |  0.00  0.00 |  0.00  0.00 |  +0.00  +0.00 \n"
                               "               Rooks | -0.45  0.00 | -0.45  0.00 |  +0.00  +0.00 \n"
                               "              Queens |  0.00  0.00 |  0.00  0.00 |  +0.00  +0.00 \n"
                               "            Mobility | -0.61 -0.94 | -0.61 -0.94 |  +0.00  +0.00 \n"
                               "         King safety |  0.97  0.00 |  0.97  0.00 |  +0.00  +0.00 \n"
                               "             Threats |  0.00  0.00 |  0.00  0.00 |  +0.00  +0.00 \n"
                               "        Passed pawns |  0.00  0.00 |  0.00  0.00 |  +0.00  +0.00 \n"
                               "   Unstoppable pawns |   ---   --- |   ---   --- |  +0.00  +0.00 \n"
                               "               Space |  0.46  0.00 |  0.46  0.00 |  +0.00  +0.00 \n"
                               "---------------------+-------------+-------------+---------------\n"
                               "               Total |   ---   --- |   ---   --- |  +0.12  +0.06 \n"
                               "\n"
                               "Uncertainty margin: White: +0.00, Black: +0.00\n"
                               "Scaling: 100.00% MG,   0.00% * 100.00% EG.\n"
                               "Total evaluation: 0.12";
  EXPECT_EQ(trace_evaluate(pos), expected);
  Value m;
  EXPECT_EQ(evaluate(pos, m), Value(24));
}

TEST_F(EvaluateTest, TraceOfASpecialisedEndgame) {
  Position pos("k7/8/2K5/8/8/8/8/7R w - - 0 1", false, 0);
  read_evaluation_uci_options(WHITE);
  const std::string expected =
      "           Eval term |    White    |    Black    |     Total     \n"
      "                     |   MG    EG  |   MG    EG  |   MG     EG   \n"
      "---------------------+-------------+-------------+---------------\n"
      "Material, PST, Tempo |   ---   --- |   ---   --- |  +0.00  +0.00 \n"
      "  Material imbalance |   ---   --- |   ---   --- |  +0.00  +0.00 \n"
      "               Pawns |   ---   --- |   ---   --- |  +0.00  +0.00 \n"
      "             Knights |  0.00  0.00 |  0.00  0.00 |  +0.00  +0.00 \n"
      "             Bishops |  0.00  0.00 |  0.00  0.00 |  +0.00  +0.00 \n"
      "               Rooks |  0.00  0.00 |  0.00  0.00 |  +0.00  +0.00 \n"
      "              Queens |  0.00  0.00 |  0.00  0.00 |  +0.00  +0.00 \n"
      "            Mobility |  0.00  0.00 |  0.00  0.00 |  +0.00  +0.00 \n"
      "         King safety |  0.00  0.00 |  0.00  0.00 |  +0.00  +0.00 \n"
      "             Threats |  0.00  0.00 |  0.00  0.00 |  +0.00  +0.00 \n"
      "        Passed pawns |  0.00  0.00 |  0.00  0.00 |  +0.00  +0.00 \n"
      "   Unstoppable pawns |   ---   --- |   ---   --- |  +0.00  +0.00 \n"
      "               Space |  0.00  0.00 |  0.00  0.00 |  +0.00  +0.00 \n"
      "---------------------+-------------+-------------+---------------\n"
      "               Total |   ---   --- |   ---   --- |  +0.00  +0.00 \n";
  EXPECT_EQ(trace_evaluate(pos), expected);
}

} // namespace
