#pragma once
// The score's block allocator. Score objects, attributes, attribute-list
// arrays and attribute texts are small and numerous (a large score holds a
// million of them); taken one by one from the general heap they cost an
// allocator header each, and closing the score costs a free each. An arena
// hands them out from large blocks instead:
//
//  - Slots come in size classes of 8 bytes (16 at least) up to kMaxSlot; a
//    freed slot goes to its class's free list and is handed out again by the
//    next edit. Larger requests (long attribute lists) go to the heap,
//    prefixed with a link so the arena still owns and releases them.
//  - Blocks are kBlockSize bytes, aligned to their size, and open with a
//    header naming their arena, so the arena of any slot is found from its
//    address alone: an object of one arena may be linked into a score of
//    another and is still freed into its own.
//  - A document owns one arena. Closing the document marks it closing: frees
//    into it are then no-ops, and its blocks go back at once when it is
//    destroyed (up to 32 of them are kept for the next document, already
//    paged in). Whatever of another arena hangs in the document is freed
//    normally (see COrviDTMDoc's destructor). Nothing of a document may be
//    kept beyond it: what must outlive it (the copy buffer's copies) is made
//    in the shared arena.
//  - Every thread has a current arena (ArenaScope sets it); without a scope it
//    is the process-wide shared arena, which never goes away and is locked,
//    so objects made anywhere outside a document (tests, the copy buffer,
//    tools) need nothing special. A document arena takes no lock: it hands
//    out slots only where it is current (the thread reading or editing that
//    document), frees made there go straight to its free lists, and frees
//    made anywhere else go to a lock-free list it takes back at its next
//    allocation.
//
// In the sanitizer build freed slots and unused block space are poisoned, so
// a use after free or beyond a slot is reported as it would be for the heap,
// and blocks come from the heap so the leak checker sees what they point to.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace partiva {

class Arena {
 public:
  static constexpr size_t kBlockSize = size_t{2} << 20;
  static constexpr size_t kMaxSlot = 256;
  static constexpr size_t kGranule = 8;

  Arena();
  // A lane of `owner`: an arena for one more thread that makes objects for
  // the same document. Its blocks are headed with `owner`, so every slot it
  // hands out is the owner's (Of, Free and closing see only the owner); when
  // the lane is destroyed its blocks and large allocations go over to the
  // owner, which releases them with its own. While lanes allocate, the owner
  // itself must not be current on any thread: frees into it then wait on its
  // list of frees made elsewhere, taken back at its next allocation.
  explicit Arena(Arena& owner);
  // Releases every block and every large allocation at once (a lane hands
  // them over to its owner instead).
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // `n` bytes (8-byte aligned) from this arena.
  void* Allocate(size_t n);
  // Frees `n` bytes at `p` (as allocated) into the arena they came from.
  static void Free(void* p, size_t n) noexcept;
  // The arena a slot (of at most kMaxSlot bytes) belongs to.
  static Arena* Of(const void* p) noexcept {
    return *reinterpret_cast<Arena* const*>(reinterpret_cast<uintptr_t>(p) & ~(uintptr_t{kBlockSize} - 1));
  }
  // The arena an allocation of `n` bytes at `p` belongs to, whatever its size.
  static Arena* Of(const void* p, size_t n) noexcept;

  // The process-wide arena (never destroyed), and this thread's current one.
  // The current arena is where score objects and attribute texts are made,
  // the way the heap is where `new` makes things: an allocation context set
  // by a scope (ArenaScope) around the reading of a score or an edit step,
  // read by every constructor and attribute setter on the way. It is per
  // thread so that a score read or an edit on one thread never places
  // objects in another's arena; passing it instead would add a parameter to
  // every object's construction and every attribute change, in the model and
  // all of its callers.
  static Arena& Shared();
  static Arena& Current() noexcept { return t_pCurrent ? *t_pCurrent : Shared(); }

  // Up to `bytes` of blocks are made ready on a helper thread, a few ahead of
  // their use, until StopPreparing: the kernel's work of giving a fresh block
  // its pages then runs beside the allocating thread (reading a large score
  // into fresh memory spends about a third of its time on that). The shared
  // arena prepares nothing.
  void PrepareBlocks(size_t bytes);
  void StopPreparing() noexcept;

  // From now on frees into this arena do nothing: everything it holds goes
  // when it is destroyed.
  void BeginClosing() noexcept { m_bClosing = true; }
  bool IsClosing() const noexcept { return m_bClosing; }

  // Bytes of the slots handed out and not freed (size classes rounded up),
  // large allocations included.
  size_t BytesInUse() const noexcept { return m_nBytesInUse; }
  // Bytes of the blocks the arena holds (headers and unused space included).
  size_t BlockBytes() const noexcept { return (m_nBlocks + m_nAdoptedBlocks) * kBlockSize; }
  // Bytes of block space the arena has handed out so far (used or on a free
  // list) plus block headers: what it really took from its blocks.
  size_t BlockBytesTaken() const noexcept;

 private:
  friend class ArenaScope;
  struct Block;
  struct Large;

  void* AllocateSmall(size_t cls);
  void* AllocateLarge(size_t n);
  void FreeSmall(void* p, size_t cls) noexcept;
  void FreeLarge(void* p) noexcept;
  void FreeElsewhere(void* p, size_t cls) noexcept;
  void TakeBackFreesFromElsewhere() noexcept;
  void NewBlock();
  void PrepareLoop(size_t nBlocks) noexcept;
  void HandOver() noexcept;

  static constinit thread_local Arena* t_pCurrent;

  bool m_bClosing = false;
  bool m_bLocked = false;  // the shared arena
  std::mutex m_Lock;       // the shared arena's; a document arena's while lanes hand over
  Arena* m_pOwner = nullptr;  // a lane's owner
  // Blocks handed over by lanes, and what the lanes took of them.
  Block* m_pAdopted = nullptr;
  size_t m_nAdoptedBlocks = 0;
  size_t m_nAdoptedBytesTaken = 0;
  char* m_pNext = nullptr;  // bump pointer in the newest block
  char* m_pEnd = nullptr;
  Block* m_pBlocks = nullptr;
  Large* m_pLarge = nullptr;
  size_t m_nBlocks = 0;
  size_t m_nBytesInUse = 0;
  void* m_FreeLists[kMaxSlot / kGranule + 1] = {};
  // Frees made where the arena was not current: a stack of slots, each
  // holding the next one and its size class (0: a large allocation).
  std::atomic<void*> m_pFreedElsewhere{nullptr};
  // Blocks made ready by the helper thread.
  std::mutex m_PrepareLock;
  std::condition_variable m_PrepareWake;
  std::vector<void*> m_Prepared;
  bool m_bStopPreparing = false;
  std::thread m_Preparer;
};

// Makes `arena` the current arena of this thread until the scope ends.
class ArenaScope {
 public:
  explicit ArenaScope(Arena& arena) noexcept : m_pPrevious(Arena::t_pCurrent) { Arena::t_pCurrent = &arena; }
  ~ArenaScope() { Arena::t_pCurrent = m_pPrevious; }
  ArenaScope(const ArenaScope&) = delete;
  ArenaScope& operator=(const ArenaScope&) = delete;

  // Sets the current arena without a scope (nullptr: the shared one) and
  // returns the one before, for scopes that do not follow a block of code.
  static Arena* Exchange(Arena* pArena) noexcept {
    Arena* old = Arena::t_pCurrent;
    Arena::t_pCurrent = pArena;
    return old;
  }

 private:
  Arena* m_pPrevious;
};

// Deleter for an object placed in an arena slot with `new (Arena::Current()
// .Allocate(sizeof(T))) T`: destroys it and frees the slot.
struct ArenaDelete {
  template <class T>
  void operator()(T* p) const noexcept {
    p->~T();
    Arena::Free(p, sizeof(T));
  }
};

}  // namespace partiva
