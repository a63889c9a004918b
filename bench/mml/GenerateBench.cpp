// MML generation on a large score: 16 members x 10 fingers x 5,000 objects
// of notes, chords, tuplets, rests, bars and attributes mixed.
//
//   BM_GenerateWholeScore   the whole body (first pass, interleaving, banner)
//   BM_EncodeAllFingers     the finger encoder alone over all 160 fingers
//   BM_WalkAllObjects       reading every object once, nothing written
//   BM_AppendSameBytes      the same body appended to an empty string piece by
//                           piece (every object text, label, separator and
//                           line end one append): the rate the generator is
//                           held against
//   BM_AppendWholeBody      the body appended in one piece (a plain copy)
//   BM_GeneratorVsAppend    both of the first two timed side by side; the
//                           "ratio" counter is generator rate / append rate
//   BM_StopLatency          time from a stop request at a random moment of a
//                           running generation to the worker's end state
//                           (percentiles; on a shared virtual machine the
//                           worker is now and then not scheduled for a few
//                           milliseconds, which shows in the top ones)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "mml/FingerEncoder.h"
#include "mml/GenerateThread.h"
#include "ChainObject.h"
#include "model/OrviDTMDoc.h"

using namespace partiva::mml;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kObjectsPerFinger = 5000;

void FillFinger(COrviFinger& f, uint32_t seed) {
  std::minstd_rand rng(seed);
  f.ReserveObjects(kObjectsPerFinger + 1);
  int sinceBar = 0;
  for (int i = 0; i < kObjectsPerFinger; ++i) {
    const uint8_t scale = static_cast<uint8_t>(16 + rng() % 40);
    const uint8_t len = static_cast<uint8_t>(2 + rng() % 5);
    if (sinceBar == 4) {
      CMusicDataObject* bar = f.InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr);
      if (i % 97 == 0) bar->m_AttrList.AddDword(attr::object::kReverb, 40, 3, 0);
      sinceBar = 0;
      continue;
    }
    ++sinceBar;
    CMusicDataObject* o = nullptr;
    switch (i % 12) {
      case 3: {  // three-note chord
        o = f.InsertNote(-1, scale, len, 0);
        o->m_pChord = bench::NewChainObject(kind::kNote, static_cast<uint8_t>(scale - 2), len);
        o->m_pChord->m_pChord = bench::NewChainObject(kind::kNote, static_cast<uint8_t>(scale - 4), len);
        if (i % 5 == 0) o->m_AttrList.SetDword(attr::object::kArpeggio, 2, 5);
        break;
      }
      case 7: {  // triplet
        o = f.InsertObject(-1, kind::kRenfu, scale, len, 0, nullptr, nullptr);
        o->m_pRenfu = bench::NewChainObject(kind::kRenfu, static_cast<uint8_t>(scale + 1), len);
        o->m_pRenfu->m_pRenfu = bench::NewChainObject(kind::kRenfu, static_cast<uint8_t>(scale + 2), len);
        break;
      }
      case 10:
        o = f.InsertRest(-1, len, i % 3 == 0);
        break;
      default:
        o = f.InsertNote(-1, scale, len, i % 7 == 0);
        o->m_nSemitone = static_cast<uint8_t>(i % 4 == 0 ? rng() % 6 : 0);
        o->m_bTie = i % 23 == 0;
        break;
    }
    if (i % 13 == 0) o->m_AttrList.AddDword(attr::object::kVolume, 100, static_cast<uint32_t>(i % 15), 0);
    if (i % 17 == 0) o->m_AttrList.SetDword(attr::object::kStaccato, 1, static_cast<uint32_t>(1 + i % 9));
    if (i % 29 == 0) o->m_AttrList.AddString(attr::object::kFreeMml, "t120");
    if (i % 31 == 0) o->m_AttrList.AddDword(attr::object::kStereo, static_cast<uint32_t>(-20), 0, 0);
  }
}

COrviDTMDoc& LargeScore() {
  static std::unique_ptr<COrviDTMDoc> doc = [] {
    auto d = std::make_unique<COrviDTMDoc>();
    d->OnNewDocument();
    for (int m = 0; m < COrviDTMDoc::kMemberCount; ++m)
      for (int f = 0; f < COrviMember::kFingerCount; ++f) FillFinger(d->m_Members[m].GetFinger(f), m * 10 + f + 1);
    return d;
  }();
  return *doc;
}

std::string GenerateBody() {
  GenerateJob job;
  job.m_pDocument = &LargeScore();
  GenerateOrviData(job);
  return std::move(job.m_strResult);
}

const std::string& Body() {
  static const std::string body = GenerateBody();
  return body;
}

// The body cut after every space, every line end and every measure separator:
// the pieces the generator writes one by one.
const std::vector<std::string_view>& BodyPieces() {
  static const std::vector<std::string_view> pieces = [] {
    std::vector<std::string_view> v;
    const std::string& b = Body();
    size_t start = 0;
    for (size_t i = 0; i < b.size(); ++i) {
      const bool bEnd = b[i] == ' ' || b[i] == '\n' || (b[i] == '\x84' && i + 1 < b.size() && b[i + 1] == '\xAB');
      if (!bEnd) continue;
      if (b[i] == '\x84') ++i;
      v.emplace_back(b.data() + start, i + 1 - start);
      start = i + 1;
    }
    if (start < b.size()) v.emplace_back(b.data() + start, b.size() - start);
    return v;
  }();
  return pieces;
}

std::string AppendPieces() {
  std::string s;
  for (std::string_view p : BodyPieces()) s.append(p);
  return s;
}

void BM_GenerateWholeScore(benchmark::State& state) {
  LargeScore();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string body = GenerateBody();
    bytes = body.size();
    benchmark::DoNotOptimize(body.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["body_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GenerateWholeScore)->Unit(benchmark::kMillisecond);

// The finger encoder alone over all 160 fingers (no layout into lines).
void BM_EncodeAllFingers(benchmark::State& state) {
  COrviDTMDoc& doc = LargeScore();
  std::vector<MeasureList> lists(160);
  for (auto _ : state) {
    for (int m = 0; m < 16; ++m)
      for (int f = 0; f < 10; ++f) EncodeFinger(doc.m_Members[m].GetFinger(f), nullptr, lists[m * 10 + f]);
    benchmark::DoNotOptimize(lists.data());
  }
}
BENCHMARK(BM_EncodeAllFingers)->Unit(benchmark::kMillisecond);

// Only reading every object of the score once: what walking it costs.
void BM_WalkAllObjects(benchmark::State& state) {
  COrviDTMDoc& doc = LargeScore();
  for (auto _ : state) {
    unsigned sum = 0;
    for (const COrviMember& m : doc.m_Members)
      for (const COrviFinger& f : m.m_Fingers)
        for (const auto& o : f.m_ObjList) sum += o->m_nScale + o->m_nKind;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_WalkAllObjects)->Unit(benchmark::kMillisecond);

void BM_AppendSameBytes(benchmark::State& state) {
  BodyPieces();
  for (auto _ : state) {
    std::string s = AppendPieces();
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Body().size()));
  state.counters["pieces"] = static_cast<double>(BodyPieces().size());
}
BENCHMARK(BM_AppendSameBytes)->Unit(benchmark::kMillisecond);

void BM_AppendWholeBody(benchmark::State& state) {
  const std::string& body = Body();
  for (auto _ : state) {
    std::string s;
    s.append(body);
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_AppendWholeBody)->Unit(benchmark::kMillisecond);

void BM_GeneratorVsAppend(benchmark::State& state) {
  BodyPieces();
  double generate = 0, append = 0;
  double bestGenerate = 1e9, bestAppend = 1e9;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::string a = GenerateBody();
    auto t1 = Clock::now();
    std::string b = AppendPieces();
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
    const double g = std::chrono::duration<double>(t1 - t0).count();
    const double p = std::chrono::duration<double>(t2 - t1).count();
    generate += g;
    append += p;
    bestGenerate = std::min(bestGenerate, g);
    bestAppend = std::min(bestAppend, p);
  }
  // Same bytes both ways, so the ratio of rates is the inverse ratio of
  // times: by the means, and by the best run of each (less disturbed by
  // whatever else the machine is doing).
  state.counters["ratio"] = append / generate;
  state.counters["ratio_best"] = bestAppend / bestGenerate;
  state.counters["generate_ms"] = 1000 * generate / static_cast<double>(state.iterations());
  state.counters["append_ms"] = 1000 * append / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GeneratorVsAppend)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_StopLatency(benchmark::State& state) {
  LargeScore();
  auto t0 = Clock::now();
  GenerateBody();
  const double runSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
  std::minstd_rand rng(7);
  std::uniform_real_distribution<double> when(0.0, 0.8 * runSeconds);
  std::vector<double> latencies;
  int nLate = 0;  // requests that came after the generation had ended
  for (auto _ : state) {
    double latency = 0;
    for (;;) {
      GenerateJob job;
      job.m_pDocument = &LargeScore();
      job.m_nState = kStateRunning;
      // The worker notes when it has set the end state: the latency is the
      // generator's, not that of whoever watches the state.
      Clock::time_point ended;
      std::thread worker([&] {
        GenerateThreadProc(&job);
        ended = Clock::now();
      });
      std::this_thread::sleep_for(std::chrono::duration<double>(when(rng)));
      const auto request = Clock::now();
      const bool bTaken = RequestStop(job);
      worker.join();
      latency = std::chrono::duration<double>(ended - request).count();
      if (bTaken) break;
      ++nLate;
    }
    latencies.push_back(latency);
    state.SetIterationTime(latency);
  }
  std::sort(latencies.begin(), latencies.end());
  auto at = [&](double q) { return 1e6 * latencies[static_cast<size_t>(q * static_cast<double>(latencies.size() - 1))]; };
  state.counters["p50_us"] = at(0.5);
  state.counters["p90_us"] = at(0.9);
  state.counters["p99_us"] = at(0.99);
  state.counters["max_us"] = at(1.0);
  state.counters["late_requests"] = nLate;
}
BENCHMARK(BM_StopLatency)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
