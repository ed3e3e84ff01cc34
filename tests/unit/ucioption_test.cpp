// ucioption_test.cpp: value validation, the integer reading and the option listing.
#include "ucioption.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <set>
#include <type_traits>
#include <utility>
#include <sstream>

namespace {

std::string listing(const OptionsMap& om) {
  std::ostringstream ss;
  ss << om;
  return ss.str();
}

// The listed line of one option, without its leading newline.
std::string line_of(const OptionsMap& om, const std::string& name) {
  // The leading newline and the trailing " type " anchor the whole name, so asking for "Hash"
  // cannot match the line of "Clear Hash".
  std::string all = listing(om), key = "\noption name " + name + " type ";
  size_t p = all.find(key);
  if (p == std::string::npos)
    return "";
  // p is the newline before the line, so the search for its end starts one later. The last option
  // has no newline after it, and then the rest of the text is taken.
  size_t e = all.find('\n', p + 1);
  return all.substr(p + 1, e == std::string::npos ? std::string::npos : e - p - 1);
}

// An option looked up by its text, as setoption does.
UCIOption& named(OptionsMap& om, const std::string& name) {
  // The result refers to the option inside the map, so set_value on it changes om itself. The name
  // must exist in the map.
  auto it = om.find(name);
  EXPECT_NE(it, om.end()) << name;
  return it->second;
}

// Whether m[text] compiles: it must not, or a misspelt name would create an option.
template<typename M, typename = void> struct IndexableByText : std::false_type {};
// Chosen only when indexing a non-const M with a string literal is well formed. Otherwise
// substitution fails silently and the false primary template applies.
template<typename M>
struct IndexableByText<M, std::void_t<decltype(std::declval<M&>()["Hash"])>> : std::true_type {};
static_assert(!IndexableByText<OptionsMap>::value, "options are looked up by Opt constants");
// Guards against a detector that is false for every type, which would let the assertion above pass
// for the wrong reason.
static_assert(IndexableByText<std::map<std::string, int>>::value, "the detector works");

} // namespace

// An accepted text is stored exactly as given, so "12abc" stays "12abc" though it reads as 12. A
// rejected one leaves the old value, here the default. Spin options check the integer reading
// against their bounds, check options and buttons take only "true" or "false", and string options
// refuse both of those and the empty text.
TEST(UCIOption, SetValueKeepsOnlySuitableValues) {
  struct Case {
    const char* option;
    const char* value;
    const char* after; // current value afterwards
  } cases[] = {
      {"Hash", "8193", "32"},      {"Hash", "8192", "8192"},   {"Hash", "3", "32"},
      {"Hash", "4", "4"},          {"Hash", "", "32"},         {"Hash", "true", "32"},
      {"Hash", "12abc", "12abc"},  {"Hash", "abc", "32"},      // no digits reads 0 < 4
      {"Hash", "99999999999", "32"}, {"Hash", "-4294967264", "32"}, // no 32-bit wrap-around
      {"Skill Level", "abc", "abc"}, {"Skill Level", "-1", "20"}, // 0 is within bounds
      {"Skill Level", " +7", " +7"},
      {"Ponder", "yes", "true"},   {"Ponder", "false", "false"}, {"Ponder", "", "true"},
      {"Ponder", "TRUE", "true"},
      {"Clear Hash", "true", "true"}, {"Clear Hash", "1", "false"},
      {"Book File", "true", "book.bin"}, {"Book File", "false", "book.bin"},
      {"Book File", "my book.bin", "my book.bin"}, {"Book File", "", "book.bin"},
  };
  for (const Case& c : cases) {
    // A new map for each row brings back the defaults, so "32" after a Hash row means the value
    // was dropped. Taken modulo 2^32, -4294967264 would read as 32 and be accepted, leaving its
    // own text behind instead.
    OptionsMap om(4);
    named(om, c.option).set_value(c.value);
    EXPECT_EQ(named(om, c.option).value<std::string>(), c.after) << c.option << " <- '" << c.value << "'";
  }
}

// Reading skips leading blanks, takes an optional sign and decimal digits, and stops at the first
// other character, so "0x10" gives 0. Numbers too large for an int are clamped to its limits
// instead of wrapping.
TEST(UCIOption, IntegerAndBooleanReadings) {
  struct Case {
    const char* text;
    int asInt;
  } cases[] = {
      {"42", 42},   {"  42", 42}, {"-17", -17}, {"+5", 5},   {"12abc", 12}, {"abc", 0},
      {"", 0},      {"4 2", 4},   {"-", 0},     {"0x10", 0}, {"007", 7},
      {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1},
  };
  for (const Case& c : cases) {
    UCIOption o{std::string(c.text)};
    EXPECT_EQ(o.value<int>(), c.asInt) << "'" << c.text << "'";
  }
  EXPECT_TRUE(UCIOption(true).value<bool>());
  EXPECT_FALSE(UCIOption(false).value<bool>());
  // The boolean reading is case sensitive, and a nonzero number does not count as true.
  EXPECT_FALSE(UCIOption("True").value<bool>());
  EXPECT_FALSE(UCIOption("1").value<bool>());
}

TEST(OptionsMap, NamesIgnoreCase) {
  OptionsMap om(4);
  size_t n = om.size();
  named(om, "HASH").set_value("64");
  EXPECT_EQ(named(om, "hash").value<int>(), 64);
  EXPECT_EQ(om[Opt::Hash].value<int>(), 64);
  // Looking up a name in another case must reach the existing entry and add none.
  EXPECT_EQ(om.size(), n);
  EXPECT_NE(om.find("uci_chess960"), om.end());
  EXPECT_EQ(om.find("Hash "), om.end());
  // The value is 64 by now, yet the listing still gives the default 32, and the name as it was
  // created, not as it was looked up.
  EXPECT_EQ(line_of(om, "Hash"), "option name Hash type spin default 32 min 4 max 8192");

  CaseInsensitiveLess less;
  EXPECT_TRUE(less("Has", "hash"));  // a prefix comes first
  EXPECT_FALSE(less("hash", "Has"));
  EXPECT_TRUE(less("ABC", "abd"));
  // Neither text is less than the other, which is how an ordered map recognises equal keys.
  EXPECT_FALSE(less("abc", "ABC") || less("ABC", "abc"));
}

// The thread default follows the CPU count, while the split depth steps from 4 to 7 between 7 and
// 8 CPUs; the rows on both sides of that step pin it.
TEST(OptionsMap, MachineDependentDefaults) {
  struct Case {
    int cpus;
    const char* threads;
    const char* splitDepth;
  } cases[] = {{1, "1", "4"}, {4, "4", "4"}, {7, "7", "4"}, {8, "8", "7"}, {16, "16", "7"},
               {32, "32", "7"}};
  for (const Case& c : cases) {
    OptionsMap om(c.cpus);
    EXPECT_EQ(om[Opt::Threads].value<std::string>(), c.threads);
    EXPECT_EQ(line_of(om, "Threads"),
              std::string("option name Threads type spin default ") + c.threads + " min 1 max 32");
    EXPECT_EQ(line_of(om, "Minimum Split Depth"),
              std::string("option name Minimum Split Depth type spin default ") + c.splitDepth +
                  " min 4 max 7");
  }
}

TEST(OptionsMap, ListingInCreationOrderShowsDefaults) {
  OptionsMap om(2);
  // Both values are moved away from their defaults first, so a listing that printed current values
  // would fail the Threads and Ponder checks below.
  om[Opt::Threads].set_value("1");
  om[Opt::Ponder].set_value("false");

  const char* names[] = {"Use Search Log", "Search Log Filename", "Book File", "Best Book Move",
                         "Mobility (Middle Game)", "Mobility (Endgame)",
                         "Passed Pawns (Middle Game)", "Passed Pawns (Endgame)", "Space",
                         "Aggressiveness", "Cowardice", "Minimum Split Depth",
                         "Maximum Number of Threads per Split Point", "Threads",
                         "Use Sleeping Threads", "Hash", "Clear Hash", "Ponder", "OwnBook",
                         "MultiPV", "Skill Level", "Emergency Move Horizon",
                         "Emergency Base Time", "Emergency Move Time", "Minimum Thinking Time",
                         "UCI_Chess960", "UCI_AnalyseMode"};
  std::string all = listing(om);
  ASSERT_EQ(all.substr(0, 1), "\n");
  ASSERT_NE(all.back(), '\n');
  size_t pos = 0;
  for (const char* n : names) {
    size_t p = all.find("\noption name " + std::string(n) + " type ", pos);
    ASSERT_NE(p, std::string::npos) << n << " missing or out of order";
    // Each search begins past the previous match, so a name that appears too early is not found.
    // The order is not alphabetical: "Use Search Log" comes before "Book File".
    pos = p + 1;
  }
  // Each option line begins with one newline, so 27 of them leave no room for an option beyond the
  // 27 names above.
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 27);
  EXPECT_EQ(line_of(om, "Threads"), "option name Threads type spin default 2 min 1 max 32");
  EXPECT_EQ(line_of(om, "Ponder"), "option name Ponder type check default true");
  EXPECT_EQ(line_of(om, "Clear Hash"), "option name Clear Hash type button");
  EXPECT_EQ(line_of(om, "Book File"), "option name Book File type string default book.bin");
}

// Every name constant finds its own option, and no two share one.
TEST(OptionsMap, EveryNameConstantIsAnOption) {
  const OptionName all[] = {
      Opt::UseSearchLog, Opt::SearchLogFilename, Opt::BookFile, Opt::BestBookMove,
      Opt::MobilityMg, Opt::MobilityEg, Opt::PassedPawnsMg, Opt::PassedPawnsEg, Opt::Space,
      Opt::Aggressiveness, Opt::Cowardice, Opt::MinimumSplitDepth,
      Opt::MaxThreadsPerSplitPoint, Opt::Threads, Opt::UseSleepingThreads, Opt::Hash,
      Opt::ClearHash, Opt::Ponder, Opt::OwnBook, Opt::MultiPV, Opt::SkillLevel,
      Opt::EmergencyMoveHorizon, Opt::EmergencyBaseTime, Opt::EmergencyMoveTime,
      Opt::MinimumThinkingTime, Opt::Chess960, Opt::AnalyseMode};
  const OptionsMap om(4);
  std::set<const UCIOption*> seen;
  for (OptionName n : all) {
    auto it = om.find(n.text);
    ASSERT_NE(it, om.end()) << n.text;
    // Comparing addresses shows that the constant and its text lead to the same object, not to two
    // equal ones.
    EXPECT_EQ(&om[n], &it->second) << n.text;
    seen.insert(&it->second);
  }
  // The set drops repeated pointers, so equal sizes mean that no two constants share an option and
  // that no option lacks a constant.
  EXPECT_EQ(seen.size(), om.size());
}

// Expects untouched defaults in the global table, so a test that changes Options must restore it.
// The other tests here work on their own OptionsMap.
TEST(OptionsMap, GlobalTableMatchesThisMachine) {
  EXPECT_EQ(Options.size(), 27u);
  EXPECT_EQ(Options[Opt::Hash].value<int>(), 32);
  EXPECT_TRUE(Options[Opt::OwnBook].value<bool>());
  EXPECT_EQ(Options[Opt::BookFile].value<std::string>(), "book.bin");
  // The default varies with the machine, so only the lower bound is checked.
  EXPECT_GE(Options[Opt::Threads].value<int>(), 1);
}

// The action of an option runs for a value it accepts, once, and never for one it drops.
int ActionCalls;
// The callback captures nothing and reports through these globals.
std::string ActionSaw;

TEST(OptionsMap, ActionRunsOnlyForAcceptedValues) {
  OptionsMap om(4);
  om[Opt::Hash].set_on_change([](UCIOption& o) {
    ActionCalls++;
    // Reading the value inside the action shows that the new text is stored before the action
    // runs.
    ActionSaw = o.value<std::string>();
  });
  ActionCalls = 0;
  // These fail in different ways: no text, below the minimum 4, above the maximum 8192, and a word
  // that reads as 0.
  for (const char* rejected : {"", "3", "8193", "true"})
    om[Opt::Hash].set_value(rejected);
  EXPECT_EQ(ActionCalls, 0);
  om[Opt::Hash].set_value("64");
  EXPECT_EQ(ActionCalls, 1);
  EXPECT_EQ(ActionSaw, "64");
}
