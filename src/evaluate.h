// evaluate.h: the static evaluation, its user-adjustable weights and the `eval` trace.
// evaluate() reads the pawn and material caches of the thread the position belongs to.
#ifndef EVALUATE_H_INCLUDED
#define EVALUATE_H_INCLUDED

#include <string>

#include "types.h"

class Position;
class MaterialInfo;
class MaterialInfoTable;
class PawnInfo;
class PawnInfoTable;

enum EvalWeightSlot {
  WEIGHT_MOBILITY,
  WEIGHT_PASSED_PAWNS,
  WEIGHT_SPACE,
  WEIGHT_KING_OWN,  // after set_evaluation_weights: the white king's danger weight
  WEIGHT_KING_ENEMY // ... and the black king's
};

// Scratch record of one evaluate() call, shared by the terms that follow the attack set-up.
struct EvalInfo {
  MaterialInfo* materialEntry;
  PawnInfo* pawnEntry;

  // attacks[c][pt]: squares attacked by colour c's pieces of type pt; [c][0] is the union
  // of all of them (complete only after the pieces have been scored).
  Bitboard attacks[2][8];

  // kingRing[c]: the zone around the enemy king in which c's attacks are counted.
  Bitboard kingRing[2];

  // Per attacking colour: pieces hitting the king ring, their summed attack weights, and
  // their attacks on squares next to the enemy king.
  int kingAttackerCount[2];
  int kingAttackerWeight[2];
  int kingAdjacentHits[2];
};

// The evaluation from the side to move's point of view; margin receives the side to move's
// king-danger allowance.
Value evaluate(const Position& pos, Value& margin);

// evaluate() in the chosen bit-count build (hardware only when CpuHasPOPCNT); evaluate()
// picks the hardware build when it can. Both give the same results.
Value evaluate_with_popcount(const Position& pos, Value& margin, bool hardware);

// The pawn and material caches of search thread threadID. The thread manager hands every
// thread's tables over when it is built; evaluate() uses those of the position's thread.
void set_thread_caches(int threadID, MaterialInfoTable* materialTable, PawnInfoTable* pawnTable);

// The user's evaluation weights in percent (100 leaves a term as tuned).
struct EvaluationWeights {
  int mobilityMg, mobilityEg;
  int passedPawnsMg, passedPawnsEg;
  int space;
  int aggressiveness; // the danger to the opponent's king
  int cowardice;      // the danger to our own king
  bool analyseMode;   // neither side is ours: both kings weigh the same
};

// Turns the weights into the active ones for a search (or trace) in which the engine plays
// `us`, and rebuilds the king danger table. Reads nothing else;
// read_evaluation_uci_options (ucioption.h) calls it with the option values.
void set_evaluation_weights(const EvaluationWeights& w, Color us);

// The `eval` table: the evaluation broken into terms, margins, scaling and total.
std::string trace_evaluate(const Position& pos);

// Active weights and king danger rows (rewritten only by set_evaluation_weights).
extern Score Weights[5];
extern Score KingDangerTable[2][128];

// Term scores recorded by the last trace_evaluate(), indexed as in its table (piece types
// 1..6 for the piece terms, 8 material/PST/tempo, 9 imbalance, 10 mobility, 11 threats,
// 12 passed pawns, 13 unstoppable pawns, 14 space, 15 total).
Score traced_score(Color c, int term);

#endif // EVALUATE_H_INCLUDED
