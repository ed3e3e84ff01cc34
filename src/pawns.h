// pawns.h: the per-thread pawn structure cache and the fixed-size hash table it is built on.
// An entry holds everything that depends on the pawns alone (structure score, pawn attacks,
// passed pawns, pawnless files) plus a one-square cache of each king's pawn shelter.
#ifndef PAWNS_H_INCLUDED
#define PAWNS_H_INCLUDED

#include <cstddef>
#include <new>

#include "types.h"

class Position;

// Allocation of a SimpleHash array that fails is fatal: writes the message to standard error
// and ends the process with status 1.
[[noreturn]] void hash_table_allocation_failed(std::size_t bytes);

// A table of Size entries (a power of two) indexed by the low bits of a key. The array is
// allocated on the first init() and kept until destruction; it is never cleared afterwards.
// Entries must have a `Key key` member. A fresh entry at index i gets a key whose low bits
// differ from i, so no lookup can take it for a filled one; this keeps 0 (no pawns, or bare
// kings) a valid key without a separate validity flag.
template<class Entry, int Size> class SimpleHash {
  static_assert((Size & (Size - 1)) == 0, "the entry count must be a power of two");

public:
  SimpleHash()                             = default;
  SimpleHash(const SimpleHash&)            = delete;
  SimpleHash& operator=(const SimpleHash&) = delete;
  virtual ~SimpleHash() { delete[] entries; }

  void init() {
    if (entries) return;
    entries = new (std::nothrow) Entry[Size]();
    if (!entries) hash_table_allocation_failed(std::size_t(Size) * sizeof(Entry));
    for (int i = 0; i < Size; i++) entries[i].key = Key(i ^ 1);
  }

  bool is_allocated() const { return entries != nullptr; }
  Entry* probe(Key key) const { return entries + (unsigned(key) & (Size - 1)); }

protected:
  Entry* entries = nullptr;
};

// One pawn configuration. Written by PawnInfoTable::get_pawn_info; the shelter cache fields
// are also written by king_shelter() during evaluation (each thread owns its table).
class PawnInfo {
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
  Square shelterKingSquare[2];
  Score value;
  int pawnlessFiles[2];
  Score shelterScore[2];
};

class PawnInfoTable : public SimpleHash<PawnInfo, 16384> {
public:
  // The entry for the position's pawn key, computed on a miss. Const: the table is a cache.
  PawnInfo* get_pawn_info(const Position& pos) const;

private:
  template<Color Us>
  Score evaluate_pawns(const Position& pos, Bitboard ourPawns, Bitboard theirPawns,
                       PawnInfo* pi) const;
};

#endif // PAWNS_H_INCLUDED
