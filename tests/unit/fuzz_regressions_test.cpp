// Replays the inputs kept from fuzzing (tests/fuzz/regressions/<target>/, plus the seed
// corpora) through the same target bodies the libFuzzer drivers run, without libFuzzer: a
// fault that fuzzing once found stays found in the release and sanitizer unit builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define FUZZ_CHECK(cond, what)                                                                     \
  do {                                                                                             \
    if (!(cond)) {                                                                                 \
      ADD_FAILURE() << #cond << "\n  " << std::string(what);                                       \
      return 0;                                                                                    \
    }                                                                                              \
  } while (0)

#include "../fuzz/harness.h"

namespace {

namespace fs = std::filesystem;

// The tests run from the repository root; this file's own path finds it from elsewhere.
fs::path fuzz_dir() {
  if (fs::is_directory("tests/fuzz"))
    return "tests/fuzz";
  return fs::path(__FILE__).parent_path().parent_path() / "fuzz";
}

std::vector<fs::path> inputs_of(const std::string& target) {
  std::vector<fs::path> files;
  for (const char* kind : {"regressions", "corpus"}) {
    const fs::path dir = fuzz_dir() / kind / target;
    if (!fs::is_directory(dir))
      continue;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file())
        files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <typename Target> void replay(const std::string& target, Target run, size_t atLeast) {
  const std::vector<fs::path> files = inputs_of(target);
  // An empty list would pass without testing anything (a wrong working directory).
  ASSERT_GE(files.size(), atLeast) << "inputs of " << target << " not found";
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.string());
    const std::string data = read_file(f);
    run(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  }
}

TEST(FuzzRegressions, FenTextRoundTrips) {
  replay("fen", fuzz::fen_one, 2);
}

TEST(FuzzRegressions, MoveTextAndPlay) {
  replay("move", fuzz::move_one, 2);
}

TEST(FuzzRegressions, BookFiles) {
  replay("book", fuzz::book_one, 2);
}

// Whole command sequences with searches: takes standard input over for a pipe.
TEST(FuzzRegressions, CommandLoop) {
  replay("uci", fuzz::uci_one, 2);
}

// Every search of the command-loop target is held short by a bound the engine honours: a
// node budget, or while pondering (when no budget applies) an iteration limit, with the
// release queued behind the input's own lines.
TEST(FuzzRegressions, CommandLoopBoundsEverySearch) {
  struct Case {
    const char* in;
    const char* out;
    const char* release;
    bool byNodes;
    int depth;
  };
  const Case cases[] = {
      {"go", "go nodes 400", "", true, 0},
      {"go depth 2 nodes 9000", "go depth 2 nodes 400", "", false, 2},
      {"go infinite nodes 0", "go nodes 400 infinite nodes 400", "stop\n", true, 0},
      {"go ponder", "go nodes 400 depth 3 ponder", "ponderhit\nstop\n", false, 3},
      {"go depth 9 ponder depth 0", "go nodes 400 depth 3 depth 3 ponder depth 3",
       "ponderhit\nstop\n", false, 3},
      {"go ponder infinite depth 1", "go depth 3 ponder infinite depth 1", "ponderhit\nstop\n",
       false, 1},
      // The command loop reads no further than an unreadable number, nor a keyword after
      // "searchmoves".
      {"go depth x ponder", "go nodes 400 depth x", "", true, 0},
      {"go searchmoves e2e4 ponder", "go nodes 400 searchmoves e2e4 ponder", "", true, 0},
  };
  for (const Case& c : cases) {
    const fuzz::BoundedGo go = fuzz::bounded_go(c.in);
    EXPECT_EQ(go.line, c.out) << c.in;
    EXPECT_EQ(go.release, c.release) << c.in;
    EXPECT_EQ(go.byNodes, c.byNodes) << c.in;
    EXPECT_EQ(go.depth, c.depth) << c.in;
  }
}

// What a search may take by its bound: the budget, or what the engine counted when the
// last iteration within the limit ended; only iterations past the limit count against it.
TEST(FuzzRegressions, NodesOfABoundFromTheSearchOutput) {
  const std::vector<std::string> said = {
      "info depth 1",
      "info depth 1 seldepth 1 multipv 1 score cp 10 nodes 20 nps 0 time 0 pv e2e4 ",
      "info depth 2",
      "info depth 2 seldepth 3 multipv 1 score cp 5 nodes 90 nps 0 time 0 pv e2e4 e7e5 ",
      "info depth 3",
      "info depth 3 seldepth 5 multipv 1 score cp 8 nodes 300 nps 0 time 0 pv e2e4 e7e5 ",
      "info depth 4",
      "info nodes 31000 nps 0 time 5",
      "bestmove e2e4 ponder e7e5"};
  EXPECT_EQ(fuzz::reported_nodes(said), 31000);
  fuzz::BoundedGo go;
  go.depth = 3;
  EXPECT_EQ(fuzz::nodes_of_bound(said, go), 300);
  go.depth = 4;
  EXPECT_EQ(fuzz::nodes_of_bound(said, go), 31000);
  go.byNodes = true;
  EXPECT_EQ(fuzz::nodes_of_bound(said, go), fuzz::FuzzSearchNodes);
}

// Faults fuzzing found, written out so the property reads without the raw input.

// A Chess960 set-up read with the flag off: "K"/"Q" would name the outermost rook on
// re-reading, so an inner castling rook keeps its file letter.
TEST(FuzzRegressions, InnerCastlingRookKeepsItsFile) {
  fuzz::CaptureCout quiet;
  Position pos;
  ASSERT_TRUE(pos.from_fen_checked("n3rrkr/1rqp1p2/8/8/8/8/8/N3BRKR b HFhf - 0 1", false));
  EXPECT_EQ(pos.to_fen(), "n3rrkr/1rqp1p2/8/8/8/8/8/N3BRKR b KQkf -");
  Position back;
  ASSERT_TRUE(back.from_fen_checked(pos.to_fen(), false));
  EXPECT_EQ(back.get_key(), pos.get_key());
  // Where the letters are unambiguous the usual form stays.
  ASSERT_TRUE(pos.from_fen_checked("r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", false));
  EXPECT_EQ(pos.to_fen(), "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
}

// A hash-table move code is only legal if it is exactly what the generator makes: a plain
// queen move with promotion-piece bits set would play as Qh7 yet differ from it.
TEST(FuzzRegressions, PlainMoveWithPromotionBitsIsNotLegal) {
  Position pos("4kb1Q/3n4/r2pp2p/1ppPnpp1/P1P2P2/P3Bq1b/3K2PP/RN1B2NR w - - 0 1", false, 0);
  const Move plain = make_move(SQ_H8, SQ_H7);
  ASSERT_TRUE(pos.move_is_legal(plain, pos.pinned_pieces(WHITE)));
  EXPECT_FALSE(pos.move_is_legal(Move(plain | (2 << 12)), pos.pinned_pieces(WHITE)));
}

// With the Chess960 flag off, castling of a king off the e-file would be written as the
// king's step to the g- or c-file, the text of a plain king move there: it keeps the
// king-takes-rook form instead.
TEST(FuzzRegressions, CastlingTextOfKingOffTheEFileIsUnique) {
  Position pos("1nbqkb2/4pp1r/4r2n/ppPp2p1/PP2PP2/7N/2P4P/QBBNRK1R w KQ - 0 14", false, 0);
  const Move oo = make_castle_move(SQ_F1, SQ_H1), step = make_move(SQ_F1, SQ_G1);
  ASSERT_TRUE(pos.move_is_legal(oo) && pos.move_is_legal(step));
  EXPECT_EQ(move_to_uci(oo, false), "f1h1");
  EXPECT_EQ(move_from_uci(pos, "f1g1"), step);
  EXPECT_EQ(move_from_uci(pos, "f1h1"), oo);
  // A king on the e-file keeps the usual two-square text.
  EXPECT_EQ(move_to_uci(make_castle_move(SQ_E8, SQ_A8), false), "e8c8");
}

// Promoted queens against a bare king: the endgame's material sum plus its known-win bonus
// went past the mate scores. A static value stays below them, whoever is to move, and the
// stronger side still sees a big advantage.
TEST(FuzzRegressions, EvaluationOfManyQueensStaysOutOfTheMateRange) {
  for (const char* fen : {"1QQQ1Q1Q/8/6k1/3Q2P1/8/8/4K3/1R6 b - - 0 1",
                          "1QQQ1Q1Q/8/6k1/3Q2P1/8/8/4K3/1R6 w - - 0 1",
                          "QQQQQQQQ/QRRBBNN1/8/8/8/3k4/8/4K3 w - - 0 1",
                          "qqqqqqqq/qrrbbnn1/8/8/8/3K4/8/4k3 w - - 0 1"}) {
    Position pos(fen, false, 0);
    Value margin;
    read_evaluation_uci_options(pos.side_to_move());
    const Value v = evaluate(pos, margin);
    EXPECT_LT(std::abs(v), VALUE_MATE_IN_PLY_MAX) << fen;
    EXPECT_GT(std::abs(v), VALUE_KNOWN_WIN) << fen;
  }
}

} // namespace
