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

#include "ImportScore.h"
#include "import/MusicXmlDom.h"
#include "import/MusicXmlImport.h"
#include "model/AttributeIds.h"
#include "model/OrviDTMDoc.h"
#include "perform/MusicXmlExport.h"

namespace {

const COrviDTMDoc& Score() { return bench::ImportScore(); }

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
