#include "search.h"

#include <iostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "move.h"
#include "movegen.h"
#include "nodesearch.h"
#include "position.h"
#include "tt.h"
#include "ucioption.h"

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

namespace {

struct Fixture {
  Fixture(const char* fen) : pos(fen, false, 0) {}
  Move move(const char* uci) const {
    Move m = move_from_uci(pos, uci);
    EXPECT_NE(m, MOVE_NONE) << uci;
    return m;
  }
  Position pos;
};

struct ExtensionCase {
  const char* fen;
  const char* move;
  int pv, nonPv;  // extension in half plies at each node type
  bool dangerous;
};

} // namespace

// Extensions and the dangerous flag: passed pawn pushes, checks by the side with and
// without heavy material, the capture that leaves a pawn ending, and plain moves.
TEST(SearchMoveTests, Extension) {
  const ExtensionCase cases[] = {
      {"4k3/8/4P3/8/8/8/8/4K3 w - - 0 1", "e6e7", 2, 1, true},   // passed pawn to the 7th
      {"4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", "e5e6", 1, 0, true},   // passed pawn to the 6th
      {"4k3/3p4/8/4P3/8/8/8/4K3 w - - 0 1", "e5e6", 0, 0, false}, // not passed
      {"4k3/8/8/8/8/8/8/R2QK3 w - - 0 1", "a1a8", 2, 1, true},   // safe check, Q + R
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", 0, 0, true},    // check, rook only
      {"4k3/8/8/8/8/8/3Q4/R3K3 w - - 0 1", "d2d7", 0, 0, true},  // check losing the queen
      {"4k3/p7/8/8/8/8/3r4/4K2P w - - 0 1", "e1d2", 2, 2, true}, // into a pawn ending
      {"4k3/p7/8/8/8/8/3r4/R3K2P w - - 0 1", "e1d2", 0, 0, false},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a2", 0, 0, false},
  };
  for (const auto& c : cases) {
    Fixture f(c.fen);
    Move m = f.move(c.move);
    CheckInfo ci(f.pos);
    bool check = f.pos.move_gives_check(m, ci);
    bool cap = f.pos.move_is_capture_or_promotion(m);
    bool dangerous = false;
    EXPECT_EQ(extension<PV>(f.pos, m, cap, check, &dangerous), c.pv) << c.fen << " " << c.move;
    EXPECT_EQ(dangerous, c.dangerous) << c.fen << " " << c.move;
    EXPECT_EQ(extension<NON_PV>(f.pos, m, cap, check, &dangerous), c.nonPv) << c.fen;
  }
}

TEST(SearchMoveTests, SeeSignSkipsTheExchangeForCheapAttackers) {
  Fixture f("4k3/8/2p5/3q4/4P3/8/8/Q3K3 w - - 0 1");
  EXPECT_GT(see_sign(f.pos, f.move("e4d5")), 0);  // pawn takes a defended queen
  Fixture g("4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1");
  EXPECT_EQ(see_sign(g.pos, g.move("d1d5")), 198 - 2521);  // queen takes a defended pawn
}

TEST(SearchMoveTests, ConnectedThreat) {
  // The black bishop on d5 threatens the knight on g2.
  Fixture f("4k3/8/8/3b4/8/4P1N1/6N1/4K3 w - - 0 1");
  Move threat = make_move(SQ_D5, SQ_G2);
  EXPECT_TRUE(connected_threat(f.pos, f.move("g2h4"), threat));   // the target moves away
  EXPECT_TRUE(connected_threat(f.pos, f.move("e1f1"), threat));   // the king defends it
  EXPECT_TRUE(connected_threat(f.pos, f.move("e3e4"), threat));   // a safe block
  EXPECT_FALSE(connected_threat(f.pos, f.move("e1d1"), threat));  // unrelated
}

TEST(SearchMoveTests, ConnectedMoves) {
  // Black's knight came from b5 to c3; the null-move refutations are black moves.
  Fixture f("4k3/4r3/8/8/8/2n5/8/4K2R w - - 0 1");
  Move m1 = make_move(SQ_B5, SQ_C3);
  EXPECT_TRUE(connected_moves(f.pos, m1, make_move(SQ_C3, SQ_E2)));   // same piece again
  EXPECT_TRUE(connected_moves(f.pos, m1, make_move(SQ_E7, SQ_E4)));   // lands where it helps
  EXPECT_TRUE(connected_moves(f.pos, m1, make_move(SQ_E7, SQ_B5)));   // the vacated square
  EXPECT_FALSE(connected_moves(f.pos, m1, make_move(SQ_E7, SQ_E5)));
  EXPECT_FALSE(connected_moves(f.pos, m1, make_move(SQ_E8, SQ_D8)));
}

TEST(SearchMoveTests, CheckIsDangerous) {
  Value best = -VALUE_INFINITE;
  // A queen contact check is always searched.
  Fixture q("8/8/8/4k3/8/8/8/K3Q3 w - - 0 1");
  EXPECT_TRUE(check_is_dangerous(q.pos, q.move("e1e4"), VALUE_ZERO, Value(500), &best));
  // A distant rook check with escape squares: only worth it if it forks something.
  Fixture r("8/8/8/n3k3/8/8/8/K6R w - - 0 1");
  Move m = r.move("h1h5");
  EXPECT_TRUE(check_is_dangerous(r.pos, m, VALUE_ZERO, Value(500), &best));
  EXPECT_EQ(best, -VALUE_INFINITE);  // unchanged when true
  EXPECT_FALSE(check_is_dangerous(r.pos, m, Value(-1000), Value(500), &best));
  EXPECT_EQ(best, -1000 + 846);  // raised to the best forked piece's futility value
  Fixture n("8/8/8/4k3/8/8/8/K6R w - - 0 1");
  best = Value(-77);
  EXPECT_FALSE(check_is_dangerous(n.pos, n.move("h1h5"), VALUE_ZERO, Value(500), &best));
  EXPECT_EQ(best, -77);
}

namespace {

// Writes the entry a key collision or a write torn by another thread could leave: a move
// that is no move of the position, and nothing else the node could use.
void store_bad_move(const Position& pos, Move m) {
  TT.store(pos.get_key(), VALUE_NONE, VALUE_TYPE_NONE, DEPTH_NONE, m, VALUE_NONE, VALUE_NONE);
}

// The bad move at the position and at every position one and two plies on, so that both
// the main search and the quiescence search meet it before their move pickers reject it.
void poison_table(Position& pos, Move m, int plies) {
  store_bad_move(pos, m);
  if (plies == 0)
    return;
  MoveStack mlist[MAX_MOVES];
  const MoveStack* last = generate<MT_LEGAL>(pos, mlist);
  for (const MoveStack* cur = mlist; cur != last; cur++) {
    StateInfo st;
    pos.do_move(cur->move, st);
    poison_table(pos, m, plies - 1);
    pos.undo_move(cur->move);
  }
}

} // namespace

// A table move is read before anything has checked it: its child's entry is fetched early
// at every node and quiescence node. With its origin empty, or holding a piece of the side
// not to move, the search must not read outside its tables (the sanitizer build fails the
// test then), and it still plays a legal move.
TEST(SearchHashMove, MovesOfOtherPositionsInTheTableAreHarmless) {
  const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  struct { Move move; const char* what; } cases[] = {
      {make_move(SQ_C4, SQ_C5), "empty origin"},
      {make_promotion_move(SQ_C4, SQ_C5, QUEEN), "empty origin, promotion code"},
      {make_move(SQ_E7, SQ_C5), "the black queen's move: wrong colour where white moves"},
      {make_move(SQ_F3, SQ_F5), "the white queen's move: wrong colour where black moves"},
  };
  Options[Opt::OwnBook].set_value("false");
  const bool quitOnEnd = QuitOnEndOfInput;
  QuitOnEndOfInput = false;  // the test's input is not a GUI
  for (const auto& c : cases) {
    Position pos(fen, false, 0);
    const std::string before = pos.to_fen();
    TT.clear();
    poison_table(pos, c.move, 2);

    SearchLimits limits = {};
    limits.maxDepth = 2;  // the children are searched at depth 1, then in the main search
    Move all[] = {MOVE_NONE};
    std::ostringstream out;
    std::streambuf* console = std::cout.rdbuf(out.rdbuf());
    think(pos, limits, all);
    std::cout.rdbuf(console);

    EXPECT_EQ(pos.to_fen(), before) << c.what;
    const std::string text = out.str();
    const size_t at = text.rfind("bestmove ");
    ASSERT_NE(at, std::string::npos) << c.what << "\n" << text;
    const std::string best = text.substr(at + 9, text.find_first_of(" \n", at + 9) - at - 9);
    const Move m = move_from_uci(pos, best);
    EXPECT_TRUE(m != MOVE_NONE && pos.move_is_legal(m)) << c.what << ": " << best;
  }
  TT.clear();
  QuitOnEndOfInput = quitOnEnd;
  Options[Opt::OwnBook].set_value("true");
}
