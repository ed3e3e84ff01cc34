// evaluate.cpp: the static evaluation. Material, piece-square values and tempo come with the
// position; imbalance, phase and scaling from the material table; pawn structure from the
// pawn table; mobility, outposts, king safety, threats, space and passed pawns are computed
// here on every call. The same code, instantiated with Trace, records each term for `eval`.
#include "evaluate.h"

#include <algorithm>
#include <cstdlib>
#include <iomanip>
#include <sstream>

#include "bitboard.h"
#include "bitcount.h"
#include "material.h"
#include "pawns.h"
#include "position.h"

Score Weights[5];
Score KingDangerTable[2][128];

namespace {

#define S(mg, eg) make_score(mg, eg)

// Fixed internal scaling of the user weights, by EvalWeightSlot.
constexpr Score WeightsInternal[5] = {S(248, 271), S(252, 259), S(46, 0), S(247, 0), S(259, 0)};

// By piece type and number of reachable squares outside enemy pawn attacks and own pieces.
// clang-format off
constexpr Score MobilityBonus[8][32] = {
  {}, {},
  { S(-38,-33), S(-25,-23), S(-12,-13), S( 0, -3), S(12,  7), S(25, 17), // Knights
    S( 31, 22), S( 38, 27), S( 38, 27) },
  { S(-25,-30), S(-11,-16), S(  3, -2), S(17, 12), S(31, 26), S(45, 40), // Bishops
    S( 57, 52), S( 65, 60), S( 71, 65), S(74, 69), S(76, 71), S(78, 73),
    S( 79, 74), S( 80, 75), S( 81, 76), S(81, 76) },
  { S(-20,-36), S(-14,-19), S( -8, -3), S(-2, 13), S( 4, 29), S(10, 46), // Rooks
    S( 14, 62), S( 19, 79), S( 23, 95), S(26,106), S(27,111), S(28,114),
    S( 29,116), S( 30,117), S( 31,118), S(32,118) },
  { S(-10,-18), S( -8,-13), S( -6, -7), S(-3, -2), S(-1,  3), S( 1,  8), // Queens
    S(  3, 13), S(  5, 19), S(  8, 23), S(10, 27), S(12, 32), S(15, 34),
    S( 16, 35), S( 17, 35), S( 18, 35), S(20, 35), S(20, 35), S(20, 35),
    S( 20, 35), S( 20, 35), S( 20, 35), S(20, 35), S(20, 35), S(20, 35),
    S( 20, 35), S( 20, 35), S( 20, 35), S(20, 35), S(20, 35), S(20, 35),
    S( 20, 35), S( 20, 35) }
};

// [attacker type][victim type] for an enemy piece that no enemy pawn defends.
constexpr Score ThreatBonus[8][8] = {
  {}, {},
  { S(0, 0), S( 7, 39), S( 0,  0), S(24, 49), S(41,100), S(41,100) }, // Knight
  { S(0, 0), S( 7, 39), S(24, 49), S( 0,  0), S(41,100), S(41,100) }, // Bishop
  { S(0, 0), S(-1, 29), S(15, 49), S(15, 49), S( 0,  0), S(24, 49) }, // Rook
  { S(0, 0), S(15, 39), S(15, 39), S(15, 39), S(15, 39), S( 0,  0) }  // Queen
};

// Knight (row 0) and bishop (row 1) outposts by relative square, a1 first, white's view.
constexpr int OutpostBonus[2][64] = {
  { 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 4, 8, 8, 4, 0, 0,
    0, 4,17,26,26,17, 4, 0,
    0, 8,26,35,35,26, 8, 0,
    0, 4,17,17,17,17, 4, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0 },
  { 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 5, 5, 5, 5, 0, 0,
    0, 5,10,10,10,10, 5, 0,
    0,10,21,21,21,21,10, 0,
    0, 5, 8, 8, 8, 8, 5, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0 }
};

// Base king danger by relative king square, a1 first: a king off its back ranks is exposed.
constexpr int InitKingDanger[64] = {
    2,  0,  2,  5,  5,  2,  0,  2,
    2,  2,  4,  8,  8,  4,  2,  2,
    7, 10, 12, 12, 12, 12, 10,  7,
   15, 15, 15, 15, 15, 15, 15, 15,
   15, 15, 15, 15, 15, 15, 15, 15,
   15, 15, 15, 15, 15, 15, 15, 15,
   15, 15, 15, 15, 15, 15, 15, 15,
   15, 15, 15, 15, 15, 15, 15, 15
};
// clang-format on

constexpr Score ThreatenedByPawnPenalty[8] = {S(0, 0),   S(0, 0),    S(56, 70), S(56, 70),
                                              S(76, 99), S(86, 118), S(0, 0),   S(0, 0)};

constexpr Score RookOn7thBonus           = S(47, 98);
constexpr Score QueenOn7thBonus          = S(27, 54);
constexpr Score RookOpenFileBonus        = S(43, 43);
constexpr Score RookHalfOpenFileBonus    = S(19, 19);
constexpr Score TrappedBishopA1H1Penalty = S(100, 100);

constexpr int KingAttackWeight[8] = {0, 0, 2, 2, 3, 5, 0, 0};

// Files c to f of the second to fourth rank of each side.
constexpr Bitboard SpaceMask[2] = {0x3C3C3C00ULL, 0x3C3C3C00ULL << 24};

#undef S

// Trace output, written only by trace_evaluate() from the command loop, never in a search.
enum TracedTerm {
  PST         = 8,
  IMBALANCE   = 9,
  MOBILITY    = 10,
  THREATS     = 11,
  PASSED      = 12,
  UNSTOPPABLE = 13,
  SPACE       = 14,
  TOTAL       = 15,
  TERM_NB     = 16
};

std::stringstream TraceStream;
Score TracedScores[2][TERM_NB];

double to_cp(Value v) { return double(v) / double(PawnValueMidgame); }

// Every thread evaluates with its own caches (the position carries its thread's index).
struct ThreadCaches {
  MaterialInfoTable* materialTable;
  PawnInfoTable* pawnTable;
};
ThreadCaches Caches[MAX_THREADS];

inline MaterialInfoTable& material_table(const Position& pos) {
  return *Caches[pos.thread()].materialTable;
}
inline PawnInfoTable& pawn_table(const Position& pos) { return *Caches[pos.thread()].pawnTable; }

// The software count is exact only up to 15 squares; the hardware one always is. Sets that
// can hold more (queen mobility, and the king-safety counts against a queen, which several
// queens can push past 15) use count_exact, so both builds evaluate alike.
template<bool HasPopCnt> inline int count_max15(Bitboard b) { return popcount_max15<HasPopCnt>(b); }
template<bool HasPopCnt> inline int count_exact(Bitboard b) { return popcount<HasPopCnt>(b); }

// Pawn and king attacks, and the zone around the enemy king in which Us's attackers count.
// Attacks on the king only count when Us has the material for a real attack (a queen and at
// least a rook more).
template<Color Us, bool HasPopCnt>
FORCE_INLINE void init_attack_info(const Position& pos, EvalInfo& ei) {
  constexpr Color Them = Us == WHITE ? BLACK : WHITE;

  ei.attacks[Us][KING] = StepAttacksBB[make_piece(Us, KING)][pos.king_square(Us)];
  ei.attacks[Us][PAWN] = ei.pawnEntry->pawn_attacks(Us);

  if (pos.piece_count(Us, QUEEN) &&
      pos.non_pawn_material(Us) >= QueenValueMidgame + RookValueMidgame) {
    const Bitboard b          = StepAttacksBB[make_piece(Them, KING)][pos.king_square(Them)];
    ei.kingRing[Us]           = b | (Us == WHITE ? b >> 8 : b << 8);
    ei.kingAttackerCount[Us]  = count_max15<HasPopCnt>(b & ei.attacks[Us][PAWN]) / 2;
    ei.kingAttackerWeight[Us] = ei.kingAdjacentHits[Us] = 0;
  } else {
    ei.kingRing[Us]           = 0;
    ei.kingAttackerCount[Us]  = 0;
    ei.kingAttackerWeight[Us] = ei.kingAdjacentHits[Us] = 0;
  }
}

// A knight or bishop that no enemy pawn can ever drive away; worth more when a pawn
// defends it, more again when nothing of the enemy can exchange it, and when the enemy has
// no pawn on its file to undermine it later.
template<PieceType Piece, Color Us>
Score score_outpost(const Position& pos, const EvalInfo& ei, Square s) {
  constexpr Color Them = Us == WHITE ? BLACK : WHITE;

  int bonus = OutpostBonus[Piece == BISHOP][relative_square(Us, s)];
  if (bonus && bit_is_set(ei.attacks[Us][PAWN], s)) {
    if (!pos.pieces(KNIGHT, Them) &&
        !(SquaresByColorBB[square_color(s)] & pos.pieces(BISHOP, Them)))
      bonus = 2 * bonus + bonus / 2;
    else
      bonus = bonus + bonus / 2;
    if (ei.pawnEntry->file_is_pawnless(Them, square_file(s))) bonus = bonus + bonus / 2;
  }
  return make_score(bonus, bonus);
}

// Mobility and placement of Us's pieces of one type. Fills attacks[Us][Piece] and counts the
// pieces that reach the enemy king's ring.
// Inlined into score_pieces, as that is into do_evaluate: eight calls per evaluation cost
// more in saved registers and reloaded fields than the work of a typical piece type.
template<PieceType Piece, Color Us, bool HasPopCnt>
FORCE_INLINE Score score_pieces_of_type(const Position& pos, EvalInfo& ei, Score& mobility,
                                        Bitboard mobilityArea) {
  constexpr Color Them   = Us == WHITE ? BLACK : WHITE;
  const Square ourKing   = pos.king_square(Us);
  const Square theirKing = pos.king_square(Them);

  Score bonus           = SCORE_ZERO;
  ei.attacks[Us][Piece] = 0;

  for (const Square* pl = pos.piece_list_begin(Us, Piece); *pl != SQ_NONE; pl++) {
    const Square s = *pl;

    // Sliders see through their own queens (bishops) or own rooks and queens (rooks):
    // a battery counts as mobility.
    Bitboard b;
    if constexpr (Piece == KNIGHT)
      b = StepAttacksBB[WN][s];
    else if constexpr (Piece == BISHOP)
      b = bishop_attacks_bb(s, pos.occupied_squares() & ~pos.pieces(QUEEN, Us));
    else if constexpr (Piece == ROOK)
      b = rook_attacks_bb(s, pos.occupied_squares() & ~pos.pieces(ROOK, QUEEN, Us));
    else
      b = queen_attacks_bb(s, pos.occupied_squares());

    ei.attacks[Us][Piece] |= b;

    if (b & ei.kingRing[Us]) {
      ei.kingAttackerCount[Us]++;
      ei.kingAttackerWeight[Us] += KingAttackWeight[Piece];
      ei.kingAdjacentHits[Us] += count_max15<HasPopCnt>(b & ei.attacks[Them][KING]);
    }

    const int mob = Piece == QUEEN ? count_exact<HasPopCnt>(b & mobilityArea)
                                   : count_max15<HasPopCnt>(b & mobilityArea);
    mobility += MobilityBonus[Piece][mob];

    if (bit_is_set(ei.attacks[Them][PAWN], s)) bonus -= ThreatenedByPawnPenalty[Piece];

    if constexpr (Piece == KNIGHT || Piece == BISHOP)
      if (!(pos.pieces(PAWN, Them) & AttackSpanMask[Us][s]))
        bonus += score_outpost<Piece, Us>(pos, ei, s);

    if constexpr (Piece == ROOK || Piece == QUEEN)
      if (relative_rank(Us, s) == RANK_7 && relative_rank(Us, theirKing) == RANK_8)
        bonus += Piece == ROOK ? RookOn7thBonus : QueenOn7thBonus;

    // A bishop in the corner behind an own pawn, possible only in Chess960 set-ups.
    if constexpr (Piece == BISHOP)
      if (pos.is_chess960() &&
          (relative_square(Us, s) == SQ_A1 || relative_square(Us, s) == SQ_H1)) {
        const Square push = pawn_push(Us);
        const Square d    = push + (square_file(s) == FILE_A ? DELTA_E : DELTA_W);
        if (pos.piece_on(s + d) == make_piece(Us, PAWN)) {
          if (!pos.square_is_empty(s + d + push))
            bonus -= 2 * TrappedBishopA1H1Penalty;
          else if (pos.piece_on(s + 2 * d) == make_piece(Us, PAWN))
            bonus -= TrappedBishopA1H1Penalty;
          else
            bonus -= TrappedBishopA1H1Penalty / 2;
        }
      }

    if constexpr (Piece == ROOK) {
      const File f = square_file(s);
      if (ei.pawnEntry->file_is_pawnless(Us, f)) {
        bonus +=
            ei.pawnEntry->file_is_pawnless(Them, f) ? RookOpenFileBonus : RookHalfOpenFileBonus;
        continue;
      }

      // A rook with little mobility shut in by its own king, on the king's wing, behind an
      // unbroken pawn wall. Still being able to castle may free it.
      if (mob <= 6) {
        const File kf = square_file(ourKing);
        const bool kingLine =
            relative_rank(Us, ourKing) == RANK_1 || square_rank(ourKing) == square_rank(s);
        const int pawnless = ei.pawnEntry->pawnless_files(Us);
        bool trapped       = false;
        if (kf >= FILE_E && f > kf && kingLine)
          trapped = !(pawnless & (0xFF << (kf + 1)) & 0xFF);
        else if (kf <= FILE_D && f < kf && kingLine)
          trapped = !(pawnless & ((1 << kf) - 1));
        if (trapped) {
          int penalty = 180 - 16 * mob;
          if (pos.can_castle(Us == WHITE ? WHITE_OO | WHITE_OOO : BLACK_OO | BLACK_OOO))
            penalty /= 2;
          bonus -= make_score(penalty, 0);
        }
      }
    }
  }
  return bonus;
}

// All of Us's pieces; returns the placement score and adds to Us's mobility. Afterwards
// attacks[Us][0] holds every square Us attacks.
template<Color Us, bool HasPopCnt, bool Trace>
FORCE_INLINE Score score_pieces(const Position& pos, EvalInfo& ei, Score& mobility) {
  constexpr Color Them        = Us == WHITE ? BLACK : WHITE;
  const Bitboard mobilityArea = ~(ei.attacks[Them][PAWN] | pos.pieces_of_color(Us));

  const Score knights =
      score_pieces_of_type<KNIGHT, Us, HasPopCnt>(pos, ei, mobility, mobilityArea);
  const Score bishops =
      score_pieces_of_type<BISHOP, Us, HasPopCnt>(pos, ei, mobility, mobilityArea);
  const Score rooks  = score_pieces_of_type<ROOK, Us, HasPopCnt>(pos, ei, mobility, mobilityArea);
  const Score queens = score_pieces_of_type<QUEEN, Us, HasPopCnt>(pos, ei, mobility, mobilityArea);

  ei.attacks[Us][0] = ei.attacks[Us][PAWN] | ei.attacks[Us][KNIGHT] | ei.attacks[Us][BISHOP] |
                      ei.attacks[Us][ROOK] | ei.attacks[Us][QUEEN] | ei.attacks[Us][KING];

  if constexpr (Trace) {
    TracedScores[Us][KNIGHT] = knights;
    TracedScores[Us][BISHOP] = bishops;
    TracedScores[Us][ROOK]   = rooks;
    TracedScores[Us][QUEEN]  = queens;
  }
  return knights + bishops + rooks + queens;
}

// The danger from Them's attack on Us's king, for score_king, when at least two attackers
// reach the king's ring and one of them a square next to the king. Out of line: four
// evaluations in five never get here.
template<Color Us, bool HasPopCnt>
NOINLINE Score king_danger(const Position& pos, const EvalInfo& ei, Score shelter,
                           Value margins[]) {
  constexpr Color Them    = Us == WHITE ? BLACK : WHITE;
  const Square ksq        = pos.king_square(Us);
  const int tempo         = pos.side_to_move() == Them ? 2 : 1;
  const Bitboard occupied = pos.occupied_squares();
  const Bitboard theirs   = pos.pieces_of_color(Them);

  // Squares next to the king attacked by Them and defended only by the king.
  const Bitboard undefended =
      ei.attacks[Them][0] & ei.attacks[Us][KING] &
      ~(ei.attacks[Us][PAWN] | ei.attacks[Us][KNIGHT] | ei.attacks[Us][BISHOP] |
        ei.attacks[Us][ROOK] | ei.attacks[Us][QUEEN]);

  int attackUnits = std::min(25, (ei.kingAttackerCount[Them] * ei.kingAttackerWeight[Them]) / 2) +
                    3 * (ei.kingAdjacentHits[Them] + count_max15<HasPopCnt>(undefended)) +
                    InitKingDanger[relative_square(Us, ksq)] - mg_value(shelter) / 32;

  // Contact checks by a queen or rook that another piece supports, so the king cannot
  // take the checker.
  Bitboard b = undefended & ei.attacks[Them][QUEEN] & ~theirs;
  if (b) {
    b &= ei.attacks[Them][PAWN] | ei.attacks[Them][KNIGHT] | ei.attacks[Them][BISHOP] |
         ei.attacks[Them][ROOK];
    if (b) attackUnits += 6 * count_max15<HasPopCnt>(b) * tempo;
  }

  b = undefended & ei.attacks[Them][ROOK] & ~theirs & RookPseudoAttacks[ksq];
  if (b) {
    b &= ei.attacks[Them][PAWN] | ei.attacks[Them][KNIGHT] | ei.attacks[Them][BISHOP] |
         ei.attacks[Them][QUEEN];
    if (b) attackUnits += 4 * count_max15<HasPopCnt>(b) * tempo;
  }

  // Safe squares from which a queen of Them could next hit an undefended square next to
  // the king that it does not hit yet.
  const Bitboard safe = ~(theirs | ei.attacks[Us][0]);
  b                   = undefended & ~theirs & ~ei.attacks[Them][QUEEN];
  while (b) {
    const Square x = pop_first_square(b);
    attackUnits +=
        count_exact<HasPopCnt>(queen_attacks_bb(x, occupied) & safe & ei.attacks[Them][QUEEN]) *
        tempo;
  }

  // Safe checks from a distance.
  const Bitboard rookChecks   = rook_attacks_bb(ksq, occupied) & safe;
  const Bitboard bishopChecks = bishop_attacks_bb(ksq, occupied) & safe;
  attackUnits +=
      3 * count_exact<HasPopCnt>((rookChecks | bishopChecks) & ei.attacks[Them][QUEEN]);
  attackUnits += 2 * count_max15<HasPopCnt>(rookChecks & ei.attacks[Them][ROOK]);
  attackUnits += count_max15<HasPopCnt>(bishopChecks & ei.attacks[Them][BISHOP]);
  attackUnits += count_max15<HasPopCnt>(StepAttacksBB[WN][ksq] & safe & ei.attacks[Them][KNIGHT]);

  attackUnits = std::min(99, std::max(0, attackUnits));

  margins[Us] = mg_value(KingDangerTable[Us][attackUnits]);
  return KingDangerTable[Us][attackUnits];
}

// Shelter of Us's king, minus the danger from Them's attack on it. margins[Us] receives the
// danger, an allowance for the search's pruning where the static value is least reliable.
template<Color Us, bool HasPopCnt>
FORCE_INLINE Score score_king(const Position& pos, EvalInfo& ei, Value margins[]) {
  constexpr Color Them = Us == WHITE ? BLACK : WHITE;

  const Score shelter = ei.pawnEntry->king_shelter<Us>(pos, pos.king_square(Us));

  // One attacker alone, or attackers that do not touch the squares next to the king, are
  // not dangerous.
  if (ei.kingAttackerCount[Them] >= 2 && ei.kingAdjacentHits[Them])
    return shelter - king_danger<Us, HasPopCnt>(pos, ei, shelter, margins);
  return shelter;
}

// Enemy pieces that no enemy pawn defends and that Us attacks: each kind of attacker earns
// its bonus once per kind of victim.
template<Color Us> Score score_threats(const Position& pos, const EvalInfo& ei) {
  constexpr Color Them = Us == WHITE ? BLACK : WHITE;

  const Bitboard weak = pos.pieces_of_color(Them) & ~ei.attacks[Them][PAWN] & ei.attacks[Us][0];
  if (!weak) return SCORE_ZERO;

  Score bonus = SCORE_ZERO;
  for (PieceType attacker = KNIGHT; attacker <= QUEEN; attacker++) {
    const Bitboard b = ei.attacks[Us][attacker] & weak;
    if (b)
      for (PieceType victim = PAWN; victim <= QUEEN; victim++)
        if (b & pos.pieces(victim)) bonus += ThreatBonus[attacker][victim];
  }
  return bonus;
}

// Safe squares in Us's central zone; those up to three ranks behind an own pawn count twice.
template<Color Us, bool HasPopCnt> int score_space(const Position& pos, const EvalInfo& ei) {
  constexpr Color Them = Us == WHITE ? BLACK : WHITE;

  const Bitboard safe = SpaceMask[Us] & ~pos.pieces(PAWN, Us) & ~ei.attacks[Them][PAWN] &
                        (ei.attacks[Us][0] | ~ei.attacks[Them][0]);

  Bitboard behind = pos.pieces(PAWN, Us);
  behind |= Us == WHITE ? behind >> 8 : behind << 8;
  behind |= Us == WHITE ? behind >> 16 : behind << 16;

  return count_max15<HasPopCnt>(safe) + count_max15<HasPopCnt>(behind & safe);
}

// Passed pawns by rank, king proximity to the square in front, the safety of the way to
// promotion, support by neighbours, and the rook pawn's dependence on what the enemy has.
template<Color Us> Score evaluate_passed_pawns(const Position& pos, const EvalInfo& ei) {
  constexpr Color Them = Us == WHITE ? BLACK : WHITE;
  const Square push    = pawn_push(Us);

  Bitboard b = ei.pawnEntry->passed_pawns(Us);
  if (!b) return SCORE_ZERO;

  const bool multi = more_than_one(b);
  Score total      = SCORE_ZERO;

  do {
    const Square s = pop_first_square(b);
    const int r    = relative_rank(Us, s);
    const int f    = r - 1 > 0 ? r - 1 : 1;
    const int tr   = f * (f - 1);

    int mg = 20 * tr;
    int eg = 10 + 10 * (f + tr + (multi ? f : 0));

    if (tr) {
      const Square blockSq = s + push;

      eg += 5 * tr * square_distance(pos.king_square(Them), blockSq);
      eg -= 3 * tr * square_distance(pos.king_square(Us), blockSq);
      if (relative_rank(Us, blockSq) != RANK_8)
        eg -= tr * square_distance(pos.king_square(Us), blockSq + push);

      if (pos.square_is_empty(blockSq)) {
        const Bitboard path     = SquaresInFrontMask[Us][s];
        const Bitboard defended = path & ei.attacks[Us][0];

        // A major piece behind the pawn on its file controls the whole path (x-ray).
        const Bitboard behind = SquaresInFrontMask[Them][s] & pos.pieces(ROOK, QUEEN, Them);
        const Bitboard unsafe = behind && (rook_attacks_bb(s, pos.occupied_squares()) & behind)
                                    ? path
                                    : path & (ei.attacks[Them][0] | pos.pieces_of_color(Them));

        if (!unsafe)
          eg += tr * (defended == path ? 17 : 15);
        else
          eg += tr * ((unsafe & ~defended) ? 8 : 13);

        if (!(path & pos.pieces_of_color(Us))) eg += tr;
      }
    }

    // Support by a neighbouring pawn beside it or one rank behind.
    const Bitboard support = pos.pieces(PAWN, Us) & NeighboringFilesBB[square_file(s)] &
                             (RankBB[square_rank(s)] | RankBB[square_rank(s - push)]);
    if (support) {
      eg += 16 * f;
      if (multi && (support & ei.pawnEntry->passed_pawns(Us))) eg += 8 * f;
    }

    // A rook pawn: easy against a knight or nothing, hard against a rook or queen.
    if (square_file(s) == FILE_A || square_file(s) == FILE_H) {
      if (pos.non_pawn_material(Them) <= KnightValueMidgame)
        eg += eg / 4;
      else if (pos.pieces(ROOK, QUEEN, Them))
        eg -= eg / 4;
    }

    total += make_score(mg, eg);
  } while (b);

  return weight_score(total, Weights[WEIGHT_PASSED_PAWNS]);
}

int plies_to_promote(const Position& pos, Color c, Square s) {
  const Square queenSq = relative_square(c, make_square(square_file(s), RANK_8));
  return 2 * (rank_distance(s, queenSq) - (relative_rank(c, s) == RANK_2)) -
         (pos.side_to_move() == c);
}

// With pieces off on at least one side: a passed pawn that the enemy king cannot catch and
// that the enemy cannot outrun with a pawn of its own, even after sacrificing pawns to
// create one.
template<bool HasPopCnt> Score evaluate_unstoppable_pawns(const Position& pos, const EvalInfo& ei) {
  int pliesToQueen[2] = {256, 256};

  for (Color c = WHITE; c <= BLACK; c++) {
    const Color them = opposite_color(c);
    if (pos.non_pawn_material(them)) continue;

    Bitboard b = ei.pawnEntry->passed_pawns(c);
    while (b) {
      const Square s       = pop_first_square(b);
      const Square queenSq = relative_square(c, make_square(square_file(s), RANK_8));
      const Bitboard path  = SquaresInFrontMask[c][s];

      int moves = rank_distance(s, queenSq) - (relative_rank(c, s) == RANK_2);
      const int oppMoves =
          square_distance(pos.king_square(them), queenSq) - (pos.side_to_move() != c);
      const bool pathDefended = (ei.attacks[c][0] & path) == path;

      if (moves >= oppMoves && !pathDefended) continue;

      // Own pieces in the way must step aside first.
      moves += count_max15<HasPopCnt>(path & pos.pieces_of_color(c));
      if (moves >= oppMoves && !pathDefended) continue;

      pliesToQueen[c] = std::min(pliesToQueen[c], 2 * moves - (pos.side_to_move() == c));
    }
  }

  // A lead of fewer than three plies can be answered by the loser's own promotion.
  if (std::abs(pliesToQueen[WHITE] - pliesToQueen[BLACK]) < 3) return SCORE_ZERO;

  const Color winner    = pliesToQueen[WHITE] < pliesToQueen[BLACK] ? WHITE : BLACK;
  const Color loser     = opposite_color(winner);
  const int winnerPlies = pliesToQueen[winner];

  // The loser's pawns that could still queen in time: the frontmost on each file.
  Bitboard candidates = pos.pieces(PAWN, loser);
  for (Bitboard b = candidates; b;) {
    const Square s = pop_first_square(b);
    if (winnerPlies + 3 <= plies_to_promote(pos, loser, s) ||
        (SquaresInFrontMask[loser][s] & pos.pieces(PAWN, loser)))
      clear_bit(candidates, s);
  }

  // One of them is already passed: the race is open.
  if (candidates & ei.pawnEntry->passed_pawns(loser)) return SCORE_ZERO;

  // Could a candidate become passed by sacrificing its neighbours, before the winner queens
  // and before the loser's king must come to help?
  for (Bitboard b = candidates; b;) {
    const Square s  = pop_first_square(b);
    const int plies = plies_to_promote(pos, loser, s);

    const Bitboard supporters = candidates & NeighboringFilesBB[square_file(s)];
    const bool opposed        = SquaresInFrontMask[loser][s] & pos.pieces(PAWN, winner);
    Bitboard blockers         = PassedPawnMask[loser][s] & pos.pieces(PAWN, winner);

    int sacPlies = 0, blockerCount = 0, minKingDist = 256, kingPlies = 256;
    while (blockers) {
      const Square blockSq = pop_first_square(blockers);
      int m                = 256;

      if (!opposed) {
        Bitboard x = supporters & InFrontBB[winner][square_rank(blockSq + pawn_push(winner))];
        while (x) m = std::min(m, square_distance(blockSq, pop_first_square(x)) - 2);
      }

      Bitboard x = AttackSpanMask[winner][blockSq] & candidates & ClearMaskBB[s];
      while (x) m = std::min(m, square_distance(blockSq, pop_first_square(x)) - 2);

      if (m <= 0) continue; // this blocker can be removed at once

      sacPlies += 2 * m;
      blockerCount++;
      minKingDist = std::min(minKingDist, square_distance(pos.king_square(loser), blockSq));
      kingPlies   = 2 * (minKingDist + blockerCount);
    }

    if (winnerPlies + 3 > plies + sacPlies) return SCORE_ZERO;
    if (winnerPlies + 3 > plies + kingPlies) return SCORE_ZERO;
  }

  const int v = 1280 - 32 * winnerPlies;
  return winner == WHITE ? make_score(0, v) : make_score(0, -v);
}

// A static value never reads as a mate: a board full of promoted queens adds up (the
// bare-king endgame's material plus its known-win bonus, or the general terms) past
// VALUE_MATE_IN_PLY_MAX, where the search and the reports would take it for one.
inline Value clamp_static_value(Value v) {
  return std::max(Value(VALUE_MATED_IN_PLY_MAX + 1),
                  std::min(v, Value(VALUE_MATE_IN_PLY_MAX - 1)));
}

template<bool HasPopCnt, bool Trace> Value do_evaluate(const Position& pos, Value& margin) {
  EvalInfo ei;
  Value margins[2]  = {VALUE_ZERO, VALUE_ZERO};
  Score mobility[2] = {SCORE_ZERO, SCORE_ZERO};

  Score bonus = pos.value();

  MaterialInfo* mi = material_table(pos).get_material_info(pos, pos.get_material_key());
  ei.materialEntry = mi;

  // A specialised endgame function knows better than the general terms.
  if (mi->specialized_eval_exists()) {
    margin = VALUE_ZERO;
    return clamp_static_value(mi->evaluate(pos));
  }

  bonus += mi->material_value();

  PawnInfo* pi = pawn_table(pos).get_pawn_info(pos, pos.get_pawn_key());
  ei.pawnEntry = pi;
  bonus += pi->pawns_value();

  init_attack_info<WHITE, HasPopCnt>(pos, ei);
  init_attack_info<BLACK, HasPopCnt>(pos, ei);

  const Score placementW = score_pieces<WHITE, HasPopCnt, Trace>(pos, ei, mobility[WHITE]);
  const Score placementB = score_pieces<BLACK, HasPopCnt, Trace>(pos, ei, mobility[BLACK]);
  bonus += placementW - placementB;

  bonus += weight_score(mobility[WHITE] - mobility[BLACK], Weights[WEIGHT_MOBILITY]);

  const Score kingW = score_king<WHITE, HasPopCnt>(pos, ei, margins);
  const Score kingB = score_king<BLACK, HasPopCnt>(pos, ei, margins);
  bonus += kingW - kingB;

  const Score threatsW = score_threats<WHITE>(pos, ei);
  const Score threatsB = score_threats<BLACK>(pos, ei);
  bonus += threatsW - threatsB;

  // Tested here: most positions have no passed pawn, and then the call costs more than the
  // test.
  const Score passedW =
      pi->passed_pawns(WHITE) ? evaluate_passed_pawns<WHITE>(pos, ei) : SCORE_ZERO;
  const Score passedB =
      pi->passed_pawns(BLACK) ? evaluate_passed_pawns<BLACK>(pos, ei) : SCORE_ZERO;
  bonus += passedW - passedB;

  Score unstoppable = SCORE_ZERO;
  if (!pos.non_pawn_material(WHITE) || !pos.non_pawn_material(BLACK)) {
    unstoppable = evaluate_unstoppable_pawns<HasPopCnt>(pos, ei);
    bonus += unstoppable;
  }

  int spaceW = 0, spaceB = 0;
  if (mi->space_weight()) {
    spaceW = score_space<WHITE, HasPopCnt>(pos, ei);
    spaceB = score_space<BLACK, HasPopCnt>(pos, ei);
    bonus +=
        weight_score(make_score(mi->space_weight() * (spaceW - spaceB), 0), Weights[WEIGHT_SPACE]);
  }

  // The side ahead in the endgame half decides which scale factor applies.
  ScaleFactor sf =
      eg_value(bonus) > 0 ? mi->scale_factor(pos, WHITE) : mi->scale_factor(pos, BLACK);
  const Phase phase = mi->game_phase();

  // Opposite-coloured bishops are drawish, the more so with nothing else left.
  if (phase < PHASE_MIDGAME && pos.piece_count(WHITE, BISHOP) == 1 &&
      pos.piece_count(BLACK, BISHOP) == 1 && sf == SCALE_FACTOR_NORMAL &&
      opposite_color_squares(pos.piece_list(WHITE, BISHOP, 0), pos.piece_list(BLACK, BISHOP, 0))) {
    if (pos.non_pawn_material(WHITE) == BishopValueMidgame &&
        pos.non_pawn_material(BLACK) == BishopValueMidgame)
      sf = ScaleFactor(pos.piece_count(WHITE, PAWN) + pos.piece_count(BLACK, PAWN) == 1 ? 8 : 32);
    else
      sf = ScaleFactor(50);
  }

  // Blend the halves by phase, scaling the endgame half; round to a multiple of 8 so that
  // tiny differences do not change the search's decisions.
  const int eg = eg_value(bonus) * int(sf) / SCALE_FACTOR_NORMAL;
  int v        = (mg_value(bonus) * int(phase) + eg * (PHASE_MIDGAME - phase)) / PHASE_MIDGAME;
  v            = clamp_static_value(Value((v + 4) & ~7));

  if constexpr (Trace) {
    TracedScores[WHITE][PST]       = pos.value();
    TracedScores[WHITE][IMBALANCE] = mi->material_value();
    TracedScores[WHITE][PAWN]      = pi->pawns_value();
    for (Color c = WHITE; c <= BLACK; c++)
      TracedScores[c][MOBILITY] = weight_score(mobility[c], Weights[WEIGHT_MOBILITY]);
    TracedScores[WHITE][KING]        = kingW;
    TracedScores[BLACK][KING]        = kingB;
    TracedScores[WHITE][THREATS]     = threatsW;
    TracedScores[BLACK][THREATS]     = threatsB;
    TracedScores[WHITE][PASSED]      = passedW;
    TracedScores[BLACK][PASSED]      = passedB;
    TracedScores[WHITE][UNSTOPPABLE] = unstoppable;
    TracedScores[WHITE][SPACE] =
        weight_score(make_score(mi->space_weight() * spaceW, 0), Weights[WEIGHT_SPACE]);
    TracedScores[BLACK][SPACE] =
        weight_score(make_score(mi->space_weight() * spaceB, 0), Weights[WEIGHT_SPACE]);
    TracedScores[WHITE][TOTAL] = bonus;

    TraceStream << "\nUncertainty margin: White: " << to_cp(margins[WHITE])
                << ", Black: " << to_cp(margins[BLACK]) << "\nScaling: " << std::noshowpos
                << std::setw(6) << 100.0 * phase / 128.0 << "% MG, " << std::setw(6)
                << 100.0 * (1.0 - phase / 128.0) << "% * " << std::setw(6) << 100.0 * sf / 64.0
                << "% EG.\n"
                << "Total evaluation: " << to_cp(Value(v));
  }

  margin = margins[pos.side_to_move()];
  return pos.side_to_move() == WHITE ? Value(v) : Value(-v);
}

void trace_row(const char* label, int term) {
  const Score w = TracedScores[WHITE][term], b = TracedScores[BLACK][term];

  switch (term) {
  case PST:
  case IMBALANCE:
  case PAWN:
  case UNSTOPPABLE:
  case TOTAL:
    TraceStream << std::setw(20) << label << " |   ---   --- |   ---   --- | " << std::setw(6)
                << to_cp(mg_value(w)) << " " << std::setw(6) << to_cp(eg_value(w)) << " \n";
    break;
  default:
    TraceStream << std::setw(20) << label << " | " << std::noshowpos << std::setw(5)
                << to_cp(mg_value(w)) << " " << std::setw(5) << to_cp(eg_value(w)) << " | "
                << std::setw(5) << to_cp(mg_value(b)) << " " << std::setw(5) << to_cp(eg_value(b))
                << " | " << std::showpos << std::setw(6) << to_cp(mg_value(w - b)) << " "
                << std::setw(6) << to_cp(eg_value(w - b)) << " \n";
  }
}

// King danger curve before weighting: quadratic, limited to 30 per step and to 1280.
void build_king_danger_table() {
  int t[100];
  for (int i = 0; i < 100; i++) {
    t[i] = int(0.4 * i * i);
    if (i > 0) t[i] = std::min(t[i], t[i - 1] + 30);
    t[i] = std::min(t[i], 1280);
  }
  for (Color c = WHITE; c <= BLACK; c++)
    for (int i = 0; i < 100; i++)
      KingDangerTable[c][i] = make_score(mg_value(Weights[WEIGHT_KING_OWN + c]) * t[i] / 256, 0);
}

// A user weight in percent for each half, applied to the tuned weight.
Score user_weight(int mgPercent, int egPercent, Score internal) {
  return weight_score(make_score(mgPercent * 256 / 100, egPercent * 256 / 100), internal);
}

} // namespace

Value evaluate(const Position& pos, Value& margin) {
  return CpuHasPOPCNT ? do_evaluate<true, false>(pos, margin)
                      : do_evaluate<false, false>(pos, margin);
}

Value evaluate_with_popcount(const Position& pos, Value& margin, bool hardware) {
  return hardware ? do_evaluate<true, false>(pos, margin) : do_evaluate<false, false>(pos, margin);
}

void set_evaluation_weights(const EvaluationWeights& w, Color us) {
  Weights[WEIGHT_MOBILITY] =
      user_weight(w.mobilityMg, w.mobilityEg, WeightsInternal[WEIGHT_MOBILITY]);
  Weights[WEIGHT_PASSED_PAWNS] =
      user_weight(w.passedPawnsMg, w.passedPawnsEg, WeightsInternal[WEIGHT_PASSED_PAWNS]);
  Weights[WEIGHT_SPACE] = user_weight(w.space, w.space, WeightsInternal[WEIGHT_SPACE]);

  // Slot 3 weights the white king's danger, slot 4 the black king's: our own king follows
  // the cowardice, the opponent's the aggressiveness.
  const Score own = user_weight(w.cowardice, w.cowardice, WeightsInternal[WEIGHT_KING_OWN]);
  const Score enemy =
      user_weight(w.aggressiveness, w.aggressiveness, WeightsInternal[WEIGHT_KING_ENEMY]);
  Weights[us == WHITE ? WEIGHT_KING_OWN : WEIGHT_KING_ENEMY] = own;
  Weights[us == WHITE ? WEIGHT_KING_ENEMY : WEIGHT_KING_OWN] = enemy;

  // When analysing, neither side is ours: treat both kings alike.
  if (w.analyseMode)
    Weights[WEIGHT_KING_OWN] = Weights[WEIGHT_KING_ENEMY] =
        (Weights[WEIGHT_KING_OWN] + Weights[WEIGHT_KING_ENEMY]) / 2;

  build_king_danger_table();
}

std::string trace_evaluate(const Position& pos) {
  TraceStream.str("");
  TraceStream.clear();
  TraceStream << std::showpoint << std::showpos << std::fixed << std::setprecision(2);
  for (Color c = WHITE; c <= BLACK; c++)
    for (int i = 0; i < TERM_NB; i++) TracedScores[c][i] = SCORE_ZERO;

  Value margin;
  if (CpuHasPOPCNT)
    do_evaluate<true, true>(pos, margin);
  else
    do_evaluate<false, true>(pos, margin);

  const std::string totals = TraceStream.str();
  TraceStream.str("");

  TraceStream << std::setw(21) << "Eval term "
              << "|    White    |    Black    |     Total     \n"
              << "                     |   MG    EG  |   MG    EG  |   MG     EG   \n"
              << "---------------------+-------------+-------------+---------------\n";

  trace_row("Material, PST, Tempo", PST);
  trace_row("Material imbalance", IMBALANCE);
  trace_row("Pawns", PAWN);
  trace_row("Knights", KNIGHT);
  trace_row("Bishops", BISHOP);
  trace_row("Rooks", ROOK);
  trace_row("Queens", QUEEN);
  trace_row("Mobility", MOBILITY);
  trace_row("King safety", KING);
  trace_row("Threats", THREATS);
  trace_row("Passed pawns", PASSED);
  trace_row("Unstoppable pawns", UNSTOPPABLE);
  trace_row("Space", SPACE);
  TraceStream << "---------------------+-------------+-------------+---------------\n";
  trace_row("Total", TOTAL);

  TraceStream << totals;
  return TraceStream.str();
}

Score traced_score(Color c, int term) { return TracedScores[c][term]; }

void set_thread_caches(int threadID, MaterialInfoTable* materialTable, PawnInfoTable* pawnTable) {
  Caches[threadID] = {materialTable, pawnTable};
}
