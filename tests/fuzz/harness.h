// harness.h: the bodies of the fuzz targets, shared by the libFuzzer drivers
// (tests/fuzz/fuzz_*.cpp) and by the replay of the saved inputs in the unit tests, so a
// regression input runs through exactly the code that found it.
//
// Each target takes raw bytes and returns 0. A broken property fails FUZZ_CHECK, which the
// includer defines: the fuzz drivers abort (libFuzzer keeps the input), the unit test
// records a test failure and the target returns early.
#ifndef FUZZ_HARNESS_H_INCLUDED
#define FUZZ_HARNESS_H_INCLUDED

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bitbase.h"
#include "bitboard.h"
#include "move.h"
#include "movegen.h"
#include "position.h"
#include "search.h"
#include "types.h"

#ifndef FUZZ_CHECK
#error "define FUZZ_CHECK(cond, what) before including harness.h"
#endif

namespace fuzz {

// The start-up tables main() builds, once per process.
inline void init_tables() {
  static bool done = false;
  if (done)
    return;
  done = true;
  init_bitboards();
  Position::init();
  init_kpk();
  init_search();
}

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

    q.print();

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

  // The key history holds a bounded number of plies beyond the set-up.
  const int MaxPlies = 200;
  static StateInfo states[MaxPlies];
  Move played[MaxPlies];
  Key keys[MaxPlies];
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

  while (ply > 0) {
    ply--;
    pos.undo_move(played[ply]);
    FUZZ_CHECK(pos.get_key() == keys[ply] && pos.is_ok(), "undo_move did not restore the key");
  }
  FUZZ_CHECK(pos.to_fen() == startFen, "the game did not unwind to its start " + startFen);
  return 0;
}

} // namespace fuzz

#endif // FUZZ_HARNESS_H_INCLUDED
