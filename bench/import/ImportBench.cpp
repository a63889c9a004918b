// Importing the MIDI export of a large score (16 members x 10 fingers x 5,000
// objects: notes, chords, triplets, rests, bars, changes) against that
// export itself. The import should take at most twice the export's time.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "ImportScore.h"
#include "import/MidiImport.h"
#include "model/AttributeIds.h"
#include "model/OrviDTMDoc.h"
#include "perform/StandardMidiFile.h"

namespace {

const COrviDTMDoc& Score() { return bench::ImportScore(); }

// The export runs once, on the first call, and both reading benchmarks share its bytes.
const std::string& Smf() {
  static const std::string file = partiva::perform::WriteStandardMidiFile(Score(), {});
  return file;
}

void BM_ExportMidi(benchmark::State& state) {
  // Builds the score before the clock starts; otherwise the first iteration would count that work
  // as export time.
  Score();
  // Writer and string outlive the iterations, so a later export can reuse memory the string
  // already holds.
  partiva::perform::StandardMidiFileWriter writer;
  std::string file;
  for (auto _ : state) {
    writer.Write(Score(), {}, file);
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_ExportMidi)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportMidi(benchmark::State& state) {
  const std::string& file = Smf();
  uint64_t notes = 0, beyond = 0;
  bool exact = false;
  for (auto _ : state) {
    // Each run imports into a fresh document, and creating it counts towards the import time.
    auto doc = std::make_unique<COrviDTMDoc>();
    doc->OnNewDocument();
    partiva::import::MidiImportResult result;
    if (!partiva::import::ImportMidi(file, {}, *doc, result)) state.SkipWithError(result.error.c_str());
    notes = result.report.notes;
    exact = !result.report.quantised;
    // Dropped and joined notes are added together: 3 dropped and 2 joined show as 5.
    beyond = result.report.droppedNotes + result.report.joinedNotes;
    // Closing the score and waiting for closed scores happen with the clock stopped, so neither
    // counts as import time.
    state.PauseTiming();
    doc.reset();
    COrviDTMDoc::WaitForClosedScores();
    state.ResumeTiming();
  }
  state.counters["notes"] = static_cast<double>(notes);
  state.counters["exact"] = exact ? 1 : 0;
  state.counters["beyond_ten_voices"] = static_cast<double>(beyond);
}
BENCHMARK(BM_ImportMidi)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reader alone: the file into the format-neutral structure.
void BM_ReadMidi(benchmark::State& state) {
  const std::string& file = Smf();
  for (auto _ : state) {
    // The structure is made and destroyed inside the timed loop, so unlike BM_ImportMidi this time
    // includes freeing the result.
    partiva::import::ImportedScore score;
    partiva::import::MidiFileInfo info;
    std::string error;
    if (!partiva::import::ReadMidiFile(file, {}, score, info, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(score.parts.data());
  }
}
BENCHMARK(BM_ReadMidi)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
