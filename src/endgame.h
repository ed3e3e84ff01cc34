// endgame.h: specialised endgame knowledge. Value functions replace the whole evaluation
// of a material configuration; scaling functions shrink the endgame half of the general
// evaluation for drawish patterns. The `Endgames` registry maps exact material keys to them;
// each material table owns one registry and the objects are read-only once built.
#ifndef ENDGAME_H_INCLUDED
#define ENDGAME_H_INCLUDED

#include <map>
#include <string>

#include "types.h"

class Position;

// Kinds 0 to 9 return a Value, kinds 10 to 19 a ScaleFactor.
enum EndgameType {
  // Value functions
  EG_KXK = 0,  // enough material against a bare king
  EG_KBNK,     // bishop and knight against king
  EG_KPK,      // pawn against king
  EG_KRKP,     // rook against pawn
  EG_KRKB,     // rook against bishop
  EG_KRKN,     // rook against knight
  EG_KQKR,     // queen against rook
  EG_KBBKN,    // two bishops against knight
  EG_KNNK,     // two knights against king
  EG_KmmKm,    // minor pieces only, at most two per side

  // Scaling functions
  EG_KBPsK = 10,  // bishop and pawns (rook pawns, wrong bishop)
  EG_KQKRPs,      // queen against rook and pawns (fortress)
  EG_KRPKR,       // rook and pawn against rook
  EG_KRPPKRP,     // rook and two pawns against rook and pawn
  EG_KPsK,        // pawns against bare king (rook pawns)
  EG_KBPKB,       // bishop and pawn against bishop
  EG_KBPPKB,      // bishop and two pawns against bishop
  EG_KBPKN,       // bishop and pawn against knight
  EG_KNPK,        // knight and pawn against king
  EG_KPKP         // pawn against pawn
};

// Common interface of both families. T is Value for value functions (the result is from
// the side to move's point of view) and ScaleFactor for scaling functions (0 .. 128, or
// SCALE_FACTOR_NONE when the function has no opinion about the position).
template <typename T>
class EndgameBase {
 public:
  virtual ~EndgameBase() {}
  virtual Color color() const = 0;  // the stronger side
  virtual T apply(const Position& pos) const = 0;
};

// One specialised endgame for a given stronger side, e.g. Endgame<Value, EG_KXK>(WHITE).
// Immutable after construction, so several threads may apply it at once.
template <typename T, EndgameType E>
class Endgame : public EndgameBase<T> {
 public:
  explicit Endgame(Color c) : strongSide(c), weakSide(opposite_color(c)) {}
  Color color() const override { return strongSide; }
  T apply(const Position& pos) const override;

 private:
  Color strongSide, weakSide;
};

// apply() is defined once per kind in endgame.cpp.
template <> Value Endgame<Value, EG_KXK>::apply(const Position&) const;
template <> Value Endgame<Value, EG_KBNK>::apply(const Position&) const;
template <> Value Endgame<Value, EG_KPK>::apply(const Position&) const;
template <> Value Endgame<Value, EG_KRKP>::apply(const Position&) const;
template <> Value Endgame<Value, EG_KRKB>::apply(const Position&) const;
template <> Value Endgame<Value, EG_KRKN>::apply(const Position&) const;
template <> Value Endgame<Value, EG_KQKR>::apply(const Position&) const;
template <> Value Endgame<Value, EG_KBBKN>::apply(const Position&) const;
template <> Value Endgame<Value, EG_KNNK>::apply(const Position&) const;
template <> Value Endgame<Value, EG_KmmKm>::apply(const Position&) const;

template <> ScaleFactor Endgame<ScaleFactor, EG_KBPsK>::apply(const Position&) const;
template <> ScaleFactor Endgame<ScaleFactor, EG_KQKRPs>::apply(const Position&) const;
template <> ScaleFactor Endgame<ScaleFactor, EG_KRPKR>::apply(const Position&) const;
template <> ScaleFactor Endgame<ScaleFactor, EG_KRPPKRP>::apply(const Position&) const;
template <> ScaleFactor Endgame<ScaleFactor, EG_KPsK>::apply(const Position&) const;
template <> ScaleFactor Endgame<ScaleFactor, EG_KBPKB>::apply(const Position&) const;
template <> ScaleFactor Endgame<ScaleFactor, EG_KBPPKB>::apply(const Position&) const;
template <> ScaleFactor Endgame<ScaleFactor, EG_KBPKN>::apply(const Position&) const;
template <> ScaleFactor Endgame<ScaleFactor, EG_KNPK>::apply(const Position&) const;
template <> ScaleFactor Endgame<ScaleFactor, EG_KPKP>::apply(const Position&) const;

// The registry of endgames recognised by their exact material. Both colours of every
// configuration are registered. It owns its objects and deletes them when destroyed.
// Construction sets up positions from FEN, so Position::init must have run.
class Endgames {
 public:
  Endgames();
  ~Endgames();
  Endgames(const Endgames&) = delete;
  Endgames& operator=(const Endgames&) = delete;

  // The object stored under a material key, or null.
  EndgameBase<Value>* find_value_function(Key key) const;
  EndgameBase<ScaleFactor>* find_scaling_function(Key key) const;

  // Material key of a code such as "KBPKN": the stronger side's pieces after the first
  // "K", the weaker side's after the second (piece letters as in FEN).
  static Key mat_key(const std::string& code);

  // The same material with the colours exchanged: "KBPKN" becomes "KNKBP".
  static std::string swap_colors(const std::string& code);

  int value_function_count() const { return int(valueFunctions.size()); }
  int scaling_function_count() const { return int(scaleFunctions.size()); }

 private:
  template <typename T, EndgameType E>
  void register_endgame(const std::string& code);

  std::map<Key, EndgameBase<Value>*> valueFunctions;
  std::map<Key, EndgameBase<ScaleFactor>*> scaleFunctions;
};

#endif // ENDGAME_H_INCLUDED
