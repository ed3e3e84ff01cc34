// ucioption.cpp: the option table, value validation and the option list of "uci".
#include "ucioption.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "misc.h"

OptionsMap Options;

UCIOption::UCIOption(const char* v) : UCIOption(std::string(v)) {}

UCIOption::UCIOption(const std::string& v)
    : defaultValue(v), currentValue(v), type("string"), minValue(0), maxValue(0), index(0) {}

UCIOption::UCIOption(bool v, const std::string& kind)
    : defaultValue(v ? "true" : "false"), currentValue(defaultValue),
      type(kind == "button" ? "button" : "check"), minValue(0), maxValue(0), index(0) {}

UCIOption::UCIOption(int v, int minv, int maxv)
    : defaultValue(std::to_string(v)), currentValue(defaultValue), type("spin"),
      minValue(minv), maxValue(maxv), index(0) {}

long long read_leading_integer(const std::string& s) {
  // strtoll skips leading white space, takes a sign, stops at the first non-digit, gives 0
  // without digits and saturates on overflow, which is exactly the reading wanted.
  return std::strtoll(s.c_str(), nullptr, 10);
}

template<> int UCIOption::value<int>() const {
  long long v = read_leading_integer(currentValue);
  return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : int(v);
}

template<> bool UCIOption::value<bool>() const { return currentValue == "true"; }

template<> std::string UCIOption::value<std::string>() const { return currentValue; }

void UCIOption::set_value(const std::string& v) {
  if (v.empty())
    return;

  bool isBoolean = (type == "check" || type == "button");
  bool vIsBoolean = (v == "true" || v == "false");
  if (isBoolean != vIsBoolean)
    return;

  if (type == "spin") {
    long long n = read_leading_integer(v);
    if (n < minValue || n > maxValue)
      return;
  }
  currentValue = v;
}

bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    int ca = std::tolower(static_cast<unsigned char>(a[i]));
    int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb)
      return ca < cb;
  }
  return a.size() < b.size();
}

void OptionsMap::add(const std::string& name, const UCIOption& o) {
  UCIOption& slot = (*this)[name];
  slot = o;
  slot.index = size(); // counts the option itself
}

OptionsMap::OptionsMap() : OptionsMap(cpu_count()) {}

OptionsMap::OptionsMap(int cpus) {
  add("Use Search Log", UCIOption(false));
  add("Search Log Filename", UCIOption("SearchLog.txt"));
  add("Book File", UCIOption("book.bin"));
  add("Best Book Move", UCIOption(false));
  add("Mobility (Middle Game)", UCIOption(100, 0, 200));
  add("Mobility (Endgame)", UCIOption(100, 0, 200));
  add("Passed Pawns (Middle Game)", UCIOption(100, 0, 200));
  add("Passed Pawns (Endgame)", UCIOption(100, 0, 200));
  add("Space", UCIOption(100, 0, 200));
  add("Aggressiveness", UCIOption(100, 0, 200));
  add("Cowardice", UCIOption(100, 0, 200));
  add("Minimum Split Depth", UCIOption(4, 4, 7));
  add("Maximum Number of Threads per Split Point", UCIOption(5, 4, 8));
  add("Threads", UCIOption(1, 1, 32));
  add("Use Sleeping Threads", UCIOption(false));
  add("Hash", UCIOption(32, 4, 8192));
  add("Clear Hash", UCIOption(false, "button"));
  add("Ponder", UCIOption(true));
  add("OwnBook", UCIOption(true));
  add("MultiPV", UCIOption(1, 1, 500));
  add("Skill Level", UCIOption(20, 0, 20));
  add("Emergency Move Horizon", UCIOption(40, 0, 50));
  add("Emergency Base Time", UCIOption(200, 0, 30000));
  add("Emergency Move Time", UCIOption(70, 0, 5000));
  add("Minimum Thinking Time", UCIOption(20, 0, 5000));
  add("UCI_Chess960", UCIOption(false));
  add("UCI_AnalyseMode", UCIOption(false));

  // The defaults that depend on the machine. More threads means more contention at split
  // points, so they are opened only at greater depths.
  UCIOption& threads = (*this)["Threads"];
  threads.defaultValue = threads.currentValue = std::to_string(cpus);
  if (cpus >= 8) {
    UCIOption& msd = (*this)["Minimum Split Depth"];
    msd.defaultValue = msd.currentValue = "7";
  }
}

std::ostream& operator<<(std::ostream& os, const OptionsMap& om) {
  // Walk the options by creation number so the list keeps the order they were made in,
  // not the alphabetical order of the map.
  std::vector<const std::pair<const std::string, UCIOption>*> byIndex(om.size() + 1, nullptr);
  // Index 0 marks an option made by indexing an unknown name: it is not listed.
  for (const auto& entry : om)
    if (entry.second.index > 0 && entry.second.index < byIndex.size())
      byIndex[entry.second.index] = &entry;

  for (const auto* entry : byIndex) {
    if (!entry)
      continue;
    const UCIOption& o = entry->second;
    os << "\noption name " << entry->first << " type " << o.type;
    if (o.type != "button")
      os << " default " << o.defaultValue;
    if (o.type == "spin")
      os << " min " << o.minValue << " max " << o.maxValue;
  }
  return os;
}
