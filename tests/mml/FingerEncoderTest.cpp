// The finger encoder: measure splitting, pitch, accidental memory, lengths,
// chords, tuplets, attributes and the delay suffix.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ScoreBuilder.h"
#include "mml/FingerEncoder.h"
#include "mml/GenerateState.h"

using namespace partiva::mml;
using test::AddChord;
using test::Bar;
using test::Note;
using test::Rest;
using test::Tuplet;
using Measures = std::vector<std::string>;

namespace {

// One row of the table: build fills an empty finger, and expected holds one text per measure, with
// its spaces, since these are part of the output.
struct FingerCase {
  const char* name;
  std::function<void(COrviFinger&)> build;
  Measures expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FingerCase; a failing row is then printed by its name instead of its raw bytes.
void PrintTo(const FingerCase& c, std::ostream* os) { *os << c.name; }

class EncodeFingerTable : public ::testing::TestWithParam<FingerCase> {};

TEST_P(EncodeFingerTable, GivesTheMeasureTexts) {
  COrviFinger f;
  GetParam().build(f);
  EXPECT_EQ(EncodeFinger(f).ToStrings(), GetParam().expected);
}

// Steps come in sevens: the letter follows step % 7 (30 gives 2, an r; 35 gives 0, a c) and the
// octave index is (step - 1) / 7, so 29 to 35 share index 4. A finger starts at index 4, which is
// why a first note on 30 has no shift. An empty finger would give one lone space, which is
// dropped; a single bar gives two, and one is left.
const FingerCase kFingerCases[] = {
    {"EmptyFinger", [](COrviFinger&) {}, {}},
    {"OnlyOneBar", [](COrviFinger& f) { Bar(f); }, {" "}},
    {"WorkedExample",
     [](COrviFinger& f) {
       // Step 37 has octave index 5 against 4 for step 31, hence the <. The closing bar opens one
       // more measure, which is empty and stays in the list as a lone space.
       Note(f, 30);
       Note(f, 31);
       Bar(f);
       Note(f, 37, length::kHalf);
       Rest(f);
       Bar(f);
     },
     {" r4 m4 ", " <r2 _4 ", " "}},
    {"NoBarAtTheEnd", [](COrviFinger& f) { Note(f, 30); }, {" r4 "}},
    {"LeadingEmptyMeasureIsDropped",
     [](COrviFinger& f) {
       Bar(f);
       Note(f, 30);
     },
     {" r4 "}},
    {"OnlyTheFirstLoneSpaceIsDropped",
     [](COrviFinger& f) {
       // Two bars and a note make three measures, the first two empty. The drop happens once, at
       // the front, so the second empty measure keeps its place.
       Bar(f);
       Bar(f);
       Note(f, 30);
     },
     {" ", " r4 "}},
    {"OctaveShiftsFromThePreviousNote",
     [](COrviFinger& f) {
       // Indexes 5, 4 and 2 after the starting 4 give one shift up, one down and two down.
       Note(f, 36);
       Note(f, 29);
       Note(f, 15);
     },
     {" <d4 >d4 >>d4 "}},
    {"MoreThanFiveOctavesGetsNoShift",
     [](COrviFinger& f) {
       // Step 80 has index 11, seven away from 4, so neither the way up nor the way back gets a
       // sign.
       Note(f, 80);
       Note(f, 30);
     },
     {" m4 r4 "}},
    {"PreviousNoteCarriesAcrossBars",
     [](COrviFinger& f) {
       Note(f, 37);
       Bar(f);
       Note(f, 38);
     },
     {" <r4 ", " m4 "}},
    {"AccidentalCarriesWithinTheMeasureOnly",
     [](COrviFinger& f) {
       // The memory is kept per step, not per letter: 37 is also an r but takes no sharp from 30.
       // The bar clears the memory, so the last note is plain again.
       Note(f, 30, length::kQuarter, semitone::kSharp);
       Note(f, 30);
       Note(f, 37);
       Bar(f);
       Note(f, 30);
     },
     {" r+4 r+4 <r4 ", " >r4 "}},
    {"NaturalCarriesAsEquals",
     [](COrviFinger& f) {
       // A natural is stored like the other signs and comes back as = on the next m, while the
       // double flat on step 30 stays as it was.
       Note(f, 30, length::kQuarter, semitone::kDoubleFlat);
       Note(f, 31, length::kQuarter, semitone::kNatural);
       Note(f, 31);
       Note(f, 30);
     },
     {" r--4 m=4 m=4 r--4 "}},
    {"LaterAccidentalReplacesTheRemembered",
     [](COrviFinger& f) {
       Note(f, 30, length::kQuarter, semitone::kSharp);
       Note(f, 30, length::kQuarter, semitone::kDoubleSharp);
       Note(f, 30);
     },
     {" r+4 r++4 r++4 "}},
    {"UnknownAccidentalCodeWritesAndStoresNothing",
     [](COrviFinger& f) {
       // Code 6 writes no sign, not even the remembered flat, and leaves that flat in the memory
       // for the third note.
       Note(f, 30, length::kQuarter, semitone::kFlat);
       Note(f, 30, length::kQuarter, 6);
       Note(f, 30);
     },
     {" r-4 r4 r-4 "}},
    {"AccidentalMemoryReachesIntoChords",
     [](COrviFinger& f) {
       Note(f, 30, length::kQuarter, semitone::kSharp);
       CMusicDataObject* c = Note(f, 32);
       AddChord(c, {30});
       Note(f, 32);
     },
     {" r+4 [fr+]4 f4 "}},
    {"ChordPartnerAccidentalCarriesToLaterNotes",
     [](COrviFinger& f) {
       // The flat is set on the chord partner, not on the head, and the later f in the same
       // measure still takes it up.
       CMusicDataObject* c = Note(f, 34);
       AddChord(c, {32});
       c->m_pChord->m_nSemitone = semitone::kFlat;
       Note(f, 32);
       Bar(f);
       Note(f, 32);
     },
     {" [lf-]4 f-4 ", " f4 "}},
    {"AccidentalMemoryReachesIntoTuplets",
     [](COrviFinger& f) {
       CMusicDataObject* t = Tuplet(f, {30, 30, 31});
       t->m_nSemitone = semitone::kSharp;
       Note(f, 30);
     },
     {" (r+r+m)4 r+4 "}},
    {"ChordIsMeasuredFromItsLastNote",
     [](COrviFinger& f) {
       // The chord ends on step 33, index 4, so 29 needs no shift. Measured from the chord's first
       // note, 37, it would get a >.
       CMusicDataObject* c = Note(f, 37);
       AddChord(c, {35, 33});
       Note(f, 29);
     },
     {" [<r>cs]4 d4 "}},
    {"ChordOfTheDescription",
     [](COrviFinger& f) {
       CMusicDataObject* c = Note(f, 35);
       AddChord(c, {33, 31});
     },
     {" [csm]4 "}},
    {"DotsAndLengthCodes",
     [](COrviFinger& f) {
       // A dot field of 1 writes the dot and 2 does not. Length codes 8 and 200 write no number,
       // yet the dot is still added to the latter.
       Note(f, 30, length::kEighth, 0, 1);
       Note(f, 30, length::kNone);
       Note(f, 30, length::kWhole);
       Note(f, 30, length::kSixtyFourth, 0, 1);
       Note(f, 30, 8);
       Note(f, 30, 200, 0, 1);
       Note(f, 30, length::kHalf, 0, 2);
       Rest(f, length::kSixteenth, 1);
     },
     {" r8. r0 r1 r64. r r. r2 _16. "}},
    {"TiedNote",
     [](COrviFinger& f) {
       // A tie field of 1 writes the & after the length; 2 writes nothing.
       Note(f, 30, length::kQuarter, 0, 0, 1);
       Note(f, 30);
       Note(f, 30, length::kQuarter, 0, 0, 2);
     },
     {" r4 & r4 r4 "}},
    {"TiedTupletNoteShowsNoTie",
     [](COrviFinger& f) {
       CMusicDataObject* t = Tuplet(f, {30, 31, 32}, length::kHalf);
       t->m_bTie = 1;
       t->m_pRenfu->m_bTie = 1;
     },
     {" (rmf)2 "}},
    {"Quintuplet", [](COrviFinger& f) { Tuplet(f, {30, 31, 32, 33, 34}); }, {" (rmfsl)4 "}},
    {"TupletLengthIsTheFirstNotes",
     [](COrviFinger& f) {
       // Length and dot of the whole group come from the first note; the whole-note length on the
       // second is ignored.
       CMusicDataObject* t = Tuplet(f, {37, 38, 39}, length::kEighth);
       t->m_bDot = 1;
       t->m_pRenfu->m_nLength = length::kWhole;
     },
     {" (<rmf)8. "}},
    {"TupletNotesCarryTheirOwnAttributesAndChords",
     [](COrviFinger& f) {
       // The second note's attribute text stands inside the parentheses ahead of its chord, and
       // its staccato follows the chord. The members carry no length of their own; the 4 belongs
       // to the group.
       CMusicDataObject* t = Tuplet(f, {30, 31});
       t->m_pRenfu->m_AttrList.AddDword(attr::object::kVolume, 90, 0, 0);
       AddChord(t->m_pRenfu, {29});
       t->m_pRenfu->m_AttrList.AddDword(attr::object::kStaccato, 6, 0, 0);
     },
     {" (r@V90 [md]//)4 "}},
    {"ChordStaccatoAndArpeggio",
     [](COrviFinger& f) {
       // Staccato is read from value 1 and arpeggio from value 2. Staccato 6 gives // and arpeggio
       // 5 gives :16 with a space of its own, so two spaces precede the next note.
       CMusicDataObject* c = Note(f, 35);
       AddChord(c, {33, 31});
       c->m_AttrList.SetDword(attr::object::kStaccato, 1, 6);
       c->m_AttrList.SetDword(attr::object::kArpeggio, 2, 5);
       Note(f, 31);
     },
     {" @[csm]4//:16  m4 "}},
    {"ArpeggioOfDottedShift",
     [](COrviFinger& f) {
       CMusicDataObject* c = Note(f, 35);
       AddChord(c, {33});
       c->m_AttrList.SetDword(attr::object::kArpeggio, 2, 9);
     },
     {" @[cs]4:2.  "}},
    {"ArpeggioWithoutChordIsNotWritten",
     [](COrviFinger& f) { Note(f, 30)->m_AttrList.SetDword(attr::object::kArpeggio, 2, 5); },
     {" @r4 "}},
    {"StaccatoOnly",
     [](COrviFinger& f) { Note(f, 30)->m_AttrList.SetDword(attr::object::kStaccato, 1, 4); },
     {" @r4/ "}},
    {"StaccatoOutOfRangeWritesNothing",
     [](COrviFinger& f) {
       // The @ depends on an attribute being present, not on it having text, so the values 10 and
       // 0 still leave it.
       Note(f, 30)->m_AttrList.SetDword(attr::object::kStaccato, 1, 10);
       Note(f, 30)->m_AttrList.SetDword(attr::object::kStaccato, 1, 0);
     },
     {" @r4 @r4 "}},
    {"FirstNoteWithVolumeAndFreeText",
     [](COrviFinger& f) {
       CMusicDataObject* n = Note(f, 30);
       n->m_AttrList.AddDword(attr::object::kVolume, 100, 5, 0);
       n->m_AttrList.AddString(attr::object::kFreeMml, "abc");
     },
     {" @V100:16 abc r4 "}},
    {"RestWithAttributes",
     [](COrviFinger& f) { Rest(f)->m_AttrList.AddDword(attr::object::kReverb, 40, 0, 0); },
     {" @R40 _4 "}},
    {"AttributesOnABarEndTheMeasureItCloses",
     [](COrviFinger& f) {
       // The bar's attributes are written before the new measure begins, so V100 lands in the
       // first text and not ahead of the m.
       Note(f, 30);
       Bar(f)->m_AttrList.AddDword(attr::object::kVolume, 100, 0, 0);
       Note(f, 31);
     },
     {" r4 @V100 ", " m4 "}},
    {"AttributesOnTheSentinelAreNotWritten",
     [](COrviFinger& f) {
       // Index 0 is the sentinel, which stands before the first inserted object.
       f.GetObjectAt(0)->m_AttrList.AddDword(attr::object::kVolume, 100, 0, 0);
       Note(f, 30);
     },
     {" r4 "}},
    {"StepZeroHasNoLetterAndOctaveIndexZero",
     [](COrviFinger& f) {
       // Step 0 shares index 0 with step 1, four below the start, so it writes four shifts and the
       // length with no letter between them.
       Note(f, 0);
       Note(f, 1);
       Note(f, 8);
     },
     {" >>>>4 d4 <d4 "}},
    {"HighestStep",
     [](COrviFinger& f) {
       Note(f, 255);
       Note(f, 253);
     },
     {" m4 d4 "}},
    {"ObjectsOfOtherKindsAreOnlyASpace",
     [](COrviFinger& f) {
       // Each of these two objects adds one space to the leading one, which makes three; the
       // volume on the second is not written.
       f.InsertObject(-1, kind::kUnformatted, 30, 3, 0, nullptr, nullptr);
       f.InsertObject(-1, 9, 30, 3, 0, nullptr, nullptr)->m_AttrList.AddDword(attr::object::kVolume, 1, 0, 0);
       Note(f, 30);
     },
     {"   r4 "}},
};

// The row's name becomes part of the test name, so it has to be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, EncodeFingerTable, ::testing::ValuesIn(kFingerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Octave shift and letter of one note after a previous note.
struct PitchCase {
  uint8_t previous;
  uint8_t scale;
  const char* expected;
};

TEST(EncodePitch, OctaveShiftsAndLetters) {
  // The rows sit on both sides of the five-octave limit: 30 to 65 goes from index 4 to 9 and gets
  // five <, while 30 to 72 reaches index 10 and gets none.
  const PitchCase cases[] = {
      {30, 30, "r"},     {30, 36, "<d"},    {36, 29, ">d"},    {29, 15, ">>d"},  {30, 65, "<<<<<r"},
      {30, 72, "r"},     {65, 30, ">>>>>r"}, {72, 30, "r"},    {30, 80, "m"},    {30, 0, ">>>>"},
      {0, 1, "d"},       {0, 8, "<d"},      {1, 7, "c"},       {30, 29, "d"},    {30, 35, "c"},
      {255, 220, ">>>>>m"}, {255, 213, "m"}, {30, 37, "<r"},
  };
  for (const PitchCase& c : cases) {
    CMusicDataObject n;
    n.m_nKind = kind::kNote;
    n.m_nScale = c.scale;
    // Fresh for each row, so no sign remembered from an earlier row can slip into the text.
    AccidentalMemory memory{};
    EXPECT_EQ(EncodePitch(n, c.previous, memory), c.expected) << int(c.previous) << " -> " << int(c.scale);
  }
}

TEST(EncodePitch, AccidentalIsRememberedPerStep) {
  AccidentalMemory memory{};
  CMusicDataObject n;
  n.m_nKind = kind::kNote;
  n.m_nScale = 30;
  n.m_nSemitone = semitone::kDoubleSharp;
  EXPECT_EQ(EncodePitch(n, 30, memory), "r++");
  // The memory is indexed by step. The next call has no sign of its own on the note and writes the
  // one stored here.
  EXPECT_EQ(memory[30], semitone::kDoubleSharp);
  n.m_nSemitone = 0;
  EXPECT_EQ(EncodePitch(n, 30, memory), "r++");
  n.m_nScale = 31;
  EXPECT_EQ(EncodePitch(n, 30, memory), "m");
  EXPECT_EQ(memory[31], 0);
}

TEST(EncodeNote, ReturnsTheLastChordNoteAsPrevious) {
  CMusicDataObject n;
  n.m_nKind = kind::kNote;
  n.m_nScale = 35;
  n.m_nLength = length::kQuarter;
  AddChord(&n, {33, 31});
  AccidentalMemory memory{};
  uint8_t previous = 30;
  // The last argument decides whether the length is written; false gives the form seen inside
  // tuplet parentheses.
  EXPECT_EQ(EncodeNote(n, previous, memory, true), "[csm]4");
  EXPECT_EQ(previous, 31);
  EXPECT_EQ(EncodeNote(n, previous, memory, false), "[csm]");
}

TEST(EncodeNote, OtherKindsGiveNothingAndKeepThePrevious) {
  CMusicDataObject rest;
  rest.m_nKind = kind::kRest;
  rest.m_nScale = 50;
  rest.m_nLength = length::kQuarter;
  AccidentalMemory memory{};
  // The value goes in and out. If the rest stored its step 50, index 7, the next note would be
  // shifted from there.
  uint8_t previous = 30;
  EXPECT_EQ(EncodeNote(rest, previous, memory, true), "");
  EXPECT_EQ(previous, 30);
}

TEST(GetDelaySuffix, CodesZeroToFourteenAndAbove) {
  // Codes 1 to 7 give 2 to the power of code - 1, and 8 to 14 give the same numbers with a dot:
  // for 12, 12 - 7 = 5 gives 16 and so ":16.". From 15 up the number is missing and the dot
  // remains.
  const std::pair<uint32_t, const char*> cases[] = {
      {0, ""},      {1, ":1"},     {2, ":2"},     {3, ":4"},     {4, ":8"},      {5, ":16"},
      {6, ":32"},   {7, ":64"},    {8, ":1."},    {9, ":2."},    {10, ":4."},    {11, ":8."},
      {12, ":16."}, {13, ":32."},  {14, ":64."},  {15, ":."},    {255, ":."},    {0xFFFFFFFFu, ":."},
  };
  for (const auto& [code, expected] : cases) EXPECT_EQ(GetDelaySuffix(code), expected) << code;
  // Unlike the suffix, the bare text writes 0 for code 0 and is empty for code 8.
  EXPECT_EQ(GetDelayText(0), "0");
  EXPECT_EQ(GetDelayText(7), "64");
  EXPECT_EQ(GetDelayText(8), "");
}

TEST(EncodeAttributes, EveryCommandInListOrder) {
  struct AttrCase {
    uint8_t id;
    uint32_t v1, v2;
    const char* text;
  };
  // Instrument writes its second value after a slash, not as a delay code, and omits it when it is
  // 0. Stereo carries an explicit + above zero. Staccato, arpeggio and id 7 have no text here and
  // leave the @ alone.
  const AttrCase cases[] = {
      {attr::object::kInstrument, 41, 0, "P41 "},
      {attr::object::kInstrument, 41, 3, "P41/3 "},
      {attr::object::kVolume, 100, 0, "V100 "},
      {attr::object::kVolume, 0, 14, "V0:64. "},
      {attr::object::kStereo, static_cast<uint32_t>(-20), 0, "S-20 "},
      {attr::object::kStereo, 0, 4, "S0:8 "},
      {attr::object::kStereo, 15, 9, "S+15:2. "},
      {attr::object::kReverb, 40, 5, "R40:16 "},
      {attr::object::kFluctuation, 7, 0, "W7 "},
      {attr::object::kChorus, 64, 1, "Q64:1 "},
      {attr::object::kDynamics, 80, 20, "v80:. "},
      {attr::object::kStaccato, 4, 0, ""},
      {attr::object::kArpeggio, 0, 5, ""},
      {7, 1, 2, ""},
  };
  for (const AttrCase& c : cases) {
    CMusicDataObject o;
    o.m_AttrList.AddDword(c.id, c.v1, c.v2, 0);
    EXPECT_EQ(EncodeAttributes(o), std::string("@") + c.text) << int(c.id) << " " << c.v1;
  }
  CMusicDataObject o;
  EXPECT_EQ(EncodeAttributes(o), "");
  o.m_AttrList.AddString(attr::object::kFreeMml, "t120");
  o.m_AttrList.AddDword(attr::object::kVolume, 90, 0, 0);
  o.m_AttrList.AddString(attr::object::kFreeMml, partiva::Sjis("あ"));
  // A string under id 200 is skipped; the rest keep the order they were added in, so the volume
  // stays between the two free texts.
  o.m_AttrList.AddString(200, "ignored");
  EXPECT_EQ(EncodeAttributes(o), "@t120 V90 " + partiva::Sjis("あ") + " ");
}

TEST(EncodeAttributeCommand, SignedValueAndDelay) {
  CMusicAttribute a;
  a.m_nID = attr::object::kReverb;
  a.m_dwValue1 = 40;
  a.m_dwValue2 = 5;
  EXPECT_EQ(EncodeAttributeCommand('R', a), "R40:16 ");
  // Value 1 is printed as a signed number, so all bits set gives -1. The letter comes from the
  // argument: the id still says reverb while V is written.
  a.m_dwValue1 = 0xFFFFFFFFu;
  a.m_dwValue2 = 0;
  EXPECT_EQ(EncodeAttributeCommand('V', a), "V-1 ");
}

TEST(EncodeFinger, StopRequestEndsTheWalkAfterTheCurrentObject) {
  COrviFinger f;
  for (int i = 0; i < 100; ++i) Note(f, 30);
  // The request is set before the walk begins, which shows that the flag is looked at after an
  // object has been handled, not before.
  std::atomic<uint8_t> flag{kStateStopRequested};
  MeasureList list = EncodeFinger(f, &flag);
  // Only the sentinel was walked: its (empty) entry is all there is.
  EXPECT_EQ(list.ToStrings(), Measures{""});
  flag = kStateRunning;
  EXPECT_EQ(EncodeFinger(f, &flag).size(), 1u);
  // Each note writes "r4 ", three characters, and the measure has one leading space: 301 in all.
  EXPECT_EQ(EncodeFinger(f, &flag)[0].size(), 100u * 3 + 1);
}

TEST(EncodeFinger, DeepChainsAreWalkedWithoutRecursion) {
  COrviFinger f;
  CMusicDataObject* c = Note(f, 30);
  CMusicDataObject* last = c;
  // One call frame per link at this depth would exhaust a usual thread stack, so a recursive walk
  // would crash the test instead of failing an expectation.
  constexpr int kDepth = 200000;
  for (int i = 0; i < kDepth; ++i) {
    last->m_pChord = new CMusicDataObject;
    last = last->m_pChord;
    last->m_nKind = kind::kNote;
    last->m_nScale = 30;
  }
  CMusicDataObject* t = Tuplet(f, {30});
  last = t;
  for (int i = 0; i < kDepth; ++i) {
    last->m_pRenfu = new CMusicDataObject;
    last = last->m_pRenfu;
    last->m_nKind = kind::kRenfu;
    last->m_nScale = 31;
  }
  const Measures m = EncodeFinger(f).ToStrings();
  ASSERT_EQ(m.size(), 1u);
  // The head adds one r to the chord's kDepth links; in the tuplet the first note is the r and the
  // links are the m's. Steps 30 and 31 share index 4, so no shift appears.
  EXPECT_EQ(m[0], " [" + std::string(kDepth + 1, 'r') + "]4 (r" + std::string(kDepth, 'm') + ")4 ");
}

TEST(EncodeFinger, TupletChainOfOtherKindsWritesOnlyTheirAttributes) {
  // A file may hang any kind on a tuplet chain; those members write their
  // attribute group but no pitch, and do not move the previous note.
  COrviFinger f;
  CMusicDataObject* t = Tuplet(f, {30, 31});
  t->m_pRenfu->m_nKind = kind::kRest;
  t->m_pRenfu->m_AttrList.AddDword(attr::object::kVolume, 5, 0, 0);
  // Step 37 has index 5 against 4 for the tuplet's first note, hence one <.
  Note(f, 37);
  EXPECT_EQ(EncodeFinger(f).ToStrings(), Measures{" (r@V5 )4 <r4 "});
}

}  // namespace
