#pragma once
// Sharing the work of one big job among a few threads (building a
// performance, writing a MIDI file, encoding the fingers of a large score):
// every worker writes its own part of the result and all of them have ended
// before anything is read.
//
// The threads are kept: starting and joining a handful of threads costs
// milliseconds on a busy or virtual machine, as much as the work they share.
// One set of waiting threads serves the whole process; a call that finds it
// busy (another thread's build, or a worker asking for workers) starts
// threads of its own as before.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace partiva {

namespace workers_detail {

// The kept threads. Made on first use and never destroyed: they wait, doing
// nothing, until the program ends.
class Pool {
 public:
  static Pool& Get() {
    static Pool* pool = new Pool;  // never deleted: its threads live as long as the program
    return *pool;
  }

  // Runs run(ctx, w) for w = 1 .. n-1 on kept threads and run(ctx, 0) on the
  // calling thread; returns false at once (having run nothing) when the
  // threads serve another call.
  bool TryRun(unsigned n, void (*run)(void*, unsigned), void* ctx) {
    bool bFree = false;
    if (!m_bBusy.compare_exchange_strong(bFree, true, std::memory_order_acquire)) return false;
    struct Release {
      std::atomic<bool>& busy;
      ~Release() { busy.store(false, std::memory_order_release); }
    } release{m_bBusy};
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      try {
        while (m_threads.size() < n - 1) {
          const unsigned w = static_cast<unsigned>(m_threads.size()) + 1;
          m_threads.emplace_back([this, w] { Serve(w); });
        }
      } catch (...) {
        if (m_threads.size() < n - 1) return false;  // no threads to be had: the caller starts its own
      }
      m_run = run;
      m_ctx = ctx;
      m_nWorkers = n;
      m_nPending = n - 1;
      ++m_nGeneration;
    }
    m_wake.notify_all();
    run(ctx, 0);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] { return m_nPending == 0; });
    m_run = nullptr;
    return true;
  }

 private:
  Pool() = default;

  void Serve(unsigned w) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
      m_wake.wait(lock, [&] { return m_nGeneration != seen; });
      seen = m_nGeneration;
      if (w >= m_nWorkers) continue;  // not needed this time
      void (*run)(void*, unsigned) = m_run;
      void* ctx = m_ctx;
      lock.unlock();
      run(ctx, w);  // does not throw: the caller's function catches
      lock.lock();
      if (--m_nPending == 0) m_done.notify_one();
    }
  }

  std::atomic<bool> m_bBusy{false};  // set by the call the threads serve
  std::mutex m_mutex;
  std::condition_variable m_wake, m_done;
  std::vector<std::thread> m_threads;  // worker w is m_threads[w - 1]
  void (*m_run)(void*, unsigned) = nullptr;
  void* m_ctx = nullptr;
  unsigned m_nWorkers = 0;
  unsigned m_nPending = 0;
  uint64_t m_nGeneration = 0;
};

}  // namespace workers_detail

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
  using Guarded = decltype(guarded);
  const auto run = [](void* ctx, unsigned w) { (*static_cast<Guarded*>(ctx))(w); };
  if (!workers_detail::Pool::Get().TryRun(n, run, &guarded)) {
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
  }
  if (failure) std::rethrow_exception(failure);
}

// Workers for `nWork` items (objects or events): small jobs stay on the
// calling thread, where waking threads would cost more than they save.
inline unsigned WorkerCount(size_t nWork) {
  if (nWork < 20000) return 1;
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

// Asks the system to map every page of freshly allocated, not yet used
// storage: part `part` of `nParts` (to be shared among workers). The kernel
// maps a new page on its first touch; for tens of megabytes that costs more
// than filling them, and done by one thread (as a container's resize does)
// it cannot be shared. No object is read or written: where the system cannot
// do this, the pages are simply mapped later by their first write.
inline void TouchPagesPart(void* pStorage, size_t nBytes, unsigned part, unsigned nParts) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  constexpr uintptr_t kPage = 4096;
  if (nParts == 0 || nBytes < 64 * kPage) return;
  const uintptr_t first = (reinterpret_cast<uintptr_t>(pStorage) + kPage - 1) & ~(kPage - 1);
  const uintptr_t last = (reinterpret_cast<uintptr_t>(pStorage) + nBytes) & ~(kPage - 1);
  if (last <= first) return;
  const uintptr_t pages = (last - first) / kPage;
  const uintptr_t from = first + pages * part / nParts * kPage;
  const uintptr_t to = first + pages * (part + 1) / nParts * kPage;
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)pStorage, (void)nBytes, (void)part, (void)nParts;
#endif
}

// The same for all of the storage, on `n` workers.
inline void TouchPages(void* pStorage, size_t nBytes, unsigned n) {
  if (n <= 1) return;
  RunWorkers(n, [&](unsigned w) { TouchPagesPart(pStorage, nBytes, w, n); });
}

}  // namespace partiva
