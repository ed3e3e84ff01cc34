// ucioption.cpp: the option table, value validation and the option list of "uci".
#include "ucioption.h"

#include <cassert>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "evaluate.h"
#include "misc.h"

// Builds the global option table, validates and stores new values as text, and prints the list for
// the GUI. The constructor fills the map and numbers each entry, and the output operator uses
// those numbers to restore creation order. Readers convert the stored text on each value<T>()
// call, while set_value() runs the change callback after storing. The evaluation weights are
// copied out of the same table. As a namespace-scope object, it must not be used by static
// initialisers in other translation units, whose order is not fixed.
OptionsMap Options;

// Needed because a string literal converts to bool in preference to std::string; without it
// UCIOption("book.bin") would make a check option.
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
  // Clamps rather than narrows, so a string option holding a huge number reads as INT_MAX or
  // INT_MIN instead of wrapping.
  long long v = read_leading_integer(currentValue);
  return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : int(v);
}

template<> bool UCIOption::value<bool>() const { return currentValue == "true"; }

template<> std::string UCIOption::value<std::string>() const { return currentValue; }

// Input that does not fit is dropped silently: the old value stays and the callback does not run.
void UCIOption::set_value(const std::string& v) {
  if (v.empty())
    return;

  // Works both ways: a check or button takes only the exact words true and false, and a spin or
  // string option refuses them.
  bool isBoolean = (type == "check" || type == "button");
  bool vIsBoolean = (v == "true" || v == "false");
  if (isBoolean != vIsBoolean)
    return;

  if (type == "spin") {
    // Checked as long long so large input cannot wrap into range: 4294967300 cut to 32 bits would
    // become 4, a legal Hash size.
    long long n = read_leading_integer(v);
    if (n < minValue || n > maxValue)
      return;
  }
  // Stored before the callback, which reads the new value from the option. A callback may call
  // set_value() again, as Clear Hash does to reset itself; the nested call sees false and stops
  // there.
  currentValue = v;
  if (onChange)
    onChange(*this);
}

// Equal names in different case compare false both ways, so the map treats them as one key. A name
// that is a prefix of another sorts first. The unsigned char casts matter because std::tolower is
// undefined for negative values other than EOF.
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

void OptionsMap::add(OptionName name, const UCIOption& o) {
  // Names the base class operator because the map's own operator[] looks up without inserting.
  // Each name must be added once: a repeat would not grow the map, and would take the newest
  // option's number.
  UCIOption& slot = std::map<std::string, UCIOption, CaseInsensitiveLess>::operator[](name.text);
  slot = o;
  slot.index = size(); // counts the option itself
}

const UCIOption& OptionsMap::operator[](OptionName name) const {
  auto it = find(name.text);
  assert(it != end());
  return it->second;
}

// Shares the const lookup; the const_cast is valid because this overload runs only on a non-const
// map.
UCIOption& OptionsMap::operator[](OptionName name) {
  return const_cast<UCIOption&>(static_cast<const OptionsMap&>(*this)[name]);
}

OptionsMap::OptionsMap() : OptionsMap(cpu_count()) {}

// The order of the add() calls is the order the GUI sees.
OptionsMap::OptionsMap(int cpus) {
  add(Opt::UseSearchLog, UCIOption(false));
  add(Opt::SearchLogFilename, UCIOption("SearchLog.txt"));
  add(Opt::BookFile, UCIOption("book.bin"));
  add(Opt::BestBookMove, UCIOption(false));
  add(Opt::MobilityMg, UCIOption(100, 0, 200));
  add(Opt::MobilityEg, UCIOption(100, 0, 200));
  add(Opt::PassedPawnsMg, UCIOption(100, 0, 200));
  add(Opt::PassedPawnsEg, UCIOption(100, 0, 200));
  add(Opt::Space, UCIOption(100, 0, 200));
  add(Opt::Aggressiveness, UCIOption(100, 0, 200));
  add(Opt::Cowardice, UCIOption(100, 0, 200));
  add(Opt::MinimumSplitDepth, UCIOption(4, 4, 7));
  add(Opt::MaxThreadsPerSplitPoint, UCIOption(5, 4, 8));
  add(Opt::Threads, UCIOption(1, 1, 32));
  add(Opt::UseSleepingThreads, UCIOption(false));
  add(Opt::Hash, UCIOption(32, 4, 8192));
  add(Opt::ClearHash, UCIOption(false, "button"));
  add(Opt::Ponder, UCIOption(true));
  add(Opt::OwnBook, UCIOption(true));
  add(Opt::MultiPV, UCIOption(1, 1, 500));
  add(Opt::SkillLevel, UCIOption(20, 0, 20));
  add(Opt::EmergencyMoveHorizon, UCIOption(40, 0, 50));
  add(Opt::EmergencyBaseTime, UCIOption(200, 0, 30000));
  add(Opt::EmergencyMoveTime, UCIOption(70, 0, 5000));
  add(Opt::MinimumThinkingTime, UCIOption(20, 0, 5000));
  add(Opt::Chess960, UCIOption(false));
  add(Opt::AnalyseMode, UCIOption(false));

  // The defaults that depend on the machine. More threads means more contention at split
  // points, so they are opened only at greater depths.
  UCIOption& threads = (*this)[Opt::Threads];
  // Written directly, bypassing the range check and callback of set_value(), so cpus should lie
  // within the option's 1 to 32. Default and current change together so the printed default
  // matches the start-up value.
  threads.defaultValue = threads.currentValue = std::to_string(cpus);
  if (cpus >= 8) {
    UCIOption& msd = (*this)[Opt::MinimumSplitDepth];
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
    // Each entry starts with its line break instead of ending with one, so the caller supplies the
    // break after the last.
    os << "\noption name " << entry->first << " type " << o.type;
    if (o.type != "button")
      os << " default " << o.defaultValue;
    if (o.type == "spin")
      os << " min " << o.minValue << " max " << o.maxValue;
  }
  return os;
}

// Returns a snapshot: later option changes do not reach it until the options are read again.
EvaluationWeights evaluation_weights_from_options() {
  EvaluationWeights w;
  w.mobilityMg     = Options[Opt::MobilityMg].value<int>();
  w.mobilityEg     = Options[Opt::MobilityEg].value<int>();
  w.passedPawnsMg  = Options[Opt::PassedPawnsMg].value<int>();
  w.passedPawnsEg  = Options[Opt::PassedPawnsEg].value<int>();
  w.space          = Options[Opt::Space].value<int>();
  w.aggressiveness = Options[Opt::Aggressiveness].value<int>();
  w.cowardice      = Options[Opt::Cowardice].value<int>();
  w.analyseMode    = Options[Opt::AnalyseMode].value<bool>();
  return w;
}

// Changing these options has no callback here, so this must run before an evaluation that should
// see new weights, as the eval command does.
void read_evaluation_uci_options(Color us) {
  set_evaluation_weights(evaluation_weights_from_options(), us);
}
