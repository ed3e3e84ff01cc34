/*
 * Converts moves to coordinate text and SAN, and coordinate text back to a move of a given
 * position. The table-driven tests send each text through move_from_uci first and then compare
 * both printed forms of the move it returns, so a failed lookup ends the test before anything is
 * printed. The remaining tests cover text that must give MOVE_NONE and the text for the two values
 * that are not moves.
 */
#include "move.h"

#include <gtest/gtest.h>

#include "movegen.h"
#include "position.h"
#include "position_data.h"

// SAN and coordinate text of every legal move of every reference position.
TEST(MoveNotation, EveryReferenceMove) {
  for (const auto& r : reference_positions()) {
    Position pos(r.fen, r.chess960, 0);
    // The two lists are read with one index below, so unequal lengths would read past the shorter
    // one.
    ASSERT_EQ(r.moves.size(), r.san.size());
    for (size_t i = 0; i < r.moves.size(); i++) {
      const Move m = move_from_uci(pos, r.moves[i]);
      ASSERT_NE(m, MOVE_NONE) << r.id << " " << r.moves[i];
      EXPECT_EQ(move_to_uci(m, r.chess960), r.moves[i]);
      EXPECT_EQ(move_to_san(pos, m), r.san[i]) << r.id << " " << r.moves[i];
    }
    EXPECT_EQ(pos.to_fen(), fen_without_counters(r.fen)) << r.id;  // SAN gave the move back
  }
}

TEST(MoveNotation, SpecialMoves) {
  // Neighbouring rows differ by little, to isolate one suffix or prefix. Without the h7 pawn the
  // king can leave the back rank, so Ra8# becomes Ra8+. Knights on b1 and f3 are told apart by
  // file, on b1 and b3 by rank, and the a1 queen needs both because a3 shares its file and c1 its
  // rank.
  struct { const char* fen; bool chess960; const char* uci; const char* san; } cases[] = {
      {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", false, "e7e8q", "e8=Q"},
      {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", false, "e7e8q", "e8=Q+"},
      {"k7/4P3/1K6/8/8/8/8/8 w - - 0 1", false, "e7e8r", "e8=R#"},
      {"6n1/5P2/8/8/8/8/k7/4K3 w - - 0 1", false, "f7g8n", "fxg8=N"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", false, "e8c8", "O-O-O"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, "e1g1", "O-O"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", true, "e1h1", "O-O"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", false, "e5d6", "exd6"},
      {"4k3/8/8/3pP3/8/8/8/4KB2 w - d6 0 1", false, "e5d6", "exd6"},
      {"8/8/8/R2pP2k/8/8/8/4K3 w - d6 0 1", false, "e5d6", "exd6+"},  // uncovers the rook
      {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", false, "b1d2", "Nbd2"},
      {"4k3/8/8/8/8/1N6/8/1N2K3 w - - 0 1", false, "b1d2", "N1d2"},
      {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", false, "a1b2", "Qa1b2"},
      {"6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1", false, "a1a8", "Ra8#"},
      {"6k1/5pp1/8/8/8/8/8/R3K3 w - - 0 1", false, "a1a8", "Ra8+"},
      {"6k1/5pp1/8/8/8/8/8/R3K3 w - - 0 1", false, "a1a7", "Ra7"},
  };
  for (auto c : cases) {
    Position pos(c.fen, c.chess960, 0);
    const Move m = move_from_uci(pos, c.uci);
    ASSERT_NE(m, MOVE_NONE) << c.fen << " " << c.uci;
    EXPECT_EQ(move_to_uci(m, c.chess960), c.uci);
    EXPECT_EQ(move_to_san(pos, m), c.san) << c.fen;
  }
}

// Text that is not exactly a legal move's coordinate form, in either castling convention.
TEST(MoveNotation, NoLenientMatching) {
  Position standard("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, 0);
  Position c960("r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", true, 0);
  EXPECT_EQ(move_from_uci(standard, "e1h1"), MOVE_NONE);
  EXPECT_EQ(move_from_uci(c960, "e1g1"), MOVE_NONE);
  // Castling is held as the king going to its own rook's square, so both conventions lead to the
  // same move.
  EXPECT_EQ(move_from_uci(c960, "e1h1"), make_castle_move(SQ_E1, SQ_H1));
  EXPECT_EQ(move_from_uci(standard, "e1g1"), make_castle_move(SQ_E1, SQ_H1));

  Position start("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, 0);
  const char* junk[] = {"E2E4", "e2e4 ", "e2e5", "e7e5", "e2", "", "0000", "e2e4q", "g1f3x"};
  for (const char* s : junk)
    EXPECT_EQ(move_from_uci(start, s), MOVE_NONE) << s;

  Position promo("8/4P3/8/8/8/8/k7/4K3 w - - 0 1", false, 0);
  // A missing piece letter does not default to a queen.
  EXPECT_EQ(move_from_uci(promo, "e7e8"), MOVE_NONE);
  EXPECT_EQ(move_from_uci(promo, "e7e8Q"), MOVE_NONE);
  EXPECT_EQ(move_from_uci(promo, "e7e8n"), make_promotion_move(SQ_E7, SQ_E8, KNIGHT));
}

TEST(MoveNotation, NullAndNone) {
  Position pos("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, 0);
  EXPECT_EQ(move_to_uci(MOVE_NULL, false), "0000");
  EXPECT_EQ(move_to_uci(MOVE_NONE, true), "(none)");
  EXPECT_EQ(move_to_san(pos, MOVE_NULL), "(null)");
  EXPECT_EQ(move_to_san(pos, MOVE_NONE), "(none)");
}
