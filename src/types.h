// types.h: the small value types every unit shares (colours, squares, pieces, moves,
// values, packed midgame/endgame scores, depths, scale factors, castling flags).
// The numeric values are relied on by table layouts and text formats: do not renumber.
#ifndef TYPES_H_INCLUDED
#define TYPES_H_INCLUDED

#include <cstdint>
#include <cstdlib>

// Defines the shared value types as int-based enums, with helpers that pack and unpack them.
// Squares keep the rank above a three-bit file, pieces keep the colour above a three-bit type,
// moves hold two squares below promotion and flag bits, and a Score holds two values in one int.
// Builders and extractors depend on the same layouts, so they must change together. Callers must
// pass in-range arguments, because an oversized field would spill into its neighbour. The
// static_asserts pin sample encodings at compile time.
typedef uint64_t Key;
typedef uint64_t Bitboard;

#if defined(__GNUC__)
#define FORCE_INLINE inline __attribute__((always_inline))
#define NOINLINE __attribute__((noinline))
#else
#define FORCE_INLINE inline
#define NOINLINE
#endif

// Plain enums with arithmetic helpers. Each has int as its fixed underlying type, so every
// int value is a valid value of the enum (moves, scores and depths use far more than the
// named enumerators).
#define ENABLE_BASE_OPERATORS_ON(T)                                                    \
  constexpr T operator+(T d1, T d2) { return T(int(d1) + int(d2)); }                   \
  constexpr T operator-(T d1, T d2) { return T(int(d1) - int(d2)); }                   \
  constexpr T operator*(int i, T d) { return T(i * int(d)); }                          \
  constexpr T operator*(T d, int i) { return T(int(d) * i); }                          \
  constexpr T operator-(T d) { return T(-int(d)); }                                    \
  inline T& operator+=(T& d1, T d2) { return d1 = d1 + d2; }                           \
  inline T& operator-=(T& d1, T d2) { return d1 = d1 - d2; }                           \
  inline T& operator*=(T& d, int i) { return d = T(int(d) * i); }

// Stepping casts back without a range check: ++ on FILE_H gives 8, which is what lets a loop with
// the condition f <= FILE_H end.
#define ENABLE_OPERATORS_ON(T)                                                         \
  ENABLE_BASE_OPERATORS_ON(T)                                                          \
  inline T& operator++(T& d) { return d = T(int(d) + 1); }                             \
  inline T& operator--(T& d) { return d = T(int(d) - 1); }                             \
  inline T operator++(T& d, int) { T o = d; d = T(int(d) + 1); return o; }             \
  inline T operator--(T& d, int) { T o = d; d = T(int(d) - 1); return o; }             \
  constexpr T operator/(T d, int i) { return T(int(d) / i); }                          \
  inline T& operator/=(T& d, int i) { return d = T(int(d) / i); }

// WHITE and BLACK serve as array indices and as the factor in the relative_ helpers, so COLOR_NONE
// must be ruled out before either use.
enum Color : int { WHITE = 0, BLACK = 1, COLOR_NONE = 2 };

enum SquareColor : int { DARK = 0, LIGHT = 1 };

enum File : int { FILE_A, FILE_B, FILE_C, FILE_D, FILE_E, FILE_F, FILE_G, FILE_H };

enum Rank : int { RANK_1, RANK_2, RANK_3, RANK_4, RANK_5, RANK_6, RANK_7, RANK_8 };

// clang-format off
enum Square : int {
  // Numbered rank by rank from a1, so a square is rank * 8 + file: e4 is 3 * 8 + 4 = 28.
  SQ_A1, SQ_B1, SQ_C1, SQ_D1, SQ_E1, SQ_F1, SQ_G1, SQ_H1,
  SQ_A2, SQ_B2, SQ_C2, SQ_D2, SQ_E2, SQ_F2, SQ_G2, SQ_H2,
  SQ_A3, SQ_B3, SQ_C3, SQ_D3, SQ_E3, SQ_F3, SQ_G3, SQ_H3,
  SQ_A4, SQ_B4, SQ_C4, SQ_D4, SQ_E4, SQ_F4, SQ_G4, SQ_H4,
  SQ_A5, SQ_B5, SQ_C5, SQ_D5, SQ_E5, SQ_F5, SQ_G5, SQ_H5,
  SQ_A6, SQ_B6, SQ_C6, SQ_D6, SQ_E6, SQ_F6, SQ_G6, SQ_H6,
  SQ_A7, SQ_B7, SQ_C7, SQ_D7, SQ_E7, SQ_F7, SQ_G7, SQ_H7,
  SQ_A8, SQ_B8, SQ_C8, SQ_D8, SQ_E8, SQ_F8, SQ_G8, SQ_H8,
  // One past the last square. It needs a seventh bit, so it cannot be stored in a move's six-bit
  // square fields.
  SQ_NONE = 64,

  // Steps to add to a square. The sum knows nothing of board edges: SQ_H1 + DELTA_E is SQ_A2, so
  // callers must guard against wrapping.
  DELTA_N = 8, DELTA_E = 1, DELTA_S = -8, DELTA_W = -1,
  DELTA_NN = 16, DELTA_SS = -16,
  DELTA_NE = 9, DELTA_SE = -7, DELTA_SW = -9, DELTA_NW = 7
};
// clang-format on

enum PieceType : int {
  PIECE_TYPE_NONE = 0, PAWN = 1, KNIGHT = 2, BISHOP = 3, ROOK = 4, QUEEN = 5, KING = 6
};

// Colour * 8 + piece type, leaving 7, 8 and 15 unused. PIECE_NONE is 16 so that the extractors
// still give sensible answers: 16 & 7 is PIECE_TYPE_NONE and 16 >> 3 is COLOR_NONE.
enum Piece : int {
  WP = 1, WN = 2, WB = 3, WR = 4, WQ = 5, WK = 6,
  BP = 9, BN = 10, BB = 11, BR = 12, BQ = 13, BK = 14,
  PIECE_NONE = 16
};

// 16-bit move: to (0-5), from (6-11), promotion type - KNIGHT (12-13), flag (14-15).
enum Move : int { MOVE_NONE = 0, MOVE_NULL = 65 };

struct MoveStack {
  Move move;
  int score;
};

// Compares scores only, so different moves with equal scores count as equivalent, and an ascending
// sort puts the best-scored move last.
inline bool operator<(const MoveStack& f, const MoveStack& s) { return f.score < s.score; }

// Capacity of every move list: no position has more pseudo-legal moves.
const int MAX_MOVES = 256;

// Search threads, the main thread included.
const int MAX_THREADS = 32;

// One bit per right, combined with bitwise or. Black's bit is White's shifted left by one: 1
// becomes 2 and 4 becomes 8.
enum CastleRight : int {
  CASTLES_NONE = 0,
  WHITE_OO = 1,
  BLACK_OO = 2,
  WHITE_OOO = 4,
  BLACK_OOO = 8,
  ALL_CASTLES = 15
};

enum CastlingSide : int { KING_SIDE = 0, QUEEN_SIDE = 1 };

enum Phase : int { PHASE_ENDGAME = 0, PHASE_MIDGAME = 128 };

enum ScaleFactor : int {
  SCALE_FACTOR_ZERO = 0,
  SCALE_FACTOR_NORMAL = 64,
  SCALE_FACTOR_MAX = 128,
  SCALE_FACTOR_NONE = 255
};

// EXACT is UPPER | LOWER, so testing a single bound bit also accepts an exact value.
enum ValueType : int { VALUE_TYPE_NONE = 0, VALUE_TYPE_UPPER = 1, VALUE_TYPE_LOWER = 2, VALUE_TYPE_EXACT = 3 };

const int PLY_MAX = 100;
const int PLY_MAX_PLUS_2 = PLY_MAX + 2;

// The named values stay within a signed 16-bit range, which a value must do to fit in one half of
// a Score. VALUE_NONE lies just outside the infinite bounds, so it cannot be mistaken for a
// bounded result.
enum Value : int {
  VALUE_ZERO = 0,
  VALUE_DRAW = 0,
  VALUE_KNOWN_WIN = 15000,
  VALUE_MATE = 30000,
  VALUE_INFINITE = 30001,
  VALUE_NONE = 30002,

  // These come to 29900 and -29900. Mates within PLY_MAX plies score at or beyond them, well clear
  // of VALUE_KNOWN_WIN.
  VALUE_MATE_IN_PLY_MAX = VALUE_MATE - PLY_MAX,
  VALUE_MATED_IN_PLY_MAX = -VALUE_MATE + PLY_MAX,

  PawnValueMidgame = 198,
  PawnValueEndgame = 258,
  KnightValueMidgame = 817,
  KnightValueEndgame = 846,
  BishopValueMidgame = 836,
  BishopValueEndgame = 857,
  RookValueMidgame = 1270,
  RookValueEndgame = 1278,
  QueenValueMidgame = 2521,
  QueenValueEndgame = 2558
};

// Depth counts half plies, since ONE_PLY is 2: three plies are 3 * ONE_PLY = 6. The quiescence
// depths lie below zero, so they sort under every positive depth.
enum Depth : int {
  ONE_PLY = 2,
  DEPTH_ZERO = 0,
  DEPTH_QS_CHECKS = -2,
  DEPTH_QS_NO_CHECKS = -4,
  DEPTH_NONE = -254
};

// A midgame/endgame pair packed into one int: mg * 65536 + eg. A negative endgame half
// borrows from the upper half, which mg_value() corrects for.
enum Score : int { SCORE_ZERO = 0, SCORE_ENSURE_32_BITS = 1 << 30 };

ENABLE_OPERATORS_ON(Value)
ENABLE_OPERATORS_ON(PieceType)
ENABLE_OPERATORS_ON(Piece)
ENABLE_OPERATORS_ON(Color)
ENABLE_OPERATORS_ON(Depth)
ENABLE_OPERATORS_ON(Square)
ENABLE_OPERATORS_ON(File)
ENABLE_OPERATORS_ON(Rank)

// Score gets the additive operators only; division works on the two halves (below).
ENABLE_BASE_OPERATORS_ON(Score)

#undef ENABLE_OPERATORS_ON
#undef ENABLE_BASE_OPERATORS_ON

constexpr Value operator+(Value v, int i) { return Value(int(v) + i); }
// Without this overload and the one above, mixing a Value with an int would give a plain int that
// needs a cast back.
constexpr Value operator-(Value v, int i) { return Value(int(v) - i); }

// Multiplies rather than shifts because mg may be negative. eg must fit in signed 16 bits, or it
// corrupts mg. Packed scores can then be added directly: both halves add at once while each stays
// in range.
constexpr Score make_score(int mg, int eg) { return Score(mg * 65536 + eg); }

// Low 16 bits read as a signed number.
constexpr Value eg_value(Score s) { return Value((int(s) & 0x7FFF) - (int(s) & 0x8000)); }

// Upper half, corrected for the borrow of a negative endgame half.
constexpr Value mg_value(Score s) {
  // Adding 0x8000 carries into the upper half exactly when the endgame half is negative, which
  // undoes the borrow. For (5, -3) the packed value is 0x4FFFD; the sum 0x57FFD masks to 0x50000,
  // giving 5. Unsigned arithmetic avoids signed overflow, and the cast to int restores the sign
  // before dividing.
  return Value(int((unsigned(s) + 0x8000u) & 0xFFFF0000u) / 65536);
}

// Each half is divided on its own, truncating toward zero; never divide the packed int.
constexpr Score operator/(Score s, int i) { return make_score(mg_value(s) / i, eg_value(s) / i); }

// Multiplying a Score by a Score makes no sense and is a likely slip.
Score operator*(Score s1, Score s2) = delete;

static_assert(make_score(0, -1) == -1, "borrow");
static_assert(mg_value(make_score(0, -1)) == 0 && eg_value(make_score(0, -1)) == -1, "borrow");
static_assert(make_score(-1, 0) == -65536, "mg only");
static_assert(mg_value(make_score(5, -3)) == 5 && eg_value(make_score(5, -3)) == -3, "halves");
static_assert(make_score(48, 22) / 2 == make_score(24, 11), "division");
static_assert(make_score(-3, 5) / 2 == make_score(-1, 2), "division truncates");

// Each half multiplied by the weight's half over 256, truncating toward zero.
constexpr Score weight_score(Score s, Score w) {
  // A weight half of 256 leaves the value unchanged; 128 halves it. Two 16-bit halves multiply to
  // at most 2^30 in magnitude, so the product fits in an int.
  return make_score(int(mg_value(s)) * int(mg_value(w)) / 256,
                    int(eg_value(s)) * int(eg_value(w)) / 256);
}

static_assert(weight_score(make_score(100, -100), make_score(128, 128)) == make_score(50, -50),
              "halves");
// -3 * 128 = -384, and -384 / 256 is -1; an arithmetic right shift by 8 would give -2 and break
// the symmetry between the two sides.
static_assert(weight_score(make_score(-3, 3), make_score(128, 128)) == make_score(-1, 1),
              "truncates toward zero");

// Nearer mates score higher: mate_in(3) is 29997, mate_in(5) is 29995. mated_in is the exact
// negative, so the losing side prefers the longer defence.
constexpr Value mate_in(int ply) { return Value(VALUE_MATE - ply); }
constexpr Value mated_in(int ply) { return Value(-VALUE_MATE + ply); }

constexpr Color opposite_color(Color c) { return Color(c ^ 1); }

constexpr Piece make_piece(Color c, PieceType pt) { return Piece((c << 3) | pt); }
constexpr PieceType type_of_piece(Piece p) { return PieceType(p & 7); }
constexpr Color color_of_piece(Piece p) { return Color(p >> 3); }

constexpr Square make_square(File f, Rank r) { return Square((r << 3) | f); }
constexpr File square_file(Square s) { return File(s & 7); }
constexpr Rank square_rank(Square s) { return Rank(s >> 3); }
// 56 covers just the three rank bits, so the file is kept: e2 (12) becomes e7 (52).
constexpr Square flip_square(Square s) { return Square(s ^ 56); }
// For ranks 0 to 7, xor with 7 equals 7 - r; for White the xor is with 0 and changes nothing. c
// must be WHITE or BLACK.
constexpr Rank relative_rank(Color c, Rank r) { return Rank(r ^ (c * 7)); }
constexpr Rank relative_rank(Color c, Square s) { return relative_rank(c, square_rank(s)); }
constexpr Square relative_square(Color c, Square s) { return Square(s ^ (c * 56)); }
// The low bit is the parity of file plus rank: a1 gives 0 (DARK), h1 gives 7 & 1 = 1 (LIGHT).
constexpr SquareColor square_color(Square s) { return SquareColor(int((s ^ (s >> 3)) & 1)); }
constexpr bool opposite_color_squares(Square s1, Square s2) {
  return ((int(s1) ^ (int(s1) >> 3)) ^ (int(s2) ^ (int(s2) >> 3))) & 1;
}
constexpr int file_distance(Square s1, Square s2) {
  return square_file(s1) > square_file(s2) ? square_file(s1) - square_file(s2)
                                           : square_file(s2) - square_file(s1);
}
constexpr int rank_distance(Square s1, Square s2) {
  return square_rank(s1) > square_rank(s2) ? square_rank(s1) - square_rank(s2)
                                           : square_rank(s2) - square_rank(s1);
}
// The larger of the two distances is the number of king steps on an empty board.
constexpr int square_distance(Square s1, Square s2) {
  return file_distance(s1, s2) > rank_distance(s1, s2) ? file_distance(s1, s2)
                                                       : rank_distance(s1, s2);
}
constexpr Square pawn_push(Color c) { return c == WHITE ? DELTA_N : DELTA_S; }

constexpr char file_to_char(File f) { return char(f - FILE_A + 'a'); }
constexpr char rank_to_char(Rank r) { return char(r - RANK_1 + '1'); }

// PIECE_TYPE_NONE gives a space. pt must lie in 0 to 6, as it indexes the literal directly.
inline char piece_type_to_char(PieceType pt) { return " PNBRQK"[pt]; }

constexpr Square move_from(Move m) { return Square((m >> 6) & 0x3F); }
constexpr Square move_to(Move m) { return Square(m & 0x3F); }
constexpr bool move_is_special(Move m) { return m & (3 << 14); }
// Compares the whole two-bit flag, because castling (3) also has the promotion bit set.
constexpr bool move_is_promotion(Move m) { return (m & (3 << 14)) == (1 << 14); }
constexpr bool move_is_ep(Move m) { return (m & (3 << 14)) == (2 << 14); }
constexpr bool move_is_castle(Move m) { return (m & (3 << 14)) == (3 << 14); }
// Check move_is_promotion first: other moves have zeros here and would read as KNIGHT.
constexpr PieceType move_promotion_piece(Move m) { return PieceType(((m >> 12) & 3) + KNIGHT); }
constexpr Move make_move(Square from, Square to) { return Move(to | (from << 6)); }
// pt must be KNIGHT to QUEEN, stored as 0 to 3. For e7e8 with a queen: 60 + 52 * 64 + 3 * 4096 +
// 16384 = 32060.
constexpr Move make_promotion_move(Square from, Square to, PieceType pt) {
  return Move(to | (from << 6) | ((pt - KNIGHT) << 12) | (1 << 14));
}
constexpr Move make_ep_move(Square from, Square to) { return Move(to | (from << 6) | (2 << 14)); }
// The destination field holds the rook's own square, not where the king lands, so move_to() on a
// castling move must not be taken as the king's target.
constexpr Move make_castle_move(Square kingSq, Square rookSq) {
  return Move(rookSq | (kingSq << 6) | (3 << 14));
}

// 65 is 1 + 1 * 64, from b1 to b1. No real move starts and ends on the same square, so it cannot
// clash with one.
static_assert(move_from(MOVE_NULL) == SQ_B1 && move_to(MOVE_NULL) == SQ_B1, "null move");
static_assert(make_castle_move(SQ_E1, SQ_H1) == 49415, "castle encoding");
static_assert(make_castle_move(SQ_E1, SQ_A1) == 49408, "castle encoding");
static_assert(make_promotion_move(SQ_E7, SQ_E8, QUEEN) == 32060, "promotion encoding");
static_assert(make_promotion_move(SQ_E7, SQ_E8, KNIGHT) == 19772, "promotion encoding");
static_assert(square_distance(SQ_A1, SQ_H8) == 7 && square_distance(SQ_A1, SQ_B3) == 2, "dist");
static_assert(relative_rank(BLACK, RANK_7) == RANK_2 && flip_square(SQ_A1) == SQ_A8, "mirror");

#endif // TYPES_H_INCLUDED
