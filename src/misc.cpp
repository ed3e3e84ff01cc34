// misc.cpp: identification text and the platform layer for time, processor count, standard
// input and large allocation. With thread.cpp, the only unit that includes system headers.
// Four sets of system code: Linux; other POSIX systems (macOS, the BSDs: no affinity
// mask, no huge-page advice); Windows through MinGW-w64, whose POSIX threads layer gives
// thread.cpp what it needs; WebAssembly through Emscripten (a browser's Web Worker or
// Node), where the input comes from the JavaScript around the engine (wasm/pre.js).
#include "misc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>

#ifdef _WIN32
#include <chrono>
#include <condition_variable>
#include <malloc.h>
#include <mutex>
#include <thread>
#include <windows.h>
#elif defined(__EMSCRIPTEN__)
#include <condition_variable>
#include <emscripten.h>
#include <mutex>
#include <sys/time.h>
#else
#include <sched.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>
#endif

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

// The count the system reported, kept between 1 and the cap (nothing reported: 1).
int capped_cpus(long n) { return n < 1 ? 1 : n < MaxCpus ? int(n) : MaxCpus; }

#if defined(_WIN32) || defined(__EMSCRIPTEN__)
// Input that arrives from elsewhere than a descriptor the search could poll, in chunks of
// any size: the Windows reader thread and the JavaScript around the WebAssembly engine push
// it here, and the command loop and the search's poll take it line by line.
class LineQueue {
public:
  // Bytes as they came, NULs and all: a line is cut only at its LF, as on a console.
  void push(const char* data, std::size_t size) {
    {
      std::lock_guard<std::mutex> l(mutex);
      if (!ended)
        splitter.feed(data, size, lines);
    }
    arrived.notify_all();
  }

  // The end of the input; the last line counts without its line end, as on a console.
  void end() {
    {
      std::lock_guard<std::mutex> l(mutex);
      std::string last;
      if (!ended && splitter.finish(last))
        lines.push_back(last);
      ended = true;
    }
    arrived.notify_all();
  }

  // A line or the end is there: pop() would not wait.
  bool ready() {
    std::lock_guard<std::mutex> l(mutex);
    return !lines.empty() || ended;
  }

  // The next line, waiting for one; false at the end of the input.
  bool pop(std::string& line) {
    std::unique_lock<std::mutex> l(mutex);
    arrived.wait(l, [this] { return !lines.empty() || ended; });
    if (lines.empty())
      return false;
    line = std::move(lines.front());
    lines.pop_front();
    return true;
  }

private:
  std::mutex mutex;
  std::condition_variable arrived;
  LineSplitter splitter;
  std::deque<std::string> lines;
  bool ended = false;
};
#endif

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

#ifdef _WIN32

// The steady clock (the performance counter): the system time of day may tick only every
// 15.6 ms on Windows, coarser than a short move time.
int get_system_time() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  return int(uint32_t(uint64_t(ms)));
}

// The process's affinity mask, as a GUI or "start /affinity" sets it. A machine with more
// than 64 processors splits them into groups and the mask covers ours: above the cap anyway.
int cpu_count() {
  long n = 0;
  DWORD_PTR processMask = 0, systemMask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask))
    n = __builtin_popcountll(uint64_t(processMask));
  if (n < 1) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    n = long(info.dwNumberOfProcessors);
  }
  return capped_cpus(n);
}

namespace {

// Standard input, read ahead by a thread of its own that blocks in ReadFile: the one way
// that works on a GUI's anonymous pipe, a console, a redirected file and under Wine (where
// standard input is not a Windows pipe, so that it cannot be peeked). The thread reads the
// handle directly, not through the C library, whose stream lock it would hold while it
// waits: exit() takes that lock to flush the streams, and would never get it. The thread is
// never joined; the process ends it at exit, and its queue is never freed for the same
// reason (it may still be inside a call). Nor does it ever return: at the end of the input
// it parks, since a GUI that sends "quit" and closes the pipe at once would otherwise have
// it leaving the thread library while the process exits, which crashes some runtimes.
class InputReader {
public:
  InputReader() { std::thread([this] { run(); }).detach(); }

  LineQueue queue;

private:
  void run() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    char buf[4096];
    while (in && in != INVALID_HANDLE_VALUE) {
      DWORD n = 0;
      if (!ReadFile(in, buf, sizeof(buf), &n, nullptr)) {
        // A message longer than the buffer arrives in parts, each but the last with
        // ERROR_MORE_DATA. Any other failure (ERROR_BROKEN_PIPE: the writer is gone) ends
        // the input.
        if (GetLastError() != ERROR_MORE_DATA)
          break;
      } else if (n == 0 && !zero_length_write(in))
        break;
      queue.push(buf, n);
    }
    queue.end();
    while (true)
      Sleep(INFINITE);
  }

  // Whether a read of no bytes that succeeded is a zero-length write of a GUI, which ends
  // nothing, rather than the end of the input. On a pipe it is such a write while the pipe
  // is still connected; a file or a console reads nothing only at its end. Under Wine a
  // pipe made by a Linux program reads nothing at its end and cannot be peeked: the end too.
  static bool zero_length_write(HANDLE in) {
    DWORD waiting = 0;
    return GetFileType(in) == FILE_TYPE_PIPE &&
           PeekNamedPipe(in, nullptr, 0, nullptr, &waiting, nullptr);
  }

};

// Started by the first look at the input: the command loop's first read, or the first poll
// of a search (bench's searches poll too, so bench starts it as well).
InputReader& input_reader() {
  static InputReader* reader = new InputReader;
  return *reader;
}

} // namespace

bool input_available() { return input_reader().queue.ready(); }

bool read_input_line(std::string& line) { return input_reader().queue.pop(line); }

#else

int get_system_time() {
  struct timeval t;
  gettimeofday(&t, nullptr);
  // Unsigned arithmetic wraps where signed would overflow; the result is the same 32 bits.
  return int(uint32_t(uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_usec) / 1000));
}

#ifdef __EMSCRIPTEN__

// What the page reports (navigator.hardwareConcurrency), or under Node the processors this
// process may run on (wasm/pre.js); one without threads (the single-thread build).
#ifdef __EMSCRIPTEN_PTHREADS__
EM_JS(int, host_cpu_count, (), { return Module["varnockCpuCount"](); });
#else
int host_cpu_count() { return 1; }
#endif

int cpu_count() {
  // Asked once: the answer does not change while the page is open.
  static const int n = capped_cpus(host_cpu_count());
  return n;
}

namespace {

// A page has no standard input, and Emscripten's under Node reports the end of the input
// whenever no line is waiting: the JavaScript around the engine pushes what it receives
// (each message of the page, each chunk of Node's standard input) into this queue with
// varnock_push_input, and the end of the input with varnock_end_input. It lives for the
// whole process: JavaScript may still push while the engine exits.
LineQueue& input_queue() {
  static LineQueue* queue = new LineQueue;
  return *queue;
}

#ifndef __EMSCRIPTEN_PTHREADS__
// With one thread the engine and the JavaScript that receives its input share one event
// loop, which runs only when the engine gives it the turn (Asyncify unwinds the stack and
// rewinds it when the promise settles). Waiting for a line hands the turn over until one is
// pushed; the search's poll hands it over for one round of the loop (a message channel or
// setImmediate: a timer would be clamped to 4 ms) so that lines sent meanwhile arrive.
EM_ASYNC_JS(void, wait_for_input, (), { await Module["varnockInputWait"](); });
EM_ASYNC_JS(void, yield_to_event_loop, (), { await Module["varnockYield"](); });
#endif

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void varnock_push_input(const char* data, int size) {
  if (size > 0)
    input_queue().push(data, std::size_t(size));
}

EMSCRIPTEN_KEEPALIVE void varnock_end_input() { input_queue().end(); }

} // extern "C"

bool input_available() {
#ifndef __EMSCRIPTEN_PTHREADS__
  yield_to_event_loop();
#endif
  return input_queue().ready();
}

bool read_input_line(std::string& line) {
#ifndef __EMSCRIPTEN_PTHREADS__
  // One thread cannot wait on the queue's condition: the line comes only once the event
  // loop has had its turn.
  while (!input_queue().ready())
    wait_for_input();
#endif
  return input_queue().pop(line);
}

#else

// The processors this process may run on, not those the machine has: tournament managers
// and containers pin engines to a few CPUs, and threads beyond those only fight for them.
int cpu_count() {
  long n = 0;
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0)
    n = CPU_COUNT(&set);
  else
    // A machine with more CPUs than the fixed set holds: the count is above our cap anyway.
    n = sysconf(_SC_NPROCESSORS_ONLN);
#else
  n = sysconf(_SC_NPROCESSORS_ONLN);
#endif
  return capped_cpus(n);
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

bool read_input_line(std::string& line) { return read_line(std::cin, line); }

#endif // __EMSCRIPTEN__

#endif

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

void LineSplitter::feed(const char* data, std::size_t size, std::deque<std::string>& out) {
  for (std::size_t i = 0; i < size; i++) {
    if (data[i] == '\n') {
      out.push_back(strip_line_end(partial));
      partial.clear();
    } else
      partial += data[i];
  }
}

bool LineSplitter::finish(std::string& line) {
  if (partial.empty())
    return false;
  line = strip_line_end(partial);
  partial.clear();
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
#ifdef _WIN32
  // Large pages need a privilege that users rarely grant: small pages, 2 MB aligned.
  return _aligned_malloc(rounded, HugePage);
#else
  void* mem = std::aligned_alloc(HugePage, rounded);
  if (!mem)
    return nullptr;
#if defined(MADV_HUGEPAGE)
  // Only advice: without transparent huge pages the block simply keeps small pages.
  madvise(mem, rounded, MADV_HUGEPAGE);
#endif
  return mem;
#endif
}

void large_free(void* mem) {
#ifdef _WIN32
  _aligned_free(mem);
#else
  std::free(mem);
#endif
}

bool cpu_has_popcnt() {
#if defined(__EMSCRIPTEN__)
  // WebAssembly has the instruction itself (i64.popcnt); the engine that runs the code
  // turns it into the processor's own.
  return true;
#elif defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
    return false;
  return (ecx >> 23) & 1;
#else
  return false;
#endif
}

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && defined(__POPCNT__)
// A build for a newer x86-64 level (MARCH=x86-64-v3 and the like) would die of an illegal
// instruction on an older processor, perhaps already in a static constructor of another
// unit. This check runs before every constructor of the program (priority 101) and is
// compiled for plain x86-64 whatever the build's level, helpers included (a helper compiled
// for the build's level would not be inlined into it), so it can say what is missing
// instead. The list is what the compiler was told it may use in this unit, which the build
// gives every unit alike.
#define PORTABLE_X86 __attribute__((target("arch=x86-64")))

namespace {

struct Instruction {
  const char* name;
  unsigned leaf, reg, bit;  // reg: 0 EBX, 1 ECX, 2 EDX of CPUID leaf (subleaf 0)
};

const Instruction Needed[] = {
  {"POPCNT", 1, 1, 23},
#ifdef __SSE3__
  {"SSE3", 1, 1, 0},
#endif
#ifdef __SSSE3__
  {"SSSE3", 1, 1, 9},
#endif
#ifdef __SSE4_1__
  {"SSE4.1", 1, 1, 19},
#endif
#ifdef __SSE4_2__
  {"SSE4.2", 1, 1, 20},
#endif
#ifdef __AVX__
  {"AVX", 1, 1, 28},
#endif
#ifdef __FMA__
  {"FMA", 1, 1, 12},
#endif
#ifdef __F16C__
  {"F16C", 1, 1, 29},
#endif
#ifdef __MOVBE__
  {"MOVBE", 1, 1, 22},
#endif
#ifdef __AVX2__
  {"AVX2", 7, 0, 5},
#endif
#ifdef __BMI__
  {"BMI1", 7, 0, 3},
#endif
#ifdef __BMI2__
  {"BMI2", 7, 0, 8},
#endif
#ifdef __AVX512F__
  {"AVX512F", 7, 0, 16},
#endif
#ifdef __AVX512DQ__
  {"AVX512DQ", 7, 0, 17},
#endif
#ifdef __AVX512CD__
  {"AVX512CD", 7, 0, 28},
#endif
#ifdef __AVX512BW__
  {"AVX512BW", 7, 0, 30},
#endif
#ifdef __AVX512VL__
  {"AVX512VL", 7, 0, 31},
#endif
#ifdef __LZCNT__
  {"LZCNT", 0x80000001, 1, 5},
#endif
};

#if defined(__AVX512F__)
const char* const Level = "x86-64-v4 (AVX-512)";
#elif defined(__AVX2__)
const char* const Level = "x86-64-v3 (AVX2, BMI2)";
#else
const char* const Level = "x86-64-v2 (POPCNT, SSE4.2)";
#endif

PORTABLE_X86 void cpuid(unsigned leaf, unsigned r[4]) {
  __asm__ __volatile__("cpuid" : "=a"(r[0]), "=b"(r[1]), "=c"(r[2]), "=d"(r[3])
                       : "a"(leaf), "c"(0u));
}

PORTABLE_X86 bool has(const Instruction& in) {
  unsigned r[4];
  cpuid(in.leaf & 0x80000000u, r);  // the highest leaf of the range
  if (r[0] < in.leaf)
    return false;
  cpuid(in.leaf, r);
  return (r[in.reg + 1] >> in.bit) & 1;
}

// AVX and AVX-512 also need the system to save their registers (XCR0) on a task switch.
PORTABLE_X86 bool system_saves_vector_registers() {
#ifdef __AVX__
  unsigned r[4];
  cpuid(1, r);
  if (!((r[2] >> 27) & 1))  // OSXSAVE: XGETBV may be used
    return false;
  unsigned lo, hi;
  __asm__ __volatile__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0u));
#ifdef __AVX512F__
  const unsigned Saved = 0xE6;  // SSE, AVX, the AVX-512 masks and upper registers
#else
  const unsigned Saved = 0x06;  // SSE and AVX
#endif
  return (lo & Saved) == Saved;
#else
  return true;
#endif
}

PORTABLE_X86 void append(char* buf, std::size_t& len, std::size_t cap, const char* s) {
  while (*s && len + 1 < cap)
    buf[len++] = *s++;
  buf[len] = 0;
}

__attribute__((constructor(101))) PORTABLE_X86 void refuse_older_processor() {
  char msg[512];
  std::size_t len = 0;
  bool missing = false;
  append(msg, len, sizeof msg, "This Varnock build needs an ");
  append(msg, len, sizeof msg, Level);
  append(msg, len, sizeof msg, " processor; this one lacks");
  for (const Instruction& in : Needed)
    if (!has(in)) {
      append(msg, len, sizeof msg, " ");
      append(msg, len, sizeof msg, in.name);
      missing = true;
    }
  if (!missing && !system_saves_vector_registers()) {
    append(msg, len, sizeof msg, " system support for the vector registers");
    missing = true;
  }
  if (!missing)
    return;
  append(msg, len, sizeof msg, ". Use the portable x86-64 build.\n");
  std::fputs(msg, stderr);
  std::fflush(stderr);
  std::_Exit(1);
}

} // namespace
#endif
