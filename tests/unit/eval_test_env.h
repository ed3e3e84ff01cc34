// eval_test_env.h: start-up tables the evaluation tests need, built once per test binary.
#ifndef EVAL_TEST_ENV_H_INCLUDED
#define EVAL_TEST_ENV_H_INCLUDED

#include <gtest/gtest.h>

#include "bitbase.h"
#include "bitboard.h"
#include "position.h"

inline void init_eval_test_tables() {
  static bool done = false;
  if (done) return;
  done = true;
  init_bitboards();
  Position::init();
  init_kpk();
}

#endif // EVAL_TEST_ENV_H_INCLUDED
