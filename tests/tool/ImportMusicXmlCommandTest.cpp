// partiva-tool import with a MusicXML file: the score written, the summary on
// standard error, the usual exit codes; our own export comes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolRunner.h"
#include "model/OrviDTMDoc.h"

namespace {

class ImportMusicXmlCommand : public ToolScoreTest {
 protected:
  void SetUp() override {
    doc.OnNewDocument();
    for (int i = 0; i < 4; ++i) doc.m_Members[1].GetFinger(0).InsertNote(-1, static_cast<uint8_t>(30 + i), length::kQuarter, 0);
    doc.m_Members[1].GetFinger(2).InsertNote(-1, 24, length::kWhole, 0);
  }
};

TEST_F(ImportMusicXmlCommand, OurExportComesBackAsTheSameMembersAndFingers) {
  const std::string xml = dir.Path("song.musicxml");
  ASSERT_EQ(RunTool({"musicxml", Save(), "-o", xml}).exitCode, 0);
  const std::string out = dir.Path("back.ptv");
  const ToolResult r = RunTool({"import", xml, "-o", out});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("1 members, 2 fingers, 5 notes, 1 measures\n", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("  B: 2 fingers, 5 notes (0: 4, 1: 1)"), std::string::npos) << r.err;
  // A score the other commands take (the notes themselves are compared in
  // the import tests).
  const ToolResult m = RunTool({"mml", out});
  EXPECT_EQ(m.exitCode, 0) << m.err;
}

TEST_F(ImportMusicXmlCommand, AFileThatIsNotAScoreIsRefused) {
  const std::string xml = dir.Path("page.xml");
  WriteFileBytes(xml, "<html><body>not music</body></html>");
  const ToolResult r = RunTool({"import", xml, "-o", dir.Path("out.ptv")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("not a MusicXML score"), std::string::npos) << r.err;
  const ToolResult bad = RunTool({"import", dir.Path("broken.mxl"), "-o", dir.Path("out.ptv")});
  EXPECT_EQ(bad.exitCode, 1);
  ExpectUsageError({"import", xml});
  ExpectUsageError({"import", xml, "-o", dir.Path("out.ptv"), "--grid", "8"});
}

}  // namespace
