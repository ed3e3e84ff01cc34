#include "movepick.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bitboard.h"
#include "movegen.h"
#include "position.h"
#include "position_data.h"
#include "searchstate.h"

namespace {

// Coordinate text written here rather than borrowed, so the picker's tests do not lean on
// the notation code. Standard castling is shown as the king's two-square step.
std::string uci(Move m, bool chess960) {
  Square from = move_from(m), to = move_to(m);
  if (move_is_castle(m) && !chess960)
    to = make_square(to > from ? FILE_G : FILE_C, square_rank(from));
  std::string s{file_to_char(square_file(from)), rank_to_char(square_rank(from)),
                file_to_char(square_file(to)), rank_to_char(square_rank(to))};
  if (move_is_promotion(m))
    s += " nbrq"[move_promotion_piece(m) - KNIGHT + 1];
  return s;
}

std::vector<Move> legal_moves(const Position& pos) {
  MoveStack list[MAX_MOVES];
  MoveStack* last = generate<MT_LEGAL>(pos, list);
  std::vector<Move> v;
  for (MoveStack* cur = list; cur != last; cur++)
    v.push_back(cur->move);
  return v;
}

Move find_move(const Position& pos, const std::string& text) {
  for (Move m : legal_moves(pos))
    if (uci(m, pos.is_chess960()) == text)
      return m;
  ADD_FAILURE() << "no legal move " << text << " in " << pos.to_fen();
  return MOVE_NONE;
}

// Everything the picker hands out until it reports the end, which must then be final.
std::vector<std::string> drain(MovePicker& mp, bool chess960) {
  std::vector<std::string> out;
  Move m;
  while ((m = mp.get_next_move()) != MOVE_NONE && out.size() <= MAX_MOVES)
    out.push_back(uci(m, chess960));
  EXPECT_EQ(mp.get_next_move(), MOVE_NONE);
  EXPECT_EQ(mp.get_next_move(), MOVE_NONE);
  return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

int index_of(const std::vector<std::string>& v, const std::string& s) {
  auto it = std::find(v.begin(), v.end(), s);
  return it == v.end() ? -1 : int(it - v.begin());
}

SearchStack frame(Value eval = VALUE_ZERO, Move k0 = MOVE_NONE, Move k1 = MOVE_NONE,
                  Move mateKiller = MOVE_NONE) {
  SearchStack ss{};
  ss.eval       = eval;
  ss.killers[0] = k0;
  ss.killers[1] = k1;
  ss.mateKiller = mateKiller;
  return ss;
}

// Square of "e4"-style text.
Square square_of(const std::string& s, size_t at) {
  return make_square(File(s[at] - 'a'), Rank(s[at + 1] - '1'));
}

bool knight_step(Square a, Square b) {
  int df = file_distance(a, b), dr = rank_distance(a, b);
  return (df == 1 && dr == 2) || (df == 2 && dr == 1);
}

bool on_queen_line(Square a, Square b) {
  return a != b && (square_file(a) == square_file(b) || square_rank(a) == square_rank(b)
                    || file_distance(a, b) == rank_distance(a, b));
}

// What the quiescence stages should yield, derived from the legal moves and their SAN: the
// capture stage takes captures and queen promotions; the check stage takes non-captures
// that check, except castling and king moves onto a line through the enemy king (not
// generated as discovered checks), and of the under-promotions only knights checking
// directly, captures included.
void expected_qsearch(const Position& pos, const ReferencePosition& rp,
                      std::vector<std::string>& captures, std::vector<std::string>& checks) {
  Square theirKing = pos.king_square(opposite_color(pos.side_to_move()));
  for (size_t i = 0; i < rp.moves.size(); i++) {
    const std::string& m = rp.moves[i];
    const std::string& san = rp.san[i];
    Square from = square_of(m, 0), to = square_of(m, 2);
    bool castle = san.compare(0, 3, "O-O") == 0;
    bool promo = m.size() == 5;
    bool capture = !castle && (san.find('x') != std::string::npos);
    bool check = san.back() == '+' || san.back() == '#';

    if (promo ? m[4] == 'q' : capture)
      captures.push_back(m);
    else if (promo) {
      if (m[4] == 'n' && knight_step(to, theirKing))
        checks.push_back(m);
    } else if (check && !castle
               && !(pos.type_of_piece_on(from) == KING && on_queen_line(to, theirKing)))
      checks.push_back(m);
  }
}

class MovePickerTest : public ::testing::Test {};

} // namespace

TEST_F(MovePickerTest, ReferencePositionsMainSearchYieldsEveryLegalMoveOnce) {
  const auto& refs = reference_positions();
  ASSERT_EQ(refs.size(), 450u) << "tests/data/random-positions.jsonl";
  uint32_t seed = 12345;
  auto rnd = [&seed](uint32_t n) { seed = seed * 1664525u + 1013904223u; return (seed >> 8) % n; };
  History h;

  for (int round = 0; round < 3; round++)
  for (const ReferencePosition& rp : refs) {
    Position pos(rp.fen, rp.chess960, 0);
    ASSERT_EQ(pos.in_check(), rp.inCheck) << rp.id;
    std::vector<Move> legal = legal_moves(pos);
    ASSERT_EQ(legal.size(), rp.moves.size()) << rp.id;

    // Random history, hash move, killers and mate killer: legal moves, none, or moves of
    // some other position (well-formed codes, as a key collision would give). Killers are
    // never captures or promotions where they are recorded, so no promotion code here.
    h.clear();
    for (Move m : legal)
      h.update(pos.piece_on(move_from(m)), move_to(m), Value(int(rnd(3000)) - 1500));
    auto pick = [&](bool killer) -> Move {
      uint32_t r = rnd(4);
      if (r == 0 || legal.empty())
        return MOVE_NONE;
      if (r == 1) {
        Square from = Square(rnd(64)), to = Square(rnd(64));
        switch (rnd(killer ? 2 : 4)) {
        case 0: return make_move(from, to);
        case 1: return make_castle_move(from, to);
        case 2: return make_ep_move(from, to);
        default: return make_promotion_move(from, to, PieceType(KNIGHT + rnd(4)));
        }
      }
      Move m = legal[rnd(uint32_t(legal.size()))];
      return killer && move_is_promotion(m) ? MOVE_NONE : m;
    };
    Move ttm = pick(false);
    Move k0 = pick(true), k1 = pick(true);
    if (k1 == k0)
      k1 = MOVE_NONE;  // a new killer only ever enters the first slot when it differs
    SearchStack ss = frame(Value(int(rnd(1000)) - 500), k0, k1, pick(false));
    Depth d = Depth(ONE_PLY + rnd(20));

    MovePicker mp(pos, ttm, d, h, &ss, VALUE_ZERO);
    std::vector<std::string> out = drain(mp, rp.chess960);
    EXPECT_EQ(sorted(out), rp.moves) << rp.id << " " << rp.fen;
    if (std::find(legal.begin(), legal.end(), ttm) != legal.end()) {
      ASSERT_FALSE(out.empty());
      EXPECT_EQ(out[0], uci(ttm, rp.chess960)) << rp.id;
    }
  }
}

TEST_F(MovePickerTest, ReferencePositionsQuiescenceStages) {
  int checksSeen = 0;
  for (const ReferencePosition& rp : reference_positions()) {
    Position pos(rp.fen, rp.chess960, 0);
    History h;
    h.clear();

    if (rp.inCheck) {
      // Evasions: every legal move, in quiescence as in the main search.
      MovePicker mp(pos, MOVE_NONE, DEPTH_QS_NO_CHECKS, h);
      EXPECT_EQ(sorted(drain(mp, rp.chess960)), rp.moves) << rp.id;
      continue;
    }

    std::vector<std::string> captures, checks;
    expected_qsearch(pos, rp, captures, checks);
    checksSeen += int(checks.size());

    MovePicker noChecks(pos, MOVE_NONE, DEPTH_QS_NO_CHECKS, h);
    EXPECT_EQ(sorted(drain(noChecks, rp.chess960)), sorted(captures)) << rp.id << " " << rp.fen;

    MovePicker withChecks(pos, MOVE_NONE, DEPTH_QS_CHECKS, h);
    std::vector<std::string> out = drain(withChecks, rp.chess960);
    ASSERT_EQ(out.size(), captures.size() + checks.size()) << rp.id << " " << rp.fen;
    // Captures first, then the quiet checks.
    std::vector<std::string> head(out.begin(), out.begin() + captures.size());
    std::vector<std::string> tail(out.begin() + captures.size(), out.end());
    EXPECT_EQ(sorted(head), sorted(captures)) << rp.id << " " << rp.fen;
    EXPECT_EQ(sorted(tail), sorted(checks)) << rp.id << " " << rp.fen;
  }
  EXPECT_GT(checksSeen, 50);
}

TEST_F(MovePickerTest, QuietMovesFollowHistoryPartitionThenSortedRest) {
  // Black to move has only its five king moves.
  Position pos("4k3/8/8/7p/7P/8/8/K7 b - - 91 121", false, 0);
  MoveStack list[MAX_MOVES];
  MoveStack* last = generate<MT_QUIETS>(pos, list);
  ASSERT_EQ(last - list, 5);

  History h;
  h.clear();
  int scores[] = {5, 0, 7, -3, 5};
  for (int i = 0; i < 5; i++)
    h.update(pos.piece_on(move_from(list[i].move)), move_to(list[i].move), Value(scores[i]));

  SearchStack ss = frame();
  MovePicker mp(pos, MOVE_NONE, Depth(10), h, &ss, VALUE_ZERO);
  std::vector<std::string> expected;
  for (int i : {2, 0, 4, 1, 3})
    expected.push_back(uci(list[i].move, false));
  EXPECT_EQ(drain(mp, false), expected);
}

TEST_F(MovePickerTest, LosingCapturesComeAfterQuietMoves) {
  // Qxc5 and Qxe5 lose the queen to a pawn; bxa5 wins the (defended) queen that pins b4,
  // Qxd6 is safe, and the pinned pawn may not take on c5.
  Position pos("4k3/8/1p1p4/q1p1p3/1P1Q4/8/8/4K3 w - - 0 1", false, 0);
  History h;
  h.clear();
  SearchStack ss = frame();
  MovePicker mp(pos, MOVE_NONE, Depth(10), h, &ss, VALUE_ZERO);
  std::vector<std::string> out = drain(mp, false);

  std::vector<std::string> legal;
  for (Move m : legal_moves(pos))
    legal.push_back(uci(m, false));
  ASSERT_EQ(sorted(out), sorted(legal));
  ASSERT_GE(out.size(), 5u);
  EXPECT_EQ(index_of(out, "b4c5"), -1);
  EXPECT_EQ(out[0], "b4a5");
  EXPECT_EQ(out[1], "d4d6");
  EXPECT_EQ(sorted({out[out.size() - 2], out.back()}), sorted({"d4c5", "d4e5"}));
}

TEST_F(MovePickerTest, BadCaptureThresholdDependsOnEvalAndDepth) {
  // e8=Q is taken by the rook: an exchange value of exactly minus a pawn.
  Position pos("r6k/4P3/8/8/8/8/8/4K3 w - - 0 1", false, 0);
  History h;
  h.clear();
  struct { int eval, depth; bool first; } cases[] = {
      {-1000, 4, true},   // well below beta near the horizon: not deferred
      {-1000, 5, true},
      {-1000, 6, false},  // three plies: deferred
      {-198, 4, false},   // not below beta - pawn
      {-199, 4, true},
      {0, 2, false},
  };
  for (auto c : cases) {
    SearchStack ss = frame(Value(c.eval));
    MovePicker mp(pos, MOVE_NONE, Depth(c.depth), h, &ss, VALUE_ZERO);
    std::vector<std::string> out = drain(mp, false);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(c.first ? out.front() : out.back(), "e7e8q") << c.eval << " " << c.depth;
    EXPECT_EQ(std::count(out.begin(), out.end(), "e7e8q"), 1);
  }
}

TEST_F(MovePickerTest, HashMoveKillersAndMateKillerAreNotRepeated) {
  Position pos("4k3/8/1p1p4/q1p1p3/1P1Q4/8/8/4K3 w - - 0 1", false, 0);
  History h;
  h.clear();
  std::vector<std::string> legal;
  for (Move m : legal_moves(pos))
    legal.push_back(uci(m, false));
  Move kd2 = find_move(pos, "e1d2"), qd6 = find_move(pos, "d4d6"), qf4 = find_move(pos, "d4f4");
  Move kf1 = find_move(pos, "e1f1");
  Move nonsense = make_move(SQ_A1, SQ_A2);  // no piece on a1

  struct {
    Move ttm, mateKiller, k0, k1;
    std::vector<std::string> head;  // the first moves expected, in order
  } cases[] = {
      {kd2, MOVE_NONE, MOVE_NONE, MOVE_NONE, {"e1d2", "b4a5"}},
      {kd2, kd2, MOVE_NONE, MOVE_NONE, {"e1d2", "b4a5"}},      // mate killer = hash move
      {kd2, qf4, MOVE_NONE, MOVE_NONE, {"e1d2", "d4f4", "b4a5"}},
      {nonsense, MOVE_NONE, MOVE_NONE, MOVE_NONE, {"b4a5"}},  // illegal hash move skipped
      {MOVE_NONE, nonsense, nonsense, MOVE_NONE, {"b4a5"}},
      {qd6, MOVE_NONE, MOVE_NONE, MOVE_NONE, {"d4d6", "b4a5"}},
      // Killers: quiet ones right after the good captures; a capture killer stays a capture.
      {MOVE_NONE, MOVE_NONE, kf1, qf4, {"b4a5", "d4d6", "e1f1", "d4f4"}},
      {MOVE_NONE, MOVE_NONE, qd6, kf1, {"b4a5", "d4d6", "e1f1"}},
      {kf1, MOVE_NONE, kf1, kd2, {"e1f1", "b4a5", "d4d6", "e1d2"}},
  };
  for (auto& c : cases) {
    SearchStack ss = frame(VALUE_ZERO, c.k0, c.k1, c.mateKiller);
    MovePicker mp(pos, c.ttm, Depth(10), h, &ss, VALUE_ZERO);
    std::vector<std::string> out = drain(mp, false);
    EXPECT_EQ(sorted(out), sorted(legal));
    ASSERT_GE(out.size(), c.head.size());
    EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + c.head.size()), c.head)
        << c.head[0];
  }
}

TEST_F(MovePickerTest, Evasions) {
  History h;
  h.clear();
  SearchStack ss = frame(VALUE_NONE);

  // Only the knight can block the rook.
  Position single("rr5k/8/8/8/8/8/8/K1N5 w - - 0 1", false, 0);
  MovePicker one(single, MOVE_NONE, Depth(10), h, &ss, VALUE_ZERO);
  EXPECT_EQ(drain(one, false), std::vector<std::string>{"c1a2"});

  // Ne4 hangs the knight; Ne2 is covered by the king.
  Position pos("4r2k/8/8/8/8/2N5/8/4K3 w - - 0 1", false, 0);
  std::vector<std::string> legal = {"c3e2", "c3e4", "e1d1", "e1d2", "e1f1", "e1f2"};
  MovePicker mp(pos, MOVE_NONE, Depth(10), h, &ss, VALUE_ZERO);
  std::vector<std::string> out = drain(mp, false);
  EXPECT_EQ(sorted(out), legal);
  EXPECT_EQ(out.back(), "c3e4");

  // The hash move first, once; the losing one still last.
  MovePicker hashed(pos, find_move(pos, "e1f2"), Depth(10), h, &ss, VALUE_ZERO);
  out = drain(hashed, false);
  EXPECT_EQ(sorted(out), legal);
  EXPECT_EQ(out.front(), "e1f2");
  EXPECT_EQ(out.back(), "c3e4");

  // Quiet evasions follow history.
  h.update(WK, SQ_F1, Value(50));
  h.update(WN, SQ_E2, Value(20));
  MovePicker byHistory(pos, MOVE_NONE, Depth(10), h, &ss, VALUE_ZERO);
  out = drain(byHistory, false);
  EXPECT_EQ(out[0], "e1f1");
  EXPECT_EQ(out[1], "c3e2");
  EXPECT_EQ(out.back(), "c3e4");
}

TEST_F(MovePickerTest, QuiescenceHashMove) {
  // White to move; the hash move Kd2 is quiet and does not check.
  Position pos("4k3/8/1p1p4/q1p1p3/1P1Q4/8/8/4K3 w - - 0 1", false, 0);
  History h;
  h.clear();
  Move kd2 = find_move(pos, "e1d2");

  MovePicker noChecks(pos, kd2, DEPTH_QS_NO_CHECKS, h);
  std::vector<std::string> out = drain(noChecks, false);
  EXPECT_EQ(index_of(out, "e1d2"), -1);
  EXPECT_EQ(sorted(out), sorted({"b4a5", "d4c5", "d4d6", "d4e5"}));
  EXPECT_EQ(out[0], "b4a5");

  MovePicker withChecks(pos, kd2, DEPTH_QS_CHECKS, h);
  out = drain(withChecks, false);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], "e1d2");
  EXPECT_EQ(std::count(out.begin(), out.end(), "e1d2"), 1);

  // A capture hash move is kept below the check depth and not repeated.
  MovePicker capture(pos, find_move(pos, "d4e5"), DEPTH_QS_NO_CHECKS, h);
  out = drain(capture, false);
  EXPECT_EQ(out[0], "d4e5");
  EXPECT_EQ(sorted(out), sorted({"b4a5", "d4c5", "d4d6", "d4e5"}));
}
