// partiva-tool import: player files and test-playback texts back into
// scores, the summary on stderr, errors and usage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolRunner.h"
#include "model/OrviDTMDoc.h"
#include "platform/TextEncoding.h"

namespace {

// Sends one fixed score through the tool's text export and back: the mml command writes it, import
// reads the text into a new score, and a second export must equal the first. SetUp builds the
// document before a test saves it, so the counts and texts expected later follow from what is
// inserted there. Other tests import short hand-written texts to pin down error positions, the
// choice of input format and the refused command lines. The last part repeats the round trip on
// generated scores, whose seeds appear in the failure messages.
class ImportMmlCommand : public ToolScoreTest {
 protected:
  void SetUp() override {
    doc.OnNewDocument();
    doc.SetScoreTitle(partiva::Sjis("夜想曲"));
    doc.SetHeaderString(132, "X");
    doc.SetHeaderString(145, "a\r\nb");
    doc.m_AttrList.SetDword(attr::doc::kTempo, 1, 96);
    // A0 on the treble staff: a chord with an arpeggio, a sharp carried in
    // the measure, a tuplet, attributes with delays and a free text.
    COrviFinger& a0 = doc.m_Members[0].GetFinger(0);
    CMusicDataObject* c = a0.InsertNote(-1, 37, length::kQuarter, 0);
    // The second chord note hangs off the first through m_pChord and is not inserted into the
    // finger itself, so its kind, scale and length have to be set by hand.
    auto* p = new CMusicDataObject;
    p->m_nKind = kind::kNote;
    p->m_nScale = 35;
    p->m_nLength = length::kQuarter;
    c->m_pChord = p;
    c->m_AttrList.SetDword(attr::object::kArpeggio, 2, 5);
    CMusicDataObject* n = a0.InsertNote(-1, 36, length::kEighth, 1);
    n->m_AttrList.AddDword(attr::object::kVolume, 90, 5, 0);
    n->m_AttrList.AddString(attr::object::kFreeMml, "t120");
    a0.InsertNote(-1, 36, length::kEighth, 0)->m_bTie = 1;
    a0.InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr);
    CMusicDataObject* t = a0.InsertObject(-1, kind::kRenfu, 33, length::kQuarter, 0, nullptr, nullptr);
    // The tuplet is linked the same way, but through m_pRenfu, and both of its notes carry the
    // kind kRenfu.
    auto* t2 = new CMusicDataObject;
    t2->m_nKind = kind::kRenfu;
    t2->m_nScale = 34;
    t2->m_nLength = length::kQuarter;
    t->m_pRenfu = t2;
    a0.InsertRest(-1, length::kHalf, 0);
    // B1 on the bass staff.
    doc.m_Members[1].SetAttrValue(attr::member::kKey, 10);
    COrviFinger& b1 = doc.m_Members[1].GetFinger(1);
    b1.SetAttrValue(attr::finger::kClef, attr::finger::kClefBass);
    b1.InsertNote(-1, 33, length::kWhole, 0);
    b1.InsertNote(-1, 31, length::kHalf, 1);
  }
};

// The path is score, a.mus, b.ptv, b.mus. Comparing the two texts shows a loss in the import
// without comparing documents, but only for what the chosen form writes: a test play of finger A0
// says nothing about B1.
TEST_F(ImportMmlCommand, EveryFormComesBackByteForByte) {
  const std::string score = Save();
  const std::vector<std::vector<std::string>> forms = {
      {"--header", "a"},
      {"--header", "b", "--measures-per-line", "1"},
      {"--omit-tempo"},
      {"--test-play", "all"},
      {"--test-play", "member", "--member", "B"},
      {"--test-play", "finger", "--member", "A", "--finger", "0"},
  };
  for (const auto& form : forms) {
    // The input stays at index 1 and the output at index 3, because the second export overwrites
    // just these two; the form's options must therefore go after them. Both exports need the same
    // options, or their texts would differ for that reason alone.
    std::vector<std::string> args = {"mml", score, "-o", dir.Path("a.mus")};
    args.insert(args.end(), form.begin(), form.end());
    ASSERT_EQ(RunTool(args).exitCode, 0);
    const ToolResult imported = RunTool({"import", dir.Path("a.mus"), "-o", dir.Path("b.ptv")});
    // This has to stop the test: later forms reuse the file names, and after a failed import an
    // older b.ptv could be exported instead.
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_NE(imported.err.find("imported a.mus"), std::string::npos) << imported.err;
    args[1] = dir.Path("b.ptv");
    args[3] = dir.Path("b.mus");
    ASSERT_EQ(RunTool(args).exitCode, 0);
    EXPECT_EQ(ReadFileBytes(dir.Path("b.mus")), ReadFileBytes(dir.Path("a.mus"))) << form[1];
  }
}

TEST_F(ImportMmlCommand, SummaryNamesFingersAndFreeText) {
  ASSERT_EQ(RunTool({"mml", Save(), "--header", "b", "-o", dir.Path("a.mus")}).exitCode, 0);
  const ToolResult r = RunTool({"import", dir.Path("a.mus"), "-o", dir.Path("b.ptv")});
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.out.empty());
  EXPECT_NE(r.err.find("player file, header block B"), std::string::npos) << r.err;
  // Chord and tuplet notes count singly: two in the chord, two plain notes and two in the tuplet
  // make 6. Measures follow the bar objects: one bar in A0 gives 2, while B1 has none and stays at
  // 1 although it holds a whole and a half note.
  EXPECT_NE(r.err.find("A0: 2 measures, 6 notes; treble clef, octave 4"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("B1: 1 measures, 2 notes; bass clef, octave 4"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("byte for byte"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("A0 measure 1: \"t120\""), std::string::npos) << r.err;
  // The score holds what the file said.
  const ToolResult dump = RunTool({"dump", dir.Path("b.ptv")});
  ASSERT_EQ(dump.exitCode, 0);
  EXPECT_NE(dump.out.find("\"text\": \"t120\""), std::string::npos);
}

TEST_F(ImportMmlCommand, AnErrorKeepsWhatWasReadAndSaysWhere) {
  // The space after \xAB also ends the hex escape; a hex digit in its place would be read as part
  // of it.
  WriteFileBytes(dir.Path("bad.mml"), "%100\r\n#A0  <d4 r4 \x84\xAB m3\r\n");
  const ToolResult r = RunTool({"import", dir.Path("bad.mml"), "-o", dir.Path("out.ptv")});
  EXPECT_EQ(r.exitCode, 1);
  // Columns count bytes from 1. The two-byte sequence takes columns 13 and 14, the space 15, so
  // the "m" stands at 16; counted in characters it would be 15.
  EXPECT_NE(r.err.find("error at line 2, column 16: expected a length"), std::string::npos) << r.err;
  const ToolResult again = RunTool({"mml", dir.Path("out.ptv")});
  ASSERT_EQ(again.exitCode, 0);
  // Everything before the "m" is in the score that was written despite exit code 1, and nothing
  // from the "m" on.
  EXPECT_NE(again.out.find("%100\r\n#A0  @ o4 ?0 v100\r\n\r\n#A0  <d4 r4 \x84\xAB \r\n"), std::string::npos)
      << again.out;
}

// The .dat ending does not tell the format, so the command line is refused until --from names it.
// The text has a bare line feed and no header block, and is still accepted as a body.
TEST_F(ImportMmlCommand, AnyNameWithFromMml) {
  WriteFileBytes(dir.Path("song.dat"), "#A0  <d4\n");
  ExpectUsageError({"import", dir.Path("song.dat"), "-o", dir.Path("x.ptv")});
  const ToolResult r = RunTool({"import", dir.Path("song.dat"), "-o", dir.Path("x.ptv"), "--from", "mml"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("MML body"), std::string::npos) << r.err;
}

TEST_F(ImportMmlCommand, UsageErrors) {
  // The input exists and holds valid text, so the refusals below come from the arguments. Files
  // that cannot be read or are of the wrong kind exit with 1 instead.
  WriteFileBytes(dir.Path("a.mus"), "#A0  <d4\r\n");
  const std::vector<std::vector<std::string>> cases = {
      {"import"},
      {"import", dir.Path("a.mus")},
      {"import", dir.Path("a.mus"), "-o"},
      {"import", dir.Path("a.mus"), "-o", dir.Path("b.ptv"), "--from", "xml"},
      {"import", dir.Path("a.mus"), dir.Path("a.mus"), "-o", dir.Path("b.ptv")},
      {"import", dir.Path("a.mus"), "-o", dir.Path("b.ptv"), "--bogus"},
  };
  for (const auto& args : cases) ExpectUsageError(args);
  const ToolResult missing = RunTool({"import", dir.Path("none.mus"), "-o", dir.Path("b.ptv")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos);
  // --from midi reads it as MIDI, whatever its name: refused as not MIDI.
  const ToolResult asMidi = RunTool({"import", dir.Path("a.mus"), "-o", dir.Path("b.ptv"), "--from", "midi"});
  EXPECT_EQ(asMidi.exitCode, 1);
  EXPECT_NE(asMidi.err.find("not a Standard MIDI File"), std::string::npos) << asMidi.err;
}

}  // namespace

// The real programs on random scores: partiva-tool mml, import, mml again
// give the same bytes in every form.
#include "../import/MmlTestSupport.h"

namespace {

TEST(ImportMmlCommandRandom, RandomScoresThroughTheTool) {
  TempDir dir;
  const std::vector<std::vector<std::string>> forms = {
      {"--header", "a", "--measures-per-line", "3"},
      {"--header", "b", "--omit-tempo"},
      {"--header", "none", "--measures-per-line", "20"},
      {"--test-play", "all"},
      {"--test-play", "member", "--member", "A"},
      {"--test-play", "finger", "--member", "A", "--finger", "0"},
  };
  // 40 seeds with six forms each make 240 round trips.
  for (uint32_t seed = 5000; seed < 5040; ++seed) {
    auto doc = mmltest::RandomScore(seed);
    // Member A, finger 0 always plays, so the narrow test plays hold notes.
    if (doc->m_Members[0].GetFinger(0).GetCount() == 1) {
      // The generator is created outside the loop so that a new attempt draws further numbers;
      // seeding it again for each attempt would repeat the one that just failed. Using the score's
      // seed keeps the filling repeatable.
      std::mt19937 rng(seed);
      while (!mmltest::FillFinger(doc->m_Members[0].GetFinger(0), rng, true)) {
      }
    }
    WriteFileBytes(dir.Path("score.ptv"), doc->SaveToBytes());
    for (size_t k = 0; k < forms.size(); ++k) {
      std::vector<std::string> args = {"mml", dir.Path("score.ptv"), "-o", dir.Path("a.mus")};
      args.insert(args.end(), forms[k].begin(), forms[k].end());
      ASSERT_EQ(RunTool(args).exitCode, 0);
      const ToolResult imported = RunTool({"import", dir.Path("a.mus"), "-o", dir.Path("b.ptv")});
      ASSERT_EQ(imported.exitCode, 0) << "seed " << seed << " form " << k << "\n" << imported.err;
      args[1] = dir.Path("b.ptv");
      args[3] = dir.Path("b.mus");
      ASSERT_EQ(RunTool(args).exitCode, 0);
      ASSERT_EQ(ReadFileBytes(dir.Path("b.mus")), ReadFileBytes(dir.Path("a.mus"))) << "seed " << seed << " form " << k;
    }
  }
}

}  // namespace
