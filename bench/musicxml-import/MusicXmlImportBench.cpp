// Importing our own MusicXML export of a large score (16 members x 10
// fingers x 5,000 objects: notes, chords, triplets, rests, bars, changes)
// against that export itself. The import should take at most three times the
// export's time.
//   BM_ExportMusicXml   the export into one string
//   BM_ImportMusicXml   reading, mapping and building the score
//   BM_ReadMusicXml     reading and mapping alone (no builder)
//   BM_ParseXml         the XML reader alone
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "ChainObject.h"
#include "import/MusicXmlDom.h"
#include "import/MusicXmlImport.h"
#include "model/AttributeIds.h"
#include "model/OrviDTMDoc.h"
#include "perform/MusicXmlExport.h"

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

const std::string& Exported() {
  static const std::string text = partiva::perform::ExportMusicXml(Score(), {});
  return text;
}

void BM_ExportMusicXml(benchmark::State& state) {
  Score();
  std::string text;
  for (auto _ : state) {
    text = partiva::perform::ExportMusicXml(Score(), {});
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ExportMusicXml)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportMusicXml(benchmark::State& state) {
  const std::string& text = Exported();
  uint64_t notes = 0;
  bool exact = false;
  for (auto _ : state) {
    auto doc = std::make_unique<COrviDTMDoc>();
    doc->OnNewDocument();
    partiva::import::MusicXmlImportResult result;
    if (!partiva::import::ImportMusicXml(text, *doc, result)) state.SkipWithError(result.error.c_str());
    notes = result.report.notes;
    exact = !result.report.quantised;
    state.PauseTiming();
    doc.reset();
    COrviDTMDoc::WaitForClosedScores();
    state.ResumeTiming();
  }
  state.counters["notes"] = static_cast<double>(notes);
  state.counters["exact"] = exact ? 1 : 0;
}
BENCHMARK(BM_ImportMusicXml)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadMusicXml(benchmark::State& state) {
  const std::string& text = Exported();
  for (auto _ : state) {
    partiva::import::MusicXmlImportResult result;
    if (!partiva::import::ReadMusicXml(text, result)) state.SkipWithError(result.error.c_str());
    benchmark::DoNotOptimize(result.score.parts.data());
  }
}
BENCHMARK(BM_ReadMusicXml)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParseXml(benchmark::State& state) {
  const std::string& text = Exported();
  size_t elements = 0;
  for (auto _ : state) {
    partiva::import::xml::Document d;
    std::string error;
    if (!d.Parse(text, error)) state.SkipWithError(error.c_str());
    elements = d.ElementCount();
  }
  state.counters["elements"] = static_cast<double>(elements);
}
BENCHMARK(BM_ParseXml)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
