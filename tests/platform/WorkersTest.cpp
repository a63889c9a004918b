#include "platform/Workers.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <stdexcept>
#include <thread>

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

// Short shared jobs one after another, as redraws come: threads that ran one
// look for the next while it is being handed out, and another thread's
// builds take the kept threads now and then. Every part of every job is done
// once, by whichever threads come, and what they wrote is there for the
// caller when the call returns.
TEST(Workers, BackToBackSharedJobsDoEveryPartOnce) {
  constexpr int kParts = 48;
  std::atomic<bool> stop{false};
  std::atomic<int> builds{0};
  std::thread builder([&] {
    while (!stop) {
      std::array<int, 3> done{};
      RunWorkers(3, [&](unsigned w) { done[w] = static_cast<int>(w) + 1; });
      if (done != std::array<int, 3>{1, 2, 3}) ADD_FAILURE() << "a worker of a build did not run";
      ++builds;
      std::this_thread::yield();
    }
  });
  int shared = 0;
  for (int job = 0; job < 1500; ++job) {
    std::array<int, kParts> parts{};  // plain ints: written by the workers, read here
    std::atomic<int> next{0};
    auto work = [&](unsigned) {
      for (int i = next++; i < kParts; i = next++) parts[i] += job + 1;
    };
    if (TryRunSharedWorkers(4, work))
      ++shared;
    else
      work(0);  // the kept threads serve the build: the caller does it alone
    for (int i = 0; i < kParts; ++i) ASSERT_EQ(parts[i], job + 1) << "job " << job << " part " << i;
  }
  stop = true;
  builder.join();
  EXPECT_GT(shared, 0);
  EXPECT_GT(builds.load(), 0);
}

}  // namespace
}  // namespace partiva
