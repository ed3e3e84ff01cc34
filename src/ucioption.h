// ucioption.h: the UCI options. Values are kept as text; each consumer reads the value it
// needs when it needs it (Options["Hash"].value<int>()), so a setoption takes effect at the
// next read. Names are matched without regard to letter case.
#ifndef UCIOPTION_H_INCLUDED
#define UCIOPTION_H_INCLUDED

#include <cstddef>
#include <map>
#include <ostream>
#include <string>

#include "types.h"

class OptionsMap;
class UCIOption;

// Work an option asks for as soon as it takes a new value, so that it is done before the
// next command is read and not at the next search, on the game clock.
typedef void (*OnChange)(UCIOption& o);

class UCIOption {
public:
  UCIOption() : type("string"), minValue(0), maxValue(0), index(0) {}
  explicit UCIOption(const char* v);
  explicit UCIOption(const std::string& v);
  UCIOption(bool v, const std::string& kind = "check");
  UCIOption(int v, int minv, int maxv);

  // Stores v unless it does not suit the option (empty, wrong kind, out of bounds);
  // unsuitable values are dropped without a word, as a GUI expects. A stored value runs
  // the option's OnChange action, if it has one.
  void set_value(const std::string& v);
  void set_on_change(OnChange f) { onChange = f; }

  template<typename T> T value() const;

private:
  friend class OptionsMap;
  friend std::ostream& operator<<(std::ostream& os, const OptionsMap& om);

  std::string defaultValue, currentValue, type;
  int minValue, maxValue;
  size_t index; // creation order, 1 for the first option; drives the listing order
  OnChange onChange = nullptr;
};

// The leading decimal integer: white space skipped, optional sign, digits up to the first
// non-digit, 0 without digits; saturates instead of wrapping outside the int range.
template<> int UCIOption::value<int>() const;
// True exactly for "true".
template<> bool UCIOption::value<bool>() const;
template<> std::string UCIOption::value<std::string>() const;

// The integer reading used by value<int>() and by set_value's bounds check.
long long read_leading_integer(const std::string& s);

// An option's name as the program refers to it. Options[] takes only these constants, so a
// misspelt name fails to compile instead of creating an unlisted option that reads 0 or
// false. Names from outside (setoption) are looked up with find().
struct OptionName {
  const char* text;
};

namespace Opt {
constexpr OptionName UseSearchLog{"Use Search Log"};
constexpr OptionName SearchLogFilename{"Search Log Filename"};
constexpr OptionName BookFile{"Book File"};
constexpr OptionName BestBookMove{"Best Book Move"};
constexpr OptionName MobilityMg{"Mobility (Middle Game)"};
constexpr OptionName MobilityEg{"Mobility (Endgame)"};
constexpr OptionName PassedPawnsMg{"Passed Pawns (Middle Game)"};
constexpr OptionName PassedPawnsEg{"Passed Pawns (Endgame)"};
constexpr OptionName Space{"Space"};
constexpr OptionName Aggressiveness{"Aggressiveness"};
constexpr OptionName Cowardice{"Cowardice"};
constexpr OptionName MinimumSplitDepth{"Minimum Split Depth"};
constexpr OptionName MaxThreadsPerSplitPoint{"Maximum Number of Threads per Split Point"};
constexpr OptionName Threads{"Threads"};
constexpr OptionName UseSleepingThreads{"Use Sleeping Threads"};
constexpr OptionName Hash{"Hash"};
constexpr OptionName ClearHash{"Clear Hash"};
constexpr OptionName Ponder{"Ponder"};
constexpr OptionName OwnBook{"OwnBook"};
constexpr OptionName MultiPV{"MultiPV"};
constexpr OptionName SkillLevel{"Skill Level"};
constexpr OptionName EmergencyMoveHorizon{"Emergency Move Horizon"};
constexpr OptionName EmergencyBaseTime{"Emergency Base Time"};
constexpr OptionName EmergencyMoveTime{"Emergency Move Time"};
constexpr OptionName MinimumThinkingTime{"Minimum Thinking Time"};
constexpr OptionName Chess960{"UCI_Chess960"};
constexpr OptionName AnalyseMode{"UCI_AnalyseMode"};
} // namespace Opt

struct CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

class OptionsMap : public std::map<std::string, UCIOption, CaseInsensitiveLess> {
public:
  // Builds the full table; Threads and Minimum Split Depth default from the given
  // processor count (the default constructor asks cpu_count()).
  OptionsMap();
  explicit OptionsMap(int cpus);

  // Every constant of Opt names an option of the table.
  UCIOption& operator[](OptionName name);
  const UCIOption& operator[](OptionName name) const;
  UCIOption& operator[](const std::string& name) = delete;

private:
  void add(OptionName name, const UCIOption& o);
};

// The option list of the "uci" answer: each option on a line that starts with '\n', in
// creation order, with no newline after the last.
std::ostream& operator<<(std::ostream& os, const OptionsMap& om);

extern OptionsMap Options;

struct EvaluationWeights;

// The evaluation weight options as the evaluation takes them.
EvaluationWeights evaluation_weights_from_options();

// Hands the evaluation weight options to the evaluation (set_evaluation_weights) for a
// search or trace in which the engine plays `us`.
void read_evaluation_uci_options(Color us);

#endif // UCIOPTION_H_INCLUDED
