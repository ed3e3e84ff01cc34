// driver.h: what every libFuzzer driver shares: a failed property prints its message and
// aborts, so libFuzzer saves the input that broke it.
#ifndef FUZZ_DRIVER_H_INCLUDED
#define FUZZ_DRIVER_H_INCLUDED

#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(cond, what)                                                                     \
  do {                                                                                             \
    if (!(cond)) {                                                                                 \
      std::fprintf(stderr, "fuzz check failed: %s\n  %s\n", #cond, std::string(what).c_str());     \
      std::abort();                                                                                \
    }                                                                                              \
  } while (0)

#include "harness.h"

#endif // FUZZ_DRIVER_H_INCLUDED
