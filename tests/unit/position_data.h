// position_data.h: the reference positions of tests/data/random-positions.jsonl (FEN, legal
// moves and their SAN, check state, perft 3), read with a small extractor that knows the file's
// fixed layout: one object per line, strings without escapes.
#ifndef POSITION_DATA_H_INCLUDED
#define POSITION_DATA_H_INCLUDED

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bitboard.h"
#include "position.h"

struct ReferencePosition {
  std::string id, fen;
  bool chess960 = false, inCheck = false;
  int checkers = 0;
  long long perft3 = 0;
  std::vector<std::string> moves, san;
};

namespace position_data {

inline std::string field(const std::string& line, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  size_t p = line.find(key);
  if (p == std::string::npos)
    return "";
  p += key.size();
  if (line[p] == '"')
    return line.substr(p + 1, line.find('"', p + 1) - p - 1);
  size_t e = line.find_first_of(",}", p);
  if (line[p] == '[')
    e = line.find(']', p) + 1;
  return line.substr(p, e - p);
}

inline std::vector<std::string> string_list(const std::string& arr) {
  std::vector<std::string> out;
  for (size_t p = arr.find('"'); p != std::string::npos; p = arr.find('"', p + 1)) {
    size_t e = arr.find('"', p + 1);
    out.push_back(arr.substr(p + 1, e - p - 1));
    p = e;
  }
  return out;
}

} // namespace position_data

inline const std::vector<ReferencePosition>& reference_positions() {
  static std::vector<ReferencePosition> all;
  if (all.empty()) {
    std::ifstream in("tests/data/random-positions.jsonl");
    std::string line;
    while (std::getline(in, line)) {
      ReferencePosition r;
      r.id = position_data::field(line, "id");
      r.fen = position_data::field(line, "fen");
      r.chess960 = position_data::field(line, "chess960") == "true";
      r.inCheck = position_data::field(line, "in_check") == "true";
      r.checkers = std::atoi(position_data::field(line, "checkers").c_str());
      r.perft3 = std::atoll(position_data::field(line, "perft3").c_str());
      r.moves = position_data::string_list(position_data::field(line, "moves"));
      r.san = position_data::string_list(position_data::field(line, "san"));
      all.push_back(r);
    }
  }
  return all;
}

// The FEN without its two counters, as to_fen writes it.
inline std::string fen_without_counters(const std::string& fen) {
  size_t p = fen.size();
  for (int i = 0; i < 2 && p != std::string::npos; i++)
    p = fen.rfind(' ', p - 1);
  return fen.substr(0, p);
}

#endif // POSITION_DATA_H_INCLUDED
