// material.cpp: the material table: game phase, imbalance, space weight, default scale
// factors and the choice of specialised endgame functions for each material configuration.
#include "material.h"

#include <algorithm>

#include "position.h"

namespace {

// Non-pawn material bounds of the phase scale: at or above the upper one the position is
// a pure midgame, at or below the lower one a pure endgame.
constexpr Value MidgameLimit = Value(15581);
constexpr Value EndgameLimit = Value(3998);

// Above this much non-pawn material on the board (two queens, four rooks and two knights'
// worth) the space term is evaluated.
constexpr Value SpaceMaterialLimit = Value(11755);

// Imbalance polynomial, indexed by bishop pair, pawns, knights, bishops, rooks, queens.
constexpr int LinearCoefficients[6] = {1617, -162, -1172, -190, 105, 26};

// clang-format off
constexpr int QuadraticCoefficientsSameColor[6][6] = {
  {   7,   0,   0,   0,   0,   0 },
  {  39,   2,   0,   0,   0,   0 },
  {  35, 271,  -4,   0,   0,   0 },
  {   7,  25,   4,   7,   0,   0 },
  { -27,  -2,  46, 100,  56,   0 },
  {  58,  29,  83, 148,  -3, -25 }
};

constexpr int QuadraticCoefficientsOppositeColor[6][6] = {
  {  41,   0,   0,   0,   0,   0 },
  {  37,  41,   0,   0,   0,   0 },
  {  10,  62,  41,   0,   0,   0 },
  {  57,  64,  39,  41,   0,   0 },
  {  50,  40,  23, -22,  41,   0 },
  { 106, 101,   3, 151, 171,  41 }
};
// clang-format on

// Scale factor of a pawnless side that is not clearly ahead, by its bishop count (max 2).
constexpr int NoPawnsSF[3] = {6, 12, 32};

// Generic endgames, chosen by material patterns rather than exact keys. Shared by every
// thread: they hold nothing but their colours.
Endgame<Value, EG_KXK> EvaluateKXK[]          = {Endgame<Value, EG_KXK>(WHITE),
                                                 Endgame<Value, EG_KXK>(BLACK)};
Endgame<Value, EG_KmmKm> EvaluateKmmKm[]      = {Endgame<Value, EG_KmmKm>(WHITE),
                                                 Endgame<Value, EG_KmmKm>(BLACK)};
Endgame<ScaleFactor, EG_KBPsK> ScaleKBPsK[]   = {Endgame<ScaleFactor, EG_KBPsK>(WHITE),
                                                 Endgame<ScaleFactor, EG_KBPsK>(BLACK)};
Endgame<ScaleFactor, EG_KQKRPs> ScaleKQKRPs[] = {Endgame<ScaleFactor, EG_KQKRPs>(WHITE),
                                                 Endgame<ScaleFactor, EG_KQKRPs>(BLACK)};
Endgame<ScaleFactor, EG_KPsK> ScaleKPsK[]     = {Endgame<ScaleFactor, EG_KPsK>(WHITE),
                                                 Endgame<ScaleFactor, EG_KPsK>(BLACK)};
Endgame<ScaleFactor, EG_KPKP> ScaleKPKP[]     = {Endgame<ScaleFactor, EG_KPKP>(WHITE),
                                                 Endgame<ScaleFactor, EG_KPKP>(BLACK)};

// The imbalance polynomial for one side. c and o are the extended piece counts of the side
// and of its opponent.
int imbalance_value(const int c[6], const int o[6]) {
  int value = 0;

  // Redundancy of major pieces: a second rook, or a rook beside a queen, is worth less.
  if (c[4] > 0) value = -554 * (c[4] - 1) - 320 * c[5];

  for (int i = 0; i < 6; i++) {
    if (!c[i]) continue;
    int v = LinearCoefficients[i];
    for (int j = 0; j <= i; j++)
      v += QuadraticCoefficientsSameColor[i][j] * c[j] +
           QuadraticCoefficientsOppositeColor[i][j] * o[j];
    value += c[i] * v;
  }
  return value;
}

} // namespace

Value MaterialInfo::evaluate(const Position& pos) const { return valueFunction->apply(pos); }

ScaleFactor MaterialInfo::apply_scaling_function(const Position& pos, Color c) const {
  const ScaleFactor sf = scaleFunction[c]->apply(pos);
  return sf == SCALE_FACTOR_NONE ? ScaleFactor(scaleFactor[c]) : sf;
}

MaterialInfoTable::~MaterialInfoTable() { delete funcs; }

void MaterialInfoTable::init() {
  SimpleHash<MaterialInfo, 8192>::init();
  if (!funcs) funcs = new Endgames();
}

Phase MaterialInfoTable::game_phase(Value npmWhite, Value npmBlack) {
  const int npm = npmWhite + npmBlack;
  if (npm >= MidgameLimit) return PHASE_MIDGAME;
  if (npm <= EndgameLimit) return PHASE_ENDGAME;
  return Phase((npm - EndgameLimit) * PHASE_MIDGAME / (MidgameLimit - EndgameLimit));
}

MaterialInfo* MaterialInfoTable::get_material_info(const Position& pos) const {
  const Key key    = pos.get_material_key();
  MaterialInfo* mi = probe(key);
  if (mi->key == key) return mi;

  mi->imbalance            = 0;
  mi->valueFunction        = nullptr;
  mi->scaleFunction[WHITE] = mi->scaleFunction[BLACK] = nullptr;
  mi->spaceFactor                                     = 0;
  mi->key                                             = key;
  mi->scaleFactor[WHITE] = mi->scaleFactor[BLACK] = SCALE_FACTOR_NORMAL;

  const Value npmW = pos.non_pawn_material(WHITE), npmB = pos.non_pawn_material(BLACK);
  mi->phase = game_phase(npmW, npmB);

  // Exact material known to the registry replaces the whole evaluation.
  if ((mi->valueFunction = funcs->find_value_function(key)) != nullptr) return mi;

  // Enough material against a bare king.
  if (npmB == 0 && !pos.piece_count(BLACK, PAWN) && npmW >= RookValueMidgame) {
    mi->valueFunction = &EvaluateKXK[WHITE];
    return mi;
  }
  if (npmW == 0 && !pos.piece_count(WHITE, PAWN) && npmB >= RookValueMidgame) {
    mi->valueFunction = &EvaluateKXK[BLACK];
    return mi;
  }

  // Only minor pieces, at most two a side: no side can force anything.
  if (!pos.pieces(PAWN) && !pos.pieces(ROOK) && !pos.pieces(QUEEN)) {
    const int minorsW = pos.piece_count(WHITE, KNIGHT) + pos.piece_count(WHITE, BISHOP);
    const int minorsB = pos.piece_count(BLACK, KNIGHT) + pos.piece_count(BLACK, BISHOP);
    if (minorsW <= 2 && minorsB <= 2) {
      mi->valueFunction = &EvaluateKmmKm[WHITE];
      return mi;
    }
  }

  // Exact material with a registered scaling function; the rest of the entry keeps its
  // neutral values.
  if (EndgameBase<ScaleFactor>* sf = funcs->find_scaling_function(key)) {
    mi->scaleFunction[sf->color()] = sf;
    return mi;
  }

  // Generic scaling patterns, possibly one for each side.
  for (Color c = WHITE; c <= BLACK; c++)
    if (pos.non_pawn_material(c) == BishopValueMidgame && pos.piece_count(c, BISHOP) == 1 &&
        pos.piece_count(c, PAWN) >= 1)
      mi->scaleFunction[c] = &ScaleKBPsK[c];

  if (!pos.piece_count(WHITE, PAWN) && npmW == QueenValueMidgame &&
      pos.piece_count(WHITE, QUEEN) == 1 && pos.piece_count(BLACK, ROOK) == 1 &&
      pos.piece_count(BLACK, PAWN) >= 1)
    mi->scaleFunction[WHITE] = &ScaleKQKRPs[WHITE];
  else if (!pos.piece_count(BLACK, PAWN) && npmB == QueenValueMidgame &&
           pos.piece_count(BLACK, QUEEN) == 1 && pos.piece_count(WHITE, ROOK) == 1 &&
           pos.piece_count(WHITE, PAWN) >= 1)
    mi->scaleFunction[BLACK] = &ScaleKQKRPs[BLACK];

  if (npmW + npmB == 0) {
    if (!pos.piece_count(BLACK, PAWN))
      mi->scaleFunction[WHITE] = &ScaleKPsK[WHITE];
    else if (!pos.piece_count(WHITE, PAWN))
      mi->scaleFunction[BLACK] = &ScaleKPsK[BLACK];
    else if (pos.piece_count(WHITE, PAWN) == 1 && pos.piece_count(BLACK, PAWN) == 1) {
      mi->scaleFunction[WHITE] = &ScaleKPKP[WHITE];
      mi->scaleFunction[BLACK] = &ScaleKPKP[BLACK];
    }
  }

  // Without pawns a side that is at most a minor piece ahead rarely wins: its endgame half
  // is scaled down, to nothing when the material is equal or it has less than a rook.
  for (Color c = WHITE; c <= BLACK; c++) {
    const Color them  = opposite_color(c);
    const Value npmUs = pos.non_pawn_material(c), npmThem = pos.non_pawn_material(them);
    if (!pos.piece_count(c, PAWN) && npmUs - npmThem <= BishopValueMidgame)
      mi->scaleFactor[c] = uint8_t(npmUs == npmThem || npmUs < RookValueMidgame
                                       ? 0
                                       : NoPawnsSF[std::min(pos.piece_count(c, BISHOP), 2)]);
  }

  // Space matters while there is a lot of material; more minor pieces make it worth more.
  if (npmW + npmB > SpaceMaterialLimit) {
    const int minors = pos.piece_count(WHITE, KNIGHT) + pos.piece_count(WHITE, BISHOP) +
                       pos.piece_count(BLACK, KNIGHT) + pos.piece_count(BLACK, BISHOP);
    mi->spaceFactor = minors * minors;
  }

  // Imbalance, from piece counts extended by a bishop-pair flag in slot 0.
  int counts[2][6];
  for (Color c = WHITE; c <= BLACK; c++) {
    counts[c][0] = pos.piece_count(c, BISHOP) > 1;
    for (PieceType pt = PAWN; pt <= QUEEN; pt++) counts[c][pt] = pos.piece_count(c, pt);
  }
  mi->imbalance = int16_t((imbalance_value(counts[WHITE], counts[BLACK]) -
                           imbalance_value(counts[BLACK], counts[WHITE])) /
                          16);
  return mi;
}
