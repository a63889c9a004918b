// The exported files opened in an independent notation program (MuseScore 3
// from Debian's musescore3, when installed; skipped otherwise): it must
// import them without complaint, and the MIDI file it writes from them must
// hold the same notes at the same times as our own MIDI export.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <map>
#include <random>

#include "MusicXmlReader.h"
#include "mml/ScoreBuilder.h"
#include "model/AttributeIds.h"
#include "perform/MusicXmlExport.h"
#include "perform/NoteReading.h"
#include "perform/Performance.h"
#include "perform/SmfReader.h"
#include "perform/StandardMidiFile.h"
#include "platform/TextEncoding.h"

namespace {

// Exports a score as MusicXML, has MuseScore turn that into a MIDI file, and checks that it starts
// the same keys at the same ticks as the MIDI file written from the score directly. The fixture
// finds the program and runs it in a folder of its own; ConvertToMidi hands back the MIDI bytes
// and the log, and Compare reduces both files to sorted lists of onsets. Rolled chords are first
// pulled together to one tick. Only note starts are compared, not lengths or velocities.
struct Onset {
  uint64_t tick;
  int key;
  bool operator<(const Onset& o) const { return tick != o.tick ? tick < o.tick : key < o.key; }
  bool operator==(const Onset& o) const { return tick == o.tick && key == o.key; }
};

// GoogleTest prints the elements of a failed vector comparison through this.
std::ostream& operator<<(std::ostream& os, const Onset& o) { return os << "{" << o.tick << " key " << o.key << "}"; }

// Every note start of a MIDI file, in ticks of 480 per quarter; a key
// struck twice at one tick is one start (our file strikes a key of one
// channel once, the program may give each part a channel of its own).
std::vector<Onset> OnsetsOf(const std::string& bytes) {
  const smf::File f = smf::Read(bytes);
  std::vector<Onset> v;
  for (const smf::Track& t : f.tracks)
    for (const smf::Event& e : t.events)
      if (e.IsNoteOn()) v.push_back({e.tick * 480 / static_cast<uint64_t>(f.division), e.data1});
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

std::string ReadAll(const QString& path) {
  QFile f(path);
  // A file the program never wrote reads as empty, which Compare reports with a message of its
  // own.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}

class NotationProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    program = QStandardPaths::findExecutable("mscore3");
    if (program.isEmpty()) program = QStandardPaths::findExecutable("musescore3");
    // A skip in SetUp keeps the test body from running, so the tests can count on `program` being
    // set.
    if (program.isEmpty()) GTEST_SKIP() << "no notation program installed (Debian package musescore3)";
  }

  // Runs the program on the export of `doc`; returns its MIDI file, and its
  // messages in `log`.
  std::string ConvertToMidi(const COrviDTMDoc& doc, std::string& log) {
    const QString xml = dir.filePath("score.musicxml");
    const QString mid = dir.filePath("score.mid");
    // A test may convert several scores in the same folder; without this, a run that wrote nothing
    // would hand back the MIDI file of the score before.
    QFile::remove(mid);
    QFile f(xml);
    const std::string text = partiva::perform::ExportMusicXml(doc, {});
    bool skipped = false;
    const std::string invalid = test::ValidateAgainstSchema(text, skipped);
    if (!skipped) {
      EXPECT_EQ(invalid, "");
    }
    // The checks here are EXPECT, since GoogleTest's ASSERT macros return without a value and this
    // function has to return a string.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), static_cast<qint64>(text.size()));
    // Closing flushes the buffer, so the program finds the whole file.
    f.close();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", dir.path());  // its settings and caches stay in the test's folder
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    env.insert("XDG_CACHE_HOME", dir.filePath("cache"));
    p.setProcessEnvironment(env);
    // Both output channels go into one log, so a complaint is found whichever of them it was
    // written to.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, {"-o", mid, xml});
    // Up to five minutes, as the default wait of 30 seconds may be short for a long score.
    EXPECT_TRUE(p.waitForFinished(300000));
    log = p.readAll().toStdString();
    EXPECT_EQ(p.exitCode(), 0) << log;
    return ReadAll(mid);
  }

  QString program;
  QTemporaryDir dir;
};

// What an import problem looks like in the program's messages.
bool ReportsImportProblem(const std::string& log) {
  // A plain, case-sensitive search inside words too, so "errors" counts as a problem.
  for (const char* word : {"error", "Error", "invalid", "Invalid", "corrupt", "not valid", "failed", "Failed"})
    if (log.find(word) != std::string::npos) return true;
  return false;
}

// Starts of arpeggiated chords: MusicXML says only that a chord is rolled,
// so each program spreads its notes in its own way.
std::vector<uint64_t> ArpeggioStarts(const COrviDTMDoc& doc) {
  std::vector<uint64_t> v;
  for (const COrviMember& m : doc.m_Members)
    for (const COrviFinger& f : m.m_Fingers) {
      // The key signature belongs to the member, so it has to be passed along with each finger.
      const auto r = partiva::perform::ReadFinger(f, m.GetAttrValue(attr::member::kKey));
      for (const auto& o : r.objects)
        if (o.noteCount > 1 && o.object->m_AttrList.Find(attr::object::kArpeggio)) v.push_back(o.tick);
    }
  return v;
}

// Onsets with those of a rolled chord moved to the chord's start.
std::vector<Onset> Unrolled(std::vector<Onset> v, const std::vector<uint64_t>& rolls) {
  // One quarter. Every onset in the window moves, also those of other fingers, but both files get
  // the same treatment: in the two-member tune the roll at 2880 also pulls in the triplet note at
  // 3200.
  constexpr uint64_t kRollWindow = 480;
  for (Onset& o : v)
    for (uint64_t r : rolls)
      if (o.tick >= r && o.tick < r + kRollWindow) o.tick = r;
  // Moving breaks the order: a roll from the top, key 60 at 2880 and key 57 at 3000, becomes 60
  // before 57 at the same tick.
  std::sort(v.begin(), v.end());
  return v;
}

// `b` holds the starts of `a`, each within `slack` ticks (tuplet notes of
// 5 or 7 start at fractions of a tick, which programs round their own way).
bool SameWithin(const std::vector<Onset>& a, const std::vector<Onset>& b, uint64_t slack) {
  if (a.size() != b.size()) return false;
  std::multimap<int, uint64_t> left;
  for (const Onset& o : b) left.emplace(o.key, o.tick);
  for (const Onset& o : a) {
    auto [lo, hi] = left.equal_range(o.key);
    auto it = lo;
    while (it != hi && (it->second + slack < o.tick || it->second > o.tick + slack)) ++it;
    if (it == hi) return false;
    left.erase(it);
  }
  return true;
}

void Compare(const COrviDTMDoc& doc, const std::string& theirs, const char* what, uint64_t slack = 0) {
  const std::string ours = partiva::perform::WriteStandardMidiFile(partiva::perform::BuildPerformance(doc, {}));
  ASSERT_FALSE(theirs.empty()) << what << ": no MIDI file written";
  const auto rolls = ArpeggioStarts(doc);
  const auto a = Unrolled(OnsetsOf(ours), rolls);
  const auto b = Unrolled(OnsetsOf(theirs), rolls);
  EXPECT_FALSE(a.empty()) << what;
  if (slack == 0) {
    EXPECT_EQ(a, b) << what;
  } else {
    EXPECT_TRUE(SameWithin(a, b, slack)) << what << "\n" << ::testing::PrintToString(a) << "\n"
                                          << ::testing::PrintToString(b);
  }
  if (std::getenv("PARTIVA_SHOW_COMPARE")) std::printf("%s: %zu onsets, %zu bytes\n", what, a.size(), theirs.size());
}

// A chord-and-triplet tune for two members, as a new user might type it,
// with a mark of every kind.
void TwoMemberTune(COrviDTMDoc& d) {
  d.SetScoreTitle(partiva::Sjis("試しの曲"));
  d.SetHeaderString(attr::doc::kHeaderComposer, partiva::Sjis("作曲 太郎"));
  COrviFinger& a = d.m_Members[0].m_Fingers[0];
  // The first bar is a quarter chord, a triplet in the time of a quarter and a half note: 480 +
  // 480 + 960 = 1920 ticks. Each bar of the tune is filled like this, so the export can keep the
  // bars as written.
  CMusicDataObject* c = test::Note(a, 35);
  test::AddChord(c, {33, 31});
  test::Tuplet(a, {30, 31, 32}, length::kQuarter);
  test::Note(a, 33, length::kHalf, semitone::kSharp);
  test::Bar(a);
  test::Note(a, 33, length::kQuarter, 0, 1);  // dotted
  test::Note(a, 32, length::kEighth)->m_AttrList.SetDword(attr::object::kStaccato, 1, 6);
  // The tie runs over the bar into the whole note on the same step, which therefore is no new
  // onset in either file.
  CMusicDataObject* c2 = test::Note(a, 29, length::kHalf, 0, 0, 1);  // tied on
  test::AddChord(c2, {27});
  c2->m_AttrList.SetDword(attr::object::kArpeggio, 2, 5);
  c2->m_AttrList.AddString(attr::object::kFreeMml, "t100");
  c2->m_AttrList.AddDword(attr::object::kVolume, 90, 0, 0);
  test::Bar(a);
  CMusicDataObject* w = test::Note(a, 29, length::kWhole);
  w->m_AttrList.AddDword(attr::object::kInstrument, 41, 0, 0);
  w->m_AttrList.AddDword(attr::object::kDynamics, 70, 4, 0);
  test::Bar(a);
  d.m_Members[1].SetAttrValue(attr::member::kInstrument, 33);
  d.m_Members[1].SetAttrValue(attr::member::kKey, 9);
  COrviFinger& b = d.m_Members[1].m_Fingers[0];
  b.SetAttrValue(attr::finger::kClef, attr::finger::kClefBass);
  for (uint8_t s : {31, 35, 28, 31}) test::Note(b, s);
  test::Bar(b);
  test::Note(b, 30, length::kHalf);
  test::Tuplet(b, {31, 32, 33}, length::kHalf);
  test::Bar(b);
  // A natural on a step that the key of two flats leaves alone: the accidental is written but
  // changes no pitch.
  test::Note(b, 31, length::kWhole, semitone::kNatural);
  test::Bar(b);
  COrviFinger& b1 = d.m_Members[1].m_Fingers[1];
  b1.SetAttrValue(attr::finger::kOctave, 3);
  for (int i = 0; i < 12; ++i) {
    test::Note(b1, static_cast<uint8_t>(36 - i % 3));
    if (i % 4 == 3) test::Bar(b1);
  }
}

TEST_F(NotationProgram, ImportsATwoMemberTuneAndPlaysTheSameNotes) {
  auto doc = test::NewDocument();
  TwoMemberTune(*doc);
  partiva::perform::MusicXmlSummary summary;
  // This extra export is only for the summary, which ConvertToMidi does not ask for.
  partiva::perform::ExportMusicXml(*doc, {}, &summary);
  EXPECT_FALSE(summary.rebarred);
  std::string log;
  const std::string mid = ConvertToMidi(*doc, log);
  EXPECT_FALSE(ReportsImportProblem(log)) << log;
  Compare(*doc, mid, "two-member tune");
}

TEST_F(NotationProgram, ImportsALongRandomScoreAndPlaysTheSameNotes) {
  // The first round closes each bar when it is full; the second leaves out about a quarter of the
  // bar lines, so written measures can run longer than the time signature allows.
  for (bool agree : {true, false}) {
    auto doc = test::NewDocument();
    std::minstd_rand rng(agree ? 5 : 6);
    for (int m : {0, 3, 15}) {
      doc->m_Members[m].SetAttrValue(attr::member::kKey, rng() % 15);
      for (int f = 0; f < 2; ++f) {
        COrviFinger& fi = doc->m_Members[m].m_Fingers[f];
        fi.SetAttrValue(attr::finger::kClef, f == 1 ? attr::finger::kClefBass : 0);
        fi.SetAttrValue(attr::finger::kOctave, 3 + rng() % 3);
        for (int bar = 0; bar < 60; ++bar) {
          // Sixteenths still free in the bar.
          uint32_t left = 16;
          while (left > 0) {
            // Lengths run from 2, a half, to 5, a sixteenth, and are shortened until they fit:
            // with 3 left, a half (8) goes to a quarter (4) and then to an eighth (2). A sixteenth
            // takes 1, so the loop stops at 5 at the latest.
            uint8_t len = static_cast<uint8_t>(2 + rng() % 4);
            while ((16u >> (len - 1)) > left) ++len;
            const uint8_t scale = static_cast<uint8_t>(22 + rng() % 20);
            const uint32_t k = rng() % 10;
            if (k < 5) {
              CMusicDataObject* o = test::Note(fi, scale, len, static_cast<uint8_t>(rng() % 4), 0, rng() % 5 == 0);
              if (k == 0) test::AddChord(o, {static_cast<uint8_t>(scale - 2), static_cast<uint8_t>(scale - 4)});
            } else if (k < 7) {
              test::Rest(fi, len);
            } else {
              test::Tuplet(fi, {scale, static_cast<uint8_t>(scale + 1), static_cast<uint8_t>(scale + 2)}, len);
            }
            // Right for all three branches, because a tuplet as a whole lasts `len`, however many
            // notes it has.
            left -= 16u >> (len - 1);
          }
          if (agree || rng() % 4) test::Bar(fi);
        }
      }
    }
    std::string log;
    const std::string mid = ConvertToMidi(*doc, log);
    EXPECT_FALSE(ReportsImportProblem(log)) << log;
    Compare(*doc, mid, agree ? "bars agree" : "barred anew");
  }
}

// Fingers going their own way in lengths: dotted values, tuplets of 3, 5,
// 6 and 7 notes over bars of the time signature, notes cut at odd points.
// The program reads every note at its time (a tuplet cut by a bar, or a
// piece without a note type, shifted or lost the notes after it).
TEST_F(NotationProgram, ImportsTupletsAcrossNewBarsAndNotesCutAtOddPoints) {
  for (uint32_t seed : {3u, 8u, 21u}) {
    auto doc = test::NewDocument();
    std::minstd_rand rng(seed);
    doc->m_AttrList.SetDword(attr::doc::kTimeSignature, 1, 3);
    doc->m_AttrList.SetDword(attr::doc::kTimeSignature, 2, 3);  // 3/4
    for (int m : {0, 2}) {
      for (int f = 0; f < 2; ++f) {
        COrviFinger& fi = doc->m_Members[m].m_Fingers[f];
        for (int i = 0; i < 40; ++i) {
          const uint8_t len = static_cast<uint8_t>(2 + rng() % 4);
          const int32_t dot = rng() % 3 == 0;
          const uint8_t scale = static_cast<uint8_t>(24 + rng() % 18);
          const uint32_t k = rng() % 6;
          if (k < 3) {
            test::Note(fi, scale, len, 0, dot);
          } else if (k == 3) {
            test::Rest(fi, len, dot);
          } else {
            const uint8_t n = static_cast<uint8_t>(std::vector<int>{3, 5, 6, 7}[rng() % 4]);
            CMusicDataObject* t = test::Tuplet(fi, {scale}, len);
            t->m_bDot = dot;
            CMusicDataObject* last = t;
            for (uint8_t j = 1; j < n; ++j) {
              auto* o = new CMusicDataObject;
              o->m_nKind = kind::kRenfu;
              o->m_nScale = static_cast<uint8_t>(scale + j % 4);
              o->m_nLength = len;
              last->m_pRenfu = o;
              last = o;
            }
          }
          if (rng() % 9 == 0) test::Bar(fi);
        }
      }
    }
    partiva::perform::MusicXmlSummary summary;
    partiva::perform::ExportMusicXml(*doc, {}, &summary);
    EXPECT_TRUE(summary.rebarred);
    std::string log;
    const std::string mid = ConvertToMidi(*doc, log);
    EXPECT_FALSE(ReportsImportProblem(log)) << log;
    Compare(*doc, mid, "cut at odd points", 1);
  }
}

}  // namespace
