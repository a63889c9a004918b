#include "model/Arena.h"

#include <cstdlib>
#include <new>
#include <system_error>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define PARTIVA_ARENA_ASAN 1
#include <sanitizer/asan_interface.h>
#define ARENA_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define ARENA_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define PARTIVA_ARENA_ASAN 0
#define ARENA_POISON(p, n) ((void)(p), (void)(n))
#define ARENA_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// Blocks come from the system's page mapping where there is one (POSIX): an
// aligned block is cut from a mapping of twice its size. They do not ask for
// transparent huge pages (MADV_HUGEPAGE): with the kernel's usual "madvise"
// defragmentation a huge-page fault may first compact memory, and touching a
// fresh 40 MB score measured 8 to 170 ms that way against 4.3 to 5 ms with
// small pages. In the sanitizer build and elsewhere blocks come from the
// aligned heap; the leak checker then sees the pointers they hold.
#if !PARTIVA_ARENA_ASAN && (defined(__unix__) || defined(__APPLE__))
#define PARTIVA_ARENA_MMAP 1
#include <sys/mman.h>
#else
#define PARTIVA_ARENA_MMAP 0
#endif
#if defined(_WIN32)
#include <malloc.h>
#endif

namespace partiva {

struct Arena::Block {
  Arena* owner;  // first: Of() reads it from the block's start
  Block* next;
};

struct alignas(16) Arena::Large {
  Arena* owner;
  Large* prev;
  Large* next;
  size_t size;
};

namespace {

// The header takes one cache line at the start of every block.
constexpr size_t kHeaderBytes = 64;
static_assert(sizeof(void*) * 2 <= kHeaderBytes);

// Blocks of closed arenas are kept for the next document, up to this many:
// reading a score into memory that is already mapped skips the page faults
// and the kernel's page clearing. Beyond it they go back to the system.
constexpr size_t kCachedBlocks = 32;

struct BlockCache {
  std::mutex lock;
  std::vector<void*> blocks;
};

BlockCache& GetBlockCache() {
  static BlockCache* cache = new BlockCache;  // outlives every arena
  return *cache;
}

void* MapBlock() {
#if PARTIVA_ARENA_MMAP
  // Twice the size, then trimmed to an aligned block.
  const size_t span = 2 * Arena::kBlockSize;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + Arena::kBlockSize - 1) & ~(uintptr_t{Arena::kBlockSize} - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t tail = aligned + Arena::kBlockSize;
  if (start + span > tail) munmap(reinterpret_cast<void*>(tail), start + span - tail);
  return reinterpret_cast<void*>(aligned);
#elif defined(_WIN32)
  void* block = _aligned_malloc(Arena::kBlockSize, Arena::kBlockSize);
  if (!block) throw std::bad_alloc();
  return block;
#else
  void* block = std::aligned_alloc(Arena::kBlockSize, Arena::kBlockSize);
  if (!block) throw std::bad_alloc();
  return block;
#endif
}

void UnmapBlock(void* block) {
#if PARTIVA_ARENA_MMAP
  munmap(block, Arena::kBlockSize);
#elif defined(_WIN32)
  _aligned_free(block);
#else
  std::free(block);
#endif
}

void* TakeBlock() {
  if (!PARTIVA_ARENA_ASAN) {
    BlockCache& cache = GetBlockCache();
    std::lock_guard<std::mutex> g(cache.lock);
    if (!cache.blocks.empty()) {
      void* b = cache.blocks.back();
      cache.blocks.pop_back();
      return b;
    }
  }
  return MapBlock();
}

void GiveBackBlock(void* block) {
  // The sanitizer build frees at once, so a slot used after its arena is gone
  // is reported as a use after free.
  if (!PARTIVA_ARENA_ASAN) {
    BlockCache& cache = GetBlockCache();
    std::lock_guard<std::mutex> g(cache.lock);
    if (cache.blocks.size() < kCachedBlocks) {
      cache.blocks.push_back(block);
      return;
    }
  }
  UnmapBlock(block);
}

// The smallest slot holds two words: a free made elsewhere keeps the next
// slot and the size class in it.
constexpr size_t ClassOf(size_t n) { return n <= 2 * Arena::kGranule ? 2 : (n + Arena::kGranule - 1) / Arena::kGranule; }

struct FreedElsewhere {
  void* next;
  size_t cls;
};

}  // namespace

constinit thread_local Arena* Arena::t_pCurrent = nullptr;

Arena::Arena() = default;

Arena::Arena(Arena& owner) : m_pOwner(&owner) {}

Arena::~Arena() {
  StopPreparing();
  if (m_pOwner) {
    HandOver();
    return;
  }
  while (m_pAdopted) {
    Block* b = m_pAdopted;
    m_pAdopted = b->next;
    ARENA_UNPOISON(reinterpret_cast<char*>(b), kBlockSize);
    GiveBackBlock(b);
  }
  for (void* b : m_Prepared) GiveBackBlock(b);
  while (m_pLarge) {
    Large* l = m_pLarge;
    m_pLarge = l->next;
    ::operator delete(l);
  }
  while (m_pBlocks) {
    Block* b = m_pBlocks;
    m_pBlocks = b->next;
    ARENA_UNPOISON(reinterpret_cast<char*>(b), kBlockSize);
    GiveBackBlock(b);
  }
}

Arena& Arena::Shared() {
  static Arena* shared = [] {
    auto* a = new Arena;  // never destroyed: objects of it may live until exit
    a->m_bLocked = true;
    return a;
  }();
  return *shared;
}

Arena* Arena::Of(const void* p, size_t n) noexcept {
  return n > kMaxSlot ? (static_cast<const Large*>(p) - 1)->owner : Of(p);
}

size_t Arena::BlockBytesTaken() const noexcept {
  if (!m_pBlocks) return m_nAdoptedBytesTaken;
  return m_nAdoptedBytesTaken + (m_nBlocks - 1) * kBlockSize +
         static_cast<size_t>(m_pNext - reinterpret_cast<char*>(m_pBlocks));
}

void Arena::HandOver() noexcept {
  Arena& owner = *m_pOwner;
  for (void* b : m_Prepared) GiveBackBlock(b);
  const size_t taken = BlockBytesTaken();
  std::lock_guard<std::mutex> g(owner.m_Lock);
  while (m_pBlocks) {
    Block* b = m_pBlocks;
    m_pBlocks = b->next;
    b->next = owner.m_pAdopted;
    owner.m_pAdopted = b;
    ++owner.m_nAdoptedBlocks;
  }
  owner.m_nAdoptedBytesTaken += taken;
  while (m_pLarge) {
    Large* l = m_pLarge;
    m_pLarge = l->next;
    l->prev = nullptr;
    l->next = owner.m_pLarge;
    if (owner.m_pLarge) owner.m_pLarge->prev = l;
    owner.m_pLarge = l;
  }
  owner.m_nBytesInUse += m_nBytesInUse;
  m_nBytesInUse = 0;
}

namespace {
// Blocks the helper keeps ready ahead of the allocating thread.
constexpr size_t kBlocksAhead = 3;
}  // namespace

void Arena::PrepareBlocks(size_t bytes) {
  if (m_bLocked || m_Preparer.joinable()) return;
  const size_t nBlocks = bytes / kBlockSize;
  if (nBlocks < 2) return;
  m_bStopPreparing = false;
  try {
    m_Preparer = std::thread([this, nBlocks] { PrepareLoop(nBlocks); });
  } catch (const std::system_error&) {
    // Without a helper every block is made when it is needed.
  }
}

void Arena::StopPreparing() noexcept {
  if (!m_Preparer.joinable()) return;
  {
    std::lock_guard<std::mutex> g(m_PrepareLock);
    m_bStopPreparing = true;
  }
  m_PrepareWake.notify_all();
  m_Preparer.join();
}

void Arena::PrepareLoop(size_t nBlocks) noexcept {
  for (size_t i = 0; i < nBlocks; ++i) {
    {
      std::unique_lock<std::mutex> g(m_PrepareLock);
      m_PrepareWake.wait(g, [this] { return m_bStopPreparing || m_Prepared.size() < kBlocksAhead; });
      if (m_bStopPreparing) return;
    }
    void* block;
    try {
      block = TakeBlock();
    } catch (const std::bad_alloc&) {
      return;
    }
    // One write per page makes the kernel give the block all its pages.
    for (size_t off = 0; off < kBlockSize; off += 4096) static_cast<volatile char*>(block)[off] = 0;
    std::lock_guard<std::mutex> g(m_PrepareLock);
    m_Prepared.push_back(block);
  }
}

void Arena::NewBlock() {
  void* raw = nullptr;
  if (m_Preparer.joinable()) {
    {
      std::lock_guard<std::mutex> g(m_PrepareLock);
      if (!m_Prepared.empty()) {
        raw = m_Prepared.front();
        m_Prepared.erase(m_Prepared.begin());
      }
    }
    m_PrepareWake.notify_one();
  } else if (!m_Prepared.empty()) {
    raw = m_Prepared.back();
    m_Prepared.pop_back();
  }
  auto* b = static_cast<Block*>(raw ? raw : TakeBlock());
  b->owner = m_pOwner ? m_pOwner : this;
  b->next = m_pBlocks;
  m_pBlocks = b;
  ++m_nBlocks;
  m_pNext = reinterpret_cast<char*>(b) + kHeaderBytes;
  m_pEnd = reinterpret_cast<char*>(b) + kBlockSize;
  ARENA_POISON(m_pNext, static_cast<size_t>(m_pEnd - m_pNext));
}

void* Arena::Allocate(size_t n) {
  if (n > kMaxSlot) {
    if (!m_bLocked) return AllocateLarge(n);
    std::lock_guard<std::mutex> g(m_Lock);
    return AllocateLarge(n);
  }
  if (!m_bLocked) {
    if (m_pFreedElsewhere.load(std::memory_order_relaxed)) TakeBackFreesFromElsewhere();
    return AllocateSmall(ClassOf(n));
  }
  std::lock_guard<std::mutex> g(m_Lock);
  return AllocateSmall(ClassOf(n));
}

void* Arena::AllocateSmall(size_t cls) {
  const size_t bytes = cls * kGranule;
  m_nBytesInUse += bytes;
  if (void* p = m_FreeLists[cls]) {
    ARENA_UNPOISON(p, bytes);
    m_FreeLists[cls] = *static_cast<void**>(p);
    return p;
  }
  if (static_cast<size_t>(m_pEnd - m_pNext) < bytes) NewBlock();
  void* p = m_pNext;
  m_pNext += bytes;
  ARENA_UNPOISON(p, bytes);
  return p;
}

void* Arena::AllocateLarge(size_t n) {
  auto* l = static_cast<Large*>(::operator new(sizeof(Large) + n));
  l->owner = m_pOwner ? m_pOwner : this;
  l->prev = nullptr;
  l->next = m_pLarge;
  l->size = n;
  if (m_pLarge) m_pLarge->prev = l;
  m_pLarge = l;
  m_nBytesInUse += n;
  return l + 1;
}

void Arena::Free(void* p, size_t n) noexcept {
  if (!p) return;
  if (n > kMaxSlot) {
    Arena* a = (static_cast<Large*>(p) - 1)->owner;
    if (a->m_bClosing) return;
    if (!a->m_bLocked) return a == t_pCurrent ? a->FreeLarge(p) : a->FreeElsewhere(p, 0);
    std::lock_guard<std::mutex> g(a->m_Lock);
    return a->FreeLarge(p);
  }
  Arena* a = Of(p);
  const size_t cls = ClassOf(n);
  if (a->m_bClosing) {
    ARENA_POISON(p, cls * kGranule);
    return;
  }
  if (!a->m_bLocked) return a == t_pCurrent ? a->FreeSmall(p, cls) : a->FreeElsewhere(p, cls);
  std::lock_guard<std::mutex> g(a->m_Lock);
  a->FreeSmall(p, cls);
}

void Arena::FreeSmall(void* p, size_t cls) noexcept {
  *static_cast<void**>(p) = m_FreeLists[cls];
  m_FreeLists[cls] = p;
  m_nBytesInUse -= cls * kGranule;
  ARENA_POISON(p, cls * kGranule);
}

void Arena::FreeElsewhere(void* p, size_t cls) noexcept {
  auto* f = static_cast<FreedElsewhere*>(p);
  ARENA_UNPOISON(f, sizeof *f);
  f->cls = cls;
  f->next = m_pFreedElsewhere.load(std::memory_order_relaxed);
  while (!m_pFreedElsewhere.compare_exchange_weak(f->next, f, std::memory_order_release, std::memory_order_relaxed)) {
  }
  if (cls) ARENA_POISON(f, cls * kGranule);
}

void Arena::TakeBackFreesFromElsewhere() noexcept {
  void* p = m_pFreedElsewhere.exchange(nullptr, std::memory_order_acquire);
  while (p) {
    auto* f = static_cast<FreedElsewhere*>(p);
    ARENA_UNPOISON(f, sizeof *f);
    void* next = f->next;
    if (f->cls)
      FreeSmall(f, f->cls);
    else
      FreeLarge(f);
    p = next;
  }
}

void Arena::FreeLarge(void* p) noexcept {
  Large* l = static_cast<Large*>(p) - 1;
  if (l->prev)
    l->prev->next = l->next;
  else
    m_pLarge = l->next;
  if (l->next) l->next->prev = l->prev;
  m_nBytesInUse -= l->size;
  ::operator delete(l);
}

}  // namespace partiva
