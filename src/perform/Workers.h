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

// Touches every page of freshly allocated, not yet used storage on `n`
// workers. The kernel maps a new page on its first touch; for tens of
// megabytes that costs more than filling them, and done by one thread (as a
// container's resize does) it cannot be shared. Storage only: no object is
// read or written.
inline void TouchPages(void* pStorage, size_t nBytes, unsigned n) {
#if defined(__SANITIZE_ADDRESS__)
  (void)pStorage, (void)nBytes, (void)n;  // the sanitizer watches unused storage; leave it alone
#else
  constexpr size_t kPage = 4096;
  if (n <= 1 || nBytes < 64 * kPage) return;
  auto* p = static_cast<volatile unsigned char*>(pStorage);
  RunWorkers(n, [&](unsigned w) {
    const size_t to = nBytes * (w + 1) / n;
    for (size_t o = nBytes * w / n; o < to; o += kPage) p[o] = 0;
  });
#endif
}

}  // namespace partiva::perform
