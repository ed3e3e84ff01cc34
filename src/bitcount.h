// bitcount.h: population count in a portable software form and as the POPCNT
// instruction. The caller picks the form with the template argument; code that counts
// in bulk is instantiated for both and chooses one at run time from CpuHasPOPCNT.
#ifndef BITCOUNT_H_INCLUDED
#define BITCOUNT_H_INCLUDED

#include "types.h"

// Set once during static initialisation, before main() runs (see bitboard.cpp).
extern const bool CpuHasPOPCNT;

namespace bitcount_detail {

inline int software_popcount(Bitboard b) {
  b -= (b >> 1) & 0x5555555555555555ULL;
  b = (b & 0x3333333333333333ULL) + ((b >> 2) & 0x3333333333333333ULL);
  b = (b + (b >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return int((b * 0x0101010101010101ULL) >> 56);
}

// Saves the byte-sum step: after two folds each nibble holds its own count (at most 4),
// and the top nibble of the product is their sum, which fits only while it stays <= 15.
inline int software_popcount_max15(Bitboard b) {
  b -= (b >> 1) & 0x5555555555555555ULL;
  b = (b & 0x3333333333333333ULL) + ((b >> 2) & 0x3333333333333333ULL);
  return int((b * 0x1111111111111111ULL) >> 60);
}

// Inline assembly rather than a target attribute, so that the hardware form inlines into
// any caller whatever flags its unit was built with. Only reached when CpuHasPOPCNT.
inline int hardware_popcount(Bitboard b) {
#if defined(__x86_64__) && defined(__GNUC__)
  Bitboard r;
  __asm__("popcntq %1, %0" : "=r"(r) : "r"(b));
  return int(r);
#else
  return __builtin_popcountll(b);
#endif
}

} // namespace bitcount_detail

// Number of set bits of b; HasPopCnt = true requires CpuHasPOPCNT.
template<bool HasPopCnt = false>
inline int popcount(Bitboard b) {
  if constexpr (HasPopCnt)
    return bitcount_detail::hardware_popcount(b);
  else
    return bitcount_detail::software_popcount(b);
}

// As popcount, but the software form is only right when at most 15 bits are set.
template<bool HasPopCnt = false>
inline int popcount_max15(Bitboard b) {
  if constexpr (HasPopCnt)
    return bitcount_detail::hardware_popcount(b);
  else
    return bitcount_detail::software_popcount_max15(b);
}

#endif // BITCOUNT_H_INCLUDED
