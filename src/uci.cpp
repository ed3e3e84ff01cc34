// uci.cpp: the UCI command loop. It owns the command position and its setup state, parses
// the protocol and console commands, and hands "go" to the search, which returns only after
// it has written "bestmove".
#include "uci.h"

#include <sstream>
#include <string>

#include "bitbase.h"
#include "bitboard.h"
#include "evaluate.h"
#include "misc.h"
#include "move.h"
#include "movegen.h"
#include "position.h"
#include "search.h"
#include "thread.h"
#include "tt.h"
#include "ucioption.h"

const std::string StartPositionFEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

namespace {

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
    write_line("No such option: " + name);
  else
    it->second.set_value(value);
}

// "position startpos|fen <fen> [moves ...]". The setup moves are played into one reused
// record and detached after each, so the position never points into this frame.
void set_position(Position& pos, std::istringstream& is) {
  std::string token, fen;

  is >> token;
  if (token == "startpos") {
    pos.from_fen(StartPositionFEN, false);
    is >> token; // normally "moves"
  } else if (token == "fen") {
    while (is >> token && token != "moves")
      fen += token + " ";
    // A rejected FEN has been reported; its moves would be played on the wrong board.
    // Outside input is also checked against the board invariants the engine relies on.
    if (!pos.from_fen_checked(fen, Options[Opt::Chess960].value<bool>()))
      return;
  } else
    return;

  StateInfo st;
  while (is >> token) {
    Move m = move_from_uci(pos, token);
    // Once one move does not fit, the rest of the list is about another game.
    if (m == MOVE_NONE)
      break;
    pos.do_setup_move(m, st);
  }
}

// Binds the parsed limits to the position: the clock of the side to move, and the search
// moves, ending at the first word that is not a legal move.
bool go(Position& pos, std::istringstream& is) {
  GoCommand cmd;
  read_go(is, cmd);

  Color us = pos.side_to_move();
  cmd.limits.time = cmd.time[us];
  cmd.limits.increment = cmd.increment[us];

  // The last slot is kept for the terminator; moves beyond it are dropped.
  Move searchMoves[MAX_MOVES];
  int n = 0;
  for (const std::string& word : cmd.searchMoves) {
    if (n == MAX_MOVES - 1)
      break;
    Move m = move_from_uci(pos, word);
    if (m == MOVE_NONE)
      break;
    searchMoves[n++] = m;
  }
  searchMoves[n] = MOVE_NONE;

  return think(pos, cmd.limits, searchMoves);
}

// "perft <plies>": counts leaves and reports time and speed.
void perft_command(Position& pos, std::istringstream& is) {
  int plies;
  if (!(is >> plies))
    return;

  int t0 = get_system_time();
  int64_t count = perft_plies(pos, plies);
  int elapsed = get_system_time() - t0;

  // A count faster than the clock's resolution is reported as if it took 1 ms.
  double seconds = (elapsed > 0 ? elapsed : 1) / 1000.0;
  std::ostringstream ss;
  ss << "\nNodes " << count << "\nTime (ms) " << elapsed << "\nNodes/second "
     << int64_t(double(count) / seconds);
  write_line(ss.str());
}

void print_keys(const Position& pos) {
  // A local stream, so the hexadecimal format cannot leak into later output.
  std::ostringstream ss;
  ss << std::hex << "key: " << pos.get_key() << "\nmaterial key: " << pos.get_material_key()
     << "\npawn key: " << pos.get_pawn_key();
  write_line(ss.str());
}

void print_uci_identification() {
  std::ostringstream ss;
  ss << "id name " << engine_name() << "\nid author " << EngineAuthors << "\n"
     << Options << "\nuciok";
  write_line(ss.str());
}

// A new Hash size is allocated and zeroed now: the GUI's next "isready" is answered only
// when the table is ready. An allocation failure ends the program here, at the command
// that asked for the size.
void on_hash(UCIOption& o) { TT.set_size(o.value<int>()); }

// The button empties the table at once and springs back.
void on_clear_hash(UCIOption& o) {
  if (o.value<bool>()) {
    o.set_value("false");
    TT.clear();
  }
}

// Every thread the option makes active gets its pawn and material tables now.
void on_threads(UCIOption& o) { Threads.init_hash_tables(o.value<int>()); }

} // namespace

void init_option_actions() {
  Options[Opt::Hash].set_on_change(on_hash);
  Options[Opt::ClearHash].set_on_change(on_clear_hash);
  Options[Opt::Threads].set_on_change(on_threads);
  on_hash(Options[Opt::Hash]);
  on_threads(Options[Opt::Threads]);
}

void init_engine() {
  static bool done = false;
  if (done)
    return;
  done = true;
  init_bitboards();
  Position::init();
  init_kpk();
  init_search();
  Threads.init();
  init_option_actions();
}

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
  // GUIs on some systems end lines with "\r\n"; the same rule as for lines read here.
  const std::string line = strip_line_end(rawLine);

  // The command position, set up on the first command (the start-up tables exist by then)
  // and kept for the whole process.
  static Position pos(StartPositionFEN, false, 0);

  std::istringstream is(line);
  std::string cmd;
  is >> cmd;

  if (cmd == "quit")
    return false;

  else if (cmd == "go")
    return go(pos, is);

  else if (cmd == "ucinewgame")
    pos.from_fen(StartPositionFEN, false);

  else if (cmd == "isready")
    write_line("readyok");

  else if (cmd == "position")
    set_position(pos, is);

  else if (cmd == "setoption")
    set_option(is);

  else if (cmd == "perft")
    perft_command(pos, is);

  else if (cmd == "d")
    write_line(pos.print());

  else if (cmd == "flip")
    pos.flip();

  else if (cmd == "eval") {
    read_evaluation_uci_options(pos.side_to_move());
    write_line(trace_evaluate(pos));
  }

  else if (cmd == "key")
    print_keys(pos);

  else if (cmd == "uci")
    print_uci_identification();

  else
    write_line("Unknown command: " + line);

  return true;
}
