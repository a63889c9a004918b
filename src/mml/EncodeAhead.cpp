#include "mml/EncodeAhead.h"

#include <system_error>

#include "mml/FingerEncoder.h"
#include "mml/GenerateState.h"

namespace partiva::mml {

EncodeAhead::EncodeAhead(COrviDTMDoc& doc, unsigned nThreads)
    : m_Doc(doc),
      m_nThreads(nThreads),
      m_Lists(COrviDTMDoc::kMemberCount * COrviMember::kFingerCount),
      m_Arenas(m_Lists.size()),
      m_nState(kStateRunning) {
  m_Doc.SetReadObserver(this);
}

EncodeAhead::~EncodeAhead() {
  m_Doc.SetReadObserver(nullptr);
  ReadFailed();
  // Whatever a failed read left in the fingers' arenas goes with them.
  for (size_t i = 0; i < m_Arenas.size(); ++i) LetGo(static_cast<int>(i));
}

partiva::Arena& EncodeAhead::ArenaForFinger(int nMember, int nFinger) {
  std::unique_ptr<partiva::Arena>& arena = m_Arenas[static_cast<size_t>(IndexOf(nMember, nFinger))];
  if (!arena) arena = std::make_unique<partiva::Arena>();
  return *arena;
}

void EncodeAhead::Encode(int nIndex) {
  EncodeFinger(FingerOf(nIndex), &m_nState, ListOf(nIndex));
  LetGo(nIndex);
}

void EncodeAhead::LetGo(int nIndex) noexcept {
  std::unique_ptr<partiva::Arena>& arena = m_Arenas[static_cast<size_t>(nIndex)];
  if (!arena) return;
  // Frees into the arena are no-ops now; the destructors only give back
  // what lies elsewhere (long texts).
  arena->BeginClosing();
  COrviFinger& finger = FingerOf(nIndex);
  finger.DeleteAllObjects();
  finger.m_ObjList.shrink_to_fit();
  arena.reset();
}

void EncodeAhead::FingerRead(int nMember, int nFinger) {
  const int nIndex = IndexOf(nMember, nFinger);
  // Only this thread sets m_bNoMore, so it reads it without the lock.
  if (m_Threads.empty() && !m_bNoMore && m_nThreads > 0) {
    try {
      for (unsigned i = 0; i < m_nThreads; ++i) m_Threads.emplace_back([this] { Run(); });
    } catch (const std::system_error&) {
      // Fewer threads (or none: the fingers are then encoded right here).
    }
  }
  if (m_Threads.empty() || m_bNoMore) {
    Encode(nIndex);
    return;
  }
  {
    std::lock_guard<std::mutex> g(m_Lock);
    m_Waiting.push_back(nIndex);
  }
  m_Wake.notify_one();
}

void EncodeAhead::Run() {
  std::unique_lock<std::mutex> g(m_Lock);
  for (;;) {
    m_Wake.wait(g, [this] { return m_bNoMore || !m_Waiting.empty(); });
    if (m_Waiting.empty()) return;
    const int nIndex = m_Waiting.front();
    m_Waiting.pop_front();
    g.unlock();
    Encode(nIndex);
    g.lock();
  }
}

void EncodeAhead::Join() noexcept {
  {
    std::lock_guard<std::mutex> g(m_Lock);
    m_bNoMore = true;
  }
  m_Wake.notify_all();
  for (std::thread& t : m_Threads) t.join();
  m_Threads.clear();
}

void EncodeAhead::ReadFailed() noexcept {
  m_nState.store(kStateStopRequested);
  Join();
}

std::vector<MeasureList>& EncodeAhead::Finish() {
  Join();
  return m_Lists;
}

}  // namespace partiva::mml
