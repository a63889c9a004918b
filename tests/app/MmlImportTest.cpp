// "ファイル ▸ インポート ▸ MML..." (command 34102), and player files named on
// the command line or dropped on the window: each opens as a new score that
// was never saved, named after its file, holding what the MML said.
#include "AppFixture.h"
#include "StringTable.h"
#include "app/MmlImportCommand.h"
#include "mml/GenerateJob.h"
#include "mml/PlayerFileText.h"

namespace {

// A player file of a small score: A0 on the treble staff with a free text.
std::string PlayerFile(const std::string& freeText = "t120") {
  COrviDTMDoc doc;
  doc.OnNewDocument();
  doc.SetScoreTitle("Tune");
  COrviFinger& f = doc.m_Members[0].GetFinger(0);
  for (int i = 0; i < 4; ++i) f.InsertNote(-1, static_cast<uint8_t>(33 + i), length::kQuarter, 0);
  f.InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr);
  CMusicDataObject* last = f.InsertNote(-1, 36, length::kHalf, 1);
  if (!freeText.empty()) last->m_AttrList.AddString(attr::object::kFreeMml, freeText);
  partiva::mml::GenerateJob job;
  partiva::mml::PreparePlayerFileJob(job, doc, 2, false);
  partiva::mml::GenerateOrviData(job);
  return partiva::mml::BuildPlayerFileText(doc, partiva::mml::kHeaderFormatB, job.m_strResult);
}

class MmlImportTest : public AppTest {
 protected:
  void SetUp() override { WriteText(ini, kReadyIni); }

  // The open scores' titles.
  std::vector<std::string> Titles() const {
    std::vector<std::string> v;
    for (const auto& h : Docs()->GetDocuments())
      if (!h->IsClosed()) v.push_back(h->GetTitle());
    return v;
  }

  static void ExpectTune(DocumentHost* host, const std::string& title) {
    ASSERT_NE(host, nullptr);
    COrviDTMDoc* doc = host->GetDocument();
    EXPECT_EQ(host->GetTitle(), title);
    EXPECT_TRUE(host->GetPathName().empty());  // saving asks for a name
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetScoreTitle(), "Tune");
    const COrviFinger& f = doc->m_Members[0].GetFinger(0);
    ASSERT_EQ(f.GetCount(), 7);
    EXPECT_EQ(f.GetObjectAt(1)->m_nScale, 33);
    EXPECT_EQ(f.GetObjectAt(5)->m_nKind, kind::kBar);
    EXPECT_EQ(f.GetObjectAt(6)->m_bDot, 1);
  }
};

TEST_F(MmlImportTest, TheMenuAsksForAFileAndOpensItAsANewScore) {
  ASSERT_TRUE(Start());
  WriteText(dir / "song.txt", PlayerFile(""));
  chooser.answers.push_back(dir / "song.txt");
  ASSERT_TRUE(Frame()->ExecuteCommand(mml_import_text::kCommand));
  ASSERT_EQ(chooser.requests.size(), 1u);
  EXPECT_EQ(chooser.requests[0].kind, partiva::FileRequest::Kind::OpenFile);
  EXPECT_EQ(chooser.requests[0].title, "MML のインポート");
  EXPECT_NE(chooser.requests[0].filter.find("*.mus;*.txt;*.mml"), std::string::npos);
  EXPECT_TRUE(log.messages.empty()) << log.messages[0];
  ExpectTune(Docs()->GetDocuments().back().get(), "song");
  // Cancelling opens nothing.
  const size_t n = Titles().size();
  ASSERT_TRUE(Frame()->ExecuteCommand(mml_import_text::kCommand));
  EXPECT_EQ(Titles().size(), n);
}

TEST_F(MmlImportTest, TheCommandLineAndDroppingOpenPlayerFiles) {
  WriteText(dir / "tune.mus", PlayerFile(""));
  WriteText(dir / "other.MML", PlayerFile(""));
  ASSERT_TRUE(Start({QString::fromStdString(dir / "tune.mus")}));
  ASSERT_EQ(Titles(), (std::vector<std::string>{"tune"}));
  ExpectTune(Docs()->GetDocuments().back().get(), "tune");
  // An imported score has no file: it does not enter the recent-file list.
  EXPECT_EQ(app->GetRecentFileList().GetCount(), 0u);
  Frame()->OpenDroppedFiles({QString::fromStdString(dir / "other.MML"), QString::fromStdString(dir / "tune.mus")});
  // The same file again is another new score with a name of its own.
  EXPECT_EQ(Titles(), (std::vector<std::string>{"tune", "other", "tune (2)"}));
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(MmlImportTest, WhatTheScoreCannotShowIsSaid) {
  ASSERT_TRUE(Start());
  WriteText(dir / "free.mus", PlayerFile("t120"));
  DocumentHost* host = app->OpenDocumentFile(dir / "free.mus");
  ASSERT_NE(host, nullptr);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0], "楽譜の記号にならない MML を、任意 MML テキストとしてそのまま 1 か所に残しました。");
}

TEST_F(MmlImportTest, AnErrorOpensWhatWasReadAndSaysWhere) {
  ASSERT_TRUE(Start());
  WriteText(dir / "bad.mml", "#A0  <d4 r4\r\n#A0  m4 m3\r\n");
  DocumentHost* host = app->OpenDocumentFile(dir / "bad.mml");
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->GetDocument()->m_Members[0].GetFinger(0).GetCount(), 5);  // d r | m
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0], "MML を最後まで読めませんでした。誤りの手前までを楽譜にしました。\n" + dir / "bad.mml" +
                                 "\n2 行 10 文字目 : 音長 (1, 2, 4, 8, 16, 32, 64, 0 と付点 \".\") が必要です");
}

TEST_F(MmlImportTest, AFileThatCannotBeReadOpensNothing) {
  ASSERT_TRUE(Start());
  const size_t n = Titles().size();
  EXPECT_EQ(app->OpenDocumentFile(dir / "missing.mus"), nullptr);
  EXPECT_EQ(Titles().size(), n);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].rfind("MML ファイルを読み込めませんでした。\n" + dir / "missing.mus" + "\n", 0), 0u)
      << log.messages[0];
}

}  // namespace
