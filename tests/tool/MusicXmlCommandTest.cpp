// partiva-tool musicxml: the MusicXML file of a score, a member or a finger,
// and the usual exit codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolRunner.h"
#include "model/OrviDTMDoc.h"

namespace {

// Exports one small score as MusicXML and checks which fingers become parts, what is left out and
// which exit codes come back. The XML is examined with plain string searches, so the expectations
// depend on the exact spelling and spacing of the tags. SetUp both fills the document and writes
// it to the path in score; a test that changes the document must write it again before running the
// tool.
class MusicXmlCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    doc.OnNewDocument();
    doc.m_Members[0].GetFinger(0).InsertNote(-1, 30, length::kQuarter, 0);
    doc.m_Members[0].GetFinger(3).InsertNote(-1, 31, length::kHalf, 0);
    doc.m_Members[1].SetAttrValue(attr::member::kInstrument, 41);
    doc.m_Members[1].GetFinger(3).InsertNote(-1, 32, length::kEighth, 1);
    // A lone rest counts as content: Z9 is expected among the parts although it has no notes.
    doc.m_Members[15].GetFinger(9).InsertRest(-1, length::kWhole, 0);
    score = dir.Path("score.ptv");
    WriteFileBytes(score, doc.SaveToBytes());
  }

  // Collects the part ids in file order, which is how the tests check both the choice and the
  // order of parts. The 16 is the length of the text searched for, up to and including the opening
  // quote; the id runs from there to the next quote. Without any part the list is empty.
  static std::vector<std::string> PartIds(const std::string& xml) {
    std::vector<std::string> ids;
    for (size_t at = xml.find("<score-part id=\""); at != std::string::npos;
         at = xml.find("<score-part id=\"", at + 1))
      ids.push_back(xml.substr(at + 16, xml.find('"', at + 16) - at - 16));
    return ids;
  }

  COrviDTMDoc doc;
  TempDir dir;
  std::string score;
};

TEST_F(MusicXmlCommand, WritesEveryFingerWithContent) {
  const std::string out = dir.Path("out.musicxml");
  const ToolResult r = RunTool({"musicxml", score, "-o", out});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const std::string xml = ReadFileBytes(out);
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"", 0), 0u);
  // Members come first and fingers within them, and fingers without content get no part.
  EXPECT_EQ(PartIds(xml), (std::vector<std::string>{"A0", "A3", "B3", "Z9"}));
  EXPECT_NE(xml.find("<instrument-name>バイオリン</instrument-name>"), std::string::npos);
  // Without -o the same text goes to standard output.
  const ToolResult s = RunTool({"musicxml", score});
  ASSERT_EQ(s.exitCode, 0) << s.err;
  EXPECT_EQ(s.out, xml);
}

// Notes MIDI cannot play are left out, named once on standard error; an
// untitled score has no work title.
TEST_F(MusicXmlCommand, NotesBeyondMidiAreLeftOutAndNamedOnce) {
  doc.m_Members[0].GetFinger(0).InsertNote(-1, 69, length::kQuarter, 0);  // A9: key 129
  // Scale 71 is 42 steps, or six octaves, above C4: key 60 + 72 = 132, beyond the limit of 127.
  doc.m_Members[0].GetFinger(0).InsertNote(-1, 71, length::kQuarter, 0);  // C10
  // SetUp saved the score before these two notes were added, so the file has to be written again.
  WriteFileBytes(score, doc.SaveToBytes());
  const ToolResult r = RunTool({"musicxml", score});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The whole of standard error is compared, so any further message would fail the test as well as
  // a second copy of this one.
  EXPECT_EQ(r.err,
            "partiva-tool: 2 notes outside MIDI keys 0-127 or written octaves 0-9 left out (first: A0 measure 1, A9)\n");
  EXPECT_EQ(r.out.find("<octave>10"), std::string::npos);
  EXPECT_EQ(r.out.find("<step>A</step><octave>9"), std::string::npos);
  EXPECT_EQ(r.out.find("<work>"), std::string::npos);
}

TEST_F(MusicXmlCommand, MemberAndFingerChooseTheParts) {
  // The failure message prints args[0] and args[1], so a row needs at least one option with its
  // value.
  struct Row {
    std::vector<std::string> args;
    std::vector<std::string> parts;
  };
  const Row rows[] = {
      {{"--member", "A"}, {"A0", "A3"}},
      {{"--member", "z"}, {"Z9"}},
      {{"--finger", "3"}, {"A3", "B3"}},
      {{"--member", "B", "--finger", "3"}, {"B3"}},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = {"musicxml", score};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const ToolResult r = RunTool(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(PartIds(r.out), row.parts) << row.args[0] << " " << row.args[1];
  }
}

// Wrong arguments exit with 2 and print the usage line. A junk score, a missing score and an
// output folder that does not exist are failures of the run and exit with 1.
TEST_F(MusicXmlCommand, UsageErrorsAndRefusedInput) {
  const std::vector<std::vector<std::string>> usage = {
      {"musicxml"},
      {"musicxml", score, "--member", "P"},
      {"musicxml", score, "--finger", "10"},
      {"musicxml", score, "--finger"},
      {"musicxml", score, "--member", "A", "--member", "B"},
      {"musicxml", score, "-o"},
      {"musicxml", score, "--bogus"},
      {"musicxml", score, score},
  };
  for (const auto& args : usage) {
    const ToolResult r = RunTool(args);
    EXPECT_EQ(r.exitCode, 2) << args.back();
    EXPECT_NE(r.err.find("usage: partiva-tool musicxml FILE.ptv"), std::string::npos) << r.err;
  }
  const std::string junk = dir.Path("junk.ptv");
  WriteFileBytes(junk, "not a score");
  EXPECT_EQ(RunTool({"musicxml", junk, "-o", dir.Path("x.musicxml")}).exitCode, 1);
  EXPECT_EQ(RunTool({"musicxml", dir.Path("missing.ptv")}).exitCode, 1);
  EXPECT_EQ(RunTool({"musicxml", score, "-o", dir.Path("no/such/folder.musicxml")}).exitCode, 1);

  const ToolResult help = RunTool({"musicxml", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("musicxml FILE.ptv [-o OUT.musicxml] [--member A..O|Z] [--finger 0..9]"), std::string::npos)
      << help.out;
  EXPECT_NE(help.out.find("--finger"), std::string::npos);
}

}  // namespace
