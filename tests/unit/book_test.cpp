// book_test.cpp: Polyglot keys, lookup and choice on the reference books, and books that
// are empty, short, unsorted, garbage, shrinking or not files at all.
#include "book.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bitboard.h"
#include "move.h"
#include "movegen.h"
#include "position.h"

namespace {

const char* StartFEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* AfterE4FEN = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
const Key StartKey = 0x463b96181691fc9cULL;
const Key AfterE4Key = 0x823c9b50fd114196ULL;

std::string books(const std::string& name) { return "tests/data/books/" + name; }

std::string uci_or_none(Move m, bool chess960) {
  return m == MOVE_NONE ? "none" : move_to_uci(m, chess960);
}

bool is_legal(const Position& pos, Move m) {
  MoveStack mlist[MAX_MOVES];
  MoveStack* last = generate<MT_LEGAL>(pos, mlist);
  for (MoveStack* cur = mlist; cur != last; cur++)
    if (cur->move == m)
      return true;
  return false;
}

uint16_t code(const char* from, const char* to, int promotion = 0) {
  auto sq = [](const char* s) { return (s[1] - '1') * 8 + (s[0] - 'a'); };
  return uint16_t(sq(to) | (sq(from) << 6) | (promotion << 12));
}

struct Entry {
  uint64_t key;
  uint16_t move, count;
};

// Writes a book of the given entries (in the given order) plus some trailing bytes.
std::string write_book(const std::string& name, const std::vector<Entry>& entries,
                       const std::string& tail = "") {
  const std::string path = ::testing::TempDir() + "varnock_book_" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const Entry& e : entries) {
    unsigned char b[16] = {};
    for (int i = 0; i < 8; i++)
      b[i] = (unsigned char)(e.key >> (56 - 8 * i));
    b[8] = (unsigned char)(e.move >> 8), b[9] = (unsigned char)e.move;
    b[10] = (unsigned char)(e.count >> 8), b[11] = (unsigned char)e.count;
    b[12] = 0xDE, b[13] = 0xAD, b[14] = 0xBE, b[15] = 0xEF;  // learn: read and ignored
    out.write(reinterpret_cast<const char*>(b), 16);
  }
  out << tail;
  return path;
}

TEST(BookKey, PublishedAndReferenceKeys) {
  EXPECT_EQ(Book::book_key(Position(StartFEN, false, 0)), StartKey);
  EXPECT_EQ(Book::book_key(Position(AfterE4FEN, false, 0)), AfterE4Key);

  std::ifstream in("tests/data/polyglot-keys.txt");
  ASSERT_TRUE(in.is_open());
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    const size_t sp = line.find(' ');
    const std::string fen = line.substr(sp + 1);
    const Key expected = std::strtoull(line.substr(0, sp).c_str(), nullptr, 16);
    // Rook-file castling letters mark the Chess960 start positions.
    std::istringstream fields(fen);
    std::string board, side, castling;
    fields >> board >> side >> castling;
    const bool chess960 = castling.find_first_not_of("KQkq-") != std::string::npos;
    Position pos(fen, chess960, 0);
    EXPECT_EQ(Book::book_key(pos), expected) << fen;
    n++;
  }
  EXPECT_EQ(n, 35);
}

// Every query of the reference table: the best answer, and the set of moves the random
// choice returns over many draws (each listed move at least once, no other move).
TEST(Book, ReferenceBooks) {
  std::ifstream in(books("expected.tsv"));
  ASSERT_TRUE(in.is_open());
  std::string line;
  int n = 0;
  Book book(0);
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    std::vector<std::string> f;
    std::istringstream cols(line);
    for (std::string c; std::getline(cols, c, '\t');)
      f.push_back(c);
    ASSERT_EQ(f.size(), 5u) << line;
    const bool chess960 = f[2] == "true";
    Position pos(f[1], chess960, 0);
    if (book.file_name() != books(f[0]))
      book.open(books(f[0]));
    ASSERT_EQ(book.file_name(), books(f[0]));

    const Move best = book.get_move(pos, true);
    EXPECT_EQ(uci_or_none(best, chess960), f[3]) << line;
    if (best != MOVE_NONE) {
      EXPECT_TRUE(is_legal(pos, best)) << line;
    }

    std::map<std::string, int> expected, seen;
    if (f[4] != "none") {
      std::istringstream items(f[4]);
      for (std::string item; items >> item;)
        expected[item.substr(0, item.find(':'))] = 0;
    }
    for (int i = 0; i < 300; i++)
      seen[uci_or_none(book.get_move(pos, false), chess960)]++;
    if (expected.empty())
      EXPECT_EQ(seen, (std::map<std::string, int>{{"none", 300}})) << line;
    else {
      for (const auto& kv : seen)
        EXPECT_TRUE(expected.count(kv.first)) << line << ": drew " << kv.first;
      for (const auto& kv : expected)
        EXPECT_TRUE(seen.count(kv.first)) << line << ": never drew " << kv.first;
    }
    n++;
  }
  EXPECT_EQ(n, 19);
}

TEST(Book, EmptyAndShortFilesHaveNoEntries) {
  for (const char* name : {"empty.bin", "short-10-bytes.bin"}) {
    Book book(0);
    book.open(books(name));
    EXPECT_EQ(book.file_name(), books(name));  // open, so not retried at every search
    EXPECT_EQ(book.entries(), 0);
    EXPECT_EQ(book.get_move(Position(StartFEN, false, 0), true), MOVE_NONE);
    EXPECT_EQ(book.get_move(Position(StartFEN, false, 0), false), MOVE_NONE);
  }
  // Bytes after the last whole entry are ignored.
  Book book(0);
  book.open(write_book("tail", {{StartKey, code("e2", "e4"), 1}}, "0123456789"));
  EXPECT_EQ(book.entries(), 1);
  EXPECT_EQ(uci_or_none(book.get_move(Position(StartFEN, false, 0), true), false), "e2e4");
}

// The random choice draws each entry in proportion to its weight: 5/10/10 and 10/8/3.
TEST(Book, WeightedChoiceFollowsWeights) {
  struct Case {
    const char* book;
    const char* fen;
    std::map<std::string, int> weights;
  } cases[] = {
      {"weights-5-10-10.bin", StartFEN, {{"e2e4", 5}, {"d2d4", 10}, {"g1f3", 10}}},
      {"after-e4.bin", AfterE4FEN, {{"c7c5", 10}, {"e7e5", 8}, {"e7e6", 3}}},
  };
  const int trials = 4000;
  for (const Case& c : cases) {
    for (int seed : {0, 777}) {
      Book book(seed);
      book.open(books(c.book));
      Position pos(c.fen, false, 0);
      std::map<std::string, int> seen;
      for (int i = 0; i < trials; i++)
        seen[uci_or_none(book.get_move(pos, false), false)]++;
      int total = 0;
      for (const auto& kv : c.weights)
        total += kv.second;
      for (const auto& kv : c.weights) {
        const double share = double(seen[kv.first]) / trials;
        const double expected = double(kv.second) / total;
        // About six standard deviations at 4000 draws.
        EXPECT_NEAR(share, expected, 0.045) << c.book << " " << kv.first << " seed " << seed;
      }
      EXPECT_EQ(seen.size(), c.weights.size()) << c.book;
    }
  }
}

// Leading entries of weight 0 cannot win and must not break the draw; a key whose weights
// are all 0 gives no move either way.
TEST(Book, ZeroWeights) {
  const std::string path = write_book("zeros", {{StartKey, code("e2", "e4"), 0},
                                                {StartKey, code("d2", "d4"), 0},
                                                {StartKey, code("c2", "c4"), 3},
                                                {StartKey, code("g1", "f3"), 0},
                                                {AfterE4Key, code("e7", "e5"), 0}});
  Book book(0);
  book.open(path);
  Position start(StartFEN, false, 0), afterE4(AfterE4FEN, false, 0);
  for (int i = 0; i < 100; i++) {
    ASSERT_EQ(uci_or_none(book.get_move(start, false), false), "c2c4");
    ASSERT_EQ(book.get_move(afterE4, false), MOVE_NONE);
  }
  EXPECT_EQ(uci_or_none(book.get_move(start, true), false), "c2c4");
  EXPECT_EQ(book.get_move(afterE4, true), MOVE_NONE);
}

// How move codes turn into legal moves: promotions need exactly the right code, and
// castling, en passant and plain moves match on their squares.
TEST(Book, MoveCodes) {
  struct Case {
    const char* fen;
    bool chess960;
    uint16_t code;
    const char* expected;
  } cases[] = {
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", false, code("a7", "a8", 4), "a7a8q"},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", false, code("a7", "a8", 3), "a7a8r"},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", false, code("a7", "a8", 2), "a7a8b"},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", false, code("a7", "a8", 1), "a7a8n"},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", false, code("a7", "a8", 0), "none"},  // no code
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", false, code("a7", "a8", 5), "none"},  // bad code
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", false, code("e1", "e2", 4), "none"},  // not a pawn
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", false, code("e1", "e2", 0), "e1e2"},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", false, code("e1", "e3", 0), "none"},  // illegal
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", false, code("e8", "e7", 0), "none"},  // wrong side
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", false, code("a1", "a1", 0), "none"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, code("e1", "h1"), "e1g1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, code("e1", "a1"), "e1c1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", false, code("e8", "h8"), "e8g8"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", false, code("e8", "a8"), "e8c8"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", false, code("e1", "h1"), "none"},  // no right
      {"r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", true, code("e1", "h1"), "e1h1"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", false, code("e5", "d6"), "e5d6"},  // en passant
      {"r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1", true, code("g1", "h1"), "g1h1"},
      {"rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", true, code("b1", "a1"), "b1a1"},
  };
  for (const Case& c : cases) {
    Position pos(c.fen, c.chess960, 0);
    const std::string path = write_book("codes", {{Book::book_key(pos), c.code, 1}});
    Book book(0);
    book.open(path);
    const Move best = book.get_move(pos, true), drawn = book.get_move(pos, false);
    EXPECT_EQ(uci_or_none(best, c.chess960), c.expected) << c.fen << " " << c.code;
    EXPECT_EQ(drawn, best) << c.fen;
    if (best != MOVE_NONE) {
      EXPECT_TRUE(is_legal(pos, best)) << c.fen;
      if (std::string(c.expected).size() == 5) {
        EXPECT_TRUE(move_is_promotion(best));
      }
    }
  }
}

// The heaviest entry of the key is chosen first and only then checked: when it is not
// legal there is no book move, rather than a lighter entry or a made-up move.
TEST(Book, IllegalChosenEntryGivesNoMove) {
  Book book(0);
  book.open(write_book("illegal", {{StartKey, code("e2", "e4"), 5},
                                   {StartKey, code("e2", "e5"), 9}}));
  EXPECT_EQ(book.get_move(Position(StartFEN, false, 0), true), MOVE_NONE);
}

// Unsorted and random files: the lookup ends, and whatever it answers is legal.
TEST(Book, GarbageAndUnsortedFilesAnswerOnlyLegalMoves) {
  RKISS rk;
  const char* fens[] = {StartFEN, AfterE4FEN, "4k3/P7/8/8/8/8/8/4K3 w - - 0 1",
                        "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"};
  for (int round = 0; round < 20; round++) {
    // Random entries with the keys of the test positions mixed in, in random order, and
    // random move codes: mostly nonsense, some legal by chance.
    std::vector<Entry> entries;
    const int n = 1 + int(rk.rand<unsigned>() % 200);
    for (int i = 0; i < n; i++) {
      uint64_t key = rk.rand64();
      if (rk.rand<unsigned>() % 3 == 0)
        key = Book::book_key(Position(fens[rk.rand<unsigned>() % 4], false, 0));
      entries.push_back({key, rk.rand<uint16_t>(), rk.rand<uint16_t>()});
    }
    if (round % 2)  // some legal start moves, out of order
      entries.insert(entries.begin() + n / 2, {{StartKey, code("g1", "f3"), 7},
                                               {StartKey, code("e2", "e4"), 3}});
    const std::string path = write_book("garbage", entries, std::string(round % 16, 'x'));
    Book book(round);
    book.open(path);
    ASSERT_EQ(book.entries(), int(entries.size()));
    for (const char* fen : fens) {
      Position pos(fen, false, 0);
      for (int i = 0; i < 20; i++) {
        const Move m = book.get_move(pos, i % 2 == 0);
        if (m != MOVE_NONE) {
          ASSERT_TRUE(is_legal(pos, m)) << fen << " round " << round;
        }
      }
    }
  }
}

TEST(Book, FilesThatCannotBeRead) {
  Position pos(StartFEN, false, 0);
  for (const std::string& name :
       {std::string("tests/data/books/no-such-book.bin"), ::testing::TempDir(),
        std::string("tests/data/books")}) {
    Book book(0);
    book.open(name);
    EXPECT_EQ(book.file_name(), "") << name;  // so the next search tries again
    EXPECT_EQ(book.get_move(pos, true), MOVE_NONE) << name;
  }
  // A failed open closes the previous book.
  Book book(0);
  book.open(books("weights-5-10-10.bin"));
  ASSERT_NE(book.get_move(pos, true), MOVE_NONE);
  book.open("tests/data/books/no-such-book.bin");
  EXPECT_EQ(book.file_name(), "");
  EXPECT_EQ(book.get_move(pos, true), MOVE_NONE);
}

// A book rewritten shorter while open (a GUI updating it) must not end the engine: the
// lookup gives no move and the file is dropped, so the next search opens it afresh.
TEST(Book, FileShrunkWhileOpen) {
  Position pos(StartFEN, false, 0);
  std::vector<Entry> entries;
  for (int i = 0; i < 64; i++)
    entries.push_back({StartKey + 1 + i, code("e2", "e4"), 1});
  entries.insert(entries.begin(), {StartKey, code("d2", "d4"), 1});
  const std::string path = write_book("shrink", entries);
  Book book(0);
  book.open(path);
  ASSERT_EQ(uci_or_none(book.get_move(pos, true), false), "d2d4");

  write_book("shrink", {{StartKey, code("c2", "c4"), 1}}, "abc");
  EXPECT_EQ(book.get_move(pos, false), MOVE_NONE);
  EXPECT_EQ(book.file_name(), "");
  book.open(path);
  EXPECT_EQ(book.entries(), 1);
  EXPECT_EQ(uci_or_none(book.get_move(pos, true), false), "c2c4");
}

}  // namespace
