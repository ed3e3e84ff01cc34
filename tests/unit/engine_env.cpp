// engine_env.cpp: the one start-up of the unit test binary, before any test runs: the
// engine's own init_engine(), then the caches of threads 0 to 3 whatever the machine's
// default thread count: some evaluation tests give positions those thread indices.
#include <gtest/gtest.h>

#include "thread.h"
#include "uci.h"

namespace {

struct EngineEnvironment : ::testing::Environment {
  void SetUp() override {
    init_engine();
    Threads.init_hash_tables(4);
  }
};

const auto* const Registered = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

} // namespace
