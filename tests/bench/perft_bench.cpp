// perft_bench.cpp: speed of the move generator and make/unmake, single-threaded.
// Runs perft 6 from the start position, then every position of an EPD suite at its
// deepest listed depth, checking each count, and prints leaf nodes per second.
// Usage: perft_bench [suite.epd] [max count per position, default: no limit]
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "bitboard.h"
#include "misc.h"
#include "movegen.h"
#include "position.h"
#include "uci.h"

namespace {

bool run(const std::string& label, const std::string& fen, int depth, int64_t expected,
         int64_t& totalNodes, int64_t& totalMs) {
  Position pos(fen, false, 0);
  const int t0 = get_system_time();
  const int64_t n = perft(pos, Depth(depth * ONE_PLY));
  const int ms = get_system_time() - t0;
  totalNodes += n;
  totalMs += ms;
  std::cout << label << " perft " << depth << ": " << n << " nodes, " << ms << " ms, "
            << (ms > 0 ? int64_t(n * 1000.0 / ms) : 0) << " nodes/second"
            << (n == expected ? "" : "  WRONG, expected " + std::to_string(expected)) << std::endl;
  return n == expected;
}

} // namespace

int main(int argc, char* argv[]) {
  init_engine();

  const std::string suite = argc > 1 ? argv[1] : "tests/data/perft-standard.epd";
  const int64_t maxCount = argc > 2 ? std::strtoll(argv[2], nullptr, 10) : INT64_MAX;
  int64_t nodes = 0, ms = 0;
  bool ok = run("start position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                6, 119060324, nodes, ms);

  std::ifstream in(suite);
  if (!in) {
    std::cerr << "Unable to open " << suite << std::endl;
    return 1;
  }
  std::string line, name;
  int64_t suiteNodes = 0, suiteMs = 0;
  while (std::getline(in, line)) {
    if (line.empty())
      continue;
    if (line[0] == '#') {
      name = line.substr(line.find_first_not_of("# "));
      continue;
    }
    std::istringstream fields(line);
    std::string fen, field;
    std::getline(fields, fen, ';');
    int depth = 0;
    int64_t count = 0;
    // The deepest listed depth within the limit.
    while (std::getline(fields, field, ';')) {
      std::istringstream f(field);
      std::string d;
      int64_t n;
      if (f >> d >> n && n <= maxCount) {
        depth = std::atoi(d.c_str() + 1);
        count = n;
      }
    }
    if (depth > 0)
      ok &= run(name, fen, depth, count, suiteNodes, suiteMs);
  }
  std::cout << "\nSuite total: " << suiteNodes << " nodes, " << suiteMs << " ms, "
            << (suiteMs > 0 ? int64_t(suiteNodes * 1000.0 / suiteMs) : 0) << " nodes/second"
            << "\nStart position perft 6: " << (ms > 0 ? int64_t(nodes * 1000.0 / ms) : 0)
            << " nodes/second" << std::endl;
  return ok ? 0 : 1;
}
