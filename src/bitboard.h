// bitboard.h: the constant square-set tables (files, ranks, pawn masks, step and sliding
// attacks, squares between two squares) and the helpers that read them.
// init_bitboards() fills everything once at start-up; afterwards the tables are read-only
// and shared by all threads without locking.
#ifndef BITBOARD_H_INCLUDED
#define BITBOARD_H_INCLUDED

#include <cstdint>

#ifdef USE_PEXT
#ifndef __BMI2__
#error "USE_PEXT needs a BMI2 target (e.g. -march=x86-64-v3)"
#endif
#include <immintrin.h>
#endif

#include "bitcount.h"
#include "types.h"

extern Bitboard SquaresByColorBB[2];
extern Bitboard FileBB[8];
extern Bitboard RankBB[8];
extern Bitboard NeighboringFilesBB[8];
extern Bitboard ThisAndNeighboringFilesBB[8];
extern Bitboard InFrontBB[2][8];

extern Bitboard SetMaskBB[65];
extern Bitboard ClearMaskBB[65];

extern Bitboard SquaresInFrontMask[2][64];
extern Bitboard PassedPawnMask[2][64];
extern Bitboard AttackSpanMask[2][64];

// Indexed by piece code; rows of sliders and of unused codes stay empty.
extern Bitboard StepAttacksBB[16][64];

extern Bitboard RMask[64];
extern int RAttackIndex[64];
extern const uint64_t RMult[64];
extern const int RShift[64];
extern Bitboard RAttacks[102400];

extern Bitboard BMask[64];
extern int BAttackIndex[64];
extern const uint64_t BMult[64];
extern const int BShift[64];
extern Bitboard BAttacks[5248];

extern Bitboard RookPseudoAttacks[64];
extern Bitboard BishopPseudoAttacks[64];
extern Bitboard QueenPseudoAttacks[64];

extern Bitboard BetweenBB[64][64];

extern uint8_t BitCount8Bit[256];

void init_bitboards();

inline Bitboard bit_is_set(Bitboard b, Square s) { return b & SetMaskBB[s]; }
inline void set_bit(Bitboard& b, Square s) { b |= SetMaskBB[s]; }
inline void clear_bit(Bitboard& b, Square s) { b &= ClearMaskBB[s]; }

inline Bitboard file_bb(Square s) { return FileBB[square_file(s)]; }

// Magic multiply-and-shift lookups: the masked occupancy times the square's multiplier
// leaves, in its top bits, a collision-free index into the square's block of attack sets.
// The result includes the first blocker of either colour in each direction. Built with
// USE_PEXT (for processors with BMI2), the index is the occupancy of the mask's squares
// gathered by PEXT instead: the same blocks, filled in that order (init_bitboards).
#ifdef USE_PEXT
inline Bitboard rook_attacks_bb(Square s, Bitboard occupied) {
  return RAttacks[RAttackIndex[s] + _pext_u64(occupied, RMask[s])];
}

inline Bitboard bishop_attacks_bb(Square s, Bitboard occupied) {
  return BAttacks[BAttackIndex[s] + _pext_u64(occupied, BMask[s])];
}
#else
inline Bitboard rook_attacks_bb(Square s, Bitboard occupied) {
  return RAttacks[RAttackIndex[s] + (((occupied & RMask[s]) * RMult[s]) >> RShift[s])];
}

inline Bitboard bishop_attacks_bb(Square s, Bitboard occupied) {
  return BAttacks[BAttackIndex[s] + (((occupied & BMask[s]) * BMult[s]) >> BShift[s])];
}
#endif

inline Bitboard queen_attacks_bb(Square s, Bitboard occupied) {
  return rook_attacks_bb(s, occupied) | bishop_attacks_bb(s, occupied);
}

// Squares strictly between two squares on a common line; empty when not aligned.
inline Bitboard squares_between(Square s1, Square s2) { return BetweenBB[s1][s2]; }

// Three distinct squares on one line (one of them between the other two).
inline bool squares_aligned(Square s1, Square s2, Square s3) {
  return (BetweenBB[s1][s2] | BetweenBB[s1][s3] | BetweenBB[s2][s3])
         & (SetMaskBB[s1] | SetMaskBB[s2] | SetMaskBB[s3]);
}

inline bool more_than_one(Bitboard b) { return b & (b - 1); }

// Lowest set square of a non-empty set (bit-scan forward).
inline Square first_square(Bitboard b) { return Square(__builtin_ctzll(b)); }

// Returns the lowest set square and clears it in b.
inline Square pop_first_square(Bitboard& b) {
  const Square s = first_square(b);
  b &= b - 1;
  return s;
}

// Moves a whole set one step in direction Delta, dropping squares that would wrap
// across the a- or h-file edge.
template<int Delta>
inline Bitboard shift_bb(Bitboard b) {
  constexpr Bitboard NotFileA = ~0x0101010101010101ULL, NotFileH = ~0x8080808080808080ULL;
  if constexpr (Delta == DELTA_N)
    return b << 8;
  else if constexpr (Delta == DELTA_S)
    return b >> 8;
  else if constexpr (Delta == DELTA_NE)
    return (b & NotFileH) << 9;
  else if constexpr (Delta == DELTA_NW)
    return (b & NotFileA) << 7;
  else if constexpr (Delta == DELTA_SE)
    return (b & NotFileH) >> 7;
  else if constexpr (Delta == DELTA_SW)
    return (b & NotFileA) >> 9;
  else if constexpr (Delta == DELTA_E)
    return (b & NotFileH) << 1;
  else {
    static_assert(Delta == DELTA_W, "unsupported direction");
    return (b & NotFileA) >> 1;
  }
}

#endif // BITBOARD_H_INCLUDED
