// The undo history on a finger of 10,000 objects: recording a note-entry
// step, undo and redo of a 5,000-object paste, and the heap a history of
// 10,000 single-note steps holds (measured by counting every allocation of
// this program).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "model/OrviDTMDoc.h"

namespace {
std::atomic<long long> g_heap{0};
}  // namespace

void* operator new(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  g_heap += static_cast<long long>(malloc_usable_size(p));
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  g_heap -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

constexpr int kObjects = 10000;

std::unique_ptr<COrviDTMDoc> LongScore() {
  auto doc = std::make_unique<COrviDTMDoc>();
  doc->OnNewDocument();
  COrviFinger& f = doc->m_Members[0].GetFinger(0);
  for (int i = 0; i < kObjects; ++i) {
    if (i % 5 == 4)
      f.InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr);
    else
      f.InsertNote(-1, static_cast<uint8_t>(30 + i % 9), 3, 0);
  }
  return doc;
}

// A note typed in the middle of the finger, as one step.
void TypeNote(COrviDTMDoc& doc, int32_t at) {
  CScoreStep step(doc, 0, 0, at, 0);
  doc.m_Members[0].GetFinger(0).InsertNote(at, 30, 3, 0);
}

void BM_RecordNoteEntryStep(benchmark::State& state) {
  auto doc = LongScore();
  for (auto _ : state) {
    TypeNote(*doc, kObjects / 2);
    state.PauseTiming();
    doc->Undo();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RecordNoteEntryStep)->Unit(benchmark::kMicrosecond);

// The same insertion without any step, for comparison.
void BM_NoteEntryWithoutStep(benchmark::State& state) {
  auto doc = LongScore();
  COrviFinger& f = doc->m_Members[0].GetFinger(0);
  for (auto _ : state) {
    f.InsertNote(kObjects / 2, 30, 3, 0);
    state.PauseTiming();
    f.DeleteObject(kObjects / 2);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_NoteEntryWithoutStep)->Unit(benchmark::kMicrosecond);

void BM_UndoAndRedoOfA5000ObjectPaste(benchmark::State& state) {
  auto doc = LongScore();
  COrviFinger& f = doc->m_Members[0].GetFinger(0);
  {
    CScoreStep step(*doc, 0, 0, 3000, 0);
    for (int i = 0; i < 5000; ++i) f.InsertNote(3000 + i, static_cast<uint8_t>(i % 40), 4, 0);
  }
  for (auto _ : state) {
    doc->Undo();
    doc->Redo();
  }
  state.counters["per_undo_or_redo"] =
      benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UndoAndRedoOfA5000ObjectPaste)->Unit(benchmark::kMicrosecond);

// Memory held by 10,000 single-note steps: the growth with the history, less
// the growth of the same typing without one (the notes themselves). Score
// objects live in arenas (the document's inside a step, the shared one
// outside), so their slot bytes in use count with the heap.
long long Held(COrviDTMDoc& doc) {
  return g_heap + static_cast<long long>(doc.GetArena().BytesInUse() + partiva::Arena::Shared().BytesInUse());
}

void BM_MemoryOf10000NoteSteps(benchmark::State& state) {
  long long history = 0, estimate = 0;
  for (auto _ : state) {
    auto withSteps = LongScore();
    const long long a = Held(*withSteps);
    for (int i = 0; i < 10000; ++i) TypeNote(*withSteps, 100 + i);
    const long long grownWith = Held(*withSteps) - a;
    estimate = static_cast<long long>(withSteps->GetHistory().GetMemoryUsage());

    auto without = LongScore();
    COrviFinger& f = without->m_Members[0].GetFinger(0);
    const long long b = Held(*without);
    for (int i = 0; i < 10000; ++i) f.InsertNote(100 + i, 30, 3, 0);
    history = grownWith - (Held(*without) - b);
  }
  state.counters["history_bytes"] = static_cast<double>(history);
  state.counters["history_estimate"] = static_cast<double>(estimate);
}
BENCHMARK(BM_MemoryOf10000NoteSteps)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
