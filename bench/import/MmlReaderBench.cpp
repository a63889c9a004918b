// The MML reader on a large player file: 16 members x 10 fingers x 5,000
// objects of notes, chords, tuplets, rests, bars and attributes, written by
// the generator with header block B.
//
//   BM_ReadPlayerFile  the whole file into a new score (bytes per second)
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "ChainObject.h"
#include "import/MmlReader.h"
#include "mml/GenerateJob.h"
#include "mml/PlayerFileText.h"
#include "model/OrviDTMDoc.h"

namespace {

constexpr int kObjectsPerFinger = 5000;

// The position modulo ten picks the kind of object and the seed settles the rest, so the generator
// gets the same score in each run.
void FillFinger(COrviFinger& f, uint32_t seed) {
  std::minstd_rand rng(seed);
  for (int i = 0; i < kObjectsPerFinger; ++i) {
    const uint8_t scale = static_cast<uint8_t>(28 + rng() % 14);
    const uint8_t len = static_cast<uint8_t>(2 + rng() % 5);
    switch (i % 10) {
      case 4:
        f.InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr);
        break;
      case 3: {
        CMusicDataObject* o = f.InsertNote(-1, scale, len, 0);
        o->m_pChord = bench::NewChainObject(kind::kNote, static_cast<uint8_t>(scale - 2), len);
        o->m_AttrList.SetDword(attr::object::kArpeggio, 2, 5);
        break;
      }
      case 7: {
        CMusicDataObject* o = f.InsertObject(-1, kind::kRenfu, scale, len, 0, nullptr, nullptr);
        o->m_pRenfu = bench::NewChainObject(kind::kRenfu, static_cast<uint8_t>(scale + 1), len);
        break;
      }
      case 8:
        f.InsertRest(-1, len, 0);
        break;
      case 9:
        f.InsertNote(-1, scale, len, 1)->m_AttrList.AddDword(attr::object::kVolume, 90, 5, 0);
        break;
      default:
        // C++17 evaluates the right side of an assignment first, so the % 4 draw comes before the
        // % 3 draw. Splitting this statement could swap them and change the rest of the finger.
        f.InsertNote(-1, scale, len, rng() % 3 == 0)->m_nSemitone = static_cast<uint8_t>(rng() % 4 == 0 ? 1 : 0);
        break;
    }
  }
}

const std::string& PlayerFile() {
  // Only the text is kept for the program's life; the score and the job are destroyed when the
  // lambda returns.
  static const std::string text = [] {
    COrviDTMDoc doc;
    doc.OnNewDocument();
    for (int m = 0; m < COrviDTMDoc::kMemberCount; ++m)
      for (int f = 0; f < COrviMember::kFingerCount; ++f) FillFinger(doc.m_Members[m].GetFinger(f), m * 10 + f + 1);
    partiva::mml::GenerateJob job;
    // The job has to be prepared from the filled document before generating, and m_strResult is
    // read only after GenerateOrviData has run.
    partiva::mml::PreparePlayerFileJob(job, doc, 4, false);
    partiva::mml::GenerateOrviData(job);
    return partiva::mml::BuildPlayerFileText(doc, partiva::mml::kHeaderFormatB, job.m_strResult);
  }();
  return text;
}

void BM_ReadPlayerFile(benchmark::State& state) {
  // The first call builds the score and its text here, outside the timed loop.
  const std::string& text = PlayerFile();
  for (auto _ : state) {
    auto doc = std::make_unique<COrviDTMDoc>();
    doc->OnNewDocument();
    const partiva::import::MmlImportResult r = partiva::import::ReadMml(text, *doc);
    if (!r.ok()) state.SkipWithError("the generator's text did not read");
    benchmark::DoNotOptimize(r.notes);
    // Freeing the score is left out of the time, while creating it above is included.
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  // Each iteration reads the whole text, so 10 iterations over 1,000 bytes count as 10,000.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
// Without UseRealTime the byte rate is worked out from CPU time, not wall time.
BENCHMARK(BM_ReadPlayerFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
