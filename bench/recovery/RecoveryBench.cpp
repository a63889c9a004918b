// Autosave of a large score: the part that runs on the user-interface thread
// (serialising into memory and handing the copy to the writer) and, for
// comparison, the whole durable write on the worker.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "model/OrviDTMDoc.h"
#include "platform/AutoSaver.h"
#include "platform/RecoveryStore.h"

namespace {

// 16 members x 10 fingers x 5,000 objects: a bar after every seven, a
// three-note tuplet group every 25th, a chord partner on every tenth note,
// a volume change on every fiftieth object.
std::unique_ptr<COrviDTMDoc> BuildScore() {
  auto doc = std::make_unique<COrviDTMDoc>();
  doc->OnNewDocument();
  auto partner = [](uint8_t nKind, int nStep) {
    auto* o = new CMusicDataObject;
    o->m_nKind = nKind;
    o->m_nScale = static_cast<uint8_t>(nStep);
    o->m_nLength = 4;
    return o;
  };
  for (int m = 0; m < 16; ++m)
    for (int f = 0; f < 10; ++f) {
      COrviFinger* finger = doc->GetMusicData(m, f);
      finger->ReserveObjects(5001);
      for (int i = 0; i < 5000; ++i) {
        CMusicDataObject* o;
        if (i % 8 == 7) {
          o = finger->InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr);
        } else if (i % 25 == 0) {
          o = finger->InsertObject(-1, kind::kRenfu, 28, 4, 0, nullptr, nullptr);
          o->m_pRenfu = partner(kind::kRenfu, 29);
          o->m_pRenfu->m_pRenfu = partner(kind::kRenfu, 30);
        } else {
          o = finger->InsertNote(-1, static_cast<uint8_t>(24 + i % 14), 3, 0);
          if (i % 10 == 0) o->m_pChord = partner(kind::kNote, o->m_nScale + 2);
        }
        if (i % 50 == 0) o->m_AttrList.SetDword(attr::object::kVolume, 1, 100);
      }
    }
  return doc;
}

struct Folder {
  std::string path;
  Folder() {
    char tmpl[] = "/tmp/partiva-recovery-bench-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
};

// What the autosave timer costs the user-interface thread per changed score.
void BM_AutoSaveUserInterfaceThread(benchmark::State& state) {
  Folder folder;
  partiva::RecoveryStore store;
  if (!store.Open(folder.path)) {
    state.SkipWithError("recovery folder");
    return;
  }
  auto doc = BuildScore();
  partiva::AutoSaver saver(store);
  std::vector<partiva::DocumentBase*> docs{doc.get()};
  for (auto _ : state) {
    state.PauseTiming();
    saver.Flush();  // the writer's work is not the user-interface thread's
    doc->SetModifiedFlag(true);
    state.ResumeTiming();
    benchmark::DoNotOptimize(saver.Save(docs));
  }
  saver.Flush();
  state.counters["copy_MB"] = static_cast<double>(doc->SaveToBytes().size()) / 1e6;
}
BENCHMARK(BM_AutoSaveUserInterfaceThread)->Unit(benchmark::kMillisecond)->Iterations(20);

// The whole autosave of one changed score, durable on disk.
void BM_AutoSaveWritten(benchmark::State& state) {
  Folder folder;
  partiva::RecoveryStore store;
  if (!store.Open(folder.path)) {
    state.SkipWithError("recovery folder");
    return;
  }
  auto doc = BuildScore();
  partiva::AutoSaver saver(store);
  std::vector<partiva::DocumentBase*> docs{doc.get()};
  for (auto _ : state) {
    doc->SetModifiedFlag(true);
    saver.Save(docs);
    saver.Flush();
  }
}
BENCHMARK(BM_AutoSaveWritten)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
