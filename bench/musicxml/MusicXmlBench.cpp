// MusicXML export of a 16 x 10 x 5,000-object score against the MML
// generation of the same score (the export may take at most twice as long).
//
//   BM_GenerateMml/S      the whole MML body of score S
//   BM_ExportMusicXml/S   the whole export as partiva-tool makes it: the
//                         MusicXML text of score S built in pieces, written
//                         piece by piece to /dev/null (so the disk does not
//                         count) and freed
//   BM_ExportMusicXmlJoined/S  the text joined into one string (what tests
//                         and small callers use)
//   BM_ExportVsMml/S      both timed side by side in the same iterations;
//                         "ratio" = export / MML (the target: at most 2)
//
// Score 0: measures that agree in every finger (the measures are the bars),
// notes, chords, triplets, rests and attributes mixed. Score 1: measures of
// four objects of random lengths, so the bars disagree and every part is
// barred anew (notes split and tied): the costly case.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "mml/GenerateJob.h"
#include "model/AttributeIds.h"
#include "ChainObject.h"
#include "model/OrviDTMDoc.h"
#include "perform/MusicXmlExport.h"

namespace {

constexpr int kObjectsPerFinger = 5000;

// One object of the mix at position `i`, `len` long.
CMusicDataObject* AddObject(COrviFinger& f, std::minstd_rand& rng, int i, uint8_t len) {
  const uint8_t scale = static_cast<uint8_t>(16 + rng() % 40);
  CMusicDataObject* o = nullptr;
  switch (i % 12) {
    case 3:
      o = f.InsertNote(-1, scale, len, 0);
      o->m_pChord = bench::NewChainObject(kind::kNote, static_cast<uint8_t>(scale - 2), len);
      o->m_pChord->m_pChord = bench::NewChainObject(kind::kNote, static_cast<uint8_t>(scale - 4), len);
      if (i % 5 == 0) o->m_AttrList.SetDword(attr::object::kArpeggio, 2, 5);
      break;
    case 7:
      o = f.InsertObject(-1, kind::kRenfu, scale, len, 0, nullptr, nullptr);
      o->m_pRenfu = bench::NewChainObject(kind::kRenfu, static_cast<uint8_t>(scale + 1), len);
      o->m_pRenfu->m_pRenfu = bench::NewChainObject(kind::kRenfu, static_cast<uint8_t>(scale + 2), len);
      break;
    case 10:
      o = f.InsertRest(-1, len, 0);
      break;
    default:
      o = f.InsertNote(-1, scale, len, 0);
      o->m_nSemitone = static_cast<uint8_t>(i % 4 == 0 ? rng() % 6 : 0);
      o->m_bTie = i % 23 == 0;
      break;
  }
  if (i % 13 == 0) o->m_AttrList.AddDword(attr::object::kVolume, 100, static_cast<uint32_t>(i % 15), 0);
  if (i % 17 == 0) o->m_AttrList.SetDword(attr::object::kStaccato, 1, static_cast<uint32_t>(1 + i % 9));
  if (i % 29 == 0) o->m_AttrList.AddString(attr::object::kFreeMml, "t120");
  if (i % 31 == 0) o->m_AttrList.AddDword(attr::object::kStereo, static_cast<uint32_t>(-20), 0, 0);
  return o;
}

void FillFinger(COrviFinger& f, uint32_t seed, bool bAgree) {
  std::minstd_rand rng(seed);
  f.ReserveObjects(kObjectsPerFinger + 1);
  int i = 0;
  while (i < kObjectsPerFinger) {
    if (bAgree) {
      // A 4/4 measure: each beat one quarter-long object or two eighth-long ones.
      for (int beat = 0; beat < 4 && i < kObjectsPerFinger; ++beat) {
        if (rng() % 3 == 0 && i + 1 < kObjectsPerFinger) {
          AddObject(f, rng, i++, length::kEighth);
          AddObject(f, rng, i++, length::kEighth);
        } else {
          AddObject(f, rng, i++, length::kQuarter);
        }
      }
    } else {
      for (int k = 0; k < 4 && i < kObjectsPerFinger; ++k, ++i)
        AddObject(f, rng, i, static_cast<uint8_t>(2 + rng() % 5));
    }
    if (i < kObjectsPerFinger) {
      f.InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr);
      ++i;
    }
  }
}

COrviDTMDoc& Score(int which) {
  static std::unique_ptr<COrviDTMDoc> docs[2];
  if (!docs[which]) {
    docs[which] = std::make_unique<COrviDTMDoc>();
    docs[which]->OnNewDocument();
    for (int m = 0; m < COrviDTMDoc::kMemberCount; ++m)
      for (int f = 0; f < COrviMember::kFingerCount; ++f)
        FillFinger(docs[which]->m_Members[m].GetFinger(f), m * 10 + f + 1, which == 0);
  }
  return *docs[which];
}

size_t GenerateMml(COrviDTMDoc& doc) {
  partiva::mml::GenerateJob job;
  job.m_pDocument = &doc;
  partiva::mml::GenerateOrviData(job);
  benchmark::DoNotOptimize(job.m_strResult.data());
  return job.m_strResult.size();
}

// The export as the tool and the editor make it: the text in pieces, each
// written out in turn (here to /dev/null), then freed.
size_t ExportXml(const COrviDTMDoc& doc, partiva::perform::MusicXmlSummary* pSummary = nullptr) {
  static const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const partiva::perform::MusicXmlText text = partiva::perform::BuildMusicXml(doc, {}, pSummary);
  for (std::string_view piece : text.Pieces()) {
    for (size_t at = 0; at < piece.size();) {
      const ssize_t n = write(sink, piece.data() + at, piece.size() - at);
      if (n <= 0) std::abort();
      at += static_cast<size_t>(n);
    }
  }
  return text.Size();
}

void BM_GenerateMml(benchmark::State& state) {
  COrviDTMDoc& doc = Score(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) bytes = GenerateMml(doc);
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GenerateMml)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ExportMusicXml(benchmark::State& state) {
  COrviDTMDoc& doc = Score(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  partiva::perform::MusicXmlSummary summary;
  for (auto _ : state) bytes = ExportXml(doc, &summary);
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["measures"] = summary.measures;
  state.counters["rebarred"] = summary.rebarred;
}
BENCHMARK(BM_ExportMusicXml)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same text joined into one string (what tests and small callers use).
void BM_ExportMusicXmlJoined(benchmark::State& state) {
  COrviDTMDoc& doc = Score(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const std::string text = partiva::perform::ExportMusicXml(doc, {});
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_ExportMusicXmlJoined)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ExportVsMml(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  COrviDTMDoc& doc = Score(static_cast<int>(state.range(0)));
  double mml = 0, xml = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    GenerateMml(doc);
    const auto t1 = Clock::now();
    ExportXml(doc);
    const auto t2 = Clock::now();
    mml += std::chrono::duration<double>(t1 - t0).count();
    xml += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio"] = xml / mml;
}
BENCHMARK(BM_ExportVsMml)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
