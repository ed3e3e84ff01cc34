// simplehash.h: the fixed-size, key-indexed table under the per-thread pawn and material
// caches. A cache miss overwrites the slot; there is no replacement policy and no locking
// (each thread owns its tables).
#ifndef SIMPLEHASH_H_INCLUDED
#define SIMPLEHASH_H_INCLUDED

#include <cstddef>
#include <new>

#include "types.h"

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

  // A hint that the entry of key is about to be read; no effect on results.
  void prefetch(Key key) const {
#if defined(__GNUC__)
    if (entries) __builtin_prefetch(probe(key));
#else
    (void)key;
#endif
  }

protected:
  Entry* entries = nullptr;
};

#endif // SIMPLEHASH_H_INCLUDED
