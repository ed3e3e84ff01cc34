// fuzz_book.cpp: libFuzzer driver of fuzz::book_one (see harness.h).
#include "driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::book_one(data, size);
}
