// MusicXML import: our own export comes back playing the same notes; small
// documents, one per rule (backup, chords, ties across bars, tuplets, nested
// tuplets, dotted lengths, pickups, repeats, timewise, compressed); hostile
// documents are refused with a message; and the public conformance suite,
// when it is present, as a table of what is imported and what is refused.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <tuple>

#include "import/MusicXmlDom.h"
#include "import/MusicXmlImport.h"
#include "import/MxlContainer.h"
#include "mml/ScoreBuilder.h"
#include "model/AttributeIds.h"
#include "perform/MusicXmlExport.h"
#include "perform/SmfReader.h"
#include "perform/StandardMidiFile.h"
#include "platform/TextEncoding.h"
#include "MidiNotes.h"
#include "RandomScores.h"

namespace {

using namespace partiva;

// ------------------------------------------------------------ helpers

using importtest::NoteEvent;
using importtest::NoteEvents;

// Every note-on's channel, tick, key and velocity, in one order.
std::vector<std::tuple<int, uint64_t, int, int>> Velocities(const std::string& mid) {
  // Each tuple is channel, tick, key, velocity, with data1 the key and data2 the velocity of a
  // note-on, so the sort orders by channel first and velocity last.
  const smf::File f = smf::Read(mid);
  std::vector<std::tuple<int, uint64_t, int, int>> v;
  // Notes of all tracks go into one list, and the sort below removes the track order. Two files
  // that hold the same notes spread over different tracks therefore give equal lists, which
  // matters because the import may lay notes out in other fingers than the original had.
  for (const smf::Track& t : f.tracks)
    for (const smf::Event& e : t.events)
      if (e.IsNoteOn()) v.emplace_back(e.channel(), e.tick, e.data1, e.data2);
  std::sort(v.begin(), v.end());
  return v;
}

// Returns the document even when the import did not end as expected. The check is an EXPECT
// because GoogleTest's fatal ASSERT macros cannot be used in a function that returns a value; a
// caller that goes on to index into the result has to guard that itself.
std::unique_ptr<COrviDTMDoc> Import(const std::string& text, import::MusicXmlImportResult& r, bool expectOk = true) {
  auto doc = test::NewDocument();
  const bool ok = import::ImportMusicXml(text, *doc, r);
  EXPECT_EQ(ok, expectOk) << r.error;
  return doc;
}

// The notes (onset, end in quarters * 3360, key) of a MusicXML document
// imported and exported as MIDI, on one channel per member.
std::vector<NoteEvent> Played(const std::string& text, import::MusicXmlImportResult& r) {
  // A failed import is recorded inside Import, and the MIDI export still runs on whatever the
  // document holds, so a failing test shows the importer's error as well as the differing notes.
  const auto doc = Import(text, r);
  return NoteEvents(perform::WriteStandardMidiFile(*doc, {}));
}

// A partwise document of one part: `measures` is the content of each measure.
std::string Partwise(const std::vector<std::string>& measures, const std::string& attributes = "<divisions>1</divisions>",
                     const std::string& partList = "<score-part id=\"P1\"><part-name>Melody</part-name></score-part>") {
  // The part written here has the fixed id P1, so a caller that passes its own part list must
  // still declare P1 in it.
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\"><part-list>" + partList +
                  "</part-list><part id=\"P1\">";
  for (size_t i = 0; i < measures.size(); ++i) {
    s += "<measure number=\"" + std::to_string(i + 1) + "\">";
    // The attributes go into the first measure alone. They hold from there on, so a test that
    // changes divisions or key later puts a new attributes element into that measure's own
    // content.
    if (i == 0) s += "<attributes>" + attributes + "</attributes>";
    s += measures[i] + "</measure>";
  }
  return s + "</part></score-partwise>\n";
}

// Writes one pitched note. The duration is in divisions, so with divisions 2 a duration of 4 is a
// half note. An alter of 0 writes no alter element, and the pitch then sounds as the plain step.
// The extra markup lands after the duration, except for a chord mark, which MusicXML wants before
// the pitch: N("E", 4, 4, "<chord/>") begins with the chord element and then gives E4.
std::string N(const char* step, int octave, int duration, const std::string& extra = {}, int alter = 0) {
  std::string s = "<note>" + std::string(extra.find("<chord/>") != std::string::npos ? "<chord/>" : "") +
                  "<pitch><step>" + step + "</step>" + (alter ? "<alter>" + std::to_string(alter) + "</alter>" : "") +
                  "<octave>" + std::to_string(octave) + "</octave></pitch><duration>" + std::to_string(duration) +
                  "</duration>";
  std::string rest = extra;
  const size_t c = rest.find("<chord/>");
  // The 8 is the length of the chord mark. It was already written at the front, so it is cut out
  // here to keep it from appearing twice.
  if (c != std::string::npos) rest.erase(c, 8);
  return s + rest + "</note>";
}
std::string R(int duration, const std::string& extra = {}) {
  return "<note><rest/><duration>" + std::to_string(duration) + "</duration>" + extra + "</note>";
}

// Onset and end of each note in units of 1/`q` quarter (the MIDI file's
// 480 ticks per quarter), with the key.
std::vector<std::tuple<uint64_t, uint64_t, int>> Spans(const std::vector<NoteEvent>& ev) {
  std::vector<std::tuple<uint64_t, uint64_t, int>> out;
  std::map<int, std::vector<uint64_t>> on;
  for (const auto& [ch, tick, isOn, key] : ev) {
    (void)ch;
    if (isOn) on[key].push_back(tick);
  }
  std::vector<NoteEvent> sorted = ev;
  // Ordering is by tick, then by the on flag, and false sorts before true. Where a key ends and
  // starts again at tick 480, its note-off comes first, so the earlier note is closed before the
  // next is opened. The channel is left out: notes of one key on two channels would be paired as
  // if they were on one.
  std::sort(sorted.begin(), sorted.end(), [](const NoteEvent& a, const NoteEvent& b) {
    return std::tie(std::get<1>(a), std::get<2>(a)) < std::tie(std::get<1>(b), std::get<2>(b));
  });
  std::map<int, std::vector<uint64_t>> open;
  for (const auto& [ch, tick, isOn, key] : sorted) {
    (void)ch;
    if (isOn) {
      open[key].push_back(tick);
    } else if (!open[key].empty()) {
      // The oldest open onset of the key is closed first: onsets at 0 and 240 with ends at 480 and
      // 720 give 0-480 and 240-720. A note-off without an open onset is passed over, and a note
      // that never ends gives no span, so it shows up as a missing entry in the comparison.
      out.emplace_back(open[key].front(), tick, key);
      open[key].erase(open[key].begin());
    }
  }
  // Sorted by onset, then end, then key. Expected lists must be written in that order: {0, 960,
  // 72} comes before {0, 1440, 60} although its key is higher.
  std::sort(out.begin(), out.end());
  return out;
}

// The expected spans are plain tick numbers, so they hold only for a file of 480 ticks per
// quarter; the rule tests check that with this before they compare.
uint64_t MidiDivision(const std::string& mid) { return smf::Read(mid).division; }

// ------------------------------------------------------------ round trip

// Random scores without staccato and arpeggio: their sounding lengths follow
// the written object's length, which the import writes again in pieces of
// its own where a note crosses a bar (see StaccatoGradesAndArpeggiosComeBack).
TEST(MusicXmlRoundTrip, OurExportPlaysTheSameNotesAfterImport) {
  // These counts say what became of the 2000 scores. They are printed at the end, so a change in
  // the generator or the importer that moves scores from one group to another can be noticed even
  // while the test passes.
  int compared = 0, rebarred = 0, oddBars = 0, belowC0 = 0, sharedKeys = 0;
  for (uint32_t seed = 1; seed <= 2000; ++seed) {
    // The trace puts the seed into each failure message, so that one score can be drawn again by
    // itself.
    SCOPED_TRACE("seed " + std::to_string(seed));
    const auto original = importtest::RandomScore(seed, {.instrumentDelays = false, .freeMml = false});
    perform::MusicXmlSummary xs;
    const std::string xml = perform::ExportMusicXml(*original, {}, &xs);
    // A score whose fingers' bars disagree is barred anew, which cuts
    // tuplets at the new bars: not exact, so not compared.
    if (xs.rebarred) ++rebarred;
    // The original's own MIDI export is the yardstick. Comparing two MIDI files instead of two
    // scores lets the import divide notes among fingers and tied pieces in its own way, as long as
    // the same keys sound at the same times.
    const std::string mid1 = perform::WriteStandardMidiFile(*original, {});
    // Two notes of one key at once on a member's channel: the MIDI export
    // keeps the key sounding and cuts the earlier note, differently when
    // the import gives the notes other fingers.
    if (importtest::SharesAKeyAcrossTracks(mid1)) {
      ++sharedKeys;
      continue;
    }
    // MusicXML's octaves are 0-9: a note below C0 (key 12), or a B sharp or
    // double sharp of octave -1 (keys 12, 13), is written an octave higher by
    // the export.
    const auto ev1 = NoteEvents(mid1);
    // Key 14 is the first that none of these spellings reaches: C0 is 12, and B of octave -1 is
    // 11, so with a double sharp it is 13. One such note rules out the whole score.
    if (std::any_of(ev1.begin(), ev1.end(), [](const NoteEvent& e) { return std::get<3>(e) < 14; })) {
      ++belowC0;
      continue;
    }
    import::MusicXmlImportResult r;
    const auto imported = Import(xml, r);
    // Bars the fingers place where no time signature can (a measure of a
    // length like 3/4 + 1/96) cannot be given to the builder as meters.
    if (import::MusicXmlImportSummary(r).find("no time signature holds") != std::string::npos) {
      // The case is recognised by the wording of the import summary. If that message is reworded,
      // these scores are no longer set aside here and go on to the comparison.
      ++oddBars;
      continue;
    }
    // The shared-key test has to be repeated on the second file, because the sharing may arise
    // only through the import's new division into fingers.
    const std::string mid2 = perform::WriteStandardMidiFile(*imported, {});
    // Chord notes inside a tuplet, which a score cannot hold, go to fingers
    // of their own: their keys are then shared as above.
    if (importtest::SharesAKeyAcrossTracks(mid2)) {
      ++sharedKeys;
      continue;
    }
    ++compared;
    // Durations that MusicXML carries exactly must not be rounded or lost on the way back. These
    // two checks say so directly, where the event comparison would show just a shifted tick or a
    // missing note.
    EXPECT_FALSE(r.report.quantised) << import::MusicXmlImportSummary(r);
    EXPECT_EQ(r.report.droppedNotes, 0u);
    const auto e1 = NoteEvents(mid1), e2 = NoteEvents(mid2);
    EXPECT_EQ(e1.size(), e2.size());
    // The loop is bounded by both lists, so after a differing count, already reported above, it
    // does not read past the shorter one.
    for (size_t i = 0; i < e1.size() && i < e2.size(); ++i)
      if (e1[i] != e2[i]) {
        ADD_FAILURE() << "event " << i << ": channel " << std::get<0>(e1[i]) << " tick " << std::get<1>(e1[i])
                      << (std::get<2>(e1[i]) ? " on " : " off ") << std::get<3>(e1[i]) << " came back as tick "
                      << std::get<1>(e2[i]) << (std::get<2>(e2[i]) ? " on " : " off ") << std::get<3>(e2[i]) << "\n"
                      << import::MusicXmlImportSummary(r);
        // One missing event shifts all later positions in the list, so the first difference tells
        // the most and the rest would be noise.
        break;
      }
    // A note event holds channel, tick, on flag and key but no velocity, so dynamics need this
    // comparison of their own.
    const auto v1 = Velocities(mid1), v2 = Velocities(mid2);
    EXPECT_EQ(v1.size(), v2.size());
    for (size_t i = 0; i < v1.size() && i < v2.size(); ++i)
      if (v1[i] != v2[i]) {
        ADD_FAILURE() << "note-on " << i << ": channel " << std::get<0>(v1[i]) << " tick " << std::get<1>(v1[i])
                      << " key " << std::get<2>(v1[i]) << " velocity " << std::get<3>(v1[i]) << " came back as "
                      << std::get<3>(v2[i]) << " (tick " << std::get<1>(v2[i]) << " key " << std::get<2>(v2[i]) << ")";
        break;
      }
  }
  // The filters above skip scores without failing. Without this floor the test would also pass if
  // they came to skip everything.
  EXPECT_GT(compared, 60) << rebarred << " rebarred, " << oddBars << " with bars no meter holds";
  std::printf("compared %d, rebarred %d, bars no meter holds %d, below C0 %d, keys shared %d\n", compared, rebarred,
              oddBars, belowC0, sharedKeys);
}

TEST(MusicXmlRoundTrip, HeaderTextsAndMemberSettingsComeBack) {
  auto doc = test::NewDocument();
  doc->SetScoreTitle(Sjis("春の歌"));
  doc->SetHeaderString(attr::doc::kHeaderComposer, Sjis("作曲者"));
  doc->SetHeaderString(attr::doc::kHeaderGenre, "pop");
  // Index 2 is used on purpose over 0: an importer that filled members in order of appearance
  // would put this music into member 0 and fail the checks below.
  COrviMember& c = doc->m_Members[2];
  c.SetAttrValue(attr::member::kInstrument, 41);
  c.SetAttrValue(attr::member::kKey, 10);  // three flats
  test::Note(c.GetFinger(0), 30, length::kQuarter);
  test::Note(c.GetFinger(3), 26, length::kHalf);
  import::MusicXmlImportResult r;
  // A single trip through the exported text checks both sides: a text or setting that either the
  // export or the import drops fails below.
  const auto back = Import(perform::ExportMusicXml(*doc, {}), r);
  EXPECT_EQ(back->GetScoreTitle(), Sjis("春の歌"));
  EXPECT_EQ(back->GetHeaderString(attr::doc::kHeaderComposer), Sjis("作曲者"));
  EXPECT_EQ(back->GetHeaderString(attr::doc::kHeaderGenre), "pop");
  // Both fingers' parts (channel 3, one program) are member C again.
  EXPECT_EQ(back->m_Members[2].GetAttrValue(attr::member::kInstrument), 41u);
  EXPECT_EQ(back->m_Members[2].GetAttrValue(attr::member::kKey), 10u);
  // Fatal, because the next lines index both entries. Two fingers have to come back, since fingers
  // 0 and 3 each held a note.
  ASSERT_EQ(r.report.fingers.size(), 2u) << import::MusicXmlImportSummary(r);
  EXPECT_EQ(r.report.fingers[0].member, 2);
  EXPECT_EQ(r.report.fingers[1].member, 2);
}

TEST(MusicXmlRoundTrip, StaccatoGradesAndArpeggiosComeBack) {
  // The grades whose articulation names them (the export writes the other
  // grades with the articulation of a neighbour: 2 as tenuto, 5 as
  // staccato, 9 as staccatissimo) and an arpeggio of a sixty-fourth's shift.
  auto doc = test::NewDocument();
  COrviFinger& f = doc->m_Members[0].GetFinger(0);
  const uint32_t grades[] = {1, 3, 4, 6, 7, 8};
  // One quarter note for each grade, in a row, so the grades read back can be compared as an
  // ordered list.
  for (uint32_t g : grades) test::Note(f, 30, length::kQuarter)->m_AttrList.SetDword(attr::object::kStaccato, 1, g);
  // The chord carries no staccato grade and so adds nothing to the list of grades. Its arpeggio
  // shift sits in the attribute's second value, where the reading loop below looks for it.
  CMusicDataObject* chord = test::Note(f, 30, length::kHalf);
  test::AddChord(chord, {28, 26});
  chord->m_AttrList.SetDword(attr::object::kArpeggio, 2, 7);
  import::MusicXmlImportResult r;
  const auto back = Import(perform::ExportMusicXml(*doc, {}), r);
  std::vector<uint32_t> got;
  uint32_t arpeggio = 0;
  const COrviFinger& b = back->m_Members[0].m_Fingers[0];
  // Index 0 is not a note: a finger holding one note already counts two objects. Music starts at
  // index 1.
  for (int i = 1; i < b.GetCount(); ++i) {
    const CMusicDataObject* o = b.GetObjectAt(i);
    uint32_t g = 0;
    // Only objects that carry the attribute add a grade. Both a grade lost and a grade invented on
    // a plain object therefore make the list differ.
    if (o->m_AttrList.GetDword(attr::object::kStaccato, 1, g)) got.push_back(g);
    o->m_AttrList.GetDword(attr::object::kArpeggio, 2, arpeggio);
  }
  EXPECT_EQ(got, std::vector<uint32_t>(std::begin(grades), std::end(grades))) << import::MusicXmlImportSummary(r);
  EXPECT_EQ(arpeggio, 7u);
  // The attributes could match while the sounding lengths do not, so the MIDI files are compared
  // as well.
  EXPECT_EQ(NoteEvents(perform::WriteStandardMidiFile(*doc, {})), NoteEvents(perform::WriteStandardMidiFile(*back, {})));
}

// ------------------------------------------------------------ rules

struct RuleCase {
  const char* name;
  std::string xml;
  // Expected notes: onset, end (in 480ths of a quarter), key.
  std::vector<std::tuple<uint64_t, uint64_t, int>> notes;
};

// Each document is imported, played to MIDI and cut down to spans. A written duration becomes
// duration / divisions * 480 ticks. In the double-dotted case, with divisions 4, a duration of 14
// gives 1680 ticks and one of 15 gives 1800, so the E in the second measure runs from 1920 to
// 3720. Repeats are played out: the first-and-second-endings case sounds C, D, C, E, and da capo
// al fine sounds C, D, C.
TEST(MusicXmlRules, DocumentsPlayAsWritten) {
  // Three notes in the time of two. With divisions 3 each has a duration of 1, a third of a
  // quarter, hence the steps of 160 ticks in the triplet case.
  const std::string kTriplet = "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes></time-modification>";
  const std::string kNested = "<time-modification><actual-notes>9</actual-notes><normal-notes>4</normal-notes></time-modification>";
  const std::string k5 = "<time-modification><actual-notes>5</actual-notes><normal-notes>4</normal-notes></time-modification>";
  // Most cases state 4/4, so a full measure is 1920 ticks. The pickup case depends on it: its
  // first measure holds one quarter, and the C after it must start at 480 and not at 1920.
  const std::string k4 = "<beats>4</beats><beat-type>4</beat-type>";
  // In the altered-pitch case the second F has no alter and must sound as 65 although an F sharp
  // comes just before it: a MusicXML pitch states its alteration on each note, and a written
  // accidental does not carry over. B flat and C double flat there both sound as key 58. In the
  // tie case, one quarter before the bar and two after it give a single note of 1440 ticks.
  const std::vector<RuleCase> cases = {
      {"backup makes a second voice exact",
       Partwise({N("C", 5, 2, "<voice>1</voice>") + N("D", 5, 2, "<voice>1</voice>") +
                 "<backup><duration>4</duration></backup>" + N("C", 4, 3, "<voice>2</voice>") +
                 N("G", 3, 1, "<voice>2</voice>")},
                "<divisions>1</divisions><time>" + k4 + "</time>"),
       {{0, 960, 72}, {0, 1440, 60}, {960, 1920, 74}, {1440, 1920, 55}}},
      {"forward leaves a gap",
       Partwise({N("E", 4, 1) + "<forward><duration>2</duration></forward>" + N("F", 4, 1)},
                "<divisions>1</divisions><time>" + k4 + "</time>"),
       {{0, 480, 64}, {1440, 1920, 65}}},
      {"chord notes share the onset",
       Partwise({N("C", 4, 4) + N("E", 4, 4, "<chord/>") + N("G", 4, 4, "<chord/>")},
                "<divisions>1</divisions><time>" + k4 + "</time>"),
       {{0, 1920, 60}, {0, 1920, 64}, {0, 1920, 67}}},
      {"a tie across the bar is one note",
       Partwise({R(3) + N("A", 4, 1, "<tie type=\"start\"/>"), N("A", 4, 2, "<tie type=\"stop\"/>") + R(2)},
                "<divisions>1</divisions><time>" + k4 + "</time>"),
       {{1440, 2880, 69}}},
      {"altered and written pitches sound as the alter says",
       Partwise({N("F", 4, 1, "<accidental>sharp</accidental>", 1) + N("F", 4, 1) + N("B", 3, 1, "", -1) +
                 N("C", 4, 1, "", -2)},
                "<divisions>1</divisions><key><fifths>0</fifths></key><time>" + k4 + "</time>"),
       {{0, 480, 66}, {480, 960, 65}, {960, 1440, 58}, {1440, 1920, 58}}},
      {"a triplet with divisions 3",
       Partwise({N("C", 5, 1, kTriplet) + N("D", 5, 1, kTriplet) + N("E", 5, 1, kTriplet) + R(9)},
                "<divisions>3</divisions><time>" + k4 + "</time>"),
       {{0, 160, 72}, {160, 320, 74}, {320, 480, 76}}},
      {"divisions change in the middle",
       Partwise({N("C", 4, 2) + N("D", 4, 2), "<attributes><divisions>4</divisions></attributes>" + N("E", 4, 8) +
                                                  N("F", 4, 8)},
                "<divisions>1</divisions><time><beats>2</beats><beat-type>2</beat-type></time>"),
       {{0, 960, 60}, {960, 1920, 62}, {1920, 2880, 64}, {2880, 3840, 65}}},
      {"a pickup measure keeps its length",
       Partwise({N("G", 4, 1), N("C", 5, 4)}, "<divisions>1</divisions><time>" + k4 + "</time>"),
       {{0, 480, 67}, {480, 2400, 72}}},
      {"double-dotted and longer lengths",
       Partwise({N("C", 4, 14) + N("D", 4, 2), N("E", 4, 15) + N("F", 4, 1)},
                "<divisions>4</divisions><time>" + k4 + "</time>"),
       {{0, 1680, 60}, {1680, 1920, 62}, {1920, 3720, 64}, {3720, 3840, 65}}},
      {"a simple repeat is played twice",
       Partwise({N("C", 4, 4), N("D", 4, 4) + "<barline location=\"right\"><repeat direction=\"backward\"/></barline>",
                 N("E", 4, 4)},
                "<divisions>1</divisions><time>" + k4 + "</time>"),
       {{0, 1920, 60}, {1920, 3840, 62}, {3840, 5760, 60}, {5760, 7680, 62}, {7680, 9600, 64}}},
      {"first and second endings",
       Partwise({"<barline location=\"left\"><repeat direction=\"forward\"/></barline>" + N("C", 4, 4),
                 "<barline location=\"left\"><ending number=\"1\" type=\"start\"/></barline>" + N("D", 4, 4) +
                     "<barline location=\"right\"><ending number=\"1\" type=\"stop\"/><repeat direction=\"backward\"/></barline>",
                 "<barline location=\"left\"><ending number=\"2\" type=\"start\"/></barline>" + N("E", 4, 4) +
                     "<barline location=\"right\"><ending number=\"2\" type=\"discontinue\"/></barline>"},
                "<divisions>1</divisions><time>" + k4 + "</time>"),
       {{0, 1920, 60}, {1920, 3840, 62}, {3840, 5760, 60}, {5760, 7680, 64}}},
      {"da capo al fine",
       Partwise({N("C", 4, 4) + "<direction><direction-type><words>Fine</words></direction-type><sound fine=\"yes\"/></direction>",
                 N("D", 4, 4) + "<direction><direction-type><words>D.C. al Fine</words></direction-type><sound dacapo=\"yes\"/></direction>"},
                "<divisions>1</divisions><time>" + k4 + "</time>"),
       {{0, 1920, 60}, {1920, 3840, 62}, {3840, 5760, 60}}},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    import::MusicXmlImportResult r;
    const auto doc = Import(c.xml, r);
    const std::string mid = perform::WriteStandardMidiFile(*doc, {});
    // Fatal, since with another division all the spans below would differ and hide the real cause.
    ASSERT_EQ(MidiDivision(mid), 480u);
    EXPECT_EQ(Spans(NoteEvents(mid)), c.notes) << import::MusicXmlImportSummary(r);
    // A tick may agree by luck of rounding, so the import must also report that it rounded
    // nothing.
    EXPECT_FALSE(r.report.quantised);
  }
}

// Not yet passing: the builder quantises a tuplet whose last note is tied
// out of the group instead of writing the tie.
TEST(MusicXmlRules, DISABLED_TupletTiedOutOfItsGroupIsExact) {
  const std::string k5 = "<time-modification><actual-notes>5</actual-notes><normal-notes>4</normal-notes></time-modification>";
  const std::string k4 = "<beats>4</beats><beat-type>4</beat-type>";
  const RuleCase c = {"a quintuplet tied into the next beat",
       Partwise({N("C", 5, 1, k5) + N("D", 5, 1, k5) + N("E", 5, 1, k5) + N("F", 5, 1, k5) +
                 N("G", 5, 1, k5 + "<tie type=\"start\"/>") + N("G", 5, 5, "<tie type=\"stop\"/>") + R(10)},
                "<divisions>5</divisions><time>" + k4 + "</time>"),
       {{0, 96, 72}, {96, 192, 74}, {192, 288, 76}, {288, 384, 77}, {384, 960, 79}}};
  import::MusicXmlImportResult r;
  const auto doc = Import(c.xml, r);
  EXPECT_EQ(Spans(NoteEvents(perform::WriteStandardMidiFile(*doc, {}))), c.notes) << import::MusicXmlImportSummary(r);
  EXPECT_FALSE(r.report.quantised);
}

TEST(MusicXmlRules, NestedTupletsAreExactInTheMapping) {
  // Three triplet eighths in the time of two, the middle one a triplet of
  // sixteenths: 9:4 for the inner notes. The mapping keeps every onset.
  const std::string t3 = "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes></time-modification>";
  // 9:4 is 3:2 taken twice. With divisions 18 an outer triplet eighth lasts 6 and each of the
  // three inner notes 6 / 3 = 2. The group fills 6 + 2 + 2 + 2 + 6 = 18, one quarter, and the rest
  // of 54 fills the other three.
  const std::string t9 = "<time-modification><actual-notes>9</actual-notes><normal-notes>4</normal-notes></time-modification>";
  const std::string xml = Partwise({N("C", 5, 6, t3) + N("D", 5, 2, t9) + N("E", 5, 2, t9) + N("F", 5, 2, t9) +
                                    N("G", 5, 6, t3) + R(54)},
                                   "<divisions>18</divisions><time><beats>4</beats><beat-type>4</beat-type></time>");
  import::MusicXmlImportResult r;
  // Stops after the reading stage and builds no document, so the onsets checked are those of the
  // mapping itself, before notes are fitted to the lengths a score can hold.
  ASSERT_TRUE(import::ReadMusicXml(xml, r)) << r.error;
  ASSERT_EQ(r.score.parts.size(), 1u);
  ASSERT_EQ(r.score.parts[0].voices.size(), 1u);
  const auto& notes = r.score.parts[0].voices[0].notes;
  // The rest is not among the voice's notes, so five are left.
  ASSERT_EQ(notes.size(), 5u);
  const uint64_t q = r.score.ticksPerQuarter;
  // The onsets in divisions are 0, 6, 8, 10 and 12 out of 18. They are written as fractions of the
  // mapping's own quarter because its tick count is chosen by the reader and is not the 480 of the
  // MIDI file.
  const uint64_t expected[] = {0, q / 3, q * 4 / 9, q * 5 / 9, q * 2 / 3};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(notes[i].onset, expected[i]) << i;
  EXPECT_EQ(notes[1].tupletActual, 9);
  EXPECT_EQ(notes[1].tupletNormal, 4);
}

TEST(MusicXmlRules, TimewiseAndCompressedGiveTheSameScore) {
  // Both texts hold the same two parts of two measures and differ only in nesting: measures inside
  // parts here, parts inside measures below. Divisions of 2 are stated once for each part and must
  // still hold in measure 2 in either layout.
  const std::string partwise =
      "<score-partwise><part-list><score-part id=\"P1\"/><score-part id=\"P2\"/></part-list>"
      "<part id=\"P1\"><measure number=\"1\"><attributes><divisions>2</divisions></attributes>" +
      N("C", 4, 4) + N("E", 4, 4) + "</measure><measure number=\"2\">" + N("G", 4, 8) +
      "</measure></part><part id=\"P2\"><measure number=\"1\"><attributes><divisions>2</divisions></attributes>" +
      N("C", 3, 8) + "</measure><measure number=\"2\">" + N("G", 2, 8) + "</measure></part></score-partwise>";
  const std::string timewise =
      "<score-timewise><part-list><score-part id=\"P1\"/><score-part id=\"P2\"/></part-list>"
      "<measure number=\"1\"><part id=\"P1\"><attributes><divisions>2</divisions></attributes>" +
      N("C", 4, 4) + N("E", 4, 4) + "</part><part id=\"P2\"><attributes><divisions>2</divisions></attributes>" +
      N("C", 3, 8) + "</part></measure><measure number=\"2\"><part id=\"P1\">" + N("G", 4, 8) +
      "</part><part id=\"P2\">" + N("G", 2, 8) + "</part></measure></score-timewise>";
  import::MusicXmlImportResult r1, r2, r3;
  const auto a = Played(partwise, r1);
  // Five notes, each with an on and an off. The count guards against two empty lists comparing
  // equal.
  EXPECT_EQ(a.size(), 10u);
  EXPECT_EQ(Played(timewise, r2), a);
  // The same document in a zip archive with its container file, deflated.
  auto zipOf = [](const std::string& name, const std::string& data, bool pack) {
    // Yields the entry's name, its stored bytes, its size before packing and the zip method
    // number: 0 for stored, 8 for deflated.
    std::string body = data;
    uint16_t method = 0;
    if (pack) {
      z_stream z{};
      // The negative window size makes zlib write a raw deflate stream without its own header and
      // checksum, which is the form a zip entry holds.
      deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
      // deflateBound gives a size that a single call with Z_FINISH is certain to fit in, so no
      // loop is needed. It has to be asked after deflateInit2, since the bound depends on the
      // settings. The body is cut to the real length afterwards.
      body.resize(deflateBound(&z, data.size()));
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
      z.avail_in = static_cast<uInt>(data.size());
      z.next_out = reinterpret_cast<Bytef*>(body.data());
      z.avail_out = static_cast<uInt>(body.size());
      ::deflate(&z, Z_FINISH);
      body.resize(z.total_out);
      deflateEnd(&z);
      method = 8;
    }
    return std::make_tuple(name, body, data.size(), method);
  };
  auto zip = [](const std::vector<std::tuple<std::string, std::string, size_t, uint16_t>>& files) {
    std::string out, dir;
    // Zip numbers are little-endian: 0x0102 is written as 02 and then 01. The 32-bit writer relies
    // on this by putting its low half first.
    auto u16 = [](std::string& s, uint32_t v) { s += char(v & 255), s += char(v >> 8 & 255); };
    auto u32 = [&](std::string& s, uint32_t v) { u16(s, v & 0xFFFF), u16(s, v >> 16); };
    for (const auto& [name, body, size, method] : files) {
      // Taken before the local header is appended, because the directory entry must point at the
      // start of that header and not at the data behind it.
      const uint32_t at = static_cast<uint32_t>(out.size());
      // Local file header: signature, version needed, flags, method, then time and date together,
      // then CRC-32. The times and the CRC stay zero, so this test depends on a reader that
      // accepts an archive whose checksum does not match its data.
      u32(out, 0x04034b50), u16(out, 20), u16(out, 0), u16(out, method), u32(out, 0), u32(out, 0);
      u32(out, static_cast<uint32_t>(body.size())), u32(out, static_cast<uint32_t>(size));
      u16(out, static_cast<uint32_t>(name.size())), u16(out, 0);
      out += name + body;
      // The central directory entry repeats the local header's fields with one more version in
      // front. It is gathered in a string of its own because the directory has to follow the last
      // file's data.
      u32(dir, 0x02014b50), u16(dir, 20), u16(dir, 20), u16(dir, 0), u16(dir, method), u32(dir, 0), u32(dir, 0);
      u32(dir, static_cast<uint32_t>(body.size())), u32(dir, static_cast<uint32_t>(size));
      u16(dir, static_cast<uint32_t>(name.size())), u16(dir, 0), u16(dir, 0), u16(dir, 0), u16(dir, 0), u32(dir, 0);
      u32(dir, at);
      dir += name;
    }
    // The end record needs the offset where the directory begins, so it is noted before the
    // directory is appended.
    const uint32_t dirAt = static_cast<uint32_t>(out.size());
    out += dir;
    u32(out, 0x06054b50), u16(out, 0), u16(out, 0), u16(out, static_cast<uint32_t>(files.size()));
    u16(out, static_cast<uint32_t>(files.size())), u32(out, static_cast<uint32_t>(dir.size())), u32(out, dirAt), u16(out, 0);
    return out;
  };
  // The full-path given here must equal the name of the archive entry that holds the score, since
  // the container file is what tells a reader which entry that is.
  const std::string container =
      "<?xml version=\"1.0\"?><container><rootfiles><rootfile full-path=\"score/song.xml\" "
      "media-type=\"application/vnd.recordare.musicxml+xml\"/></rootfiles></container>";
  // The mimetype entry comes first and is stored unpacked, while the other two are deflated, so
  // the reader has to cope with both methods in one archive.
  const std::string mxl = zip({zipOf("mimetype", "application/vnd.recordare.musicxml", false),
                               zipOf("META-INF/container.xml", container, true), zipOf("score/song.xml", partwise, true)});
  EXPECT_EQ(Played(mxl, r3), a) << r3.error;
  EXPECT_TRUE(r3.compressed);

  // A zip bomb: a score that inflates past the bound is refused without
  // being unpacked.
  std::string big(size_t{1} << 24, ' ');
  std::string error, out;
  const std::string bomb = zip({zipOf("META-INF/container.xml", container, true), zipOf("score/song.xml", big, true)});
  // The score entry unpacks to 16 MB against a bound of 1 MB. The size field states the true size,
  // so the header alone is enough to refuse it.
  EXPECT_FALSE(import::ReadMxlScore(bomb, size_t{1} << 20, out, error));
  EXPECT_NE(error.find("more than"), std::string::npos) << error;
  // Through the import: 64 MB of spaces in an archive of a few hundred KB.
  const std::string bigBomb =
      zip({zipOf("META-INF/container.xml", container, true), zipOf("score/song.xml", std::string(size_t{64} << 20, ' '), true)});
  import::MusicXmlImportResult rb;
  auto doc = test::NewDocument();
  EXPECT_FALSE(import::ImportMusicXml(bigBomb, *doc, rb));
  EXPECT_NE(rb.error.find("more than"), std::string::npos) << rb.error;
}

TEST(MusicXmlRules, WrittenAccidentalsAreKeptAndOthersFollowTheMeasure) {
  // G major: F sharp written with its sign (a courtesy), then without; a
  // natural sign on C that the key already gives; then F natural, which needs one.
  const std::string xml = Partwise({N("F", 4, 1, "<accidental>sharp</accidental>", 1) + N("F", 4, 1, "", 1) +
                                    N("C", 5, 1, "<accidental>natural</accidental>") + N("F", 4, 1)},
                                   "<divisions>1</divisions><key><fifths>1</fifths></key><time><beats>4</beats><beat-type>4</beat-type></time>");
  import::MusicXmlImportResult r;
  const auto doc = Import(xml, r);
  const COrviFinger& f = doc->m_Members[0].m_Fingers[0];
  // Four notes plus the object at index 0 make five. Fatal, because the lines below index up to 4.
  ASSERT_GE(f.GetCount(), 5);
  EXPECT_NE(f.GetObjectAt(1)->m_nSemitone, 0) << "the written sharp";
  // This F carries the same alter as the first but no written accidental. A mark here would mean
  // that the import writes one for each altered pitch without looking at the key.
  EXPECT_EQ(f.GetObjectAt(2)->m_nSemitone, 0) << "the key gives it";
  EXPECT_NE(f.GetObjectAt(3)->m_nSemitone, 0) << "the written natural";
  EXPECT_NE(f.GetObjectAt(4)->m_nSemitone, 0) << "F natural against the key";
  // The marks must not change the sound: F sharp is 66 with or without its sign, C is 72 and F
  // natural is 65.
  EXPECT_EQ(Spans(NoteEvents(perform::WriteStandardMidiFile(*doc, {}))),
            (std::vector<std::tuple<uint64_t, uint64_t, int>>{{0, 480, 66}, {480, 960, 66}, {960, 1440, 72}, {1440, 1920, 65}}));
}

TEST(MusicXmlRules, MeasuresOfRestsAfterTheLastNoteAreKept) {
  // With divisions 2 a measure of 3/4 lasts 6, the duration used for the note and for each rest
  // below.
  const std::string k34 = "<divisions>2</divisions><time><beats>3</beats><beat-type>4</beat-type></time>";
  import::MusicXmlImportResult r;
  // A note, then two measures of rests (one a whole-measure rest).
  const auto doc = Import(Partwise({N("C", 4, 6), R(6, ""), "<note><rest measure=\"yes\"/><duration>6</duration></note>"}, k34), r);
  EXPECT_EQ(r.report.measures, 3u) << import::MusicXmlImportSummary(r);
  const COrviFinger& f = doc->m_Members[0].m_Fingers[0];
  std::string kinds;
  for (int i = 1; i < f.GetCount(); ++i) {
    const CMusicDataObject* o = f.GetObjectAt(i);
    // Spells the finger as a short text: a bar as "|", a rest as "r" with its length code and dot,
    // anything else as "n". Code 2 is a half, so "r2." is a dotted half, the whole of a 3/4
    // measure.
    kinds += o->m_nKind == kind::kBar ? "|" : o->m_nKind == kind::kRest ? "r" + std::to_string(o->m_nLength) + (o->m_bDot ? "." : "") : "n";
  }
  EXPECT_EQ(kinds, "n|r2.|r2.|");
  // Only rests: the measures alone.
  import::MusicXmlImportResult r2;
  // With no notes at all the import must still succeed, which Import checks by default, and report
  // the two measures.
  Import(Partwise({R(6), R(6)}, k34), r2);
  EXPECT_EQ(r2.report.measures, 2u);
  EXPECT_EQ(r2.report.notes, 0u);
}

TEST(MusicXmlRules, GraceAndCueNotesAreLeftOutAndListed) {
  // The grace note has no duration, so the C still starts at 0. The cue note's duration of 2 fills
  // the rest of the 4/4 measure but must give no sound, which leaves one span from 0 to 960.
  const std::string xml = Partwise({"<note><grace/><pitch><step>D</step><octave>5</octave></pitch></note>" + N("C", 5, 2) +
                                    "<note><cue/><pitch><step>E</step><octave>5</octave></pitch><duration>2</duration></note>"},
                                   "<divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>");
  import::MusicXmlImportResult r;
  const auto played = Played(xml, r);
  EXPECT_EQ(Spans(played), (std::vector<std::tuple<uint64_t, uint64_t, int>>{{0, 960, 72}}));
  const std::string summary = import::MusicXmlImportSummary(r);
  EXPECT_NE(summary.find("grace notes (1)"), std::string::npos) << summary;
  EXPECT_NE(summary.find("cue notes (1)"), std::string::npos) << summary;
}

TEST(MusicXmlRules, PartsBeyondSixteenMembersAreNamed) {
  std::string list, parts;
  for (int i = 0; i < 10000; ++i) {
    // The same id has to appear in the part list and on the part, as it is what joins the name to
    // the music.
    const std::string id = "P" + std::to_string(i);
    list += "<score-part id=\"" + id + "\"><part-name>Part " + std::to_string(i) + "</part-name></score-part>";
    parts += "<part id=\"" + id + "\"><measure number=\"1\"><attributes><divisions>1</divisions></attributes>" +
             N("C", 4, 4) + "</measure></part>";
  }
  const std::string xml = "<score-partwise><part-list>" + list + "</part-list>" + parts + "</score-partwise>";
  import::MusicXmlImportResult r;
  Import(xml, r);
  // A score has 16 members and each part here needs one finger, so parts 0 to 15 get in. The first
  // one left out is "Part 16", and 10000 - 16 = 9984 are counted in the summary.
  EXPECT_EQ(r.report.fingers.size(), 16u);
  EXPECT_EQ(r.leftOutParts.size(), 10000u - 16u);
  EXPECT_EQ(r.leftOutParts.front(), "Part 16");
  EXPECT_NE(import::MusicXmlImportSummary(r).find("left out 9984 parts"), std::string::npos);
}

// ------------------------------------------------------------ hostile input

TEST(MusicXmlHostile, RefusedWithAMessage) {
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
  for (int i = 1; i < 10; ++i)
    laughs += "<!ENTITY lol" + std::to_string(i) + " \"" + std::string(10, '&') + "\">";
  std::string deep;
  // None of these tags is closed. The message expected is the one about nesting and not the one
  // about the text ending early, so the depth limit has to stop the parser before it reaches the
  // end.
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  const struct {
    const char* name;
    // A plain literal stops at its first zero byte, so the "not XML" text is just "MThd". The zip
    // case needs its zero bytes and builds them by count for that reason.
    std::string xml;
    // Part of the error text that must appear, so a document refused for a different reason fails
    // the test. In the common-multiple case the two divisions are odd and differ by 4, so they
    // share no factor; their least common multiple is their product, about 10 to the 12th.
    const char* message;
  } cases[] = {
      {"not XML", "MThd\x00\x00\x00\x06", "not well-formed"},
      {"unclosed", "<score-partwise><part-list>", "ends inside"},
      {"mismatched", "<score-partwise></part-list>", "does not match"},
      {"billion laughs", "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;\">]>"
                         "<score-partwise>&lol2;</score-partwise>",
       "entity reference"},
      {"external entity", "<!DOCTYPE s [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><score-partwise>&x;</score-partwise>",
       "entity reference"},
      {"deep nesting", deep, "nested too deeply"},
      {"not a score", "<html><body/></html>", "not a MusicXML score"},
      {"absurd divisions", Partwise({N("C", 4, 1)}, "<divisions>99999999999</divisions>"), "divisions"},
      {"divisions of no common multiple",
       Partwise({N("C", 4, 1), "<attributes><divisions>999983</divisions></attributes>" + N("C", 4, 1),
                 "<attributes><divisions>999979</divisions></attributes>" + N("C", 4, 1)}),
       "common multiple"},
      {"absurd duration", Partwise({N("C", 4, 1) + "<note><pitch><step>C</step><octave>4</octave></pitch><duration>"
                                    "900000000000</duration></note>"}),
       "too long"},
      {"zip without directory", std::string("PK\x03\x04", 4) + std::string(100, '\0'), "zip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    import::MusicXmlImportResult r;
    auto doc = test::NewDocument();
    EXPECT_FALSE(import::ImportMusicXml(c.xml, *doc, r));
    EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
  }
  (void)laughs;
}

TEST(MusicXmlHostile, ManyForwardsStayBounded) {
  // Measures of 1000 quarters each, ten thousand of them: refused or built
  // within the bounds, never without end.
  std::vector<std::string> ms(2000, "<forward><duration>1000</duration></forward>" + N("C", 4, 1));
  import::MusicXmlImportResult r;
  auto doc = test::NewDocument();
  // Each measure is 1001 quarters long, so the 2000 of them span about two million quarters with
  // one sounding note in each. Both outcomes pass: a refusal must say why, and an import must have
  // kept all 2000 notes.
  const bool ok = import::ImportMusicXml(Partwise(ms), *doc, r);
  if (!ok) EXPECT_FALSE(r.error.empty());
  else EXPECT_EQ(r.report.notes, 2000u);
}

// ------------------------------------------------------------ conformance suite

std::filesystem::path SuiteFolder() {
  // Climbs from the working directory and tries both places at each level, so the tests can be
  // started from a build folder at any depth. The climb ends where a path is its own parent, at
  // the file system's root.
  for (std::filesystem::path p = std::filesystem::current_path(); !p.empty() && p != p.parent_path(); p = p.parent_path())
    for (const char* c : {"shared/musicxml-testsuite/xmlFiles", "../shared/musicxml-testsuite/xmlFiles"})
      if (std::filesystem::is_directory(p / c)) return p / c;
  if (std::filesystem::is_directory("/work/shared/musicxml-testsuite/xmlFiles")) return "/work/shared/musicxml-testsuite/xmlFiles";
  // An empty path means not found, and the conformance test then skips itself instead of failing.
  return {};
}

// The measure lengths the file says, in ticks of the mapping: each
// measure's furthest position over every part, or 0 for an empty measure.
std::vector<uint64_t> FileMeasureLengths(const import::xml::Document& d, uint64_t tpq) {
  // Node numbers are walked until 0, which marks the end of a list of children. The layout assumed
  // is parts holding measures, so the caller must check that the root is score-partwise first.
  std::vector<uint64_t> out;
  const uint32_t root = d.Root();
  for (uint32_t part = d.First(root); part; part = d.Next(part)) {
    if (d.Name(part) != "part") continue;
    // Kept outside the measure loop, as a divisions value holds for the part until a later measure
    // changes it; each part starts afresh.
    uint64_t divisions = 1;
    size_t i = 0;
    for (uint32_t m = d.First(part); m; m = d.Next(m)) {
      if (d.Name(m) != "measure") continue;
      uint64_t pos = 0, furthest = 0;
      for (uint32_t c = d.First(m); c; c = d.Next(c)) {
        if (d.Name(c) == "attributes" && d.Child(c, "divisions")) divisions = std::stoull(d.ChildText(c, "divisions"));
        const std::string dur = d.ChildText(c, "duration");
        // Ticks per division come from an integer division, which is exact when the file's
        // divisions go evenly into tpq. With tpq 480 and divisions 2, a duration of 3 gives 3 *
        // 240 = 720.
        const uint64_t t = dur.empty() ? 0 : static_cast<uint64_t>(std::llround(std::stod(dur))) * (tpq / divisions);
        // Positions are unsigned, so a backup longer than the way gone is held at 0 instead of
        // wrapping round to a huge number.
        if (d.Name(c) == "backup") pos = pos > t ? pos - t : 0;
        if (d.Name(c) == "forward") pos += t;
        // A chord note sounds together with the note before it, so counting its duration would
        // move the position on twice.
        if (d.Name(c) == "note" && !d.Child(c, "grace") && !d.Child(c, "chord")) pos += t;
        // The furthest point is kept because the last position may lie earlier: 4 quarters, a
        // backup of 4 and a second voice of 3 end at 3, yet the measure is 4 long.
        furthest = std::max(furthest, pos);
      }
      // Parts may have different numbers of measures, so the list grows as needed and each entry
      // keeps the longest part's length.
      if (out.size() <= i) out.resize(i + 1, 0);
      out[i] = std::max(out[i], furthest);
      ++i;
    }
  }
  return out;
}

TEST(MusicXmlConformance, EveryFileImportsOrIsRefusedForAStatedReason) {
  const std::filesystem::path folder = SuiteFolder();
  if (folder.empty()) GTEST_SKIP() << "the MusicXML test suite (shared/musicxml-testsuite) is not here";
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path());
  // A directory is listed in no fixed order; sorting keeps the printed table the same from run to
  // run.
  std::sort(files.begin(), files.end());
  // Files refused on purpose, with the reason the refusal must give.
  const std::map<std::string, std::string> refused = {
      {"32ad-Notations5.musicxml", "does not match"},  // a measure is not closed: not well-formed
  };
  std::ostringstream table;
  int imported = 0, measureChecked = 0;
  for (const auto& path : files) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    // Binary mode keeps line ends and zero bytes as they are, which an archive among the files
    // would need.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    import::MusicXmlImportResult r;
    auto doc = test::NewDocument();
    const bool ok = import::ImportMusicXml(bytes, *doc, r);
    const auto it = refused.find(name);
    if (it != refused.end()) {
      // A file listed above that begins to import fails here, so the list has to be kept in step
      // with what the importer accepts.
      EXPECT_FALSE(ok);
      EXPECT_NE(r.error.find(it->second), std::string::npos) << r.error;
      table << name << ": refused: " << r.error << "\n";
      continue;
    }
    if (!ok) {
      // Rest-only music builds nothing; anything else must import.
      EXPECT_NE(r.error.find("no parts with music"), std::string::npos) << r.error;
      table << name << ": " << r.error << "\n";
      continue;
    }
    ++imported;
    // Several fingers may belong to one member, so the map's size gives the number of different
    // members.
    std::map<int, int> members;
    for (const auto& f : r.report.fingers) ++members[f.member];
    table << name << ": " << members.size() << " members, " << r.report.fingers.size() << " fingers, " << r.report.notes
          << " notes, " << r.report.measures << " measures\n";
    // Each played measure is as long as the file's measure, where the
    // file's parts agree and the order is the file's own.
    if (r.unrolled || r.compressed || r.score.meters.empty()) continue;
    import::xml::Document d;
    std::string error;
    ASSERT_TRUE(d.Parse(bytes, error));
    // The length reader walks parts that hold measures, so files of the other layout are imported
    // but not measured.
    if (d.Name(d.Root()) != "score-partwise") continue;
    const uint64_t tpq = r.score.ticksPerQuarter;
    const std::vector<uint64_t> lengths = FileMeasureLengths(d, tpq);
    std::vector<uint64_t> mapped;
    // Turns the list of meter changes into one length for each measure, so that entry i stands
    // beside measure i of the file.
    for (size_t k = 0; k < r.score.meters.size(); ++k) {
      const auto& m = r.score.meters[k];
      // Length of one measure in ticks: 3/8 with 480 ticks per quarter gives 3 * 4 * 480 / 8 =
      // 720. Multiplying first keeps the division exact for units such as 8.
      const uint64_t len = uint64_t{m.beats} * 4 * tpq / m.unit;
      // The last meter has no successor and would run on without end; the bound on the number of
      // measures in the loop below is what stops it.
      const uint64_t end = k + 1 < r.score.meters.size() ? r.score.meters[k + 1].tick : UINT64_MAX;
      for (uint64_t t = m.tick; t < end && mapped.size() < lengths.size(); t += len) mapped.push_back(len);
    }
    if (r.score.notes.end() != std::find_if(r.score.notes.begin(), r.score.notes.end(), [](const std::string& n) {
          return n.find("no time signature holds") != std::string::npos;
        }))
      continue;  // (listed in the summary)
    EXPECT_EQ(r.fileMeasures, lengths.size());
    // Counted only once all the exclusions above are passed, so the floor at the end speaks for
    // files whose lengths really were compared.
    ++measureChecked;
    // A length of 0 marks a measure in which the file moves no position. It states no length to
    // hold the mapping to, so it is passed over.
    for (size_t i = 0; i < lengths.size() && i < mapped.size(); ++i)
      if (lengths[i] != 0) EXPECT_EQ(mapped[i], lengths[i]) << "measure " << i + 1;
  }
  std::printf("%s", table.str().c_str());
  // Both floors guard against a pass that proves little, such as a folder with few files or
  // exclusions that come to cover nearly all of them.
  EXPECT_GT(imported, 100);
  EXPECT_GT(measureChecked, 80);
  std::printf("%d imported, measure lengths checked in %d\n", imported, measureChecked);
}

}  // namespace
