#pragma once
// Sharing the work of one big build among a few threads of the calling
// thread's own (the performance core's only concurrency: every worker writes
// its own part of the result and they are joined before anything is read).
#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace partiva::perform {

// Runs fn(worker) for workers 0..n-1; the calling thread is worker 0.
template <class Fn>
void RunWorkers(unsigned n, Fn fn) {
  if (n <= 1) {
    fn(0u);
    return;
  }
  std::vector<std::thread> threads;
  threads.reserve(n - 1);
  for (unsigned w = 1; w < n; ++w) threads.emplace_back(fn, w);
  fn(0u);
  for (std::thread& t : threads) t.join();
}

// Workers for `nWork` items (objects or events): small jobs stay on the
// calling thread, where starting threads would cost more than they save.
inline unsigned WorkerCount(size_t nWork) {
  if (nWork < 20000) return 1;
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

}  // namespace partiva::perform
