#pragma once
// Sharing the work of one big build among a few threads of the calling
// thread's own (the performance core's only concurrency: every worker writes
// its own part of the result and they are joined before anything is read).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace partiva::perform {

// Runs fn(worker) for workers 0..n-1; the calling thread is worker 0.
// A failure on any worker (running out of memory on a huge score) reaches
// the caller as the first exception thrown, after every worker has ended.
template <class Fn>
void RunWorkers(unsigned n, Fn fn) {
  if (n <= 1) {
    fn(0u);
    return;
  }
  std::exception_ptr failure;
  std::mutex failureLock;
  auto guarded = [&](unsigned w) {
    try {
      fn(w);
    } catch (...) {
      std::lock_guard<std::mutex> lock(failureLock);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  try {
    threads.reserve(n - 1);
    for (unsigned w = 1; w < n; ++w) threads.emplace_back(guarded, w);
  } catch (...) {
    for (std::thread& t : threads) t.join();
    throw;
  }
  guarded(0u);
  for (std::thread& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
}

// Workers for `nWork` items (objects or events): small jobs stay on the
// calling thread, where starting threads would cost more than they save.
inline unsigned WorkerCount(size_t nWork) {
  if (nWork < 20000) return 1;
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

// Asks the system to map every page of freshly allocated, not yet used
// storage, shared among `n` workers. The kernel maps a new page on its first
// touch; for tens of megabytes that costs more than filling them, and done by
// one thread (as a container's resize does) it cannot be shared. No object is
// read or written: where the system cannot do this, the pages are simply
// mapped later by their first write.
inline void TouchPages(void* pStorage, size_t nBytes, unsigned n) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  constexpr uintptr_t kPage = 4096;
  if (n <= 1 || nBytes < 64 * kPage) return;
  const uintptr_t first = (reinterpret_cast<uintptr_t>(pStorage) + kPage - 1) & ~(kPage - 1);
  const uintptr_t last = (reinterpret_cast<uintptr_t>(pStorage) + nBytes) & ~(kPage - 1);
  if (last <= first) return;
  const uintptr_t pages = (last - first) / kPage;
  RunWorkers(n, [&](unsigned w) {
    const uintptr_t from = first + pages * w / n * kPage;
    const uintptr_t to = first + pages * (w + 1) / n * kPage;
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
  });
#else
  (void)pStorage, (void)nBytes, (void)n;
#endif
}

}  // namespace partiva::perform
