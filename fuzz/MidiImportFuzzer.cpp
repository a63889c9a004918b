// Feeds arbitrary bytes to the MIDI import: the reader must refuse them with
// a message or read them, and the builder must then make a score within its
// bounds whose every finger the MML generator and the MIDI export take. The
// first byte chooses the grid and triplets, so quantised building is fuzzed
// as well as exact building.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "import/MidiImport.h"
#include "mml/GenerateJob.h"
#include "model/OrviDTMDoc.h"
#include "perform/StandardMidiFile.h"
#include "platform/Message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static partiva::ScopedMessageHandler quiet([](const std::string&) {});
  if (size == 0) return 0;
  partiva::import::MidiImportOptions options;
  static constexpr int kGrids[] = {0, 4, 8, 16, 32, 64, 0, 0};
  options.grid = kGrids[data[0] & 7];
  options.triplets = (data[0] >> 3) % 3 - 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  COrviDTMDoc doc;
  doc.OnNewDocument();
  partiva::import::MidiImportResult result;
  if (!partiva::import::ImportMidi(bytes, options, doc, result)) {
    if (result.error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  // Within the bounds the builder was given.
  const partiva::import::BuildOptions bounds = partiva::import::BoundsForFile(bytes.size());
  uint64_t objects = 0;
  for (const COrviMember& m : doc.m_Members)
    for (const COrviFinger& f : m.m_Fingers) objects += static_cast<uint64_t>(f.GetCount() - 1);
  if (objects > bounds.maxObjects || result.report.measures > bounds.maxMeasures + 1) std::abort();
  (void)partiva::import::MidiImportSummary(result);
  partiva::mml::GenerateJob job;
  job.m_pDocument = &doc;
  job.m_nTargetMember = partiva::mml::kAllTargets;
  job.m_nTargetFinger = partiva::mml::kAllTargets;
  job.m_nMeasuresPerLine = 2;
  partiva::mml::GenerateOrviData(job);
  (void)partiva::perform::WriteStandardMidiFile(doc, {});
  return 0;
}
