// Start-up order, settings, first run, logo, command line and exit.
#include <QCheckBox>
#include <QDialog>
#include <QSlider>
#include <QTabWidget>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>

#include <climits>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include "AppFixture.h"
#include "StringTable.h"
#include "app/BarState.h"
#include "app/ChildFrame.h"
#include "app/SplashDlg.h"
#include "platform/FileIO.h"
#include "platform/Profile.h"
#include "view/ViewSettings.h"

namespace {

// Reads the file afresh, so a test sees what is on disk and not what the program holds in memory.
partiva::Profile ReadIni(const std::string& path) {
  partiva::Profile p(path);
  p.Load();
  return p;
}

// The settings an exit must write even when the file did not exist before. "Beta Warning" is left
// out because its value depends on how the first run ended, so the tests check it by itself.
const std::vector<std::pair<std::string, std::string>> kEveryKey = {
    {"ALL", "NotShowLogo"},     {"ALL", "EditorPath"},        {"Orvi", "OrviPath"},
    {"Orvi", "Option_A"},       {"Orvi", "Option_F"},         {"Orvi", "Option_I"},
    {"Orvi", "Option_M"},       {"Orvi", "Option_S"},         {"Orvi", "Option_X"},
    {"Music Editor", "AutoMeasureCheck"}, {"Music Editor", "MeasureNumber"}, {"Music Editor", "WheelSpeed"}};

}  // namespace

// Walks through a first start with no settings file: the handlers registered for the two dialogs
// act as the user, and the settings file is read back after the exit.
TEST_F(AppTest, FirstStartAsksForThePlayerThenShowsTheLogoAndANewScore) {
  std::string orvi = MakeOrviFolder();
  chooser.answers = {orvi};
  bool okEnabledBefore = true;
  dialogs.On("267", [&](QDialog& d) {
    // The OK button has to stay disabled until a player folder is chosen. Its state is kept in a
    // variable and checked after the start.
    okEnabledBefore = Child<QPushButton>(d, "1")->isEnabled();
    // This button asks for a folder and gets the one queued in `chooser.answers`.
    Click(d, "1268");
    EXPECT_TRUE(Child<QPushButton>(d, "1")->isEnabled());
    return int(QDialog::Accepted);
  });
  std::string splashText;
  dialogs.On("224", [&](QDialog& d) {
    // The cast relies on dialog "224" being a CSplashDlg, as findable dialogs arrive here only as
    // QDialog.
    splashText = static_cast<CSplashDlg&>(d).GetVersionText().toStdString();
    // "Beta Warning" is on disk before the logo shows.
    EXPECT_EQ(ReadIni(ini).GetInt("Partiva", "Beta Warning", 0), 1);
    return int(QDialog::Accepted);
  });
  ASSERT_TRUE(Start());
  EXPECT_FALSE(okEnabledBefore);
  // The list is compared whole, so it checks the order of the two dialogs and that no other
  // appeared.
  EXPECT_EQ(dialogs.shown, (std::vector<std::string>{"267", "224"}));
  EXPECT_EQ(splashText, "Version 2.1 - Build 2752");
  ASSERT_EQ(Docs()->GetDocumentCount(), 1u);
  EXPECT_EQ(Docs()->GetDocuments()[0]->GetTitle(), "楽譜1");
  EXPECT_TRUE(Frame()->isVisible());
  EXPECT_EQ(Frame()->GetCurrentMenuId(), 129u);
  EXPECT_EQ(app->m_Orvi.orviPath, orvi);
  EXPECT_EQ(Exit(), 0);

  partiva::Profile p = ReadIni(ini);
  for (const auto& [section, key] : kEveryKey) EXPECT_TRUE(p.HasKey(section, key)) << section << "/" << key;
  EXPECT_EQ(p.GetInt("Partiva", "Beta Warning", 0), 1);
  EXPECT_EQ(p.GetString("Orvi", "OrviPath"), orvi);
  // Nobody set these two, so the values on disk are the defaults: Option_X on and a wheel speed of
  // 3.
  EXPECT_EQ(p.GetInt("Orvi", "Option_X", 0), 1);
  EXPECT_EQ(p.GetInt("Music Editor", "WheelSpeed", 0), 3);
  EXPECT_TRUE(p.HasKey("Window Position", "PosData"));
  EXPECT_TRUE(p.HasKey("ToolBar Position Information", "State"));
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(AppTest, FirstRunIsShownUntilItEndsWithSetupComplete) {
  // "終了": the program ends, all settings are still written, no window.
  dialogs.On("267", [](QDialog&) { return int(QDialog::Rejected); });
  EXPECT_FALSE(Start());
  // After a start that was broken off there may be no frame at all, so the pointer is tested
  // first.
  EXPECT_FALSE(Frame() && Frame()->isVisible());
  EXPECT_EQ(Exit(), 0);
  partiva::Profile p = ReadIni(ini);
  for (const auto& [section, key] : kEveryKey) EXPECT_TRUE(p.HasKey(section, key)) << key;
  EXPECT_EQ(p.GetInt("Partiva", "Beta Warning", 0), 0);
  // The window was never shown, so there is no placement worth saving.
  EXPECT_FALSE(p.HasKey("Window Position", "PosData"));
  // Next start: asked again.
  dialogs.shown.clear();
  // The "267" handler from above is still registered and rejects again. What brings the question
  // back is that "Beta Warning" was not set.
  EXPECT_FALSE(Start());
  EXPECT_EQ(dialogs.shown, std::vector<std::string>{"267"});
}

// `dialogs.shown` is not cleared between the two starts. The second comparison works because the
// first start must leave the list empty.
TEST_F(AppTest, NotShowLogoSkipsTheLogo) {
  WriteText(ini, "[Partiva]\nBeta Warning=1\n[ALL]\nNotShowLogo=1\n");
  ASSERT_TRUE(Start());
  EXPECT_TRUE(dialogs.shown.empty());
  Exit();
  WriteText(ini, "[Partiva]\nBeta Warning=1\n[ALL]\nNotShowLogo=0\n");
  dialogs.On("224", [](QDialog&) { return int(QDialog::Accepted); });
  ASSERT_TRUE(Start());
  EXPECT_EQ(dialogs.shown, std::vector<std::string>{"224"});
}

// The options, the wheel speed and the paths differ from the defaults, so a key that was not read
// shows up as a wrong value in the program, and one that was not written shows up in the file.
TEST_F(AppTest, EverySettingSurvivesARoundTrip) {
  std::string text =
      "[Partiva]\nBeta Warning=1\n"
      "[ALL]\nNotShowLogo=1\nEditorPath=/opt/My Editor/edit\n"
      "[Orvi]\nOrviPath=/opt/orvi folder\nOption_A=1\nOption_F=1\nOption_I=1\nOption_M=1\nOption_S=1\nOption_X=0\n"
      "WineCommand=wine64\n"
      "[Music Editor]\nAutoMeasureCheck=0\nMeasureNumber=0\nWheelSpeed=5\n"
      "[Recent File List]\nFile1=/a/one.ptv\nFile2=/a/two.ptv\n";
  WriteText(ini, text);
  ASSERT_TRUE(Start());
  EXPECT_EQ(app->m_bNotShowLogo, 1);
  EXPECT_EQ(app->m_strEditorPath, "/opt/My Editor/edit");
  EXPECT_EQ(app->m_Orvi.orviPath, "/opt/orvi folder");
  EXPECT_TRUE(app->m_Orvi.optionA && app->m_Orvi.optionF && app->m_Orvi.optionI && app->m_Orvi.optionM &&
              app->m_Orvi.optionS);
  EXPECT_FALSE(app->m_Orvi.optionX);
  EXPECT_EQ(app->m_strWineCommand, "wine64");
  EXPECT_EQ(app->m_bAutoMeasureCheck, 0);
  EXPECT_EQ(app->m_bMeasureNumber, 0);
  EXPECT_EQ(app->m_nWheelSpeed, 5);
  ASSERT_EQ(app->GetRecentFileList().GetCount(), 2u);
  // The list counts from 0 while the keys count from 1, so File2 is entry 1.
  EXPECT_EQ(app->GetRecentFileList().GetAt(1), "/a/two.ptv");
  Exit();
  partiva::Profile p = ReadIni(ini);
  EXPECT_EQ(p.GetString("ALL", "EditorPath"), "/opt/My Editor/edit");
  EXPECT_EQ(p.GetString("Orvi", "OrviPath"), "/opt/orvi folder");
  // The fallback given to GetInt is the opposite of the value expected, here 0 for an expected 1
  // and below 1 for an expected 0. A key missing from the file therefore fails the check too.
  for (const char* k : {"Option_A", "Option_F", "Option_I", "Option_M", "Option_S"}) EXPECT_EQ(p.GetInt("Orvi", k, 0), 1) << k;
  EXPECT_EQ(p.GetInt("Orvi", "Option_X", 1), 0);
  EXPECT_EQ(p.GetInt("Music Editor", "AutoMeasureCheck", 1), 0);
  EXPECT_EQ(p.GetInt("Music Editor", "MeasureNumber", 1), 0);
  EXPECT_EQ(p.GetInt("Music Editor", "WheelSpeed", 0), 5);
  EXPECT_EQ(p.GetString("Recent File List", "File1"), "/a/one.ptv");
  EXPECT_EQ(p.GetString("Recent File List", "File2"), "/a/two.ptv");
}

// A number outside 1 to 5 is pulled to the nearer end, while text that is no number gives the
// default 3. So "99" becomes 5, "-3" becomes 1 and "abc" becomes 3.
TEST_F(AppTest, AbsurdOrCorruptSettingsGiveDefaultsAndClamps) {
  struct Case {
    const char* speed;
    int expected;
  } cases[] = {{"99", 5}, {"0", 1}, {"-3", 1}, {"abc", 3}, {"", 3}, {"4", 4}};
  for (const Case& c : cases) {
    WriteText(ini, std::string(kReadyIni) + "[Music Editor]\nWheelSpeed=" + c.speed + "\nMeasureNumber=7\n");
    ASSERT_TRUE(Start());
    EXPECT_EQ(app->m_nWheelSpeed, c.expected) << c.speed;
    // A switch counts as on for a value other than 0 and is stored as 1, so the 7 from the file
    // must not survive.
    EXPECT_EQ(app->m_bMeasureNumber, 1);
    Exit();
  }
  // Binary junk: defaults, and the first run is asked for again.
  std::string junk;
  // The junk is the same in every run. As 197 is odd, each stretch of 256 steps goes through every
  // byte value once, zero and line breaks included, and 4096 bytes hold 16 such stretches.
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 197 + 3) % 256);
  WriteText(ini, junk);
  dialogs.On("267", [](QDialog&) { return int(QDialog::Rejected); });
  EXPECT_FALSE(Start());
  EXPECT_EQ(app->m_nWheelSpeed, 3);
  EXPECT_TRUE(app->m_Orvi.optionX);
  EXPECT_EQ(dialogs.shown, std::vector<std::string>{"267"});
}

TEST_F(AppTest, PlacementIsRestoredAndABadOneIsIgnored) {
  WriteText(ini, kReadyIni);
  ASSERT_TRUE(Start());
  // A placement the window would not pick by itself, so finding it again after the restart means
  // it was restored.
  Frame()->setGeometry(40, 50, 600, 400);
  QRect before = Frame()->geometry();
  Exit();
  ASSERT_TRUE(Start());
  EXPECT_EQ(Frame()->geometry(), before);
  WindowPlacementRecord rec = Frame()->GetWindowPlacement();
  EXPECT_EQ(rec.length, 44);
  EXPECT_EQ(rec.showCmd, 1);
  EXPECT_EQ(rec.left, before.x());
  // `right` is the edge just past the window: 40 + 600 = 640. QRect::right() would give 639, one
  // less.
  EXPECT_EQ(rec.right, before.x() + before.width());
  Exit();

  // One byte changed: the checksum no longer matches, the record is ignored.
  partiva::Profile p = ReadIni(ini);
  std::string value = p.GetString("Window Position", "PosData");
  // The new character always differs from the old one and is still a digit, and the length stays
  // the same. Only the checksum can tell that the record was changed.
  value[16] = value[16] == '0' ? '1' : '0';
  p.WriteString("Window Position", "PosData", value);
  p.Save();
  ASSERT_TRUE(Start());
  EXPECT_NE(Frame()->geometry(), before);
  Exit();
}

// The stored window runs from -30000 to 60000, so it is far wider than a screen as well as outside
// it. Moving it is not enough: it has to be made smaller too.
TEST_F(AppTest, APlacementOffEveryScreenComesBackOntoOne) {
  WindowPlacementRecord rec;
  rec.left = -30000;
  rec.top = 40000;
  rec.right = rec.left + 90000;
  rec.bottom = rec.top + 500;
  partiva::Profile p(ini);
  // Parse takes the ready settings from memory, WriteStruct adds the placement in the form the
  // program reads, and Save writes both to the file before the start.
  p.Parse(kReadyIni);
  p.WriteStruct("Window Position", "PosData", &rec, sizeof rec);
  p.Save();
  ASSERT_TRUE(Start());
  // The screen is asked for after the start, since it is the one the window finally landed on that
  // counts.
  QRect screen = Frame()->screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(Frame()->geometry())) << Frame()->geometry().x() << "," << Frame()->geometry().y();
}

TEST_F(AppTest, HiddenToolbarStaysHiddenAfterARestart) {
  WriteText(ini, kReadyIni);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Frame()->ExecuteCommand(32840));
  QCoreApplication::processEvents();
  // isHidden tells whether this toolbar itself was hidden, whereas isVisible would also be false
  // when only the window around it is not shown.
  EXPECT_TRUE(Frame()->GetToolBar(1)->isHidden());
  Exit();
  ASSERT_TRUE(Start());
  EXPECT_TRUE(Frame()->GetToolBar(1)->isHidden());
  EXPECT_FALSE(Frame()->GetToolBar(0)->isHidden());
  // The menu state has to agree with the toolbars after a restart: 32840 goes with toolbar 1,
  // which is hidden, and 59392 with toolbar 0, which is not.
  EXPECT_FALSE(Frame()->GetCommandState(32840).checked);
  EXPECT_TRUE(Frame()->GetCommandState(59392).checked);
}

TEST_F(AppTest, CommandLineOpensTheFileNamed) {
  WriteText(ini, kReadyIni);
  std::string score = MakeScoreFile("tune.ptv");
  ASSERT_TRUE(Start({"--unknown-switch", "/dde", QString::fromStdString(score)}));
  // One document means that the two switches were skipped without a message box's help and that no
  // empty score was opened beside the named file.
  ASSERT_EQ(Docs()->GetDocumentCount(), 1u);
  EXPECT_EQ(Docs()->GetDocuments()[0]->GetTitle(), "tune.ptv");
  EXPECT_EQ(app->GetRecentFileList().GetAt(0), score);
}

// Here the missing file is the only one named, so no score is left to show and the start fails.
// With other files on the command line the start goes on.
TEST_F(AppTest, AFileThatDoesNotOpenEndsStartUpAndKeepsTheSavedPlacement) {
  WindowPlacementRecord rec;
  rec.left = 10;
  rec.top = 20;
  rec.right = 510;
  rec.bottom = 420;
  partiva::Profile p(ini);
  p.Parse(kReadyIni);
  p.WriteStruct("Window Position", "PosData", &rec, sizeof rec);
  p.Save();
  // The stored text is kept as it stands in the file, so the last check compares it character by
  // character.
  std::string saved = ReadIni(ini).GetString("Window Position", "PosData");
  EXPECT_FALSE(Start({QString::fromStdString(dir / "missing.ptv")}));
  // The frame does exist at this point and was only never shown. Its own geometry must therefore
  // not replace the saved one at exit.
  EXPECT_FALSE(Frame()->isVisible());
  EXPECT_EQ(Docs()->GetDocumentCount(), 0u);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_NE(log.messages[0].find("missing.ptv"), std::string::npos);
  Exit();
  EXPECT_EQ(ReadIni(ini).GetString("Window Position", "PosData"), saved);
}

TEST_F(AppTest, AFailedSettingsWriteIsReported) {
  WriteText(dir / "afile", "x");
  // The folder part of this path is an ordinary file, so the settings file cannot be created
  // there, not even by root. Taking away permissions would not stop root.
  ScopedEnv bad("PARTIVA_INI", dir / "afile/OrviDTM.ini");
  dialogs.On("267", [](QDialog&) { return int(QDialog::Rejected); });
  EXPECT_FALSE(Start());
  // The exit code carries the failure as well, so a caller can notice it without the message.
  EXPECT_EQ(Exit(), 1);
  // Only the last message is looked at, since the start may have reported something of its own
  // before.
  ASSERT_FALSE(log.messages.empty());
  EXPECT_NE(log.messages.back().find("設定ファイルに書き込めませんでした"), std::string::npos);
  EXPECT_NE(log.messages.back().find("afile/OrviDTM.ini"), std::string::npos);
}

// Checks the order of precedence from the bottom up: beside the program if its folder exists, then
// XDG_CONFIG_HOME, then .config under HOME, and PARTIVA_INI ahead of them all. A ScopedEnv given
// nullptr unsets its variable. Two variables are set twice here, and they come back correctly
// because the objects are destroyed in reverse order.
TEST(IniLocationTest, BesideTheProgramElseTheUsersConfigFolder) {
  TempFolder dir;
  ScopedEnv noIni("PARTIVA_INI", nullptr);
  ScopedEnv xdg("XDG_CONFIG_HOME", dir / "config");
  EXPECT_EQ(COrviDTMApp::ResolveIniPath(dir.path()), dir / "OrviDTM.ini");
  EXPECT_EQ(COrviDTMApp::ResolveIniPath(dir / "no/such/folder"), dir / "config/partiva/OrviDTM.ini");
  ScopedEnv home("HOME", dir / "home");
  ScopedEnv noXdg("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(COrviDTMApp::ResolveIniPath(dir / "no/such/folder"), dir / "home/.config/partiva/OrviDTM.ini");
  ScopedEnv named("PARTIVA_INI", dir / "other.ini");
  // The program's folder is usable here, as in the first check, and the named file still wins.
  EXPECT_EQ(COrviDTMApp::ResolveIniPath(dir.path()), dir / "other.ini");
}

// The switches come in the fixed order a, f, i, m, s, x, whichever of them are on. Both paths are
// quoted because they may hold spaces.
TEST_F(AppTest, OrviCommandLineFollowsTheOptionOrder) {
  WriteText(ini, kReadyIni);
  ASSERT_TRUE(Start());
  app->m_Orvi.orviPath = "/opt/Orvi";
  // With no file name the argument is left out altogether, not passed as an empty pair of quotes.
  // Of the switches only Option_X is on by default.
  EXPECT_EQ(app->GetOrviCommandLine(""), "\"/opt/Orvi/Orvi.exe\" *x");
  EXPECT_EQ(app->GetOrviCommandLine("/tmp/a b.mus"), "\"/opt/Orvi/Orvi.exe\" \"/tmp/a b.mus\" *x");
  app->m_Orvi.optionA = app->m_Orvi.optionF = app->m_Orvi.optionI = app->m_Orvi.optionM = app->m_Orvi.optionS = true;
  EXPECT_EQ(app->GetOrviCommandLine("/tmp/x.mus"), "\"/opt/Orvi/Orvi.exe\" \"/tmp/x.mus\" *a *f *i *m *s *x");
  app->m_Orvi.optionX = false;
  app->m_Orvi.optionA = app->m_Orvi.optionI = app->m_Orvi.optionS = false;
  EXPECT_EQ(app->GetOrviCommandLine(""), "\"/opt/Orvi/Orvi.exe\" *f *m");
}

// The copied objects belong to the program and not to a score, so that they can be pasted after
// the score they came from is closed.
TEST_F(AppTest, CopyBufferIsEmptiedAtExit) {
  WriteText(ini, kReadyIni);
  ASSERT_TRUE(Start());
  app->m_CopyBuffer.push_back(std::make_unique<CMusicDataObject>());
  app->m_CopyBuffer.push_back(std::make_unique<CMusicDataObject>());
  // Closing every score keeps it.
  Docs()->CloseAllDocuments();
  EXPECT_EQ(app->m_CopyBuffer.size(), 2u);
  app->ExitInstance();
  // The buffer holds its objects by unique_ptr, so emptying it also frees them.
  EXPECT_TRUE(app->m_CopyBuffer.empty());
}

TEST(SplashTest, TheLogoClosesItselfAfterAboutOneSecond) {
  CSplashDlg splash("Version 2.1 - Build 2752");
  QElapsedTimer t;
  t.start();
  int rc = splash.exec();
  qint64 ms = t.elapsed();
  EXPECT_EQ(rc, QDialog::Accepted);
  // The lower bound leaves room for Qt's coarse timers, which may fire 5 percent early: 1000 - 50
  // = 950 ms. The upper bound is wide so that a busy machine does not fail the test.
  EXPECT_GE(ms, 950);
  EXPECT_LT(ms, 3000);
  EXPECT_EQ(splash.windowTitle(), "Partiva");
  EXPECT_EQ(splash.palette().color(QPalette::Window), QColor(255, 195, 230));
  EXPECT_EQ(splash.palette().color(QPalette::WindowText), QColor(0, 0, 200));
}

// The settings have to reach the views twice: from the file at the start, and from the options
// dialog while the program runs.
TEST_F(AppTest, TheScoreViewsReadTheEditorSettings) {
  WriteText(ini, std::string(kReadyIni) + "[Music Editor]\nWheelSpeed=5\nAutoMeasureCheck=0\nMeasureNumber=0\n");
  ASSERT_TRUE(Start());
  EXPECT_EQ(app->GetServices().viewSettings.nWheelSpeed, 5);
  EXPECT_EQ(app->GetServices().viewSettings.nAutoMeasureCheck, 0);
  EXPECT_EQ(app->GetServices().viewSettings.nMeasureNumber, 0);
  // Plays the user: goes to the third tab, moves the wheel slider, ticks a box and presses OK. The
  // handler returns the dialog's own result, so the settings are taken over only if OK really
  // closed it.
  dialogs.On("OptionSheet", [](QDialog& d) {
    d.findChild<QTabWidget*>()->setCurrentIndex(2);
    Child<QSlider>(d, "1239")->setValue(2);
    Child<QCheckBox>(d, "1231")->setChecked(true);
    Click(d, "1");
    return d.result();
  });
  // The command returns after the dialog has ended, so the new values can be checked straight
  // away.
  Frame()->ExecuteCommand(32815);
  EXPECT_EQ(app->GetServices().viewSettings.nWheelSpeed, 2);
  EXPECT_EQ(app->GetServices().viewSettings.nMeasureNumber, 1);
}

TEST_F(AppTest, AnUnreadableSettingsFileIsReportedAndDefaultsAreUsed) {
  std::string folder = dir / "ini-is-a-folder";
  // A folder in place of the settings file exists but cannot be read as a file. That differs from
  // a file that is not there yet, which is an ordinary first start.
  mkdir(folder.c_str(), 0755);
  ScopedEnv bad("PARTIVA_INI", folder);
  dialogs.On("267", [](QDialog&) { return int(QDialog::Rejected); });
  EXPECT_FALSE(Start());
  ASSERT_EQ(log.messages.size(), 1u);
  // rfind with position 0 matches only at the very start of the text, so a result of 0 means that
  // the message begins with this sentence and the path.
  EXPECT_EQ(log.messages[0].rfind("設定ファイルを読み込めませんでした。既定の設定で起動します。\n" + folder, 0), 0u);
  // The start says the file is kept; the exit then leaves it alone.
  EXPECT_NE(log.messages[0].find("上書きせずにそのまま残します"), std::string::npos);
  EXPECT_EQ(app->m_nWheelSpeed, 3);
  // The exit succeeds without a second message, because leaving the file alone is what was
  // announced and is not a failed write.
  EXPECT_EQ(Exit(), 0);
  EXPECT_EQ(log.messages.size(), 1u);
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  // Still a folder, so the exit neither removed it nor put a new file in its place.
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(AppTest, TheTextEditorDefaultsToTheDesktops) {
  std::string bin = dir / "bin";
  mkdir(bin.c_str(), 0755);
  // PATH holds only this empty folder, so no program installed on the machine can change the
  // result.
  ScopedEnv emptyPath("PATH", bin);
  // Empty: the desktop's editor, chosen when it is started.
  EXPECT_EQ(COrviDTMApp::DefaultEditorPath(), "");
  WriteText(ini, kReadyIni);
  ASSERT_TRUE(Start());
  EXPECT_EQ(app->m_strEditorPath, "");
  Exit();
  // A settings file that names "notepad.exe", which is not here, gets the
  // desktop's editor too; any other choice is kept.
  WriteText(ini, std::string(kReadyIni) + "EditorPath=notepad.exe\n");
  ASSERT_TRUE(Start());
  EXPECT_EQ(app->m_strEditorPath, "");
  Exit();
  // With a program of that name now on the PATH, the same setting is valid and has to stay exactly
  // as written.
  WriteRecordingProgram(bin + "/notepad.exe", dir / "unused");
  WriteText(ini, std::string(kReadyIni) + "EditorPath=notepad.exe\n");
  ASSERT_TRUE(Start());
  EXPECT_EQ(app->m_strEditorPath, "notepad.exe");
  Exit();
  // The key is added without a section line, so it falls into the section that ends kReadyIni.
  // This works only while that section is [ALL], where the editor path is read.
  WriteText(ini, std::string(kReadyIni) + "EditorPath=/opt/other/editor\n");
  ASSERT_TRUE(Start());
  EXPECT_EQ(app->m_strEditorPath, "/opt/other/editor");
}

TEST_F(AppTest, AShiftJisSettingsFileWithAJapanesePlayerFolderWorks) {
  // As the designed program writes the file: Shift-JIS, CR LF.
  const std::string folder = MakeOrviFolder("\xE3\x82\xAA\xE3\x83\xAB\xE3\x83\xB4\xE3\x82\xA3");  // オルヴィ
  // The folder name has four characters, 12 bytes in UTF-8 and 8 in Shift-JIS. The last 12 bytes
  // are cut off and the Shift-JIS name is put in their place, so the path must end in the name
  // without a slash.
  std::string sjisFolder = folder.substr(0, folder.size() - 12) + "\x83\x49\x83\x8B\x83\x94\x83\x42";
  WriteText(ini, "[Partiva]\r\nBeta Warning=1\r\n[ALL]\r\nNotShowLogo=1\r\n[Orvi]\r\nOrviPath=" + sjisFolder + "\r\n");
  ASSERT_TRUE(Start());
  EXPECT_TRUE(dialogs.shown.empty());  // no first-run question: the folder was found
  // In memory the path is UTF-8 whatever the file used, so it equals the folder as it was made.
  EXPECT_EQ(app->m_Orvi.orviPath, folder);
  EXPECT_TRUE(log.messages.empty());
}

namespace {

// A child process rewrites `path` (a file with a second name, so in place)
// with `data` and is killed after the first `written` new bytes.
void KillRewriteAfter(const std::string& path, const std::string& data, size_t written) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    partiva::AtomicWriteFaults faults;
    // The hook is called before each step of the writer and acts only at Write. What the writer
    // prepares ahead of that step is then on disk, which is the state a recovery has to start
    // from.
    faults.beforeStep = [&](partiva::AtomicWriteStep now) {
      if (now != partiva::AtomicWriteStep::Write) return;
      const int fd = open(path.c_str(), O_WRONLY);
      // Writes from the start of the file without shortening it, so the bytes after the first
      // `written` are still the old ones. The exit code 3 is no signal, so a failed write is
      // caught by the check in the parent.
      if (pwrite(fd, data.data(), written, 0) != static_cast<ssize_t>(written)) _exit(3);
      // SIGKILL cannot be caught, so no destructor or clean-up runs in the child, just as when a
      // program is killed from outside.
      raise(SIGKILL);
    };
    std::string error;
    partiva::WriteFileAtomically(path, data, error, faults);
    // Reached only if the Write step never came. The parent then sees a normal exit and fails the
    // test.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
}

}  // namespace

// A score left half rewritten by a killed program is put back before the
// editor opens it, at start-up and when it is opened later, and the user is
// told which file it was.
TEST_F(AppTest, AScoreLeftHalfRewrittenIsPutBackAndSaid) {
  WriteText(ini, kReadyIni);
  const std::string score = MakeScoreFile("tune.ptv");
  const std::string old = ReadText(score);
  // The second name makes the writer work on the file in place. Replacing it with a new file would
  // leave the other name with the old content.
  ASSERT_EQ(link(score.c_str(), (dir / "tune-link.ptv").c_str()), 0);
  // The new content would be 50 bytes longer, but only 10 bytes arrive: the file is now ten X
  // followed by the old text from byte 10 on.
  KillRewriteAfter(score, std::string(old.size() + 50, 'X'), 10);
  // Makes sure the file is really damaged. An ASSERT that fails inside the helper ends only the
  // helper, so without this line the test could pass with nothing to repair.
  ASSERT_NE(ReadText(score), old);
  ASSERT_TRUE(Start({QString::fromStdString(score)}));
  EXPECT_EQ(ReadText(score), old);
  ASSERT_EQ(Docs()->GetDocumentCount(), 1u);
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_NE(log.messages[0].find("tune.ptv"), std::string::npos) << log.messages[0];
  EXPECT_NE(log.messages[0].find("元の内容に戻しました"), std::string::npos) << log.messages[0];

  // While the editor runs: the next open settles it.
  const std::string other = MakeScoreFile("other.ptv");
  ASSERT_EQ(link(other.c_str(), (dir / "other-link.ptv").c_str()), 0);
  const std::string otherOld = ReadText(other);
  // This time the new content has the old length and half of it arrives, so the file's size gives
  // no hint of the damage.
  KillRewriteAfter(other, std::string(otherOld.size(), 'Y'), otherOld.size() / 2);
  ASSERT_NE(app->OpenDocumentFile(other), nullptr);
  EXPECT_EQ(ReadText(other), otherOld);
  ASSERT_EQ(log.messages.size(), 2u);
  EXPECT_NE(log.messages[1].find("other.ptv"), std::string::npos) << log.messages[1];
}

// A toolbar state from the settings file reaches Qt only when it has the
// shape the window writes; a damaged one (a count of 0x7FFFFFFF kept Qt's
// reader busy for ever) is dropped and the toolbars stay as they are by default.
TEST_F(AppTest, ADamagedToolbarStateIsDroppedBeforeQtSeesIt) {
  WriteText(ini, kReadyIni);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Frame()->ExecuteCommand(32840));  // the edit toolbar hidden
  QCoreApplication::processEvents();
  QStringList names;
  // The check compares the toolbars in a state with the names this window really has.
  for (int i = 0; i < 3; ++i) names << Frame()->GetToolBar(i)->objectName();
  Exit();
  const std::string saved = ReadIni(ini).GetString("ToolBar Position Information", "State");
  // The positions below count hex digits from this marker: the number of lines is at 2, the side
  // of the first line at 10, its number of toolbars at 18, the length of the first name at 26 and
  // the name itself at 34. The search also requires that there are three lines.
  const size_t bars = saved.find("FC00000003");
  ASSERT_NE(bars, std::string::npos) << saved;
  const QByteArray good = QByteArray::fromHex(QByteArray::fromStdString(saved));
  // The undamaged state has to pass, or the refusals below would prove nothing about the damage.
  EXPECT_TRUE(IsSoundBarState(good, 1, names));

  // Overwrites as many digits as it is given and keeps the length, so the other fields stay at
  // their places and each case damages just one of them.
  auto with = [&](size_t at, const std::string& hex) { return saved.substr(0, at) + hex + saved.substr(at + hex.size()); };
  // Twenty digits are ten bytes, five characters of two bytes each. With names of this length a
  // line takes 78 digits, so the second toolbar's name is at 34 + 78 = 112, where "one toolbar
  // twice" writes this one.
  const std::string firstName = saved.substr(bars + 34, 20);  // the first toolbar's name
  struct Case {
    const char* what;
    std::string hex;
  };
  const std::vector<Case> cases = {
      {"a line of 0x7FFFFFFF toolbars", with(bars + 18, "7FFFFFFF")},
      {"0x7FFFFFFF lines", with(bars + 2, "7FFFFFFF")},
      {"a line at no side of the window", with(bars + 10, "00000009")},
      {"cut short", saved.substr(0, saved.size() - 8)},
      {"bytes left over", saved + "00"},
      {"another version", with(8, "00000002")},
      {"a dock widget", with(18, "00000001")},
      {"a toolbar this window has not", with(bars + 34, "00350039003900390039")},
      {"one toolbar twice", with(bars + 112, firstName)},
      {"a name of odd length", with(bars + 26, "00000009")},
      {"not hex at all", "this is not a state"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // fromHex skips characters that are not hex digits, so even the text that is no hex gives a
    // few bytes for the check to refuse.
    const QByteArray bytes = QByteArray::fromHex(QByteArray::fromStdString(c.hex));
    EXPECT_FALSE(IsSoundBarState(bytes, 1, names));
    // The file is read again for each case, because the exit of the round before has written a new
    // state into it.
    partiva::Profile p = ReadIni(ini);
    p.WriteString("ToolBar Position Information", "State", c.hex);
    ASSERT_TRUE(p.Save());
    ASSERT_TRUE(Start());
    // The saved state hides toolbar 1, so a damaged copy that was applied even in part could show
    // here as a hidden toolbar.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(Frame()->GetToolBar(i)->isHidden()) << i;
    Exit();
  }
  // The good one still restores: the edit toolbar comes back hidden.
  partiva::Profile p = ReadIni(ini);
  p.WriteString("ToolBar Position Information", "State", saved);
  ASSERT_TRUE(p.Save());
  ASSERT_TRUE(Start());
  EXPECT_TRUE(Frame()->GetToolBar(1)->isHidden());
}

// Placements at the ends of the 32-bit range land on a screen without any
// arithmetic leaving the range of int.
TEST_F(AppTest, PlacementsAtTheEndsOfTheRangeLandOnAScreen) {
  constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
  struct Case {
    int32_t left, top, right, bottom;
  };
  // The cases cover a normal size in each far corner, the whole range at once, and windows only 1
  // or 2 units wide or high. From kMin to kMax the width is 4294967295, which does not fit an int,
  // so plain `right - left` would overflow.
  const std::vector<Case> cases = {
      {kMin, kMin, kMin + 600, kMin + 400}, {kMax - 600, kMax - 400, kMax, kMax},
      {kMin, kMin, kMax, kMax},             {kMin, 100, kMin + 1, 500},
      {kMax - 1, 0, kMax, 300},             {-5, kMin, 700, kMin + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
    WindowPlacementRecord rec;
    rec.left = c.left;
    rec.top = c.top;
    rec.right = c.right;
    rec.bottom = c.bottom;
    partiva::Profile p(ini);
    p.Parse(kReadyIni);
    p.WriteStruct("Window Position", "PosData", &rec, sizeof rec);
    ASSERT_TRUE(p.Save());
    ASSERT_TRUE(Start());
    const QRect screen = Frame()->screen()->availableGeometry();
    // The whole window has to lie inside, not just a corner, so the sizes must be limited as well
    // as the positions.
    EXPECT_TRUE(screen.contains(Frame()->geometry()))
        << Frame()->geometry().x() << "," << Frame()->geometry().y() << " " << Frame()->geometry().width() << "x"
        << Frame()->geometry().height();
    Exit();
  }
}
