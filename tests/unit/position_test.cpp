#include "position.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <set>
#include <sstream>

#include "move.h"
#include "movegen.h"
#include "position_data.h"
#include "rkiss.h"

namespace {

const std::string StartFEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

bool light() { return std::getenv("TEST_LIGHT") != nullptr; }

// Everything a move and its undo must give back, read through the public accessors
// (piece-list order may legitimately change, so lists are compared as sets).
struct Snapshot {
  std::string fen;
  Bitboard bb[2][8];
  int counts[2][8];
  std::set<int> lists[2][8];
  Key key, pawnKey, materialKey;
  Score psq;
  Value npm[2];
  int rule50, ply;
  Bitboard checkers;

  explicit Snapshot(const Position& p)
      : fen(p.to_fen()), key(p.get_key()), pawnKey(p.get_pawn_key()),
        materialKey(p.get_material_key()), psq(p.value()),
        npm{p.non_pawn_material(WHITE), p.non_pawn_material(BLACK)}, rule50(p.rule50_count()),
        ply(p.game_ply()), checkers(p.checkers()) {
    for (Color c = WHITE; c <= BLACK; c++)
      for (PieceType pt = PAWN; pt <= KING; pt++) {
        bb[c][pt] = p.pieces(pt, c);
        counts[c][pt] = p.piece_count(c, pt);
        for (int i = 0; i < counts[c][pt]; i++)
          lists[c][pt].insert(p.piece_list(c, pt, i));
      }
  }

  bool operator==(const Snapshot& o) const {
    for (int c = 0; c < 2; c++)
      for (int pt = PAWN; pt <= KING; pt++)
        if (bb[c][pt] != o.bb[c][pt] || counts[c][pt] != o.counts[c][pt] ||
            lists[c][pt] != o.lists[c][pt])
          return false;
    return fen == o.fen && key == o.key && pawnKey == o.pawnKey &&
           materialKey == o.materialKey && psq == o.psq && npm[0] == o.npm[0] &&
           npm[1] == o.npm[1] && rule50 == o.rule50 && ply == o.ply && checkers == o.checkers;
  }
};

std::vector<Move> legal_moves(const Position& pos) {
  MoveStack mlist[MAX_MOVES];
  MoveStack* last = generate<MT_LEGAL>(pos, mlist);
  std::vector<Move> v;
  for (MoveStack* cur = mlist; cur != last; cur++)
    v.push_back(cur->move);
  return v;
}

Move uci(const Position& pos, const std::string& s) {
  Move m = move_from_uci(pos, s);
  EXPECT_NE(m, MOVE_NONE) << s << " in " << pos.to_fen();
  return m;
}

// Plays UCI moves as setup moves.
void play(Position& pos, const std::string& moves) {
  std::istringstream is(moves);
  std::string token;
  StateInfo st;
  while (is >> token)
    pos.do_setup_move(uci(pos, token), st);
}

int64_t count_leaves(Position& pos, int depth) {
  if (depth == 0)
    return 1;
  MoveStack mlist[MAX_MOVES];
  MoveStack* last = generate<MT_LEGAL>(pos, mlist);
  if (depth == 1)
    return last - mlist;
  int64_t n = 0;
  const CheckInfo ci(pos);
  for (MoveStack* cur = mlist; cur != last; cur++) {
    StateInfo st;
    pos.do_move(cur->move, st, ci, pos.move_gives_check(cur->move, ci));
    n += count_leaves(pos, depth - 1);
    pos.undo_move(cur->move);
  }
  return n;
}

// Captures whatever from_fen writes to standard output (the error message).
struct CoutCapture {
  std::ostringstream buf;
  std::streambuf* old;
  CoutCapture() : old(std::cout.rdbuf(buf.rdbuf())) {}
  ~CoutCapture() { std::cout.rdbuf(old); }
};

} // namespace

TEST(Position, FenRoundTripAndDerivedState) {
  const auto& refs = reference_positions();
  ASSERT_EQ(refs.size(), 450u);
  for (const auto& r : refs) {
    Position pos(r.fen, r.chess960, 0);
    EXPECT_EQ(pos.to_fen(), fen_without_counters(r.fen)) << r.id;
    EXPECT_TRUE(pos.is_ok()) << r.id;
    EXPECT_TRUE(pos.is_valid_setup()) << r.id;
    EXPECT_EQ(pos.in_check(), r.inCheck) << r.id;
    EXPECT_EQ(popcount(pos.checkers()), r.checkers) << r.id;
  }
}

TEST(Position, StartPosition) {
  Position pos(StartFEN, false, 0);
  EXPECT_EQ(pos.castle_rights(), ALL_CASTLES);
  EXPECT_EQ(pos.ep_square(), SQ_NONE);
  EXPECT_EQ(pos.start_ply(), 0);
  EXPECT_EQ(pos.to_fen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  EXPECT_EQ(pos.value(), make_score(24, 11));  // symmetric placement: only the tempo half
  EXPECT_EQ(pos.non_pawn_material(WHITE), 2 * 817 + 2 * 836 + 2 * 1270 + 2521);
  EXPECT_EQ(pos.king_square(BLACK), SQ_E8);
  EXPECT_EQ(pos.piece_list(WHITE, KNIGHT, 0), SQ_B1);  // FEN order
}

TEST(Position, FenCountersAndMissingFields) {
  struct { const char* fen; int startPly, rule50; } cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 b - - 0 1", 1, 0},
      {"4k3/8/8/8/8/8/8/4K3 w - - 12 40", 78, 12},
      {"4k3/8/8/8/8/8/8/4K3 w ", 0, 0},
      {"4k3/8/8/8/8/8/8/4K3 w - -", 0, 0},
  };
  for (auto c : cases) {
    Position pos(c.fen, false, 0);
    EXPECT_EQ(pos.start_ply(), c.startPly) << c.fen;
    EXPECT_EQ(pos.rule50_count(), c.rule50) << c.fen;
    EXPECT_EQ(pos.castle_rights(), 0);
    EXPECT_TRUE(pos.is_ok());
  }
}

// A rejected FEN leaves the previous position untouched and says so.
TEST(Position, FenErrorsKeepThePreviousPosition) {
  const char* bad[] = {
      "4k3/8/8/8/8/8/8/4K3 w",          // ends right after the side to move
      "4k3/8/8/8/8/8/8/4K3 x - - 0 1",  // side to move
      "4k3/8/8/8/8/8/8/4K3 w-",         // no space after the side to move
      "4k3/8/8/8/8/8/8/4X3 w - - 0 1",  // piece letter
      "4k3/8/8/8/8/8/8/4K3 w KX - 0 1", // castling letter
      "4k3/8/8/8/8/8/8/4K3K w - - 0 1", // ninth square on a rank
      "4k3/8/8/8/8/8/8/44K w - - 0 1",  // a rank too long by empty squares
      "4k3/7/8/8/8/8/8/4K3 w - - 0 1",  // a rank too short
      "4k3/8/8/8/8/8/8/8/8/K7 w - - 0 1",  // below rank 1
      "PPPPPPPP/PPPPPPPP/PPPPPPPP/k7/8/8/8/K7 w - - 0 1",  // 24 pawns overflow a list
      // More men than a side can have: found by fuzzing, they used to overflow the packed
      // piece-square sum before anything else looked at them.
      "rnbqkbnr/pppppppq/80/QQQQQQQP/Qppppppq/80/QQQQQQQP/QKB w",
      "rnbqkbnr/pppppppp/80/8/QQQQQQQP/RNQQQQQQ w",
      "rnbqkbnr/pppppppp0/QQQQQQQP/RNbqkbnr/pppppppp0/QQQQQQQP/RNQKBR w",
      "QQQQQQQQ/QQQQQQQ1/8/8/8/8/8/K6k w - - 0 1",          // 16 men, but 15 queens
      "4k3/pppppppp/p7/8/8/8/8/4K3 b - - 0 1",             // nine pawns
      "4k3/8/8/8/8/8/PPPPPPPP/RNBQKBNN w - - 0 1",         // a third knight, no pawn missing
      "4k3/8/8/8/8/8/8/K3K3 w - - 0 1",                    // two kings of one colour
      "",
  };
  for (const char* fen : bad) {
    Position pos(StartFEN, false, 0);
    const Key before = pos.get_key();
    bool ok;
    std::string out;
    {
      CoutCapture cap;
      ok = pos.from_fen(fen, false);
      out = cap.buf.str();
    }
    EXPECT_FALSE(ok) << fen;
    EXPECT_EQ(out, std::string("Error in FEN string: ") + fen + "\n");
    EXPECT_EQ(pos.get_key(), before) << fen;
    EXPECT_EQ(pos.to_fen(), fen_without_counters(StartFEN));
    EXPECT_TRUE(pos.is_ok());
  }
}

// Outside input must also respect what the rest of the program assumes; internal set-ups
// (endgame material keys) may break it and still go through from_fen.
TEST(Position, SetupValidation) {
  const char* invalid[] = {
      "8/8/8/8/8/8/8/4K3 w - - 0 1",                  // no black king
      "4k3/8/8/8/8/8/8/3KK3 w - - 0 1",               // two white kings
      "4k3/8/8/8/8/8/8/P3K3 w - - 0 1",               // pawn on the first rank
      "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",               // pawn on the last rank
      "4k3/8/8/8/8/8/8/4K2r w - - 0 1",               // ...fine: white in check, to move
      "4k2R/8/8/8/8/8/8/4K3 w - - 0 1",               // black, not to move, in check
      "4k3/PPPPPPPP/8/8/8/QQQQQQQQ/8/Q3K3 w - - 0 1", // no room for the promotions
      "QQQQQQQQ/QQQQQQQQ/QQk5/8/8/8/8/4K3 w - - 0 1", // 18 queens
      "4k3/8/8/8/8/8/8/4K3 w K - 0 1",                // "K" with no rook: no right
      "4k3/8/8/8/8/8/8/R3K3 w K - 0 1",               // "K" finds the queen-side rook
      "4k3/8/8/8/8/8/8/R3K3 w H - 0 1",               // Chess960 letter without a rook
      "4k3/8/8/8/8/8/4K3/R6R w KQ - 0 1",             // rights but the king has moved
      "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",            // a real en passant square
      "4k3/3p4/8/3pP3/8/8/8/4K3 w - d6 0 1",          // ...whose pawn cannot have come from d7
      "4k3/8/8/8/3p4/8/4P3/4K3 w - d3 0 1",           // en passant on the mover's own side
      // Piece lists end with SQ_NONE, so no list may fill all 16 slots.
      "NNNNNNNN/NNNNNNNN/8/8/8/8/B7/K6k w - - 0 1",   // 16 knights (and 18 white men)
      "k7/8/8/PPPPPPPP/PPPPPPPP/8/8/4K3 w - - 0 1",   // 16 pawns
      "NNNNNNNN/NNNNNNN1/8/8/8/8/8/K6k w - - 0 1",    // 16 men, but 13 knights promoted
      "NNNNNNNN/NN6/8/8/8/8/8/K6k w - - 0 1",         // ...10 knights: two and eight promoted
      "QQQQQQQQ/QRRBBNN1/8/8/8/3k4/8/4K3 w - - 0 1",  // the largest army there can be
      "4k3/8/8/8/8/8/1PPPPPPP/RNBQKBNN w - - 0 1",    // a third knight for the missing pawn
  };
  const bool valid[] = {false, false, false, false, true,  false, false, false, true,
                        false, false, false, true,  false, false, false, false, false,
                        true,  true,  true};
  for (size_t i = 0; i < sizeof(invalid) / sizeof(invalid[0]); i++) {
    Position pos(StartFEN, false, 0);
    bool ok;
    {
      CoutCapture cap;
      ok = pos.from_fen_checked(invalid[i], false);
      EXPECT_EQ(cap.buf.str().empty(), ok) << invalid[i];
    }
    EXPECT_EQ(ok, valid[i]) << invalid[i];
    if (!ok) {
      EXPECT_EQ(pos.to_fen(), fen_without_counters(StartFEN));
    }
  }

  // The fullest list allowed keeps its end mark: 10 knights make just their own moves.
  Position full("NNNNNNNN/NN6/8/8/8/8/8/K6k w - - 0 1", false, 0);
  EXPECT_EQ(legal_moves(full).size(), 32u);  // 29 knight moves and 3 king moves

  // The same text still sets up through the unchecked entry (endgame registry use).
  Position pos;
  EXPECT_TRUE(pos.from_fen("P3k3/8/8/8/8/8/8/4K2r w - - 0 1", false));
  EXPECT_TRUE(pos.is_ok());
  EXPECT_TRUE(pos.in_check());
}

// Every key comes from one fresh generator in a fixed order (pieces by colour, type 0 ... 7
// and square, then en passant, castling, side to move, exclusion); position keys and
// everything stored under them depend on it.
TEST(Position, KeyDrawOrder) {
  RKISS rk;
  for (int c = 0; c < 2; c++)
    for (int pt = 0; pt < 8; pt++)
      for (int s = 0; s < 64; s++)
        ASSERT_EQ(Position::zobrist[c][pt][s], rk.rand64()) << c << " " << pt << " " << s;
  for (int s = 0; s < 64; s++)
    ASSERT_EQ(Position::zobEp[s], rk.rand64()) << s;
  for (int cr = 0; cr < 16; cr++)
    ASSERT_EQ(Position::zobCastle[cr], rk.rand64()) << cr;
  EXPECT_EQ(Position::zobSideToMove, rk.rand64());
  EXPECT_EQ(Position::zobExclusion, rk.rand64());

  // Start position: the pieces, all castling keys of value 15, no side-to-move key.
  Position pos(StartFEN, false, 0);
  EXPECT_EQ(pos.get_key(), pos.compute_key());
  Key k = Position::zobCastle[ALL_CASTLES];
  for (Square s = SQ_A1; s <= SQ_H8; s++)
    if (!pos.square_is_empty(s))
      k ^= Position::zobrist[pos.color_of_piece_on(s)][pos.type_of_piece_on(s)][s];
  EXPECT_EQ(pos.get_key(), k);
}

// The source tables are written for white with rank 1 first; black reads the square mirrored
// across the board's middle and gets the negated score.
TEST(Position, PieceSquareTableOrientation) {
  struct {
    PieceType pt;
    Square whiteSq, blackSq;  // blackSq = flip_square(whiteSq)
    int mg, eg;
  } cases[] = {
      {KNIGHT, SQ_A8, SQ_A1, 624, 742}, {KNIGHT, SQ_A1, SQ_A8, 682, 742},
      {KING, SQ_G1, SQ_G8, 311, 77},    {KING, SQ_D8, SQ_D1, 21, 135},
      {PAWN, SQ_D4, SQ_D5, 256, 250},   {PAWN, SQ_C3, SQ_C6, 207, 250},
      {BISHOP, SQ_B8, SQ_B1, 819, 815}, {QUEEN, SQ_H1, SQ_H8, 2529, 2478},
      {ROOK, SQ_C5, SQ_C4, 1268, 1281},
  };
  for (auto c : cases) {
    EXPECT_EQ(Position::PieceSquareTable[make_piece(WHITE, c.pt)][c.whiteSq],
              make_score(c.mg, c.eg)) << c.pt << " " << c.whiteSq;
    EXPECT_EQ(Position::PieceSquareTable[make_piece(BLACK, c.pt)][c.blackSq],
              -make_score(c.mg, c.eg)) << c.pt << " " << c.blackSq;
  }

  // Symmetric material leaves only the half tempo of the side to move.
  Position pos(StartFEN, false, 0);
  EXPECT_EQ(pos.value(), make_score(24, 11));
  pos.flip();
  EXPECT_EQ(pos.value(), make_score(-24, -11));
  // Knight d4, king g1, black king e8 (scored as a white king on e1, negated).
  Position one("4k3/8/8/8/3N4/8/8/6K1 w - - 0 1", false, 0);
  EXPECT_EQ(one.value(), make_score(858 + 311 - 214 + 24, 864 + 77 - 135 + 11));
}

TEST(Position, EnPassantSquareOnlyWhenCapturable) {
  // No pawn beside the double-stepped pawn: the square is dropped and the key is that of "-".
  Position a("4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1", false, 0);
  Position b("4k3/8/8/8/4P3/8/8/4K3 b - - 0 1", false, 0);
  EXPECT_EQ(a.ep_square(), SQ_NONE);
  EXPECT_EQ(a.get_key(), b.get_key());

  Position pos(StartFEN, false, 0);
  play(pos, "e2e4");
  EXPECT_EQ(pos.ep_square(), SQ_NONE);
  EXPECT_EQ(pos.get_key(), Position("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -", false, 0).get_key());
  play(pos, "d7d5 e4e5 f7f5");
  EXPECT_EQ(pos.ep_square(), SQ_F6);
  EXPECT_EQ(pos.to_fen(), "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6");
}

TEST(Position, CastlingRightsInChess960Form) {
  Position a("1r2k1r1/8/8/8/8/8/8/1R2K1R1 w KQkq - 0 1", true, 0);
  Position b("1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", true, 0);
  EXPECT_EQ(a.castle_rights(), ALL_CASTLES);
  EXPECT_EQ(a.initial_king_rook_square(WHITE), SQ_G1);
  EXPECT_EQ(a.initial_queen_rook_square(BLACK), SQ_B8);
  EXPECT_EQ(a.get_key(), b.get_key());
  EXPECT_EQ(a.to_fen(), "1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb -");
  EXPECT_EQ(Position("1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", false, 0).to_fen(),
            "1r2k1r1/8/8/8/8/8/8/1R2K1R1 w KQkq -");
}

TEST(Position, MaterialAndPawnKeys) {
  Position a("4k3/pp6/8/8/8/8/1P3N2/4K3 w - - 0 1", false, 0);
  Position b("4k3/6pp/8/8/3N4/8/6P1/4K3 b - - 0 1", false, 0);
  EXPECT_EQ(a.get_material_key(), b.get_material_key());
  EXPECT_NE(a.get_pawn_key(), b.get_pawn_key());
  EXPECT_NE(a.get_material_key(), Position("4k3/pp6/8/8/8/8/1P3B2/4K3 w - - 0 1", false, 0).get_material_key());
  EXPECT_EQ(Position("4k3/8/8/8/8/8/8/4K3 w - - 0 1", false, 0).get_pawn_key(), 0u);
}

// Every legal move of every reference position: the incremental state after the move
// equals a full recomputation (and the key that of the FEN written there), and the undo
// restores everything.
TEST(Position, DoUndoEveryLegalMove) {
  for (const auto& r : reference_positions()) {
    Position pos(r.fen, r.chess960, 0);
    const Snapshot before(pos);
    const std::vector<Move> moves = legal_moves(pos);

    std::vector<std::string> texts;
    for (Move m : moves)
      texts.push_back(move_to_uci(m, r.chess960));
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, r.moves) << r.id;

    const CheckInfo ci(pos);
    const Bitboard pinned = pos.pinned_pieces(pos.side_to_move());
    for (Move m : moves) {
      EXPECT_TRUE(pos.move_is_legal(m, pinned)) << r.id << " " << move_to_uci(m, r.chess960);
      const bool check = pos.move_gives_check(m, ci);
      const PieceType captured = move_is_ep(m)       ? PAWN
                                 : move_is_castle(m) ? PIECE_TYPE_NONE
                                                     : pos.type_of_piece_on(move_to(m));
      StateInfo st;
      pos.do_move(m, st, ci, check);
      ASSERT_TRUE(pos.is_ok()) << r.id << " after " << move_to_uci(m, r.chess960);
      EXPECT_EQ(pos.in_check(), check) << r.id << " " << move_to_uci(m, r.chess960);
      EXPECT_EQ(pos.get_key(), Position(pos.to_fen(), r.chess960, 0).get_key())
          << r.id << " " << move_to_uci(m, r.chess960);
      EXPECT_EQ(pos.captured_piece_type(), captured) << r.id << " " << move_to_uci(m, r.chess960);
      pos.undo_move(m);
      ASSERT_TRUE(Snapshot(pos) == before) << r.id << " undo " << move_to_uci(m, r.chess960);
    }
    EXPECT_TRUE(pos.is_ok());
  }
}

// The prefetch key equals the real one whenever the move keeps the castling rights, makes
// no en passant square and is not a special move.
TEST(Position, KeyAfterMatchesDoMove) {
  int exact = 0;
  for (const auto& r : reference_positions()) {
    Position pos(r.fen, r.chess960, 0);
    for (Move m : legal_moves(pos)) {
      const Key guess = pos.key_after(m);
      const int rights = pos.castle_rights();
      StateInfo st;
      pos.do_move(m, st);
      if (!move_is_special(m) && pos.castle_rights() == rights && pos.ep_square() == SQ_NONE) {
        EXPECT_EQ(guess, pos.get_key()) << r.id << " " << move_to_uci(m, r.chess960);
        exact++;
      }
      pos.undo_move(m);
    }
  }
  EXPECT_GT(exact, 5000);
}

TEST(Position, KeyAfterNullMoveMatchesDoNullMove) {
  int tested = 0, withEp = 0;
  for (const auto& r : reference_positions()) {
    Position pos(r.fen, r.chess960, 0);
    if (pos.in_check())
      continue;
    const Key guess = pos.key_after_null_move();
    withEp += pos.ep_square() != SQ_NONE;
    StateInfo st;
    pos.do_null_move(st);
    EXPECT_EQ(guess, pos.get_key()) << r.id;
    pos.undo_null_move();
    tested++;
  }
  EXPECT_GT(tested, 300);
  EXPECT_GT(withEp, 0);
}

// Two more plies of make and unmake, counted against the reference leaf counts.
TEST(Position, LeafCountsAtDepthThree) {
  int i = 0;
  for (const auto& r : reference_positions()) {
    if (light() && i++ % 10)
      continue;
    Position pos(r.fen, r.chess960, 0);
    EXPECT_EQ(count_leaves(pos, 3), r.perft3) << r.fen;
    EXPECT_TRUE(pos.is_ok());
  }
}

// Any 16-bit code may come from the hash table: move_is_legal must accept exactly the
// legal moves.
TEST(Position, MoveIsLegalForArbitraryCodes) {
  int i = 0;
  for (const auto& r : reference_positions()) {
    if (light() && i++ % 5)
      continue;
    Position pos(r.fen, r.chess960, 0);
    const std::vector<Move> moves = legal_moves(pos);
    const std::set<Move> legal(moves.begin(), moves.end());
    const Bitboard pinned = pos.pinned_pieces(pos.side_to_move());
    const Color us = pos.side_to_move();

    for (int code = 0; code < 4096; code++)
      EXPECT_EQ(pos.move_is_legal(Move(code), pinned), legal.count(Move(code)) > 0)
          << r.id << " " << move_to_uci(Move(code), true);

    // Special flags on the pieces they could belong to
    for (Square from = SQ_A1; from <= SQ_H8; from++) {
      const Piece p = pos.piece_on(from);
      if (p != make_piece(us, KING) && p != make_piece(us, PAWN))
        continue;
      for (Square to = SQ_A1; to <= SQ_H8; to++) {
        if (square_distance(from, to) > 2 && type_of_piece(p) == PAWN)
          continue;
        Move cand[] = {make_ep_move(from, to), make_castle_move(from, to),
                       make_promotion_move(from, to, QUEEN), make_promotion_move(from, to, KNIGHT)};
        for (Move m : cand)
          EXPECT_EQ(pos.move_is_legal(m, pinned), legal.count(m) > 0)
              << r.id << " " << move_to_uci(m, true);
      }
    }
  }
}

TEST(Position, KingMayNotRetreatAlongTheCheckingLine) {
  Position pos("4r2k/8/8/8/8/8/4K3/8 w - - 0 1", false, 0);
  ASSERT_TRUE(pos.in_check());
  const Bitboard pinned = pos.pinned_pieces(WHITE);
  EXPECT_FALSE(pos.move_is_legal(make_move(SQ_E2, SQ_E1), pinned));
  EXPECT_TRUE(pos.move_is_legal(make_move(SQ_E2, SQ_D1), pinned));
}

TEST(Position, EnPassantExposingTheKingAlongTheRank) {
  Position pos("4k3/8/8/KPp4r/8/8/8/8 w - c6 0 1", false, 0);
  ASSERT_EQ(pos.ep_square(), SQ_C6);
  const Move ep = make_ep_move(SQ_B5, SQ_C6);
  EXPECT_FALSE(pos.pl_move_is_legal(ep, pos.pinned_pieces(WHITE)));
  EXPECT_FALSE(pos.move_is_legal(ep));
}

// A rook that leaves a file uncovers the queen behind it: the checker must be recorded
// even though the mover is a rook (the check squares alone would miss it).
TEST(Position, DiscoveredCheckersAreComplete) {
  struct { const char* fen; const char* move; } cases[] = {
      {"4k3/8/8/8/4R3/8/8/4Q1K1 w - - 0 1", "e4a4"},  // rook off a file, queen behind
      {"4k3/8/8/8/4R3/8/8/4R1K1 w - - 0 1", "e4a4"},  // rook behind the rook
      {"4k3/8/2B5/8/Q7/8/8/6K1 w - - 0 1", "c6b7"},   // bishop off a diagonal, queen behind
      {"4k3/8/8/8/4B3/8/8/4R1K1 w - - 0 1", "e4d5"},  // bishop off a file, rook behind
      {"7k/8/8/8/7B/8/8/K6R w - - 0 1", "h4f6"},      // double check, the mover one of them
  };
  for (auto c : cases) {
    Position pos(c.fen, false, 0);
    const Move m = uci(pos, c.move);
    const CheckInfo ci(pos);
    ASSERT_TRUE(pos.move_gives_check(m, ci)) << c.fen;
    StateInfo st;
    pos.do_move(m, st, ci, true);
    EXPECT_EQ(pos.checkers(), pos.attackers_to(pos.king_square(BLACK)) & pos.pieces_of_color(WHITE))
        << c.fen;
    EXPECT_TRUE(pos.is_ok());
  }
}

TEST(Position, StaticExchange) {
  struct { const char* fen; Square from, to; int value; } cases[] = {
      {"4k3/8/3p4/4p3/3P4/8/8/4K3 w - - 0 1", SQ_D4, SQ_E5, 0},           // P takes P, P defends
      {"4k3/8/3p4/4p3/8/2Q5/8/4K3 w - - 0 1", SQ_C3, SQ_E5, 198 - 2521},  // Q takes P, P defends
      {"4k3/8/4p3/3n4/8/8/3R4/3QK3 w - - 0 1", SQ_D2, SQ_D5, 817 - 1270 + 198},  // queen x-ray
      {"4k3/8/4p3/3n4/8/8/3R4/4K3 w - - 0 1", SQ_D2, SQ_D5, 817 - 1270},
      {"4k3/8/8/3n4/8/8/3R4/4K3 w - - 0 1", SQ_D2, SQ_D5, 817},           // undefended
      {"8/8/8/3k4/8/8/3R4/4K3 w - - 0 1", SQ_D2, SQ_D5, 25210},           // the king itself
      {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", SQ_E1, SQ_D2, 198},             // king may recapture
      {"4k3/8/8/8/8/4p3/3p4/4K3 w - - 0 1", SQ_E1, SQ_D2, 198 - 25210},   // defended: refuted
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", SQ_E5, SQ_D6, 198},           // en passant
  };
  for (auto c : cases)
    EXPECT_EQ(Position(c.fen, false, 0).see(c.from, c.to), c.value) << c.fen;
}

// The exchange as plainly stated: after every recapture all attackers of the square are
// found again. see() looks again only along the line the recapturer left.
int plain_see(const Position& pos, Square from, Square to) {
  if (pos.type_of_piece_on(to) == KING)
    return Position::seeValues[KING];
  PieceType captured = pos.type_of_piece_on(to);
  Bitboard occ = pos.occupied_squares();
  if (to == pos.ep_square() && pos.type_of_piece_on(from) == PAWN) {
    clear_bit(occ, to - pawn_push(pos.side_to_move()));
    captured = PAWN;
  }
  clear_bit(occ, from);
  std::vector<int> gain = {Position::seeValues[captured]};
  PieceType last = pos.type_of_piece_on(from);
  Color side = opposite_color(pos.color_of_piece_on(from));
  while (true) {
    const Bitboard attackers = pos.attackers_to(to, occ) & occ & pos.pieces_of_color(side);
    if (!attackers)
      break;
    PieceType pt = PAWN;
    while (!(attackers & pos.pieces(pt)))
      pt++;
    clear_bit(occ, first_square(attackers & pos.pieces(pt)));
    gain.push_back(Position::seeValues[last] - gain.back());
    last = pt;
    side = opposite_color(side);
    if (pt == KING && (pos.attackers_to(to, occ) & occ & pos.pieces_of_color(side))) {
      gain.push_back(Position::seeValues[KING]);
      break;
    }
  }
  for (size_t n = gain.size() - 1; n > 0; n--)
    gain[n - 1] = std::min(gain[n - 1], -gain[n]);
  return gain[0];
}

// Every capture, and every quiet move, of every reference position and of the positions
// one legal move later.
TEST(Position, StaticExchangeMatchesPlainExchange) {
  int compared = 0;
  auto check_all = [&](const Position& pos, const std::string& id) {
    for (Move m : legal_moves(pos)) {
      if (move_is_castle(m))
        continue;
      ASSERT_EQ(pos.see(move_from(m), move_to(m)), plain_see(pos, move_from(m), move_to(m)))
          << id << " " << pos.to_fen() << " " << move_to_uci(m, pos.is_chess960());
      compared++;
    }
  };
  int i = 0;
  for (const auto& r : reference_positions()) {
    Position pos(r.fen, r.chess960, 0);
    check_all(pos, r.id);
    if (light() && i++ % 5)
      continue;
    for (Move m : legal_moves(pos)) {
      StateInfo st;
      pos.do_move(m, st);
      check_all(pos, r.id);
      pos.undo_move(m);
    }
  }
  EXPECT_GT(compared, 20000);  // the light run compares about 50000
}

TEST(Position, DrawByMaterialAndFiftyMoves) {
  struct { const char* fen; bool draw; } cases[] = {
      {"4k3/8/8/8/8/8/8/4KN2 w - - 0 1", true},     // KNK
      {"4k3/8/8/8/8/8/8/4KB2 b - - 0 1", true},     // KBK
      {"4k3/8/8/8/8/8/8/3NKN2 w - - 0 1", false},   // KNNK
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", false},   // a pawn
      {"4k3/8/8/8/8/8/8/R3K3 w - - 100 80", true},  // fifty moves
      {"4k3/8/8/8/8/8/8/R3K3 w - - 99 80", false},
      {"R5k1/5ppp/8/8/8/8/8/4K3 b - - 100 80", false},   // mated on the hundredth ply
      {"R5k1/5pp1/8/8/8/8/8/4K3 b - - 100 80", true},    // in check, but h7 is free
  };
  for (auto c : cases)
    EXPECT_EQ(Position(c.fen, false, 0).is_draw(), c.draw) << c.fen;
}

TEST(Position, DrawByRepetition) {
  Position pos(StartFEN, false, 0);
  play(pos, "g1f3 g8f6 f3g1");
  EXPECT_FALSE(pos.is_draw());
  play(pos, "f6g8");
  EXPECT_TRUE(pos.is_draw());  // the start position again, white to move

  // The same cycle inside a search, made with do_move
  Position p2(StartFEN, false, 0);
  StateInfo st[4];
  Move moves[4];
  const char* cycle[] = {"b1c3", "b8c6", "c3b1", "c6b8"};
  for (int i = 0; i < 4; i++) {
    EXPECT_FALSE(p2.is_draw());
    p2.do_move(moves[i] = uci(p2, cycle[i]), st[i]);
  }
  EXPECT_TRUE(p2.is_draw());
  for (int i = 3; i >= 0; i--)
    p2.undo_move(moves[i]);
  EXPECT_TRUE(p2.is_ok());
  EXPECT_EQ(p2.game_ply(), 0);
}

// White shuffles a knight while black passes: the start key comes back after four plies,
// but the null moves hide it.
TEST(Position, NoRepetitionAcrossANullMove) {
  Position pos(StartFEN, false, 0);
  const Snapshot before(pos);
  StateInfo s1, s2, n1, n2;
  const Move m1 = uci(pos, "g1f3");
  pos.do_move(m1, s1);
  pos.do_null_move(n1);
  EXPECT_TRUE(pos.is_ok());
  EXPECT_EQ(pos.side_to_move(), WHITE);
  const Move m2 = uci(pos, "f3g1");
  pos.do_move(m2, s2);
  pos.do_null_move(n2);
  EXPECT_EQ(pos.get_key(), before.key);
  EXPECT_TRUE(pos.is_ok());
  EXPECT_FALSE(pos.is_draw());
  pos.undo_null_move();
  pos.undo_move(m2);
  pos.undo_null_move();
  pos.undo_move(m1);
  EXPECT_TRUE(Snapshot(pos) == before);
}

// Chess960 castling where the king or the rook already stands on its destination, or the
// two swap squares: placement after the move, full consistency, and a clean undo.
TEST(Position, Chess960CastlingOverlaps) {
  struct { const char* fen; const char* move; Square kto, rto; int64_t depth3; } cases[] = {
      {"r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1", "g1h1", SQ_G1, SQ_F1, 11069},     // king stays
      {"rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", "b1a1", SQ_C1, SQ_D1, 11099},     // king to the h-side
      {"2rk3r/pppppppp/8/8/8/8/PPPPPPPP/2RK3R w HChc - 0 1", "d1c1", SQ_C1, SQ_D1, 13566},
      {"r4kr1/pppppppp/8/8/8/8/PPPPPPPP/R4KR1 w GAga - 0 1", "f1g1", SQ_G1, SQ_F1, 13566},
      {"4k3/8/8/8/8/8/8/R3KR2 w FA - 0 1", "e1f1", SQ_G1, SQ_F1, -1},           // rook stays
      {"4k3/8/8/8/8/8/8/3RK2R w HD - 0 1", "e1d1", SQ_C1, SQ_D1, -1},           // rook stays
  };
  for (auto c : cases) {
    Position pos(c.fen, true, 0);
    if (c.depth3 >= 0) {
      EXPECT_EQ(count_leaves(pos, 3), c.depth3) << c.fen;
    }
    const Snapshot before(pos);
    const Move m = uci(pos, c.move);
    ASSERT_TRUE(move_is_castle(m)) << c.fen;
    StateInfo st;
    pos.do_move(m, st);
    EXPECT_TRUE(pos.is_ok()) << c.fen;
    EXPECT_EQ(pos.piece_on(c.kto), WK) << c.fen;
    EXPECT_EQ(pos.piece_on(c.rto), WR) << c.fen;
    EXPECT_EQ(pos.piece_count(WHITE, ROOK), before.counts[WHITE][ROOK]);
    EXPECT_FALSE(pos.can_castle(WHITE_OO | WHITE_OOO));
    pos.undo_move(m);
    EXPECT_TRUE(Snapshot(pos) == before) << c.fen;
    EXPECT_TRUE(pos.is_ok());
  }
}

TEST(Position, FlipAndPrint) {
  Position pos(StartFEN, false, 0);
  pos.flip();
  EXPECT_EQ(pos.to_fen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -");
  EXPECT_TRUE(pos.is_ok());

  Position p2("r3k2r/1pp5/8/3pP3/8/8/8/4K2R w Kkq d6 30 40", false, 0);
  const std::string fen = p2.to_fen();
  p2.flip();
  EXPECT_EQ(p2.to_fen(), "4k2r/8/8/8/3Pp3/8/1PP5/R3K2R b KQk d3");
  EXPECT_TRUE(p2.is_ok());
  p2.flip();
  EXPECT_EQ(p2.to_fen(), fen);
  EXPECT_EQ(p2.rule50_count(), 0);
  EXPECT_EQ(p2.start_ply(), 0);

  const std::string out = Position("4k3/8/8/8/8/8/8/r3K3 w - - 0 1", false, 0).print() + "\n";
  const std::string line = "+---+---+---+---+---+---+---+---+\n";
  EXPECT_EQ(out.substr(0, 1 + line.size()), "\n" + line);
  EXPECT_NE(out.find("|=r=|   | . |   | K |   | . |   |\n"), std::string::npos) << out;
  EXPECT_NE(out.find("|   | . |   | . |=k=| . |   | . |\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Fen is: 4k3/8/8/8/8/8/8/r3K3 w - -\nKey is: "), std::string::npos);
}

// A thousand reversible setup moves: the history stays inside its array and a repetition
// among the newest keys is still seen.
TEST(Position, LongSetupMoveListsKeepTheHistoryBounded) {
  Position pos(StartFEN, false, 0);
  std::string cycle = "g1f3 g8f6 f3g1 f6g8 ";
  for (int i = 0; i < 250; i++)
    play(pos, cycle);
  EXPECT_EQ(pos.start_ply(), 1000);
  EXPECT_LE(pos.game_ply(), 100);
  EXPECT_TRUE(pos.is_ok());
  EXPECT_TRUE(pos.is_draw());
  EXPECT_EQ(count_leaves(pos, 2), 400);

  // From a FEN with a low fifty-move count the repetition itself decides.
  Position p2("4k3/8/8/8/8/8/8/R3K3 w - - 0 1", false, 0);
  for (int i = 0; i < 30; i++)
    play(p2, "a1a2 e8d8 a2a1 d8e8");
  EXPECT_TRUE(p2.is_draw());
  play(p2, "a1a2");
  EXPECT_TRUE(p2.is_draw());  // rule50 is 121 by now
}
