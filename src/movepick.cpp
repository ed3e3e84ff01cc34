// movepick.cpp: the stages of the move picker, their scoring and the selection of the best
// remaining move. Moves come from the generators unchecked for pins; each is verified for
// legality just before it is handed out, and moves from outside (hash move, killers) are
// verified completely since they may belong to another position.
#include "movepick.h"

#include <climits>

#include "movegen.h"
#include "position.h"
#include "tt.h"

namespace {

enum MovegenPhase {
  STAGE_TT,            // hash move, then the mate killer (main search only)
  STAGE_GOOD_CAPTURES, // captures whose exchange value is not below the threshold
  STAGE_KILLERS,
  STAGE_QUIETS,        // ordered by history
  STAGE_BAD_CAPTURES,  // the captures deferred by STAGE_GOOD_CAPTURES
  STAGE_EVASIONS,
  STAGE_QCAPTURES,
  STAGE_QCHECKS,
  STAGE_STOP
};

// clang-format off
const uint8_t MainSearchTable[]           = { STAGE_TT, STAGE_GOOD_CAPTURES, STAGE_KILLERS,
                                              STAGE_QUIETS, STAGE_BAD_CAPTURES, STAGE_STOP };
const uint8_t EvasionTable[]              = { STAGE_TT, STAGE_EVASIONS, STAGE_STOP };
const uint8_t QsearchWithChecksTable[]    = { STAGE_TT, STAGE_QCAPTURES, STAGE_QCHECKS,
                                              STAGE_STOP };
const uint8_t QsearchWithoutChecksTable[] = { STAGE_TT, STAGE_QCAPTURES, STAGE_STOP };
// clang-format on

// Evasions that capture rank above every quiet evasion (whose history score stays within
// this bound) and losing ones below all of them.
const int EvasionBonus = HistoryMax;

// Stable: equal scores keep their order, so ties follow the generation order. The entry
// before begin must score at least as high as any in the range (the picker's sentinel, or
// a quiet move of positive history before the others), so the inner loop needs no test
// for the start of the range.
void insertion_sort_descending(MoveStack* begin, MoveStack* end) {
  for (MoveStack* p = begin + 1; p < end; p++) {
    MoveStack tmp = *p;
    MoveStack* q  = p;
    for (; (q - 1)->score < tmp.score; --q)
      *q = *(q - 1);
    *q = tmp;
  }
}

// Takes the first element of [cur, last) as the running best and swaps any strictly better
// one in, so among equal scores the earliest wins. The others stay in the range.
Move pick_best(MoveStack*& cur, MoveStack* last) {
  MoveStack best = *cur++;
  for (MoveStack* p = cur; p < last; p++)
    if (p->score > best.score) {
      MoveStack tmp = *p;
      *p            = best;
      best          = tmp;
    }
  return best.move;
}

} // namespace

MovePicker::MovePicker(const Position& p, Move ttm, Depth d, const History& h,
                       const PickerFrame* ss, Value beta)
    : pos(p), H(h) {
  badCaptureThreshold = 0;
  pinned              = p.pinned_pieces(p.side_to_move());
  buffer[0].score     = INT_MAX;
  lastBadCapture      = moves + MAX_MOVES;
  lastGoodNonCapture  = moves;

  if (p.in_check()) {
    ttMoves[1].move = killers[0].move = killers[1].move = MOVE_NONE;
    phasePtr = EvasionTable;
  } else {
    ttMoves[1].move = ss->mateKiller == ttm ? MOVE_NONE : ss->mateKiller;
    killers[0].move = ss->killers[0];
    killers[1].move = ss->killers[1];

    // Close to the horizon and well below beta, a capture losing no more than a pawn may
    // still be what saves the node, so it is tried with the good ones.
    if (ss->eval < beta - PawnValueMidgame && d < 3 * ONE_PLY)
      badCaptureThreshold = -PawnValueMidgame;

    phasePtr = MainSearchTable;
  }

  ttMoves[0].move = ttm;
  if (ttm == MOVE_NONE && ttMoves[1].move == MOVE_NONE)
    phasePtr++;  // nothing for STAGE_TT

  go_next_phase();
}

MovePicker::MovePicker(const Position& p, Move ttm, Depth d, const History& h)
    : pos(p), H(h) {
  badCaptureThreshold = 0;
  pinned              = p.pinned_pieces(p.side_to_move());
  buffer[0].score     = INT_MAX;
  lastBadCapture      = moves + MAX_MOVES;
  lastGoodNonCapture  = moves;
  ttMoves[1].move = killers[0].move = killers[1].move = MOVE_NONE;

  if (p.in_check())
    phasePtr = EvasionTable;
  else if (d >= DEPTH_QS_CHECKS)
    phasePtr = QsearchWithChecksTable;
  else {
    phasePtr = QsearchWithoutChecksTable;

    // Without checks only captures are searched, so a quiet hash move has no place here.
    if (ttm != MOVE_NONE && !p.move_is_capture_or_promotion(ttm))
      ttm = MOVE_NONE;
  }

  ttMoves[0].move = ttm;
  if (ttm == MOVE_NONE)
    phasePtr++;

  go_next_phase();
}

// Moves to the next stage of the table and prepares its range; moves are generated and
// scored only here, so a stage that is never reached costs nothing.
void MovePicker::go_next_phase() {
  curMove = moves;
  phase   = *phasePtr++;

  switch (phase) {
  case STAGE_TT:
    curMove  = ttMoves;
    lastMove = ttMoves + 2;
    return;

  case STAGE_GOOD_CAPTURES:
  case STAGE_QCAPTURES:
    lastMove = generate<MT_CAPTURES>(pos, moves);
    score_captures();
    // The children's table entries are asked for all at once: captures are tried in quick
    // succession and their searches are short (quiescence, mostly), so a prefetch made only
    // as each move is played leaves most of the memory's latency in the child's probe.
    for (MoveStack* cur = moves; cur != lastMove; cur++)
      TT.prefetch(pos.key_after(cur->move));
    return;

  case STAGE_KILLERS:
    curMove  = killers;
    lastMove = killers + 2;
    return;

  case STAGE_QUIETS:
    lastMove = generate<MT_QUIETS>(pos, moves);
    score_noncaptures();
    return;

  case STAGE_BAD_CAPTURES:
    curMove  = lastBadCapture;
    lastMove = moves + MAX_MOVES;
    return;

  case STAGE_EVASIONS:
    lastMove = generate<MT_EVASIONS>(pos, moves);
    if (lastMove - moves > 1)
      score_evasions();
    return;

  case STAGE_QCHECKS:
    lastMove = generate<MT_QUIET_CHECKS>(pos, moves);
    return;

  case STAGE_STOP:
    lastMove = curMove + 1;  // never empty, so the picker stays here
    return;
  }
}

// Most valuable victim first, cheapest attacker as tie-break. An en passant capture has an
// empty destination and so ranks last; a promotion ranks as winning a queen.
void MovePicker::score_captures() {
  for (MoveStack* cur = moves; cur != lastMove; cur++) {
    Move m = cur->move;
    if (move_is_promotion(m))
      cur->score = QueenValueMidgame;
    else
      cur->score = Position::PieceValueMidgame[pos.piece_on(move_to(m))]
                 - int(type_of_piece(pos.piece_on(move_from(m))));
  }
}

// Quiet moves with a positive history are sorted at once; the rest, usually many and rarely
// reached, only when the picker gets to them.
void MovePicker::score_noncaptures() {
  for (MoveStack* cur = moves; cur != lastMove; cur++) {
    Move m     = cur->move;
    cur->score = H.value(pos.piece_on(move_from(m)), move_to(m));
  }
  lastMove->score = -1;  // sentinel: the front scan below stops there at the latest

  MoveStack* first = moves;
  MoveStack* last  = lastMove;
  while (true) {
    while (first->score > 0)
      first++;
    while (last > first && (last - 1)->score <= 0)
      last--;
    if (last <= first)
      break;
    MoveStack tmp = *first;
    *first        = *(last - 1);
    *(last - 1)   = tmp;
    first++;
    last--;
  }
  lastGoodNonCapture = first;
  insertion_sort_descending(moves, lastGoodNonCapture);
}

// Captures first (most valuable victim, cheapest attacker), then quiet evasions by history,
// then moves losing material.
void MovePicker::score_evasions() {
  for (MoveStack* cur = moves; cur != lastMove; cur++) {
    Move m         = cur->move;
    Square from    = move_from(m), to = move_to(m);
    Piece attacker = pos.piece_on(from);
    Piece victim   = pos.piece_on(to);
    int seeValue;

    if (Position::PieceValueMidgame[victim] < Position::PieceValueMidgame[attacker]
        && (seeValue = pos.see(from, to)) < 0)
      cur->score = seeValue - EvasionBonus;
    else if (move_is_castle(m) || (!move_is_special(m) && victim == PIECE_NONE))
      cur->score = H.value(attacker, to);
    else
      cur->score = Position::PieceValueMidgame[victim] + EvasionBonus
                 - int(type_of_piece(attacker));
  }
}

// A split point's threads all call this on the master's picker under the split point's
// lock; once exhausted it answers MOVE_NONE to every caller.
Move MovePicker::get_next_move() {
  Move move;

  while (true) {
    while (curMove == lastMove)
      go_next_phase();

    switch (phase) {
    case STAGE_TT:
      move = (curMove++)->move;
      if (move != MOVE_NONE && pos.move_is_legal(move, pinned))
        return move;
      break;

    case STAGE_GOOD_CAPTURES: {
      move = pick_best(curMove, lastMove);
      if (move == ttMoves[0].move || move == ttMoves[1].move
          || !pos.pl_move_is_legal(move, pinned))
        break;

      // A capture of a piece worth at least the capturer cannot lose material, so the
      // exchange evaluation is needed only for the others.
      Square from = move_from(move), to = move_to(move);
      int seeValue = Position::PieceValueMidgame[pos.piece_on(to)]
                             >= Position::PieceValueMidgame[pos.piece_on(from)]
                         ? 1
                         : pos.see(from, to);
      if (seeValue >= badCaptureThreshold)
        return move;

      // Deferred to the end of the node; the list of them grows down from the end of moves,
      // which the quiet moves generated later never reach.
      --lastBadCapture;
      lastBadCapture->move  = move;
      lastBadCapture->score = seeValue;
      break;
    }

    case STAGE_KILLERS:
      move = (curMove++)->move;
      if (move != MOVE_NONE && move != ttMoves[0].move && move != ttMoves[1].move
          && (move_is_castle(move)
              || (!move_is_special(move) && pos.square_is_empty(move_to(move))))
          && pos.move_is_legal(move, pinned))
        return move;
      break;

    case STAGE_QUIETS:
      if (curMove == lastGoodNonCapture) {
        insertion_sort_descending(curMove, lastMove);
        lastGoodNonCapture = lastMove;
      }
      move = (curMove++)->move;
      if (move != ttMoves[0].move && move != ttMoves[1].move && move != killers[0].move
          && move != killers[1].move && pos.pl_move_is_legal(move, pinned))
        return move;
      break;

    case STAGE_BAD_CAPTURES:
      return pick_best(curMove, lastMove);

    case STAGE_EVASIONS:
    case STAGE_QCAPTURES:
      move = pick_best(curMove, lastMove);
      if (move != ttMoves[0].move && pos.pl_move_is_legal(move, pinned))
        return move;
      break;

    case STAGE_QCHECKS:
      move = (curMove++)->move;
      if (move != ttMoves[0].move && pos.pl_move_is_legal(move, pinned))
        return move;
      break;

    case STAGE_STOP:
      return MOVE_NONE;
    }
  }
}
