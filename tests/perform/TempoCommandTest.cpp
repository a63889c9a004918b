// The tempo command of free MML text: a tempo change of the conductor at the
// object plus its delay, in the performance and in both MIDI writers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mml/ScoreBuilder.h"
#include "model/AttributeIds.h"
#include "perform/Performance.h"
#include "perform/SmfReader.h"
#include "perform/StandardMidiFile.h"

namespace {

using namespace partiva::perform;

using Tempos = std::vector<std::pair<uint64_t, uint32_t>>;  // tick, microseconds per quarter

// Keeps the order of the conductor's list, so the comparisons below check the sorting as well as
// the values.
Tempos Of(const std::vector<TempoChange>& v) {
  Tempos t;
  for (const TempoChange& c : v) t.emplace_back(c.tick, c.microsPerQuarter);
  return t;
}

// The conductor of a written file: every tempo meta event at its tick.
Tempos InFile(const std::string& bytes) {
  // Nothing is sorted here: tempo events come out track by track in file order, so a writer that
  // put them out of tick order would fail the comparison.
  const smf::File f = smf::Read(bytes);
  Tempos t;
  // The three data bytes are big-endian: 07 53 00 gives 480000. Each goes through uint8_t first,
  // since a plain char may be signed and a byte of 0x80 or more would otherwise set all the higher
  // bits.
  for (const smf::Track& track : f.tracks)
    for (const smf::Event& e : track.events)
      if (e.status == 0xFF && e.metaType == 0x51 && e.metaData.size() == 3)
        t.emplace_back(e.tick, static_cast<uint8_t>(e.metaData[0]) << 16 | static_cast<uint8_t>(e.metaData[1]) << 8 |
                                   static_cast<uint8_t>(e.metaData[2]));
  return t;
}

COrviFinger& F(COrviDTMDoc& d, int m, int f) { return d.m_Members[m].GetFinger(f); }

// Four quarter notes, a bar, four more: objects 1-4, the bar 5, 6-9.
void TwoMeasures(COrviFinger& f) {
  // With 480 ticks to a quarter the notes start at 0, 480, 960 and 1440, the bar stands at 1920
  // and takes no time, and the notes after it start at 1920, 2400, 2880 and 3360. The expected
  // ticks below rest on this.
  for (int i = 0; i < 9; ++i)
    if (i == 4)
      test::Bar(f);
    else
      test::Note(f, static_cast<uint8_t>(29 + i));
}

// The object `index` (1-based) of a finger.
CMusicDataObject* At(COrviFinger& f, int index) { return f.m_ObjList[static_cast<size_t>(index)].get(); }

// One string may hold several commands separated by spaces; `index` counts the bar too, so 7 is
// the second note after it.
void Free(COrviFinger& f, int index, const char* text) { At(f, index)->m_AttrList.AddString(attr::object::kFreeMml, text); }

struct Case {
  const char* name;
  std::function<void(COrviDTMDoc&)> build;
  // Left empty it takes in the whole score; {1, -1} is member 1 with all its fingers.
  Selection selection;
  Tempos tempos;  // after the score's 125 (480000) at 0 unless the case replaces it
  // The words not understood, in the order they stand in the text.
  std::vector<std::string> skipped;
};

TEST(TempoCommand, BecomesAConductorChangeAtTheObjectPlusItsDelay) {
  // A tempo is 60000000 / bpm with the fraction dropped: %140 gives 428571, %90 gives 666666.
  const Case cases[] = {
      {"no tempo command: the score's tempo alone", [](COrviDTMDoc& d) { TwoMeasures(F(d, 0, 0)); }, {}, {{0, 480000}}, {}},
      {"on the third note",
       [](COrviDTMDoc& d) {
         TwoMeasures(F(d, 0, 0));
         Free(F(d, 0, 0), 3, "%140");
       },
       {},
       {{0, 480000}, {960, 428571}},
       {}},
      {"with a dotted quarter delay, beside other commands and words",
       [](COrviDTMDoc& d) {
         TwoMeasures(F(d, 0, 0));
         // The text order is not the tick order: %150 waits a dotted quarter (720 ticks) and lands
         // at 1200, while %60 waits an eighth (240) and lands at 720, so it comes first. V80 is a
         // known command and is not reported; y3 is.
         Free(F(d, 0, 0), 2, "V80 %150:4. y3 %60:8");
       },
       {},
       {{0, 480000}, {480 + 240, 1000000}, {480 + 720, 400000}},
       {"y3"}},
      {"on a measure bar: at the bar's time",
       [](COrviDTMDoc& d) {
         TwoMeasures(F(d, 0, 0));
         Free(F(d, 0, 0), 5, "%90");
       },
       {},
       {{0, 480000}, {1920, 666666}},
       {}},
      {"on the first object it replaces the score's tempo",
       [](COrviDTMDoc& d) {
         TwoMeasures(F(d, 0, 0));
         Free(F(d, 0, 0), 1, "%100");
       },
       {},
       {{0, 600000}},
       {}},
      {"two fingers at one tick: the later track's counts; others sorted by tick",
       [](COrviDTMDoc& d) {
         TwoMeasures(F(d, 0, 0));
         TwoMeasures(F(d, 1, 3));
         Free(F(d, 0, 0), 2, "%100");
         Free(F(d, 0, 0), 7, "%50");
         // Meets the %100 of the first finger at tick 480; only one change may remain there,
         // 60000000 / 200 = 300000.
         Free(F(d, 1, 3), 2, "%200");
         Free(F(d, 1, 3), 3, "%120");
       },
       {},
       {{0, 480000}, {480, 300000}, {960, 500000}, {2400, 1200000}},
       {}},
      {"only the selection's fingers: the member played alone",
       [](COrviDTMDoc& d) {
         TwoMeasures(F(d, 0, 0));
         TwoMeasures(F(d, 1, 3));
         Free(F(d, 0, 0), 2, "%100");
         Free(F(d, 1, 3), 3, "%120");
       },
       {1, -1},
       {{0, 480000}, {960, 500000}},
       {}},
      {"in a tuplet and on a chord",
       [](COrviDTMDoc& d) {
         COrviFinger& f = F(d, 0, 0);
         // Three notes share the 960 ticks of a half, so the second starts at 320 and the chord
         // after them at 960; its delay of a sixteenth adds 120.
         CMusicDataObject* t = test::Tuplet(f, {29, 30, 31}, length::kHalf);
         t->m_pRenfu->m_AttrList.AddString(attr::object::kFreeMml, "%180");  // the second of three in a half
         CMusicDataObject* c = test::Note(f, 33);
         test::AddChord(c, {31});
         c->m_AttrList.AddString(attr::object::kFreeMml, "%30:16");
       },
       {},
       {{0, 480000}, {320, 333333}, {960 + 120, 2000000}},
       {}},
      {"not a tempo: no number, 0, a bad delay; huge is held at the slowest a file can say",
       [](COrviDTMDoc& d) {
         TwoMeasures(F(d, 0, 0));
         Free(F(d, 0, 0), 2, "% %0 %120:3 t120");
         // 60000000 does not fit the three bytes of a tempo event, so it is held at 0xFFFFFF, and
         // the word does not count as skipped.
         Free(F(d, 0, 0), 3, "%1");
       },
       {},
       {{0, 480000}, {960, 0xFFFFFF}},
       {"%", "%0", "%120:3", "t120"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = test::NewDocument();
    c.build(*doc);
    const Performance perf = BuildPerformance(*doc, c.selection);
    EXPECT_EQ(Of(perf.tempos), c.tempos);
    EXPECT_EQ(perf.skippedMml, c.skipped);
    // Both MIDI writers put the conductor into the file as it is.
    EXPECT_EQ(InFile(WriteStandardMidiFile(perf)), c.tempos);
    std::vector<std::string> skipped;
    // This writer starts from the document, so it has to apply the selection and report the
    // skipped words itself; the one above gets a finished performance.
    EXPECT_EQ(InFile(WriteStandardMidiFile(*doc, c.selection, &skipped)), c.tempos);
    EXPECT_EQ(skipped, c.skipped);
  }
}

TEST(TempoCommand, PlayingFromLaterStartsWithTheTempoInForce) {
  auto doc = test::NewDocument();
  TwoMeasures(F(*doc, 0, 0));
  Free(F(*doc, 0, 0), 2, "%100");
  Free(F(*doc, 0, 0), 7, "%50");
  const Performance whole = BuildPerformance(*doc, {});
  // Ticks are counted from the new start: the %100 given at 480 is in force and moves to 0, and
  // the %50 at 2400 moves to 2400 - 1920 = 480.
  EXPECT_EQ(Of(StartingAt(whole, 1920).tempos), (Tempos{{0, 600000}, {480, 1200000}}));
  // A change exactly at the start counts as in force, so the score's own tempo does not appear.
  EXPECT_EQ(Of(StartingAt(whole, 480).tempos), (Tempos{{0, 600000}, {1920, 1200000}}));
}

// A score big enough to be built on several workers gives the conductor a
// small build gives: every track's changes, in order.
TEST(TempoCommand, ManyTracksOnWorkersGiveTheSameConductor) {
  auto doc = test::NewDocument();
  Tempos expected;  // (the first finger's, at 0, replaces the score's)
  for (int m = 0; m < COrviDTMDoc::kMemberCount; ++m)
    for (int f = 0; f < COrviMember::kFingerCount; ++f) {
      COrviFinger& fi = F(*doc, m, f);
      for (int i = 0; i < 2000; ++i) test::Note(fi, 30);
      // Position and tempo both rise with m * 10 + f, so no two fingers share a tick and
      // `expected` is built already sorted, provided a member has at most ten fingers. The index
      // must also stay within the 2000 notes.
      const int index = 1 + (m * 10 + f) * 7;
      const uint32_t bpm = 40 + static_cast<uint32_t>(m * 10 + f);
      At(fi, index)->m_AttrList.AddString(attr::object::kFreeMml, "%" + std::to_string(bpm));
      // There are no bars here, so index - 1 quarters come before the object: for m 0, f 1 the
      // index is 8, the tick 3360 and the tempo 60000000 / 41 = 1463414.
      expected.emplace_back(uint64_t{480} * (index - 1), 60000000u / bpm);
    }
  const Performance perf = BuildPerformance(*doc, {});
  EXPECT_EQ(Of(perf.tempos), expected);
  EXPECT_EQ(InFile(WriteStandardMidiFile(*doc, {}, nullptr)), expected);
}

}  // namespace
