// The Standard MIDI File written straight from a score must be the file the
// writer makes of the built performance, byte for byte: on random scores big
// enough to be built and encoded on several threads, under every kind of
// selection, and with one writer kept from score to score.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mml/ScoreBuilder.h"
#include "model/AttributeIds.h"
#include "perform/Performance.h"
#include "perform/StandardMidiFile.h"

namespace {

using namespace partiva::perform;

// A random finger: notes (accidentals, dots, ties, staccato), chords (some
// arpeggiated), tuplets, rests, bars, delayed changes and free MML text.
void FillRandom(COrviFinger& f, uint32_t seed, int nObjects) {
  std::minstd_rand rng(seed);
  for (int i = 0; i < nObjects; ++i) {
    const uint8_t scale = static_cast<uint8_t>(15 + rng() % 40);
    const uint8_t len = static_cast<uint8_t>(1 + rng() % 7);
    CMusicDataObject* o = nullptr;
    switch (rng() % 12) {
      case 0:
        o = test::Bar(f);
        break;
      case 1:
      case 2:
        o = test::Note(f, scale, len, static_cast<uint8_t>(rng() % 7), static_cast<int32_t>(rng() % 2));
        test::AddChord(o, {static_cast<uint8_t>(scale - 2), static_cast<uint8_t>(scale - 5)});
        if (rng() % 2) o->m_AttrList.SetDword(attr::object::kArpeggio, 2, rng() % 16);
        o->m_bTie = rng() % 4 == 0;
        break;
      case 3:
        o = test::Tuplet(f, {scale, static_cast<uint8_t>(scale + 1), static_cast<uint8_t>(scale + 3)}, len);
        break;
      case 4:
        o = test::Rest(f, len, static_cast<int32_t>(rng() % 2));
        break;
      default:
        o = test::Note(f, scale, len, static_cast<uint8_t>(rng() % 4 == 0 ? rng() % 7 : 0),
                       static_cast<int32_t>(rng() % 3 == 0), static_cast<int32_t>(rng() % 6 == 0));
        break;
    }
    if (rng() % 9 == 0) o->m_AttrList.AddDword(attr::object::kVolume, rng() % 140, rng() % 16, 0);
    if (rng() % 13 == 0) o->m_AttrList.AddDword(attr::object::kStereo, rng() % 129 - 64, rng() % 16, 0);
    if (rng() % 17 == 0) o->m_AttrList.AddDword(attr::object::kInstrument, 1 + rng() % 128, rng() % 10, 0);
    if (rng() % 11 == 0) o->m_AttrList.AddDword(attr::object::kDynamics, rng() % 128, rng() % 16, 0);
    if (rng() % 7 == 0) o->m_AttrList.SetDword(attr::object::kStaccato, 1, rng() % 11);
    if (rng() % 23 == 0) o->m_AttrList.AddString(attr::object::kFreeMml, rng() % 2 ? "R30 Q20:4 t120" : "W5 @3");
  }
}

// Sixteen members, most fingers filled; with `bSameRhythm` every finger of a
// member plays the same notes, so many events of different tracks share a
// tick and the order among tracks decides where the runs fall.
std::unique_ptr<COrviDTMDoc> RandomScore(uint32_t seed, int nObjects, bool bSameRhythm) {
  auto doc = test::NewDocument();
  std::minstd_rand rng(seed);
  doc->m_AttrList.SetDword(attr::doc::kTempo, 1, 40 + rng() % 200);
  for (int m = 0; m < COrviDTMDoc::kMemberCount; ++m) {
    doc->m_Members[m].SetAttrValue(attr::member::kKey, rng() % 15);
    doc->m_Members[m].SetAttrValue(attr::member::kInstrument, 1 + rng() % 128);
    for (int fi = 0; fi < COrviMember::kFingerCount; ++fi) {
      if (rng() % 5 == 0) continue;  // some empty fingers
      COrviFinger& f = doc->m_Members[m].GetFinger(fi);
      if (rng() % 4 == 0) f.SetAttrValue(attr::finger::kClef, attr::finger::kClefBass);
      FillRandom(f, bSameRhythm ? seed + static_cast<uint32_t>(m) : static_cast<uint32_t>(rng()),
                 nObjects / 2 + static_cast<int>(rng() % static_cast<uint32_t>(nObjects)));
    }
  }
  return doc;
}

void ExpectSameFile(const COrviDTMDoc& doc, const Selection& sel, StandardMidiFileWriter& kept) {
  const Performance perf = BuildPerformance(doc, sel);
  const std::string want = WriteStandardMidiFile(perf);
  std::vector<std::string> skipped;
  const std::string direct = WriteStandardMidiFile(doc, sel, &skipped);
  ASSERT_EQ(direct.size(), want.size()) << "selection " << sel.member << "/" << sel.finger;
  EXPECT_TRUE(direct == want) << "selection " << sel.member << "/" << sel.finger;
  EXPECT_EQ(skipped, perf.skippedMml);
  std::string reused = "left over from before";
  kept.Write(doc, sel, reused);
  EXPECT_TRUE(reused == want) << "kept writer, selection " << sel.member << "/" << sel.finger;
}

TEST(DirectMidiFile, RandomScoresGiveTheFileOfTheirPerformance) {
  StandardMidiFileWriter kept;
  struct Case {
    uint32_t seed;
    int objects;
    bool sameRhythm;
  } cases[] = {{1, 400, false}, {2, 400, true}, {3, 30, false}, {4, 3, true}, {5, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    const auto doc = RandomScore(c.seed, c.objects, c.sameRhythm);
    for (const Selection sel : {Selection{}, Selection{3, -1}, Selection{-1, 4}, Selection{15, 9}, Selection{7, 2}})
      ExpectSameFile(*doc, sel, kept);
  }
}

TEST(DirectMidiFile, EmptyAndSilentScores) {
  StandardMidiFileWriter kept;
  auto doc = test::NewDocument();
  ExpectSameFile(*doc, {}, kept);
  test::Rest(doc->m_Members[2].GetFinger(1), length::kWhole);
  test::Bar(doc->m_Members[2].GetFinger(1));
  ExpectSameFile(*doc, {}, kept);
  ExpectSameFile(*doc, {2, 1}, kept);
  ExpectSameFile(*doc, {4, -1}, kept);
}

}  // namespace

// A kept writer given a long performance and then a shorter one writes the
// shorter one as a fresh writer does (no time carried over from the first).
TEST(DirectMidiFile, AKeptWriterForgetsTheLastPerformance) {
  StandardMidiFileWriter kept;
  std::string out;
  const auto longer = RandomScore(11, 400, false);
  kept.Write(BuildPerformance(*longer, {}), out);
  const auto shorter = RandomScore(12, 30, false);
  const Performance perf = BuildPerformance(*shorter, {});
  kept.Write(perf, out);
  EXPECT_TRUE(out == WriteStandardMidiFile(perf));
}

// Any tempo a file may hold gives a quarter note of 1 .. 0xFFFFFF
// microseconds, in the events and in the file alike.
TEST(DirectMidiFile, TempoStaysWithinTheFilesRange) {
  struct Case {
    uint32_t tempo;
    uint32_t micros;
  } cases[] = {{125, 480000}, {1, 0xFFFFFF}, {3, 0xFFFFFF}, {60000000, 1}, {4000000000u, 1}};
  for (const Case& c : cases) {
    auto doc = test::NewDocument();
    doc->m_AttrList.SetDword(attr::doc::kTempo, 1, c.tempo);
    test::Rest(doc->m_Members[0].GetFinger(0), length::kQuarter);
    const Performance perf = BuildPerformance(*doc, {});
    ASSERT_EQ(perf.tempos.size(), 1u);
    EXPECT_EQ(perf.tempos[0].tick, 0u);
    EXPECT_EQ(perf.tempos[0].microsPerQuarter, c.micros) << "tempo " << c.tempo;
    const std::string file = WriteStandardMidiFile(*doc, {});
    const std::string meta = std::string("\xFF\x51\x03", 3) + char(c.micros >> 16) + char(c.micros >> 8) + char(c.micros);
    EXPECT_NE(file.find(meta), std::string::npos) << "tempo " << c.tempo;
  }
}
