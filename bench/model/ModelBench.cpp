// Reading and writing a large score, and the memory one plain note costs.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>

#include "model/OrviDTMDoc.h"

namespace {

constexpr int kObjectsPerFinger = 5000;

// 16 members x 10 fingers x 5,000 objects: notes with a chord every 10th,
// a three-note tuplet every 25th, a bar every 8th, attributes every 50th.
std::unique_ptr<COrviDTMDoc> BuildLargeScore() {
  auto doc = std::make_unique<COrviDTMDoc>();
  doc->OnNewDocument();
  // Made in the document's arena, as the editor makes every change (inside a
  // step) and as reading does.
  partiva::ArenaScope scope(doc->GetArena());
  for (int m = 0; m < 16; ++m) {
    for (int f = 0; f < 10; ++f) {
      COrviFinger* finger = doc->GetMusicData(m, f);
      finger->ReserveObjects(kObjectsPerFinger + 1);
      for (int i = 0; i < kObjectsPerFinger; ++i) {
        CMusicDataObject* o;
        if (i % 8 == 7) {
          o = finger->InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr);
        } else if (i % 25 == 0) {
          o = finger->InsertObject(-1, kind::kRenfu, 30, 4, 0, nullptr, nullptr);
          CMusicDataObject* last = o;
          for (int k = 0; k < 2; ++k) {
            last->m_pRenfu = new CMusicDataObject;
            last->m_pRenfu->m_nKind = kind::kRenfu;
            last->m_pRenfu->m_nScale = static_cast<uint8_t>(31 + k);
            last->m_pRenfu->m_nLength = 4;
            last = last->m_pRenfu;
          }
        } else {
          o = finger->InsertNote(-1, static_cast<uint8_t>(25 + i % 12), 3, i % 3 == 0);
          if (i % 10 == 0) {
            o->m_pChord = new CMusicDataObject;
            o->m_pChord->m_nKind = kind::kNote;
            o->m_pChord->m_nScale = static_cast<uint8_t>(o->m_nScale - 2);
          }
        }
        if (i % 50 == 0) o->m_AttrList.SetDword(attr::object::kVolume, 1, 100);
      }
    }
  }
  return doc;
}

void BM_WriteScore(benchmark::State& state) {
  auto doc = BuildLargeScore();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out = doc->SaveToBytes();
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_WriteScore)->Unit(benchmark::kMillisecond);

void BM_ReadScore(benchmark::State& state) {
  const std::string bytes = BuildLargeScore()->SaveToBytes();
  for (auto _ : state) {
    auto doc = std::make_unique<COrviDTMDoc>();
    bool ok = doc->LoadFromBytes(bytes, "bench.ptv");
    benchmark::DoNotOptimize(ok);
    state.PauseTiming();
    doc.reset();  // freeing is not part of reading
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadScore)->Unit(benchmark::kMillisecond);

// Closing a large score: destroying the document with all it holds, as long
// as the closing thread waits for it. A large score's objects and arena are
// released on a thread of their own (see COrviDTMDoc's destructor), so this
// is what closing a window costs.
void BM_DestroyScore(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    COrviDTMDoc::WaitForClosedScores();  // the previous round's release
    auto doc = BuildLargeScore();
    state.ResumeTiming();
    doc.reset();
  }
  COrviDTMDoc::WaitForClosedScores();
}
BENCHMARK(BM_DestroyScore)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

// The same until the memory is released as well: the closing thread's part
// plus the release thread's walk over the objects (looking for what belongs
// to other arenas) and the return of the blocks.
void BM_DestroyScoreUntilReleased(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = BuildLargeScore();
    state.ResumeTiming();
    doc.reset();
    COrviDTMDoc::WaitForClosedScores();
  }
}
BENCHMARK(BM_DestroyScoreUntilReleased)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

// Bytes held per plain note in a finger. Objects live in an arena, so the
// figure is what the finger really holds: the arena's slot bytes in use (an
// object's slot is exactly its size; the arena adds no header per slot) plus
// the object list's capacity (one pointer per note, after shrink_to_fit).
// The arena's own overhead is shown apart: its block headers and the unused
// rest of its last block, divided by the notes ("block_overhead_per_note");
// heap_per_note is what malloc's in-use bytes grew by (the list itself).
void BM_MemoryPerPlainNote(benchmark::State& state) {
  constexpr int kNotes = 200000;
  double perNote = 0, overhead = 0, heap = 0;
  for (auto _ : state) {
    partiva::Arena arena;
    partiva::ArenaScope scope(arena);
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    auto finger = std::make_unique<COrviFinger>();
    for (int i = 0; i < kNotes; ++i) finger->InsertNote(-1, 30, 3, 0);
    finger->m_ObjList.shrink_to_fit();
    const size_t after = mallinfo2().uordblks;
    size_t held = arena.BytesInUse() + finger->m_ObjList.capacity() * sizeof(finger->m_ObjList[0]);
    // The finger's own attributes and its sentinel (object and list slot)
    // are not the notes'.
    held -= finger->m_AttrList.MemoryBytes() + sizeof(CMusicDataObject) + sizeof(finger->m_ObjList[0]);
    perNote = static_cast<double>(held) / kNotes;
    overhead = static_cast<double>(arena.BlockBytes() - arena.BytesInUse()) / kNotes;
    heap = static_cast<double>(after - before) / kNotes;
    finger.reset();
  }
  state.counters["bytes_per_note"] = perNote;
  state.counters["block_overhead_per_note"] = overhead;
  state.counters["heap_per_note"] = heap;
}
BENCHMARK(BM_MemoryPerPlainNote)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
