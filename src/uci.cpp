// uci.cpp: the UCI command loop. It owns the command position and its setup state, parses
// the protocol and console commands, and hands "go" to the search, which returns only after
// it has written "bestmove".
#include "uci.h"

#include <iostream>
#include <sstream>
#include <string>

#include "misc.h"
#include "search.h"
#include "ucioption.h"

const std::string StartPositionFEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

namespace {

// Writes one whole line in a single call, then the newline and a flush.
void print_line(const std::string& s) { std::cout << s + "\n" << std::flush; }

// "setoption name <name...> [value <value...>]". Names and values may hold single spaces;
// a missing value presses a button.
void set_option(std::istringstream& is) {
  std::string token, name, value = "true";

  is >> token; // normally "name"
  is >> name;
  while (is >> token && token != "value")
    name += " " + token;

  if (token == "value" && is >> token) {
    value = token;
    while (is >> token)
      value += " " + token;
  }

  // find(), not operator[]: an unknown name must not be added to the table.
  auto it = Options.find(name);
  if (it == Options.end())
    print_line("No such option: " + name);
  else
    it->second.set_value(value);
}

void print_uci_identification() {
  std::ostringstream ss;
  ss << "id name " << engine_name() << "\nid author " << EngineAuthors << "\n"
     << Options << "\nuciok";
  print_line(ss.str());
}

} // namespace

void read_go(std::istringstream& is, GoCommand& go) {
  go = GoCommand();
  go.limits = SearchLimits();
  go.time[WHITE] = go.time[BLACK] = go.increment[WHITE] = go.increment[BLACK] = 0;

  std::string token;
  while (is >> token) {
    int* field = nullptr;
    if (token == "infinite")
      go.limits.infinite = true;
    else if (token == "ponder")
      go.limits.ponder = true;
    else if (token == "wtime")
      field = &go.time[WHITE];
    else if (token == "btime")
      field = &go.time[BLACK];
    else if (token == "winc")
      field = &go.increment[WHITE];
    else if (token == "binc")
      field = &go.increment[BLACK];
    else if (token == "movestogo")
      field = &go.limits.movesToGo;
    else if (token == "depth")
      field = &go.limits.maxDepth;
    else if (token == "nodes")
      field = &go.limits.maxNodes;
    else if (token == "movetime")
      field = &go.limits.maxTime;
    else if (token == "searchmoves") {
      while (is >> token)
        go.searchMoves.push_back(token);
    }

    if (field) {
      // A failed read (no digits, or beyond 32 bits) must not leave a clamped value behind.
      int v;
      if (!(is >> v))
        return;
      *field = v;
    }
  }
}

bool execute_uci_command(const std::string& rawLine) {
  // GUIs on some systems end lines with "\r\n".
  std::string line = rawLine;
  if (!line.empty() && line.back() == '\r')
    line.pop_back();

  std::istringstream is(line);
  std::string cmd;
  is >> cmd;

  if (cmd == "quit")
    return false;

  else if (cmd == "isready")
    print_line("readyok");

  else if (cmd == "setoption")
    set_option(is);

  else if (cmd == "uci")
    print_uci_identification();

  else
    print_line("Unknown command: " + line);

  return true;
}
