// uci.h: the command loop's entry point and the parsing of "go", which is kept apart
// from the position so it can be checked on its own.
#ifndef UCI_H_INCLUDED
#define UCI_H_INCLUDED

#include <sstream>
#include <string>
#include <vector>

#include "search.h"
#include "types.h"

extern const std::string StartPositionFEN;

// The start-up sequence of every program built from these sources (the engine, the unit
// tests, the fuzz harnesses, the benchmark tools), in dependency order: bitboards, hash keys
// and piece-square tables, the KPK bitbase, the search tables, the threads (thread 0's
// material table builds the endgame registry, which needs the keys), then the option
// actions (init_option_actions). Runs once per process; later calls do nothing.
void init_engine();

// Start-up, after the thread manager: gives Hash, Clear Hash and Threads their actions and
// builds the tables their start-up values ask for, so that neither a setoption nor the
// first search pays for allocation on the game clock.
void init_option_actions();

// Handles one input line; false means stop reading commands ("quit", or a "quit" that
// arrived during a search).
bool execute_uci_command(const std::string& line);

// The words of a "go" command before they are bound to a position: both clocks (the side
// to move picks one) and the search-move words still as text.
struct GoCommand {
  SearchLimits limits;
  int time[2];
  int increment[2];
  std::vector<std::string> searchMoves;
};

// Reads the rest of a "go" line. An unreadable number after a keyword leaves its field at 0
// and ends the reading, so junk never turns into a huge limit.
void read_go(std::istringstream& is, GoCommand& go);

#endif // UCI_H_INCLUDED
