// Typing in the score window: no key is lost right after the key that
// enables its command, the keyboard focus comes back to the score after
// every dialog and message box, and the 付点 and タイ marks.
#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>

#include <functional>

#include "AppFixture.h"
#include "CommandIds.h"
#include "app/ChildFrame.h"
#include "app/MessageBoxHandler.h"
#include "platform/Message.h"
#include "view/OrviDTMView.h"

namespace {

namespace cmd = partiva::cmd;

class KeyboardTest : public AppTest {
 protected:
  DocumentHost* host = nullptr;
  void SetUp() override {
    WriteText(ini, kReadyIni);
    ASSERT_TRUE(Start());
    app->m_Orvi.orviPath = MakeOrviFolder();
    app->m_nPlayer = COrviDTMApp::kPlayerOrvi;  // F7 goes through the player's progress dialog
    host = app->OnFileNew();
    ASSERT_NE(host, nullptr);
    Frame()->activateWindow();
    View()->setFocus();
    QApplication::processEvents();
  }
  COrviDTMView* View() const { return qobject_cast<COrviDTMView*>(host->GetFrame()->GetView()); }
  COrviFinger& Finger() const { return *host->GetDocument()->GetMusicData(0, 0); }
};

TEST_F(KeyboardTest, AShortcutRightAfterTheKeyThatEnablesItIsNotLost) {
  // The chord commands are disabled at the end position; "3" puts a note
  // there, and Shift+Down at once builds a chord on it, with no idle time
  // in between.
  Frame()->UpdateCommandUI();
  ASSERT_FALSE(Frame()->GetCommandAction(cmd::kChordNext)->isEnabled());
  QTest::keyClick(View(), Qt::Key_3);
  QTest::keyClick(View(), Qt::Key_Down, Qt::ShiftModifier);
  ASSERT_EQ(Finger().GetCount(), 2);
  EXPECT_EQ(Finger().GetObjectAt(1)->GetChordCount(), 2);
  EXPECT_EQ(View()->m_nChordIndex, 1);
  // And the other way round: a key that disables a command disables its key.
  QTest::keyClick(View(), Qt::Key_Right);
  QTest::keyClick(View(), Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(Finger().GetObjectAt(1)->GetChordCount(), 2);
}

TEST_F(KeyboardTest, TheScoreHasTheKeyboardAgainAfterEveryDialog) {
  struct Case {
    const char* what;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"About box", [this] { Frame()->ExecuteCommand(cmd::kAppAbout); }},
      {"options sheet", [this] { Frame()->ExecuteCommand(cmd::kToolsOptions); }},
      {"player-file dialog", [this] { Frame()->ExecuteCommand(cmd::kToolsCreateOrviFile); }},
      {"play all", [this] { Frame()->ExecuteCommand(cmd::kPlayAll); }},
      {"play member", [this] { Frame()->ExecuteCommand(cmd::kPlayMember); }},
      {"play finger", [this] { Frame()->ExecuteCommand(cmd::kPlayFinger); }},
      {"print dialog", [this] { Frame()->ExecuteCommand(cmd::kFilePrint); }},
      {"print preview", [this] { Frame()->ExecuteCommand(cmd::kFilePrintPreview); }},
      {"message box",
       [] {
         partiva::MessageHandler previous = partiva::SetMessageHandler(nullptr);
         InstallMessageBoxHandler();
         partiva::ShowMessage("テスト");
         partiva::SetMessageHandler(std::move(previous));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.shown.clear();
    Frame()->GetMdiArea()->setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(View()->hasFocus());
    c.run();
    QApplication::processEvents();
    EXPECT_FALSE(dialogs.shown.empty());
    EXPECT_TRUE(View()->hasFocus());
  }
}

TEST_F(KeyboardTest, AMessageBoxOverADialogLeavesTheFocusInThatDialog) {
  // Only the outermost dialog hands the keyboard back to the score.
  int focusedDuring = -1;
  dialogs.On("100", [&](QDialog& d) {
    d.show();
    partiva::MessageHandler previous = partiva::SetMessageHandler(nullptr);
    InstallMessageBoxHandler();
    partiva::ShowMessage("テスト");
    partiva::SetMessageHandler(std::move(previous));
    QApplication::processEvents();
    focusedDuring = View()->hasFocus() ? 1 : 0;
    d.hide();
    return QDialog::Accepted;
  });
  Frame()->GetMdiArea()->setFocus();
  QApplication::processEvents();
  Frame()->ExecuteCommand(cmd::kAppAbout);
  QApplication::processEvents();
  EXPECT_EQ(focusedDuring, 0);
  EXPECT_TRUE(View()->hasFocus());
}

}  // namespace

namespace {

TEST_F(KeyboardTest, TieAndDotMarksBehaveAlike) {
  struct Step {
    const char* what;
    unsigned command;  // 0: Right
    bool tie, dot;     // marks afterwards
  };
  // A note, then dot and tie toggled on and off, then the end position,
  // where both commands are disabled and keep their last marks.
  const Step steps[] = {
      {"note", cmd::kInsertNote4, false, false}, {"dot on", cmd::kDot, false, true},
      {"tie on", cmd::kTie, true, true},          {"dot off", cmd::kDot, true, false},
      {"end position", 0, true, false},
  };
  Frame()->UpdateCommandUI();
  QAction* tie = Frame()->GetCommandAction(cmd::kTie);
  QAction* dot = Frame()->GetCommandAction(cmd::kDot);
  EXPECT_TRUE(tie->isCheckable());
  EXPECT_TRUE(dot->isCheckable());
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.command)
      Frame()->ExecuteCommand(s.command);
    else
      QTest::keyClick(View(), Qt::Key_Right);
    Frame()->UpdateCommandUI();
    EXPECT_EQ(tie->isCheckable(), dot->isCheckable());
    EXPECT_EQ(tie->isChecked(), s.tie);
    EXPECT_EQ(dot->isChecked(), s.dot);
    EXPECT_EQ(tie->isEnabled(), s.command != 0);
    EXPECT_EQ(dot->isEnabled(), s.command != 0);
  }
}

}  // namespace

// A message box that a command shows later from a timer, as the built-in
// player does when no sound output opens, also hands the keyboard back: the
// next key typed into the main window reaches the score.
TEST_F(AppTest, TheScoreHasTheKeyboardAgainAfterTheNoSoundDeviceMessage) {
  WriteText(ini, std::string(kReadyIni) + "[Playback]\nPlayer=1\nAudioDriver=no-such-driver\n");
  ASSERT_TRUE(Start());
  ASSERT_TRUE(app->UseBuiltinPlayer());
  partiva::MessageHandler previous = partiva::SetMessageHandler(nullptr);
  InstallMessageBoxHandler();
  // The box is shown and closed with its OK button, as the user would.
  bool boxShown = false;
  dialogs.On("QMessageBox", [&](QDialog& d) {
    d.show();
    QApplication::processEvents();
    boxShown = d.isActiveWindow();
    auto* box = qobject_cast<QMessageBox*>(&d);
    if (box && box->button(QMessageBox::Ok)) box->button(QMessageBox::Ok)->click();
    QApplication::processEvents();
    return d.result();
  });
  DocumentHost* host = Docs()->GetDocuments().front().get();
  auto* view = qobject_cast<COrviDTMView*>(host->GetFrame()->GetView());
  Frame()->activateWindow();
  view->setFocus();
  QApplication::processEvents();
  QTest::keyClick(Frame()->windowHandle(), Qt::Key_F7);
  for (int i = 0; i < 500 && dialogs.shown.empty(); ++i) QTest::qWait(10);
  partiva::SetMessageHandler(std::move(previous));
  ASSERT_EQ(dialogs.shown, std::vector<std::string>{"QMessageBox"});
  EXPECT_TRUE(boxShown);
  QApplication::processEvents();
  const int before = host->GetDocument()->GetMusicData(0, 0)->GetCount();
  QTest::keyClick(Frame()->windowHandle(), Qt::Key_3);
  EXPECT_EQ(host->GetDocument()->GetMusicData(0, 0)->GetCount(), before + 1);
}

namespace {

// Keys typed into whatever has the keyboard now: the open menu, else the
// main window (where the menu bar's Alt shortcuts live).
void Type(CMainFrame* frame, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  if (QWidget* popup = QApplication::activePopupWidget())
    QTest::keyClick(popup, key, modifiers);
  else if (QWidget* focus = QApplication::focusWidget())
    QTest::keyClick(focus, key, modifiers);
  else
    QTest::keyClick(frame->windowHandle(), key, modifiers);
  QApplication::processEvents();
}

TEST_F(KeyboardTest, TheScoreHasTheKeyboardAgainTheMomentTheMenuCloses) {
  struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  struct Case {
    const char* what;
    std::vector<Key> keys;
  };
  const Case cases[] = {
      {"Alt+E, Esc", {{Qt::Key_E, Qt::AltModifier}, {Qt::Key_Escape, {}}}},
      {"Alt+E, N, Esc, Esc",
       {{Qt::Key_E, Qt::AltModifier}, {Qt::Key_N, {}}, {Qt::Key_Escape, {}}, {Qt::Key_Escape, {}}}},
      {"Alt+E, Right, Esc", {{Qt::Key_E, Qt::AltModifier}, {Qt::Key_Right, {}}, {Qt::Key_Escape, {}}}},
  };
  QMenuBar* bar = Frame()->menuBar();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    View()->setFocus();
    QApplication::processEvents();
    for (const Key& k : c.keys) Type(Frame(), k.key, k.modifiers);
    for (int i = 0; i < 50 && QApplication::activePopupWidget(); ++i) QTest::qWait(10);
    ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(View()->hasFocus()) << (QApplication::focusWidget()
                                           ? QApplication::focusWidget()->metaObject()->className()
                                           : "nothing");
    EXPECT_EQ(bar->activeAction(), nullptr);
    // A digit now types a note where the caret is seen.
    const int before = Finger().GetCount();
    Type(Frame(), Qt::Key_3);
    EXPECT_EQ(Finger().GetCount(), before + 1);
  }
}

TEST_F(KeyboardTest, AMenuOpenedWithTheMouseAndClosedWithEscLeavesTheKeyboardWithTheScore) {
  QMenuBar* bar = Frame()->menuBar();
  QAction* edit = nullptr;
  for (QAction* a : bar->actions())
    if (a->text() == QStringLiteral("編集(&E)")) edit = a;
  ASSERT_NE(edit, nullptr);
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(edit).center());
  for (int i = 0; i < 50 && !QApplication::activePopupWidget(); ++i) QTest::qWait(10);
  ASSERT_NE(QApplication::activePopupWidget(), nullptr);
  Type(Frame(), Qt::Key_Escape);
  for (int i = 0; i < 50 && QApplication::activePopupWidget(); ++i) QTest::qWait(10);
  QApplication::processEvents();
  EXPECT_TRUE(View()->hasFocus());
  EXPECT_EQ(bar->activeAction(), nullptr);
}

TEST_F(KeyboardTest, WalkingFromMenuToMenuKeepsTheMenusOpen) {
  // Right closes 編集 and opens the next menu: the score must not take the
  // keyboard in between.
  Type(Frame(), Qt::Key_E, Qt::AltModifier);
  QMenu* edit = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(edit, nullptr);
  Type(Frame(), Qt::Key_Right);
  QTest::qWait(20);
  QMenu* next = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next, edit);
  EXPECT_FALSE(View()->hasFocus());
  Type(Frame(), Qt::Key_Escape);
  for (int i = 0; i < 50 && QApplication::activePopupWidget(); ++i) QTest::qWait(10);
  QApplication::processEvents();
  EXPECT_TRUE(View()->hasFocus());
}

}  // namespace
