#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "bitboard.h"
#include "position.h"
#include "position_data.h"
#include "movegen.h"

namespace {

struct PerftCase {
  std::string name, fen;
  std::vector<int64_t> counts; // counts[d - 1] = perft at depth d
};

// "FEN ;D1 n ;D2 n ..." lines, each after a "# name" comment.
std::vector<PerftCase> read_epd(const std::string& path) {
  std::vector<PerftCase> cases;
  std::ifstream in(path);
  std::string line, name;
  while (std::getline(in, line)) {
    if (line.empty())
      continue;
    if (line[0] == '#') {
      name = line.substr(1);
      continue;
    }
    PerftCase c;
    c.name = name;
    std::istringstream fields(line);
    std::getline(fields, c.fen, ';');
    std::string field;
    while (std::getline(fields, field, ';')) {
      std::istringstream f(field);
      std::string depth;
      int64_t n = -1;
      f >> depth >> n;
      c.counts.push_back(n);
    }
    cases.push_back(c);
  }
  return cases;
}

// Deepest count tested: everything with TEST_SLOW=1; under the sanitizers (TEST_LIGHT=1)
// counts up to about 200 thousand; otherwise up to about 5 million per position.
int64_t count_limit() {
  if (std::getenv("TEST_SLOW") && std::string(std::getenv("TEST_SLOW")) == "1")
    return INT64_MAX;
  if (std::getenv("TEST_LIGHT") && std::string(std::getenv("TEST_LIGHT")) == "1")
    return 200000;
  return 5000000;
}

void run_suite(const std::string& path, bool chess960, size_t expectedPositions) {
  const auto cases = read_epd(path);
  ASSERT_EQ(cases.size(), expectedPositions) << "cannot read " << path
                                             << " (run from the repository root)";
  const int64_t limit = count_limit();
  for (const auto& c : cases) {
    Position pos(c.fen, chess960, 0);
    const std::string fenBefore = pos.to_fen();
    const Key keyBefore = pos.get_key();
    for (size_t d = 1; d <= c.counts.size() && c.counts[d - 1] <= limit; d++)
      EXPECT_EQ(perft(pos, Depth(int(d) * ONE_PLY)), c.counts[d - 1])
          << c.name << ": " << c.fen << " depth " << d;
    // Every move made is taken back.
    EXPECT_EQ(pos.to_fen(), fenBefore) << c.name;
    EXPECT_EQ(pos.get_key(), keyBefore) << c.name;
  }
}

} // namespace

TEST(Perft, StandardSuite) { run_suite("tests/data/perft-standard.epd", false, 51); }

TEST(Perft, Chess960Suite) { run_suite("tests/data/perft-960.epd", true, 71); }

// The last ply is counted from the move list, so depth 1 and depth 0 agree.
TEST(Perft, ShallowDepths) {
  Position pos("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, 0);
  EXPECT_EQ(perft(pos, Depth(ONE_PLY)), 20);
  EXPECT_EQ(perft(pos, DEPTH_ZERO), 20);
  EXPECT_EQ(perft(pos, Depth(3 * ONE_PLY)), 8902);
  Position mate("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", false, 0);
  EXPECT_EQ(perft(mate, Depth(3 * ONE_PLY)), 0);
}
