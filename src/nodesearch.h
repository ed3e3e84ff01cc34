// nodesearch.h: the node procedure the driver runs (the root node, and the split-point entry
// it installs for the helper threads), its start-up tables, and the move tests of the search.
#ifndef NODESEARCH_H_INCLUDED
#define NODESEARCH_H_INCLUDED

#include <cstdint>

#include "searchstate.h"
#include "types.h"

class Position;

// Filled once by init_node_search, read-only afterwards. Reductions is indexed by node type,
// depth in plies and move number and holds half plies; FutilityMargins by depth in half
// plies and move number; FutilityMoveCounts by depth in half plies.
extern int8_t Reductions[2][64][64];
extern Value FutilityMargins[16][64];
extern int FutilityMoveCounts[32];

// Fills the tables above and installs the split-point node in the thread manager (part of
// init_search).
void init_node_search();

// The node procedure, instantiated for PV and NON_PV nodes, the root, and the move loop of
// a node shared at a split point. The split-point variants are what a helper thread runs:
// on its own copy of the master's position, with ss its copy of the node's frame (ss->sp
// set), search<PV or NON_PV, true, false>(pos, ss, sp->alpha, sp->beta, sp->depth) takes
// moves from the split point until none is left or a cutoff came, and returns holding
// ss->sp->lock.
template <NodeType NT, bool SpNode, bool Root>
Value search(Position& pos, SearchStack* ss, Value alpha, Value beta, Depth depth);

// Move tests of the search; they read the position only and are called before the move
// is made. extension() gives 0 .. ONE_PLY and flags moves exempt from pruning and
// reductions; see_sign() skips the exchange evaluator when the victim is worth at least
// the mover; connected_threat() tells whether m answers a pending threat;
// connected_moves() whether the refutation m2 of a null move was made possible by m1, the
// move that led to the node; check_is_dangerous() whether a quiet check deserves a search
// in the quiescence search (on false it may raise *bestValue).
template <NodeType NT>
Depth extension(const Position& pos, Move m, bool captureOrPromotion, bool moveIsCheck,
                bool* dangerous);
int see_sign(const Position& pos, Move m);
bool connected_threat(const Position& pos, Move m, Move threat);
bool connected_moves(const Position& pos, Move m1, Move m2);
bool check_is_dangerous(const Position& pos, Move m, Value futilityBase, Value beta,
                        Value* bestValue);

#endif // NODESEARCH_H_INCLUDED
