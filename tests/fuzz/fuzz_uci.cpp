// fuzz_uci.cpp: libFuzzer driver of fuzz::uci_one (see harness.h). The book option is
// pointed at the books in tests/data/books.
#include "driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::uci_one(data, size);
}
