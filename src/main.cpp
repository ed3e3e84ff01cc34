// main.cpp: process entry. Builds the start-up tables in dependency order, then runs either
// the benchmark (with arguments) or the banner and the UCI command loop.
#include <cstdio>
#include <iostream>
#include <string>

#include "benchmark.h"
#include "bitboard.h"
#include "bitcount.h"
#include "misc.h"
#include "thread.h"
#include "uci.h"

int main(int argc, char* argv[]) {
  // No buffering anywhere: output must leave at once for the GUI, and the search's input
  // poll tests the descriptor, which cannot see bytes already taken into a buffer.
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::cin.rdbuf()->pubsetbuf(nullptr, 0);
  std::cout.rdbuf()->pubsetbuf(nullptr, 0);

  init_engine();

  if (argc > 1)
    benchmark(argc, argv);
  else {
    write_line(engine_name() + " by " + EngineAuthors);
    if (CpuHasPOPCNT)
      write_line("Good! CPU has hardware POPCNT.");

    std::string line;
    while (read_input_line(line))
      if (!execute_uci_command(line))
        break;
  }
  Threads.exit();
  return 0;
}
