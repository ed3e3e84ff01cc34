// tt.cpp: the shared transposition table (sizing, clearing, storing with its replacement rule).
// Written without locks; a torn entry only costs quality, so probes check the key and
// consumers check stored moves for legality.
#include "tt.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "misc.h"

TranspositionTable TT;

TranspositionTable::~TranspositionTable() { large_free(entries); }

void TranspositionTable::set_size(int mbSize) {
  // The index uses the low 32 bits of the key, so more clusters could not be addressed.
  const uint64_t MaxClusters = uint64_t(1) << 32;
  uint64_t bytes   = uint64_t(mbSize > 0 ? mbSize : 0) << 20;
  uint64_t newSize = 1024;

  while (newSize < MaxClusters && 2 * newSize * sizeof(TTCluster) <= bytes)
    newSize *= 2;

  if (newSize == size)
    return;

  // Where addresses have 32 bits (WebAssembly) a table of 4 GB cannot even be asked for:
  // its size would wrap to a small number.
  const uint64_t tableBytes = newSize * sizeof(TTCluster);

  // A console engine lets the new table take the old one's memory, and ends when even that
  // is not enough; elsewhere the new table is had before the old one goes, so that a
  // refusal leaves everything as it was.
  if (FailedTableAllocationEnds) {
    large_free(entries);
    entries = nullptr;
  }
  void* mem = tableBytes <= SIZE_MAX ? large_alloc(std::size_t(tableBytes)) : nullptr;
  if (!mem) {
    std::cerr << "Failed to allocate " << mbSize << " MB for transposition table." << std::endl;
    if (FailedTableAllocationEnds)
      std::exit(EXIT_FAILURE);
    return;
  }
  large_free(entries);
  entries = static_cast<TTCluster*>(mem);
  size    = newSize;
  clear();
}

void TranspositionTable::clear() {
  if (entries)
    std::memset(static_cast<void*>(entries), 0, size * sizeof(TTCluster));
}

// An empty slot or the position's own slot is taken first. Otherwise the victim is, in order
// of preference, an entry of an older search that is not exact, then the shallowest; ties
// keep the earlier slot. A fail-low store (no move) into the position's own slot keeps the
// move found before, since it is still the best guess for ordering.
void TranspositionTable::store(Key key, Value v, ValueType type, Depth d, Move m, Value statV,
                               Value statM) {
  uint32_t k32    = uint32_t(key >> 32);
  TTEntry* tte    = first_entry(key);
  TTEntry* victim = tte;

  for (int i = 0; i < ClusterSize; i++, tte++) {
    if (!tte->key32 || tte->key32 == k32) {
      if (m == MOVE_NONE)
        m = tte->move();
      tte->save(k32, v, type, d, m, generation, statV, statM);
      return;
    }

    if (i == 0)
      continue;

    int score = (victim->generation8 == generation ? 2 : 0)
              + (tte->generation8 == generation || tte->bound == VALUE_TYPE_EXACT ? -2 : 0)
              + (tte->depth16 < victim->depth16 ? 1 : 0);
    if (score > 0)
      victim = tte;
  }
  victim->save(k32, v, type, d, m, generation, statV, statM);
}
