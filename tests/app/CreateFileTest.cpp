// Player-file creation (Tools command 32774, dialog 266): controls and their
// defaults, validation, the bytes of the written file for each header
// format, the stop button, and the text editor and player started after.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "AppFixture.h"
#include "CommandIds.h"
#include "StringIds.h"
#include "StringTable.h"
#include "mml/GenerateThread.h"
#include "mml/PlayerFileText.h"
#include "mml/qt/CreateFileDlg.h"
#include "model/AttributeIds.h"
#include "platform/TextEncoding.h"

namespace {

using Lines = std::vector<std::string>;
using partiva::mml::CCreateFileDlg;

// Taken from the generator's own function, so the byte comparisons below follow any change of the
// banner's wording.
const std::string kBanner = partiva::mml::GetBannerText();

// The add runs only when SetString reports failure, so a test can call this whether or not the
// document already has the attribute. The bytes are handed over as they are, so text outside ASCII
// must already be Shift-JIS.
void SetHeader(COrviDTMDoc& doc, uint8_t id, const std::string& sjis) {
  if (!doc.m_AttrList.SetString(id, sjis)) doc.m_AttrList.AddString(id, sjis);
}

// Each test drives the real dialog from inside a handler: Create registers one for "266" and runs
// the command, the dialog's own code then opens "245" for the generation, and the test reads the
// file, the logged messages and the recorded program arguments afterwards. File paths and programs
// all lie in the test's own folder.
class CreateFileTest : public AppTest {
 protected:
  std::string orvi, editor, target;
  DocumentHost* host = nullptr;

  // What the dialog run saw: whether it ended, and how.
  bool ended = false;
  // Starts at -1, which is neither QDialog::Rejected (0) nor QDialog::Accepted (1), so a dialog
  // that never finished cannot pass for one that did.
  int result = -1;

  // The ini text is written before Start, and the paths are set on the app after it. A failed
  // ASSERT here makes the test framework skip the test body, so the tests can use host without
  // checking it.
  void SetUp() override {
    WriteText(ini, kReadyIni);
    ASSERT_TRUE(Start());
    orvi = MakeOrviFolder();
    editor = dir / "editor";
    WriteRecordingProgram(editor, dir / "editor-args.txt");
    app->m_Orvi.orviPath = orvi;
    app->m_strEditorPath = editor;
    target = dir / "out.mus";
    host = app->OnFileNew();
    ASSERT_NE(host, nullptr);
    // Runs the generation dialog for real, so by default it lasts until the dialog closes itself.
    // The stop test registers its own handler in place of this one.
    dialogs.On("245", [](QDialog& d) { return d.exec(); });
  }

  COrviDTMDoc& Doc() const { return *host->GetDocument(); }

  // Runs command 32774; `fill` sets the controls, then "作成" is pressed
  // (unless `press` is false). The dialog counts as closed by the user when
  // "作成" left it open.
  void Create(const std::function<void(QDialog&)>& fill, bool press = true) {
    // fill is captured by value because the handler is stored and called later, from within the
    // command.
    dialogs.On("266", [this, fill, press](QDialog& d) {
      // Connected before fill runs, since fill may close the dialog itself. Create does not reset
      // ended or result, so a test that calls it repeatedly and expects an open dialog has to
      // clear ended first.
      QObject::connect(&d, &QDialog::finished, [this](int r) {
        ended = true;
        result = r;
      });
      if (fill) fill(d);
      if (press) Click(d, "1");
      // The dialog is not run with exec() here, so the handler supplies the return value. For a
      // dialog left open it returns Rejected while ended stays false, which is how the tests tell
      // the two cases apart.
      return ended ? result : int(QDialog::Rejected);
    });
    ASSERT_TRUE(Frame()->ExecuteCommand(partiva::cmd::kToolsCreateOrviFile));
  }
  // Sets the target path the way the user does, through "指定(&F)...".
  void Choose(QDialog& d, const std::string& path) {
    // The answer has to be queued before the click, because the click asks the chooser at once. An
    // empty path stands for a cancelled chooser.
    chooser.answers.push_back(path);
    Click(d, "1256");
  }
  // QLineEdit::setText is not held back by a validator, so even a text that could not be typed
  // reaches the dialog's own check.
  void SetMeasures(QDialog& d, const char* text) { Child<QLineEdit>(d, "1261")->setText(QString::fromUtf8(text)); }
  void Check(QDialog& d, const char* id) { Child<QAbstractButton>(d, id)->setChecked(true); }

  // Runs the generator directly on the same document to get the expected text. A comparison with
  // it shows that the dialog passes on the measures and the tempo switch, not that the generated
  // music is right.
  std::string Body(int measures, bool omitTempo) {
    partiva::mml::GenerateJob job;
    partiva::mml::PreparePlayerFileJob(job, Doc(), measures, omitTempo);
    partiva::mml::GenerateWorker worker(job);
    worker.Start();
    // The worker fills job.m_strResult on its own thread, so the result may be read only after
    // Join.
    EXPECT_EQ(worker.Join(), 0);
    return job.m_strResult;
  }
};

}  // namespace

TEST_F(CreateFileTest, TheDialogOpensWithTheDesignedControlsAndDefaults) {
  Create(
      [](QDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Orviファイル作成");
        auto* path = Child<QLineEdit>(d, "1255");
        // A failing ASSERT leaves only this lambda, not the test. The closing click is then
        // skipped as well, so the check of ended below fails too.
        ASSERT_NE(path, nullptr);
        EXPECT_TRUE(path->isReadOnly());
        EXPECT_TRUE(path->text().isEmpty());
        EXPECT_EQ(Child<QLineEdit>(d, "1261")->text().toStdString(), "2");
        EXPECT_TRUE(Child<QLineEdit>(d, "1261")->alignment() & Qt::AlignRight);
        EXPECT_NE(Child<QWidget>(d, "1263"), nullptr);
        const std::pair<const char*, const char*> texts[] = {
            {"1257", "テンポの指定を指定しない(&T)"},
            {"1258", "作成されたファイルをOrviで開く(&M)"},
            {"1259", "作成されたファイルをテキストエディタで開く(&E)"},
            {"1304", "A形式(&A)"},
            {"1305", "B形式(&B)"},
            {"1306", "出力しない(&N)"},
            {"1256", "指定(&F)..."},
            {"1", "作成"},
            {"2", "閉じる"}};
        for (auto [id, text] : texts) {
          auto* b = Child<QAbstractButton>(d, id);
          ASSERT_NE(b, nullptr) << id;
          EXPECT_EQ(b->text().toStdString(), text);
          // Of the three header radio buttons only "出力しない" starts checked. The push buttons pass
          // the same test because a button that is not checkable reports false.
          EXPECT_EQ(b->isChecked(), std::string(id) == "1306") << id;
        }
        Click(d, "2");
      },
      false);
  EXPECT_TRUE(ended);
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_EQ(dialogs.shown, (Lines{"266"}));  // closing generates nothing
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(CreateFileTest, ANewScoreWithDefaultValuesWritesHeadTempoAndBanner) {
  Create([&](QDialog& d) {
    Choose(d, target);
    EXPECT_EQ(Child<QLineEdit>(d, "1255")->text().toStdString(), target);
  });
  ASSERT_EQ(chooser.requests.size(), 1u);
  const partiva::FileRequest& r = chooser.requests[0];
  EXPECT_EQ(r.kind, partiva::FileRequest::Kind::SaveFile);
  EXPECT_EQ(r.title, "Orvi演奏データを作成し保存します");
  EXPECT_EQ(r.filter, "Orvi演奏データ (*.mus)|*.mus|テキストファイル (*.txt)|*.txt||");
  EXPECT_EQ(r.defaultSuffix, "mus");
  EXPECT_TRUE(r.initialPath.empty());

  // A score without notes gives just the title line in Shift-JIS, the tempo line, an empty line
  // and the banner. Comparing the whole file also pins the CR LF line ends.
  EXPECT_EQ(ReadText(target), partiva::Sjis("*HEAD\"名称未設定\"\r\n") + "%125\r\n\r\n" + kBanner);
  EXPECT_EQ(log.messages, (Lines{partiva::LoadResourceString(partiva::str::kFileCreated)}));
  EXPECT_TRUE(ended);
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(dialogs.shown, (Lines{"266", "245"}));
}

TEST_F(CreateFileTest, ACancelledChooserLeavesThePathAsItWas) {
  Create([&](QDialog& d) {
    Choose(d, target);
    // The second, cancelled choice must not clear the path: the "作成" press that follows still
    // writes to the first one.
    Choose(d, "");
    EXPECT_EQ(Child<QLineEdit>(d, "1255")->text().toStdString(), target);
  });
  EXPECT_TRUE(FileExists(target));
}

TEST_F(CreateFileTest, MeasuresPerLineOutsideOneToTwentyAreRefused) {
  // 0 and 21 lie just outside the limits. "2x" checks that a number with trailing characters is
  // refused and not read as 2.
  for (const char* bad : {"0", "21", "-3", "", "abc", "2x"}) {
    log.messages.clear();
    // Both the log and ended carry over from the previous round, so they are cleared before each
    // run.
    ended = false;
    Create([&](QDialog& d) {
      Choose(d, target);
      SetMeasures(d, bad);
    });
    EXPECT_EQ(log.messages, (Lines{CCreateFileDlg::RangeMessage()})) << bad;
    EXPECT_FALSE(ended) << bad;
    EXPECT_FALSE(FileExists(target)) << bad;
  }
  // The generation dialog never appeared, so the range is checked before any work starts.
  EXPECT_EQ(std::count(dialogs.shown.begin(), dialogs.shown.end(), "245"), 0);
}

TEST_F(CreateFileTest, NoTargetFileShows210AndStaysOpen) {
  // With no fill the measures keep their valid default of 2, so the missing path is the only thing
  // to complain about.
  Create(nullptr);
  EXPECT_EQ(log.messages, (Lines{partiva::LoadResourceString(partiva::str::kNoFileName)}));
  EXPECT_FALSE(ended);
  EXPECT_EQ(dialogs.shown, (Lines{"266"}));
}

TEST_F(CreateFileTest, TheBoundsOneAndTwentyAndTheTempoSwitchReachTheGenerator) {
  FillEveryFinger(Doc(), 12);  // three measures per finger
  const struct {
    const char* measures;
    bool omit;
  } cases[] = {{"1", false}, {"20", true}, {" 7 ", false}};
  for (const auto& c : cases) {
    log.messages.clear();
    Create([&](QDialog& d) {
      Choose(d, target);
      SetMeasures(d, c.measures);
      if (c.omit) Check(d, "1257");
    });
    // stoi skips the leading blank and stops at the trailing one, so " 7 " gives 7, the value the
    // dialog must also arrive at.
    int n = std::stoi(c.measures);
    std::string text = ReadText(target);
    EXPECT_EQ(text, partiva::Sjis("*HEAD\"名称未設定\"\r\n") + Body(n, c.omit)) << c.measures;
    EXPECT_EQ(text.find("%125\r\n") != std::string::npos, !c.omit) << c.measures;
    EXPECT_EQ(log.messages, (Lines{partiva::LoadResourceString(partiva::str::kFileCreated)}));
  }
  // With 20 a line holds all three measures of a finger.
  Create([&](QDialog& d) {
    Choose(d, target);
    SetMeasures(d, "20");
  });
  std::string text = ReadText(target);
  EXPECT_NE(text.find("\r\n\r\n#A0 "), std::string::npos);
  size_t a0Lines = 0;
  // Searching on from p + 1 finds the next line start after the one just counted. The leading CR
  // LF in the pattern limits the count to text at the start of a line.
  for (size_t p = text.find("\r\n#A0 "); p != std::string::npos; p = text.find("\r\n#A0 ", p + 1)) ++a0Lines;
  EXPECT_EQ(a0Lines, 2u) << text;  // the set-up line, then one line with every measure
}

TEST_F(CreateFileTest, HeaderBlocksAAndBHoldTheTextsThatAreSet) {
  SetHeader(Doc(), attr::doc::kHeaderTitle, "Song");
  SetHeader(Doc(), attr::doc::kHeaderComposer, "X");
  // The line break tells the two formats apart: the A block drops it and prints "ab", while the B
  // block keeps it inside the quotes.
  SetHeader(Doc(), attr::doc::kHeaderComment, "a\r\nb");
  const std::string head = partiva::Sjis("*HEAD\"名称未設定\"\r\n");
  const std::string body = "%125\r\n\r\n" + kBanner;
  const std::string hyphens = ";" + std::string(66, '-') + "+\r\n";
  const std::string equals = "=" + std::string(66, '-') + "=\r\n";
  // Labels are padded to 19 bytes before the full-width colon: ";曲名" is 1 + 4 bytes in Shift-JIS
  // plus 14 blanks, ";コメント" is 1 + 8 plus 10.
  const std::string a = hyphens + partiva::Sjis(";曲名") + std::string(14, ' ') + partiva::Sjis("：Song\r\n") +
                        partiva::Sjis(";作曲") + std::string(14, ' ') + partiva::Sjis("：X\r\n") +
                        partiva::Sjis(";コメント") + std::string(10, ' ') + partiva::Sjis("：ab\r\n") + hyphens;
  // Here the keyword is padded to 15 characters, for example "*Composer" with 9 plus 6 blanks.
  const std::string b = "!\r\n" + equals + "*Title         \"Song\"\r\n" + "*Composer      \"X\"\r\n" +
                        "*Comment       \"a\r\nb\"\r\n" + equals + "!\r\n";
  const std::pair<const char*, std::string> cases[] = {{"1304", a}, {"1305", b}, {"1306", ""}};
  for (const auto& [radio, block] : cases) {
    Create([&](QDialog& d) {
      Choose(d, target);
      Check(d, radio);
    });
    EXPECT_EQ(ReadText(target), block + head + body) << radio;
  }
}

TEST_F(CreateFileTest, EmptyHeaderTextsLeaveOnlyTheBoundaryLines) {
  Create([&](QDialog& d) {
    Choose(d, target);
    Check(d, "1305");
  });
  const std::string equals = "=" + std::string(66, '-') + "=\r\n";
  EXPECT_EQ(ReadText(target),
            "!\r\n" + equals + equals + "!\r\n" + partiva::Sjis("*HEAD\"名称未設定\"\r\n") + "%125\r\n\r\n" + kBanner);
}

TEST_F(CreateFileTest, AnExistingFileIsReplacedWhole) {
  // The old content is far longer than the new, so a write that did not truncate the file would
  // leave a tail of z behind.
  WriteText(target, std::string(10000, 'z'));
  Create([&](QDialog& d) { Choose(d, target); });
  EXPECT_EQ(ReadText(target), partiva::Sjis("*HEAD\"名称未設定\"\r\n") + "%125\r\n\r\n" + kBanner);
}

TEST_F(CreateFileTest, StoppingTheGenerationShows209AndClosesWithoutAFile) {
  // The large score keeps the worker busy long enough for the stop click to arrive before it is
  // done.
  FillEveryFinger(Doc(), 3000);
  dialogs.On("245", [](QDialog& d) {
    Click(d, "2");  // "中止" while the worker is busy
    return d.exec();
  });
  Create([&](QDialog& d) {
    Choose(d, target);
    // Both follow-up programs are requested, so the absence of their argument files below means
    // that stopping also skips them.
    Check(d, "1258");
    Check(d, "1259");
  });
  EXPECT_EQ(log.messages, (Lines{partiva::LoadResourceString(partiva::str::kGenerationStopped)}));
  EXPECT_TRUE(ended);
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_FALSE(FileExists(target));
  EXPECT_FALSE(FileExists(orvi + "/args.txt"));
  EXPECT_FALSE(FileExists(dir / "editor-args.txt"));
}

TEST_F(CreateFileTest, AFileThatCannotBeCreatedShows211AndStaysOpen) {
  // The parent folder does not exist, so creating the file fails whatever rights the test runs
  // with.
  std::string bad = dir / "no such folder/out.mus";
  Create([&](QDialog& d) {
    Choose(d, bad);
    Check(d, "1258");
    Check(d, "1259");
  });
  EXPECT_EQ(log.messages, (Lines{partiva::LoadResourceString(partiva::str::kFileNotCreated)}));
  EXPECT_FALSE(ended);
  EXPECT_FALSE(FileExists(bad));
}

TEST_F(CreateFileTest, TheEditorAndThePlayerOpenTheNewFile) {
  app->m_Orvi.optionA = true;  // no switches for opening a created file
  // The button is pressed inside fill, because the command lines have to be read from the dialog
  // object while it still exists.
  Create([&](QDialog& d) {
    Choose(d, target);
    Check(d, "1258");
    Check(d, "1259");
    auto& dlg = static_cast<CCreateFileDlg&>(d);
    Click(d, "1");
    // Each path is quoted separately, so blanks in a folder name do not split it.
    EXPECT_EQ(dlg.GetLastEditorCommandLine(), "\"" + editor + "\" \"" + target + "\"");
    EXPECT_EQ(dlg.GetLastPlayerCommandLine(), "\"" + orvi + "/Orvi.exe\" \"" + target + "\"");
  }, false);
  EXPECT_TRUE(ended);
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(log.messages, (Lines{partiva::LoadResourceString(partiva::str::kFileCreated)}));
  // The programs run on their own, so the test waits for their output. They record the bare path,
  // without the quotes of the command line.
  EXPECT_EQ(WaitForLines(dir / "editor-args.txt"), (Lines{target}));
  EXPECT_EQ(WaitForLines(orvi + "/args.txt"), (Lines{target}));
}

TEST_F(CreateFileTest, AnEditorThatCannotStartShows208AndThePlayerStillStarts) {
  app->m_strEditorPath = dir / "missing-editor";
  Create([&](QDialog& d) {
    Choose(d, target);
    Check(d, "1258");
    Check(d, "1259");
  });
  // The success message comes first, since the file is already written when the editor fails. The
  // path is joined before the text is appended, as / binds tighter than +.
  EXPECT_EQ(log.messages, (Lines{partiva::LoadResourceString(partiva::str::kFileCreated), partiva::LoadResourceString(partiva::str::kEditorNotStarted) +
                                                                        "\n起動しようとしたプログラム : " +
                                                                        dir / "missing-editor"}));
  EXPECT_TRUE(ended);
  EXPECT_EQ(WaitForLines(orvi + "/args.txt"), (Lines{target}));
}

TEST_F(CreateFileTest, APlayerThatCannotStartShows207AndTheDialogCloses) {
  app->m_Orvi.orviPath = dir / "nowhere";
  Create([&](QDialog& d) {
    Choose(d, target);
    Check(d, "1258");
  });
  EXPECT_EQ(log.messages, (Lines{partiva::LoadResourceString(partiva::str::kFileCreated),
                                 partiva::LoadResourceString(partiva::str::kPlayerNotStarted)}));
  EXPECT_TRUE(ended);
  // A player that fails to start does not undo the creation: the dialog ends as accepted and the
  // file stays.
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_TRUE(FileExists(target));
}

TEST_F(CreateFileTest, TheSpinButtonAndArrowKeysStayWithinOneToTwenty) {
  Create(
      [&](QDialog& d) {
        auto* edit = Child<QLineEdit>(d, "1261");
        auto* up = Child<QAbstractButton>(d, "1263.up");
        auto* down = Child<QAbstractButton>(d, "1263.down");
        ASSERT_TRUE(edit && up && down);
        // From the default 2 the limit of 20 is reached after 18 clicks, and the other 7 must
        // change nothing.
        for (int i = 0; i < 25; ++i) up->click();
        EXPECT_EQ(edit->text().toStdString(), "20");
        QTest::keyClick(edit, Qt::Key_Down);
        EXPECT_EQ(edit->text().toStdString(), "19");
        // From 19 it takes 18 clicks to reach 1, and again 7 are left over to test the lower
        // limit.
        for (int i = 0; i < 25; ++i) down->click();
        EXPECT_EQ(edit->text().toStdString(), "1");
        QTest::keyClick(edit, Qt::Key_Up);
        EXPECT_EQ(edit->text().toStdString(), "2");
        Click(d, "2");
      },
      false);
  EXPECT_TRUE(ended);
}
