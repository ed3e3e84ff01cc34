// tt.h: the transposition table shared by every search thread, and the rules by which the
// search reads its entries (mate-score conversion, cutoff test, evaluation refinement).
// Threads read and write the table without locks: an entry may be torn by two writers, so
// callers use values only under the rules below and verify stored moves before playing them.
#ifndef TT_H_INCLUDED
#define TT_H_INCLUDED

#include <cstddef>
#include <cstdint>

#include "types.h"

// One slot, 16 bytes. Written field by field, so a concurrent reader may see a mixture of two
// writes; nothing in it is trusted beyond what the search re-checks.
struct TTEntry {
  uint32_t key32;         // upper 32 bits of the position key, 0 when never written
  uint16_t move16;        // best or refuting move, or MOVE_NONE
  uint8_t bound;          // ValueType of value16
  uint8_t generation8;    // table generation at the last write or refresh
  int16_t value16;        // value in stored form (see value_to_tt)
  int16_t depth16;        // depth in half plies, DEPTH_NONE when no search value is held
  int16_t staticValue16;  // static evaluation, VALUE_NONE when in check
  int16_t staticMargin16; // its evaluation margin

  uint32_t key() const { return key32; }
  Move move() const { return Move(move16); }
  ValueType type() const { return ValueType(bound); }
  int generation() const { return generation8; }
  Value value() const { return Value(value16); }
  Depth depth() const { return Depth(depth16); }
  Value static_value() const { return Value(staticValue16); }
  Value static_value_margin() const { return Value(staticMargin16); }

  void save(uint32_t k, Value v, ValueType t, Depth d, Move m, int g, Value statV, Value statM) {
    key32          = k;
    move16         = uint16_t(m);
    bound          = uint8_t(t);
    generation8    = uint8_t(g);
    value16        = int16_t(v);
    depth16        = int16_t(d);
    staticValue16  = int16_t(statV);
    staticMargin16 = int16_t(statM);
  }
};

const int ClusterSize = 4;

// Four entries sharing one index: one 64-byte cache line, so a probe costs one memory access.
struct alignas(64) TTCluster {
  TTEntry data[ClusterSize];
};

static_assert(sizeof(TTEntry) == 16, "TTEntry must be 16 bytes");
static_assert(sizeof(TTCluster) == 64, "TTCluster must be one cache line");

// The process-wide table. Only the main thread, between searches, calls set_size, clear and
// new_search; during a search all threads call retrieve, refresh and store concurrently with
// no lock and no atomic operation.
class TranspositionTable {
public:
  TranspositionTable() : size(0), entries(nullptr), generation(0) {}
  ~TranspositionTable();
  TranspositionTable(const TranspositionTable&) = delete;
  TranspositionTable& operator=(const TranspositionTable&) = delete;

  // Largest power-of-two number of clusters fitting in mbSize megabytes, at least 1024.
  // An unchanged size keeps the contents; a new size starts empty. Allocation failure is
  // fatal (message on standard error, exit status 1).
  void set_size(int mbSize);
  void clear();
  void new_search() { generation++; }

  void store(Key key, Value v, ValueType type, Depth d, Move m, Value statV, Value statM);
  TTEntry* retrieve(Key key) const;
  void refresh(const TTEntry* tte) const;
  TTEntry* first_entry(Key key) const;

  // Hint the cache about the cluster of a key that is about to be probed; no effect on
  // results. Called by do_move and do_null_move as soon as the new key is known.
  void prefetch(Key key) const;

  uint64_t cluster_count() const { return size; }
  uint8_t current_generation() const { return generation; }

private:
  uint64_t size;       // clusters, a power of two; 0 before the first set_size
  TTCluster* entries;  // owned; null before the first set_size
  uint8_t generation;  // wraps from 255 to 0
};

extern TranspositionTable TT;

// The low 32 bits of the key pick the cluster, the high 32 bits identify the entry.
inline TTEntry* TranspositionTable::first_entry(Key key) const {
  return entries[uint32_t(key) & (size - 1)].data;
}

inline TTEntry* TranspositionTable::retrieve(Key key) const {
  TTEntry* tte  = first_entry(key);
  uint32_t k32 = uint32_t(key >> 32);
  for (int i = 0; i < ClusterSize; i++, tte++)
    if (tte->key32 == k32)
      return tte;
  return nullptr;
}

inline void TranspositionTable::refresh(const TTEntry* tte) const {
  const_cast<TTEntry*>(tte)->generation8 = generation;
}

inline void TranspositionTable::prefetch(Key key) const {
  if (!entries)
    return;
  const char* addr = reinterpret_cast<const char*>(first_entry(key));
  // Into the first-level cache (locality 3): the probe follows within a few hundred cycles.
  // With the hint for the outer levels only, newer processors (AMD Zen 5) leave the line in
  // L2, and every probe then waits for it once more: bench ran about 7% slower. A cluster is
  // one aligned cache line, so the probe never reads the next one.
  __builtin_prefetch(addr, 0, 3);
}

// A mate score is stored as a distance from the stored position, not from the root, so that
// it stays right when the position is reached again at another ply.
inline Value value_to_tt(Value v, int ply) {
  if (v >= VALUE_MATE_IN_PLY_MAX)
    return v + ply;
  if (v <= VALUE_MATED_IN_PLY_MAX)
    return v - ply;
  return v;
}

inline Value value_from_tt(Value v, int ply) {
  if (v >= VALUE_MATE_IN_PLY_MAX)
    return v - ply;
  if (v <= VALUE_MATED_IN_PLY_MAX)
    return v + ply;
  return v;
}

// May a stored entry end a non-PV node? A deep enough bound on the right side of beta does;
// a proven mate score does at any depth.
inline bool tt_cutoff_ok(const TTEntry* tte, Depth depth, Value beta, int ply) {
  Value v = value_from_tt(tte->value(), ply);
  bool deepEnough = tte->depth() >= depth
                 || v >= (beta > VALUE_MATE_IN_PLY_MAX ? beta : VALUE_MATE_IN_PLY_MAX)
                 || v < (beta < VALUE_MATED_IN_PLY_MAX ? beta : VALUE_MATED_IN_PLY_MAX);
  return deepEnough && (((tte->type() & VALUE_TYPE_LOWER) && v >= beta)
                        || ((tte->type() & VALUE_TYPE_UPPER) && v < beta));
}

// A stored bound that lies beyond the static evaluation on its own side is a better guess.
inline Value refine_eval(const TTEntry* tte, Value defaultEval, int ply) {
  Value v = value_from_tt(tte->value(), ply);
  if (((tte->type() & VALUE_TYPE_LOWER) && v >= defaultEval)
      || ((tte->type() & VALUE_TYPE_UPPER) && v < defaultEval))
    return v;
  return defaultEval;
}

#endif // TT_H_INCLUDED
