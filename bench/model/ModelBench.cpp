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

// Closing a large score: destroying the document with all it holds.
void BM_DestroyScore(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = BuildLargeScore();
    state.ResumeTiming();
    doc.reset();
  }
}
BENCHMARK(BM_DestroyScore)->Unit(benchmark::kMillisecond)->Iterations(8);

// Heap bytes held per plain note in a finger (object, its list slot, malloc overhead).
void BM_MemoryPerPlainNote(benchmark::State& state) {
  constexpr int kNotes = 200000;
  double perNote = 0;
  for (auto _ : state) {
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    auto finger = std::make_unique<COrviFinger>();
    for (int i = 0; i < kNotes; ++i) finger->InsertNote(-1, 30, 3, 0);
    finger->m_ObjList.shrink_to_fit();
    const size_t after = mallinfo2().uordblks;
    perNote = static_cast<double>(after - before) / kNotes;
    finger.reset();
  }
  state.counters["bytes_per_note"] = perNote;
}
BENCHMARK(BM_MemoryPerPlainNote)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
