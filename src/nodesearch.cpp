// nodesearch.cpp: the node procedure. search() for PV and non-PV nodes, the root and the
// move loop of a split point, in named steps (static evaluation, razoring, null move,
// internal iterative deepening, singular extension, pruning, extensions, reductions, the
// history and gain updates, the table store); the quiescence search; the move tests they
// share; the entry a helper thread runs at a split point. It is apart from the driver
// (search.cpp), which runs the iterations and decides when to stop: this unit only searches
// a node, and reads the driver's state through searchstate.h. It runs at every node, so
// nothing here allocates: frames, pickers and state records are locals.
#include "nodesearch.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <new>
#include <type_traits>

#include "bitboard.h"
#include "evaluate.h"
#include "history.h"
#include "movepick.h"
#include "position.h"
#include "searchstate.h"
#include "thread.h"
#include "tt.h"

// Start-up tables: logarithms are paid for once, not at every node.
int8_t Reductions[2][64][64];
Value FutilityMargins[16][64];
int FutilityMoveCounts[32];

namespace {

// Search parameters, indexed by node type where there are two.
const Depth RazorDepth = Depth(4 * ONE_PLY);
const Depth ThreatDepth = Depth(5 * ONE_PLY);
const Depth IIDDepth[2] = {Depth(8 * ONE_PLY), Depth(5 * ONE_PLY)};
const Depth SingularExtensionDepth[2] = {Depth(8 * ONE_PLY), Depth(6 * ONE_PLY)};
const Depth CheckExtension[2] = {Depth(1), Depth(2)};
const Depth PawnEndgameExtension[2] = {Depth(2), Depth(2)};
const Depth PawnPushTo7thExtension[2] = {Depth(1), Depth(1)};
const Depth PassedPawnExtension[2] = {Depth(0), Depth(1)};

inline Value futility_margin(Depth d, int mc) {
  return d < 7 * ONE_PLY ? FutilityMargins[std::max(int(d), 1)][std::min(mc, 63)]
                         : Value(2 * VALUE_INFINITE);
}

inline int futility_move_count(Depth d) { return d < 16 * ONE_PLY ? FutilityMoveCounts[d] : 256; }

inline Value razor_margin(Depth d) { return Value(512 + 16 * int(d)); }

template <NodeType NT> inline Depth reduction_for(Depth d, int mc) {
  return Depth(Reductions[NT][std::min(int(d) / 2, 63)][std::min(mc, 63)]);
}

// The evaluation of the new position reads this thread's pawn and material entries first;
// fetching them right after the move overlaps the misses with the child's first steps.
inline void prefetch_eval_entries(const Position& pos) {
  const Thread& t = Threads[pos.thread()];
  t.pawnTable.prefetch(pos.get_pawn_key());
  t.materialTable.prefetch(pos.get_material_key());
}

template <NodeType NT>
Value qsearch(Position& pos, SearchStack* ss, Value alpha, Value beta, Depth depth);

void update_history(const Position& pos, Move move, Depth depth, const Move movesSearched[],
                    int moveCount);
void update_gains(const Position& pos, Move m, Value before, Value after);
void search_split_point(Position& pos, SplitPoint* sp);

inline bool is_slider(Piece p) {
  PieceType pt = type_of_piece(p);
  return pt == BISHOP || pt == ROOK || pt == QUEEN;
}

inline bool has_pawn_on_7th(const Position& pos, Color c) {
  return pos.pieces(PAWN, c) & RankBB[relative_rank(c, RANK_7)];
}

} // namespace


// Reductions, futility margins and move-count limits, from their formulas; the split-point
// entry in the thread manager.
void init_node_search() {
  for (int hd = 1; hd < 64; hd++)
    for (int mc = 1; mc < 64; mc++) {
      double x = std::log(double(hd)) * std::log(double(mc));
      double pvRed = x / 3.0;
      double nonPVRed = x / 2.25 + 0.33;
      Reductions[PV][hd][mc] = int8_t(pvRed >= 1.0 ? std::floor(pvRed * int(ONE_PLY)) : 0);
      Reductions[NON_PV][hd][mc] =
          int8_t(nonPVRed >= 1.0 ? std::floor(nonPVRed * int(ONE_PLY)) : 0);
    }

  for (int d = 1; d < 16; d++)
    for (int mc = 0; mc < 64; mc++)
      FutilityMargins[d][mc] =
          Value(112 * int(std::log(double(d * d) / 2) / 0.6931471805599453 + 1.001) + 45 - 8 * mc);

  for (int d = 0; d < 32; d++)
    FutilityMoveCounts[d] = int(3.001 + 0.25 * d * d);

  Threads.splitPointSearch = search_split_point;
}


namespace {

// The node procedure's steps. Those run for every move (search_or_qsearch, prune_quiet_move,
// search_move, update_best, qsearch_prunes_move) are forced inline: the call per move would
// cost the speed the single function had.

// A search of depth plies from the node ss (a child, or this node again for a verification
// or a test): the quiescence search below one ply, the main search from there on.
template <NodeType NT>
FORCE_INLINE Value search_or_qsearch(Position& pos, SearchStack* ss, Value alpha,
                                     Value beta, Depth depth) {
  return depth < ONE_PLY ? qsearch<NT>(pos, ss, alpha, beta, DEPTH_ZERO)
                         : search<NT, false, false>(pos, ss, alpha, beta, depth);
}

// The static evaluation of the node into ss->eval and ss->evalMargin, taken from the table
// when the position was evaluated before (and then refined by the entry's bound), else
// computed and stored. Returns the refined value, -VALUE_INFINITE in check.
Value node_static_eval(Position& pos, SearchStack* ss, const TTEntry* tte, Key posKey,
                       bool inCheck) {
  Value refinedValue = -VALUE_INFINITE;
  if (inCheck)
    ss->eval = ss->evalMargin = VALUE_NONE;
  else if (tte && tte->static_value() != VALUE_NONE) {
    ss->eval = tte->static_value();
    ss->evalMargin = tte->static_value_margin();
    refinedValue = refine_eval(tte, ss->eval, ss->ply);
  } else {
    refinedValue = ss->eval = evaluate(pos, ss->evalMargin);
    TT.store(posKey, VALUE_NONE, VALUE_TYPE_NONE, DEPTH_NONE, MOVE_NONE, ss->eval,
             ss->evalMargin);
  }
  update_gains(pos, (ss - 1)->currentMove, (ss - 1)->eval, ss->eval);
  return refinedValue;
}

// Razoring at a non-PV node: far below beta with little depth left and no hash move, a
// quiescence search against a lowered bound decides whether captures can save the node.
// Returns the node's value when they cannot, else VALUE_NONE.
Value razoring(Position& pos, SearchStack* ss, Value beta, Depth depth, Value refinedValue,
               Move ttMove, bool inCheck) {
  if (depth < RazorDepth && !inCheck && refinedValue + razor_margin(depth) < beta &&
      ttMove == MOVE_NONE && std::abs(beta) < VALUE_MATE_IN_PLY_MAX &&
      !has_pawn_on_7th(pos, pos.side_to_move())) {
    // Kept inside the value range: an evaluation at the edge of the mate range (a board
    // of queens) would otherwise push the window past -VALUE_INFINITE.
    Value rbeta = std::max(beta - razor_margin(depth), -VALUE_INFINITE + 1);
    Value v = qsearch<NON_PV>(pos, ss, rbeta - 1, rbeta, DEPTH_ZERO);
    if (v < rbeta)
      return v;
  }
  return VALUE_NONE;
}

// Static null move pruning at a non-PV node: so far above beta that a quiet reply will not
// undo it. Returns the node's value, or VALUE_NONE when the node must be searched.
Value static_null_move(const Position& pos, const SearchStack* ss, Value beta, Depth depth,
                       Value refinedValue, bool inCheck) {
  if (!ss->skipNullMove && depth < RazorDepth && !inCheck &&
      refinedValue - futility_margin(depth, 0) >= beta &&
      std::abs(beta) < VALUE_MATE_IN_PLY_MAX && pos.non_pawn_material(pos.side_to_move()))
    return refinedValue - futility_margin(depth, 0);
  return VALUE_NONE;
}

// The tests of the null move that do not depend on the node's value: the node fetches the
// null child's entry early when they pass.
inline bool null_move_allowed(const Position& pos, const SearchStack* ss, Depth depth,
                              bool inCheck) {
  return !ss->skipNullMove && depth > ONE_PLY && !inCheck &&
         pos.non_pawn_material(pos.side_to_move());
}

// Null move at a non-PV node: if passing still fails high, the node is almost surely a
// cutoff; deep enough, a reduced real search verifies it against zugzwang. Skipped without
// pieces, where zugzwang is common. Returns the node's value on a cutoff; beta - 1 when the
// move that refuted the pass is tied to the reduced move that led here (the parent then
// searches that move again at full depth); else VALUE_NONE, with *threatMove the refutation.
Value null_move_search(Position& pos, SearchStack* ss, Value alpha, Value beta, Depth depth,
                       Value refinedValue, bool inCheck, Move* threatMove) {
  if (!null_move_allowed(pos, ss, depth, inCheck) || refinedValue < beta ||
      std::abs(beta) >= VALUE_MATE_IN_PLY_MAX)
    return VALUE_NONE;

  ss->currentMove = MOVE_NULL;

  int R = 3 + (depth >= 5 * ONE_PLY ? int(depth) / 8 : 0);
  if (refinedValue - PawnValueMidgame > beta)
    R++;

  // Far above beta, ask for more: a null search at a higher bound proves more.
  Value nullBeta = beta;
  if ((ss - 2)->currentMove != MOVE_NULL) {
    int m = std::abs(beta) < 298 ? 149 : std::abs(beta) / 2;
    if (ss->eval - m > beta)
      nullBeta = std::min(ss->eval - 149, beta + int(depth) * int(depth) / 4);
  }

  StateInfo st;
  pos.do_null_move(st);
  (ss + 1)->skipNullMove = true;
  Value nullValue =
      -search_or_qsearch<NON_PV>(pos, ss + 1, -nullBeta, -nullBeta + 1, depth - R * ONE_PLY);
  (ss + 1)->skipNullMove = false;
  pos.undo_null_move();

  // A draw score says nothing about the raised bound (repetitions are common here).
  if (nullValue == VALUE_DRAW)
    nullBeta = beta;

  if (nullValue >= nullBeta) {
    // A mate found by passing is not a real mate.
    if (nullValue >= VALUE_MATE_IN_PLY_MAX)
      nullValue = beta;
    if (depth < 6 * ONE_PLY)
      return nullValue;

    Depth vr = (ss - 1)->reduction == DEPTH_ZERO ? Depth(5 * ONE_PLY) : R * ONE_PLY;
    ss->skipNullMove = true;
    Value v = search_or_qsearch<NON_PV>(pos, ss, alpha, beta, depth - vr);
    ss->skipNullMove = false;
    if (v >= beta)
      return nullValue;
    *threatMove = MOVE_NONE;
  } else {
    *threatMove = (ss + 1)->bestMove;
    if (depth < ThreatDepth && (ss - 1)->reduction && *threatMove != MOVE_NONE &&
        connected_moves(pos, (ss - 1)->currentMove, *threatMove))
      return beta - 1;
  }
  return VALUE_NONE;
}

// Internal iterative deepening: without a hash move, a shallower search of the node finds
// one. True when it ran; the move it found is in ss->bestMove.
template <NodeType NT>
bool internal_iterative_deepening(Position& pos, SearchStack* ss, Value alpha, Value beta,
                                  Depth depth, bool inCheck) {
  const bool PvNode = NT == PV;
  if (PvNode ? depth < IIDDepth[PV]
             : depth < IIDDepth[NON_PV] || inCheck || ss->eval + 256 < beta)
    return false;

  ss->skipNullMove = true;
  search_or_qsearch<NT>(pos, ss, alpha, beta, PvNode ? depth - 2 * ONE_PLY : depth / 2);
  ss->skipNullMove = false;
  return true;
}

// Singular extension test of the hash move: if every other move fails well below the hash
// move's bound, the hash move is the only good one and gets searched deeper.
bool singular_extension(Position& pos, SearchStack* ss, Depth depth, Move move,
                        Value singularValue) {
  Value ttValue = value_from_tt(singularValue, ss->ply);
  if (std::abs(ttValue) >= VALUE_KNOWN_WIN)
    return false;

  Value rBeta = ttValue - int(depth);
  ss->excludedMove = move;
  ss->skipNullMove = true;
  Value v = search_or_qsearch<NON_PV>(pos, ss, rBeta - 1, rBeta, depth / 2);
  ss->skipNullMove = false;
  ss->excludedMove = MOVE_NONE;
  ss->bestMove = MOVE_NONE;
  return v < rBeta;
}

// Move-count, futility and exchange pruning of a quiet move at a non-PV node: true when the
// move cannot reach beta and is skipped. A move cut by its futility value leaves that value
// as a lower bound of the node. At a split point a skipped move, like a searched one, ends
// its turn holding the split point's lock.
template <bool SpNode>
FORCE_INLINE bool prune_quiet_move(const Position& pos, Move move, int moveCount, Depth depth,
                                   Depth newDepth, Move threatMove, Value futilityBase,
                                   Value beta, Value& bestValue, SplitPoint* sp) {
  Value futilityValue = VALUE_NONE;
  bool prune = moveCount >= futility_move_count(depth) &&
               (threatMove == MOVE_NONE || !connected_threat(pos, move, threatMove)) &&
               bestValue > VALUE_MATED_IN_PLY_MAX;
  if (!prune) {
    Depth predictedDepth = newDepth - reduction_for<NON_PV>(depth, moveCount);
    Value v = futilityBase + futility_margin(predictedDepth, moveCount) +
              H.gain(pos.piece_on(move_from(move)), move_to(move));
    if (v < beta) {
      prune = true;
      futilityValue = v;
    } else
      prune = predictedDepth < 2 * ONE_PLY && bestValue > VALUE_MATED_IN_PLY_MAX &&
              see_sign(pos, move) < 0;
  }
  if (!prune)
    return false;

  if (SpNode) {
    sp->lock.lock();
    if (futilityValue != VALUE_NONE && futilityValue > sp->bestValue)
      sp->bestValue = bestValue = futilityValue;
  } else if (futilityValue != VALUE_NONE && futilityValue > bestValue)
    bestValue = futilityValue;
  return true;
}

// The searches of one made move, cheapest first. The first moves of a PV node get the full
// window. Any other move: a late quiet move is tried reduced and a losing capture reduced
// against a lowered bound; when that beats its bound (or neither applies), a null-window
// search at full depth; at a PV node a score inside the window (any score above alpha at
// the root) is searched once more with the full window. alpha may be refreshed from the
// split point, or opened for the MultiPV lines at the root.
template <NodeType NT, bool SpNode, bool Root>
FORCE_INLINE Value search_move(Position& pos, SearchStack* ss, Value& alpha, Value beta,
                               Depth depth, Depth newDepth, Move move, int moveCount,
                               bool isPvMove, bool reducible, bool isBadCapture,
                               const SplitPoint* sp) {
  const bool PvNode = NT == PV;
  Value value = VALUE_NONE;

  if (SpNode)
    alpha = sp->alpha;

  if (isPvMove) {
    if (Root && MultiPV > 1)
      alpha = -VALUE_INFINITE;
    return -search_or_qsearch<PV>(pos, ss + 1, -beta, -alpha, newDepth);
  }

  bool doFullDepthSearch = true;

  // Late move reduction: quiet moves late in the order are tried shallower first.
  if (reducible && ss->killers[0] != move && ss->killers[1] != move) {
    ss->reduction = reduction_for<NT>(depth, moveCount);
    if (ss->reduction) {
      value = -search_or_qsearch<NON_PV>(pos, ss + 1, -(alpha + 1), -alpha,
                                         newDepth - ss->reduction);
      doFullDepthSearch = value > alpha;
    }
    ss->reduction = DEPTH_ZERO;
  }

  // A capture that loses material is first tried shallower against a lowered bound.
  if (isBadCapture) {
    ss->reduction = Depth(3 * ONE_PLY);
    Value rAlpha = std::max(alpha - 300, -VALUE_INFINITE);
    value = -search_or_qsearch<NON_PV>(pos, ss + 1, -(rAlpha + 1), -rAlpha,
                                       newDepth - ss->reduction);
    doFullDepthSearch = value > rAlpha;
    ss->reduction = DEPTH_ZERO;
  }

  if (doFullDepthSearch) {
    if (SpNode)
      alpha = sp->alpha;
    value = -search_or_qsearch<NON_PV>(pos, ss + 1, -(alpha + 1), -alpha, newDepth);

    // At the root any move beating alpha needs its exact score.
    if (PvNode && value > alpha && (Root || value < beta))
      value = -search_or_qsearch<PV>(pos, ss + 1, -beta, -alpha, newDepth);
  }
  return value;
}

// A searched move's value at a non-root node: a new best value, a raised alpha, or (beyond
// beta) a cutoff, with the mate killer and the node's best move; at a split point the
// shared fields too (the caller holds the split point's lock).
template <bool PvNode, bool SpNode>
FORCE_INLINE void update_best(SearchStack* ss, Move move, Value value, Value beta,
                              Value& alpha, Value& bestValue, SplitPoint* sp,
                              const Thread& thread) {
  if (value <= bestValue || (SpNode && thread.cutoff_occurred()))
    return;

  bestValue = value;
  if (SpNode)
    sp->bestValue = value;
  if (value > alpha) {
    if (PvNode && value < beta) {
      alpha = value;
      if (SpNode)
        sp->alpha = value;
    } else if (SpNode)
      sp->betaCutoff = true;

    if (value == mate_in(ss->ply + 1))
      ss->mateKiller = move;
    ss->bestMove = move;
    if (SpNode)
      sp->parentFrames->bestMove = move;
  }
}

// The end of a finished node: the table entry, and for a quiet cutoff move the killers and
// the history (the quiet moves tried before it lose what it gains).
void store_node_result(Position& pos, SearchStack* ss, Key posKey, Value bestValue,
                       Value oldAlpha, Value beta, Depth depth, const Move movesSearched[],
                       int playedMoveCount) {
  ValueType vt = bestValue <= oldAlpha ? VALUE_TYPE_UPPER
               : bestValue >= beta    ? VALUE_TYPE_LOWER
                                      : VALUE_TYPE_EXACT;
  Move move = bestValue <= oldAlpha ? MOVE_NONE : ss->bestMove;
  TT.store(posKey, value_to_tt(bestValue, ss->ply), vt, depth, move, ss->eval, ss->evalMargin);

  if (bestValue >= beta && ss->bestMove != MOVE_NONE &&
      !pos.move_is_capture_or_promotion(ss->bestMove)) {
    if (ss->bestMove != ss->killers[0]) {
      ss->killers[1] = ss->killers[0];
      ss->killers[0] = ss->bestMove;
    }
    update_history(pos, ss->bestMove, depth, movesSearched, playedMoveCount);
  }
}

// What the steps before a node's move loop leave for it.
struct NodeState {
  Key posKey = 0;
  Move ttMove = MOVE_NONE, excludedMove = MOVE_NONE, threatMove = MOVE_NONE;
  bool singularNode = false; // the hash move is a singular extension candidate
  Move singularMove = MOVE_NONE;
  Value singularValue = VALUE_NONE;
};

// A node's steps before its move loop (split-point nodes skip them): the frames, the input
// poll and the node budget, draws and the ply limit, mate distance pruning, the hash table,
// the static evaluation, razoring and the null-move prunings, internal iterative deepening
// and the singular extension candidate. True when they decide the node, with its value in
// *result; alpha and beta may narrow.
template <NodeType NT, bool Root>
bool prepare_node(Position& pos, SearchStack* ss, Value& alpha, Value& beta, Depth depth,
                  bool inCheck, NodeState& n, Value* result) {
  const bool PvNode = NT == PV;
  Thread& thread = Threads[pos.thread()];

  // Frames: this node's, and the parts of the next two that must start clean.
  ss->ply = (ss - 1)->ply + 1;
  ss->currentMove = ss->bestMove = (ss + 1)->excludedMove = MOVE_NONE;
  (ss + 1)->skipNullMove = false;
  (ss + 1)->reduction = DEPTH_ZERO;
  (ss + 2)->mateKiller = (ss + 2)->killers[0] = (ss + 2)->killers[1] = MOVE_NONE;
  if (PvNode && ss->ply > thread.maxPly)
    thread.maxPly = ss->ply;

  if (pos.thread() == 0) {
    if (++NodesSincePoll.count > NodesBetweenPolls) {
      NodesSincePoll.count = 0;
      poll(pos);
    }
    check_node_limit(pos);
  }

  if (!Root && (StopRequest || thread.cutoff_occurred() || pos.is_draw() || ss->ply > PLY_MAX)) {
    *result = VALUE_DRAW;
    return true;
  }

  // Mate distance pruning: no line from here can beat a mate already found nearer the root.
  alpha = std::max(mated_in(ss->ply), alpha);
  beta = std::min(mate_in(ss->ply + 1), beta);
  if (alpha >= beta) {
    *result = alpha;
    return true;
  }

  // A node that may try the null move fetches that child's entry now: the fetch overlaps
  // the wait for this node's own entry instead of following the evaluation.
  if (!PvNode && null_move_allowed(pos, ss, depth, inCheck))
    TT.prefetch(pos.key_after_null_move());

  n.excludedMove = ss->excludedMove;
  n.posKey = n.excludedMove ? pos.get_exclusion_key() : pos.get_key();
  const TTEntry* tte = TT.retrieve(n.posKey);
  n.ttMove = tte ? tte->move() : MOVE_NONE;
  if (n.ttMove != MOVE_NONE)
    TT.prefetch(pos.key_after(n.ttMove));  // tried first: its child's entry arrives meanwhile

  if (!Root && tte &&
      (PvNode ? tte->depth() >= depth && tte->type() == VALUE_TYPE_EXACT
              : tt_cutoff_ok(tte, depth, beta, ss->ply))) {
    TT.refresh(tte);
    ss->bestMove = n.ttMove;
    *result = value_from_tt(tte->value(), ss->ply);
    return true;
  }

  Value refinedValue = node_static_eval(pos, ss, tte, n.posKey, inCheck);

  if (!PvNode) {
    Value v = razoring(pos, ss, beta, depth, refinedValue, n.ttMove, inCheck);
    if (v == VALUE_NONE)
      v = static_null_move(pos, ss, beta, depth, refinedValue, inCheck);
    if (v == VALUE_NONE)
      v = null_move_search(pos, ss, alpha, beta, depth, refinedValue, inCheck, &n.threatMove);
    if (v != VALUE_NONE) {
      *result = v;
      return true;
    }
  }

  if (n.ttMove == MOVE_NONE &&
      internal_iterative_deepening<NT>(pos, ss, alpha, beta, depth, inCheck)) {
    n.ttMove = ss->bestMove;
    if (!Root)
      tte = TT.retrieve(n.posKey);
  }

  // Singular extension candidate: a hash move with a lower bound close to full depth.
  if (!Root && depth >= SingularExtensionDepth[NT] && tte && tte->move() != MOVE_NONE &&
      n.excludedMove == MOVE_NONE && (tte->type() & VALUE_TYPE_LOWER) &&
      tte->depth() >= depth - 3 * ONE_PLY) {
    // Taken now: the entry may be rewritten before the move comes up.
    n.singularNode = true;
    n.singularMove = tte->move();
    n.singularValue = tte->value();
  }
  return false;
}

// The split decision, after each move of a node: the rest of its moves are shared with the
// threads idle now and with those that fall idle while they are being searched, when the
// node is deep enough to pay for the copies, has not failed high, and its search goes on.
// On return alpha and bestValue hold what the threads found together.
FORCE_INLINE void share_remaining_moves(Position& pos, SearchStack* ss, Value& alpha, Value beta,
                                        Value& bestValue, Depth depth, Move threatMove,
                                        int moveCount, MovePicker& mp, bool pvNode) {
  const int threadID = pos.thread();
  if (depth >= Threads.minimumSplitDepth && bestValue < beta && Threads.can_split(threadID) &&
      !StopRequest && !Threads[threadID].cutoff_occurred())
    Threads.split(pos, ss, &alpha, beta, &bestValue, depth, threatMove, moveCount, &mp, pvNode);
}

} // namespace


// The node procedure for PV and non-PV nodes, the root, and the move loop of split points.
template <NodeType NT, bool SpNode, bool Root>
Value search(Position& pos, SearchStack* ss, Value alpha, Value beta, Depth depth) {
  const bool PvNode = NT == PV;
  static_assert(!Root || NT == PV, "the root is a PV node");
  assert(alpha >= -VALUE_INFINITE && alpha < beta && beta <= VALUE_INFINITE);
  assert(PvNode || alpha == beta - 1);

  Move movesSearched[MAX_MOVES];
  StateInfo st;
  NodeState n;
  Move move;
  Value bestValue, value, oldAlpha = alpha, futilityBase = VALUE_NONE;
  bool dangerous;
  int moveCount = 0, playedMoveCount = 0;
  size_t rootIdx = 0;
  int threadID = pos.thread();
  Thread& thread = Threads[threadID];
  SplitPoint* sp = nullptr;
  const bool inCheck = pos.in_check();

  if (SpNode) {
    sp = ss->sp;
    n.threatMove = sp->threatMove;
    ss->ply = (ss - 1)->ply + 1;
    if (PvNode && ss->ply > thread.maxPly)
      thread.maxPly = ss->ply;
    bestValue = VALUE_NONE;  // read from the split point once its lock is held
  } else {
    if (prepare_node<NT, Root>(pos, ss, alpha, beta, depth, inCheck, n, &value))
      return value;
    bestValue = Root ? alpha : -VALUE_INFINITE;
  }

  // The split-point variant draws from the master's picker and builds none of its own:
  // building one generates and scores the captures, at every share of every split.
  // Plain storage rather than std::optional, whose emplace cleared all 2 KB of the picker
  // at every node before constructing it.
  static_assert(std::is_trivially_destructible_v<MovePicker>, "the picker is never destroyed");
  alignas(MovePicker) unsigned char ownPicker[sizeof(MovePicker)];
  MovePicker& mp = SpNode ? *sp->picker
                          : *new (ownPicker) MovePicker(pos, n.ttMove, depth, H, ss,
                                                        PvNode ? -VALUE_INFINITE : beta);
  CheckInfo ci(pos);
  ss->bestMove = MOVE_NONE;
  // Measurement build: the nodes other threads search here while this one does.
  const StatsBusyNode busy(!SpNode && !Root && depth >= 4 * ONE_PLY, n.posKey, threadID, pos);
  if (!PvNode)
    futilityBase = ss->eval + ss->evalMargin;

  if (Root)
    rank_root_moves(mp);

  if (SpNode) {
    sp->lock.lock();
    bestValue = sp->bestValue;
    alpha = sp->alpha;
  }

  // First iteration (depth 2 half plies): every root move gets an open window, hence a
  // real score. From the second on only the MultiPV lines do.
  const int pvMoves = Root ? (depth < Depth(3) ? 1000 : MultiPV) : 1;

  while (bestValue < beta) {
    if (Root) {
      if ((move = root_move(rootIdx)) == MOVE_NONE)
        break;
      rootIdx++;
    } else if ((move = mp.get_next_move()) == MOVE_NONE) {
      if (SpNode)
        sp->allMovesTaken = true;  // a helper arriving from now on has nothing to do
      break;
    }
    // The child's probe waits less for memory. Near the horizon most quiet moves are pruned
    // unsearched, and each fetch costs a page walk: theirs waits until they survive.
    const bool captureOrPromotion = pos.move_is_capture_or_promotion(move);
    const bool fetchLate = !PvNode && !inCheck && depth < 4 * ONE_PLY && move != n.ttMove &&
                           !captureOrPromotion;
    if (!fetchLate)
      TT.prefetch(pos.key_after(move));

    // A stop leaves at once: nodes searched after it would only be thrown away, and a node
    // budget must not be overrun by the rest of this move list.
    if (StopRequest || thread.cutoff_occurred())
      break;

    if (move == n.excludedMove)
      continue;

    if (SpNode) {
      moveCount = ++sp->moveCount;
      sp->lock.unlock();
    } else
      moveCount++;

    int64_t nodesBefore = 0;
    if (Root) {
      FirstRootMove = (moveCount == 1);
      nodesBefore = int64_t(pos.nodes_searched());
      report_root_move(pos, move, moveCount);
    }

    const bool isPvMove = PvNode && moveCount <= pvMoves && !SpNode;
    const bool givesCheck = pos.move_gives_check(move, ci);

    Depth ext = extension<NT>(pos, move, captureOrPromotion, givesCheck, &dangerous);
    if (!Root && !SpNode && n.singularNode && move == n.singularMove && ext < ONE_PLY &&
        singular_extension(pos, ss, depth, move, n.singularValue))
      ext = ONE_PLY;

    ss->currentMove = move;
    const Depth newDepth = depth - ONE_PLY + ext;

    if (!PvNode && !inCheck && !captureOrPromotion && !dangerous && !move_is_castle(move) &&
        move != n.ttMove &&
        prune_quiet_move<SpNode>(pos, move, moveCount, depth, newDepth, n.threatMove,
                                 futilityBase, beta, bestValue, sp))
      continue;
    if (fetchLate)
      TT.prefetch(pos.key_after(move));

    const bool isBadCapture = depth >= 3 * ONE_PLY && depth < 8 * ONE_PLY && captureOrPromotion &&
                              !move_is_promotion(move) && move != n.ttMove && !dangerous &&
                              std::abs(alpha) < VALUE_MATE_IN_PLY_MAX && see_sign(pos, move) < 0;
    const bool reducible = depth >= 3 * ONE_PLY && !captureOrPromotion && !dangerous &&
                           !move_is_castle(move);

    const StatsMoveNodes moveNodes(pos);
    pos.do_move(move, st, ci, givesCheck);
    prefetch_eval_entries(pos);
    if (!captureOrPromotion && playedMoveCount < MAX_MOVES)
      movesSearched[playedMoveCount++] = move;

    value = search_move<NT, SpNode, Root>(pos, ss, alpha, beta, depth, newDepth, move,
                                          moveCount, isPvMove, reducible, isBadCapture, sp);
    pos.undo_move(move);

    if (Root) {
      bestValue = std::max(bestValue, value);
      if (StopRequest)
        break;  // this move's score is unfinished: keep the old one
      if (record_root_move(pos, rootIdx - 1, value, isPvMove, nodesBefore, moveCount, &alpha))
        ss->bestMove = move;
      continue;
    }

    if (SpNode) {
      sp->lock.lock();
      bestValue = sp->bestValue;
      alpha = sp->alpha;
      stats_split_move(sp->stats, moveCount, moveNodes.count());
    }

    update_best<PvNode, SpNode>(ss, move, value, beta, alpha, bestValue, sp, thread);
    if (ThreadStatsOn && SpNode)  // the flag is read only to be counted
      stats_split_cutoff(sp->stats, sp->betaCutoff, moveCount);

    if (!SpNode)
      share_remaining_moves(pos, ss, alpha, beta, bestValue, depth, n.threatMove, moveCount, mp,
                            PvNode);
  }

  if (SpNode)
    return bestValue;  // sp->lock is still held; the thread code releases it

  // No legal move: mate or stalemate; in a singular test the excluded move was the only one.
  if (!moveCount)
    return n.excludedMove ? oldAlpha : inCheck ? mated_in(ss->ply) : VALUE_DRAW;

  // An unfinished result must not enter the table.
  if (StopRequest || thread.cutoff_occurred())
    return bestValue;

  store_node_result(pos, ss, n.posKey, bestValue, oldAlpha, beta, depth, movesSearched,
                    playedMoveCount);
  return bestValue;
}

template Value search<PV, false, true>(Position&, SearchStack*, Value, Value, Depth);
template Value search<PV, true, false>(Position&, SearchStack*, Value, Value, Depth);
template Value search<NON_PV, true, false>(Position&, SearchStack*, Value, Value, Depth);

// How much deeper a move is searched, and whether it is too sharp to prune or reduce.
// Inlined: it runs for every move searched, and the call cost more than most answers.
template <NodeType NT>
FORCE_INLINE Depth extension(const Position& pos, Move m, bool captureOrPromotion,
                             bool moveIsCheck, bool* dangerous) {
  Color us = pos.side_to_move(), them = opposite_color(us);
  Square from = move_from(m), to = move_to(m);
  Depth result = DEPTH_ZERO;
  *dangerous = moveIsCheck;

  if (moveIsCheck && pos.non_pawn_material(us) > 2904 && see_sign(pos, m) >= 0)
    result += CheckExtension[NT];

  if (pos.type_of_piece_on(from) == PAWN) {
    if (!(PassedPawnMask[us][to] & pos.pieces(PAWN, them))) {
      Rank r = relative_rank(us, to);
      if (r == RANK_6 || r == RANK_7)
        result += PassedPawnExtension[NT];
      if (r == RANK_7)
        result += PawnPushTo7thExtension[NT];
      *dangerous = true;
    }
    if (pos.piece_count(us, QUEEN) && square_distance(to, pos.king_square(them)) <= 2)
      *dangerous = true;
  }

  // Taking the last piece leaves a pawn ending, which needs the exact outcome.
  if (captureOrPromotion && pos.type_of_piece_on(to) != PAWN && !move_is_special(m) &&
      pos.non_pawn_material(WHITE) + pos.non_pawn_material(BLACK) ==
          Position::PieceValueMidgame[pos.piece_on(to)]) {
    result += PawnEndgameExtension[NT];
    *dangerous = true;
  }

  return std::min(result, Depth(ONE_PLY));
}

template Depth extension<NON_PV>(const Position&, Move, bool, bool, bool*);
template Depth extension<PV>(const Position&, Move, bool, bool, bool*);


// Sign of the exchange, without the exchange evaluator when the victim is worth enough.
int see_sign(const Position& pos, Move m) {
  Square from = move_from(m), to = move_to(m);
  if (Position::PieceValueMidgame[pos.piece_on(to)] >=
      Position::PieceValueMidgame[pos.piece_on(from)])
    return 1;
  return pos.see(from, to);
}


// Does move m answer the threat (moving the target away, defending it, or blocking)?
// Such a move is kept even late in the move order.
bool connected_threat(const Position& pos, Move m, Move threat) {
  Square mfrom = move_from(m), mto = move_to(m);
  Square tfrom = move_from(threat), tto = move_to(threat);

  if (mfrom == tto)
    return true;

  if (pos.move_is_capture_or_promotion(threat)) {
    Value victim = Position::PieceValueMidgame[pos.piece_on(tto)];
    Value attacker = Position::PieceValueMidgame[pos.piece_on(tfrom)];
    if (attacker >= victim || pos.type_of_piece_on(tfrom) == KING) {
      Piece pc = pos.piece_on(mfrom);
      if (bit_is_set(pos.attacks_from(pc, mto), tto))
        return true;

      // Does the move uncover a defender of the threatened square?
      Bitboard occ = pos.occupied_squares() ^ SetMaskBB[mfrom] ^ SetMaskBB[mto];
      Color c = color_of_piece(pc);
      Bitboard xray = (bishop_attacks_bb(tto, occ) & pos.pieces(BISHOP, QUEEN, c)) |
                      (rook_attacks_bb(tto, occ) & pos.pieces(ROOK, QUEEN, c));
      if (xray && (xray & ~queen_attacks_bb(tto, pos.occupied_squares())))
        return true;
    }
  }

  if (is_slider(pos.piece_on(tfrom)) && bit_is_set(BetweenBB[tfrom][tto], mto) &&
      see_sign(pos, m) >= 0)
    return true;

  return false;
}


// Is the refutation m2 of a null move made possible by m1, the move that led to the node?
bool connected_moves(const Position& pos, Move m1, Move m2) {
  Square f1 = move_from(m1), t1 = move_to(m1), f2 = move_from(m2), t2 = move_to(m2);

  if (f2 == t1 || t2 == f1)
    return true;

  if (is_slider(pos.piece_on(f2)) && bit_is_set(BetweenBB[f2][t2], f1))
    return true;

  Piece p = pos.piece_on(t1);
  if (bit_is_set(pos.attacks_from(p, t1), t2))
    return true;

  Square ksq = pos.king_square(pos.side_to_move());
  if (is_slider(p) && bit_is_set(BetweenBB[t1][ksq], f2) && !bit_is_set(BetweenBB[t1][ksq], t2) &&
      bit_is_set(pos.discovered_check_candidates(opposite_color(pos.side_to_move())), f2))
    return true;

  return false;
}


// A quiet check in quiescence is worth searching when it leaves the king nearly without
// squares, is a queen contact check, or attacks something valuable besides the king.
bool check_is_dangerous(const Position& pos, Move m, Value futilityBase, Value beta,
                        Value* bestValue) {
  Square from = move_from(m), to = move_to(m);
  Color them = opposite_color(pos.side_to_move());
  Square ksq = pos.king_square(them);
  Piece pc = pos.piece_on(from);
  Bitboard kingAtt = StepAttacksBB[make_piece(them, KING)][ksq];
  Bitboard occ = pos.occupied_squares() & ClearMaskBB[from] & ClearMaskBB[ksq];
  Bitboard oldAtt = Position::attacks_from(pc, from, occ);
  Bitboard newAtt = Position::attacks_from(pc, to, occ);

  Bitboard b = kingAtt & ~pos.pieces_of_color(them) & ~newAtt & ClearMaskBB[to];
  if (!more_than_one(b))
    return true;

  if (type_of_piece(pc) == QUEEN && bit_is_set(kingAtt, to))
    return true;

  Value best = *bestValue;
  b = pos.pieces_of_color(them) & newAtt & ~oldAtt & ClearMaskBB[ksq];
  while (b) {
    Square victimSq = pop_first_square(b);
    Value futilityValue = futilityBase + Position::PieceValueEndgame[pos.piece_on(victimSq)];
    if (futilityValue >= beta && see_sign(pos, make_move(from, victimSq)) >= 0)
      return true;
    if (futilityValue > best)
      best = futilityValue;
  }
  *bestValue = best;
  return false;
}


namespace {

// The prunings of a move at a non-PV node of the quiescence search; true when the move is
// skipped, with bestValue raised to the bound the skipped move leaves. A capture that cannot
// lift the score to beta even with a margin (or does not win material where the margin
// alone falls short), a capture or hopeless evasion that loses material, and a quiet check
// that neither traps the king nor wins something.
FORCE_INLINE bool qsearch_prunes_move(const Position& pos, const SearchStack* ss, Move move,
                                      bool givesCheck, Move ttMove, bool inCheck, bool futilityOn,
                                      bool seePrune, Value futilityBase, Value beta,
                                      Value& bestValue) {
  Color us = pos.side_to_move(), them = opposite_color(us);
  Square from = move_from(move), to = move_to(move);
  bool seePositive = false;  // found by the futility test; spares the second exchange below

  if (futilityOn && !givesCheck && move != ttMove && !move_is_promotion(move) &&
      !(pos.type_of_piece_on(from) == PAWN &&
        !(PassedPawnMask[us][to] & pos.pieces(PAWN, them)))) {
    Value futilityValue = futilityBase + Position::PieceValueEndgame[pos.piece_on(to)] +
                          (move_is_ep(move) ? PawnValueEndgame : VALUE_ZERO);
    if (futilityValue < beta) {
      if (futilityValue > bestValue)
        bestValue = futilityValue;
      return true;
    }
    if (seePrune) {
      if (pos.see(from, to) <= 0)
        return true;
      seePositive = true;
    }
  }

  bool evasionPrunable = inCheck && bestValue > VALUE_MATED_IN_PLY_MAX &&
                         !pos.move_is_capture_or_promotion(move) &&
                         !pos.can_castle(us == WHITE ? WHITE_OO | WHITE_OOO
                                                     : BLACK_OO | BLACK_OOO);
  if ((!inCheck || evasionPrunable) && move != ttMove && !move_is_promotion(move) &&
      !seePositive && see_sign(pos, move) < 0)
    return true;

  if (!inCheck && givesCheck && move != ttMove && !pos.move_is_capture_or_promotion(move) &&
      ss->eval + PawnValueMidgame / 4 < beta &&
      !check_is_dangerous(pos, move, futilityBase, beta, &bestValue)) {
    if (ss->eval + PawnValueMidgame / 4 > bestValue)
      bestValue = ss->eval + PawnValueMidgame / 4;
    return true;
  }
  return false;
}

// Quiescence search: captures (and at its first ply quiet checks) until the position is
// quiet, with stand pat; in check every evasion is tried.
template <NodeType NT>
Value qsearch(Position& pos, SearchStack* ss, Value alpha, Value beta, Depth depth) {
  const bool PvNode = NT == PV;
  assert(alpha >= -VALUE_INFINITE && alpha < beta && beta <= VALUE_INFINITE);
  assert(PvNode || alpha == beta - 1);
  assert(depth <= 0);

  StateInfo st;
  Move move;
  Value bestValue, value, evalMargin = VALUE_NONE, futilityBase;
  Value oldAlpha = alpha;
  bool futilityOn = false;

  ss->currentMove = ss->bestMove = MOVE_NONE;
  ss->ply = (ss - 1)->ply + 1;

  check_node_limit(pos);
  if (StopRequest || ss->ply > PLY_MAX || pos.is_draw())
    return VALUE_DRAW;

  bool inCheck = pos.in_check();
  Depth ttDepth = inCheck || depth >= DEPTH_QS_CHECKS ? DEPTH_QS_CHECKS : DEPTH_QS_NO_CHECKS;

  const TTEntry* tte = TT.retrieve(pos.get_key());
  Move ttMove = tte ? tte->move() : MOVE_NONE;
  if (ttMove != MOVE_NONE)
    TT.prefetch(pos.key_after(ttMove));  // tried first: its child's entry arrives meanwhile

  if (!PvNode && tte && tt_cutoff_ok(tte, ttDepth, beta, ss->ply)) {
    ss->bestMove = ttMove;
    return value_from_tt(tte->value(), ss->ply);
  }

  if (inCheck) {
    bestValue = futilityBase = -VALUE_INFINITE;
    ss->eval = evalMargin = VALUE_NONE;
  } else {
    if (tte && tte->static_value() != VALUE_NONE) {
      evalMargin = tte->static_value_margin();
      ss->eval = bestValue = tte->static_value();
    } else
      ss->eval = bestValue = evaluate(pos, evalMargin);

    update_gains(pos, (ss - 1)->currentMove, (ss - 1)->eval, ss->eval);

    // Stand pat: the side to move need not capture.
    if (bestValue >= beta) {
      if (!tte)
        TT.store(pos.get_key(), value_to_tt(bestValue, ss->ply), VALUE_TYPE_LOWER, DEPTH_NONE,
                 MOVE_NONE, ss->eval, evalMargin);
      return bestValue;
    }
    if (PvNode && bestValue > alpha)
      alpha = bestValue;

    futilityBase = ss->eval + evalMargin + 128;
    futilityOn = pos.non_pawn_material(pos.side_to_move()) > RookValueMidgame;
  }

  MovePicker mp(pos, ttMove, depth, H);
  CheckInfo ci(pos);
  bool seePrune = depth < DEPTH_ZERO && futilityBase < beta;

  while (alpha < beta && !StopRequest && (move = mp.get_next_move()) != MOVE_NONE) {
    TT.prefetch(pos.key_after(move));  // the child's probe waits less for memory
    bool givesCheck = pos.move_gives_check(move, ci);

    if (!PvNode && qsearch_prunes_move(pos, ss, move, givesCheck, ttMove, inCheck, futilityOn,
                                       seePrune, futilityBase, beta, bestValue))
      continue;

    ss->currentMove = move;
    pos.do_move(move, st, ci, givesCheck);
    prefetch_eval_entries(pos);
    value = -qsearch<NT>(pos, ss + 1, -beta, -alpha, depth - ONE_PLY);
    pos.undo_move(move);

    if (value > bestValue) {
      bestValue = value;
      if (value > alpha) {
        alpha = value;
        ss->bestMove = move;
      }
    }
  }

  // Stopped: the value is unfinished and must not enter the table.
  if (StopRequest)
    return bestValue;

  // In check without a legal evasion: checkmate.
  if (inCheck && bestValue == -VALUE_INFINITE)
    return mated_in(ss->ply);

  ValueType vt = bestValue <= oldAlpha ? VALUE_TYPE_UPPER
               : bestValue >= beta    ? VALUE_TYPE_LOWER
                                      : VALUE_TYPE_EXACT;
  TT.store(pos.get_key(), value_to_tt(bestValue, ss->ply), vt, ttDepth, ss->bestMove, ss->eval,
           evalMargin);
  return bestValue;
}


void update_history(const Position& pos, Move move, Depth depth, const Move movesSearched[],
                    int moveCount) {
  Value bonus = Value(int(depth) * int(depth));
  H.update(pos.piece_on(move_from(move)), move_to(move), bonus);
  for (int i = 0; i < moveCount - 1; i++) {
    Move m = movesSearched[i];
    H.update(pos.piece_on(move_from(m)), move_to(m), -bonus);
  }
}


// The largest evaluation swing seen for a quiet move, used as its futility allowance.
void update_gains(const Position& pos, Move m, Value before, Value after) {
  if (m != MOVE_NULL && m != MOVE_NONE && before != VALUE_NONE && after != VALUE_NONE &&
      pos.captured_piece_type() == PIECE_TYPE_NONE && !move_is_special(m)) {
    Square to = move_to(m);
    H.update_gain(pos.piece_on(to), to, -(before + after));
  }
}


// What a helper thread runs at a split point (installed in the thread manager by
// init_search): the node's move loop in the variant the split point asks for, on frames of
// its own. They are copies of the node's frame with the one before it and the two after it,
// which the node reads and clears; the rest is room for the plies below, as deep as the
// search goes. Copied under the lock: threads finishing a move write the node's bestMove.
void search_split_point(Position& pos, SplitPoint* sp) {
  SearchStack frames[PLY_MAX_PLUS_2 + 2] = {};
  sp->lock.lock();
  for (int i = 0; i < 4; i++)
    frames[i] = sp->parentFrames[i - 1];
  sp->lock.unlock();
  frames[1].sp = sp;

  if (sp->pvNode)
    search<PV, true, false>(pos, frames + 1, sp->alpha, sp->beta, sp->depth);
  else
    search<NON_PV, true, false>(pos, frames + 1, sp->alpha, sp->beta, sp->depth);
}

} // namespace
