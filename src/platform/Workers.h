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
#include <chrono>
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

// A pause inside a loop that waits for another thread for a few
// microseconds: it leaves the core's resources to the other thread.
inline void CpuRelax() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

namespace workers_detail {

// The kept threads. Made on first use and never destroyed: they wait, doing
// nothing, until the program ends. One per process, reached through Get()
// rather than handed around: its threads are a resource of the process, as
// its heap is, shared by whoever runs work in parallel (the MML generation,
// the score reader's encode-ahead, the renderer's banded redraw, the
// performance); one call at a time has them (another that finds them busy
// runs its own), so a pool per user would only add idle threads.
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
    const Claim claim(m_bBusy);
    if (!claim) return false;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!StartThreads(n)) return false;  // no threads to be had: the caller starts its own
      m_run = run;
      m_ctx = ctx;
      m_nWorkers = n;
      m_bShared = false;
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

  // A job of well under a millisecond, shared out by the job itself (each
  // call of run takes parts from a common counter until none is left), for a
  // thread that must never wait for threads to start or wake: run(ctx, 0)
  // runs on the calling thread, and run(ctx, k) on up to n - 1 kept threads,
  // as far as they come before the caller's own call has returned. Returns
  // after that call and the calls of the threads that came, or false at once
  // (having run nothing) when the threads serve another call.
  //
  // Waking a sleeping thread can take as long as such a job: threads that
  // ran one look for the next for a short while before they sleep, and of
  // the sleeping ones the caller wakes one, which wakes the next.
  bool TryRunShared(unsigned n, void (*run)(void*, unsigned), void* ctx) {
    const Claim claim(m_bBusy);
    if (!claim) return false;
    bool bWake = false;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_run = run;
      m_ctx = ctx;
      m_nWorkers = n;
      m_bShared = true;
      m_nJoined.store(0, std::memory_order_relaxed);
      m_nSlots.store(static_cast<int>(n) - 1, std::memory_order_relaxed);
      m_bOpen.store(true);
      m_nGeneration.fetch_add(1, std::memory_order_release);
      bWake = m_nSleeping.load(std::memory_order_relaxed) > 0 &&
              m_nSpinning.load(std::memory_order_relaxed) + 1 < static_cast<int>(n);
    }
    if (bWake) m_wake.notify_one();
    run(ctx, 0);
    // Threads that come from now on find nothing to do; those that came are
    // waited for.
    m_bOpen.store(false);
    if (m_nActive.load() != 0) {
      const auto until = std::chrono::steady_clock::now() + kSpinForShortJob;
      while (m_nActive.load(std::memory_order_acquire) != 0 && std::chrono::steady_clock::now() < until) Relax();
      std::unique_lock<std::mutex> lock(m_mutex);
      m_done.wait(lock, [this] { return m_nActive.load(std::memory_order_acquire) == 0; });
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bShared = false;
    m_run = nullptr;
    return true;
  }

  // Starts threads until n - 1 are kept, unless they serve a call. Returns
  // whether n - 1 are kept.
  bool Keep(unsigned n) {
    const Claim claim(m_bBusy);
    if (!claim) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    return StartThreads(n);
  }

 private:
  Pool() = default;

  // How long a thread that ran a shared job looks for the next before it
  // sleeps, and how long the caller of one looks for the threads' end.
  static constexpr auto kSpinAfterShortJob = std::chrono::microseconds(500);
  static constexpr auto kSpinForShortJob = std::chrono::microseconds(1000);

  // The threads taken for one call, if they were free; free again when the
  // call ends, however it ends.
  class Claim {
   public:
    explicit Claim(std::atomic<bool>& busy) : m_busy(busy) {
      bool bFree = false;
      m_bHeld = busy.compare_exchange_strong(bFree, true, std::memory_order_acquire);
    }
    ~Claim() {
      if (m_bHeld) m_busy.store(false, std::memory_order_release);
    }
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    explicit operator bool() const { return m_bHeld; }

   private:
    std::atomic<bool>& m_busy;
    bool m_bHeld = false;
  };

  // Under m_mutex.
  bool StartThreads(unsigned n) {
    try {
      while (m_threads.size() < n - 1) {
        const unsigned w = static_cast<unsigned>(m_threads.size()) + 1;
        m_threads.emplace_back([this, w] { Serve(w); });
      }
    } catch (...) {
    }
    return m_threads.size() >= n - 1;
  }

  static void Relax() { CpuRelax(); }

  // Takes part in the open shared job, if it still wants a thread; without
  // the lock, so that threads that come at once do not queue for it.
  bool JoinShared() {
    // Counted before looking: the caller closes the job and then waits for
    // every thread counted, so a thread that saw it open is waited for.
    m_nActive.fetch_add(1);
    const bool bJoined = m_bOpen.load() && m_nSlots.fetch_sub(1, std::memory_order_acq_rel) > 0;
    if (bJoined) {
      const int k = m_nJoined.fetch_add(1, std::memory_order_relaxed) + 1;
      // Pass the wake-up on while more threads are wanted than look.
      if (m_nSleeping.load(std::memory_order_relaxed) > 0 &&
          k + m_nSpinning.load(std::memory_order_relaxed) + 1 < static_cast<int>(m_nWorkers))
        m_wake.notify_one();
      m_run(m_ctx, static_cast<unsigned>(k));  // does not throw: the caller's function catches
    }
    if (m_nActive.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      std::lock_guard<std::mutex> lock(m_mutex);  // the caller tests m_nActive under it before it sleeps
      m_done.notify_one();
    }
    return bJoined;
  }

  void Serve(unsigned w) {
    uint64_t seen = 0;
    bool bSpin = false;
    while (true) {
      if (bSpin) {
        bSpin = false;
        m_nSpinning.fetch_add(1, std::memory_order_relaxed);
        const auto until = std::chrono::steady_clock::now() + kSpinAfterShortJob;
        while (m_nGeneration.load(std::memory_order_acquire) == seen && std::chrono::steady_clock::now() < until)
          Relax();
        m_nSpinning.fetch_sub(1, std::memory_order_relaxed);
        const uint64_t now = m_nGeneration.load(std::memory_order_acquire);
        if (now != seen && m_bOpen.load()) {
          seen = now;
          JoinShared();
          bSpin = true;
          continue;
        }
      }
      std::unique_lock<std::mutex> lock(m_mutex);
      if (m_nGeneration.load(std::memory_order_relaxed) == seen) {
        m_nSleeping.fetch_add(1, std::memory_order_relaxed);
        m_wake.wait(lock, [&] { return m_nGeneration.load(std::memory_order_relaxed) != seen; });
        m_nSleeping.fetch_sub(1, std::memory_order_relaxed);
      }
      seen = m_nGeneration.load(std::memory_order_relaxed);
      if (m_bShared) {
        lock.unlock();
        JoinShared();
        // Also when it came too late: short jobs are being asked for, and
        // a thread woken for each would always come too late.
        bSpin = true;
        continue;
      }
      // Not needed this time, or woken for a shared job that has ended.
      if (w >= m_nWorkers || !m_run) continue;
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
  unsigned m_nPending = 0;  // a job for every thread: threads yet to end it
  std::atomic<uint64_t> m_nGeneration{0};
  // A shared job (set under m_mutex while the caller starts and ends it):
  // whether it still takes threads, how many more it takes and how many
  // came; threads counted as taking part, asleep, and looking for a job.
  bool m_bShared = false;
  std::atomic<bool> m_bOpen{false};
  std::atomic<int> m_nSlots{0};
  std::atomic<int> m_nJoined{0};
  std::atomic<int> m_nActive{0};
  std::atomic<int> m_nSleeping{0};
  std::atomic<int> m_nSpinning{0};
};

// A worker function that keeps the first failure of any worker for the
// caller: a failure must not end a worker thread (nor the kept pool), and
// the caller rethrows it once every worker has ended.
template <class Fn>
class Guarded {
 public:
  explicit Guarded(Fn& fn) : m_fn(fn) {}
  void operator()(unsigned w) {
    try {
      m_fn(w);
    } catch (...) {
      std::lock_guard<std::mutex> lock(m_lock);
      if (!m_failure) m_failure = std::current_exception();
    }
  }
  // Runs worker w of the Guarded at `ctx` (the pool's form of a job).
  static void Run(void* ctx, unsigned w) { (*static_cast<Guarded*>(ctx))(w); }
  void RethrowFailure() const {
    if (m_failure) std::rethrow_exception(m_failure);
  }

 private:
  Fn& m_fn;
  std::mutex m_lock;
  std::exception_ptr m_failure;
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
  workers_detail::Guarded<Fn> guarded(fn);
  if (!workers_detail::Pool::Get().TryRun(n, &workers_detail::Guarded<Fn>::Run, &guarded)) {
    std::vector<std::thread> threads;
    try {
      threads.reserve(n - 1);
      for (unsigned w = 1; w < n; ++w) threads.emplace_back([&guarded, w] { guarded(w); });
    } catch (...) {
      for (std::thread& t : threads) t.join();
      throw;
    }
    guarded(0u);
    for (std::thread& t : threads) t.join();
  }
  guarded.RethrowFailure();
}

// Runs fn(0) on the calling thread and fn(k) on up to n - 1 kept threads
// that are at hand, for a job of well under a millisecond on a thread that
// must never wait for threads to start or wake (a redraw on the UI thread).
// Every call must take its work from a shared counter until none is left:
// which threads come, and when, is not known; the calling thread may do it
// all. Returns when the calling thread's call and those of the threads that
// came have returned, a failure on any reaching the caller as RunWorkers
// does; or false, having run nothing, when the kept threads serve another
// call (a performance being built, or this being called from one of them):
// the caller then does the work alone.
template <class Fn>
bool TryRunSharedWorkers(unsigned n, Fn fn) {
  if (n <= 1) {
    fn(0u);
    return true;
  }
  workers_detail::Guarded<Fn> guarded(fn);
  if (!workers_detail::Pool::Get().TryRunShared(n, &workers_detail::Guarded<Fn>::Run, &guarded)) return false;
  guarded.RethrowFailure();
  return true;
}

// Starts kept threads for TryRunSharedWorkers(n) ahead of time, unless they
// serve a call just now. Returns whether there are enough.
inline bool KeepWorkers(unsigned n) { return n <= 1 || workers_detail::Pool::Get().Keep(n); }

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
