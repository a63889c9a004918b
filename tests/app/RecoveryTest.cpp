// Autosave and recovery in the editor: copies of modified scores, the clean
// endings that remove them, the start-up dialog after a crash, damaged files,
// a folder that is not private, the interval on the options sheet, and the
// session end on SIGTERM.
#include <QDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <chrono>

#include "AppFixture.h"
#include "app/AutoSave.h"
#include "app/ChildFrame.h"
#include "app/RecoveryDlg.h"
#include "model/EditHistory.h"
#include "platform/FileIO.h"
#include "platform/RecoveryStore.h"
#include "platform/TextEncoding.h"

namespace {

// Runs the application object through start, typing, autosave and ending, and judges it by the
// .ptv, .info and .lock files left in one folder under the test's temporary directory. The usual
// path is Type() to change a score, AutosaveNow() to get the copy on disk, Exit() or Crash() to
// end the run, and a second Start() over the same folder. Dialogs are answered by handlers
// registered by name, so AnswerRecovery() has to come before the Start() whose dialog it answers.
// That handler fills rows and restoreEnabled, which the test reads once Start() has returned.
class RecoveryTest : public AppTest {
 protected:
  std::string folder = dir / "state/partiva/recovery";

  // Written before the test body runs. A test that needs other settings writes the file again
  // before Start(), as the interval test does.
  void SetUp() override { WriteText(ini, kReadyIni); }

  CAutoSave* Auto() const { return app->GetAutoSave(); }
  // Gives null when no score window is active, so the result may be dereferenced only while one is
  // open.
  DocumentHost* Active() {
    CChildFrame* f = Frame()->MDIGetActive();
    return f ? f->GetHost() : nullptr;
  }
  // Carries out pending deleteLater() calls at once. No event loop runs between two statements of
  // a test, so closed windows would otherwise linger into the next check.
  void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  // Types `n` notes at the end of member A's first finger.
  static void Type(DocumentHost* host, int n, uint8_t step) {
    // The notes go straight into the music data, outside any edit step, so the modified flag is
    // set by hand at the end. Autosave passes over a score that is not modified.
    COrviDTMDoc* doc = host->GetDocument();
    for (int i = 0; i < n; ++i) doc->GetMusicData(0, 0)->InsertNote(-1, step, length::kQuarter, 0);
    doc->SetModifiedFlag(true);
  }
  // Flush() follows SaveNow() so that the folder can be inspected right afterwards. GetSaver() is
  // null when the folder was refused, so a test of that case calls SaveNow() directly.
  void AutosaveNow() {
    Auto()->SaveNow();
    Auto()->GetSaver()->Flush();
  }
  // The program ends without any of its clean-up (a crash or kill -9).
  void Crash() {
    // Destroying the object without Exit() leaves the copies and their descriptions on disk for
    // the next Start() to find. Settle() then removes what the old run still had queued for
    // deletion.
    app.reset();
    Settle();
  }
  // Lists the names in the recovery folder that end in `suffix`. A folder that does not exist
  // gives an empty list, just like an empty one.
  std::vector<std::string> Files(const std::string& suffix) const {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        // For "7-dead_1.ptv" and ".ptv" the last 4 of 12 characters are compared, from position 8.
        // The size test keeps that position from going below zero, and leaves out a name that is
        // nothing but the suffix.
        if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
          names.push_back(n);
      }
      closedir(d);
    }
    // readdir() promises no order. Sorted names let two listings be compared as a whole, as the
    // SIGTERM test does before and after the exit.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Compares the score's title, which lacks the " *" of the window title, so a modified score is
  // found as well. Closed hosts still in the list are skipped.
  DocumentHost* Find(const std::string& title) {
    for (const auto& h : Docs()->GetDocuments())
      if (!h->IsClosed() && h->GetTitle() == title) return h.get();
    return nullptr;
  }
  // Answers the start-up dialog by clicking `button` and records its rows.
  void AnswerRecovery(const char* button) {
    // The handler runs later, inside Start(), and keeps only the pointer `button`, so callers pass
    // a string literal.
    dialogs.On("RecoveryDlg", [this, button](QDialog& d) {
      // One test may start the editor several times; the rows of an earlier dialog must not mix
      // with these.
      rows.clear();
      QTreeWidget* list = Child<QTreeWidget>(d, "RecoveryList");
      for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* it = list->topLevelItem(i);
        rows.push_back({it->text(0).toStdString(), it->text(1).toStdString(), it->text(2).toStdString(),
                        it->text(3).toStdString()});
      }
      // Read before the click, since the click may close the dialog.
      restoreEnabled = Child<QPushButton>(d, "Restore")->isEnabled();
      Click(d, button);
      return d.result();
    });
  }
  void AnswerSavePrompt(QMessageBox::StandardButton button) {
    // No button is clicked here: the returned value itself serves as the answer to the message
    // box.
    dialogs.On("QMessageBox", [button](QDialog&) { return int(button); });
  }
  // One entry per line of the list: title, path, time of the last change, and state or reason.
  std::vector<std::vector<std::string>> rows;
  bool restoreEnabled = false;
};

}  // namespace

TEST_F(RecoveryTest, RestoreAfterACrashBringsBackWhatWasTyped) {
  const std::string saved = MakeScoreFile("saved.ptv");
  const std::string onDisk = ReadText(saved);
  ASSERT_TRUE(Start());
  // A copy of the id, because the store it comes from goes away with the crashed application
  // object.
  const std::string firstInstance = Auto()->GetStore().GetInstanceId();
  // The two scores get different counts and pitches (5 notes at 30, 3 at 40), so a restore that
  // swapped them would fail the byte comparisons below.
  Type(Active(), 5, 30);
  DocumentHost* other = app->OpenDocumentFile(saved);
  ASSERT_TRUE(other);
  Type(other, 3, 40);
  // The expected bytes are taken before the crash, while the documents still exist.
  const std::string typedNew = Find("楽譜1")->GetDocument()->SaveToBytes();
  const std::string typedSaved = other->GetDocument()->SaveToBytes();
  AutosaveNow();
  ASSERT_EQ(Files(".ptv").size(), 2u);
  Crash();

  AnswerRecovery("Restore");
  ASSERT_TRUE(Start());
  ASSERT_EQ(rows.size(), 2u);
  // Makes the check independent of the list's order. Strings compare by unsigned bytes, so
  // "saved.ptv" (first byte 0x73) comes before "楽譜1" (first byte 0xE6 in UTF-8).
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows[0][0], "saved.ptv");
  EXPECT_EQ(rows[0][1], saved);
  EXPECT_EQ(rows[0][3], "復元できます");
  EXPECT_EQ(rows[1][0], "楽譜1");
  EXPECT_EQ(rows[1][1], "(保存されていない楽譜)");
  EXPECT_FALSE(rows[1][2].empty());  // the time of the last change

  // The empty score of the start gave way; both are back, modified.
  ASSERT_EQ(Docs()->GetDocumentCount(), 2u);
  DocumentHost* never = Find("楽譜1");
  DocumentHost* file = Find("saved.ptv");
  ASSERT_TRUE(never && file);
  EXPECT_TRUE(never->GetPathName().empty());
  EXPECT_EQ(file->GetPathName(), saved);
  for (DocumentHost* h : {never, file}) {
    EXPECT_TRUE(h->GetDocument()->IsModified());
    EXPECT_TRUE(h->GetFrame()->windowTitle().endsWith(" *")) << h->GetTitle();
  }
  EXPECT_EQ(never->GetDocument()->SaveToBytes(), typedNew);
  EXPECT_EQ(file->GetDocument()->SaveToBytes(), typedSaved);
  EXPECT_EQ(ReadText(saved), onDisk);  // the file itself waits for Save
  // The copies now belong to this instance; the crashed one's are gone.
  std::vector<std::string> copies = Files(".ptv");
  ASSERT_EQ(copies.size(), 2u);
  // rfind(id, 0) looks at position 0 alone, so 0 means that the name starts with this instance's
  // id.
  for (const std::string& n : copies) EXPECT_EQ(n.rfind(Auto()->GetStore().GetInstanceId(), 0), 0u) << n;
  for (const std::string& n : Files(".lock")) EXPECT_EQ(n.find(firstInstance), std::string::npos);
  // A new score does not take the restored one's name.
  app->OnFileNew();
  EXPECT_EQ(Active()->GetTitle(), "楽譜2");

  // Save writes the file, then the copy goes.
  ASSERT_TRUE(file->DoFileSave());
  // The removal of the copy has to be finished before the files are counted.
  Auto()->GetSaver()->Flush();
  EXPECT_EQ(ReadText(saved), typedSaved);
  EXPECT_EQ(Files(".ptv").size(), 1u);
  // The restored never-saved score asks before it closes.
  bool asked = false;
  // Written out instead of AnswerSavePrompt(), because the test must learn that the question was
  // asked, not only supply the answer.
  dialogs.On("QMessageBox", [&](QDialog&) {
    asked = true;
    return int(QMessageBox::No);
  });
  never->GetFrame()->close();
  Settle();
  EXPECT_TRUE(asked);
  Auto()->GetSaver()->Flush();
  EXPECT_TRUE(Files(".ptv").empty());
  EXPECT_TRUE(Files(".info").empty());
}

// Goes through three endings: saving under a name, closing without saving, and leaving the
// program. Before each one the test checks that a copy is there, so an empty folder afterwards
// proves a removal and not a copy that was missing from the start.
TEST_F(RecoveryTest, CleanEndingsLeaveNoRecoveryData) {
  ASSERT_TRUE(Start());
  DocumentHost* first = Active();
  Type(first, 2, 30);
  AutosaveNow();
  EXPECT_EQ(Files(".ptv").size(), 1u);
  EXPECT_EQ(Files(".info").size(), 1u);
  // Save As of a never-saved score.
  chooser.answers = {dir / "first.ptv"};
  ASSERT_TRUE(first->DoFileSave());
  Auto()->GetSaver()->Flush();
  EXPECT_TRUE(Files(".ptv").empty());
  EXPECT_TRUE(FileExists(dir / "first.ptv"));

  // Closing with "いいえ".
  Type(first, 1, 31);
  AutosaveNow();
  ASSERT_EQ(Files(".ptv").size(), 1u);
  AnswerSavePrompt(QMessageBox::No);
  Frame()->ExecuteCommand(57602);
  Settle();
  Auto()->GetSaver()->Flush();
  EXPECT_TRUE(Files(".ptv").empty());

  // A normal exit, with a modified score the frame was told to drop.
  app->OnFileNew();
  Type(Active(), 4, 33);
  AutosaveNow();
  ASSERT_EQ(Files(".ptv").size(), 1u);
  AnswerSavePrompt(QMessageBox::No);
  Frame()->close();
  EXPECT_EQ(Exit(), 0);
  EXPECT_TRUE(Files(".ptv").empty());
  EXPECT_TRUE(Files(".info").empty());
  EXPECT_TRUE(Files(".lock").empty());
}

// SaveNow() returns how many scores it copied. The untouched 楽譜2 does not count, and 楽譜1 counts
// once per change, which gives 1, 0 and 1.
TEST_F(RecoveryTest, OnlyChangedScoresAreCopiedAndOnlyOnce) {
  ASSERT_TRUE(Start());
  app->OnFileNew();  // 楽譜2, left alone
  Type(Find("楽譜1"), 1, 30);
  EXPECT_EQ(Auto()->SaveNow(), 1);
  EXPECT_EQ(Auto()->SaveNow(), 0);
  Type(Find("楽譜1"), 1, 30);
  EXPECT_EQ(Auto()->SaveNow(), 1);
  Auto()->GetSaver()->Flush();
  // The second copy of a score replaces the first, so two writes leave one file.
  EXPECT_EQ(Files(".ptv").size(), 1u);
}

TEST_F(RecoveryTest, UndoBackToTheFileRemovesTheCopyAndRedoWritesItAgain) {
  const std::string path = MakeScoreFile("undo.ptv");
  ASSERT_TRUE(Start());
  DocumentHost* host = app->OpenDocumentFile(path);
  ASSERT_TRUE(host);
  COrviDTMDoc* doc = host->GetDocument();
  {
    // The braces end the edit step before the state is checked and Undo() is called, so the title
    // change is one finished step.
    CScoreStep step(*doc, EditLevel::kScoreAttrs);
    doc->SetScoreTitle(partiva::Sjis("変えた題名"));
  }
  ASSERT_TRUE(doc->IsModified());
  const std::string changed = doc->SaveToBytes();
  AutosaveNow();
  ASSERT_EQ(Files(".ptv").size(), 1u);
  EXPECT_EQ(ReadText(folder + "/" + Files(".ptv")[0]), changed);
  // Undo returns the score to what the file holds and clears the modified flag, so the next
  // autosave has no reason to keep the copy.
  ASSERT_TRUE(doc->Undo());
  EXPECT_FALSE(doc->IsModified());
  AutosaveNow();
  EXPECT_TRUE(Files(".ptv").empty());
  ASSERT_TRUE(doc->Redo());
  AutosaveNow();
  ASSERT_EQ(Files(".ptv").size(), 1u);
  // The same bytes as before the undo: the copy is written again from the redone state.
  EXPECT_EQ(ReadText(folder + "/" + Files(".ptv")[0]), changed);
}

TEST_F(RecoveryTest, TheIntervalComesFromTheSettingsAndTheOptionsSheet) {
  // No section header is added, so the key falls into the section with which kReadyIni ends.
  WriteText(ini, std::string(kReadyIni) + "AutoSaveSeconds=5\n");
  ASSERT_TRUE(Start());
  EXPECT_EQ(app->m_nAutoSaveSeconds, 5);
  // Seconds in the settings become milliseconds for the timer: 5 gives 5000.
  EXPECT_EQ(Auto()->GetIntervalMs(), 5000);
  dialogs.On("OptionSheet", [](QDialog& d) {
    auto* spin = Child<QSpinBox>(d, "61890");
    EXPECT_EQ(spin->value(), 5);
    spin->setValue(0);
    Click(d, "1");
    return d.result();
  });
  Frame()->ExecuteCommand(32815);
  // The new value holds as soon as the sheet is accepted, without a restart. Exit() then writes it
  // to the settings file.
  EXPECT_EQ(app->m_nAutoSaveSeconds, 0);
  EXPECT_EQ(Auto()->GetIntervalMs(), 0);  // off
  Exit();
  EXPECT_NE(ReadText(ini).find("AutoSaveSeconds=0"), std::string::npos);
}

TEST_F(RecoveryTest, ADefaultSettingsFileAutosavesEveryMinute) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(Auto()->GetIntervalMs(), 60000);
}

TEST_F(RecoveryTest, DamagedFilesAreListedAndNeverStopTheStart) {
  ASSERT_EQ(system(("mkdir -p -m 0700 '" + dir / "state/partiva" + "' '" + folder + "'").c_str()), 0);
  COrviDTMDoc good;
  good.OnNewDocument();
  good.GetMusicData(2, 0)->InsertNote(-1, 35, length::kEighth, 0);
  const std::string info1 = partiva::FormatRecoveryInfo({"", "楽譜3", 1766200000, 1, "7-dead"});
  const std::string info2 = partiva::FormatRecoveryInfo({"/gone/b.ptv", "b.ptv", 1766200100, 1, "7-dead"});
  WriteText(folder + "/7-dead_1.ptv", "this is not a score at all");
  WriteText(folder + "/7-dead_1.info", info1);
  WriteText(folder + "/7-dead_2.ptv", good.SaveToBytes().substr(0, 200));  // cut short
  WriteText(folder + "/7-dead_2.info", info2);
  WriteText(folder + "/7-dead_3.ptv", good.SaveToBytes());
  WriteText(folder + "/7-dead_3.info", "\x7f garbage");

  // Later: everything stays for the next start.
  AnswerRecovery("Later");
  ASSERT_TRUE(Start());
  ASSERT_EQ(rows.size(), 3u);
  // The list is made from the descriptions: whether a copy is a score is
  // known once it is read, when it is restored.
  EXPECT_EQ(rows[0][0], "楽譜3");
  EXPECT_EQ(rows[0][3], "復元できます");
  EXPECT_EQ(rows[1][1], "/gone/b.ptv");
  EXPECT_EQ(rows[1][3], "復元できます");
  EXPECT_NE(rows[2][3].find("説明ファイルが壊れています"), std::string::npos) << rows[2][3];
  EXPECT_TRUE(restoreEnabled);
  EXPECT_TRUE(log.messages.empty());  // reasons in the list, not in boxes
  EXPECT_EQ(Docs()->GetDocumentCount(), 1u);
  EXPECT_EQ(Files(".ptv").size(), 3u);
  Exit();

  // Restore: the readable one opens as a never-saved score; the others stay.
  AnswerRecovery("Restore");
  ASSERT_TRUE(Start());
  ASSERT_EQ(Docs()->GetDocumentCount(), 1u);
  DocumentHost* h = Active();
  EXPECT_TRUE(h->GetPathName().empty());
  EXPECT_EQ(h->GetTitle(), "楽譜2");  // no description: the next new name
  EXPECT_TRUE(h->GetDocument()->IsModified());
  EXPECT_EQ(h->GetDocument()->SaveToBytes(), good.SaveToBytes());
  EXPECT_EQ(Files(".ptv").size(), 3u);  // two damaged, one now this instance's
  // The two that are no scores are said in one message, and stay.
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_NE(log.messages[0].find("楽譜3 : 楽譜として読み込めません"), std::string::npos) << log.messages[0];
  EXPECT_NE(log.messages[0].find("b.ptv : 楽譜として読み込めません"), std::string::npos) << log.messages[0];
  log.messages.clear();
  // Ended without the questions, the modified score keeps its copy.
  Exit();
  EXPECT_EQ(Files(".ptv").size(), 3u);

  // Discard asks first; "いいえ" goes back to the list, "はい" deletes.
  int confirmations = 0;
  dialogs.On("RecoveryDiscardConfirm", [&](QDialog&) {
    return int(++confirmations == 1 ? QMessageBox::No : QMessageBox::Yes);
  });
  dialogs.On("RecoveryDlg", [](QDialog& d) {
    Click(d, "Discard");
    EXPECT_EQ(d.result(), 0);  // still open
    Click(d, "Discard");
    return d.result();
  });
  ASSERT_TRUE(Start());
  EXPECT_EQ(confirmations, 2);
  EXPECT_TRUE(Files(".ptv").empty());
  EXPECT_TRUE(Files(".info").empty());
  EXPECT_EQ(Files(".lock").size(), 1u);  // this instance's own
}

TEST_F(RecoveryTest, AFolderThatIsNotPrivateIsRefusedAndSaidOnce) {
  ASSERT_EQ(system(("mkdir -p -m 0700 '" + dir / "state/partiva" + "' '" + folder + "'").c_str()), 0);
  chmod(folder.c_str(), 0777);
  // Even a damaged copy is listed when the folder is accepted, as the test above shows. With a
  // copy and a valid description here, a missing dialog means that the folder itself was refused.
  WriteText(folder + "/5-dead_1.ptv", "planted");
  WriteText(folder + "/5-dead_1.info", partiva::FormatRecoveryInfo({"", "楽譜1", 1, 1, "5-dead"}));
  ASSERT_TRUE(Start());
  EXPECT_EQ(std::find(dialogs.shown.begin(), dialogs.shown.end(), "RecoveryDlg"), dialogs.shown.end());
  EXPECT_NE(Frame()->GetStatusPaneText(0).toStdString().find("自動保存を使えません"), std::string::npos)
      << Frame()->GetStatusPaneText(0).toStdString();
  EXPECT_NE(Frame()->GetStatusPaneText(0).toStdString().find("他のユーザーも書き込める"), std::string::npos);
  // Without a saver, SaveNow() returns 0 even for a modified score, and nothing is added to the
  // folder, not even a lock.
  EXPECT_EQ(Auto()->GetSaver(), nullptr);
  Type(Active(), 1, 30);
  EXPECT_EQ(Auto()->SaveNow(), 0);
  EXPECT_EQ(Files(".ptv").size(), 1u);  // only the planted one
  EXPECT_TRUE(Files(".lock").empty());
}

TEST_F(RecoveryTest, AFailedWriteIsSaidInTheStatusBarOnce) {
  ASSERT_TRUE(Start());
  Type(Active(), 1, 30);
  // The injected failure stays in force until it is set back to None below.
  partiva::SetAtomicWriteFailureForTesting(partiva::AtomicWriteStep::Sync);
  AutosaveNow();
  // Pending events are served before the status pane is read, so that a queued report can arrive.
  QCoreApplication::processEvents();
  const QString said = Frame()->GetStatusPaneText(0);
  EXPECT_TRUE(said.startsWith("エラー : 自動保存できませんでした。")) << said.toStdString();
  EXPECT_TRUE(log.messages.empty());
  // Overwrites the first message, so a second report would show up as a change of this text.
  Frame()->SetStatusPaneText(0, "idle");
  Type(Active(), 1, 31);
  AutosaveNow();
  QCoreApplication::processEvents();
  EXPECT_EQ(Frame()->GetStatusPaneText(0), "idle");
  partiva::SetAtomicWriteFailureForTesting(partiva::AtomicWriteStep::None);
  // Nothing is typed after the failure is lifted. The copy is still written, so a failed write
  // leaves the score due for the next autosave.
  AutosaveNow();
  EXPECT_EQ(Files(".ptv").size(), 1u);
}

TEST_F(RecoveryTest, SigtermWritesEveryModifiedScoreAndKeepsThem) {
  ASSERT_TRUE(Start());
  bool quit = false;
  // Replaces the real quit, so the test can see the request and go on checking the running editor.
  Auto()->SetQuitAction([&] { quit = true; });
  Type(Active(), 6, 36);
  const std::string typed = Active()->GetDocument()->SaveToBytes();
  app->OnFileNew();  // unchanged: no copy
  ASSERT_TRUE(Files(".ptv").empty());
  // The signal's work is finished from the event loop, so the loop below has to serve events. The
  // five-second limit turns a missing quit into a failed check instead of a hang.
  raise(SIGTERM);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!quit && std::chrono::steady_clock::now() < until) QCoreApplication::processEvents();
  ASSERT_TRUE(quit);
  EXPECT_TRUE(Auto()->IsEndingSession());
  std::vector<std::string> copies = Files(".ptv");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(ReadText(folder + "/" + copies[0]), typed);
  // The program ends (no question asked); the copy stays, the lock goes.
  EXPECT_EQ(Exit(), 0);
  EXPECT_EQ(Files(".ptv"), copies);
  EXPECT_TRUE(Files(".lock").empty());

  AnswerRecovery("Restore");
  ASSERT_TRUE(Start());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "楽譜1");
  EXPECT_EQ(Active()->GetDocument()->SaveToBytes(), typed);
}

TEST_F(RecoveryTest, SighupEndsTheSessionToo) {
  ASSERT_TRUE(Start());
  bool quit = false;
  Auto()->SetQuitAction([&] { quit = true; });
  Type(Active(), 1, 36);
  // Follows the same path as SIGTERM. The folder is read right after the quit action has run, so
  // the copy must be on disk by then.
  raise(SIGHUP);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!quit && std::chrono::steady_clock::now() < until) QCoreApplication::processEvents();
  ASSERT_TRUE(quit);
  EXPECT_EQ(Files(".ptv").size(), 1u);
}

// A copy is read only when it is restored (the list comes from the
// descriptions), and one at a time.
TEST_F(RecoveryTest, ACopyIsReadOnlyWhenItIsRestored) {
  ASSERT_EQ(system(("mkdir -p -m 0700 '" + dir / "state/partiva" + "' '" + folder + "'").c_str()), 0);
  COrviDTMDoc first, later;
  first.OnNewDocument();
  first.GetMusicData(0, 0)->InsertNote(-1, 30, length::kQuarter, 0);
  later.OnNewDocument();
  later.GetMusicData(1, 0)->InsertNote(-1, 33, length::kHalf, 0);
  WriteText(folder + "/8-dead_1.ptv", first.SaveToBytes());
  WriteText(folder + "/8-dead_1.info", partiva::FormatRecoveryInfo({"", "楽譜4", 1766200000, 1, "8-dead"}));
  dialogs.On("RecoveryDlg", [&](QDialog& d) {
    // Changed while the list shows: what is restored is what is there then.
    WriteText(folder + "/8-dead_1.ptv", later.SaveToBytes());
    Click(d, "Restore");
    return d.result();
  });
  ASSERT_TRUE(Start());
  ASSERT_EQ(Docs()->GetDocumentCount(), 1u);
  EXPECT_EQ(Active()->GetTitle(), "楽譜4");
  EXPECT_EQ(Active()->GetDocument()->SaveToBytes(), later.SaveToBytes());
  EXPECT_TRUE(log.messages.empty());
}

// Names and paths of any length: the other columns stay in sight, the
// whole name is in the tip.
TEST_F(RecoveryTest, VeryLongNamesAreCutInTheList) {
  ASSERT_EQ(system(("mkdir -p -m 0700 '" + dir / "state/partiva" + "' '" + folder + "'").c_str()), 0);
  COrviDTMDoc good;
  good.OnNewDocument();
  const std::string name(60000, 'N'), path = "/" + std::string(3000, 'p') + ".ptv";
  WriteText(folder + "/9-dead_1.ptv", good.SaveToBytes());
  WriteText(folder + "/9-dead_1.info", partiva::FormatRecoveryInfo({path, name, 1766200000, 1, "9-dead"}));
  bool seen = false;
  dialogs.On("RecoveryDlg", [&](QDialog& d) {
    seen = true;
    d.show();
    QCoreApplication::processEvents();
    QTreeWidget* list = Child<QTreeWidget>(d, "RecoveryList");
    QTreeWidgetItem* it = list->topLevelItem(0);
    EXPECT_LT(it->text(0).size(), 300);
    EXPECT_LT(it->text(1).size(), 300);
    EXPECT_TRUE(it->text(0).startsWith("NNN"));
    EXPECT_EQ(it->text(3).toStdString(), "復元できます");
    EXPECT_LE(list->header()->sectionPosition(3) + list->fontMetrics().horizontalAdvance(it->text(3)),
              list->viewport()->width())
        << "the state column is pushed out of sight";
    EXPECT_GE(it->toolTip(0).size(), 1000);
    return int(CRecoveryDlg::kLater);
  });
  ASSERT_TRUE(Start());
  EXPECT_TRUE(seen);
}

// SIGTERM while the recovery dialog is up: the session ends through its own
// handling (copies written, the lock removed), the orphans stay for later.
TEST_F(RecoveryTest, SigtermDuringTheRecoveryDialogEndsTheSessionProperly) {
  ASSERT_EQ(system(("mkdir -p -m 0700 '" + dir / "state/partiva" + "' '" + folder + "'").c_str()), 0);
  COrviDTMDoc good;
  good.OnNewDocument();
  WriteText(folder + "/6-dead_1.ptv", good.SaveToBytes());
  WriteText(folder + "/6-dead_1.info", partiva::FormatRecoveryInfo({"", "楽譜1", 1766200000, 1, "6-dead"}));
  bool handled = false, ended = false, quitAsked = false;
  std::string instance;
  dialogs.On("RecoveryDlg", [&](QDialog&) {
    instance = app->GetAutoSave()->GetStore().GetInstanceId();
    struct sigaction now {};
    sigaction(SIGTERM, nullptr, &now);
    handled = now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN;
    if (!handled) return int(CRecoveryDlg::kLater);  // the signal would end the test program
    // What ends the program is recorded, not done (it would end later loops).
    app->GetAutoSave()->SetQuitAction([&] { quitAsked = true; });
    raise(SIGTERM);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!app->GetAutoSave()->IsEndingSession() && std::chrono::steady_clock::now() < until)
      QCoreApplication::processEvents();
    ended = app->GetAutoSave()->IsEndingSession();
    return int(CRecoveryDlg::kLater);
  });
  ASSERT_TRUE(Start());
  EXPECT_TRUE(handled) << "no SIGTERM handling while the dialog is up";
  EXPECT_TRUE(ended);
  EXPECT_TRUE(quitAsked);
  EXPECT_EQ(Exit(), 0);
  // The lock of the orphans' instance stays with them; this run's goes.
  ASSERT_FALSE(instance.empty());
  EXPECT_EQ(Files(".lock"), std::vector<std::string>{"6-dead.lock"}) << "a stale lock was left";
  EXPECT_EQ(Files(".ptv"), std::vector<std::string>{"6-dead_1.ptv"});
}
