// New, Open, Save, Save As, close prompts and the recent-file list, with
// real files.
#include <QDialog>
#include <QMessageBox>

#include "AppFixture.h"
#include "StringTable.h"
#include "app/ChildFrame.h"
#include "platform/TextEncoding.h"

namespace {

// Runs the application's document commands against real files and checks titles, document counts
// and saved bytes. SetUp writes ready settings and starts the program, after which the tests count
// on one untitled score being open. Replies are prepared before the command that asks: file names
// go into chooser.answers and save-prompt buttons through AnswerSavePrompt, while
// chooser.requests, dialogs.shown and log.messages collect what happened. Closed windows are
// destroyed later, so Settle runs before checks that need them gone. The last test uses a bare
// RecentFileList without the application.
class DocTest : public AppTest {
 protected:
  void SetUp() override {
    WriteText(ini, kReadyIni);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the bodies may use Active()
    // without checking that the start worked.
    ASSERT_TRUE(Start());
  }
  // Gives null when no score window is active; the callers dereference it directly, so they need
  // an open score.
  DocumentHost* Active() {
    CChildFrame* f = Frame()->MDIGetActive();
    return f ? f->GetHost() : nullptr;
  }
  // Qt holds deleteLater() requests until an event loop runs, and these tests run none. The null
  // receiver makes the call cover the pending deletions of all objects.
  void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  // Answers the save prompt with `button` and records its text.
  void AnswerSavePrompt(QMessageBox::StandardButton button) {
    // A second call with another button takes over from the first, which the tests that answer
    // Cancel and then No depend on.
    dialogs.On("QMessageBox", [this, button](QDialog& d) {
      // The cast is unchecked and relies on the "QMessageBox" key selecting dialogs of that class.
      promptText = static_cast<QMessageBox&>(d).text().toStdString();
      return int(button);
    });
  }
  std::string promptText;
};

}  // namespace

TEST_F(DocTest, NewScoresAreNumberedFromTheDocumentName) {
  EXPECT_EQ(Active()->GetTitle(), "楽譜1");
  app->OnFileNew();
  EXPECT_EQ(Active()->GetTitle(), "楽譜2");
  EXPECT_EQ(Active()->GetFrame()->windowTitle().remove("[*]"), "楽譜2");
  // The number is not reused after a close.
  Frame()->ExecuteCommand(57602);
  Settle();
  app->OnFileNew();
  // One score is still open here, so a number taken from the count of open scores would give 2;
  // the expected 3 shows a running counter.
  EXPECT_EQ(Active()->GetTitle(), "楽譜3");
  EXPECT_FALSE(Active()->GetDocument()->IsModified());
  // The title stored inside the score is a fixed default and does not follow the numbered window
  // name.
  EXPECT_EQ(Active()->GetDocument()->GetScoreTitle(), partiva::Sjis("名称未設定"));
}

TEST_F(DocTest, SaveAsWritesTheScoreAndFollowsTheNewFile) {
  DocumentHost* host = Active();
  host->GetDocument()->SetModifiedFlag(true);
  chooser.answers = {dir / "mysong"};  // no extension: ".ptv" is added
  EXPECT_TRUE(Frame()->ExecuteCommand(57603));  // never saved: Save asks for a name
  ASSERT_EQ(chooser.requests.size(), 1u);
  EXPECT_EQ(chooser.requests[0].kind, partiva::FileRequest::Kind::SaveFile);
  // Descriptions and patterns alternate between "|" signs and "||" ends the list, so this filter
  // offers two choices.
  EXPECT_EQ(chooser.requests[0].filter, "Partiva 楽譜ファイル(*.ptv)|*.ptv|すべてのファイル (*.*)|*||");
  EXPECT_EQ(chooser.requests[0].initialPath, "楽譜1.ptv");
  std::string path = dir / "mysong.ptv";
  ASSERT_TRUE(FileExists(path));
  // The file must match a fresh serialisation byte for byte, which also requires SaveToBytes to be
  // repeatable for an unchanged score.
  EXPECT_EQ(ReadText(path), host->GetDocument()->SaveToBytes());
  EXPECT_EQ(host->GetTitle(), "mysong.ptv");
  // Qt keeps a "[*]" placeholder in a maximised window's title; it is not shown.
  EXPECT_EQ(host->GetFrame()->windowTitle().remove("[*]"), "mysong.ptv");
  EXPECT_EQ(Frame()->windowTitle().remove("[*]"), "Partiva - [mysong.ptv]");
  EXPECT_FALSE(host->GetDocument()->IsModified());
  EXPECT_EQ(app->GetRecentFileList().GetAt(0), path);
  // Save again: no question, same file.
  host->GetDocument()->SetModifiedFlag(true);
  Frame()->ExecuteCommand(57603);
  // The request list only grows, so a size still at 1 means that this save asked nothing.
  EXPECT_EQ(chooser.requests.size(), 1u);
  EXPECT_FALSE(host->GetDocument()->IsModified());
  // Save As, cancelled: nothing changes.
  Frame()->ExecuteCommand(57604);
  // The single prepared answer was used by the first save, so this request finds none and counts
  // as cancelled.
  EXPECT_EQ(chooser.requests.size(), 2u);
  EXPECT_EQ(host->GetPathName(), path);
}

TEST_F(DocTest, OpenShowsTheFileAndASecondOpenActivatesIt) {
  std::string a = MakeScoreFile("a.ptv");
  chooser.answers = {a};
  Frame()->ExecuteCommand(57601);
  ASSERT_EQ(chooser.requests.size(), 1u);
  EXPECT_EQ(chooser.requests[0].kind, partiva::FileRequest::Kind::OpenFile);
  EXPECT_EQ(chooser.requests[0].title, "開く");
  ASSERT_EQ(Docs()->GetDocumentCount(), 2u);
  DocumentHost* opened = Active();
  EXPECT_EQ(opened->GetTitle(), "a.ptv");
  // Takes the activation away from a.ptv; without this the last check would pass even if the
  // second open activated nothing.
  app->OnFileNew();
  EXPECT_EQ(app->OpenDocumentFile(a), opened);
  // The startup score, a.ptv and the new score make 3; a duplicate of a.ptv would make 4.
  EXPECT_EQ(Docs()->GetDocumentCount(), 3u);
  EXPECT_EQ(Active(), opened);
}

TEST_F(DocTest, AFileThatIsNotAScoreLeavesNoWindow) {
  std::string bad = dir / "bad.ptv";
  WriteText(bad, "this is not a score");
  EXPECT_EQ(app->OpenDocumentFile(bad), nullptr);
  EXPECT_EQ(Docs()->GetDocumentCount(), 1u);
  EXPECT_EQ(Frame()->GetChildFrames().size(), 1u);
  EXPECT_FALSE(log.messages.empty());
  EXPECT_EQ(app->GetRecentFileList().GetCount(), 0u);
}

TEST_F(DocTest, ClosingAModifiedScoreAsksFirst) {
  DocumentHost* host = Active();
  host->GetDocument()->SetModifiedFlag(true);
  // Cancel: the score stays.
  AnswerSavePrompt(QMessageBox::Cancel);
  Frame()->ExecuteCommand(57602);
  EXPECT_EQ(promptText, "楽譜1 への変更を保存しますか?");
  EXPECT_EQ(Docs()->GetDocumentCount(), 1u);
  // The window's own close button asks the same.
  Frame()->MDIGetActive()->close();
  // One prompt came from the close command and one from the window's close button.
  EXPECT_EQ(dialogs.shown.size(), 2u);
  EXPECT_EQ(Docs()->GetDocumentCount(), 1u);
  // No: closed without saving.
  AnswerSavePrompt(QMessageBox::No);
  Frame()->ExecuteCommand(57602);
  Settle();
  EXPECT_EQ(Docs()->GetDocumentCount(), 0u);
  EXPECT_TRUE(Frame()->GetChildFrames().empty());
  EXPECT_EQ(Frame()->GetCurrentMenuId(), 128u);
  // Answering No must not ask for a file name, although this score has never been saved.
  EXPECT_TRUE(chooser.requests.empty());
}

TEST_F(DocTest, AnsweringYesSavesBeforeClosing) {
  std::string path = MakeScoreFile("keep.ptv");
  DocumentHost* host = app->OpenDocumentFile(path);
  ASSERT_TRUE(host);
  host->GetDocument()->SetScoreTitle(partiva::Sjis("新しい題名"));
  host->GetDocument()->SetModifiedFlag(true);
  // Taken before the close, because the host and its document may be gone afterwards.
  std::string expected = host->GetDocument()->SaveToBytes();
  AnswerSavePrompt(QMessageBox::Yes);
  Frame()->ExecuteCommand(57602);
  EXPECT_EQ(promptText, "keep.ptv への変更を保存しますか?");
  EXPECT_EQ(ReadText(path), expected);
  Settle();
  EXPECT_EQ(Docs()->GetDocumentCount(), 1u);
}

TEST_F(DocTest, QuittingWithAModifiedScoreCanBeCancelled) {
  Active()->GetDocument()->SetModifiedFlag(true);
  AnswerSavePrompt(QMessageBox::Cancel);
  // QWidget::close() returns false when the window refuses the close event, which is how Cancel
  // shows here.
  EXPECT_FALSE(Frame()->close());
  EXPECT_TRUE(Frame()->isVisible());
  EXPECT_EQ(Docs()->GetDocumentCount(), 1u);
  AnswerSavePrompt(QMessageBox::No);
  Frame()->ExecuteCommand(57665);
  EXPECT_FALSE(Frame()->isVisible());
  EXPECT_EQ(Docs()->GetDocumentCount(), 0u);
}

TEST_F(DocTest, RecentFilesOpenAndAnUnreadableOneLeavesTheList) {
  std::string a = MakeScoreFile("one.ptv");
  std::string b = MakeScoreFile("two.ptv");
  app->OpenDocumentFile(a);
  app->OpenDocumentFile(b);
  // This also closes the startup score, so the count of 1 further down is the reopened file alone.
  Docs()->CloseAllDocuments();
  Settle();
  RecentFileList& mru = app->GetRecentFileList();
  ASSERT_EQ(mru.GetCount(), 2u);
  EXPECT_EQ(mru.GetAt(0), b);
  Frame()->UpdateCommandUI();
  // Holds only while the test folder's path is short enough not to be abbreviated by the menu
  // text.
  EXPECT_EQ(Frame()->GetCommandAction(57616)->text().toStdString(), "&1 " + b);
  EXPECT_TRUE(Frame()->GetCommandAction(57617)->isVisible());
  EXPECT_FALSE(Frame()->GetCommandAction(57618)->isVisible());
  // The ids from 57616 follow the list order, so 57617 opens the second entry, one.ptv, and that
  // moves it to the front.
  EXPECT_TRUE(Frame()->ExecuteCommand(57617));
  ASSERT_EQ(Docs()->GetDocumentCount(), 1u);
  EXPECT_EQ(Docs()->GetDocuments()[0]->GetTitle(), "one.ptv");
  EXPECT_EQ(mru.GetAt(0), a);
  // The other file disappears: opening it fails, says why and drops it.
  std::remove(b.c_str());
  // After the reordering 57617 means two.ptv. The result is true even though the open fails: it
  // tells that the command was handled, not that it succeeded.
  EXPECT_TRUE(Frame()->ExecuteCommand(57617));
  EXPECT_EQ(Docs()->GetDocumentCount(), 1u);
  EXPECT_FALSE(log.messages.empty());
  EXPECT_EQ(mru.GetCount(), 1u);
  EXPECT_FALSE(Frame()->GetCommandState(57617).enabled);
}

TEST(RecentFileListTest, KeepsFourNewestFirstAndEscapesMenuTexts) {
  RecentFileList list;
  for (const char* p : {"/a", "/b", "/c", "/d", "/e", "/c"}) list.Add(p);
  // After "/d" the list is d, c, b, a. Adding "/e" pushes out "/a", and the repeated "/c" moves to
  // the front instead of being stored twice, leaving c, e, d, b.
  ASSERT_EQ(list.GetCount(), 4u);
  EXPECT_EQ(list.GetAt(0), "/c");
  EXPECT_EQ(list.GetAt(1), "/e");
  EXPECT_EQ(list.GetAt(3), "/b");
  list.Add("/x/R&B.ptv");
  // A single "&" in a Qt menu text marks the access key, so one in a file name is doubled to be
  // shown.
  EXPECT_EQ(list.GetMenuText(0), "&1 /x/R&&B.ptv");
  std::string longPath = "/home/user/とても長いフォルダの名前/さらに長いフォルダの名前/楽譜ファイル.ptv";
  list.Add(longPath);
  std::string text = list.GetMenuText(0);
  EXPECT_LT(text.size(), longPath.size());
  EXPECT_NE(text.find("..."), std::string::npos);
  // The cut may fall only before the last path component: the file name must survive whole. Sizes
  // are in bytes, so the suffix is measured from the same UTF-8 text.
  EXPECT_EQ(text.substr(text.size() - std::string("/楽譜ファイル.ptv").size()), "/楽譜ファイル.ptv");
}
