// benchmark.h: the command-line benchmark, "varnock bench [hash] [threads] [limit] [fen file]
// [depth|time|nodes|perft]", run by main when the program has arguments.
#ifndef BENCHMARK_H_INCLUDED
#define BENCHMARK_H_INCLUDED

// argv[1] must be "bench"; anything else, or more than five further arguments, prints the
// usage line. Progress and the summary go to standard error. Ends the process with status
// 1 when the FEN file cannot be opened; otherwise returns to main.
void benchmark(int argc, char* argv[]);

#endif // BENCHMARK_H_INCLUDED
