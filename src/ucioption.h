// ucioption.h: the UCI options. Values are kept as text; each consumer reads the value it
// needs when it needs it (Options["Hash"].value<int>()), so a setoption takes effect at the
// next read. Names are matched without regard to letter case.
#ifndef UCIOPTION_H_INCLUDED
#define UCIOPTION_H_INCLUDED

#include <cstddef>
#include <map>
#include <ostream>
#include <string>

class OptionsMap;

class UCIOption {
public:
  UCIOption() : type("string"), minValue(0), maxValue(0), index(0) {}
  explicit UCIOption(const char* v);
  explicit UCIOption(const std::string& v);
  UCIOption(bool v, const std::string& kind = "check");
  UCIOption(int v, int minv, int maxv);

  // Stores v unless it does not suit the option (empty, wrong kind, out of bounds);
  // unsuitable values are dropped without a word, as a GUI expects.
  void set_value(const std::string& v);

  template<typename T> T value() const;

private:
  friend class OptionsMap;
  friend std::ostream& operator<<(std::ostream& os, const OptionsMap& om);

  std::string defaultValue, currentValue, type;
  int minValue, maxValue;
  size_t index; // creation order, 1 for the first option; drives the listing order
};

// The leading decimal integer: white space skipped, optional sign, digits up to the first
// non-digit, 0 without digits; saturates instead of wrapping outside the int range.
template<> int UCIOption::value<int>() const;
// True exactly for "true".
template<> bool UCIOption::value<bool>() const;
template<> std::string UCIOption::value<std::string>() const;

// The integer reading used by value<int>() and by set_value's bounds check.
long long read_leading_integer(const std::string& s);

struct CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

class OptionsMap : public std::map<std::string, UCIOption, CaseInsensitiveLess> {
public:
  // Builds the full table; Threads and Minimum Split Depth default from the given
  // processor count (the default constructor asks cpu_count()).
  OptionsMap();
  explicit OptionsMap(int cpus);

private:
  void add(const std::string& name, const UCIOption& o);
};

// The option list of the "uci" answer: each option on a line that starts with '\n', in
// creation order, with no newline after the last.
std::ostream& operator<<(std::ostream& os, const OptionsMap& om);

extern OptionsMap Options;

#endif // UCIOPTION_H_INCLUDED
