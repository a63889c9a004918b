// Tools > "MusicXML書き出し..." (command 34020): the chooser it asks, the
// file it writes, and what the user is told when the file cannot be written.
#include "AppFixture.h"
#include "StringTable.h"
#include "app/MusicXmlExportCommand.h"
#include "perform/MusicXmlExport.h"
#include "platform/FileIO.h"

namespace {

// The tests start from a running program with a new score that holds four quarter notes, numbered
// 29 to 32, so the export has notes to write.
class MusicXmlExportTest : public AppTest {
 protected:
  DocumentHost* host = nullptr;

  void SetUp() override {
    WriteText(ini, kReadyIni);
    ASSERT_TRUE(Start());
    host = app->OnFileNew();
    ASSERT_NE(host, nullptr);
    // The notes go straight into the finger and not through an edit command. The first test needs
    // this, because it expects the document to be unmodified after the export.
    COrviFinger& f = host->GetDocument()->m_Members[0].m_Fingers[0];
    for (int i = 0; i < 4; ++i) f.InsertNote(-1, static_cast<uint8_t>(29 + i), length::kQuarter, 0);
  }
};

TEST_F(MusicXmlExportTest, WritesTheScoreWhereTheUserChose) {
  // A name typed without the extension gets it.
  chooser.answers.push_back(dir / "song");
  ASSERT_TRUE(Frame()->ExecuteCommand(musicxml_text::kCommand));
  ASSERT_EQ(chooser.requests.size(), 1u);
  const partiva::FileRequest& r = chooser.requests[0];
  EXPECT_EQ(r.kind, partiva::FileRequest::Kind::SaveFile);
  EXPECT_EQ(r.title, "MusicXML書き出し");
  EXPECT_NE(r.filter.find("*.musicxml"), std::string::npos);
  // The score has no path yet, so the suggested name is built from its title.
  EXPECT_EQ(r.initialPath, host->GetTitle() + ".musicxml");
  EXPECT_TRUE(log.messages.empty());
  const std::string written = ReadText(dir / "song.musicxml");
  // The file is compared with what the exporter returns for the same document, so this checks the
  // command around the exporter and not the notation itself.
  EXPECT_EQ(written, partiva::perform::ExportMusicXml(*host->GetDocument(), {}));
  EXPECT_NE(written.find("<score-partwise version=\"4.0\">"), std::string::npos);
  // Exporting changes nothing in the score.
  EXPECT_FALSE(host->GetDocument()->IsModified());
}

TEST_F(MusicXmlExportTest, CancellingWritesNothing) {
  // No answer is queued for the chooser, and that stands for a cancel. The command still counts as
  // handled and returns true.
  ASSERT_TRUE(Frame()->ExecuteCommand(musicxml_text::kCommand));
  EXPECT_EQ(chooser.requests.size(), 1u);
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(MusicXmlExportTest, AFailedWriteSaysSoAndKeepsTheOldFile) {
  const std::string target = dir / "old.musicxml";
  WriteText(target, "old contents");
  partiva::SetAtomicWriteFailureForTesting(partiva::AtomicWriteStep::Rename);
  chooser.answers.push_back(target);
  ASSERT_TRUE(Frame()->ExecuteCommand(musicxml_text::kCommand));
  // The forced failure is turned off before the next ASSERT_EQ, which leaves the test at once when
  // it does not hold.
  partiva::SetAtomicWriteFailureForTesting(partiva::AtomicWriteStep::None);
  ASSERT_EQ(log.messages.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // message begins with this text.
  EXPECT_EQ(log.messages[0].rfind("MusicXML ファイルを書き出せませんでした。\n" + target + "\n", 0), 0u)
      << log.messages[0];
  EXPECT_GT(log.messages[0].size(), target.size() + 40);  // and why
  EXPECT_EQ(ReadText(target), "old contents");
}

TEST_F(MusicXmlExportTest, AFolderThatIsNotThereIsReported) {
  const std::string target = dir / "no-such-folder/x.musicxml";
  chooser.answers.push_back(target);
  ASSERT_TRUE(Frame()->ExecuteCommand(musicxml_text::kCommand));
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_NE(log.messages[0].find(target), std::string::npos);
}

TEST_F(MusicXmlExportTest, TheChooserStartsBesideTheScoreFile) {
  const std::string score = dir / "tune.ptv";
  host->GetDocument()->SetPathName(score);
  ASSERT_TRUE(Frame()->ExecuteCommand(musicxml_text::kCommand));
  ASSERT_EQ(chooser.requests.size(), 1u);
  // The score's folder is kept and only the extension changes, from tune.ptv to tune.musicxml. The
  // path alone decides this, since no score file is written here.
  EXPECT_EQ(chooser.requests[0].initialPath, dir / "tune.musicxml");
}

}  // namespace
