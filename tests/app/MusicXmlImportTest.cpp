// "ファイル ▸ インポート ▸ MusicXML..." (command 34101) and MusicXML files
// opened like scores: the chooser, the new never-saved score named after the
// file, and the message for a file that is not a score.
#include "AppFixture.h"
#include "app/MusicXmlImportCommand.h"
#include "model/AttributeIds.h"
#include "perform/MusicXmlExport.h"

namespace {

class MusicXmlImportTest : public AppTest {
 protected:
  void SetUp() override {
    WriteText(ini, kReadyIni);
    ASSERT_TRUE(Start());
  }
  // Eight eighth notes on member A and a whole note on member C, as our own
  // export writes them.
  std::string MakeFile(const std::string& name) {
    COrviDTMDoc doc;
    doc.OnNewDocument();
    COrviFinger& a = doc.m_Members[0].m_Fingers[0];
    for (int i = 0; i < 8; ++i) a.InsertNote(-1, static_cast<uint8_t>(29 + i), length::kEighth, 0);
    doc.m_Members[2].m_Fingers[0].InsertNote(-1, 30, length::kWhole, 0);
    const std::string path = dir / name;
    WriteText(path, partiva::perform::ExportMusicXml(doc, {}));
    return path;
  }
  size_t OpenScores() const {
    size_t n = 0;
    for (const auto& h : Docs()->GetDocuments()) n += !h->IsClosed();
    return n;
  }
};

TEST_F(MusicXmlImportTest, TheMenuCommandImportsIntoANewUnsavedScoreNamedAfterTheFile) {
  chooser.answers.push_back(MakeFile("tune.musicxml"));
  const size_t before = OpenScores();
  ASSERT_TRUE(Frame()->ExecuteCommand(musicxml_import_text::kCommand));
  ASSERT_EQ(chooser.requests.size(), 1u);
  EXPECT_EQ(chooser.requests[0].kind, partiva::FileRequest::Kind::OpenFile);
  EXPECT_NE(chooser.requests[0].filter.find("*.mxl"), std::string::npos);
  EXPECT_TRUE(log.messages.empty());
  ASSERT_EQ(OpenScores(), before + 1);
  DocumentHost* host = Docs()->GetDocuments().back().get();
  EXPECT_EQ(host->GetTitle(), "tune");
  EXPECT_TRUE(host->GetPathName().empty());
  EXPECT_TRUE(host->GetDocument()->IsModified());
  EXPECT_EQ(host->GetDocument()->m_Members[0].m_Fingers[0].GetCount(), 1 + 8 + 1);  // eight notes and the bar
  EXPECT_EQ(host->GetDocument()->m_Members[2].m_Fingers[0].GetCount(), 1 + 2);
}

TEST_F(MusicXmlImportTest, AMusicXmlFileOpenedLikeAScoreIsImported) {
  for (const char* name : {"Song.XML", "other.musicxml"}) {
    DocumentHost* host = app->OpenDocumentFile(MakeFile(name));
    ASSERT_NE(host, nullptr) << name;
    EXPECT_TRUE(host->GetPathName().empty());
    EXPECT_EQ(host->GetDocument()->m_Members[0].m_Fingers[0].GetCount(), 1 + 8 + 1);
  }
  EXPECT_EQ(Docs()->GetDocuments().back()->GetTitle(), "other");
}

TEST_F(MusicXmlImportTest, AFileThatIsNotAScoreIsRefusedWithAMessage) {
  const std::string path = dir / "page.xml";
  WriteText(path, "<html><body/></html>");
  const size_t before = OpenScores();
  EXPECT_EQ(app->OpenDocumentFile(path), nullptr);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].rfind("MusicXML ファイルを読み込めませんでした。\n" + path + "\n", 0), 0u) << log.messages[0];
  EXPECT_NE(log.messages[0].find("not a MusicXML score"), std::string::npos);
  EXPECT_EQ(OpenScores(), before);
}

}  // namespace
