// eval_test_env.h: start-up tables the evaluation tests need, built once per test binary.
#ifndef EVAL_TEST_ENV_H_INCLUDED
#define EVAL_TEST_ENV_H_INCLUDED

#include <gtest/gtest.h>

#include "bitbase.h"
#include "bitboard.h"
#include "position.h"
#include "thread.h"

inline void init_eval_test_tables() {
  static bool done = false;
  if (done) return;
  done = true;
  init_bitboards();
  Position::init();
  init_kpk();
  // The tests evaluate with thread indices 0 to 3.
  for (int i = 0; i < 4; i++) {
    Threads[i].materialTable.init();
    Threads[i].pawnTable.init();
  }
}

#endif // EVAL_TEST_ENV_H_INCLUDED
