// partiva-tool midi: a score file in, a Standard MIDI File out, read back by
// the tests' own reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../perform/SmfReader.h"
#include "ToolRunner.h"
#include "model/AttributeIds.h"
#include "model/OrviDTMDoc.h"
#include "platform/TextEncoding.h"

namespace {

// Turns one small score into MIDI with the tool and compares the tracks, notes and controllers
// that smf::Read finds with values worked out by hand. SetUp only fills the document in memory;
// the tool sees it once Save has written it, so a test can add notes first, as the one for
// unplayable keys does. Output is read from a file in some tests and from standard output in
// others. Notes are compared as start tick, end tick, channel, key and velocity, with channels
// counted from 0.
class MidiCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    doc.OnNewDocument();
    doc.SetScoreTitle(partiva::Sjis("練習曲"));
    // A0: a quarter C4, a tied half D4 over the bar into a quarter D4, a free text.
    COrviFinger& a0 = doc.m_Members[0].GetFinger(0);
    // One free text with two outcomes: V90 is played, as controller 7 with value 90, while t120 is
    // reported on standard error as not played.
    a0.InsertNote(-1, 29, length::kQuarter, 0)->m_AttrList.AddString(attr::object::kFreeMml, "V90 t120");
    a0.InsertNote(-1, 30, length::kHalf, 0)->m_bTie = 1;
    a0.InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr);
    a0.InsertNote(-1, 30, length::kQuarter, 0);
    // B2: a sharp eighth in a key of two flats; J0: percussion; Z9: bass clef.
    doc.m_Members[1].SetAttrValue(attr::member::kKey, 9);
    // Instruments count from 1 here and from 0 in the MIDI file, so 41 comes out as program 40.
    doc.m_Members[1].SetAttrValue(attr::member::kInstrument, 41);
    doc.m_Members[1].GetFinger(2).InsertNote(-1, 35, length::kEighth, 0);
    // Members 0 to 14 are the letters A to O and 15 is Z. Index 9 is thus J, on channel 9 counted
    // from 0, which is MIDI's percussion channel 10.
    doc.m_Members[9].GetFinger(0).InsertNote(-1, 29, length::kQuarter, 0);
    COrviFinger& z9 = doc.m_Members[15].GetFinger(9);
    z9.SetAttrValue(attr::finger::kClef, attr::finger::kClefBass);
    z9.InsertNote(-1, 31, length::kWhole, 0);
  }

  // Writes the document as it is at the time of the call and returns the path. Changes made to doc
  // afterwards do not reach the file, and a second call overwrites it.
  std::string Save() {
    const std::string path = dir.Path("score.ptv");
    WriteFileBytes(path, doc.SaveToBytes());
    return path;
  }

  COrviDTMDoc doc;
  TempDir dir;
};

TEST_F(MidiCommand, WholeScoreToFile) {
  const std::string out = dir.Path("score.mid");
  const ToolResult r = RunTool({"midi", Save(), "-o", out});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("free MML not played: t120"), std::string::npos) << r.err;
  const smf::File f = smf::Read(ReadFileBytes(out));
  EXPECT_EQ(f.format, 1);
  EXPECT_EQ(f.division, 480);
  // The first track carries the title; the other four belong to the fingers that hold notes, in
  // member order.
  ASSERT_EQ(f.tracks.size(), 5u);
  EXPECT_EQ(f.tracks[0].name, "練習曲");  // UTF-8 unless asked otherwise
  EXPECT_EQ(f.tracks[1].name, "A0");
  EXPECT_EQ(f.tracks[2].name, "B2");
  EXPECT_EQ(f.tracks[3].name, "J0");
  EXPECT_EQ(f.tracks[4].name, "Z9");
  // A quarter is 480 ticks. The tied half and quarter become one note of 960 + 480 = 1440 ticks,
  // from 480 to 1920; the bar between them takes no time and does not split it.
  EXPECT_EQ(smf::Notes(f.tracks[1]), (std::vector<smf::Note>{{0, 480, 0, 60, 100}, {480, 1920, 0, 62, 100}}));
  // The reader gives program changes as controller 128, a number outside MIDI's own 0 to 127. The
  // 90 from the free text follows the starting volume of 127 at the same tick, so the order
  // decides which one holds.
  EXPECT_EQ(smf::Controls(f.tracks[1]),
            (std::vector<smf::Control>{{0, 128, 0}, {0, 7, 127}, {0, 10, 64}, {0, 7, 90}}));
  // Scale 29 is C4, key 60, so 35 is six steps higher: B4, key 71, lowered to 70 by the key
  // signature.
  EXPECT_EQ(smf::Notes(f.tracks[2]), (std::vector<smf::Note>{{0, 240, 1, 70, 100}}));
  EXPECT_EQ(smf::Controls(f.tracks[2]), (std::vector<smf::Control>{{0, 128, 40}, {0, 7, 127}, {0, 10, 64}}));
  EXPECT_EQ(smf::Notes(f.tracks[3]), (std::vector<smf::Note>{{0, 480, 9, 60, 100}}));
  // Scale numbers are staff positions, so the clef matters: 31 would be E4, key 64, in the treble
  // clef but is G2, key 43, in the bass clef.
  EXPECT_EQ(smf::Notes(f.tracks[4]), (std::vector<smf::Note>{{0, 1920, 15, 43, 100}}));
}

// A lower-case member letter is accepted. Choosing member C, which has no notes, is not an error:
// the file then has no finger tracks.
TEST_F(MidiCommand, MemberAndFingerSelectionsToStdout) {
  const std::string input = Save();
  // The failure message reads options[0] and options[1], so each row needs at least two entries.
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> tracks;
  } cases[] = {
      {{"--member", "b"}, {"B2"}},
      {{"--member", "Z", "--finger", "9"}, {"Z9"}},
      {{"--finger", "0"}, {"A0", "J0"}},
      {{"--member", "C"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"midi", input};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolResult r = RunTool(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const smf::File f = smf::Read(r.out);
    std::vector<std::string> names;
    // Starts at 1 to pass over the track with the title.
    for (size_t i = 1; i < f.tracks.size(); ++i) names.push_back(f.tracks[i].name);
    EXPECT_EQ(names, c.tracks) << c.options[0] << " " << c.options[1];
  }
}

TEST_F(MidiCommand, TextEncodingOfTheTitle) {
  const std::string input = Save();
  // The empty row checks the default. The other rows show that an encoding may be written in
  // capitals, without the hyphen or by its short name.
  struct Case {
    std::vector<std::string> options;
    std::string title;
  } cases[] = {
      {{}, "練習曲"},
      {{"--text-encoding", "utf-8"}, "練習曲"},
      {{"--text-encoding", "UTF8"}, "練習曲"},
      {{"--text-encoding", "shift-jis"}, partiva::Sjis("練習曲")},
      {{"--text-encoding", "sjis"}, partiva::Sjis("練習曲")},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"midi", input};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolResult r = RunTool(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(smf::Read(r.out).tracks[0].name, c.title) << (c.options.empty() ? "default" : c.options[1]);
  }
}

TEST_F(MidiCommand, NotesBeyondMidiAreLeftOutAndNamedOnce) {
  COrviFinger& a1 = doc.m_Members[0].GetFinger(1);
  a1.InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr);
  a1.InsertNote(-1, 69, length::kQuarter, 0);  // A9: key 129
  a1.InsertNote(-1, 70, length::kQuarter, 0);  // B9: key 131
  a1.InsertNote(-1, 29, length::kQuarter, 0);
  const ToolResult r = RunTool({"midi", Save()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string line =
      "partiva-tool: 2 notes outside MIDI keys 0-127 or written octaves 0-9 left out (first: A1 measure 2, A9)\n";
  EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
  // The first and the last place found are the same, so the line appears exactly once for the two
  // notes.
  EXPECT_EQ(r.err.find(line), r.err.rfind(line)) << r.err;
  const smf::File f = smf::Read(r.out);
  const smf::Track* t = smf::Find(f, "A1");
  ASSERT_NE(t, nullptr);
  // The notes left out keep their time: two quarters pass first, so the C4 starts at 960. The
  // leading bar takes no ticks but is why the message says measure 2.
  EXPECT_EQ(smf::Notes(*t), (std::vector<smf::Note>{{960, 1440, 0, 60, 100}}));
}

// Giving an option twice is refused even when both values agree, as in the last row. The letter P
// is refused although Z is valid, since the range ends at O.
TEST_F(MidiCommand, UsageErrors) {
  const std::string input = Save();
  const std::vector<std::vector<std::string>> cases = {
      {"midi"},
      {"midi", "-o", dir.Path("x.mid")},
      {"midi", input, "--bogus"},
      {"midi", input, input},
      {"midi", input, "-o"},
      {"midi", input, "-o", "a", "-o", "b"},
      {"midi", input, "--member", "P"},
      {"midi", input, "--member", "AB"},
      {"midi", input, "--member"},
      {"midi", input, "--member", "A", "--member", "B"},
      {"midi", input, "--finger", "10"},
      {"midi", input, "--finger", "-1"},
      {"midi", input, "--finger", "x"},
      {"midi", input, "--text-encoding"},
      {"midi", input, "--text-encoding", "latin-1"},
      {"midi", input, "--text-encoding", "utf-8", "--text-encoding", "utf-8"},
  };
  for (const auto& args : cases) ExpectUsageError(args);
}

TEST_F(MidiCommand, UnreadableScoreIsRefusedAndNothingIsWritten) {
  const std::string out = dir.Path("out.mid");
  ToolResult r = RunTool({"midi", dir.Path("missing.ptv"), "-o", out});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err, "");
  const std::string junk = dir.Path("junk.ptv");
  WriteFileBytes(junk, "not a score at all");
  r = RunTool({"midi", junk, "-o", out});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  // Both refused runs named this output path, so one check after the second covers them both.
  EXPECT_EQ(ReadFileBytes(out), "");
  // Here the score is good and only the output folder is missing; that too is exit code 1, not a
  // usage error.
  r = RunTool({"midi", Save(), "-o", dir.Path("no/such/folder/out.mid")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err, "");
}

TEST_F(MidiCommand, ListedInTheHelp) {
  const ToolResult r = RunTool({"--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("midi FILE.ptv [-o OUT.mid] [--member A..O|Z] [--finger 0..9]"), std::string::npos) << r.out;
  // The command's own help tells the rules a user hears.
  const ToolResult h = RunTool({"midi", "--help"});
  EXPECT_EQ(h.exitCode, 0);
  for (const char* text : {"channel 10 (member J) is the General MIDI percussion channel",
                           "90, 80, 75, 65, 55, 50, 40, 30 and 20 %", "  --finger 0..9"})
    EXPECT_NE(h.out.find(text), std::string::npos) << text << "\n" << h.out;
}

}  // namespace
