// The MIDI import's rules, each on a small file built byte by byte: the
// file is imported and the score checked as the MML that it plays (finger
// set-up lines and measures, one measure per line) and its member settings.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SmfBytes.h"
#include "import/MidiImport.h"
#include "mml/GenerateText.h"
#include "mml/ScoreBuilder.h"
#include "model/AttributeIds.h"

namespace {

using namespace partiva;
using smfbytes::B;
using smfbytes::File;
using smfbytes::Track;

// The body lines of the MML (no tempo line, no banner, no empty lines), the
// measure separator shown as "|".
std::vector<std::string> Body(COrviDTMDoc& doc) {
  // The generator does the rendering, so these cases check the import by the text it leads to. The
  // two trailing 1s go with expected lists that hold one measure per line; other values there
  // would change the lines of every case.
  const std::string text = test::Generate(doc, partiva::mml::kAllTargets, partiva::mml::kAllTargets, 1, 1);
  std::vector<std::string> lines;
  size_t at = 0;
  // Cuts the text at each CRLF. A last piece without a line end still counts: end becomes
  // text.size(), and the step below then goes past the end and stops the loop.
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // Steps over both characters of the CRLF, so no line starts with a stray line feed.
    at = end + 2;
    // The lines that remain are kept to the last blank. That is why the expected notes end in a
    // space, as in "d4 r4 m4 f4 ", and why a line that is just "#A0  " still has to be listed.
    if (line.empty() || line[0] == ';') continue;
    lines.push_back(line);
  }
  return lines;
}

// One row of the table below. Rows fill it by position, so a field put in the middle shifts the
// values of every row; a new one belongs at the end, where rows that leave it out get its default.
struct RuleCase {
  const char* name;
  std::string file;
  import::MidiImportOptions options;
  // Compared whole and in order by the test: a missing line, an extra one or a changed blank makes
  // the case fail.
  std::vector<std::string> mml;  // the body lines
  // Checks what the text cannot show, such as stored attribute values or the import report. A row
  // with nullptr leaves it empty.
  std::function<void(const COrviDTMDoc&, const import::MidiImportResult&)> more;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RuleCase. Without it a failed case would be shown as the raw bytes of the struct instead of its
// name.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class MidiRule : public testing::TestWithParam<RuleCase> {};

// Runs once for each row: the bytes are imported into a new document, the document is written as
// MML and compared, and then the row's own check looks at the document and the report.
TEST_P(MidiRule, ImportsAsExpected) {
  const RuleCase& c = GetParam();
  // A document for each case, so no setting of one row can reach the next.
  auto doc = test::NewDocument();
  import::MidiImportResult result;
  // Stops the case here when the import fails, since comparing the score would then only bury the
  // error text under differences.
  ASSERT_TRUE(import::ImportMidi(c.file, c.options, *doc, result)) << result.error;
  // EXPECT rather than ASSERT, so that the row's own check below still runs and reports when the
  // text differs.
  EXPECT_EQ(Body(*doc), c.mml) << import::MidiImportSummary(result);
  // Calling an empty std::function throws std::bad_function_call, so rows with nullptr must be
  // passed over.
  if (c.more) c.more(*doc, result);
}

// Four quarter notes C D E F on channel 1 at 480 ticks a quarter.
Track Scale(int ch = 0) {
  Track t;
  // Two semitones a step give 60, 62, 64; the fourth note would be 66 by that rule, so 5 is put in
  // its place to give 65. Four notes of 480 ticks make 1920, one full measure of 4/4.
  for (int i = 0; i < 4; ++i) t.Note(0, ch, 60 + (i < 3 ? 2 * i : 5), 480);
  return t;
}

uint32_t MemberValue(const COrviDTMDoc& d, int m, uint8_t id) { return d.m_Members[m].GetAttrValue(id); }
// The cast is there to call GetDword through the const reference that the checks receive; the test
// itself made the document non-const. v starts at 0, so 0 comes back if GetDword does not set it.
uint32_t DocValue(const COrviDTMDoc& d, uint8_t id, int slot) {
  uint32_t v = 0;
  const_cast<COrviDTMDoc&>(d).m_AttrList.GetDword(id, slot, v);
  return v;
}

// In the expected lines the set-up line of each finger comes first, then each measure finger by
// finger; "#A1" is member A, finger 1. Times follow from the division: at 480, a note of 960 ticks
// is a half. The SMPTE row has 25 * 40 = 1000 ticks a second, so 500 ticks last half a second,
// which is a quarter at 120 a minute. Tempo events hold microseconds per quarter: 600000 gives
// 60000000 / 600000 = 100.
const RuleCase kCases[] = {
    {"format 0, one channel: quarters in 4/4, key chosen from the notes",
     File(0, 480, {Scale()}),
     {},
     {"#A0  @ o4 ?0 v100", "#A0  d4 r4 m4 f4 ", "#A0  "},
     nullptr},
    {"running status and note-on with velocity 0 as note-off",
     File(0, 480, {Track().Ev(0, {0x90, 60, 90}).Ev(480, {60, 0}).Ev(0, {62, 90}).Ev(480, {62, 0}).Ev(0, {64, 90}).Ev(960, {64, 0})}),
     {},
     {"#A0  @ o4 ?0 v90", "#A0  d4 r4 m2 ", "#A0  "},
     nullptr},
    {"format 0 with several channels: one member each, channel 10 is member J",
     File(0, 480, {Track().On(0, 0, 72).On(0, 1, 48).On(0, 9, 36).Off(1920, 0, 72).Off(0, 1, 48).Off(0, 9, 36)}),
     {},
     {"#A0  @ o4 ?0 v100", "#B0  @ o4 ?6 v100", "#J0  @ o4 ?6 v100", "#A0  <d1 ", "#B0  l1 ", "#J0  >l1 ", "#A0  ", "#B0  ", "#J0  "},
     nullptr},
    {"tempo: the first is the score's, a later one the player's tempo command on the object there",
     File(1, 480, {Track().Meta(0, 0x51, smfbytes::Tempo(600000)).Meta(960, 0x51, smfbytes::Tempo(400000)), Scale()}),
     {},
     {"#A0  @ o4 ?0 v100", "#A0  d4 r4 @%150 m4 f4 ", "#A0  "},
     [](const COrviDTMDoc& d, const import::MidiImportResult&) { EXPECT_EQ(DocValue(d, attr::doc::kTempo, 1), 100u); }},
    {"meter: a 2/4 pickup, then 3/4; bars where the file says, the score's meter the one of most measures",
     File(1, 480,
          {Track().Meta(0, 0x58, B({2, 2, 24, 8})).Meta(960, 0x58, B({3, 2, 24, 8})),
           Track().Note(0, 0, 60, 480).Note(0, 0, 62, 480).Note(0, 0, 64, 480).Note(0, 0, 65, 480).Note(0, 0, 67, 480)
               .Note(0, 0, 69, 480).Note(0, 0, 71, 480).Note(0, 0, 72, 480)}),
     {},
     {"#A0  @ o4 ?0 v100", "#A0  d4 r4 ", "#A0  m4 f4 s4 ", "#A0  l4 c4 <d4 ", "#A0  "},
     [](const COrviDTMDoc& d, const import::MidiImportResult&) {
       // The file has eight quarters. The 2/4 lasts 960 ticks and takes two of them, the other six
       // fill two measures of 3/4. So 3/4 wins by two measures to one, although the file opens in
       // 2/4.
       EXPECT_EQ(DocValue(d, attr::doc::kTimeSignature, 1), 3u);
       EXPECT_EQ(DocValue(d, attr::doc::kTimeSignature, 2), 3u);
     }},
    {"key signature: two flats, Bb unmarked, B natural marked once a measure",
     File(1, 480,
          {Track().Meta(0, 0x59, B({0xFE, 0})),
           Track().Note(0, 0, 70, 480).Note(0, 0, 71, 480).Note(0, 0, 71, 480).Note(0, 0, 63, 480).Note(0, 0, 71, 1920)}),
     {},
     {"#A0  \\-- @ o4 ?0 v100", "#A0  c4 c=4 c=4 m4 ", "#A0  c=1 ", "#A0  "},
     [](const COrviDTMDoc& d, const import::MidiImportResult&) {
       // The key signature byte 0xFE is -2 as a signed number, which means two flats. The member
       // stores a key code and not that count, hence the 9.
       EXPECT_EQ(MemberValue(d, 0, attr::member::kKey), 9u);
       // The second B natural is marked by the measure's memory, not by itself.
       const COrviFinger& f = d.m_Members[0].m_Fingers[0];
       // Positions count the bar as an object: 1 is the B flat, 2 and 3 are the B naturals, 4 the
       // E flat, 5 the bar and 6 the whole note after it.
       EXPECT_EQ(f.GetObjectAt(2)->m_nSemitone, semitone::kNatural);
       // The text still reads "c=4" for this note, so the expected lines alone would not tell
       // whether the sign is stored on the object.
       EXPECT_EQ(f.GetObjectAt(3)->m_nSemitone, semitone::kNone);
       // The memory ends at the bar, so the first B natural of the new measure carries its own
       // sign again.
       EXPECT_EQ(f.GetObjectAt(6)->m_nSemitone, semitone::kNatural);
     }},
    {"sharps in a sharp key: F# written by the key, C natural and D# marked",
     File(1, 480, {Track().Meta(0, 0x59, B({2, 0})), Track().Note(0, 0, 66, 480).Note(0, 0, 60, 480).Note(0, 0, 63, 480).Note(0, 0, 61, 480)}),
     {},
     {"#A0  \\++ @ o4 ?0 v100", "#A0  f4 d=4 r+4 d+4 ", "#A0  "},
     nullptr},
    {"a note across a bar is split there and tied",
     File(0, 480, {Track().Note(0, 0, 60, 1440).Note(0, 0, 62, 1440).Note(0, 0, 64, 960)}),
     {},
     {"#A0  @ o4 ?0 v100", "#A0  d2. r4 & ", "#A0  r2 m2 ", "#A0  "},
     nullptr},
    {"a length no single code holds: tied pieces, longest first",
     File(0, 480, {Track().Note(0, 0, 60, 1200).Rest480().Note(0, 0, 62, 240)}),
     {},
     {"#A0  @ o4 ?0 v100", "#A0  d2 & d8 _4 r8 ", "#A0  "},
     nullptr},
    {"triplets: three eighths in a quarter, and a quarter triplet in a half",
     File(0, 480,
          {Track().Note(0, 0, 60, 160).Note(0, 0, 62, 160).Note(0, 0, 64, 160).Note(0, 0, 65, 320).Note(0, 0, 67, 320).Note(0, 0, 69, 320).Note(0, 0, 71, 480)}),
     {},
     {"#A0  @ o4 ?0 v100", "#A0  (drm)4 (fsl)2 c4 ", "#A0  "},
     [](const COrviDTMDoc&, const import::MidiImportResult& r) { EXPECT_FALSE(r.report.quantised); }},
    {"quintuplet and septuplet of sixteenths",
     File(0, 480,
          {Track().Note(0, 0, 60, 96).Note(0, 0, 62, 96).Note(0, 0, 64, 96).Note(0, 0, 65, 96).Note(0, 0, 67, 96)
               .Note(0, 0, 60, 68).Note(0, 0, 62, 69).Note(0, 0, 64, 68).Note(0, 0, 65, 69).Note(0, 0, 67, 68).Note(0, 0, 69, 69).Note(0, 0, 71, 69)
               .Note(0, 0, 72, 960)}),
     {},
     {"#A0  @ o4 ?0 v100", "#A0  (drmfs)4 (drmfslc)4 <d2 ", "#A0  "},
     nullptr},
    {"chords: notes that start and end together, top note first",
     File(0, 480, {Track().On(0, 0, 60).On(0, 0, 64).On(0, 0, 67).Off(960, 0, 60).Off(0, 0, 64).Off(0, 0, 67).Note(0, 0, 72, 960)}),
     {},
     {"#A0  @ o4 ?0 v100", "#A0  [smd]2 <d2 ", "#A0  "},
     nullptr},
    {"overlapping voices: a held note and a line go to two fingers, lines kept together",
     File(0, 480, {Track().On(0, 0, 48).Note(0, 0, 72, 480).Note(0, 0, 74, 480).Note(0, 0, 76, 480).Note(0, 0, 77, 480).Off(0, 0, 48)}),
     {},
     {"#A0  @ o4 ?0 v100", "#A1  o4 ?6 v100", "#A0  <d4 r4 m4 f4 ", "#A1  l1 ", "#A0  ", "#A1  "},
     nullptr},
    {"tracks of one channel share its member, each track in fingers of its own",
     File(1, 480,
          {Track(), Track().Note(0, 0, 64, 480).Note(0, 0, 65, 480).Note(0, 0, 64, 480).Note(0, 0, 65, 480),
           Track().Note(0, 0, 65, 960).Note(0, 0, 64, 960)}),
     {},
     {"#A0  @ o4 ?0 v100", "#A1  o4 ?0 v100", "#A0  m4 f4 m4 f4 ", "#A1  f2 m2 ", "#A0  ", "#A1  "},
     nullptr},
    {"in a track, a chord whose note sounds on is tied into that note",
     File(1, 480,
          {Track(), Track().On(0, 0, 60).On(0, 0, 64).On(0, 0, 67).Off(480, 0, 60).Off(0, 0, 67).Off(480, 0, 64),
           Track().Note(0, 0, 72, 960)}),
     {},
     {"#A0  @ o4 ?0 v100", "#A1  o4 ?0 v100", "#A0  [smd]4 & m4 _2 ", "#A1  <d2 _2 ", "#A0  ", "#A1  "},
     nullptr},
    {"overlapping notes of one key: the first note-off ends the first note",
     File(0, 480, {Track().On(0, 0, 60).On(480, 0, 60).Off(480, 0, 60).Off(480, 0, 60)}),
     {},
     {"#A0  @ o4 ?0 v100", "#A1  o4 ?0 v100", "#A0  d2 _2 ", "#A1  _4 d2 _4 ", "#A0  ", "#A1  "},
     nullptr},
    {"drums: channel 10 on member J, pitches written plainly (no key), low notes on the bass staff",
     File(1, 480, {Track().Meta(0, 0x59, B({0xFD, 0})), Track().Note(0, 9, 36, 480).Note(0, 9, 38, 480).Note(0, 9, 42, 480).Note(0, 9, 46, 480)}),
     {},
     {"#J0  @ o4 ?6 v100", "#J0  >l4 c4 <r+4 f+4 ", "#J0  "},
     [](const COrviDTMDoc& d, const import::MidiImportResult&) { EXPECT_EQ(MemberValue(d, 9, attr::member::kKey), 0u); }},
    {"SMPTE division: 25 frames of 40 ticks, taken at 120 a minute",
     File(0, 0xE728, {Track().Note(0, 0, 60, 500).Note(0, 0, 62, 500).Note(0, 0, 64, 1000)}),
     {},
     {"#A0  @ o4 ?0 v100", "#A0  d4 r4 m2 ", "#A0  "},
     [](const COrviDTMDoc& d, const import::MidiImportResult&) { EXPECT_EQ(DocValue(d, attr::doc::kTempo, 1), 120u); }},
    {"program, bank, volume and pan at the start are the member's; later ones changes on the object there (a rest split for it)",
     File(0, 480,
          {Track().Ev(0, {0xB0, 0, 3}).Ev(0, {0xC0, 40}).Ev(0, {0xB0, 7, 90}).Ev(0, {0xB0, 10, 20}).Note(0, 0, 60, 480)
               .Ev(0, {0xB0, 7, 60}).Note(0, 0, 62, 480).Ev(240, {0xB0, 10, 100}).Note(240, 0, 64, 960)}),
     {},
     {"#A0  @ P41 V90 S-44 o4 ?0 v100", "#A0  @P41/3 d4 @V60 r4 _8 @S+36 _8 m4 & ", "#A0  m4 _2. ", "#A0  "},
     nullptr},
    {"velocity: the first is the finger's dynamics, later ones dynamics changes",
     File(0, 480, {Track().Note(0, 0, 60, 480, 80).Note(0, 0, 62, 480, 80).Note(0, 0, 64, 480, 50).Note(0, 0, 65, 480, 80)}),
     {},
     {"#A0  @ o4 ?0 v80", "#A0  d4 r4 @v50 m4 @v80 f4 ", "#A0  "},
     nullptr},
    {"played notes snap to the grid and keep the beat",
     File(0, 480,
          {Track().Note(7, 0, 60, 470).Note(9, 0, 62, 455).Note(20, 0, 64, 490).Note(0, 0, 65, 470)
               .Note(0, 0, 67, 1900)}),
     {},
     {"#A0  @ o4 ?0 v100", "#A0  d4 r4 m4 f4 ", "#A0  s1 ", "#A0  "},
     [](const COrviDTMDoc&, const import::MidiImportResult& r) { EXPECT_TRUE(r.report.quantised); }},
    {"played notes: small differences of velocity make no dynamics change",
     File(0, 480,
          {Track().Note(5, 0, 60, 470, 80).Note(9, 0, 62, 470, 84).Note(12, 0, 64, 470, 78).Note(4, 0, 65, 470, 110)}),
     {},
     {"#A0  @ o4 ?0 v80", "#A0  d4 r4 m4 @v110 f4 ", "#A0  "},
     [](const COrviDTMDoc&, const import::MidiImportResult& r) { EXPECT_TRUE(r.report.quantised); }},
    {"a grid given: notes snap to quarters",
     File(0, 480, {Track().Note(0, 0, 60, 200).Note(300, 0, 62, 430).Note(10, 0, 64, 1000)}),
     [] {
       import::MidiImportOptions o;
       // The notes start at ticks 0, 500 and 940, which go to 0, 480 and 960. The last ends at
       // 1940, which goes to 1920 and makes it a half note. The first lasts just 200 ticks, nearer
       // to 0 than to 480, yet it is expected as a full quarter and not as nothing.
       o.grid = 4;
       // The lambda is called on the spot, so the row can set one option by name and leave the
       // others at their defaults.
       return o;
     }(),
     {"#A0  @ o4 ?0 v100", "#A0  d4 r4 m2 ", "#A0  "},
     nullptr},
};

// No name generator is given, so the tests are numbered by their place in the table, and a row put
// in the middle renumbers those after it. The row names could not serve as test names, because
// GoogleTest takes only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Rules, MidiRule, testing::ValuesIn(kCases));

}  // namespace
