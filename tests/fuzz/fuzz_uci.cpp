// fuzz_uci.cpp: libFuzzer driver of fuzz::uci_one (see harness.h). Run it from the
// repository root: the book option is pointed at tests/data/books.
#include "driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::uci_one(data, size);
}
