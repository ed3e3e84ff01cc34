/*
 * Checks packed scores and encoded moves by building values and reading their parts back, and
 * board geometry by known squares. Exact numbers pin the bit layout of moves, so a changed layout
 * fails here even if the accessors still agree with it. The tests share no state and can run in
 * any order.
 */
#include "types.h"

#include <gtest/gtest.h>

// The packed Score must survive a negative endgame half and divide half by half.
TEST(Score, PackingAndDivision) {
  // {0, -1} must not read back with a middlegame half of -1, and the last two rows sit at the
  // signed 16-bit limits.
  struct { int mg, eg; } cases[] = {{0, -1}, {-1, 0}, {5, -3}, {-32768, 32767}, {32767, -32768}};
  for (auto c : cases) {
    Score s = make_score(c.mg, c.eg);
    EXPECT_EQ(mg_value(s), c.mg);
    EXPECT_EQ(eg_value(s), c.eg);
  }
  EXPECT_EQ(make_score(48, 22) / 2, make_score(24, 11));
  // Each half rounds toward zero: -3 / 2 gives -1, not -2.
  EXPECT_EQ(make_score(-3, 5) / 2, make_score(-1, 2));
  EXPECT_EQ(make_score(7, -9) / 4, make_score(1, -2));
  EXPECT_EQ(make_score(3, -4) - make_score(5, 6), make_score(-2, -10));
  EXPECT_EQ(-make_score(3, -4), make_score(-3, 4));
  EXPECT_EQ(make_score(3, -4) * 3, make_score(9, -12));
}

TEST(Move, Encoding) {
  EXPECT_EQ(make_castle_move(SQ_E1, SQ_H1), 49415);
  EXPECT_EQ(make_castle_move(SQ_E1, SQ_A1), 49408);
  // Squares count from A1 = 0 and the from square is shifted by 6 bits: 52 * 64 + 60 = 3388, plus
  // 16384 for promotion and 3 * 4096 for the queen.
  EXPECT_EQ(make_promotion_move(SQ_E7, SQ_E8, QUEEN), 32060);
  EXPECT_EQ(make_promotion_move(SQ_E7, SQ_E8, KNIGHT), 19772);
  Move m = make_promotion_move(SQ_B2, SQ_A1, ROOK);
  EXPECT_EQ(move_from(m), SQ_B2);
  EXPECT_EQ(move_to(m), SQ_A1);
  EXPECT_TRUE(move_is_promotion(m));
  EXPECT_FALSE(move_is_ep(m) || move_is_castle(m));
  EXPECT_EQ(move_promotion_piece(m), ROOK);
  Move ep = make_ep_move(SQ_E5, SQ_D6);
  EXPECT_TRUE(move_is_ep(ep) && move_is_special(ep) && !move_is_promotion(ep));
  EXPECT_FALSE(move_is_special(make_move(SQ_G1, SQ_F3)));
  EXPECT_EQ(move_from(MOVE_NULL), SQ_B1);
  EXPECT_EQ(move_to(MOVE_NULL), SQ_B1);
}

TEST(Square, Geometry) {
  EXPECT_EQ(square_distance(SQ_A1, SQ_H8), 7);
  // The larger of the file gap 1 and the rank gap 2, not their sum.
  EXPECT_EQ(square_distance(SQ_A1, SQ_B3), 2);
  EXPECT_EQ(relative_rank(BLACK, RANK_7), RANK_2);
  EXPECT_EQ(flip_square(SQ_A1), SQ_A8);
  EXPECT_EQ(square_color(SQ_A1), DARK);
  EXPECT_EQ(square_color(SQ_B1), LIGHT);
  EXPECT_EQ(square_color(SQ_H8), DARK);
  EXPECT_TRUE(opposite_color_squares(SQ_A1, SQ_A2));
  EXPECT_FALSE(opposite_color_squares(SQ_A1, SQ_H8));
  EXPECT_EQ(make_piece(BLACK, QUEEN), BQ);
  EXPECT_EQ(type_of_piece(BN), KNIGHT);
  EXPECT_EQ(color_of_piece(BK), BLACK);
  EXPECT_EQ(piece_type_to_char(KNIGHT), 'N');
  EXPECT_EQ(pawn_push(BLACK), DELTA_S);
}
