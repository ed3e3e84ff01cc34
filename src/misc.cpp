// misc.cpp: identification text and the platform layer for time, processor count and
// input polling. With thread.cpp, the only unit that includes POSIX headers.
#include "misc.h"

#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

const std::string AppName = "Varnock";
const std::string EngineVersion = "";
const std::string AppTag = "";

// Each abbreviation starts at a multiple of 4, so its offset / 4 is the month index.
const std::string Months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec";

const int MaxCpus = 32;

} // namespace

const std::string EngineAuthors = "the Varnock developers";

const std::string engine_name(const std::string& version, const std::string& tag,
                              const std::string& buildDate) {
  if (!version.empty())
    return AppName + " " + version + " 64bit";

  std::string month, day, year;
  std::istringstream date(buildDate);
  date >> month >> day >> year;

  std::string::size_type pos = Months.find(month);
  int monthNumber = (month.empty() || pos == std::string::npos) ? 0 : int(pos / 4) + 1;

  std::ostringstream s;
  s << AppName + " " + tag + " " << std::setfill('0') << year.substr(year.size() < 2 ? 0 : 2)
    << std::setw(2) << monthNumber << std::setw(2) << day << " 64bit";
  return s.str();
}

const std::string engine_name() { return engine_name(EngineVersion, AppTag, __DATE__); }

int get_system_time() {
  struct timeval t;
  gettimeofday(&t, nullptr);
  // Unsigned arithmetic wraps where signed would overflow; the result is the same 32 bits.
  return int(uint32_t(uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_usec) / 1000));
}

// The processors this process may run on, not those the machine has: tournament managers
// and containers pin engines to a few CPUs, and threads beyond those only fight for them.
int cpu_count() {
  long n = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0)
    n = CPU_COUNT(&set);
  else
    // A machine with more CPUs than the fixed set holds: the count is above our cap anyway.
    n = sysconf(_SC_NPROCESSORS_ONLN);
  if (n < 1)
    return 1;
  return n < MaxCpus ? int(n) : MaxCpus;
}

bool input_available() {
  fd_set readfds;
  FD_ZERO(&readfds);
  FD_SET(STDIN_FILENO, &readfds);
  struct timeval timeout = {0, 0};
  // Descriptor 0 is all we watch; 16 covers it.
  if (select(16, &readfds, nullptr, nullptr, &timeout) <= 0)
    return false;
  return FD_ISSET(STDIN_FILENO, &readfds);
}

std::string strip_line_end(std::string line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
    line.pop_back();
  return line;
}

bool read_line(std::istream& in, std::string& line) {
  if (!std::getline(in, line))
    return false;
  line = strip_line_end(line);
  return true;
}

void write_line(const std::string& s) { write_line(std::cout, s); }

void write_line(std::ostream& out, const std::string& s) { out << s + "\n" << std::flush; }

void* large_alloc(std::size_t bytes) {
  const std::size_t HugePage = std::size_t(2) << 20;
  if (bytes > SIZE_MAX - HugePage)
    return nullptr;
  // aligned_alloc wants a size that is a multiple of the alignment.
  std::size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
  void* mem = std::aligned_alloc(HugePage, rounded);
  if (!mem)
    return nullptr;
#if defined(MADV_HUGEPAGE)
  // Only advice: without transparent huge pages the block simply keeps small pages.
  madvise(mem, rounded, MADV_HUGEPAGE);
#endif
  return mem;
}

void large_free(void* mem) { std::free(mem); }

bool cpu_has_popcnt() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
    return false;
  return (ecx >> 23) & 1;
#else
  return false;
#endif
}
