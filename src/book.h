// book.h: the reader of opening books in the Polyglot format. A book is a file of 16-byte
// big-endian entries (position key, move code, weight, learning data) sorted by key; the
// search asks it for a move before it starts thinking.
#ifndef BOOK_H_INCLUDED
#define BOOK_H_INCLUDED

#include <cstdint>
#include <fstream>
#include <string>

#include "rkiss.h"
#include "types.h"

class Position;

struct BookEntry {
  uint64_t key;
  uint16_t move;
  uint16_t count;
  uint32_t learn;
};

class Book {
public:
  // The random choice starts at a point that depends on the clock, so games differ
  // between runs.
  Book();
  // The same, but skipping a given number of draws: a repeatable sequence for tests.
  explicit Book(int skippedDraws);
  ~Book();

  // Closes any open book, then opens the named file. A file that cannot be opened or read
  // (missing, no permission, a directory) leaves no book and an empty file_name(), so the
  // caller tries again next time.
  void open(const std::string& name);
  void close();
  const std::string& file_name() const { return fileName; }
  int entries() const { return size; }

  // A legal move of pos chosen from the book: the heaviest entry with findBest, else a
  // random entry with a chance proportional to its weight. MOVE_NONE when the book has no
  // usable entry for pos.
  Move get_move(const Position& pos, bool findBest);

  // Entry idx of the open file, false when the file has fewer entries than measured at
  // open (it shrank meanwhile). An I/O error is fatal.
  bool read_entry(int idx, BookEntry& e);

  // The Polyglot key of pos.
  static Key book_key(const Position& pos);

private:
  // The move code of the entry chosen for key, 0 when none; false if the file has shrunk.
  bool choose_entry(Key key, bool findBest, uint16_t& code);

  std::ifstream file;
  std::string fileName;
  int size;
  RKISS rk;
};

#endif // BOOK_H_INCLUDED
