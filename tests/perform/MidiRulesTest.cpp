// The rules of the performance, each on a small score: the score is built,
// performed, written as a Standard MIDI File and read back by the tests' own
// reader; the notes and controller values must be the expected ones.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SmfReader.h"
#include "mml/ScoreBuilder.h"
#include "model/AttributeIds.h"
#include "perform/Performance.h"
#include "perform/MusicXmlExport.h"
#include "perform/StandardMidiFile.h"

namespace {

using namespace partiva::perform;
using test::AddChord;
using test::Bar;
using test::Note;
using test::Rest;
using test::Tuplet;

// Member settings of a default member at tick 0: program 1, volume 127, centre.
const std::vector<smf::Control> kDefaultStart = {{0, 128, 0}, {0, 7, 127}, {0, 10, 64}};

// The controls are compared as an ordered list, so `more` must stand in the order the file has
// them; the three default settings come before it.
std::vector<smf::Control> Start(std::vector<smf::Control> more) {
  std::vector<smf::Control> v = kDefaultStart;
  v.insert(v.end(), more.begin(), more.end());
  return v;
}

// One row of the table: a score to build and what must be read back from one of its tracks. Notes
// and controls are those of `track` alone, while `skipped` covers the whole score.
struct RuleCase {
  const char* name;
  std::function<void(COrviDTMDoc&)> fill;  // fills the score (A0 unless said)
  const char* track;                       // track to check
  // Each note is start tick, end tick, channel from 0, key and velocity. Rows are sorted by start
  // and then by key, so a chord is listed from its lowest note up, whatever order the score gives
  // it in.
  std::vector<smf::Note> notes;
  // Each control is tick, number and value. Number 128 lies outside the MIDI controllers and marks
  // a program change, whose value counts from 0: instrument 41 reads back as 40.
  std::vector<smf::Control> controls;
  // The words of free MML text that were not played, in the order they were first met.
  std::vector<std::string> skipped;
};

// gtest finds this by argument lookup and prints the case by its name; without it a failing case
// would be shown as raw bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

// Tracks are named by the member's letter and the finger's digit, so this finger's notes are read
// back from track "A0".
COrviFinger& A0(COrviDTMDoc& d) { return d.m_Members[0].GetFinger(0); }

// Pitches are written as staff steps, not keys: 29 is C4 (key 60) and each step is one white key,
// so 31 is E4 (64) and 36 is C5 (72). The trailing arguments of Note are length, accidental, dot
// and tie. A quarter lasts 480 ticks and the default velocity is 100.
const RuleCase kCases[] = {
    {"lengths and dots",
     [](COrviDTMDoc& d) {
       Note(A0(d), 29);
       // A dotted eighth is 240 + 120 = 360 ticks, so it ends at 840; the dotted sixty-fourth
       // below is 30 + 15 = 45.
       Note(A0(d), 30, length::kEighth, 0, 1);
       Note(A0(d), 31, length::kHalf);
       Note(A0(d), 32, length::kSixtyFourth, 0, 1);
     },
     "A0",
     {{0, 480, 0, 60, 100}, {480, 840, 0, 62, 100}, {840, 1800, 0, 64, 100}, {1800, 1845, 0, 65, 100}},
     kDefaultStart,
     {}},
    {"rests and bars take their time or none",
     [](COrviDTMDoc& d) {
       // The dotted half rest takes 960 + 480 = 1440 ticks and the bars take none, so the first
       // note starts at 1440. The eighth rest then moves the second from 1920 to 2160.
       Rest(A0(d), length::kHalf, 1);
       Bar(A0(d));
       Note(A0(d), 29);
       Bar(A0(d));
       Rest(A0(d), length::kEighth);
       Note(A0(d), 29);
     },
     "A0",
     {{1440, 1920, 0, 60, 100}, {2160, 2640, 0, 60, 100}},
     kDefaultStart,
     {}},
    {"triplet of a half note",
     [](COrviDTMDoc& d) {
       // The length is that of the whole group, not of one note: 960 ticks shared by three give
       // 320 each, and the next note starts at 960.
       Tuplet(A0(d), {29, 30, 31}, length::kHalf);
       Note(A0(d), 29);
     },
     "A0",
     {{0, 320, 0, 60, 100}, {320, 640, 0, 62, 100}, {640, 960, 0, 64, 100}, {960, 1440, 0, 60, 100}},
     kDefaultStart,
     {}},
    {"quintuplet of a dotted quarter",
     [](COrviDTMDoc& d) { Tuplet(A0(d), {29, 29, 29, 29, 29}, length::kQuarter)->m_bDot = 1; },
     "A0",
     {{0, 144, 0, 60, 100}, {144, 288, 0, 60, 100}, {288, 432, 0, 60, 100}, {432, 576, 0, 60, 100}, {576, 720, 0, 60, 100}},
     kDefaultStart,
     {}},
    {"chord has one onset",
     [](COrviDTMDoc& d) {
       // The added notes share the start and the length of the first, and time moves on once for
       // the whole chord.
       AddChord(Note(A0(d), 35, length::kHalf), {33, 31});
       Note(A0(d), 29);
     },
     "A0",
     {{0, 960, 0, 64, 100}, {0, 960, 0, 67, 100}, {0, 960, 0, 71, 100}, {960, 1440, 0, 60, 100}},
     kDefaultStart,
     {}},
    {"tie joins the same pitch across a bar",
     [](COrviDTMDoc& d) {
       // The joined note runs on while each part is tied to the next: 960 + 480 + 480 = 1920. The
       // third part carries no tie itself, so the fourth note sounds anew although its pitch is
       // the same.
       Note(A0(d), 29, length::kHalf, 0, 0, 1);
       Bar(A0(d));
       Note(A0(d), 29, length::kQuarter, 0, 0, 1);
       Note(A0(d), 29);
       Note(A0(d), 29);
     },
     "A0",
     {{0, 1920, 0, 60, 100}, {1920, 2400, 0, 60, 100}},
     kDefaultStart,
     {}},
    {"tie to another pitch plays legato, a rest breaks a tie",
     [](COrviDTMDoc& d) {
       // Read back as notes, a legato end is no different from a plain one: both fall on tick 480.
       // LegatoNoteEndsAfterTheNextNoteStarts checks the order of the two events.
       Note(A0(d), 29, length::kQuarter, 0, 0, 1);
       Note(A0(d), 30, length::kQuarter, 0, 0, 1);
       // The D4 before the rest is tied too, yet it ends at 960 and the one after the rest starts
       // anew at 1440.
       Rest(A0(d));
       Note(A0(d), 30);
     },
     "A0",
     {{0, 480, 0, 60, 100}, {480, 960, 0, 62, 100}, {1440, 1920, 0, 62, 100}},
     kDefaultStart,
     {}},
    {"tied chord joins the notes it finds again",
     [](COrviDTMDoc& d) {
       // Ties are matched note by note: E4 is found in both chords and sounds through to 960,
       // while G4 has no partner and ends at 480.
       AddChord(Note(A0(d), 33, length::kQuarter, 0, 0, 1), {31});  // G4 E4
       AddChord(Note(A0(d), 34), {31});                              // A4 E4
     },
     "A0",
     {{0, 960, 0, 64, 100}, {0, 480, 0, 67, 100}, {480, 960, 0, 69, 100}},
     kDefaultStart,
     {}},
    {"tie reads its partner under the accidentals a bar cleared",
     [](COrviDTMDoc& d) {
       // Partners are compared by sounding pitch, not by staff step. The same step joins here
       // because the sharp still holds, but after the bar below it reads as F4 (65) and does not
       // join F#4 (66).
       Note(A0(d), 32, length::kQuarter, semitone::kSharp, 0, 1);  // F#4
       Note(A0(d), 32);                                            // F#4 too: joined
       Rest(A0(d));
       Note(A0(d), 32, length::kQuarter, semitone::kSharp, 0, 1);  // F#4
       Bar(A0(d));
       Note(A0(d), 32);  // F4 after the bar: legato
     },
     "A0",
     {{0, 960, 0, 66, 100}, {1440, 1920, 0, 66, 100}, {1920, 2400, 0, 65, 100}},
     kDefaultStart,
     {}},
    {"tie reaches the first note of a tuplet group",
     [](COrviDTMDoc& d) {
       // The group's eighth is shared by two notes of 120 ticks, so the joined C4 ends at 480 +
       // 120 = 600.
       Note(A0(d), 29, length::kQuarter, 0, 0, 1);
       Tuplet(A0(d), {29, 31}, length::kEighth);
     },
     "A0",
     {{0, 600, 0, 60, 100}, {600, 720, 0, 64, 100}},
     kDefaultStart,
     {}},
    {"long run of ties over bars sounds once a pitch",
     [](COrviDTMDoc& d) {
       // Fifty eighths of 240 ticks make 12000 per pitch. The tie must be followed across every
       // bar, and a change of pitch must end one long note and start the next.
       for (int i = 0; i < 150; ++i) {  // 50 tied C4, 50 D4, 50 E4, each before a bar
         Note(A0(d), static_cast<uint8_t>(29 + i / 50), length::kEighth, 0, 0, 1);
         Bar(A0(d));
       }
       // The untied closing quarter joins the E4 run, which therefore ends at 36000 + 480 = 36480.
       Note(A0(d), 31);
     },
     "A0",
     {{0, 12000, 0, 60, 100}, {12000, 24000, 0, 62, 100}, {24000, 36480, 0, 64, 100}},
     kDefaultStart,
     {}},
    {"key of three sharps and of two flats",
     [](COrviDTMDoc& d) {
       // Keys 1 to 7 count sharps and the flat keys follow them, so 9 is two flats.
       d.m_Members[0].SetAttrValue(attr::member::kKey, 3);  // F C G sharp
       Note(A0(d), 32);                                     // F#4
       Note(A0(d), 36);                                     // C#5
       Note(A0(d), 33);                                     // G#4
       Note(A0(d), 34);                                     // A4
       d.m_Members[1].SetAttrValue(attr::member::kKey, 9);  // B E flat
       // Member B has its own key and must not disturb member A, whose track is the one read back
       // here; the next case reads B0.
       COrviFinger& b0 = d.m_Members[1].GetFinger(0);
       Note(b0, 35);
       Note(b0, 31);
       Note(b0, 34);
     },
     "A0",
     {{0, 480, 0, 66, 100}, {480, 960, 0, 73, 100}, {960, 1440, 0, 68, 100}, {1440, 1920, 0, 69, 100}},
     kDefaultStart,
     {}},
    {"flat key in member B",
     [](COrviDTMDoc& d) {
       d.m_Members[1].SetAttrValue(attr::member::kKey, 9);
       COrviFinger& b0 = d.m_Members[1].GetFinger(0);
       Note(b0, 35);  // Bb4
       Note(b0, 31);  // Eb4
       Note(b0, 34);  // A4
     },
     "B0",
     {{0, 480, 1, 70, 100}, {480, 960, 1, 63, 100}, {960, 1440, 1, 69, 100}},
     {{0, 128, 0}, {0, 7, 127}, {0, 10, 64}},
     {}},
    {"accidentals carry on their step until the bar",
     [](COrviDTMDoc& d) {
       // The sharp holds for the same step in the same octave: the plain D4 after it is 63, but D5
       // an octave higher stays 74.
       Note(A0(d), 30, length::kQuarter, semitone::kSharp);
       Note(A0(d), 30);
       Note(A0(d), 37);
       // The bar clears the sharp, so the next D4 is 62 again.
       Bar(A0(d));
       Note(A0(d), 30);
       Note(A0(d), 30, length::kQuarter, semitone::kDoubleFlat);
       // The added note of a chord also follows a carried accidental: D4 under the double flat is
       // 62 - 2 = 60.
       AddChord(Note(A0(d), 33), {30});
     },
     "A0",
     {{0, 480, 0, 63, 100},
      {480, 960, 0, 63, 100},
      {960, 1440, 0, 74, 100},
      {1440, 1920, 0, 62, 100},
      {1920, 2400, 0, 60, 100},
      {2400, 2880, 0, 60, 100},
      {2400, 2880, 0, 67, 100}},
     kDefaultStart,
     {}},
    {"natural cancels the key and carries",
     [](COrviDTMDoc& d) {
       d.m_Members[0].SetAttrValue(attr::member::kKey, 1);  // F sharp
       // The natural overrides the key signature for F4 alone until the bar: F4 plays 65 twice, F5
       // keeps its sharp at 78, and F4 is back to 66 after the bar.
       Note(A0(d), 32, length::kQuarter, semitone::kNatural);
       Note(A0(d), 32);
       Note(A0(d), 39);  // F5 keeps the key
       Bar(A0(d));
       Note(A0(d), 32);
     },
     "A0",
     {{0, 480, 0, 65, 100}, {480, 960, 0, 65, 100}, {960, 1440, 0, 78, 100}, {1440, 1920, 0, 66, 100}},
     kDefaultStart,
     {}},
    {"bass clef reads twelve steps lower",
     [](COrviDTMDoc& d) {
       // Twelve steps are an octave and a sixth: step 31, E4 in the treble clef, reads as G2 (43).
       A0(d).SetAttrValue(attr::finger::kClef, attr::finger::kClefBass);
       Note(A0(d), 31);  // G2
       Note(A0(d), 29);  // E2
       Note(A0(d), 41);  // C4
     },
     "A0",
     {{0, 480, 0, 43, 100}, {480, 960, 0, 40, 100}, {960, 1440, 0, 60, 100}},
     kDefaultStart,
     {}},
    {"octave attribute transposes",
     [](COrviDTMDoc& d) {
       // Octave 4 plays as written, so 6 raises C4 by two octaves: 60 + 24 = 84. The second finger
       // has its own octave and must leave this track alone.
       A0(d).SetAttrValue(attr::finger::kOctave, 6);
       Note(A0(d), 29);
       COrviFinger& a1 = d.m_Members[0].GetFinger(1);
       a1.SetAttrValue(attr::finger::kOctave, 2);
       Note(a1, 29);
     },
     "A0",
     {{0, 480, 0, 84, 100}},
     kDefaultStart,
     {}},
    {"finger dynamics and v changes with delays",
     [](COrviDTMDoc& d) {
       A0(d).SetAttrValue(attr::finger::kDynamics, 80);
       Note(A0(d), 29);
       // A change without delay already holds for the note that carries it, so this note plays at
       // 50 and not at the finger's 80.
       Note(A0(d), 29)->m_AttrList.AddDword(attr::object::kDynamics, 50, 0, 0);
       // Delay code 3 is a quarter, so the change falls on tick 960 + 480 = 1440, just where the
       // next note starts. This note keeps 50 and the next plays at 30.
       Note(A0(d), 29)->m_AttrList.AddDword(attr::object::kDynamics, 30, 3, 0);  // from the next quarter on
       Note(A0(d), 29);
       // A note-on of velocity 0 means note-off in MIDI, so no fifth note is expected.
       Note(A0(d), 29)->m_AttrList.AddDword(attr::object::kDynamics, 0, 0, 0);  // silent
     },
     "A0",
     {{0, 480, 0, 60, 80}, {480, 960, 0, 60, 50}, {960, 1440, 0, 60, 50}, {1440, 1920, 0, 60, 30}},
     kDefaultStart,
     {}},
    {"change attributes at their object plus delay",
     [](COrviDTMDoc& d) {
       Note(A0(d), 29);
       CMusicDataObject* n = Note(A0(d), 29, length::kHalf);
       // The third argument is a delay code counted from the note's start at 480: code 5 is a
       // sixteenth, which puts the volume at 600.
       n->m_AttrList.AddDword(attr::object::kVolume, 100, 5, 0);                        // +120
       // Stereo runs around 0 while MIDI pan is centred on 64, so -20 becomes 44.
       n->m_AttrList.AddDword(attr::object::kStereo, static_cast<uint32_t>(-20), 0, 0);  // pan 44
       n->m_AttrList.AddDword(attr::object::kReverb, 40, 4, 0);                         // +240
       n->m_AttrList.AddDword(attr::object::kFluctuation, 10, 10, 0);                   // dotted quarter: +720
       n->m_AttrList.AddDword(attr::object::kChorus, 70, 0, 0);
       // For an instrument the third argument is the variation, not a delay: it goes out as bank
       // select (controllers 0 and 32) on the note's own tick. The bank must come before the
       // program change, because a synthesizer applies it only when the program changes.
       n->m_AttrList.AddDword(attr::object::kInstrument, 41, 3, 0);
       // A bar takes no time but has a place in it, so its change falls at 480 + 960 = 1440.
       // Stereo 64 would give pan 128, so it is held at 127.
       Bar(A0(d))->m_AttrList.AddDword(attr::object::kStereo, 64, 0, 0);  // at the bar: 1440
       Note(A0(d), 29);
     },
     "A0",
     {{0, 480, 0, 60, 100}, {480, 1440, 0, 60, 100}, {1440, 1920, 0, 60, 100}},
     Start({{480, 10, 44}, {480, 93, 70}, {480, 0, 3}, {480, 32, 0}, {480, 128, 40}, {600, 7, 100},
            {720, 91, 40}, {1200, 1, 10}, {1440, 10, 127}}),
     {}},
    {"staccato grades shorten by the table",
     [](COrviDTMDoc& d) {
       // Only the end of a note moves; the starts stay 480 apart. Grade 1 sounds 432 ticks, grade
       // 4 sounds 312, grade 6 sounds 240 and grade 9 sounds 96, while grade 12 leaves the full
       // length.
       for (uint32_t g : {1u, 4u, 6u, 9u, 12u}) Note(A0(d), 29)->m_AttrList.SetDword(attr::object::kStaccato, 1, g);
     },
     "A0",
     {{0, 432, 0, 60, 100}, {480, 792, 0, 60, 100}, {960, 1200, 0, 60, 100}, {1440, 1536, 0, 60, 100},
      {1920, 2400, 0, 60, 100}},
     kDefaultStart,
     {}},
    {"arpeggio staggers from the top note",
     [](COrviDTMDoc& d) {
       CMusicDataObject* c = Note(A0(d), 35, length::kHalf);
       AddChord(c, {33, 31});
       // Each lower note starts 120 ticks after the one above it, and all of them still end
       // together at 960.
       c->m_AttrList.SetDword(attr::object::kArpeggio, 2, 5);  // a sixteenth apart
       Note(A0(d), 29)->m_AttrList.SetDword(attr::object::kArpeggio, 2, 5);  // no chord: no stagger
     },
     "A0",
     {{0, 960, 0, 71, 100}, {120, 960, 0, 67, 100}, {240, 960, 0, 64, 100}, {960, 1440, 0, 60, 100}},
     kDefaultStart,
     {}},
    {"arpeggio longer than its chord is squeezed into the first half",
     [](COrviDTMDoc& d) {
       CMusicDataObject* c = Note(A0(d), 35);  // a quarter, shifts of a half
       AddChord(c, {33, 31});
       // Two shifts of 960 would start the lower notes after the chord has ended. The last start
       // is held to half the chord, 240, so each shift becomes 240 / 2 = 120.
       c->m_AttrList.SetDword(attr::object::kArpeggio, 2, 2);
     },
     "A0",
     {{0, 480, 0, 71, 100}, {120, 480, 0, 67, 100}, {240, 480, 0, 64, 100}},
     kDefaultStart,
     {}},
    {"arpeggio of a staccato chord fits the half of its sounding length",
     [](COrviDTMDoc& d) {
       CMusicDataObject* c = Note(A0(d), 35, length::kHalf);  // sounds 480 of 960
       AddChord(c, {34, 33, 31});
       // The limit comes from the length left after staccato: half of 480 is 240, and three shifts
       // share it at 80 each. Measured on the written 960 ticks, the last note would start at 480,
       // just as the chord ends.
       c->m_AttrList.SetDword(attr::object::kArpeggio, 2, 11);  // dotted quarters
       c->m_AttrList.SetDword(attr::object::kStaccato, 1, 6);
     },
     "A0",
     {{0, 480, 0, 71, 100}, {80, 480, 0, 69, 100}, {160, 480, 0, 67, 100}, {240, 480, 0, 64, 100}},
     kDefaultStart,
     {}},
    {"arpeggio that fills exactly half its chord keeps its shift",
     [](COrviDTMDoc& d) {
       CMusicDataObject* c = Note(A0(d), 35);
       AddChord(c, {33});
       // The limit itself is allowed: one shift of 240 equals half of 480 and is not reduced.
       c->m_AttrList.SetDword(attr::object::kArpeggio, 2, 4);  // an eighth: 240 of 480
     },
     "A0",
     {{0, 480, 0, 71, 100}, {240, 480, 0, 67, 100}},
     kDefaultStart,
     {}},
    {"notes beyond MIDI or octave 9 are left out",
     [](COrviDTMDoc& d) {
       Note(A0(d), 68);  // G9: key 127
       // The note makes no sound but keeps its time, so what follows still starts at 960.
       Note(A0(d), 69);  // A9: key 129
       AddChord(Note(A0(d), 70), {29});  // B9 over C4: C4 alone
       COrviFinger& a1 = d.m_Members[0].GetFinger(1);
       a1.SetAttrValue(attr::finger::kOctave, 2);
       // Two octaves down brings key 132 to 108, which MIDI could play; the written octave alone
       // rules the note out. This finger must not disturb A0, the track that is read back.
       Note(a1, 71);  // C10 written, key 108 sounding: octave 10 cannot be written
       Note(a1, 70);  // B9 written, key 107
     },
     "A0",
     {{0, 480, 0, 127, 100}, {960, 1440, 0, 60, 100}},
     kDefaultStart,
     {}},
    {"free MML plays the generator's commands and skips the rest",
     [](COrviDTMDoc& d) {
       CMusicDataObject* n = Note(A0(d), 29);
       // Commands need no space between them (S+10R20) and act from this note's start plus their
       // own delay: V90:8 comes at 240 and Q7:4. at 720. The v60 sets the velocity of this very
       // note and stays in force for the next. V200 is held at 127, and as it has no delay it
       // still comes at tick 0, before V90.
       n->m_AttrList.AddString(attr::object::kFreeMml, "P41/3 V90:8 S+10R20 W5 Q7:4. v60 t120 o5c V200");
       // The word t120 stands in both texts but is reported once.
       Note(A0(d), 29)->m_AttrList.AddString(attr::object::kFreeMml, "S-64 t120 l8");
     },
     "A0",
     {{0, 480, 0, 60, 60}, {480, 960, 0, 60, 60}},
     Start({{0, 0, 3}, {0, 32, 0}, {0, 128, 40}, {0, 10, 74}, {0, 91, 20}, {0, 1, 5}, {0, 7, 127},
            {240, 7, 90}, {480, 10, 0}, {720, 93, 7}}),
     {"t120", "o5c", "l8"}},
    {"member settings at the start of the member's first track",
     [](COrviDTMDoc& d) {
       d.m_Members[2].SetAttrValue(attr::member::kInstrument, 41);
       d.m_Members[2].SetAttrValue(attr::member::kVolume, 100);
       d.m_Members[2].SetAttrValue(attr::member::kStereo, static_cast<uint32_t>(-20));
       // Finger 3 is the member's first finger with content, so its track carries the settings,
       // not that of the empty finger 0.
       Note(d.m_Members[2].GetFinger(3), 29);
       Note(d.m_Members[2].GetFinger(5), 29);
     },
     "C3",
     {{0, 480, 2, 60, 100}},
     {{0, 128, 40}, {0, 7, 100}, {0, 10, 44}},
     {}},
    {"member's later tracks carry no settings",
     [](COrviDTMDoc& d) {
       // Both fingers play on the member's one channel, so the settings sent in C3 serve C5 as
       // well, whose own list must be empty.
       d.m_Members[2].SetAttrValue(attr::member::kInstrument, 41);
       Note(d.m_Members[2].GetFinger(3), 29);
       Note(d.m_Members[2].GetFinger(5), 30);
     },
     "C5",
     {{0, 480, 2, 62, 100}},
     {},
     {}},
    {"member J is channel 10",
     [](COrviDTMDoc& d) { Note(d.m_Members[9].GetFinger(0), 29); },
     "J0",
     {{0, 480, 9, 60, 100}},
     kDefaultStart,
     {}},
    {"member Z is channel 16",
     [](COrviDTMDoc& d) { Note(d.m_Members[15].GetFinger(9), 30); },
     "Z9",
     {{0, 480, 15, 62, 100}},
     kDefaultStart,
     {}},
};

// Runs one test for each row of kCases.
class MidiRules : public ::testing::TestWithParam<RuleCase> {};

// Each score goes two ways, through a built performance and straight to a file, and both must give
// the same bytes. What the reader finds in those bytes is then compared with the row, so an error
// common to both writers still shows.
TEST_P(MidiRules, FileReadBackGivesTheExpectedNotesAndControllers) {
  const RuleCase& c = GetParam();
  auto doc = test::NewDocument();
  c.fill(*doc);
  const Performance perf = BuildPerformance(*doc, {});
  const std::string file = WriteStandardMidiFile(perf);
  // The file written straight from the score is the same, byte for byte.
  std::vector<std::string> skipped;
  EXPECT_EQ(WriteStandardMidiFile(*doc, {}, &skipped), file);
  EXPECT_EQ(skipped, perf.skippedMml);
  const smf::File f = smf::Read(file);
  ASSERT_EQ(f.format, 1);
  ASSERT_EQ(f.division, 480);
  const smf::Track* t = smf::Find(f, c.track);
  // This has to stop the test, since the track is dereferenced below.
  ASSERT_NE(t, nullptr) << c.track;
  EXPECT_EQ(smf::Notes(*t), c.notes);
  EXPECT_EQ(smf::Controls(*t), c.controls);
  EXPECT_EQ(perf.skippedMml, c.skipped);
  // Meta events have no channel and are passed over. The expected channel comes from the first
  // expected note, so every row needs at least one.
  for (const smf::Event& e : t->events) {
    if (e.status != 0xFF) {
      EXPECT_EQ(e.channel(), c.notes.front().channel);
    }
  }
}

// gtest accepts only letters, digits and underscores in these names and needs them to be unique.
// Two row names that differ only in punctuation or spaces would therefore clash.
INSTANTIATE_TEST_SUITE_P(Rules, MidiRules, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string s;
  for (const char* p = info.param.name; *p; ++p) s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return s;
});

TEST(MidiFile, ConductorHoldsTitleTimeSignatureAndTempo_EmptyFingersHaveNoTrack) {
  auto doc = test::NewDocument();
  // The score holds its title in Shift-JIS; the writer converts it to UTF-8 unless told otherwise.
  doc->SetScoreTitle(partiva::Sjis("春の歌"));
  // The file stores the length of a quarter, not the tempo: 60000000 / 150 = 400000 microseconds,
  // which is 06 1A 80 in three bytes.
  doc->m_AttrList.SetDword(attr::doc::kTempo, 1, 150);
  doc->m_AttrList.SetDword(attr::doc::kTimeSignature, 1, 3);
  // The file gives the lower number as a power of two, so an eighth is written as 3 (2 to the 3rd
  // is 8).
  doc->m_AttrList.SetDword(attr::doc::kTimeSignature, 2, 4);  // eighth
  Note(doc->m_Members[0].GetFinger(2), 29);
  Rest(doc->m_Members[4].GetFinger(0), length::kWhole);  // content without sound still a track
  const Performance perf = BuildPerformance(*doc, {});
  const smf::File f = smf::Read(WriteStandardMidiFile(perf));
  // The conductor and the two fingers with content; an empty finger gets no track, so E0 follows
  // A2 directly.
  ASSERT_EQ(f.tracks.size(), 3u);
  const smf::Track& conductor = f.tracks[0];
  EXPECT_EQ(conductor.name, "春の歌");  // UTF-8 unless Shift-JIS is asked for
  EXPECT_EQ(smf::Read(WriteStandardMidiFile(perf, MidiTextEncoding::kShiftJis)).tracks[0].name,
            partiva::Sjis("春の歌"));
  EXPECT_EQ(smf::Read(WriteStandardMidiFile(*doc, {}, nullptr, MidiTextEncoding::kShiftJis)).tracks[0].name,
            partiva::Sjis("春の歌"));
  bool bTempo = false, bTimeSig = false;
  for (const smf::Event& e : conductor.events) {
    ASSERT_EQ(e.status, 0xFF) << "channel event in the conductor";
    if (e.metaType == 0x51) {
      bTempo = true;
      EXPECT_EQ(e.tick, 0u);
      EXPECT_EQ(e.metaData, std::string("\x06\x1A\x80", 3));  // 400000 us per quarter
    }
    if (e.metaType == 0x58) {
      bTimeSig = true;
      EXPECT_EQ(e.metaData.substr(0, 2), std::string("\x03\x03", 2));  // 3/8
    }
  }
  EXPECT_TRUE(bTempo);
  EXPECT_TRUE(bTimeSig);
  EXPECT_EQ(f.tracks[1].name, "A2");
  EXPECT_EQ(f.tracks[2].name, "E0");
  EXPECT_TRUE(smf::Notes(f.tracks[2]).empty());
  EXPECT_EQ(f.tracks[2].endTick, 1920u);  // the whole rest is kept
  // The conductor lasts as long as the longest track, here E0's whole rest and not A2's quarter.
  EXPECT_EQ(conductor.endTick, 1920u);
}

TEST(MidiFile, EmptyScoreIsAConductorAlone) {
  auto doc = test::NewDocument();
  const Performance perf = BuildPerformance(*doc, {});
  EXPECT_TRUE(perf.tracks.empty());
  const smf::File f = smf::Read(WriteStandardMidiFile(perf));
  ASSERT_EQ(f.tracks.size(), 1u);
  // The new-score title "名称未設定" is no title: the conductor has no name.
  for (const smf::Event& e : f.tracks[0].events) EXPECT_NE(e.metaType, 0x03);
  EXPECT_EQ(perf.title, "");
}

// The title a score gives the conductor's name, in either encoding: none
// for the new-score title (in any encoding) and for an empty one.
TEST(MidiFile, TitleIsLeftOutForAnUntitledScore) {
  // `named` is kept apart from `name` because a missing name event and an empty one both read back
  // as "".
  struct TitleCase {
    std::string title;  // Shift-JIS, as the score holds it
    MidiTextEncoding encoding;
    bool named;
    std::string name;
  };
  // Only the exact new-score title counts as none: with a "2" after it, it is a title like any
  // other.
  const TitleCase cases[] = {
      {partiva::Sjis("名称未設定"), MidiTextEncoding::kUtf8, false, ""},
      {partiva::Sjis("名称未設定"), MidiTextEncoding::kShiftJis, false, ""},
      {"", MidiTextEncoding::kUtf8, false, ""},
      {partiva::Sjis("名称未設定2"), MidiTextEncoding::kUtf8, true, "名称未設定2"},
      {"Song", MidiTextEncoding::kShiftJis, true, "Song"},
      {partiva::Sjis("ソナタ第1番"), MidiTextEncoding::kUtf8, true, "ソナタ第1番"},
      {partiva::Sjis("ソナタ第1番"), MidiTextEncoding::kShiftJis, true, partiva::Sjis("ソナタ第1番")},
  };
  for (const TitleCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = test::NewDocument();
    doc->SetScoreTitle(c.title);
    Note(doc->m_Members[0].GetFinger(0), 29);
    // Both ways to a file must treat the title alike, so each goes through the same checks.
    for (const std::string& bytes : {WriteStandardMidiFile(BuildPerformance(*doc, {}), c.encoding),
                                     WriteStandardMidiFile(*doc, {}, nullptr, c.encoding)}) {
      const smf::File f = smf::Read(bytes);
      int names = 0;
      // Counting the name events also catches a title written twice.
      for (const smf::Event& e : f.tracks[0].events) names += e.metaType == 0x03;
      EXPECT_EQ(names, c.named ? 1 : 0);
      EXPECT_EQ(f.tracks[0].name, c.name);
      EXPECT_EQ(f.tracks[1].name, "A0");
    }
  }
  // The variable starts at the other encoding, so a parse that reported success without storing
  // its result would be seen.
  MidiTextEncoding e = MidiTextEncoding::kShiftJis;
  EXPECT_TRUE(ParseMidiTextEncoding("UTF-8", e));
  EXPECT_EQ(e, MidiTextEncoding::kUtf8);
  EXPECT_TRUE(ParseMidiTextEncoding("shift-jis", e));
  EXPECT_EQ(e, MidiTextEncoding::kShiftJis);
  // An unknown name must leave the caller's value as it was.
  EXPECT_FALSE(ParseMidiTextEncoding("latin-1", e));
  EXPECT_EQ(e, MidiTextEncoding::kShiftJis);
}

TEST(MidiFile, LegatoNoteEndsAfterTheNextNoteStarts) {
  auto doc = test::NewDocument();
  Note(doc->m_Members[0].GetFinger(0), 29, length::kQuarter, 0, 0, 1);
  Note(doc->m_Members[0].GetFinger(0), 30);
  Note(doc->m_Members[0].GetFinger(0), 29);
  const smf::File f = smf::Read(WriteStandardMidiFile(BuildPerformance(*doc, {})));
  std::vector<std::pair<int, int>> at480;  // (on?, key)
  // Events are taken in file order, which is what matters here: they share a tick, and only their
  // order makes the notes overlap or not.
  for (const smf::Event& e : f.tracks[1].events)
    if (e.tick == 480 && e.status != 0xFF) at480.push_back({e.IsNoteOn(), e.data1});
  EXPECT_EQ(at480, (std::vector<std::pair<int, int>>{{1, 62}, {0, 60}}));
  std::vector<std::pair<int, int>> at960;  // a plain end comes before the next start
  // If the start came first, a repeated key could be cut off by the end of the note before it.
  for (const smf::Event& e : f.tracks[1].events)
    if (e.tick == 960 && e.status != 0xFF) at960.push_back({e.IsNoteOn(), e.data1});
  EXPECT_EQ(at960, (std::vector<std::pair<int, int>>{{0, 62}, {1, 60}}));
}

}  // namespace

namespace {

TEST(MidiFile, BigPerformanceReadsBackEventForEvent) {
  // Big enough to be encoded in runs side by side: every track must read
  // back with exactly its events, at their ticks, in order.
  auto doc = test::NewDocument();
  // Six members with five fingers each make 30 tracks. Each has 900 notes and 150 added chord
  // notes, none of them tied together, so the starts and ends alone come to 30 * 1050 * 2 = 63000
  // events.
  for (int m = 0; m < 16; m += 3)
    for (int fi = 0; fi < 10; fi += 2) {
      COrviFinger& f = doc->m_Members[m].GetFinger(fi);
      for (int i = 0; i < 900; ++i) {
        CMusicDataObject* n =
            Note(f, static_cast<uint8_t>(22 + (i * 3 + fi) % 25), static_cast<uint8_t>(1 + (i * 7 + m) % 7), 0, i % 5 == 0);
        if (i % 6 == 0) AddChord(n, {static_cast<uint8_t>(n->m_nScale - 3)});
        // Delayed changes must be sorted in among later notes, so the events of a track do not
        // simply follow the order of its objects.
        if (i % 11 == 0) n->m_AttrList.AddDword(attr::object::kVolume, static_cast<uint32_t>(i % 128), 7, 0);
        if (i % 10 == 9) Bar(f);
      }
    }
  const Performance perf = BuildPerformance(*doc, {});
  // Guards the test itself: a score that shrank below this size might no longer be encoded in
  // several runs.
  ASSERT_GT(perf.EventCount(), 60000u);
  const smf::File f = smf::Read(WriteStandardMidiFile(perf));
  // One more than the performance has, for the conductor at index 0; hence the t + 1 below.
  ASSERT_EQ(f.tracks.size(), perf.tracks.size() + 1);
  for (size_t t = 0; t < perf.tracks.size(); ++t) {
    const smf::Track& read = f.tracks[t + 1];
    EXPECT_EQ(read.name, perf.tracks[t].name);
    std::vector<std::tuple<uint64_t, int, int, int>> want, got;
    // A program change has one data byte in the file, so its second is compared as 0.
    for (const MidiEvent& e : perf.tracks[t].events)
      want.emplace_back(e.Tick(), e.Status(), e.Data1(), e.Type() == 0xC0 ? 0 : e.Data2());
    for (const smf::Event& e : read.events)
      if (e.status != 0xFF) got.emplace_back(e.tick, e.status, e.data1, e.data2);
    ASSERT_EQ(got, want) << perf.tracks[t].name;
    // A delayed change may fall after the track's own end; the end of track then moves to that
    // last event.
    EXPECT_EQ(read.endTick, std::max(perf.tracks[t].endTick, std::get<0>(want.back())));
  }
}

}  // namespace

namespace {

// Notes MIDI cannot play: left out of the performance (so of playback and
// audio), of the file and of MusicXML alike, and counted once with the
// first one named.
TEST(MidiFile, NotesBeyondMidiAreLeftOutAlikeAndNamedOnce) {
  // Count, track, measure and pitch describe what was left out: the count covers the whole score,
  // the other three only the first such note. Measures count from 1, and 0 goes with a count of 0.
  struct Case {
    const char* name;
    std::function<void(COrviDTMDoc&)> fill;
    uint64_t count;
    const char* track;
    uint32_t measure;
    const char* pitch;
    size_t sounding;  // notes the file sounds
  };
  const Case cases[] = {
      {"all within", [](COrviDTMDoc& d) { Note(A0(d), 68); }, 0, "", 0, "", 1},
      {"above key 127 in the second measure, tied across a bar once counted",
       [](COrviDTMDoc& d) {
         Note(A0(d), 29);
         Bar(A0(d));
         // A tied pair is one note, so these two A9 count once; B9 in the next finger makes the
         // count 2. The pitch is reported from measure 2, where the tie begins.
         Note(A0(d), 69, length::kQuarter, 0, 0, 1);  // A9 tied into A9
         Bar(A0(d));
         Note(A0(d), 69);
         Note(d.m_Members[0].GetFinger(1), 70);  // B9
       },
       2, "A0", 2, "A9", 1},
      {"below key 0 and below octave 0",
       [](COrviDTMDoc& d) {
         COrviFinger& b3 = d.m_Members[1].GetFinger(3);
         b3.SetAttrValue(attr::finger::kOctave, 0);
         // The pitch is reported as written, D0, and not as it would sound: 14 - 48 = -34.
         Note(b3, 2);  // D0 written, four octaves down: key -34
         COrviFinger& b4 = d.m_Members[1].GetFinger(4);
         b4.SetAttrValue(attr::finger::kClef, attr::finger::kClefBass);
         b4.SetAttrValue(attr::finger::kOctave, 8);
         // Octave 8 raises the sounding key by four octaves, well into the MIDI range; the note is
         // left out for its written octave, which lies below 0.
         Note(b4, 5, length::kQuarter, semitone::kSharp);  // G#-1 written
         Note(b4, 29);                                     // E2 written, E6 sounding
       },
       2, "B3", 1, "D0", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = test::NewDocument();
    c.fill(*doc);
    const Performance perf = BuildPerformance(*doc, {});
    EXPECT_EQ(perf.unplayable.count, c.count);
    EXPECT_EQ(perf.unplayable.track, c.track);
    EXPECT_EQ(perf.unplayable.measure, c.measure);
    EXPECT_EQ(perf.unplayable.pitch, c.pitch);
    MidiFileReport report;
    // The report is filled by the direct writer on its own way through the score, so its figures
    // are checked as well as the bytes.
    EXPECT_EQ(WriteStandardMidiFile(*doc, {}, report), WriteStandardMidiFile(perf));
    EXPECT_EQ(report.unplayable.count, c.count);
    EXPECT_EQ(report.unplayable.pitch, c.pitch);
    MusicXmlSummary xml;
    // The export must leave out the same notes and name the same first one, or a score would
    // differ between its formats.
    ExportMusicXml(*doc, {}, &xml);
    EXPECT_EQ(xml.unplayable.count, c.count);
    EXPECT_EQ(xml.unplayable.track, c.track);
    EXPECT_EQ(xml.unplayable.measure, c.measure);
    EXPECT_EQ(xml.unplayable.pitch, c.pitch);
    // A performance cut to a starting tick still carries the count.
    EXPECT_EQ(StartingAt(perf, 0).unplayable.count, c.count);
    size_t sounding = 0;
    for (const smf::Track& t : smf::Read(WriteStandardMidiFile(perf)).tracks) sounding += smf::Notes(t).size();
    // Summed over all tracks, so this shows that the unplayable notes are truly absent and that
    // the playable ones next to them are kept.
    EXPECT_EQ(sounding, c.sounding);
    // There is a message exactly when something was left out.
    EXPECT_EQ(DescribeUnplayable(perf.unplayable).empty(), c.count == 0);
  }
}

}  // namespace
