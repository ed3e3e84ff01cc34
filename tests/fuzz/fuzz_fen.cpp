// fuzz_fen.cpp: libFuzzer driver of fuzz::fen_one (see harness.h).
#include "driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::fen_one(data, size);
}
