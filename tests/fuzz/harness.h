// harness.h: the bodies of the fuzz targets, shared by the libFuzzer drivers
// (tests/fuzz/fuzz_*.cpp) and by the replay of the saved inputs in the unit tests, so a
// regression input runs through exactly the code that found it.
//
// Each target takes raw bytes and returns 0. A broken property fails FUZZ_CHECK, which the
// includer defines: the fuzz drivers abort (libFuzzer keeps the input), the unit test
// records a test failure and the target returns early.
#ifndef FUZZ_HARNESS_H_INCLUDED
#define FUZZ_HARNESS_H_INCLUDED

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bitbase.h"
#include "bitboard.h"
#include "book.h"
#include "evaluate.h"
#include "misc.h"
#include "move.h"
#include "movegen.h"
#include "position.h"
#include "search.h"
#include "thread.h"
#include "types.h"
#include "uci.h"
#include "ucioption.h"

#ifndef FUZZ_CHECK
#error "define FUZZ_CHECK(cond, what) before including harness.h"
#endif

// The test data; the fuzz build names it by its full path, as its jobs run elsewhere.
#ifndef FUZZ_DATA_DIR
#define FUZZ_DATA_DIR "tests/data"
#endif

namespace fuzz {

// The engine's start-up, as main() runs it (once per process): tables, threads (evaluate()
// uses the pawn and material tables of thread 0) and the tables the Hash and Threads
// options size.
inline void init_tables() { init_engine(); }

// Sends std::cout into a string for the life of the object: "Error in FEN string" and
// board prints would otherwise flood the fuzzer's terminal, and the command-loop target
// reads back what the engine wrote.
class CaptureCout {
public:
  CaptureCout() : saved(std::cout.rdbuf(buf.rdbuf())) {}
  ~CaptureCout() { std::cout.rdbuf(saved); }
  std::string text() const { return buf.str(); }
  void reset() { buf.str(std::string()); }

private:
  std::ostringstream buf;
  std::streambuf* saved;
};

// Positions the move target falls back to when its FEN line is not accepted, so that
// byte streams without a readable FEN still explore play from varied set-ups.
inline const std::vector<std::string>& seed_positions() {
  static const std::vector<std::string> fens = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
      "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
      "2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9",
      "r3k1r1/8/8/8/8/8/8/R3K1R1 w GAga - 0 1",
      "8/8/8/3k4/8/8/3P4/3K4 w - - 0 1",
      "4k3/8/8/2pP4/8/8/8/4K3 w - c6 0 2",
      "k7/8/8/8/8/8/6Q1/7K b - - 0 1",
      "8/P7/8/8/8/8/7p/K6k w - - 0 1",
  };
  return fens;
}

// Chess960 FENs name castling rooks by file; the flag decides how moves are written.
inline bool is_chess960_fen(const std::string& fen) {
  const size_t side = fen.find(' ');
  if (side == std::string::npos)
    return false;
  const size_t rights = fen.find(' ', side + 1);
  if (rights == std::string::npos)
    return false;
  for (size_t i = rights + 1; i < fen.size() && fen[i] != ' '; i++)
    if (std::string("ABCDEFGHabcdefgh").find(fen[i]) != std::string::npos)
      return true;
  return false;
}

// Every legal move made and taken back: keys, placement and FEN come back unchanged and the
// incremental state matches a full recomputation after each move.
inline int check_moves_round_trip(Position& pos) {
  const std::string fen = pos.to_fen();
  const Key key = pos.get_key();
  MoveStack mlist[MAX_MOVES];
  MoveStack* last = generate<MT_LEGAL>(pos, mlist);
  for (MoveStack* cur = mlist; cur != last; cur++) {
    StateInfo st;
    const CheckInfo ci(pos);
    const bool check = pos.move_gives_check(cur->move, ci);
    pos.do_move(cur->move, st, ci, check);
    FUZZ_CHECK(pos.is_ok(), "incremental state after do_move of " +
                                move_to_uci(cur->move, pos.is_chess960()) + " in " + fen);
    FUZZ_CHECK(pos.in_check() == check, "move_gives_check disagrees with the position after " +
                                            move_to_uci(cur->move, pos.is_chess960()) + " in " +
                                            fen);
    pos.undo_move(cur->move);
    FUZZ_CHECK(pos.get_key() == key && pos.to_fen() == fen, "undo_move did not restore " + fen);
  }
  return 0;
}

// (a) FEN text in and out. Any bytes may arrive as a FEN: nothing may crash, a rejected FEN
// leaves the previous position as it was, an accepted one is internally consistent, and a
// position accepted from outside input writes a FEN that reads back to the same FEN and keys.
inline int fen_one(const uint8_t* data, size_t size) {
  init_tables();
  CaptureCout quiet;
  const std::string fen(reinterpret_cast<const char*>(data), size);
  const std::string startFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

  for (int chess960 = 0; chess960 <= 1; chess960++) {
    // Syntax-only set-up, used for the engine's own FENs: consistent, whatever the board.
    Position p("8/8/8/8/8/8/8/K6k w - - 0 1", false, 0);
    const std::string before = p.to_fen();
    if (p.from_fen(fen, chess960)) {
      FUZZ_CHECK(p.is_ok(), "from_fen accepted an inconsistent position: " + fen);
      (void)p.to_fen();
    } else
      FUZZ_CHECK(p.to_fen() == before && p.is_ok(), "failed from_fen changed the position");

    // Outside input: the full round trip.
    Position q(startFen + " 0 1", false, 0);
    if (!q.from_fen_checked(fen, chess960)) {
      FUZZ_CHECK(q.to_fen() == startFen && q.is_ok(),
                 "failed from_fen_checked changed the position");
      continue;
    }
    FUZZ_CHECK(q.is_ok(), "from_fen_checked accepted an inconsistent position: " + fen);
    FUZZ_CHECK(q.is_valid_setup(), "from_fen_checked accepted an invalid set-up: " + fen);
    const std::string written = q.to_fen();
    Position r;
    FUZZ_CHECK(r.from_fen_checked(written, chess960),
               "written FEN rejected: " + written + " from " + fen);
    FUZZ_CHECK(r.to_fen() == written,
               "FEN changed on re-reading: " + written + " became " + r.to_fen());
    FUZZ_CHECK(r.get_key() == q.get_key() && r.get_pawn_key() == q.get_pawn_key() &&
                   r.get_material_key() == q.get_material_key(),
               "keys changed on re-reading " + written);
    FUZZ_CHECK(r.castle_rights() == q.castle_rights() && r.ep_square() == q.ep_square(),
               "castling or en passant changed on re-reading " + written);

    (void)q.print();

    // The colour mirror is consistent and its own inverse.
    Position f(q, 0);
    f.flip();
    FUZZ_CHECK(f.is_ok() && f.is_valid_setup(), "flip of " + written + " is inconsistent");
    f.flip();
    FUZZ_CHECK(f.to_fen() == written && f.get_key() == q.get_key(),
               "flip twice changed " + written);

    if (check_moves_round_trip(q))
      return 0;
  }
  return 0;
}

// Drops the cached material and pawn entries of a position from its thread's tables, so
// that the next evaluation computes them again from this position's own piece lists. A
// key's complement never probes the same slot, so no lookup can match the entry any more.
inline void forget_cached_entries(const Position& pos) {
  Thread& t = Threads[pos.thread()];
  t.materialTable.probe(pos.get_material_key())->key = ~pos.get_material_key();
  t.pawnTable.probe(pos.get_pawn_key())->key = ~pos.get_pawn_key();
}

// The static evaluation of a position, with the weights read for white (as a search of
// white's reads them for every node): the same value and margin from both bit-count builds,
// outside the mate range, and exactly the same for the position set up afresh from its FEN,
// whose piece lists hold the men in board order rather than in the order the moves left
// them, with the cached material and pawn entries both kept and recomputed.
inline int check_evaluation(const Position& pos, Value& v, Value& margin) {
  v = evaluate(pos, margin);
  if (CpuHasPOPCNT) {
    Value ms;
    const Value vs = evaluate_with_popcount(pos, ms, false);
    FUZZ_CHECK(vs == v && ms == margin, "bit-count builds disagree on " + pos.to_fen());
  }
  FUZZ_CHECK(v > VALUE_MATED_IN_PLY_MAX && v < VALUE_MATE_IN_PLY_MAX,
             "evaluation " + std::to_string(v) + " in the mate range in " + pos.to_fen());

  const std::string fen = pos.to_fen();
  Position setUp;
  FUZZ_CHECK(setUp.from_fen(fen, pos.is_chess960()), "own FEN rejected: " + fen);
  for (const char* tables : {"warm", "cold"}) {
    if (tables[0] == 'c')
      forget_cached_entries(setUp);
    Value m;
    const Value vs = evaluate(setUp, m);
    FUZZ_CHECK(vs == v && m == margin, "evaluation depends on how the position arose (" +
                                           std::to_string(v) + " played, " + std::to_string(vs) +
                                           " set up, " + tables + " tables) in " + fen);
  }
  return 0;
}

// The colour mirror, with the weights read for black (so that each king keeps the weight it
// had): the same value for each side to move as check_evaluation found (or 8 apart, where
// rounding to multiples of 8 sends a half the other way) and the same king-danger margin.
inline int check_mirror(const Position& pos, Value v, Value margin) {
  Position flipped(pos, pos.thread());
  flipped.flip();
  Value m;
  const Value vf = evaluate(flipped, m);
  FUZZ_CHECK(m == margin && (vf == v || std::abs(vf - v) == 8),
             "evaluation not colour-symmetric (" + std::to_string(v) + ", " + std::to_string(vf) +
                 ") in " + pos.to_fen());
  return 0;
}

// (b) Move text and play. Input: a FEN line, then bytes that steer a game from it (or from a
// built-in position when the line is not accepted). Each byte either picks a legal move,
// which must read back from its coordinate text, have a SAN unique in the position and be
// made and unmade cleanly, or feeds a raw 16-bit code to the legality test used for moves
// from the hash table, which must agree with the generator.
inline int move_one(const uint8_t* data, size_t size) {
  init_tables();
  CaptureCout quiet;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t nl = input.find('\n');
  const std::string fenLine = input.substr(0, nl);
  const std::string steer = nl == std::string::npos ? std::string() : input.substr(nl + 1);

  Position pos;
  if (!pos.from_fen_checked(fenLine, is_chess960_fen(fenLine))) {
    const auto& fens = seed_positions();
    const std::string& fen = fens[steer.empty() ? 0 : uint8_t(steer[0]) % fens.size()];
    FUZZ_CHECK(pos.from_fen_checked(fen, is_chess960_fen(fen)), "seed position rejected: " + fen);
  }
  const bool chess960 = pos.is_chess960();
  const std::string startFen = pos.to_fen();
  // Reading the weights costs more than an evaluation: white's serve the game on the way
  // forward, black's the mirrors on the way back through the same positions.
  read_evaluation_uci_options(WHITE);

  // The key history holds a bounded number of plies beyond the set-up.
  const int MaxPlies = 200;
  static StateInfo states[MaxPlies];
  Move played[MaxPlies];
  Key keys[MaxPlies];
  Value evals[MaxPlies + 1], margins[MaxPlies + 1];
  bool evaluated[MaxPlies + 1] = {};
  int ply = 0;

  for (size_t i = 0; i < steer.size() && ply < MaxPlies; i++) {
    const uint8_t b = uint8_t(steer[i]);
    MoveStack mlist[MAX_MOVES];
    MoveStack* last = generate<MT_LEGAL>(pos, mlist);
    const int n = int(last - mlist);
    const Key key = pos.get_key();
    // Only failure messages show the FEN; building it per ply would slow the target.
    auto fen = [&pos] { return pos.to_fen(); };

    // Bytes from 0xf0 up, with the two after them: a raw move code for the legality test.
    if (b >= 0xf0 && i + 2 < steer.size()) {
      const Move m = Move(uint8_t(steer[i + 1]) | (uint8_t(steer[i + 2]) << 8));
      i += 2;
      bool listed = false;
      for (int k = 0; k < n; k++)
        listed |= mlist[k].move == m;
      FUZZ_CHECK(pos.move_is_legal(m, pos.pinned_pieces(pos.side_to_move())) == listed,
                 "move_is_legal(" + std::to_string(int(m)) + ") disagrees with the generator in " +
                     fen());
      FUZZ_CHECK(pos.move_is_legal(m) == listed, "move_is_legal(" + std::to_string(int(m)) +
                                                     ") without pins disagrees in " + fen());
      continue;
    }

    if (check_evaluation(pos, evals[ply], margins[ply]))
      return 0;
    evaluated[ply] = true;
    if (n == 0)
      break;

    // A few early plies: every move's SAN is unique, and reading each text gives the move.
    if (ply < 4) {
      std::set<std::string> sans, texts;
      for (int k = 0; k < n; k++) {
        const std::string san = move_to_san(pos, mlist[k].move);
        FUZZ_CHECK(sans.insert(san).second,
                   "two legal moves share the SAN " + san + " in " + fen());
        texts.insert(move_to_uci(mlist[k].move, chess960));
      }
      FUZZ_CHECK(int(texts.size()) == n, "two legal moves share their coordinate text in " + fen());
      FUZZ_CHECK(pos.get_key() == key && pos.is_ok(), "move_to_san changed the position " + fen());
    }

    // The null move, now and then, when the side to move is not in check.
    if (b == 0xef && !pos.in_check()) {
      StateInfo backup;
      const Key k = pos.get_key();
      pos.do_null_move(backup);
      FUZZ_CHECK(pos.is_ok(), "null move broke the state in " + fen());
      pos.undo_null_move();
      FUZZ_CHECK(pos.get_key() == k && pos.is_ok(), "undo_null_move in " + fen());
      continue;
    }

    const Move m = mlist[b % n].move;
    const std::string text = move_to_uci(m, chess960);
    FUZZ_CHECK(move_from_uci(pos, text) == m, "move_from_uci(" + text + ") in " + fen());
    const std::string san = move_to_san(pos, m);
    FUZZ_CHECK(pos.get_key() == key && pos.is_ok(), "move_to_san(" + text + ") changed " + fen());
    (void)pos.see(move_from(m), move_to(m));

    const CheckInfo ci(pos);
    const bool check = pos.move_gives_check(m, ci);
    keys[ply] = pos.get_key();
    played[ply] = m;
    pos.do_move(m, states[ply], ci, check);
    ply++;
    FUZZ_CHECK(pos.is_ok(), "state after " + text + " from " + fen());
    FUZZ_CHECK(pos.in_check() == check, "move_gives_check(" + text + ") wrong in " + fen());
    const char mark = san.empty() ? ' ' : san.back();
    FUZZ_CHECK(check == (mark == '+' || mark == '#'),
               "SAN " + san + " check mark wrong in " + fen());
    (void)pos.is_draw();
  }

  read_evaluation_uci_options(BLACK);
  if (evaluated[ply] && check_mirror(pos, evals[ply], margins[ply]))
    return 0;
  while (ply > 0) {
    ply--;
    pos.undo_move(played[ply]);
    FUZZ_CHECK(pos.get_key() == keys[ply] && pos.is_ok(), "undo_move did not restore the key");
    if (evaluated[ply] && check_mirror(pos, evals[ply], margins[ply]))
      return 0;
  }
  FUZZ_CHECK(pos.to_fen() == startFen, "the game did not unwind to its start " + startFen);
  return 0;
}

// --- (c) the command loop -------------------------------------------------------------------

// True when the text is a move in coordinate notation or "(none)".
inline bool uci_move_text_ok(const std::string& m) {
  if (m == "(none)" || m == "0000")
    return true;
  if (m.size() != 4 && m.size() != 5)
    return false;
  if (m[0] < 'a' || m[0] > 'h' || m[1] < '1' || m[1] > '8' || m[2] < 'a' || m[2] > 'h' ||
      m[3] < '1' || m[3] > '8')
    return false;
  return m.size() == 4 || std::string("nbrq").find(m[4]) != std::string::npos;
}

inline bool uci_number_ok(const std::string& w, bool allowNegative) {
  size_t i = allowNegative && !w.empty() && w[0] == '-' ? 1 : 0;
  if (i == w.size())
    return false;
  for (; i < w.size(); i++)
    if (!std::isdigit(static_cast<unsigned char>(w[i])))
      return false;
  return true;
}

// The grammar of the engine-to-GUI lines a GUI parses: "id", "uciok", "readyok",
// "bestmove", "option" and "info". Other lines (console commands, error messages) are not
// protocol lines and fail here; callers decide where they may appear.
inline bool uci_protocol_line_ok(const std::string& line) {
  std::istringstream is(line);
  std::vector<std::string> w;
  for (std::string t; is >> t;)
    w.push_back(t);
  if (w.empty())
    return false;
  const std::string& k = w[0];
  if (k == "uciok" || k == "readyok")
    return w.size() == 1;
  if (k == "id")
    return w.size() >= 3 && (w[1] == "name" || w[1] == "author");
  if (k == "bestmove")
    return (w.size() == 2 || (w.size() == 4 && w[2] == "ponder" && uci_move_text_ok(w[3]))) &&
           uci_move_text_ok(w[1]);
  if (k == "option") {
    // option name <words> type <t> [default <x>] [min <n>] [max <n>] [var <x>]*
    size_t t = std::find(w.begin(), w.end(), "type") - w.begin();
    if (w.size() < 5 || w[1] != "name" || t < 3 || t + 1 >= w.size())
      return false;
    const std::string& type = w[t + 1];
    if (type != "check" && type != "spin" && type != "combo" && type != "button" &&
        type != "string")
      return false;
    for (size_t i = t + 2; i < w.size(); i++) {
      if (w[i] == "min" || w[i] == "max") {
        if (type != "spin" || i + 1 >= w.size() || !uci_number_ok(w[i + 1], true))
          return false;
        i++;
      } else if (w[i] == "default") {
        // A string option's default may be empty: "default" ends the line then.
        if (type == "check" && (i + 1 >= w.size() || (w[i + 1] != "true" && w[i + 1] != "false")))
          return false;
        if (type == "spin" && (i + 1 >= w.size() || !uci_number_ok(w[i + 1], true)))
          return false;
        if (type != "string")
          i++;
      } else if (type != "string" && type != "combo")
        return false;
    }
    return true;
  }
  if (k == "info") {
    if (w.size() < 2)
      return false;
    for (size_t i = 1; i < w.size(); i++) {
      const std::string& f = w[i];
      if (f == "string")
        return true; // free text to the end
      if (f == "depth" || f == "seldepth" || f == "multipv" || f == "nodes" || f == "nps" ||
          f == "time" || f == "hashfull" || f == "tbhits" || f == "currmovenumber" ||
          f == "cpuload") {
        if (++i >= w.size() || !uci_number_ok(w[i], false))
          return false;
      } else if (f == "score") {
        if (i + 2 >= w.size() || (w[i + 1] != "cp" && w[i + 1] != "mate") ||
            !uci_number_ok(w[i + 2], true))
          return false;
        i += 2;
        if (i + 1 < w.size() && (w[i + 1] == "lowerbound" || w[i + 1] == "upperbound"))
          i++;
      } else if (f == "currmove") {
        if (++i >= w.size() || !uci_move_text_ok(w[i]) || w[i] == "(none)")
          return false;
      } else if (f == "pv" || f == "refutation" || f == "currline") {
        // Moves up to the end of the line (the engine writes the pv last).
        if (i + 1 >= w.size())
          return false;
        for (i++; i < w.size(); i++)
          if (!uci_move_text_ok(w[i]) || w[i] == "(none)")
            return false;
      } else
        return false;
    }
    return true;
  }
  return false;
}

inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream is(text);
  for (std::string l; std::getline(is, l);)
    lines.push_back(l);
  return lines;
}

// Standard input of the process, replaced by a pipe that the target writes: the search
// polls the descriptor, so lines written before a "go" arrive during that search, and an
// empty pipe never reports end of input.
class InputPipe {
public:
  InputPipe() {
    int fds[2];
    if (pipe(fds) != 0)
      std::abort();
    dup2(fds[0], 0);
    close(fds[0]);
    writeEnd = fds[1];
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    std::cin.rdbuf()->pubsetbuf(nullptr, 0);
  }
  void write_text(const std::string& s) {
    if (!s.empty() && write(writeEnd, s.data(), s.size()) != ssize_t(s.size()))
      std::abort();
  }
  // Throws away whatever the last search left unread, and any end-of-input state.
  void drain() {
    char buf[4096];
    while (input_available())
      if (read(0, buf, sizeof(buf)) <= 0)
        break;
    std::clearerr(stdin);
    std::cin.clear();
  }

private:
  int writeEnd;
};

inline std::string lower(std::string s) {
  for (char& c : s)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

inline int clamp_int(long long v, long long lo, long long hi) {
  return int(std::max(lo, std::min(hi, v)));
}

// Node budget of a search the command-loop target starts.
constexpr int FuzzSearchNodes = 400;

// Deepest iteration of a ponder search. While pondering no node budget applies, and the
// "ponderhit" that would apply it is read only at the search's first poll, after 1000 to
// 30000 nodes of the main search: the iteration limit, which pondering honours, is what
// keeps the search short (about half the budget's nodes at three plies).
constexpr int FuzzPonderDepth = 3;

// A "go" line as the target runs it, and what holds the search short.
struct BoundedGo {
  std::string line;
  // The lines queued after the input's own, so that the search ends and answers.
  std::string release;
  // The node budget applies from the start (not to a ponder search, nor to a line whose
  // own depth of one or two bounds it instead).
  bool byNodes = false;
  // Otherwise the iteration limit that ends the search.
  int depth = 0;
};

// A "go" line the target may run, read exactly as the command loop reads it (an unreadable
// number ends the line there). Numbers keep their values, however large or negative, so the
// time manager sees them all; the search is held short instead by a node limit put first
// (the line's own comes later and wins, so it is lowered to the budget, and "nodes 0",
// which means none, becomes the budget). A depth of one or two keeps a search short by
// itself: such lines run as written, so that searches without a node limit, which poll on
// the clock's intervals, are exercised too. A ponder search gets an iteration limit put
// first in the same way (its own depth, when deeper or none, is lowered to it).
//
// An infinite search is released by a queued "stop". A ponder search gets "ponderhit": it
// reads it while holding its answer or, when a poll comes first, mid-search, where the node
// budget then applies at once; the "stop" after it ends a search that is infinite too and
// went on after the ponderhit to its iteration limit.
inline BoundedGo bounded_go(const std::string& line) {
  struct Word {
    std::string token;
    bool hasNumber;
    int number;
  };
  std::vector<Word> words;
  std::istringstream is(line);
  std::string token, searchMoves;
  is >> token;
  bool infinite = false, ponder = false;
  int depth = 0;
  while (is >> token) {
    if (token == "searchmoves") {
      searchMoves = " searchmoves";
      while (is >> token)
        searchMoves += " " + token;
      break;
    }
    infinite |= token == "infinite";
    ponder |= token == "ponder";
    if (token != "wtime" && token != "btime" && token != "winc" && token != "binc" &&
        token != "movestogo" && token != "depth" && token != "nodes" && token != "movetime") {
      words.push_back({token, false, 0});
      continue;
    }
    int v;
    if (!(is >> v)) {
      words.push_back({token + " x", false, 0});
      break;
    }
    if (token == "depth")
      depth = v;
    words.push_back({token, true, v});
  }

  BoundedGo go;
  const bool shallow = depth >= 1 && depth <= 2;
  go.line = "go";
  if (!shallow)
    go.line += " nodes " + std::to_string(FuzzSearchNodes);
  if (ponder)
    go.line += " depth " + std::to_string(FuzzPonderDepth);
  for (Word& w : words) {
    if (w.token == "nodes" && (w.number == 0 || w.number > FuzzSearchNodes))
      w.number = FuzzSearchNodes;
    else if (ponder && w.token == "depth" && (w.number < 1 || w.number > FuzzPonderDepth))
      w.number = FuzzPonderDepth;
    go.line += " " + w.token + (w.hasNumber ? " " + std::to_string(w.number) : std::string());
  }
  go.line += searchMoves;
  go.release = ponder ? "ponderhit\nstop\n" : infinite ? "stop\n" : "";
  go.byNodes = !ponder && !shallow;
  go.depth = go.byNodes ? 0 : shallow ? depth : FuzzPonderDepth;
  return go;
}

// Books the target may open: a fuzzed file name would reach anything on the machine.
inline std::string book_for(const std::string& value) {
  static const char* books[] = {"after-e4.bin",     "castling.bin",       "empty.bin",
                                "promotion.bin",    "short-10-bytes.bin", "weights-5-10-10.bin",
                                "zero-weights.bin", "missing.bin"};
  size_t h = 0;
  for (char c : value)
    h = h * 31 + static_cast<unsigned char>(c);
  for (const char* b : books)
    if (value == b)
      return std::string(FUZZ_DATA_DIR "/books/") + b;
  return std::string(FUZZ_DATA_DIR "/books/") + books[h % 8];
}

// One search log per process, emptied for every input: a long campaign would fill the disk.
inline const std::string& search_log_path() {
  static const std::string path =
      (std::filesystem::temp_directory_path() /
       ("varnock-fuzz-search-" + std::to_string(long(getpid())) + ".log"))
          .string();
  return path;
}

// setoption with table sizes and thread counts kept small, books and logs kept to safe files;
// other option lines pass unchanged.
inline std::string bounded_setoption(const std::string& line) {
  std::istringstream is(line);
  std::string token, name, value;
  is >> token >> token >> name;
  while (is >> token && token != "value")
    name += " " + token;
  bool hasValue = token == "value" && bool(is >> value);
  while (hasValue && is >> token)
    value += " " + token;
  const std::string n = lower(name);
  long long v = read_leading_integer(value);
  if (n == "hash")
    value = std::to_string(clamp_int(v, -10, 8));
  else if (n == "threads")
    value = std::to_string(clamp_int(v, -1, 3));
  else if (n == "book file")
    value = book_for(value);
  else if (n == "search log filename")
    value = search_log_path();
  else
    return line;
  return "setoption name " + name + " value " + value;
}

// The FEN of the command position, read back with "d".
inline std::string command_position_fen() {
  CaptureCout board;
  execute_uci_command("d");
  for (const std::string& l : split_lines(board.text()))
    if (l.compare(0, 8, "Fen is: ") == 0)
      return l.substr(8);
  return std::string();
}

// Plays the words from `first` on as moves from fen; false at the first that is illegal.
inline bool line_is_legal(const std::string& fen, bool chess960,
                          const std::vector<std::string>& words, size_t first) {
  Position pos;
  if (!pos.from_fen(fen, chess960))
    return false;
  // The search may report a line longer than one array of states: reuse them in turn
  // would break undo, so keep one per move (a PV is at most a few hundred plies).
  std::vector<StateInfo> states(words.size());
  for (size_t i = first; i < words.size(); i++) {
    const Move m = move_from_uci(pos, words[i]);
    if (m == MOVE_NONE)
      return false;
    pos.do_move(m, states[i]);
  }
  return true;
}

// Every move the search wrote is legal where it stands: the pv and currmove of each info
// line from the root, bestmove at the root and ponder after it; "(none)" only where the
// root has no legal move. The root keeps the Chess960 flag it was set up with, which the
// FEN does not show: either notation may fit, but one must fit everything.
inline bool search_moves_legal(const std::string& fen, const std::vector<std::string>& said,
                               const std::string& go, bool chess960, std::string& bad) {
  // The root moves a "searchmoves" list allows: its words up to the first that is not a
  // legal move (the command loop reads it so).
  std::set<std::string> allowed;
  const size_t sm = go.find(" searchmoves ");
  Position root;
  if (sm != std::string::npos && root.from_fen(fen, chess960)) {
    std::istringstream is(go.substr(sm + 13));
    for (std::string t; is >> t && allowed.size() < MAX_MOVES - 1 && move_from_uci(root, t);)
      allowed.insert(t);
  }
  for (const std::string& l : said) {
    std::istringstream is(l);
    std::vector<std::string> w;
    for (std::string t; is >> t;)
      w.push_back(t);
    if (w.empty())
      continue;
    if (w[0] == "bestmove") {
      if (w[1] == "(none)") {
        Position pos;
        MoveStack mlist[MAX_MOVES];
        if (!pos.from_fen(fen, chess960) || generate<MT_LEGAL>(pos, mlist) != mlist)
          return bad = l, false;
        continue;
      }
      if (!allowed.empty() && !allowed.count(w[1]))
        return bad = l + " (outside the search moves)", false;
      std::vector<std::string> line = {w[1]};
      if (w.size() == 4)
        line.push_back(w[3]);
      if (!line_is_legal(fen, chess960, line, 0))
        return bad = l, false;
    } else if (w[0] == "info") {
      for (size_t i = 1; i < w.size(); i++) {
        if (w[i] == "pv") {
          if (!line_is_legal(fen, chess960, w, i + 1))
            return bad = l, false;
          break;
        }
        if (w[i] == "currmove" && i + 1 < w.size() && !line_is_legal(fen, chess960, {w[i + 1]}, 0))
          return bad = l, false;
      }
    }
  }
  return true;
}

inline int check_search_moves(const std::string& fen, const std::vector<std::string>& said,
                              const std::string& go) {
  FUZZ_CHECK(!fen.empty(), "d wrote no FEN");
  std::string bad;
  if (search_moves_legal(fen, said, go, false, bad) || search_moves_legal(fen, said, go, true, bad))
    return 0;
  std::string output;
  for (const std::string& l : said)
    output += "\n    " + l;
  FUZZ_CHECK(false, "illegal move in '" + bad + "' for " + go + " in " + fen + ", output:" + output);
  return 0;
}

// The nodes a search reports last: its closing "info ... nodes N" line counts thread 0's
// nodes of the whole search (a book move reports none).
inline long long reported_nodes(const std::vector<std::string>& said) {
  long long nodes = 0;
  for (const std::string& l : said) {
    if (l.compare(0, 5, "info ") != 0)
      continue;
    std::istringstream is(l);
    for (std::string w; is >> w;)
      if (w == "nodes" && is >> w && uci_number_ok(w, false) && w.size() < 19)
        nodes = std::stoll(w);
  }
  return nodes;
}

// The nodes a search may take by its bound: the budget, or for a search an iteration limit
// ends, what the engine counted up to the end of its last iteration within the limit (all
// of it, when no iteration went deeper). An iteration limit costs as many nodes as the
// position and the options make it: one ply with four lines in a position full of
// captures takes some 40000.
inline long long nodes_of_bound(const std::vector<std::string>& said, const BoundedGo& go) {
  if (go.byNodes)
    return FuzzSearchNodes;
  long long within = 0;
  bool deeper = false;
  for (const std::string& l : said) {
    std::istringstream is(l);
    std::string info, word;
    int depth;
    if (!(is >> info >> word) || info != "info" || word != "depth" || !(is >> depth))
      continue;
    deeper |= depth > go.depth;
    while (depth <= go.depth && is >> word)
      if (word == "nodes" && is >> word && uci_number_ok(word, false) && word.size() < 19)
        within = std::stoll(word);
  }
  return deeper ? within : reported_nodes(said);
}

// How far past their bounds an input's searches may run together, per search: nine times
// the budget, so that a budgeted search may report ten budgets. Bounded searches overrun
// by little: the budget stops the search at its next node (the most seen was 372 nodes
// past it), an iteration limit at the end of the iteration (none past it). A search that
// runs on until a poll reads its release, as ponder searches did when only a queued "stop"
// ended them, reports at least the poll interval of the main search: 30000 nodes, more
// than the six searches an input may start are allowed together (24000), so one such
// search fails any input; at the 5000 or 1000 of a short clock it fails an input whose
// other searches leave too little room.
constexpr long long FuzzNodesPastBound = 9 * FuzzSearchNodes;

// (c) The command loop fed arbitrary lines. A line starting with '>' is not executed but
// written to standard input, so it arrives during the next search (stop, ponderhit,
// isready, quit or junk at a random moment). Properties: no crash or hang, "isready"
// answers "readyok", "uci" writes only protocol lines, and a search writes only info,
// readyok and one final bestmove line whose moves are legal in the position searched,
// and the searches together stay near their bounds (see FuzzNodesPastBound).
inline int uci_one(const uint8_t* data, size_t size) {
  init_tables();
  static InputPipe input;
  static const OptionsMap defaults = Options;
  // Each input starts from the default options; the caller's come back afterwards (the
  // unit tests share the global table).
  struct RestoreOptions {
    const OptionsMap saved = Options;
    ~RestoreOptions() { Options = saved; }
  } restoreOptions;
  Options = defaults;
  // The default follows the processor count; idle helpers spin, so start with one thread.
  // A search of a few hundred nodes needs no more than the smallest table, and resizing
  // the default one for every input would cost more than the input's searches.
  Options[Opt::Threads].set_value("1");
  Options[Opt::Hash].set_value("4");
  // "Use Search Log" alone would write the default file name into the working directory.
  Options[Opt::SearchLogFilename].set_value(search_log_path());
  std::error_code ignored;
  std::filesystem::remove(search_log_path(), ignored);

  CaptureCout out;
  execute_uci_command("ucinewgame");
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream lines(text);
  std::string line, pending;
  int count = 0, searches = 0;
  long long nodesUsed = 0, nodesAllowed = 0;
  std::string searchNodes;

  while (std::getline(lines, line) && count++ < 64) {
    if (!line.empty() && line[0] == '>') {
      if (pending.size() < 1024)
        pending += line.substr(1) + "\n";
      continue;
    }
    std::istringstream words(line);
    std::string cmd;
    words >> cmd;
    BoundedGo go;
    const bool isGo = cmd == "go";
    if (isGo) {
      if (++searches > 6)
        continue;
      go = bounded_go(line);
      line = go.line;
      input.write_text(pending + go.release);
      pending.clear();
    } else if (cmd == "setoption")
      line = bounded_setoption(line);
    else if (cmd == "perft") {
      int n;
      if (words >> n)
        line = "perft " + std::to_string(clamp_int(n, -2, 2));
    }

    const std::string rootFen = isGo ? command_position_fen() : std::string();
    out.reset();
    const bool goOn = execute_uci_command(line);
    input.drain();
    const std::vector<std::string> said = split_lines(out.text());

    if (cmd == "isready")
      FUZZ_CHECK(said.size() == 1 && said[0] == "readyok", "isready answered: " + out.text());
    else if (cmd == "uci") {
      FUZZ_CHECK(!said.empty() && said.back() == "uciok", "uci did not end with uciok");
      for (const std::string& l : said)
        FUZZ_CHECK(l.empty() || uci_protocol_line_ok(l), "uci wrote: " + l);
    } else if (isGo) {
      int bestmoves = 0;
      for (const std::string& l : said) {
        FUZZ_CHECK(uci_protocol_line_ok(l) && l.compare(0, 2, "id") && l.compare(0, 6, "option"),
                   "search wrote '" + l + "' for " + line);
        bestmoves += l.compare(0, 9, "bestmove ") == 0;
      }
      // Exactly one answer, last, even when a "quit" ended the search.
      FUZZ_CHECK(bestmoves == 1, std::to_string(bestmoves) + " bestmove lines for " + line);
      FUZZ_CHECK(said.back().compare(0, 9, "bestmove ") == 0, "output after bestmove: " + line);
      if (check_search_moves(rootFen, said, line))
        return 0;
      const long long nodes = reported_nodes(said), bound = nodes_of_bound(said, go);
      nodesUsed += nodes;
      nodesAllowed += bound + FuzzNodesPastBound;
      searchNodes += "\n    " + std::to_string(nodes) + " nodes, bound " + std::to_string(bound) +
                     ": " + line;
    }
    if (!goOn)
      break;
  }
  // A bound the engine no longer honours shows first as time: the searches together
  // running far past their bounds fail the input.
  FUZZ_CHECK(nodesUsed <= nodesAllowed, "searches ran past their bounds:" + searchNodes);
  return 0;
}

// --- (d) the opening book --------------------------------------------------------------------

// (d) The book reader on any file. Input: a mode byte, then the file's bytes. With bit 0 of
// the mode set, each 16-byte entry's key is replaced by the book key of one of the seed
// positions (chosen by the entry's first byte) so that probes find entries and their move
// codes and weights get read; bit 1 sorts the entries by key as a real book is. Every
// seed position is probed for the best and for a random move: the answer is MOVE_NONE or
// a legal move of that position, and nothing crashes or hangs.
inline int book_one(const uint8_t* data, size_t size) {
  init_tables();
  if (size == 0)
    return 0;
  const uint8_t mode = data[0];
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  static std::vector<Position> positions;
  if (positions.empty())
    for (const std::string& fen : seed_positions())
      positions.emplace_back(fen, is_chess960_fen(fen), 0);

  const size_t n = bytes.size() / 16;
  if (mode & 1)
    for (size_t i = 0; i < n; i++) {
      Key k = Book::book_key(positions[uint8_t(bytes[16 * i]) % positions.size()]);
      for (int b = 7; b >= 0; b--, k >>= 8)
        bytes[16 * i + b] = char(k & 0xff);
    }
  if (mode & 2) {
    std::vector<std::string> entries;
    for (size_t i = 0; i < n; i++)
      entries.push_back(bytes.substr(16 * i, 16));
    // Big-endian keys first in each entry: byte order is key order.
    std::sort(entries.begin(), entries.end());
    std::string sorted;
    for (const std::string& e : entries)
      sorted += e;
    bytes = sorted + bytes.substr(16 * n);
  }

  // One file per process: parallel fuzzing jobs must not share it.
  static const std::string path = (std::filesystem::temp_directory_path() /
                                   ("varnock-fuzz-book-" + std::to_string(long(getpid())) + ".bin"))
                                      .string();
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
  }

  Book book(int(mode >> 2));
  book.open(path);
  FUZZ_CHECK(book.file_name() == path && book.entries() == int(n), "book did not open");
  BookEntry e;
  FUZZ_CHECK(!book.read_entry(int(n), e), "an entry past the end was read");
  for (Position& pos : positions)
    for (int best = 0; best <= 1; best++) {
      const Move m = book.get_move(pos, best);
      if (m == MOVE_NONE)
        continue;
      MoveStack mlist[MAX_MOVES];
      MoveStack* last = generate<MT_LEGAL>(pos, mlist);
      bool legal = false;
      for (MoveStack* cur = mlist; cur != last; cur++)
        legal |= cur->move == m;
      FUZZ_CHECK(legal, "book move " + move_to_uci(m, pos.is_chess960()) + " is not legal in " +
                            pos.to_fen());
    }
  std::filesystem::remove(path);
  return 0;
}

} // namespace fuzz

#endif // FUZZ_HARNESS_H_INCLUDED
