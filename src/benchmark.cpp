// benchmark.cpp: the fixed benchmark. It searches (or perft-counts) a list of positions
// with one kind of limit and reports the total nodes, the time and the speed. With one
// thread and a depth limit its node count is a signature of the search.
#include "benchmark.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "misc.h"
#include "movegen.h"
#include "position.h"
#include "search.h"
#include "ucioption.h"

namespace {

const char* Defaults[] = {
  "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
  "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
  "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
  "4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - - 7 19",
  "rq3rk1/ppp2ppp/1bnpb3/3N2B1/3NP3/7P/PPPQ1PP1/2KR3R w - - 7 14",
  "r1bq1r1k/1pp1n1pp/1p1p4/4p2Q/4Pp2/1BNP4/PPP2PPP/3R1RK1 w - - 2 14",
  "r3r1k1/2p2ppp/p1p1bn2/8/1q2P3/2NPQN2/PPP3PP/R4RK1 b - - 2 15",
  "r1bbk1nr/pp3p1p/2n5/1N4p1/2Np1B2/8/PPP2PPP/2KR1B1R w kq - 0 13",
  "r1bq1rk1/ppp1nppp/4n3/3p3Q/3P4/1BP1B3/PP1N2PP/R4RK1 w - - 1 16",
  "4r1k1/r1q2ppp/ppp2n2/4P3/5Rb1/1N1BQ3/PPP3PP/R5K1 w - - 1 17",
  "2rqkb1r/ppp2p2/2npb1p1/1N1Nn2p/2P1PP2/8/PP2B1PP/R1BQK2R b KQ - 0 11",
  "r1bq1r1k/b1p1npp1/p2p3p/1p6/3PP3/1B2NN2/PP3PPP/R2Q1RK1 w - - 1 16",
  "3r1rk1/p5pp/bpp1pp2/8/q1PP1P2/b3P3/P2NQRPP/1R2B1K1 b - - 6 22",
  "r1q2rk1/2p1bppp/2Pp4/p6b/Q1PNp3/4B3/PP1R1PPP/2K4R w - - 2 18",
  "4k2r/1pb2ppp/1p2p3/1R1p4/3P4/2r1PN2/P4PPP/1R4K1 b - - 3 22",
  "3q2k1/pb3p1p/4pbp1/2r5/PpN2N2/1P2P2P/5PP1/Q2R2K1 b - - 4 26",
  ""
};

// The leading decimal digits of s as a number (0 without any), capped at INT_MAX.
int leading_number(const std::string& s) {
  long long n = 0;
  for (size_t i = 0; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++)
    n = std::min(n * 10 + (s[i] - '0'), (long long)INT_MAX);
  return int(n);
}

// Whether fen sets up a position the search may be given: readable, and within what the
// board code assumes (kings, pawns, the side not to move not in check). A rejected text
// is reported by the set-up itself.
bool usable_fen(const std::string& fen) {
  Position pos;
  return pos.from_fen_checked(fen, false);
}

} // namespace

void benchmark(int argc, char* argv[]) {
  if (argc < 2 || std::string(argv[1]) != "bench" || argc > 7) {
    write_line("Usage: varnock bench [hash size = 128] [threads = 1] [limit = 12] "
               "[fen positions file = default] [limited by depth, time, nodes or perft = depth]");
    return;
  }

  std::vector<std::string> fens;
  for (int i = 0; *Defaults[i]; i++) fens.push_back(Defaults[i]);

  const std::string ttSize    = argc > 2 ? argv[2] : "128";
  const std::string threads   = argc > 3 ? argv[3] : "1";
  const std::string limitText = argc > 4 ? argv[4] : "12";
  const std::string fenFile   = argc > 5 ? argv[5] : "default";
  const std::string kind      = argc > 6 ? argv[6] : "depth";

  Options[Opt::Hash].set_value(ttSize);
  Options[Opt::Threads].set_value(threads);
  Options[Opt::OwnBook].set_value("false");

  SearchLimits limits = {};
  const int limit     = leading_number(limitText);
  if (kind == "nodes")
    limits.maxNodes = limit;
  else if (kind == "time")
    limits.maxTime = limit > INT_MAX / 1000 ? INT_MAX : limit * 1000;
  else
    limits.maxDepth = limit;

  if (fenFile != "default") {
    std::ifstream file(fenFile.c_str());
    if (!file.is_open()) {
      write_line(std::cerr, "Unable to open FEN file " + fenFile);
      std::exit(EXIT_FAILURE);
    }
    fens.clear();
    // The protocol's line rule: CR LF line ends and padded lines read as plain lines.
    std::string line;
    while (read_line(file, line))
      if (!line.empty()) fens.push_back(line);
  }

  // Unusable positions are reported once and left out, so that "n" counts what is run.
  std::vector<std::string> usable;
  for (const std::string& fen : fens)
    if (usable_fen(fen)) usable.push_back(fen);

  // Nobody types commands here: an exhausted standard input must not end the run.
  QuitOnEndOfInput = false;

  const int startTime = get_system_time();
  int64_t totalNodes  = 0;
  const int n         = int(usable.size());

  for (int i = 0; i < n; i++) {
    Position pos(usable[i], false, 0);

    write_line(std::cerr, "\nBench position: " + std::to_string(i + 1) + "/" + std::to_string(n));

    if (kind == "perft") {
      int64_t count = perft_plies(pos, limits.maxDepth);
      write_line(std::cerr, "\nPerft " + std::to_string(limits.maxDepth) +
                                " nodes counted: " + std::to_string(count));
      totalNodes += count;
    } else {
      Move searchMoves[] = {MOVE_NONE};
      if (!think(pos, limits, searchMoves)) break;
      totalNodes += int64_t(pos.nodes_searched());
    }
  }

  // A run shorter than a millisecond is counted as one, rather than dividing by zero.
  const int elapsed = get_system_time() - startTime;
  write_line(std::cerr, "\n==============================="
                        "\nTotal time (ms) : " + std::to_string(elapsed) +
                        "\nNodes searched  : " + std::to_string(totalNodes) +
                        "\nNodes/second    : " +
                        std::to_string(int64_t(double(totalNodes) / (std::max(elapsed, 1) / 1000.0))) +
                        "\n");
}
