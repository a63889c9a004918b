// The score builder lays out and writes members side by side: the score it
// builds is the same, byte for byte, on one thread and on many.
#include <gtest/gtest.h>

#include <random>

#include "import/MidiFileReader.h"
#include "import/MidiImport.h"
#include "import/ScoreBuilder.h"
#include "mml/ScoreBuilder.h"
#include "model/AttributeIds.h"
#include "perform/StandardMidiFile.h"

namespace {

using namespace partiva;

// Notes, chords, triplets, rests, bars, ties, changes and tempo commands.
void Fill(COrviFinger& f, uint32_t seed, int nObjects) {
  // The standard fixes this generator's sequence, so a seed fills a finger the same way on each
  // run.
  std::minstd_rand rng(seed);
  for (int i = 0; i < nObjects; ++i) {
    const uint8_t scale = static_cast<uint8_t>(20 + rng() % 30);
    const uint8_t len = static_cast<uint8_t>(3 + rng() % 3);
    CMusicDataObject* o = nullptr;
    switch (i % 10) {
      case 4: o = test::Bar(f); break;
      case 2:
        o = test::Note(f, scale, len);
        // With scale at least 20, the lower chord notes are at least 16, so the casts to uint8_t
        // never wrap.
        test::AddChord(o, {static_cast<uint8_t>(scale - 2), static_cast<uint8_t>(scale - 4)});
        break;
      case 6: o = test::Tuplet(f, {scale, static_cast<uint8_t>(scale + 1), static_cast<uint8_t>(scale + 2)}, len); break;
      case 9: o = test::Rest(f, len, i % 3 == 0); break;
      default:
        o = test::Note(f, scale, len, static_cast<uint8_t>(i % 5 == 0 ? rng() % 6 : 0), i % 7 == 0, i % 19 == 0);
        break;
    }
    if (i % 11 == 0) o->m_AttrList.AddDword(attr::object::kVolume, 90 + i % 30, static_cast<uint32_t>(i % 15), 0);
    if (i % 41 == 0) o->m_AttrList.AddDword(attr::object::kDynamics, 60 + i % 60, 4, 0);
    if (i % 13 == 0) o->m_AttrList.AddDword(attr::object::kInstrument, 1 + i % 128, i % 3, 0);
    // Seed 1 is finger 0 of member 0, so the tempo text goes into a single finger. With its 120
    // objects it lands at i = 0 and 97, as %60 and %157.
    if (seed == 1 && i % 97 == 0) o->m_AttrList.AddString(attr::object::kFreeMml, "%" + std::to_string(60 + i % 100));
  }
}

struct Built {
  std::string bytes;
  std::string summary;
};

// options is taken by value, so the worker count set here never reaches the caller's copy.
Built Build(const import::ImportedScore& score, import::BuildOptions options, unsigned workers) {
  options.workers = workers;
  auto doc = test::NewDocument();
  import::MidiImportResult r;
  // BuildScore is handed only the report of this result, but the summary takes the whole of it, so
  // the score is put in by hand.
  r.score = score;
  EXPECT_TRUE(import::BuildScore(score, options, *doc, r.report)) << r.report.error;
  return {doc->SaveToBytes(), import::MidiImportSummary(r)};
}

TEST(BuilderWorkers, OneThreadAndManyBuildTheSameScore) {
  auto doc = test::NewDocument();
  for (int m = 0; m < COrviDTMDoc::kMemberCount; ++m) {
    doc->m_Members[m].SetAttrValue(attr::member::kKey, static_cast<uint32_t>(m % 15));
    // Where (m + f) % 4 is 3 the finger stays empty, so member 0 skips fingers 3 and 7, and the
    // object count grows with f: the members are uneven work.
    for (int f = 0; f < COrviMember::kFingerCount; ++f)
      if ((m + f) % 4 != 3) Fill(doc->m_Members[m].GetFinger(f), static_cast<uint32_t>(m * 10 + f + 1), 120 + 10 * f);
  }
  const std::string mid = perform::WriteStandardMidiFile(*doc, {});
  import::ImportedScore score;
  import::MidiFileInfo info;
  std::string error;
  ASSERT_TRUE(import::ReadMidiFile(mid, {}, score, info, error)) << error;
  for (const int grid : {0, 16}) {
    SCOPED_TRACE("grid " + std::to_string(grid));
    import::BuildOptions options = import::BoundsForFile(mid.size());
    options.grid = grid;
    options.forceGrid = grid != 0;
    const Built one = Build(score, options, 1);
    // Equal bytes would prove little on a nearly empty score, so the reference must be large
    // first.
    ASSERT_GT(one.bytes.size(), 100000u);
    for (const unsigned workers : {2u, 5u, 16u}) {
      const Built many = Build(score, options, workers);
      EXPECT_EQ(many.summary, one.summary) << workers << " workers";
      // Compared with == inside EXPECT_TRUE, since EXPECT_EQ would print both byte strings, over
      // 100,000 bytes each, on a difference.
      EXPECT_TRUE(many.bytes == one.bytes) << workers << " workers: the scores differ";
    }
  }
}

}  // namespace
