// The note reading every export shares: time, pitch in both clefs, key
// signatures, the accidental memory and ties.
#include "perform/NoteReading.h"

#include <gtest/gtest.h>

#include <vector>

#include "mml/ScoreBuilder.h"
#include "model/AttributeIds.h"

namespace {

using namespace partiva::perform;
using test::AddChord;
using test::Bar;
using test::Note;
using test::Rest;
using test::Tuplet;

std::vector<int> Midis(const FingerReading& r) {
  std::vector<int> v;
  for (const ReadNote& n : r.notes) v.push_back(n.midi);
  return v;
}

TEST(NoteReading, LengthsAndDelays) {
  EXPECT_EQ(LengthTicks(length::kWhole, false), 1920u);
  EXPECT_EQ(LengthTicks(length::kQuarter, true), 720u);
  EXPECT_EQ(LengthTicks(length::kSixtyFourth, false), 30u);
  EXPECT_EQ(LengthTicks(length::kSixtyFourth, true), 45u);
  EXPECT_EQ(LengthTicks(0, true), 0u);
  EXPECT_EQ(LengthTicks(8, false), 0u);
  EXPECT_EQ(DelayTicks(0), 0u);
  EXPECT_EQ(DelayTicks(5), 120u);
  EXPECT_EQ(DelayTicks(9), 1440u);   // dotted half
  EXPECT_EQ(DelayTicks(14), 45u);    // dotted sixty-fourth
  EXPECT_EQ(DelayTicks(15), 0u);
}

TEST(NoteReading, StaffStepsInBothClefs) {
  struct Case {
    int step;
    uint32_t clef;
    int letter, octave, midiAt4;
  } cases[] = {
      {29, attr::finger::kClefTreble, 0, 4, 60},  // middle C
      {30, attr::finger::kClefTreble, 1, 4, 62},
      {36, attr::finger::kClefTreble, 0, 5, 72},
      {28, attr::finger::kClefTreble, 6, 3, 59},
      {31, attr::finger::kClefBass, 4, 2, 43},  // G2
      {17, attr::finger::kClefBass, 4, 0, 19},
      {12, attr::finger::kClefBass, 6, -1, 11},
      {1, attr::finger::kClefTreble, 0, 0, 12},
  };
  for (const Case& c : cases) {
    const StaffName n = ReadStaffStep(c.step, c.clef);
    EXPECT_EQ(n.letter, c.letter) << c.step << " clef " << c.clef;
    EXPECT_EQ(n.octave, c.octave) << c.step << " clef " << c.clef;
    EXPECT_EQ(MidiPitch(n.letter, n.octave, 0, 4), c.midiAt4) << c.step;
  }
  EXPECT_EQ(MidiPitch(0, 4, 0, 5), 72);
  EXPECT_EQ(MidiPitch(0, 4, 1, 2), 37);
}

TEST(NoteReading, KeySignatures) {
  // Sharps F C G D A E B, flats B E A D G C F.
  EXPECT_EQ(KeyAlter(0, 3), 0);
  EXPECT_EQ(KeyAlter(1, 3), 1);
  EXPECT_EQ(KeyAlter(1, 0), 0);
  EXPECT_EQ(KeyAlter(2, 0), 1);
  EXPECT_EQ(KeyAlter(7, 6), 1);
  EXPECT_EQ(KeyAlter(6, 6), 0);
  EXPECT_EQ(KeyAlter(8, 6), -1);
  EXPECT_EQ(KeyAlter(8, 2), 0);
  EXPECT_EQ(KeyAlter(9, 2), -1);
  EXPECT_EQ(KeyAlter(14, 3), -1);
  EXPECT_EQ(KeyAlter(13, 3), 0);
  EXPECT_EQ(KeyAlter(15, 3), 0);
}

TEST(NoteReading, TimelineOfNotesChordsRestsTupletsAndBars) {
  auto doc = test::NewDocument();
  COrviFinger& f = doc->m_Members[0].GetFinger(0);
  Note(f, 29);                              // 1: quarter at 0
  Note(f, 30, length::kEighth, 0, 1);       // 2: dotted eighth at 480
  Bar(f);                                   // 3: bar at 840
  AddChord(Note(f, 35, length::kHalf), {33, 31});  // 4: chord at 840
  Rest(f, length::kSixteenth);              // 5: at 1800
  Tuplet(f, {29, 30, 31}, length::kHalf);   // 6: triplet at 1920, 320 each
  Tuplet(f, {29, 30, 31, 32, 33, 34, 35}, length::kQuarter);  // 7: septuplet of 480 at 2880
  Bar(f);                                   // 8: at 3360

  const FingerReading r = ReadFinger(f, 0);
  ASSERT_EQ(r.objects.size(), 1u + 1 + 1 + 1 + 1 + 3 + 7 + 1);
  struct Want {
    int32_t index;
    uint8_t kind;
    uint64_t tick;
    uint32_t ticks;
    uint32_t noteCount;
    uint32_t measure;
  } want[] = {{1, kind::kNote, 0, 480, 1, 0},     {2, kind::kNote, 480, 360, 1, 0},
              {3, kind::kBar, 840, 0, 0, 0},      {4, kind::kNote, 840, 960, 3, 1},
              {5, kind::kRest, 1800, 120, 0, 1},  {6, kind::kRenfu, 1920, 320, 1, 1},
              {6, kind::kRenfu, 2240, 320, 1, 1}, {6, kind::kRenfu, 2560, 320, 1, 1}};
  for (size_t i = 0; i < std::size(want); ++i) {
    const ReadObject& o = r.objects[i];
    EXPECT_EQ(o.index, want[i].index) << i;
    EXPECT_EQ(o.kind, want[i].kind) << i;
    EXPECT_EQ(o.tick, want[i].tick) << i;
    EXPECT_EQ(o.ticks, want[i].ticks) << i;
    EXPECT_EQ(o.noteCount, want[i].noteCount) << i;
    EXPECT_EQ(o.measure, want[i].measure) << i;
  }
  EXPECT_EQ(r.objects[6].tupletIndex, 1);
  EXPECT_EQ(r.objects[6].tupletCount, 3);
  EXPECT_EQ(r.objects[6].groupTicks, 960u);
  // Seven notes share a quarter exactly, each 68 or 69 ticks.
  uint64_t sum = 0;
  for (size_t i = 8; i < 15; ++i) {
    EXPECT_EQ(r.objects[i].index, 7);
    EXPECT_EQ(r.objects[i].tick, 2880 + sum);
    EXPECT_GE(r.objects[i].ticks, 68u);
    EXPECT_LE(r.objects[i].ticks, 69u);
    sum += r.objects[i].ticks;
  }
  EXPECT_EQ(sum, 480u);
  EXPECT_EQ(r.objects[15].tick, 3360u);
  EXPECT_EQ(r.objects[15].measure, 1u);
  EXPECT_EQ(r.endTick, 3360u);
  // Chord notes top first.
  EXPECT_EQ(r.notes[r.objects[3].firstNote].midi, 71);
  EXPECT_EQ(r.notes[r.objects[3].firstNote + 1].midi, 67);
  EXPECT_EQ(r.notes[r.objects[3].firstNote + 2].midi, 64);
}

TEST(NoteReading, AccidentalMemoryCarriesWithinTheMeasureOnTheSameStep) {
  auto doc = test::NewDocument();
  COrviFinger& f = doc->m_Members[0].GetFinger(0);
  Note(f, 30, length::kQuarter, semitone::kSharp);  // D#4
  Note(f, 30);                                      // D#4 remembered
  Note(f, 37);                                      // D5: another step
  AddChord(Note(f, 33), {30});                      // chord: G4 and D#4
  Tuplet(f, {30, 31});                              // D#4 E4
  Bar(f);
  Note(f, 30);                                      // D4 after the bar
  Note(f, 30, length::kQuarter, semitone::kDoubleFlat);
  Note(f, 30);                                      // Dbb remembered
  Note(f, 30, length::kQuarter, 7);                 // unknown code: key, not remembered
  Note(f, 30);                                      // still Dbb
  const FingerReading r = ReadFinger(f, 0);
  EXPECT_EQ(Midis(r), (std::vector<int>{63, 63, 74, 67, 63, 63, 64, 62, 60, 60, 62, 60}));
  std::vector<int> marks;
  for (const ReadNote& n : r.notes) marks.push_back(n.accidental);
  EXPECT_EQ(marks, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0}));
  EXPECT_EQ(r.notes[1].alter, 1);
  EXPECT_EQ(r.notes[8].alter, -2);
}

TEST(NoteReading, KeyAppliesToEveryOctaveAndNaturalCancelsIt) {
  auto doc = test::NewDocument();
  COrviFinger& f = doc->m_Members[0].GetFinger(0);
  f.SetAttrValue(attr::finger::kClef, attr::finger::kClefBass);
  // Bass clef, key of two flats (B, E): step 31 is G2, 33 is B2, 36 is E3.
  Note(f, 31);
  Note(f, 33);
  Note(f, 40);                                       // B3
  Note(f, 36);
  Note(f, 36, length::kQuarter, semitone::kNatural); // E3 natural
  Note(f, 36);                                       // stays natural
  Note(f, 43);                                       // E4 (other step): flat
  Bar(f);
  Note(f, 36);                                       // flat again
  const FingerReading r = ReadFinger(f, 9);
  EXPECT_EQ(Midis(r), (std::vector<int>{43, 46, 58, 51, 52, 52, 63, 51}));
  EXPECT_EQ(r.notes[1].letter, 6);
  EXPECT_EQ(r.notes[1].octave, 2);
  EXPECT_EQ(r.notes[1].alter, -1);
  EXPECT_EQ(r.notes[1].accidental, 0);
  EXPECT_EQ(r.notes[4].accidental, semitone::kNatural);
  EXPECT_EQ(r.notes[5].alter, 0);
}

TEST(NoteReading, OctaveAttributeTransposesTheSound) {
  auto doc = test::NewDocument();
  COrviFinger& f = doc->m_Members[0].GetFinger(0);
  f.SetAttrValue(attr::finger::kOctave, 6);
  Note(f, 29);
  const FingerReading r = ReadFinger(f, 0);
  EXPECT_EQ(r.notes[0].midi, 84);
  EXPECT_EQ(r.notes[0].octave, 4);  // the staff still shows C4
}

TEST(NoteReading, TiesJoinTheSamePitchAndOtherwisePlayLegato) {
  auto doc = test::NewDocument();
  COrviFinger& f = doc->m_Members[0].GetFinger(0);
  Note(f, 29, length::kQuarter, 0, 0, 1);  // 0: tied over the bar to C4
  Bar(f);
  Note(f, 29, length::kQuarter, 0, 0, 1);  // 1: tied to D4: legato
  Note(f, 30, length::kQuarter, 0, 0, 1);  // 2: tied, then a rest
  Rest(f);
  AddChord(Note(f, 33, length::kQuarter, 0, 0, 1), {31, 29});  // 3-5: G E C tied
  AddChord(Note(f, 34), {31});                                 // 6-7: A E: only E joins
  Tuplet(f, {29, 29})->m_bTie = 1;  // a tuplet note's tie is not played
  const FingerReading r = ReadFinger(f, 0);
  auto joins = [&](size_t i) { return r.notes[i].tieToNext; };
  auto joined = [&](size_t i) { return r.notes[i].tiedFromPrevious; };
  EXPECT_TRUE(joins(0));
  EXPECT_TRUE(joined(1));
  EXPECT_FALSE(joins(1));  // to another pitch
  EXPECT_TRUE(r.objects[2].tie);
  EXPECT_FALSE(joined(2));
  EXPECT_FALSE(joins(2));  // a rest follows
  EXPECT_FALSE(joins(3));
  EXPECT_TRUE(joins(4));
  EXPECT_FALSE(joins(5));
  EXPECT_FALSE(joined(6));
  EXPECT_TRUE(joined(7));
  EXPECT_FALSE(joins(8));
  EXPECT_FALSE(joined(9));
}

}  // namespace
