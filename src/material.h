// material.h: the per-thread material cache. An entry holds what depends only on the piece
// counts: game phase, imbalance, space weight, default scale factors, and the specialised
// endgame functions chosen for the configuration (the functions live in endgame.cpp).
#ifndef MATERIAL_H_INCLUDED
#define MATERIAL_H_INCLUDED

#include <cstdint>

#include "endgame.h"
#include "simplehash.h"
#include "types.h"

class MaterialInfo {
  friend class MaterialInfoTable;

public:
  Score material_value() const { return make_score(imbalance, imbalance); }
  int space_weight() const { return spaceFactor; }
  Phase game_phase() const { return Phase(phase); }
  bool specialized_eval_exists() const { return valueFunction != nullptr; }
  // Only when specialized_eval_exists(): the endgame's value, side to move's view.
  Value evaluate(const Position& pos) const;
  bool has_scaling_function(Color c) const { return scaleFunction[c] != nullptr; }

  // The scale factor of colour c's endgame half: the scaling function's answer unless it
  // has none (SCALE_FACTOR_NONE), else the stored default.
  ScaleFactor scale_factor(const Position& pos, Color c) const {
    return scaleFunction[c] ? apply_scaling_function(pos, c) : ScaleFactor(scaleFactor[c]);
  }

  Key key;

private:
  ScaleFactor apply_scaling_function(const Position& pos, Color c) const;

  int16_t imbalance;
  uint8_t scaleFactor[2];
  EndgameBase<Value>* valueFunction;
  EndgameBase<ScaleFactor>* scaleFunction[2];
  int spaceFactor;
  int phase;
};

class MaterialInfoTable : public SimpleHash<MaterialInfo, 8192> {
public:
  MaterialInfoTable() = default;
  ~MaterialInfoTable() override;

  // Allocates the entries and builds this table's endgame registry, both on first use.
  void init();
  // The entry for the position's material key, computed on a miss.
  MaterialInfo* get_material_info(const Position& pos) const;
  // The same for a caller that has the material key at hand: a hit is answered inline.
  MaterialInfo* get_material_info(const Position& pos, Key materialKey) const {
    MaterialInfo* mi = probe(materialKey);
    return mi->key == materialKey ? mi : get_material_info(pos);
  }

  // The game phase for the two sides' non-pawn material: 128 (midgame) down to 0.
  static Phase game_phase(Value npmWhite, Value npmBlack);

private:
  Endgames* funcs = nullptr;
};

#endif // MATERIAL_H_INCLUDED
