// Menus and toolbars from the command table, routing and update rules, the
// status bar, the tools commands.
#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrl>

#include <set>

#include "AppFixture.h"
#include "CommandTable.h"
#include "StringIds.h"
#include "StringTable.h"
#include "app/ChildFrame.h"
#include "app/HelpWindow.h"

namespace {

// Gives the visible texts in order, with "-" for a separator, so one EXPECT_EQ covers both wording
// and order. Items below reads command ids instead.
std::vector<std::string> Titles(const QList<QAction*>& actions) {
  std::vector<std::string> v;
  for (QAction* a : actions) v.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  return v;
}

// The items of a menu as ids ("-" separators, ">text" submenus).
std::vector<std::string> Items(QMenu* m) {
  std::vector<std::string> v;
  for (QAction* a : m->actions()) {
    // The separator test comes first because a separator has neither a submenu nor a useful name.
    // A submenu is told by its text, a plain command by its objectName, which holds the command id
    // in decimal, such as "57600".
    if (a->isSeparator())
      v.push_back("-");
    else if (a->menu())
      v.push_back(">" + a->text().toStdString());
    else
      v.push_back(a->objectName().toStdString());
  }
  return v;
}

// The text must match in full, mnemonic included: "ﾂｰﾙ ﾊﾞｰ(&T)" is found, "ﾂｰﾙ ﾊﾞｰ" is not.
// Without a match the result is null, and Items dereferences what it is given.
QMenu* SubMenu(QMenu* m, const char* text) {
  for (QAction* a : m->actions())
    if (a->menu() && a->text() == QString::fromUtf8(text)) return a->menu();
  return nullptr;
}

class FrameTest : public AppTest {
 protected:
  // The settings file has to be in place before Start(). The tests below count on one score being
  // open afterwards: two more make three. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    WriteText(ini, kReadyIni);
    ASSERT_TRUE(Start());
  }
};

}  // namespace

TEST(CommandTable, EveryCommandAndStringIsFoundByItsIdAndNoIdIsTwice) {
  std::set<unsigned> commands;
  for (const auto& c : partiva::commands::AllCommands()) {
    // insert().second is false when the id is already in the set. EXPECT lets the loop go on, so
    // one run names every duplicate.
    EXPECT_TRUE(commands.insert(c.id).second) << "command " << c.id << " twice";
    const auto* found = partiva::commands::FindCommand(c.id);
    // ASSERT, because the next two checks dereference the pointer.
    ASSERT_NE(found, nullptr) << c.id;
    EXPECT_EQ(found->id, c.id);
    // Compares the characters, not the pointers. Together with the id check this catches a lookup
    // that lands on a neighbouring entry.
    EXPECT_STREQ(found->menuText, c.menuText);
  }
  std::set<unsigned> strings;
  for (unsigned id : partiva::AllResourceStringIds()) {
    EXPECT_TRUE(strings.insert(id).second) << "string " << id << " twice";
    EXPECT_TRUE(partiva::HasResourceString(id)) << id;
  }
  // Found whatever their place in the table.
  EXPECT_EQ(partiva::LoadResourceString(34020).rfind("楽譜を MusicXML", 0), 0u);
  EXPECT_EQ(partiva::LoadResourceString(62501), "演奏中  カウント");
}

TEST_F(FrameTest, MenuBarIs128WithoutAScoreAnd129WithOne) {
  using V = std::vector<std::string>;
  // The edit, insert and window menus are there while a score is open and missing from the shorter
  // list. The full bar is checked first because the fixture has already opened a score.
  V with = {"ﾌｧｲﾙ(&F)", "編集(&E)", "表示(&V)", "挿入(&I)", "ツール(&T)", "ｳｨﾝﾄﾞｳ(&W)", "ﾍﾙﾌﾟ(&H)"};
  V without = {"ﾌｧｲﾙ(&F)", "表示(&V)", "ツール(&T)", "ﾍﾙﾌﾟ(&H)"};
  EXPECT_EQ(Titles(Frame()->menuBar()->actions()), with);
  // Closing the last score is what switches the frame to menu 128; the title loses its score name
  // at the same time.
  Docs()->CloseAllDocuments();
  EXPECT_EQ(Frame()->GetCurrentMenuId(), 128u);
  EXPECT_EQ(Titles(Frame()->menuBar()->actions()), without);
  EXPECT_EQ(Frame()->windowTitle(), "Partiva");

  // The second argument is the zero-based position in the given bar, so the view menu is 1 in bar
  // 128 but 2 in bar 129. Items also lists hidden actions, which is why 57617 to 57619 are
  // expected here.
  QMenu* file = Frame()->GetTopMenu(128, 0);
  // The recent-file entries 2-4 are hidden while unused.
  EXPECT_EQ(Items(file), (V{"57600", "57601", ">インポート", "-", "57616", "57617", "57618", "57619", "-", "57665"}));
  EXPECT_EQ(Items(SubMenu(file, "インポート")), (V{"34100", "34101", "34102"}));
  QMenu* view = Frame()->GetTopMenu(128, 1);
  EXPECT_EQ(Items(view), (V{">ﾂｰﾙ ﾊﾞｰ(&T)", "59393"}));
  EXPECT_EQ(Items(SubMenu(view, "ﾂｰﾙ ﾊﾞｰ(&T)")), (V{"59392", "32840"}));
  EXPECT_EQ(Items(Frame()->GetTopMenu(128, 2)), (V{"32832", "32833", "-", "32815"}));
  EXPECT_EQ(Items(Frame()->GetTopMenu(128, 3)), (V{"57664"}));
}

TEST_F(FrameTest, DocumentMenusListTheDesignedItemsInOrder) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Items(Frame()->GetTopMenu(129, 0)),
            (V{"57600", "57601", ">インポート", "57602", "57603", "57604", "-", "57607", "57609", "34120", "-", "57616",
               "57617", "57618", "57619", "-", "57665"}));
  EXPECT_EQ(Items(SubMenu(Frame()->GetTopMenu(129, 0), "インポート")), (V{"34100", "34101", "34102"}));
  QMenu* edit = Frame()->GetTopMenu(129, 1);
  EXPECT_EQ(Items(edit), (V{"57643", "34000", "-", "57635", "57634", "57637", "57632", "-", "33000", "-", ">和音(&W)", "-",
                            ">メンバー 選択(&M)", ">フィンガー 選択(&F)", ">マウス動作(&L)", "-", "33094", "33085",
                            ">音符／休符(&N)", "-", ">テスト演奏(&T)"}));
  // The order is compared as it stands and is not numeric: 33052 comes before 33051.
  EXPECT_EQ(Items(SubMenu(edit, "メンバー 選択(&M)")),
            (V{"33032", "33040", "33041", "33042", "33043", "33044", "33045", "33046", "33047", "33048", "33049",
               "33050", "33052", "33051", "33053", "-", "33110"}));
  EXPECT_EQ(Items(SubMenu(edit, "音符／休符(&N)")),
            (V{"33059", "-", "33099", "33100", "33101", "33115", "33116", "33102", "-", "33109", "33114"}));
  QMenu* insert = Frame()->GetTopMenu(129, 3);
  EXPECT_EQ(Items(SubMenu(insert, "休符挿入(&R)")), (V{"33066", "33070", "33071", "33072", "33073", "33074", "33075"}));
  EXPECT_EQ(Items(SubMenu(insert, "連符挿入")), (V{"33091", "33092", "33093", "-", "33096", "33097", "33098"}));
  EXPECT_EQ(Items(Frame()->GetTopMenu(129, 4)), (V{"32774", "34010", "34011", "34020", "-", "32832", "32833", "-", "32815"}));
  EXPECT_EQ(Items(SubMenu(edit, "テスト演奏(&T)")),
            (V{"32800", "33086", "33087", "-", "34012", "34013", "34014", "34144", "-", "34015", "-", "34143", "34141",
               "34142", "34140"}));
  EXPECT_EQ(Frame()->GetCommandAction(34010)->text(), "MIDIファイル書き出し...");
  EXPECT_EQ(Frame()->GetCommandAction(34011)->text(), "オーディオ書き出し...");
  EXPECT_EQ(Items(Frame()->GetTopMenu(129, 6)), (V{"32816", "-", "57664"}));
  // In a Qt menu the part after the tab is drawn in the shortcut column. It is plain text; the
  // working keys are checked in the accelerator test.
  EXPECT_EQ(Frame()->GetCommandAction(33066)->text(), "全休符(&A)\tShift+1");
  EXPECT_EQ(Frame()->GetCommandAction(33053)->statusTip(), "メンバー O の譜面を表示");
}

TEST_F(FrameTest, CommandsWithoutAHandlerAreDisabledAlsoFromTheirKeys) {
  // 57643 has both a menu item and the key Ctrl+Z, which shows that neither makes a command
  // available without a handler. ExecuteCommand must refuse as well, since a caller can reach it
  // without going through an action.
  for (unsigned id : {57643u, 33017u, 33075u, 33058u, 33083u, 57666u, 12345u}) {
    EXPECT_FALSE(Frame()->GetCommandState(id).enabled) << id;
    EXPECT_FALSE(Frame()->ExecuteCommand(id)) << id;
  }
  // GetCommandState above computes the state on request, while the actions take it over in this
  // call. The isEnabled() checks have to come after it.
  Frame()->UpdateCommandUI();
  EXPECT_FALSE(Frame()->GetCommandAction(57643)->isEnabled());
  // The counter-check: a frame that simply disabled everything would pass the loop above but fail
  // here.
  EXPECT_TRUE(Frame()->GetCommandAction(57600)->isEnabled());
  EXPECT_TRUE(Frame()->GetCommandAction(32815)->isEnabled());
  // The recent-file placeholder is grayed while the list is empty.
  EXPECT_FALSE(Frame()->GetCommandAction(57616)->isEnabled());
  EXPECT_EQ(Frame()->GetCommandAction(57616)->text(), "最近使ったﾌｧｲﾙ");
}

TEST_F(FrameTest, AcceleratorsAreShortcutsOfTheCommandActions) {
  // Portable text gives the same key names in every locale. The list keeps the order of the
  // shortcuts, and the first one is the primary key that Qt shows.
  auto keys = [&](unsigned id) {
    std::vector<std::string> v;
    for (const QKeySequence& k : Frame()->GetCommandAction(id)->shortcuts())
      v.push_back(k.toString(QKeySequence::PortableText).toStdString());
    return v;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(keys(33012), (V{"1", "Ctrl+1"}));
  EXPECT_EQ(keys(33066), (V{"Shift+1", "Ctrl+Shift+1"}));
  EXPECT_EQ(keys(33074), (V{"Shift+6", "Ctrl+Shift+6"}));
  // Qt has separate key codes for the main Return key and the keypad's Enter, so both must be
  // bound.
  EXPECT_EQ(keys(33059), (V{"Return", "Enter"}));
  EXPECT_EQ(keys(33000), (V{"Space"}));
  EXPECT_EQ(keys(33108), (V{"Shift+Del"}));
  EXPECT_EQ(keys(57666), (V{"F1"}));
  // A command without a key still has an action; its shortcut list is just empty.
  EXPECT_TRUE(keys(33017).empty());
  EXPECT_EQ(keys(57643), (V{"Ctrl+Z"}));
  EXPECT_EQ(keys(34000), (V{"Ctrl+Y", "Ctrl+Shift+Z"}));
  EXPECT_EQ(Frame()->GetCommandAction(33103)->shortcutContext(), Qt::WindowShortcut);
}

TEST_F(FrameTest, ToolbarsHoldTheirButtonsInOrderWithTipsAndImages) {
  // The button order is checked against the layout table itself, so a change there needs no edit
  // here. Names and titles are spelled out and do need one.
  const auto& layouts = partiva::commands::GetToolbarLayouts();
  ASSERT_EQ(layouts.size(), 3u);
  const char* names[] = {"59425", "59426", "59427"};
  const char* titles[] = {"標準 ツールバー", "編集 ツールバー", "選択 ツールバー"};
  for (int i = 0; i < 3; ++i) {
    QToolBar* tb = Frame()->GetToolBar(i);
    EXPECT_EQ(tb->objectName(), names[i]);
    EXPECT_EQ(tb->windowTitle().toStdString(), titles[i]);
    EXPECT_EQ(tb->iconSize(), QSize(16, 15));
    EXPECT_EQ(Frame()->toolBarArea(tb), Qt::TopToolBarArea);
    std::vector<unsigned> ids;
    for (QAction* a : tb->actions()) {
      // The layouts write a separator as id 0, so it is mapped to the same value before the
      // comparison.
      ids.push_back(a->isSeparator() ? 0 : a->objectName().toUInt());
      if (!a->isSeparator()) {
        EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
      }
    }
    EXPECT_EQ(ids, layouts[static_cast<size_t>(i)].buttons);
  }
  EXPECT_EQ(Frame()->GetCommandAction(33062)->toolTip(), "前の和音(Shift + ↑)");
  EXPECT_EQ(Frame()->GetCommandAction(33036)->statusTip(), "カーソルを移動したり、譜面の１部分を選択します");
  EXPECT_EQ(Frame()->GetCommandAction(33108)->toolTip(), "和音削除");
  QList<QAction*> std0 = Frame()->GetToolBar(0)->actions();
  EXPECT_EQ(std0.front()->objectName(), "57600");
}

TEST_F(FrameTest, ToolbarAndStatusBarTogglesCarryCheckMarks) {
  // Brings the check marks up to date first; without it isChecked() could show an earlier state.
  Frame()->UpdateCommandUI();
  QAction* edit = Frame()->GetCommandAction(32840);
  EXPECT_TRUE(edit->isCheckable());
  EXPECT_TRUE(edit->isChecked());
  edit->trigger();
  // Applied after the command, as designed.
  EXPECT_FALSE(Frame()->GetToolBar(1)->isHidden());
  // The toggle waits in the event queue: the bar is still shown right after trigger() and goes
  // away once the events are processed.
  QCoreApplication::processEvents();
  // isHidden() tells whether the widget itself was hidden, whatever the state of its parent
  // window, which isVisible() would mix in.
  EXPECT_TRUE(Frame()->GetToolBar(1)->isHidden());
  Frame()->UpdateCommandUI();
  EXPECT_FALSE(edit->isChecked());
  EXPECT_TRUE(Frame()->ExecuteCommand(33084));
  QCoreApplication::processEvents();
  EXPECT_TRUE(Frame()->GetToolBar(2)->isHidden());
  // Unlike the toolbars, the status bar switches at once, so no events are processed before the
  // check.
  EXPECT_TRUE(Frame()->ExecuteCommand(59393));
  EXPECT_TRUE(Frame()->statusBar()->isHidden());
  EXPECT_FALSE(Frame()->GetCommandState(59393).checked);
  Frame()->ExecuteCommand(59393);
  EXPECT_TRUE(Frame()->GetCommandState(59393).checked);
}

TEST_F(FrameTest, StatusBarShowsIdleTextPromptsAndTheIcon) {
  const QString idle = QString::fromStdString(partiva::LoadResourceString(partiva::str::kIdleStatus));
  EXPECT_EQ(idle, "入力待機 [ Partiva Version 2.1 ]");
  EXPECT_EQ(Frame()->GetStatusPaneText(0), idle);
  auto* icon = Frame()->findChild<QLabel*>("StatusIcon");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->pixmap().size(), QSize(16, 16));
  // Qt sends this event when the pointer rests on an action. Sending it directly tests the frame's
  // reaction without moving a mouse.
  QStatusTipEvent hover(Frame()->GetCommandAction(57600)->statusTip());
  QCoreApplication::sendEvent(Frame(), &hover);
  EXPECT_EQ(Frame()->GetStatusPaneText(0), "新しい楽譜を作成します");
  // An empty tip is how Qt reports that the pointer has left the item; the idle text must come
  // back.
  QStatusTipEvent leave{QString()};
  QCoreApplication::sendEvent(Frame(), &leave);
  EXPECT_EQ(Frame()->GetStatusPaneText(0), idle);
  Frame()->SetStatusPaneText(1, "A - 0 : 1");
  EXPECT_EQ(Frame()->GetStatusPaneText(1), "A - 0 : 1");
}

TEST_F(FrameTest, StatusErrorStaysTwoSecondsAfterTheLastNotice) {
  const QString idle = QString::fromStdString(partiva::LoadResourceString(partiva::str::kIdleStatus));
  Frame()->ShowStatusError("エラー : 最初");
  EXPECT_TRUE(Frame()->IsStatusErrorTimerActive());
  // The wait lets part of the first notice's two seconds pass, so that a restarted timer can be
  // told from one that merely runs on.
  QTest::qWait(400);
  QElapsedTimer t;
  t.start();
  // Called through the meta-object, as the score view does.
  QMetaObject::invokeMethod(Frame(), "ShowStatusError", Q_ARG(QString, QStringLiteral("エラー : 二番目")));
  EXPECT_EQ(Frame()->GetStatusPaneText(0), "エラー : 二番目");
  // A timer left over from the first notice would have about 1600 ms to go. More than 1900 shows
  // that the second notice started it afresh.
  EXPECT_GT(Frame()->StatusErrorRemainingMs(), 1900);
  // 400 + 1700 = 2100 ms after the first notice, but 1700 ms after the second, so its text must
  // still be there.
  QTest::qWait(1700);
  EXPECT_EQ(Frame()->GetStatusPaneText(0), "エラー : 二番目");
  while (Frame()->IsStatusErrorTimerActive() && t.elapsed() < 4000) QTest::qWait(10);
  // Allows 10 ms below the two seconds for rounding. The loop above gives up at 4000 ms, so a
  // timer that never stops fails the upper limit instead of hanging the test.
  EXPECT_GE(t.elapsed(), 1990);
  EXPECT_LT(t.elapsed(), 2600);
  EXPECT_EQ(Frame()->GetStatusPaneText(0), idle);
}

TEST_F(FrameTest, StartOrviWithoutThePlayerShowsMessage207) {
  app->m_Orvi.orviPath = dir / "empty";
  // True means that the command was handled, not that the player started; the failure shows in the
  // message.
  EXPECT_TRUE(Frame()->ExecuteCommand(32832));
  // The / binds tighter than +, so the path is joined first and the quotes go around the whole of
  // it. "*x" is passed even with no option set.
  EXPECT_EQ(Frame()->GetLastCommandLine(), "\"" + dir / "empty/Orvi.exe" + "\" *x");
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0], partiva::LoadResourceString(partiva::str::kPlayerNotStarted));
}

TEST_F(FrameTest, StartOrviPassesTheOptionSwitches) {
  std::string orvi = MakeOrviFolder("Orvi folder");
  app->m_Orvi.orviPath = orvi;
  app->m_Orvi.optionM = app->m_Orvi.optionA = true;
  Frame()->ExecuteCommand(32832);
  // The player runs as a process of its own, so its recorded arguments have to be waited for. The
  // folder name contains a space, which also tests the quoting.
  EXPECT_EQ(WaitForLines(orvi + "/args.txt"), (std::vector<std::string>{"*a", "*m", "*x"}));
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(FrameTest, AWindowsPlayerIsStartedThroughWine) {
  std::string orvi = dir / "win";
  mkdir(orvi.c_str(), 0755);
  // The length is given because the data ends in a zero byte, where a plain C string would stop
  // after three. "MZ" is the signature of a Windows executable.
  WriteText(orvi + "/Orvi.exe", std::string("MZ\x90\x00", 4));
  WriteRecordingProgram(dir / "fake wine", dir / "wine.txt");
  app->m_Orvi.orviPath = orvi;
  // The command is quoted because the program name contains a space; unquoted it could be split in
  // two.
  app->m_strWineCommand = "\"" + dir / "fake wine" + "\"";
  Frame()->ExecuteCommand(32832);
  // Wine receives the player's full path as its first argument, then the player's own switches.
  EXPECT_EQ(WaitForLines(dir / "wine.txt"), (std::vector<std::string>{orvi + "/Orvi.exe", "*x"}));
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(FrameTest, StartEditorQuotesItsPathAndReportsFailure) {
  std::string folder = dir / "My Editor";
  mkdir(folder.c_str(), 0755);
  WriteRecordingProgram(folder + "/edit", dir / "editor.txt");
  app->m_strEditorPath = folder + "/edit";
  Frame()->ExecuteCommand(32833);
  EXPECT_EQ(Frame()->GetLastCommandLine(), "\"" + folder + "/edit\"");
  EXPECT_TRUE(WaitForLines(dir / "editor.txt").empty());
  // The editor gets no arguments, so its record is empty. That the file exists tells a run without
  // arguments from no run at all.
  EXPECT_TRUE(FileExists(dir / "editor.txt"));
  EXPECT_TRUE(log.messages.empty());
  app->m_strEditorPath = dir / "no editor here";
  Frame()->ExecuteCommand(32833);
  ASSERT_EQ(log.messages.size(), 1u);
  // Message 208, then the program that was tried.
  EXPECT_EQ(log.messages[0], partiva::LoadResourceString(partiva::str::kEditorNotStarted) + "\n起動しようとしたプログラム : \"" + dir / "no editor here" + "\"");
}

TEST_F(FrameTest, EveryScoreWindowIsMaximisedAndListedInTheWindowMenu) {
  for (int i = 0; i < 2; ++i) {
    app->OnFileNew();
    ASSERT_TRUE(Frame()->MDIGetActive());
    EXPECT_TRUE(Frame()->MDIGetActive()->isMaximized());
  }
  auto frames = Frame()->GetChildFrames();
  // Three frames: the one opened by the fixture and the two made above. ASSERT protects the
  // indexing that follows.
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(Frame()->MDIGetActive(), frames[2]);
  // "[*]" is Qt's placeholder for the modified mark. windowTitle() returns it unreplaced, so it is
  // taken out before comparing.
  EXPECT_EQ(Frame()->windowTitle().remove("[*]"), "Partiva - [楽譜3]");
  Frame()->UpdateCommandUI();
  QAction* first = Frame()->GetCommandAction(65280);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->text(), "&1 楽譜1");
  // Window entries count up from 65280, so three windows use 65280 to 65282 and the fourth entry
  // stays hidden.
  EXPECT_FALSE(Frame()->GetCommandAction(65283)->isVisible());
  EXPECT_TRUE(Frame()->GetCommandState(65282).checked);
  Frame()->ExecuteCommand(65280);
  EXPECT_EQ(Frame()->MDIGetActive(), frames[0]);
  EXPECT_TRUE(frames[0]->isMaximized());
  Frame()->ExecuteCommand(57651);  // tile; the next activation maximises again
  Frame()->ExecuteCommand(65281);
  EXPECT_TRUE(frames[1]->isMaximized());
  Docs()->CloseAllDocuments();
  // Objects released with deleteLater() wait for a deferred-delete event, which is delivered here
  // by hand so that the closed windows are really gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Frame()->windowTitle().remove("[*]"), "Partiva");
}

TEST_F(FrameTest, FilesDroppedOnTheWindowOpenAsScores) {
  std::string a = MakeScoreFile("a.ptv");
  std::string b = MakeScoreFile("b.ptv");
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(a)), QUrl::fromLocalFile(QString::fromStdString(b))});
  QPoint at = Frame()->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Frame(), &enter);
  // Qt delivers a drop only after the drag was accepted, so the enter event is checked before the
  // drop is sent.
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Frame(), &drop);
  // The fixture's score has index 0; the dropped files follow at 1 and 2 in the order of the URL
  // list.
  ASSERT_EQ(Docs()->GetDocumentCount(), 3u);
  EXPECT_EQ(Docs()->GetDocuments()[1]->GetTitle(), "a.ptv");
  EXPECT_EQ(Docs()->GetDocuments()[2]->GetTitle(), "b.ptv");
}

TEST_F(FrameTest, HelpOpensTheIndexPageOrSaysWhichFileItTried) {
  // The help folder has not been copied yet, so this first call takes the failure path. The
  // command still counts as handled.
  EXPECT_TRUE(Frame()->ExecuteCommand(32816));
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_NE(log.messages[0].find(dir / "help/index.html"), std::string::npos);
  // rfind with position 0 can match only at the start, so this checks the beginning of the message
  // and leaves the path after it open.
  EXPECT_EQ(log.messages[0].rfind("ヘルプファイルを開けませんでした\r\n(", 0), 0u);
  // The single quotes keep paths with spaces whole in the shell. As the target does not exist yet,
  // cp makes it the copy itself rather than putting the source folder inside it.
  std::string cmd = std::string("cp -r '") + PARTIVA_HELP_SOURCE + "' '" + dir / "help" + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  Frame()->ExecuteCommand(32816);
  // In the program's own help window, not through the desktop.
  EXPECT_TRUE(urls.urls.empty());
  CHelpWindow* help = CHelpWindow::Find(Frame());
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->GetBrowser()->source(), QUrl::fromLocalFile(QString::fromStdString(dir / "help/index.html")));
  EXPECT_EQ(help->windowTitle(), "Partiva ヘルプ");
  // Still the one message from the failed first call; opening the help added none.
  EXPECT_EQ(log.messages.size(), 1u);
  // Again: the same window, back at the index.
  help->GetBrowser()->setSource(QUrl::fromLocalFile(QString::fromStdString(dir / "help/html/edit/keys.htm")));
  Frame()->ExecuteCommand(32816);
  // Counting the children shows that the second call reused the window instead of adding another.
  EXPECT_EQ(Frame()->findChildren<CHelpWindow*>().size(), 1);
  EXPECT_EQ(help->GetBrowser()->source(), QUrl::fromLocalFile(QString::fromStdString(dir / "help/index.html")));
}
