// pawns.h: the per-thread pawn structure cache.
// An entry holds everything that depends on the pawns alone (structure score, pawn attacks,
// passed pawns, pawnless files) plus a one-square cache of each king's pawn shelter.
#ifndef PAWNS_H_INCLUDED
#define PAWNS_H_INCLUDED

#include <cstdint>

#include "simplehash.h"
#include "types.h"

class Position;

// One pawn configuration. Written by PawnInfoTable::get_pawn_info; the shelter cache fields
// are also written by king_shelter() during evaluation (each thread owns its table).
// One aligned cache line: the search prefetches the entry's line, which then holds all of it,
// and a probe never touches a second line.
class alignas(64) PawnInfo {
  friend class PawnInfoTable;

public:
  Score pawns_value() const { return value; }
  Bitboard pawn_attacks(Color c) const { return pawnAttacks[c]; }
  Bitboard passed_pawns(Color c) const { return passers[c]; }
  // Bit f set when colour c has no pawn on file f (file a = bit 0).
  int pawnless_files(Color c) const { return pawnlessFiles[c]; }
  bool file_is_pawnless(Color c, File f) const { return pawnlessFiles[c] & (1 << f); }

  // The shelter of Us's pawns for a king on ksq (endgame half 0), cached for one square.
  template<Color Us> Score king_shelter(const Position& pos, Square ksq) {
    return shelterKingSquare[Us] == ksq ? shelterScore[Us] : update_shelter<Us>(pos, ksq);
  }

  Key key;

private:
  template<Color Us> Score update_shelter(const Position& pos, Square ksq);

  Bitboard passers[2];
  Bitboard pawnAttacks[2];
  Score value;
  Score shelterScore[2];
  uint8_t shelterKingSquare[2];
  uint8_t pawnlessFiles[2];
};
static_assert(sizeof(PawnInfo) == 64, "a pawn entry is one cache line");

class PawnInfoTable : public SimpleHash<PawnInfo, 16384> {
public:
  // The entry for the position's pawn key, computed on a miss. Const: the table is a cache.
  PawnInfo* get_pawn_info(const Position& pos) const;
  // The same for a caller that has the pawn key at hand: a hit, by far the common case in
  // the evaluation, is answered without a call.
  PawnInfo* get_pawn_info(const Position& pos, Key pawnKey) const {
    PawnInfo* pi = probe(pawnKey);
    return pi->key == pawnKey ? pi : get_pawn_info(pos);
  }

private:
  template<Color Us>
  Score evaluate_pawns(const Position& pos, Bitboard ourPawns, Bitboard theirPawns,
                       PawnInfo* pi) const;
};

#endif // PAWNS_H_INCLUDED
