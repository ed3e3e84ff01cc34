// rkiss.h: a small, fast pseudo-random generator (four 64-bit words of state).
// Every generator starts from the same fixed state, so the hash keys built from it are
// the same in every run; callers wanting varying sequences discard some draws first.
#ifndef RKISS_H_INCLUDED
#define RKISS_H_INCLUDED

#include <cstdint>

class RKISS {
public:
  RKISS() : a(0x46DD577FF603B540ULL), b(0xC4077BDDFACF987BULL),
            c(0xBBF4D93B7200E858ULL), d(0xD3E075CFD449BB1EULL) {}

  uint64_t rand64() {
    const uint64_t e = a - rotl(b, 7);
    a = b ^ rotl(c, 13);
    b = c + rotl(d, 37);
    c = d + e;
    return d = e + a;
  }

  // The low bits of the next 64-bit draw, e.g. rand<unsigned>() for 32 bits.
  template<typename T> T rand() { return T(rand64()); }

private:
  static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

  uint64_t a, b, c, d;
};

#endif // RKISS_H_INCLUDED
