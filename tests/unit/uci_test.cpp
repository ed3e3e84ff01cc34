// uci_test.cpp: parsing of the "go" command into search limits.
#include "uci.h"

#include <gtest/gtest.h>

namespace {

// Feeds the words that follow "go" to read_go, with a fresh GoCommand on every call so that no row
// can affect another.
GoCommand parse(const std::string& words) {
  std::istringstream is(words);
  GoCommand go;
  go.limits.maxDepth = 1234; // must be reset by read_go
  read_go(is, go);
  return go;
}

} // namespace

// Unknown words are skipped one at a time: in "foo depth 5 bar 7 nodes 9" the loose 7 reaches no
// field and nodes still becomes 9. Flags read before a failed number survive, as "infinite depth"
// shows, while words after it have no effect.
TEST(ReadGo, FieldsAndStopRules) {
  struct Case {
    const char* words;
    int wtime, btime, winc, binc, movesToGo, depth, nodes, movetime;
    bool infinite, ponder;
  } cases[] = {
      {"", 0, 0, 0, 0, 0, 0, 0, 0, false, false},
      {"wtime 60000 btime 30000 winc 1000 binc 0", 60000, 30000, 1000, 0, 0, 0, 0, 0, false, false},
      {"movestogo 40 depth 7 nodes 100000 movetime 2500", 0, 0, 0, 0, 40, 7, 100000, 2500, false,
       false},
      {"infinite ponder", 0, 0, 0, 0, 0, 0, 0, 0, true, true},
      {"depth 5 foo", 0, 0, 0, 0, 0, 5, 0, 0, false, false},
      {"foo depth 5 bar 7 nodes 9", 0, 0, 0, 0, 0, 5, 9, 0, false, false},
      {"wtime -250 winc -5", -250, 0, -5, 0, 0, 0, 0, 0, false, false},
      {"depth 2147483647", 0, 0, 0, 0, 0, 2147483647, 0, 0, false, false},
      // An unreadable number leaves its field at 0 and ends the line.
      {"depth 99999999999 nodes 5 infinite", 0, 0, 0, 0, 0, 0, 0, 0, false, false},
      {"nodes 5 depth -99999999999 infinite", 0, 0, 0, 0, 0, 0, 5, 0, false, false},
      {"movetime abc depth 5", 0, 0, 0, 0, 0, 0, 0, 0, false, false},
      {"infinite depth", 0, 0, 0, 0, 0, 0, 0, 0, true, false},
      {"depth 12abc nodes 3", 0, 0, 0, 0, 0, 12, 3, 0, false, false}, // "abc" is a skipped word
  };
  for (const Case& c : cases) {
    GoCommand go = parse(c.words);
    SCOPED_TRACE(c.words);
    EXPECT_EQ(go.time[WHITE], c.wtime);
    EXPECT_EQ(go.time[BLACK], c.btime);
    EXPECT_EQ(go.increment[WHITE], c.winc);
    EXPECT_EQ(go.increment[BLACK], c.binc);
    EXPECT_EQ(go.limits.movesToGo, c.movesToGo);
    // The empty row turns the seeded 1234 into 0, which shows that read_go clears old limits.
    // 2147483647 is the largest 32-bit int and must still be accepted.
    EXPECT_EQ(go.limits.maxDepth, c.depth);
    EXPECT_EQ(go.limits.maxNodes, c.nodes);
    EXPECT_EQ(go.limits.maxTime, c.movetime);
    EXPECT_EQ(go.limits.infinite, c.infinite);
    EXPECT_EQ(go.limits.ponder, c.ponder);
    EXPECT_EQ(go.limits.time, 0); // bound to the side to move later
    EXPECT_EQ(go.limits.increment, 0);
    EXPECT_TRUE(go.searchMoves.empty());
  }
}

// After searchmoves nothing is treated as a keyword: "depth 9" becomes two more strings, so
// maxDepth keeps the 3 from the earlier field. The words are stored as text even when they are not
// moves.
TEST(ReadGo, SearchMovesTakeTheRestOfTheLine) {
  GoCommand go = parse("depth 3 searchmoves e2e4 d2d4 depth 9");
  EXPECT_EQ(go.limits.maxDepth, 3);
  EXPECT_EQ(go.searchMoves, (std::vector<std::string>{"e2e4", "d2d4", "depth", "9"}));
}
