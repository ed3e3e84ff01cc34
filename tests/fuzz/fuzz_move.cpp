// fuzz_move.cpp: libFuzzer driver of fuzz::move_one (see harness.h).
#include "driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::move_one(data, size);
}
