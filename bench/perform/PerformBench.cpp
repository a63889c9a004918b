// The performance of a large score against generating its MML: 16 members x
// 10 fingers x 5,000 objects of notes, chords (some arpeggiated), tuplets,
// rests, bars, ties, accidentals and change attributes, members in keys.
//
//   BM_GenerateMml           the MML body of the whole score (what playback
//                            through the external player costs)
//   BM_BuildPerformance      the timed MIDI events of the whole score
//   BM_PerformanceAndSmf     events and the Standard MIDI File bytes
//   BM_WriteSmf              the file bytes alone, from built events
//   BM_RebuildAndRewrite     events and file again with a kept builder,
//                            writer, performance and file text (a player
//                            that rebuilds on every start)
//   BM_DirectSmf             the file bytes straight from the score (what
//                            partiva-tool midi and the MIDI export write)
//   BM_DirectSmfReused       the same with a kept writer and file text
//   BM_SmfVsMml              timed side by side in every iteration: MML
//                            (mml_ms), fresh events (events_ms), fresh
//                            events + SMF from them (smf_ms), events + SMF
//                            with everything kept (reused_ms), the file
//                            straight from the score (direct_ms) and again
//                            with a kept writer (direct_reused_ms); each
//                            ratio_* is MML time / that time: 1 or more
//                            means no slower than generating the MML
//   BM_StartingAt            the performance from the middle of the score on
//   BM_MergeEvents           every event of the performance read in its one
//                            order across the tracks, as the player and the
//                            audio export read them while they play
//
// The performance keeps its events per track; nothing merges them while it
// is built. The performance and the direct file are built on up to 8
// threads (kept from call to call); their benchmarks report the CPU time of
// all threads together beside the elapsed time. On a machine busy with other work the elapsed time of the threaded
// benchmarks varies far more than the MML's (one thread): compare the
// figures of one BM_SmfVsMml run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>

#include "mml/GenerateThread.h"
#include "model/AttributeIds.h"
#include "ChainObject.h"
#include "model/OrviDTMDoc.h"
#include "perform/Performance.h"
#include "perform/StandardMidiFile.h"

using namespace partiva::perform;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kObjectsPerFinger = 5000;

void Fill(COrviFinger& f, uint32_t seed) {
  std::minstd_rand rng(seed);
  f.ReserveObjects(kObjectsPerFinger + 1);
  for (int i = 0; i < kObjectsPerFinger; ++i) {
    const uint8_t scale = static_cast<uint8_t>(20 + rng() % 30);
    const uint8_t len = static_cast<uint8_t>(3 + rng() % 3);
    CMusicDataObject* o = nullptr;
    switch (i % 10) {
      case 4:
        o = f.InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr);
        break;
      case 2:
        o = f.InsertNote(-1, scale, len, 0);
        o->m_pChord = bench::NewChainObject(kind::kNote, static_cast<uint8_t>(scale - 2), len);
        o->m_pChord->m_pChord = bench::NewChainObject(kind::kNote, static_cast<uint8_t>(scale - 4), len);
        if (i % 3 == 0) o->m_AttrList.SetDword(attr::object::kArpeggio, 2, 6);
        break;
      case 6:
        o = f.InsertObject(-1, kind::kRenfu, scale, len, 0, nullptr, nullptr);
        o->m_pRenfu = bench::NewChainObject(kind::kRenfu, static_cast<uint8_t>(scale + 1), len);
        o->m_pRenfu->m_pRenfu = bench::NewChainObject(kind::kRenfu, static_cast<uint8_t>(scale + 2), len);
        break;
      case 9:
        o = f.InsertRest(-1, len, i % 3 == 0);
        break;
      default:
        o = f.InsertNote(-1, scale, len, i % 7 == 0);
        o->m_nSemitone = static_cast<uint8_t>(i % 5 == 0 ? rng() % 6 : 0);
        o->m_bTie = i % 19 == 0;
        break;
    }
    if (i % 11 == 0) o->m_AttrList.AddDword(attr::object::kVolume, 90 + i % 30, static_cast<uint32_t>(i % 15), 0);
    if (i % 13 == 0 && o->m_nKind == kind::kNote) o->m_AttrList.SetDword(attr::object::kStaccato, 1, 1 + i % 9);
    if (i % 37 == 0) o->m_AttrList.AddString(attr::object::kFreeMml, "R30 t120");
    if (i % 41 == 0) o->m_AttrList.AddDword(attr::object::kDynamics, 60 + i % 60, 4, 0);
  }
}

const COrviDTMDoc& Score() {
  static std::unique_ptr<COrviDTMDoc> doc = [] {
    auto d = std::make_unique<COrviDTMDoc>();
    d->OnNewDocument();
    for (int m = 0; m < COrviDTMDoc::kMemberCount; ++m) {
      d->m_Members[m].SetAttrValue(attr::member::kKey, static_cast<uint32_t>(m % 15));
      for (int f = 0; f < COrviMember::kFingerCount; ++f) Fill(d->m_Members[m].GetFinger(f), m * 10 + f + 1);
    }
    return d;
  }();
  return *doc;
}

std::string Mml() {
  partiva::mml::GenerateJob job;
  job.m_pDocument = const_cast<COrviDTMDoc*>(&Score());
  partiva::mml::GenerateOrviData(job);
  return std::move(job.m_strResult);
}

std::string Smf() { return WriteStandardMidiFile(BuildPerformance(Score(), {})); }

void BM_GenerateMml(benchmark::State& state) {
  Score();
  for (auto _ : state) {
    std::string s = Mml();
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_GenerateMml)->Unit(benchmark::kMillisecond);

void BM_BuildPerformance(benchmark::State& state) {
  Score();
  size_t n = 0;
  for (auto _ : state) {
    Performance p = BuildPerformance(Score(), {});
    n = p.EventCount();
    benchmark::DoNotOptimize(p.tracks.data());
  }
  state.counters["events"] = static_cast<double>(n);
}
BENCHMARK(BM_BuildPerformance)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_PerformanceAndSmf(benchmark::State& state) {
  Score();
  size_t n = 0;
  for (auto _ : state) {
    std::string s = Smf();
    n = s.size();
    benchmark::DoNotOptimize(s.data());
  }
  state.counters["smf_bytes"] = static_cast<double>(n);
}
BENCHMARK(BM_PerformanceAndSmf)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_WriteSmf(benchmark::State& state) {
  const Performance p = BuildPerformance(Score(), {});
  for (auto _ : state) {
    std::string s = WriteStandardMidiFile(p);
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_WriteSmf)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

struct Kept {
  PerformanceBuilder builder;
  StandardMidiFileWriter writer;
  Performance perf;
  std::string file;
  void Run() {
    builder.Build(Score(), {}, perf);
    writer.Write(perf, file);
  }
};

void BM_RebuildAndRewrite(benchmark::State& state) {
  Kept k;
  k.Run();
  for (auto _ : state) {
    k.Run();
    benchmark::DoNotOptimize(k.file.data());
  }
}
BENCHMARK(BM_RebuildAndRewrite)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_DirectSmf(benchmark::State& state) {
  Score();
  size_t n = 0;
  for (auto _ : state) {
    std::string s = WriteStandardMidiFile(Score(), {});
    n = s.size();
    benchmark::DoNotOptimize(s.data());
  }
  state.counters["smf_bytes"] = static_cast<double>(n);
}
BENCHMARK(BM_DirectSmf)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_DirectSmfReused(benchmark::State& state) {
  StandardMidiFileWriter writer;
  std::string file;
  writer.Write(Score(), {}, file);
  for (auto _ : state) {
    writer.Write(Score(), {}, file);
    benchmark::DoNotOptimize(file.data());
  }
}
BENCHMARK(BM_DirectSmfReused)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_SmfVsMml(benchmark::State& state) {
  Score();
  Kept k;
  k.Run();
  StandardMidiFileWriter writer;
  std::string file;
  writer.Write(Score(), {}, file);
  double mml = 0, events = 0, smf = 0, kept = 0, direct = 0, directKept = 0;
  auto seconds = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
  for (auto _ : state) {
    const auto t0 = Clock::now();
    std::string a = Mml();
    const auto t1 = Clock::now();
    {
      Performance p = BuildPerformance(Score(), {});
      benchmark::DoNotOptimize(p.tracks.data());
    }
    const auto t2 = Clock::now();
    std::string b = Smf();
    const auto t3 = Clock::now();
    k.Run();
    const auto t4 = Clock::now();
    std::string c = WriteStandardMidiFile(Score(), {});
    const auto t5 = Clock::now();
    writer.Write(Score(), {}, file);
    const auto t6 = Clock::now();
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
    benchmark::DoNotOptimize(c.data());
    benchmark::DoNotOptimize(file.data());
    if (b != c || c != file) state.SkipWithError("the direct file differs from the file of the performance");
    mml += seconds(t0, t1);
    events += seconds(t1, t2);
    smf += seconds(t2, t3);
    kept += seconds(t3, t4);
    direct += seconds(t4, t5);
    directKept += seconds(t5, t6);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["mml_ms"] = 1000 * mml / n;
  state.counters["events_ms"] = 1000 * events / n;
  state.counters["smf_ms"] = 1000 * smf / n;
  state.counters["reused_ms"] = 1000 * kept / n;
  state.counters["direct_ms"] = 1000 * direct / n;
  state.counters["direct_reused_ms"] = 1000 * directKept / n;
  state.counters["ratio_events"] = mml / events;
  state.counters["ratio_smf"] = mml / smf;
  state.counters["ratio_reused"] = mml / kept;
  state.counters["ratio_direct"] = mml / direct;
  state.counters["ratio_direct_reused"] = mml / directKept;
}
BENCHMARK(BM_SmfVsMml)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_StartingAt(benchmark::State& state) {
  const Performance p = BuildPerformance(Score(), {});
  for (auto _ : state) {
    Performance part = StartingAt(p, p.endTick / 2);
    benchmark::DoNotOptimize(part.tracks.data());
  }
}
BENCHMARK(BM_StartingAt)->Unit(benchmark::kMillisecond);

void BM_MergeEvents(benchmark::State& state) {
  const Performance p = BuildPerformance(Score(), {});
  for (auto _ : state) {
    uint64_t sum = 0;
    for (EventMerge m(p); !m.Done(); m.Next()) sum += m.Event().Tick();
    benchmark::DoNotOptimize(sum);
  }
  state.counters["events"] = static_cast<double>(p.EventCount());
}
BENCHMARK(BM_MergeEvents)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
