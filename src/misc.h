// misc.h: identification text and the thin platform services (clock, processor count,
// stdin readiness) that the rest of the program uses instead of system headers.
#ifndef MISC_H_INCLUDED
#define MISC_H_INCLUDED

#include <cstddef>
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
int cpu_count();

// True when a read of standard input would not block. Meaningful only because stdin is
// unbuffered: bytes already pulled into a stream buffer are invisible to this test.
bool input_available();

// The protocol's one line rule, the same between and during searches: trailing CRs and
// blanks are not part of a line (CR LF line ends, padded lines). strip_line_end applies it
// to a line from elsewhere.
std::string strip_line_end(std::string line);

// Reads one line of `in` under that rule; false at the end of the input.
bool read_line(std::istream& in, std::string& line);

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

// CPUID leaf 1, ECX bit 23: the processor has the POPCNT instruction.
bool cpu_has_popcnt();

#endif // MISC_H_INCLUDED
