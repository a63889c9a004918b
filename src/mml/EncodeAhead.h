#pragma once
// Encodes a score's fingers while the score is still being read. Each finger
// goes to an encoding thread the moment the reader has finished it, so that
// when the read ends little is left to encode: reading a large score takes
// longer than encoding it. For a program that reads a score only to generate
// its MML (the command-line tool). The lists are the ones GenerateOrviData
// makes for itself; give them to it through GenerateJob::m_pEncoded.
//
// A finger's objects are read into an arena of the finger's own and let go
// as soon as they are encoded, so the score is never in memory as a whole:
// the memory of one finger goes on to the next ones, already paged in. After
// the read the document keeps its attributes (and those of its members and
// fingers) but no objects.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "mml/MeasureList.h"
#include "model/OrviDTMDoc.h"

namespace partiva::mml {

class EncodeAhead final : public COrviDTMDoc::ReadObserver {
 public:
  // Observes the reads of `doc` until destroyed.
  explicit EncodeAhead(COrviDTMDoc& doc, unsigned nThreads = 2);
  ~EncodeAhead() override;
  EncodeAhead(const EncodeAhead&) = delete;
  EncodeAhead& operator=(const EncodeAhead&) = delete;

  void FingerRead(int nMember, int nFinger) override;
  // Stops the encoding at once and waits for the threads.
  void ReadFailed() noexcept override;
  partiva::Arena& ArenaForFinger(int nMember, int nFinger) override;

  // Waits until every finger reported so far is encoded: the lists, indexed
  // member x 10 + finger (empty for a finger never reported).
  std::vector<MeasureList>& Finish();

 private:
  void Run();
  void Join() noexcept;
  void Encode(int nIndex);
  // Takes the finger's objects away and releases their arena.
  void LetGo(int nIndex) noexcept;
  COrviFinger& FingerOf(int nIndex) {
    return m_Doc.m_Members[nIndex / COrviMember::kFingerCount].GetFinger(nIndex % COrviMember::kFingerCount);
  }
  static int IndexOf(int nMember, int nFinger) { return nMember * COrviMember::kFingerCount + nFinger; }
  MeasureList& ListOf(int nIndex) { return m_Lists[static_cast<size_t>(nIndex)]; }

  COrviDTMDoc& m_Doc;
  const unsigned m_nThreads;
  std::vector<MeasureList> m_Lists;
  std::vector<std::unique_ptr<partiva::Arena>> m_Arenas;  // per finger, while its objects are held
  std::vector<std::thread> m_Threads;
  std::mutex m_Lock;
  std::condition_variable m_Wake;
  std::deque<int> m_Waiting;  // fingers read and not yet taken
  // Set by Join: the threads are gone, and fingers are then encoded where
  // they are reported.
  bool m_bNoMore = false;
  // kStateRunning, or kStateStopRequested once the read failed.
  std::atomic<uint8_t> m_nState;
};

}  // namespace partiva::mml
