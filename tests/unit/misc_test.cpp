// misc_test.cpp: identification text, clock, the stdin readiness test, the input reader's
// line cutting and large blocks.
#include "misc.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <unistd.h>

TEST(EngineName, FollowsVersionOrBuildDate) {
  struct Case {
    const char* version;
    const char* date;
    const char* expected;
  } cases[] = {
      {"1.0", "Dec 25 2014", "Varnock 1.0 64bit"}, // a version hides the date
      {"", "Dec 25 2014", "Varnock  141225 64bit"},
      {"", "Sep  1 2013", "Varnock  130901 64bit"}, // __DATE__ pads the day with a space
      {"", "Jan 31 2099", "Varnock  990131 64bit"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(engine_name(c.version, "", c.date), c.expected) << c.version << "/" << c.date;
}

TEST(EngineName, BuildIsDatedAndSized) {
  std::string name = engine_name();
  ASSERT_EQ(name.rfind("Varnock  ", 0), 0u) << name;
  ASSERT_EQ(name.size(), std::string("Varnock  YYMMDD 64bit").size()) << name;
  EXPECT_EQ(name.substr(name.size() - 6), " 64bit");
  int month = atoi(name.substr(11, 2).c_str()), day = atoi(name.substr(13, 2).c_str());
  EXPECT_TRUE(month >= 1 && month <= 12) << name;
  EXPECT_TRUE(day >= 1 && day <= 31) << name;
}

TEST(SystemServices, CpuCountInThreadRange) {
  int n = cpu_count();
  EXPECT_GE(n, 1);
  EXPECT_LE(n, 32);
}

TEST(SystemServices, ClockAdvancesInMilliseconds) {
  int t0 = get_system_time();
  usleep(30000);
  int elapsed = get_system_time() - t0;
  EXPECT_GE(elapsed, 29);
  EXPECT_LT(elapsed, 2000);
}

// Swaps a pipe in for descriptor 0 so the test controls what is pending.
TEST(SystemServices, InputAvailableSeesPendingLine) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int saved = dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(dup2(fds[0], STDIN_FILENO), STDIN_FILENO);

  bool before = input_available();
  ASSERT_EQ(write(fds[1], "isready\n", 8), 8);
  bool pending = input_available();
  char buf[16];
  ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
  bool drained = input_available();

  dup2(saved, STDIN_FILENO);
  close(saved);
  close(fds[0]);
  close(fds[1]);

  EXPECT_FALSE(before);
  EXPECT_TRUE(pending);
  EXPECT_EQ(got, 8);
  EXPECT_FALSE(drained);
}

// The Windows reader's line cutting, fed the same text in every chunking: the bytes one at
// a time (a CR and its LF in different reads), in pairs, and all at once. An unterminated
// last line comes out at the end; an empty line stays a line.
TEST(SystemServices, LineSplitterCutsAnyChunkingAlike) {
  const std::string text = "uci\r\nisready\n\r\nposition startpos  \r\r\ngo depth 3";
  const std::deque<std::string> expected = {"uci", "isready", "", "position startpos"};
  for (std::size_t chunk : {std::size_t(1), std::size_t(2), text.size()}) {
    LineSplitter splitter;
    std::deque<std::string> lines;
    for (std::size_t i = 0; i < text.size(); i += chunk)
      splitter.feed(text.data() + i, std::min(chunk, text.size() - i), lines);
    EXPECT_EQ(lines, expected) << "chunks of " << chunk;
    std::string last;
    ASSERT_TRUE(splitter.finish(last)) << chunk;
    EXPECT_EQ(last, "go depth 3");
    EXPECT_FALSE(splitter.finish(last)) << "the rest is handed over once";
  }
}

// Sizes off the 2 MB grid are rounded up, not down; a size whose rounding would wrap fails.
TEST(SystemServices, LargeAllocIsHugePageAlignedAndWhole) {
  for (std::size_t bytes : {std::size_t(64) << 10, (std::size_t(3) << 20) + 64}) {
    char* mem = static_cast<char*>(large_alloc(bytes));
    ASSERT_NE(mem, nullptr) << bytes;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(mem) % (std::size_t(2) << 20), 0u) << bytes;
    std::memset(mem, 0x5a, bytes);
    EXPECT_EQ(mem[bytes - 1], 0x5a);
    large_free(mem);
  }
  EXPECT_EQ(large_alloc(SIZE_MAX - 100), nullptr);
  large_free(nullptr);
}
