// misc.h: identification text and the thin platform services (clock, processor count,
// standard input, large allocation, the spin-wait hint) that the rest of the program uses
// instead of system headers. Linux, other POSIX systems and Windows (MinGW-w64) each get
// their code in misc.cpp.
#ifndef MISC_H_INCLUDED
#define MISC_H_INCLUDED

#include <cstddef>
#include <deque>
#include <iosfwd>
#include <string>

// Shown after "id author " and in the start-up banner.
extern const std::string EngineAuthors;

// "Varnock <version> 64bit" when a version is set, else "Varnock <tag> YYMMDD 64bit".
const std::string engine_name();

// The same text for any version, tag and build date ("Mmm dd yyyy", as __DATE__ gives
// it); engine_name() is this with the values of the build.
const std::string engine_name(const std::string& version, const std::string& tag,
                              const std::string& buildDate);

// Wall-clock milliseconds truncated to 32 bits: it wraps, so use differences only.
int get_system_time();

// Processors in this process's affinity mask (the CPUs it may run on), between 1 and 32.
// Where the system gives no mask (macOS, the BSDs), the processors online.
int cpu_count();

// True when a read of standard input (read_input_line) would not block. On POSIX systems
// this tests the descriptor, which is meaningful only because stdin is unbuffered: bytes
// already pulled into a stream buffer are invisible to it. On Windows a thread reads the
// input ahead (a GUI's pipe, a console and a file cannot all be polled alike, and under
// Wine not even a pipe can) and this tests whether it has handed over a line or the end.
bool input_available();

// The next line of standard input under the line rule below; false at the end of the input.
// The command loop and the search's poll both read input through this.
bool read_input_line(std::string& line);

// The protocol's one line rule, the same between and during searches: trailing CRs and
// blanks are not part of a line (CR LF line ends, padded lines). strip_line_end applies it
// to a line from elsewhere.
std::string strip_line_end(std::string line);

// Reads one line of `in` under that rule; false at the end of the input.
bool read_line(std::istream& in, std::string& line);

// Cuts bytes arriving in chunks of any size into lines: the Windows input reader's part
// that does not depend on the system. A line end is LF; a CR before it goes with the line
// rule, wherever the chunk boundaries fall.
class LineSplitter {
public:
  // Complete lines of the chunk, and of what earlier chunks left, go to `out`.
  void feed(const char* data, std::size_t size, std::deque<std::string>& out);
  // At the end of the input: the last line when it had no line end; false if none.
  bool finish(std::string& line);

private:
  std::string partial;
};

// Writes s and a line end in one write, then flushes: a GUI reading the pipe never sees a
// partial line. Standard output unless another stream is given.
void write_line(const std::string& s);
void write_line(std::ostream& out, const std::string& s);

// An uninitialised block of at least `bytes` bytes for a large, randomly probed
// table, aligned to 2 MB and, where the system allows it, backed by huge pages: one TLB
// entry then covers 2 MB instead of 4 KB, which removes most page walks of the probes.
// Returns null on failure; release with large_free.
void* large_alloc(std::size_t bytes);
void large_free(void* mem);

// Whether the program has threads besides the main one: all builds but the single-thread
// WebAssembly one, which runs in a page that cannot share memory between workers.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool PlatformHasThreads = false;
#else
constexpr bool PlatformHasThreads = true;
#endif

// Whether a table size that cannot be allocated ends the program, as a console engine does
// (its GUI sees it end and says so), or is refused with the old table kept: a page's worker
// is not restarted like a process, and its memory limit is the browser's, not the user's.
#ifdef __EMSCRIPTEN__
constexpr bool FailedTableAllocationEnds = false;
#else
constexpr bool FailedTableAllocationEnds = true;
#endif

// CPUID leaf 1, ECX bit 23: the processor has the POPCNT instruction. False off x86.
bool cpu_has_popcnt();

// Tells the processor we are spinning: a sibling hyper-thread gets the core (x86 PAUSE),
// or the core may lower its effort or let another hardware thread run (ARM YIELD).
inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  __asm__ __volatile__("yield" ::: "memory");
#endif
}

#endif // MISC_H_INCLUDED
