#include "movegen.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "bitboard.h"
#include "position.h"
#include "position_data.h"
#include "search.h"

namespace {

std::string sq_text(Square s) { return {file_to_char(square_file(s)), rank_to_char(square_rank(s))}; }

// Coordinate text written here rather than through move.cpp, so a fault in the notation
// code cannot hide or fake one in the generator. Castling in the standard form moves the
// king two squares; the Chess960 form is the king taking its own rook.
std::string uci(Move m, bool chess960) {
  Square from = move_from(m), to = move_to(m);
  if (move_is_castle(m) && !chess960)
    to = make_square(to > from ? FILE_G : FILE_C, square_rank(from));
  std::string s = sq_text(from) + sq_text(to);
  if (move_is_promotion(m))
    s += char(tolower(piece_type_to_char(move_promotion_piece(m))));
  return s;
}

template<MoveType T>
std::vector<Move> gen(const Position& pos) {
  MoveStack mlist[MAX_MOVES];
  MoveStack* last = generate<T>(pos, mlist);
  std::vector<Move> v;
  for (MoveStack* cur = mlist; cur != last; cur++)
    v.push_back(cur->move);
  return v;
}

template<MoveType T>
std::vector<std::string> gen_text(const Position& pos) {
  std::vector<std::string> v;
  for (Move m : gen<T>(pos))
    v.push_back(uci(m, pos.is_chess960()));
  return v;
}

std::set<Move> as_set(const std::vector<Move>& v) { return std::set<Move>(v.begin(), v.end()); }

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

std::vector<Move> legal_only(const Position& pos, const std::vector<Move>& v) {
  std::vector<Move> r;
  Bitboard pinned = pos.pinned_pieces(pos.side_to_move());
  for (Move m : v)
    if (pos.pl_move_is_legal(m, pinned))
      r.push_back(m);
  return r;
}

// The relations between the kinds of generation that the move picker and the legality
// tests rely on, checked on one position. Returns a description of the first breach.
std::string check_kinds(Position& pos) {
  const auto legal = gen<MT_LEGAL>(pos);
  if (as_set(legal).size() != legal.size())
    return "duplicate legal move";

  if (pos.in_check()) {
    const auto ev = gen<MT_EVASIONS>(pos);
    if (as_set(legal_only(pos, ev)) != as_set(legal))
      return "legal evasions differ from the legal list";
    return "";
  }

  const auto caps = gen<MT_CAPTURES>(pos), quiets = gen<MT_QUIETS>(pos);
  const auto all = gen<MT_NON_EVASIONS>(pos);
  std::vector<Move> both(caps);
  both.insert(both.end(), quiets.begin(), quiets.end());
  if (both.size() != all.size() || as_set(both) != as_set(all))
    return "captures + quiets differ from non-evasions";
  if (as_set(legal_only(pos, all)) != as_set(legal))
    return "legal non-evasions differ from the legal list";

  const CheckInfo ci(pos);
  const auto checks = gen<MT_QUIET_CHECKS>(pos);
  const auto quietSet = as_set(quiets), checkSet = as_set(checks);
  if (checkSet.size() != checks.size())
    return "duplicate quiet check";
  for (Move m : checks) {
    if (!quietSet.count(m))
      return "quiet check " + uci(m, false) + " is not a quiet move";
    if (pos.pl_move_is_legal(m, pos.pinned_pieces(pos.side_to_move()))
        && !pos.move_gives_check(m, ci))
      return "quiet check " + uci(m, false) + " gives no check";
  }
  // Completeness for the moves the generator promises: every checking quiet move of a
  // piece or pawn other than the king, castling and promotions.
  for (Move m : quiets) {
    if (move_is_special(m) || pos.type_of_piece_on(move_from(m)) == KING)
      continue;
    if (pos.move_gives_check(m, ci) && !checkSet.count(m))
      return "checking move " + uci(m, false) + " missing from quiet checks";
  }
  return "";
}

} // namespace

TEST(Movegen, StartPositionOrder) {
  Position pos("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, 0);
  const std::vector<std::string> expected = {
      "a2a3", "b2b3", "c2c3", "d2d3", "e2e3", "f2f3", "g2g3", "h2h3", "a2a4", "b2b4",
      "c2c4", "d2d4", "e2e4", "f2f4", "g2g4", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};
  EXPECT_EQ(gen_text<MT_NON_EVASIONS>(pos), expected);
  EXPECT_EQ(gen_text<MT_LEGAL>(pos), expected);
  EXPECT_EQ(gen_text<MT_QUIETS>(pos), expected);
  EXPECT_TRUE(gen<MT_CAPTURES>(pos).empty());
  EXPECT_TRUE(gen<MT_QUIET_CHECKS>(pos).empty());
}

// Queen promotions count as captures, under-promotions as quiets, capturing or not.
TEST(Movegen, PromotionSplitAndOrder) {
  Position pos("r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", false, 0);
  EXPECT_EQ(gen_text<MT_CAPTURES>(pos), (std::vector<std::string>{"b7a8q", "b7b8q"}));
  const auto quiets = gen_text<MT_QUIETS>(pos);
  const std::vector<std::string> under = {"b7a8r", "b7a8b", "b7a8n", "b7b8r", "b7b8b", "b7b8n"};
  ASSERT_GE(quiets.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(quiets.begin(), quiets.begin() + 6), under);

  // In check from the a8 rook's partner on the back rank: the b8 push blocks, b7xa8
  // captures, and evasions carry all four pieces in the order Q, R, B, N.
  Position ev("r6K/1P6/8/8/8/8/8/k7 w - - 0 1", false, 0);
  ASSERT_TRUE(ev.in_check());
  const auto evs = gen_text<MT_EVASIONS>(ev);
  std::vector<std::string> pawnMoves;
  for (auto& s : evs)
    if (s.substr(0, 2) == "b7")
      pawnMoves.push_back(s);
  EXPECT_EQ(pawnMoves, (std::vector<std::string>{"b7a8q", "b7a8r", "b7a8b", "b7a8n", "b7b8q",
                                                 "b7b8r", "b7b8b", "b7b8n"}));
}

TEST(Movegen, EnPassantInEvasionsOnlyAgainstTheChecker) {
  // The d5 pawn just double-stepped and checks the e4 king: exd6 e.p. removes it.
  Position checker("8/8/8/3pP3/4K3/8/8/7k w - d6 0 1", false, 0);
  ASSERT_TRUE(checker.in_check());
  EXPECT_TRUE(contains(gen_text<MT_EVASIONS>(checker), "e5d6"));
  EXPECT_TRUE(contains(gen_text<MT_LEGAL>(checker), "e5d6"));
  // Same pawn move, but the check comes from a rook: e.p. neither captures nor blocks it.
  Position other("8/8/8/3pP3/8/8/8/r3K2k w - d6 0 1", false, 0);
  ASSERT_TRUE(other.in_check());
  ASSERT_EQ(other.ep_square(), SQ_D6);
  EXPECT_FALSE(contains(gen_text<MT_EVASIONS>(other), "e5d6"));
  // En passant that would leave the king on an open rank is generated but filtered.
  Position pinned("8/8/8/KPp4r/8/8/8/7k w - c6 0 1", false, 0);
  EXPECT_TRUE(contains(gen_text<MT_NON_EVASIONS>(pinned), "b5c6"));
  EXPECT_FALSE(contains(gen_text<MT_LEGAL>(pinned), "b5c6"));
}

TEST(Movegen, EvasionsKeepKingOffCheckingLines) {
  // Rook check along the rank: e2-f2 stays on the rook's line behind the king.
  Position pos("4k3/8/8/8/8/8/r3K3/8 w - - 0 1", false, 0);
  const auto legal = gen_text<MT_LEGAL>(pos);
  EXPECT_FALSE(contains(legal, "e2f2"));
  EXPECT_FALSE(contains(legal, "e2d2"));
  EXPECT_TRUE(contains(legal, "e2e1"));
  EXPECT_EQ(legal.size(), 6u);
  // Double check: only king moves.
  Position dbl("4k3/8/8/8/1b6/8/4r3/R3K3 w - - 0 1", false, 0);
  ASSERT_TRUE(dbl.in_check());
  for (auto& s : gen_text<MT_EVASIONS>(dbl))
    EXPECT_EQ(s.substr(0, 2), "e1");
}

TEST(Movegen, CastlingRules) {
  struct Case {
    const char* fen;
    bool chess960;
    std::vector<std::string> castles; // expected castling moves in MT_LEGAL
  } cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, {"e1g1", "e1c1"}},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", false, {"e8g8", "e8c8"}},
      // In check: no castling.
      {"r3k2r/8/8/8/4r3/8/8/R3K2R w KQkq - 0 1", false, {}},
      // f1 attacked: only queen side; b1 attacked does not matter for the king.
      {"r3k2r/8/8/8/8/5r2/8/R3K2R w KQkq - 0 1", false, {"e1c1"}},
      {"r3k2r/8/8/8/8/1r6/8/R3K2R w KQkq - 0 1", false, {"e1g1", "e1c1"}},
      // A piece between king and rook.
      {"r3k2r/8/8/8/8/8/8/RN2K1NR w KQkq - 0 1", false, {}},
      // Only the sides whose right is held.
      {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", false, {"e1c1"}},
      // Chess960: king already on g1 may castle if f1 is free and g1 is not attacked.
      {"4k3/8/8/8/8/8/8/6KR w H - 0 1", true, {"g1h1"}},
      {"4k3/8/8/8/8/8/8/5bKR w H - 0 1", true, {}},
      // Rook on b1 with an enemy rook or queen on a1: illegal; with a bishop: legal.
      {"4k3/8/8/8/8/8/8/qR2K3 w B - 0 1", true, {}},
      {"4k3/8/8/8/8/8/8/rR2K3 w B - 0 1", true, {}},
      {"4k3/8/8/8/8/8/8/bR2K3 w B - 0 1", true, {"e1b1"}},
      // King d1 with rook c1 and king f1 with rook g1 swap places.
      {"4k3/8/8/8/8/8/8/2RK4 w C - 0 1", true, {"d1c1"}},
      {"4k3/8/8/8/8/8/8/5KR1 w G - 0 1", true, {"f1g1"}},
      // King b1 castling queen side moves towards the h-file: c1 must be safe, while an
      // attack on d1, where only the rook goes, does not matter.
      {"4k3/8/8/8/8/8/8/RK6 w A - 0 1", true, {"b1a1"}},
      {"2r1k3/8/8/8/8/8/8/RK6 w A - 0 1", true, {}},
      {"3rk3/8/8/8/8/8/8/RK6 w A - 0 1", true, {"b1a1"}},
      // A right granted by file letter with no rook on that file is ignored.
      {"4k3/8/8/8/8/8/8/4K3 w H - 0 1", true, {}},
  };
  for (const auto& c : cases) {
    Position pos(c.fen, c.chess960, 0);
    std::vector<std::string> got;
    for (Move m : gen<MT_LEGAL>(pos))
      if (move_is_castle(m))
        got.push_back(uci(m, c.chess960));
    EXPECT_EQ(got, c.castles) << c.fen;
    EXPECT_EQ(check_kinds(pos), "") << c.fen;
  }
}

TEST(Movegen, MateAndStalemateHaveNoLegalMoves) {
  for (const char* fen : {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
                          "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3"}) {
    Position pos(fen, false, 0);
    EXPECT_TRUE(gen<MT_LEGAL>(pos).empty()) << fen;
  }
}

TEST(Movegen, QuietChecksIncludeDiscoveries) {
  // Every move of the d1 knight uncovers the a1 rook against the h1 king.
  Position pos("K7/8/8/8/8/8/8/R2N3k w - - 0 1", false, 0);
  const auto checks = gen_text<MT_QUIET_CHECKS>(pos);
  for (const char* m : {"d1b2", "d1c3", "d1e3", "d1f2"})
    EXPECT_TRUE(contains(checks, m)) << m;
  EXPECT_EQ(check_kinds(pos), "");
  // Pawn pushes: g3 checks directly, d5 uncovers the a4 rook (ascending destinations).
  Position pawns("8/8/8/8/R2P3k/8/6P1/4K3 w - - 0 1", false, 0);
  EXPECT_EQ(gen_text<MT_QUIET_CHECKS>(pawns), (std::vector<std::string>{"g2g3", "d4d5"}));
  EXPECT_EQ(check_kinds(pawns), "");
  // Only the knight promotion checks the e6 king.
  Position knight("8/3P4/4k3/8/8/8/8/4K3 w - - 0 1", false, 0);
  const auto kc = gen_text<MT_QUIET_CHECKS>(knight);
  EXPECT_EQ(kc, std::vector<std::string>{"d7d8n"});
}

// Positions from random play, standard and Chess960, rich in pins, checks, en passant,
// promotions and castling: the legal move set, the check flag and perft 3 must match
// the reference, and the kinds of generation must agree with each other.
TEST(Movegen, RandomPositionsMatchReference) {
  int count = 0;
  for (const ReferencePosition& r : reference_positions()) {
    Position pos(r.fen, r.chess960, 0);
    SCOPED_TRACE(r.id + " " + r.fen);

    std::vector<std::string> legal = gen_text<MT_LEGAL>(pos);
    std::sort(legal.begin(), legal.end());
    EXPECT_EQ(legal, r.moves);
    EXPECT_EQ(pos.in_check(), r.inCheck);
    EXPECT_EQ(check_kinds(pos), "");
    const std::string fenBefore = pos.to_fen();
    EXPECT_EQ(perft(pos, Depth(3 * ONE_PLY)), r.perft3);
    EXPECT_EQ(pos.to_fen(), fenBefore);
    count++;
  }
  EXPECT_EQ(count, 450);
}
