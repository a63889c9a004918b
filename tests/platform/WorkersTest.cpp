#include "platform/Workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace partiva {
namespace {

// A worker that fails (running out of memory on a huge score) must not end
// the program: every worker ends, and the caller gets the failure.
TEST(Workers, AFailureOnAnyWorkerReachesTheCaller) {
  for (unsigned failing : {0u, 1u, 5u}) {
    std::atomic<int> finished{0};
    EXPECT_THROW(RunWorkers(6,
                            [&](unsigned w) {
                              if (w == failing) throw std::runtime_error("out of memory");
                              ++finished;
                            }),
                 std::runtime_error)
        << "worker " << failing;
    EXPECT_EQ(finished.load(), 5) << "worker " << failing;
  }
}

// The same for a short shared job: the calling thread always takes part.
TEST(Workers, AFailureInASharedJobReachesTheCaller) {
  EXPECT_THROW(TryRunSharedWorkers(2,
                                   [](unsigned w) {
                                     if (w == 0) throw std::runtime_error("out of memory");
                                   }),
               std::runtime_error);
  // The pool serves the next job as before.
  std::atomic<int> ran{0};
  EXPECT_TRUE(TryRunSharedWorkers(2, [&](unsigned) { ++ran; }));
  EXPECT_GE(ran.load(), 1);
}

}  // namespace
}  // namespace partiva
