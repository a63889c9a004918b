// The built-in player in the editor: the player setting, F7/F8/F9 and
// Shift+F7/F8/F9, the playing position in the view, Esc, one playback at a
// time, no sound device, and the audio and MIDI exports of the Tools menu.
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <cmath>
#include <filesystem>

#include "AppFixture.h"
#include "CommandIds.h"
#include "StringTable.h"
#include "app/AppTexts.h"
#include "app/BuiltinPlayback.h"
#include "app/ChildFrame.h"
#include "app/SetupDlgPlay.h"
#include "app/SetupSheet.h"
#include "audio/Player.h"
#include "platform/TextEncoding.h"
#include "model/AttributeIds.h"
#include "view/OrviDTMView.h"

namespace {

namespace cmd = partiva::cmd;

// Present on a machine only when that SoundFont is installed. SoundFontForTests looks for it
// first, so where it is absent the settings simply get an empty SoundFont entry instead of a path
// to a file that does not exist.
const char* kTestSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

std::string SoundFontForTests() {
  return std::filesystem::exists(kTestSoundFont) ? kTestSoundFont : "";
}

// Processes events until `pred` holds or `ms` pass.
template <typename Pred>
bool WaitUntil(Pred pred, int ms = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The condition is tested before the clock, so one that already holds returns at once without
  // processing an event, and one that becomes true during the last wait still counts. The events
  // run inside qWait; what the player reports through the event loop arrives there.
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QTest::qWait(10);
  }
  return true;
}

// Largest absolute sample between two times in seconds, over all channels together. A file that
// cannot be opened gives -1, which fails a comparison with a small positive level just as silence
// does.
double PeakBetween(const std::string& path, double from, double to) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return -1;
  std::vector<float> s(static_cast<size_t>(info.frames) * info.channels);
  sf_readf_float(f, s.data(), info.frames);
  sf_close(f);
  double peak = 0;
  // Samples are interleaved, so a time becomes a frame first and is then multiplied by the channel
  // count: 4 s of stereo at 44100 Hz ends before sample 352800. The end is cut to the samples
  // read, so a range longer than the file is allowed.
  for (size_t i = static_cast<size_t>(from * info.samplerate) * info.channels;
       i < std::min(s.size(), static_cast<size_t>(to * info.samplerate) * info.channels); ++i)
    peak = std::max(peak, double(std::fabs(s[i])));
  return peak;
}

class BuiltinPlaybackTest : public AppTest {
 protected:
  // Not owned: it points into the document template's list, is set by StartWith, and holds until
  // that document is closed or the application exits.
  DocumentHost* host = nullptr;

  // A set-up program with the built-in player on `driver`.
  void StartWith(const std::string& driver) {
    // The settings must be on disk before Start, which reads them. No Player entry is written;
    // with no Orvi path either, the program picks the built-in player by itself, and the
    // assertions below depend on that.
    WriteText(ini, std::string(kReadyIni) + "[Playback]\nSoundFont=" + SoundFontForTests() +
                       "\nAudioDriver=" + driver + "\n");
    ASSERT_TRUE(Start());
    host = Docs()->GetDocuments().front().get();
    ASSERT_TRUE(app->UseBuiltinPlayer());
    ASSERT_NE(app->GetPlayback(), nullptr);
  }
  COrviDTMView* ViewOf(DocumentHost* h) const { return qobject_cast<COrviDTMView*>(h->GetFrame()->GetView()); }
  COrviDTMView* View() const { return ViewOf(host); }
  CBuiltinPlayback& Playback() const { return *app->GetPlayback(); }
  // Eight quarter notes in finger 0 of member A, a bar after the fourth.
  void TypeMelody(DocumentHost* h) {
    // Written straight into the finger, past the editor, so the view knows nothing of it until the
    // redraw at the end. The fifth note, the first one after the bar, opens the second measure.
    COrviFinger* f = h->GetDocument()->GetMusicData(0, 0);
    for (int i = 0; i < 8; ++i) {
      f->InsertNote(-1, static_cast<uint8_t>(29 + i % 5), length::kQuarter, 0);
      if (i == 3) f->InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr);
    }
    ViewOf(h)->RedrawScore();
  }
};

}  // namespace

TEST_F(AppTest, ThePlayerSettingDefaultsToTheBuiltinPlayerWithoutOrvi) {
  WriteText(ini, kReadyIni);
  ASSERT_TRUE(Start());
  EXPECT_TRUE(app->UseBuiltinPlayer());
  // The choice made at the start reaches the settings file on exit, so the file is read only after
  // Exit.
  Exit();
  EXPECT_NE(ReadText(ini).find("[Playback]"), std::string::npos);
  EXPECT_NE(ReadText(ini).find("Player=1"), std::string::npos);

  // Who has set up Orvi keeps playing with it.
  std::string orvi = MakeOrviFolder();
  // Writing the file anew drops the Player=1 that the first run saved; otherwise that entry would
  // count as an explicit choice and the Orvi path would decide nothing.
  WriteText(ini, std::string(kReadyIni) + "[Orvi]\nOrviPath=" + orvi + "\n");
  ASSERT_TRUE(Start());
  EXPECT_FALSE(app->UseBuiltinPlayer());
  partiva::CommandState s;
  ASSERT_NE(Docs()->GetDocuments().size(), 0u);
  // Playing from the cursor's measure is offered with the built-in player only, while playing the
  // whole score works with either. The pair of states therefore shows which player is in force.
  EXPECT_FALSE(Frame()->GetCommandState(cmd::kPlayAllFromMeasure).enabled);
  EXPECT_TRUE(Frame()->GetCommandState(cmd::kPlayAll).enabled);
  Exit();
  EXPECT_NE(ReadText(ini).find("Player=0"), std::string::npos);

  // An explicit choice wins.
  WriteText(ini, std::string(kReadyIni) + "[Orvi]\nOrviPath=" + orvi + "\n[Playback]\nPlayer=1\n");
  ASSERT_TRUE(Start());
  EXPECT_TRUE(app->UseBuiltinPlayer());
  EXPECT_TRUE(Frame()->GetCommandState(cmd::kPlayAllFromMeasure).enabled);
}

TEST_F(AppTest, FirstRunWithTheBuiltinPlayerNeedsNoOrvi) {
  // Without the Beta Warning entry the program counts as not set up and shows its setup dialog.
  // The handler answers that dialog by clicks alone and hands back the result they left.
  WriteText(ini, "[ALL]\nNotShowLogo=1\n");
  dialogs.On("267", [](QDialog& d) {
    Click(d, "1270");
    Click(d, "1");
    return d.result();
  });
  ASSERT_TRUE(Start());
  EXPECT_TRUE(app->UseBuiltinPlayer());
  EXPECT_EQ(app->m_Orvi.orviPath, "");
  Exit();
  const std::string text = ReadText(ini);
  EXPECT_NE(text.find("Beta Warning=1"), std::string::npos);
  EXPECT_NE(text.find("Player=1"), std::string::npos);
}

TEST_F(BuiltinPlaybackTest, NoSoundDeviceGivesAMessageAndEditingGoesOn) {
  StartWith("no-such-driver");
  TypeMelody(host);
  // The command succeeds even though the driver does not exist: the output is opened while the
  // editor goes on, and its failure comes later as a message. Hence the wait before the log is
  // read.
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kPlayAll));
  ASSERT_TRUE(WaitUntil([&] { return !log.messages.empty(); }));
  EXPECT_EQ(log.messages[0],
            partiva::FormatMessage1(partiva::LoadResourceString(app_text::kNoAudioDevice), "no-such-driver"));
  EXPECT_FALSE(Playback().IsActive());
  EXPECT_FALSE(View()->HasPlayMarks());
  // The editor still takes notes.
  const int before = host->GetDocument()->GetMusicData(0, 0)->GetCount();
  EXPECT_TRUE(Frame()->ExecuteCommand(cmd::kInsertNote4));
  EXPECT_EQ(host->GetDocument()->GetMusicData(0, 0)->GetCount(), before + 1);
}

TEST_F(BuiltinPlaybackTest, AnOutputThatDoesNotOpenCountsAsNone) {
  // Opening a pipe for writing waits until someone reads it: an output that
  // does not answer.
  const std::string fifo = dir / "out.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  StartWith("file:" + fifo);
  // Has to be set before the play command. At 300 ms the player gives up well inside the 5 s that
  // WaitUntil allows for the message.
  Playback().SetOpenTimeout(300);
  TypeMelody(host);
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kPlayAll));
  ASSERT_TRUE(WaitUntil([&] { return !log.messages.empty(); }));
  EXPECT_EQ(log.messages[0],
            partiva::FormatMessage1(partiva::LoadResourceString(app_text::kNoAudioDevice), "file:" + fifo));
  EXPECT_FALSE(Playback().IsActive());
  EXPECT_TRUE(Frame()->ExecuteCommand(cmd::kInsertNote4));  // the editor goes on
  // Reading the pipe lets the output open; the player then stops it by itself.
  std::thread reader([&] {
    // Both ends of a pipe wait for each other when opened, so this open releases the player's
    // pending one. The loop then reads until the player closes its end, and the join below returns
    // only once that has happened.
    int fd = ::open(fifo.c_str(), O_RDONLY);
    char buf[4096];
    while (fd >= 0 && ::read(fd, buf, sizeof buf) > 0) {
    }
    if (fd >= 0) ::close(fd);
  });
  reader.join();
  // The late opening adds no second message; the one about the timeout stays the only one.
  EXPECT_EQ(log.messages.size(), 1u);
}

TEST_F(BuiltinPlaybackTest, TheUsualOutputsWithoutASoundServerGiveTheMessage) {
  StartWith("");
  TypeMelody(host);
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kPlayAll));
  // Either outcome ends the wait, since the result depends on the machine: a message where no
  // output opens, or a playing state where one does. In the second case the test is skipped, not
  // failed.
  ASSERT_TRUE(WaitUntil([&] {
    return !log.messages.empty() || Playback().GetPlayer().GetStatus().state == partiva::audio::Player::State::kPlaying;
  }));
  if (log.messages.empty()) GTEST_SKIP() << "this machine has a sound device";
  // With no driver set, the message names the outputs that were tried in place of a single driver.
  EXPECT_EQ(log.messages[0], partiva::FormatMessage1(partiva::LoadResourceString(app_text::kNoAudioDevice),
                                                     "pulseaudio, alsa"));
}

TEST_F(BuiltinPlaybackTest, ThePositionMovesInEveryFingerRowAndEscStops) {
  StartWith("null");
  TypeMelody(host);
  COrviFinger* f1 = host->GetDocument()->GetMusicData(0, 1);
  f1->InsertNote(-1, 25, length::kWhole, 0);
  f1->InsertNote(-1, 25, length::kWhole, 0);
  View()->RedrawScore();
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kPlayAll));
  EXPECT_TRUE(Playback().IsPlaying(host->GetDocument()));
  EXPECT_TRUE(Frame()->GetCommandState(cmd::kPlayStop).enabled);
  // A quarter note has 480 ticks, so 600 lies a quarter of the way into the second note of finger
  // 0, while finger 1 is still in its first whole note.
  ASSERT_TRUE(WaitUntil([&] { return Playback().GetShownTick() > 600; }));
  auto marks = View()->GetPlayMarks();
  EXPECT_GT(marks[0], 310);
  EXPECT_GT(marks[1], 310);
  EXPECT_EQ(marks[2], -1);  // an empty finger shows none
  const int first = marks[0];
  // Marks are in document coordinates, so sideways scrolling alone cannot make this true; the
  // playing position itself has to advance.
  ASSERT_TRUE(WaitUntil([&] { return View()->GetPlayMarks()[0] > first + 20; }));

  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kPlayStop));
  // Stopping takes effect within the command: playback, marks and command state are checked
  // without processing events in between.
  EXPECT_FALSE(Playback().IsActive());
  EXPECT_FALSE(View()->HasPlayMarks());
  EXPECT_FALSE(Frame()->GetCommandState(cmd::kPlayStop).enabled);
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(BuiltinPlaybackTest, TheSameKeyStopsAndAnotherScoreTakesOver) {
  StartWith("null");
  TypeMelody(host);
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kPlayMember));
  ASSERT_TRUE(Playback().IsActive());
  // While the same score is playing, the command that started it ends it and does not begin again.
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kPlayMember));  // F8 again
  EXPECT_FALSE(Playback().IsActive());

  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kPlayAll));
  // Waiting for marks in the first view gives the later check something to see: they must be gone
  // once the second score plays.
  ASSERT_TRUE(WaitUntil([&] { return View()->HasPlayMarks() && Playback().GetShownTick() > 0; }));
  DocumentHost* second = app->OnFileNew();
  ASSERT_NE(second, nullptr);
  TypeMelody(second);
  // The same command as the one running, but the new document is now the active one, so this
  // starts its score and ends the first instead of acting as a stop.
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kPlayAll));
  EXPECT_TRUE(Playback().IsPlaying(second->GetDocument()));
  EXPECT_FALSE(Playback().IsPlaying(host->GetDocument()));
  EXPECT_FALSE(View()->HasPlayMarks());
  ASSERT_TRUE(WaitUntil([&] { return ViewOf(second)->HasPlayMarks(); }));
  // Closing the playing score ends its playback.
  second->OnCloseDocument();
  EXPECT_FALSE(Playback().IsActive());
}

TEST_F(BuiltinPlaybackTest, ShiftF7StartsAtTheCursorsMeasure) {
  StartWith("null");
  TypeMelody(host);
  // The cursor on the sixth note: second measure, which starts at beat 4.
  ASSERT_TRUE(View()->SetCursorIndex(7));
  // Index 6 is the second measure's first note: four notes and the bar come before it, and index 0
  // lies ahead of the first note.
  EXPECT_EQ(CBuiltinPlayback::MeasureStartIndex(*host->GetDocument(), 0, 0, 7), 6);
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kPlayAllFromMeasure));
  // Four quarters of 480 ticks make 1920. The shown tick is right as soon as the command returns,
  // before any sound has been played.
  EXPECT_GE(Playback().GetShownTick(), 4u * 480);
  ASSERT_TRUE(WaitUntil([&] { return View()->HasPlayMarks(); }));
  // The mark starts at the measure's first note, not at the score's start.
  ScorePosition pos;
  pos.finger = host->GetDocument()->GetMusicData(0, 0);
  pos.index = 6;
  GetObjectPosition(pos);
  // GetObjectPosition fills in x from the finger and index given. The mark may already have moved
  // on from there, so it is compared as at or to the right of the note.
  EXPECT_GE(View()->GetPlayMarks()[0], pos.x);
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kPlayStop));
}

TEST_F(BuiltinPlaybackTest, TheViewScrollsToKeepThePositionInSight) {
  StartWith("null");
  COrviFinger* f = host->GetDocument()->GetMusicData(0, 0);
  for (int i = 0; i < 120; ++i) {
    f->InsertNote(-1, 29, length::kQuarter, 0);
    if (i % 4 == 3) f->InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr);
  }
  // The notes bypassed the editor, so the scroll range still fits the empty score. It has to grow
  // first, or the view could not scroll as far as the 29th measure.
  View()->UpdateScrollRange();
  View()->RedrawScore();
  ASSERT_TRUE(View()->SetCursorIndex(140));  // the 29th measure
  // Placing the cursor may have scrolled the view to it. Going back to the start leaves the mark
  // outside the window, so that playback has to do the scrolling.
  View()->SetHScrollPos(0);
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kPlayFingerFromMeasure));
  const int64_t x = View()->GetPlayMarks()[0];
  const int h = View()->GetHScrollPos();
  EXPECT_GT(h, 0);
  // One scroll step is 10 pixels, so x - 10 * h is the mark's place in the window. When
  // SetPlayMarks turns the page it goes back two steps from the mark, which puts it 20 to 29
  // pixels right of the header's bar line.
  EXPECT_GE(x - 10 * h, 300);
  EXPECT_LE(x - 10 * h, View()->viewport()->width());
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kPlayStop));
}

TEST_F(BuiltinPlaybackTest, FreeMmlThatIsNotPlayedIsToldInTheStatusBar) {
  StartWith("null");
  host->GetDocument()->GetMusicData(0, 0)->InsertNote(-1, 29, length::kQuarter, 0)->m_AttrList.AddString(
      attr::object::kFreeMml, "V90 t120");
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kPlayAll));
  // Only t120 is named: V90 in the same text is not reported as skipped.
  EXPECT_EQ(Frame()->GetStatusPaneText(0).toStdString(),
            partiva::FormatMessage1(partiva::LoadResourceString(app_text::kSkippedMml), "t120"));
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kPlayStop));
}

TEST_F(BuiltinPlaybackTest, PlaybackEndsByItselfAndTheMarksGo) {
  StartWith("null");
  host->GetDocument()->GetMusicData(0, 0)->InsertNote(-1, 29, length::kSixteenth, 0);
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kPlayFinger));
  // Nothing stops the playback here; it ends after its single sixteenth note. A normal end clears
  // the marks as a stop does and gives no message.
  ASSERT_TRUE(WaitUntil([&] { return !Playback().IsActive(); }, 8000));
  EXPECT_FALSE(View()->HasPlayMarks());
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(BuiltinPlaybackTest, AudioExportWritesTheScoresSound) {
  StartWith("null");
  TypeMelody(host);
  std::string path = dir / "melody.wav";
  // The chosen name has no extension; the export adds .wav itself.
  chooser.answers = {dir / "melody"};
  // The dialog must really run: the export goes on while exec processes events, and exec returns
  // when it is done.
  dialogs.On("AudioExport", [](QDialog& d) { return d.exec(); });
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kToolsExportAudio));
  ASSERT_TRUE(FileExists(path));
  // Eight quarters at 125 BPM last 3.84 s, so the first four seconds hold the whole melody.
  EXPECT_GT(PeakBetween(path, 0.0, 4.0), 0.01);
  EXPECT_TRUE(log.messages.empty());
  ASSERT_EQ(chooser.requests.size(), 1u);
  EXPECT_EQ(chooser.requests[0].title, "オーディオ書き出し");

  // Stopped at once: no file.
  std::string stopped = dir / "stopped.flac";
  chooser.answers = {stopped};
  dialogs.On("AudioExport", [](QDialog& d) {
    // Queued before exec, the click on Cancel arrives as soon as the dialog's event loop runs,
    // while the export is under way.
    QTimer::singleShot(0, &d, [&d] { Click(d, "2"); });
    return d.exec();
  });
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kToolsExportAudio));
  EXPECT_FALSE(FileExists(stopped));
  // A stopped export leaves neither the chosen file nor the partial one beside it. The command
  // itself still reports success.
  EXPECT_FALSE(FileExists(stopped + ".part"));
}

TEST_F(BuiltinPlaybackTest, MidiExportWritesAStandardMidiFile) {
  StartWith("null");
  TypeMelody(host);
  std::string path = dir / "melody.mid";
  chooser.answers = {dir / "melody"};
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kToolsExportMidi));
  const std::string bytes = ReadText(path);
  // A MIDI header chunk takes 14 bytes: four of name, four of length and six of data.
  ASSERT_GE(bytes.size(), 14u);
  EXPECT_EQ(bytes.substr(0, 4), "MThd");
  // A0 is the label of member A, finger 0, written into the file as text.
  EXPECT_NE(bytes.find("A0"), std::string::npos);
  EXPECT_EQ(chooser.requests[0].title, "MIDIファイル書き出し");
}

// A file the exports cannot replace: the audio export says it the way the
// MIDI export does (the file, then the reason), and the file stays.
TEST_F(BuiltinPlaybackTest, AudioAndMidiExportRefuseAReadOnlyFileAlike) {
  StartWith("null");
  TypeMelody(host);
  for (const char* ext : {"wav", "mid"}) {
    const std::string path = dir / (std::string("readonly.") + ext);
    WriteText(path, "old");
    chmod(path.c_str(), 0444);
  }
  chooser.answers = {dir / "readonly.wav"};
  dialogs.On("AudioExport", [](QDialog& d) { return d.exec(); });
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kToolsExportAudio));
  chooser.answers = {dir / "readonly.mid"};
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kToolsExportMidi));
  ASSERT_EQ(log.messages.size(), 2u);
  // Both exports put this same reason on a line after the path; just the sentence around it
  // differs, one string for audio and one for MIDI.
  const std::string reason = "\n" + partiva::LoadResourceString(61903);
  EXPECT_EQ(log.messages[0], partiva::FormatMessage1(partiva::LoadResourceString(61707), dir / "readonly.wav" + reason));
  EXPECT_EQ(log.messages[1], partiva::FormatMessage1(partiva::LoadResourceString(61710), dir / "readonly.mid" + reason));
  EXPECT_EQ(ReadText(dir / "readonly.wav"), "old");
}

// The title goes in UTF-8, or in Shift-JIS when the settings say so; notes
// MIDI cannot play are named once in a message after the export.
TEST_F(BuiltinPlaybackTest, MidiExportWritesTheTitleInTheChosenEncodingAndNamesNotesLeftOut) {
  StartWith("null");
  TypeMelody(host);
  host->GetDocument()->SetScoreTitle(partiva::Sjis("練習曲"));
  // MIDI keys end at 127, so this note cannot be written. It stands alone in finger 1, which makes
  // the expected count one and its place the first measure.
  host->GetDocument()->GetMusicData(0, 1)->InsertNote(-1, 69, length::kQuarter, 0);  // A9: key 129
  struct Row {
    const char* setting;
    // The document keeps its title in Shift-JIS, so the UTF-8 rows check a conversion. An empty
    // setting means UTF-8.
    std::string title;
  } rows[] = {{"", "練習曲"}, {"shift-jis", partiva::Sjis("練習曲")}, {"utf-8", "練習曲"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.setting);
    app->m_strMidiTextEncoding = r.setting;
    // Each round exports again and reports the left-out note again, so the log is emptied to count
    // one message a round.
    log.messages.clear();
    const std::string path = dir / "title.mid";
    chooser.answers = {path};
    ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kToolsExportMidi));
    const std::string bytes = ReadText(path);
    // FF 03 is the MIDI track name event, followed by the length and the text. One length byte is
    // enough below 128: the title has 9 bytes in UTF-8 and 6 in Shift-JIS.
    EXPECT_NE(bytes.find(std::string("\xFF\x03") + static_cast<char>(r.title.size()) + r.title), std::string::npos);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_NE(log.messages[0].find("1 個"), std::string::npos) << log.messages[0];
    EXPECT_NE(log.messages[0].find("A1 第1小節 A9"), std::string::npos) << log.messages[0];
  }
}

TEST_F(BuiltinPlaybackTest, ThePlaybackPageChoosesThePlayerAndTheSoundFont) {
  StartWith("null");
  const std::string before = app->m_strSoundFont;
  // Cancel keeps both settings, whatever was changed on the page.
  chooser.answers = {dir / "other.sf2"};
  dialogs.On("OptionSheet", [](QDialog& d) {
    d.findChild<QTabWidget*>()->setCurrentIndex(3);
    // Switches away from the built-in player; the next click takes the SoundFont from the chooser.
    // Both changes are pending on the page when Cancel closes the sheet.
    Child<QRadioButton>(d, "1404")->setChecked(true);
    Click(d, "1402");
    Click(d, "2");
    return d.result();
  });
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kToolsOptions));
  EXPECT_TRUE(app->UseBuiltinPlayer());
  EXPECT_EQ(app->m_strSoundFont, before);

  std::string font = dir / "mine.sf2";
  chooser.answers = {font};
  dialogs.On("OptionSheet", [](QDialog& d) {
    auto* tabs = d.findChild<QTabWidget*>();
    tabs->setCurrentIndex(3);
    EXPECT_EQ(tabs->tabText(3), "演奏");
    auto* builtin = Child<QRadioButton>(d, "1401");
    EXPECT_TRUE(builtin->isChecked());
    Child<QRadioButton>(d, "1404")->setChecked(true);
    Click(d, "1402");
    Click(d, "1");
    return d.result();
  });
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kToolsOptions));
  EXPECT_FALSE(app->UseBuiltinPlayer());
  // The SoundFont is stored even though the same OK turns the built-in player off: the two
  // settings are independent.
  EXPECT_EQ(app->m_strSoundFont, font);
  EXPECT_FALSE(Frame()->GetCommandState(cmd::kPlayFingerFromMeasure).enabled);
}

TEST_F(BuiltinPlaybackTest, PracticeCommandsAreCheckedSettingsAndALoopPlaysUntilStopped) {
  StartWith("null");
  TypeMelody(host);  // two measures of quarters at 125 BPM: 3.84 s a round
  for (unsigned id : {cmd::kLoopPlayback, cmd::kMetronome, cmd::kCountIn}) {
    EXPECT_TRUE(Frame()->GetCommandState(id).enabled) << id;
    EXPECT_FALSE(Frame()->GetCommandState(id).checked) << id;
  }
  EXPECT_TRUE(Frame()->GetCommandState(cmd::kAudition).checked);  // on with the built-in player
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kLoopPlayback));
  EXPECT_TRUE(Frame()->GetCommandState(cmd::kLoopPlayback).checked);
  EXPECT_EQ(app->m_bLoop, 1);
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kAudition));
  EXPECT_EQ(app->m_bAudition, 0);

  // Shift+F9 from the second measure: each round plays that measure alone.
  View()->SetCursorIndex(7);
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kPlayFingerFromMeasure));
  auto& player = Playback().GetPlayer();
  // Looping from the second measure, a round is four quarters of 0.48 s, or 1.92 s, so one
  // finishes well within the 6 s allowed.
  ASSERT_TRUE(WaitUntil([&] { return player.GetStatus().loops >= 1; }, 6000));
  EXPECT_TRUE(Playback().IsActive());
  // The status bar shows the measure (the second) and the time.
  auto* pane = Frame()->findChild<QLabel*>("StatusPlaying");
  ASSERT_NE(pane, nullptr);
  EXPECT_TRUE(pane->isVisible());
  // Compared as a prefix, because the time runs on. The second measure covers about 1.9 to 3.8 s
  // of the score, so the text begins with 0:0 whenever it is read.
  EXPECT_EQ(pane->text().toStdString().rfind("演奏中  小節 2  0:0", 0), 0u) << pane->text().toStdString();
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kPlayStop));
  EXPECT_FALSE(Playback().IsActive());
  EXPECT_FALSE(pane->isVisible());
  EXPECT_TRUE(log.messages.empty());
}

TEST(PlayingPosition, MeasureAndTimeOrTheCountIn) {
  EXPECT_EQ(CBuiltinPlayback::PositionText(1, 0.0, false), "演奏中  小節 1  0:00.0");
  // Tenths are cut off, not rounded: 75.36 s is one minute and 15.36 s, shown as 1:15.3.
  EXPECT_EQ(CBuiltinPlayback::PositionText(12, 75.36, false), "演奏中  小節 12  1:15.3");
  // During the count-in the text leaves out both measure and time, whatever values are passed.
  EXPECT_EQ(CBuiltinPlayback::PositionText(3, 5.0, true), "演奏中  カウント");
}
