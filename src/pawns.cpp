// pawns.cpp: pawn structure evaluation (doubled, isolated, backward, chained and candidate
// pawns), pawn attacks, passed pawns and the king shelter, cached per pawn configuration.
#include "pawns.h"

#include <cstdlib>

#include "bitboard.h"
#include "position.h"

namespace {

#define S(mg, eg) make_score(mg, eg)

// Indexed by [opposed][file]; doubled pawns cost the same whether opposed or not.
constexpr Score DoubledPawnPenalty[2][8] = {
    {S(13, 43), S(20, 48), S(23, 48), S(23, 48), S(23, 48), S(23, 48), S(20, 48), S(13, 43)},
    {S(13, 43), S(20, 48), S(23, 48), S(23, 48), S(23, 48), S(23, 48), S(20, 48), S(13, 43)}};

constexpr Score IsolatedPawnPenalty[2][8] = {
    {S(37, 45), S(54, 52), S(60, 52), S(60, 52), S(60, 52), S(60, 52), S(54, 52), S(37, 45)},
    {S(25, 30), S(36, 35), S(40, 35), S(40, 35), S(40, 35), S(40, 35), S(36, 35), S(25, 30)}};

constexpr Score BackwardPawnPenalty[2][8] = {
    {S(30, 42), S(43, 46), S(49, 46), S(49, 46), S(49, 46), S(49, 46), S(43, 46), S(30, 42)},
    {S(20, 28), S(29, 31), S(33, 31), S(33, 31), S(33, 31), S(33, 31), S(29, 31), S(20, 28)}};

constexpr Score ChainBonus[8] = {S(11, -1), S(13, -1), S(13, -1), S(14, -1),
                                 S(14, -1), S(13, -1), S(13, -1), S(11, -1)};

// By relative rank; a candidate on the seventh is already passed or blocked.
constexpr Score CandidateBonus[8] = {S(0, 0),   S(6, 13),   S(6, 13), S(14, 29),
                                     S(34, 68), S(83, 166), S(0, 0),  S(0, 0)};

constexpr Score PawnStructureWeight = S(233, 201);

#undef S

} // namespace

PawnInfo* PawnInfoTable::get_pawn_info(const Position& pos) const {
  const Key key = pos.get_pawn_key();
  PawnInfo* pi  = probe(key);
  if (pi->key == key) return pi;

  pi->key            = key;
  pi->passers[WHITE] = pi->passers[BLACK] = 0;
  pi->shelterKingSquare[WHITE] = pi->shelterKingSquare[BLACK] = SQ_NONE;
  pi->shelterScore[WHITE] = pi->shelterScore[BLACK] = SCORE_ZERO;
  pi->pawnlessFiles[WHITE] = pi->pawnlessFiles[BLACK] = 0xFF;

  const Bitboard wp = pos.pieces(PAWN, WHITE), bp = pos.pieces(PAWN, BLACK);
  pi->pawnAttacks[WHITE] =
      ((wp << 9) & 0xFEFEFEFEFEFEFE00ULL) | ((wp << 7) & 0x7F7F7F7F7F7F7F00ULL);
  pi->pawnAttacks[BLACK] =
      ((bp >> 7) & 0x00FEFEFEFEFEFEFEULL) | ((bp >> 9) & 0x007F7F7F7F7F7F7FULL);

  const Score sw = evaluate_pawns<WHITE>(pos, wp, bp, pi);
  const Score sb = evaluate_pawns<BLACK>(pos, bp, wp, pi);
  pi->value      = weight_score(sw - sb, PawnStructureWeight);
  return pi;
}

template<Color Us>
Score PawnInfoTable::evaluate_pawns(const Position& pos, Bitboard ourPawns, Bitboard theirPawns,
                                    PawnInfo* pi) const {
  constexpr Color Them = Us == WHITE ? BLACK : WHITE;
  constexpr int Push   = Us == WHITE ? DELTA_N : DELTA_S;

  Score value = SCORE_ZERO;
  for (const Square* pl = pos.piece_list_begin(Us, PAWN); *pl != SQ_NONE; pl++) {
    const Square s = *pl;
    const File f   = square_file(s);
    const Rank r   = square_rank(s);

    pi->pawnlessFiles[Us] &= uint8_t(~(1 << f));

    const bool passed   = !(theirPawns & PassedPawnMask[Us][s]);
    const bool isolated = !(ourPawns & NeighboringFilesBB[f]);
    const bool chain =
        ourPawns & NeighboringFilesBB[f] & (RankBB[r] | RankBB[Us == WHITE ? r - 1 : r + 1]);
    const bool opposed = theirPawns & SquaresInFrontMask[Us][s];
    const bool doubled = ourPawns & SquaresInFrontMask[Us][s];

    // Backward: no friendly pawn can ever defend it, it cannot capture now, and the square
    // where it would first meet a pawn is controlled by an enemy pawn. Its friendly
    // neighbours all stand ahead of it, so the walk forward stops (b empties only on a
    // board no legal game reaches).
    bool backward = false;
    if (!(passed | isolated | chain) && !(ourPawns & AttackSpanMask[Them][s]) &&
        !(pos.pawn_attacks_from(s, Us) & theirPawns)) {
      Bitboard b = pos.pawn_attacks_from(s, Us);
      while (b && !(b & (ourPawns | theirPawns))) b = Us == WHITE ? b << 8 : b >> 8;
      backward = (b | (Us == WHITE ? b << 8 : b >> 8)) & theirPawns;
    }

    // Candidate: a pawn on a half-open file whose supporters outnumber the pawns that
    // could stop it from becoming passed.
    bool candidate = false;
    if (!(passed | isolated | opposed | backward)) {
      const Bitboard sup = ourPawns & AttackSpanMask[Them][s + Push];
      candidate = sup && popcount_max15(sup) >= popcount_max15(theirPawns & AttackSpanMask[Us][s]);
    }

    if (passed && !doubled) set_bit(pi->passers[Us], s);

    if (isolated) value -= IsolatedPawnPenalty[opposed][f];
    if (doubled) value -= DoubledPawnPenalty[opposed][f];
    if (backward) value -= BackwardPawnPenalty[opposed][f];
    if (chain) value += ChainBonus[f];
    if (candidate) value += CandidateBonus[relative_rank(Us, s)];
  }
  return value;
}

template<Color Us> Score PawnInfo::update_shelter(const Position& pos, Square ksq) {
  int shelter = 0;
  if (relative_rank(Us, ksq) <= RANK_4) {
    const Bitboard pawns = pos.pieces(PAWN, Us) & ThisAndNeighboringFilesBB[square_file(ksq)];
    const Rank r         = square_rank(ksq);
    const int step       = Us == WHITE ? 1 : -1;
    shelter              = 64 * popcount_max15(pawns & RankBB[r + step]) +
              32 * popcount_max15(pawns & RankBB[r + 2 * step]) +
              16 * popcount_max15(pawns & RankBB[r + 3 * step]);
  }
  shelterKingSquare[Us] = uint8_t(ksq);
  shelterScore[Us]      = make_score(shelter, 0);
  return shelterScore[Us];
}

template Score PawnInfo::update_shelter<WHITE>(const Position&, Square);
template Score PawnInfo::update_shelter<BLACK>(const Position&, Square);
