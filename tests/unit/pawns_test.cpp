// Pawn table: the hash-table base, then pawn structure terms and the shelter cache.
#include <gtest/gtest.h>

#include "pawns.h"

namespace {

struct TestEntry {
  Key key;
  int payload;
};

struct TestTable : SimpleHash<TestEntry, 8> {
  TestEntry* at(Key k) const { return probe(k); }
};

TEST(SimpleHash, FreshEntriesNeverMatchTheirIndex) {
  TestTable t;
  EXPECT_FALSE(t.is_allocated());
  t.init();
  ASSERT_TRUE(t.is_allocated());
  // Every key that maps to an entry, 0 included, must miss on a fresh table.
  for (Key k = 0; k < 64; k++) EXPECT_NE(t.at(k)->key, k) << k;
  EXPECT_EQ(t.at(3)->payload, 0);
  // A second init keeps the filled entries.
  t.at(0)->key     = 0;
  t.at(0)->payload = 7;
  t.init();
  EXPECT_EQ(t.at(0)->key, 0u);
  EXPECT_EQ(t.at(8)->payload, 7); // same index
}

TEST(SimpleHashDeathTest, AllocationFailureIsFatal) {
  EXPECT_EXIT(hash_table_allocation_failed(1179648), ::testing::ExitedWithCode(1),
              "^Failed to allocate 1179648 bytes for hash table.\n$");
}

} // namespace
