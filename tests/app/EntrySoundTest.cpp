// Writing music and hearing it in the running editor: a typed note sounds
// through the built-in player (into a WAV file) unless "Audition" is off,
// the selected range plays round and round until Esc, the entry settings
// give the typed order and the bars, and a MIDI keyboard on a JACK server of
// the test's own enters notes and chords into the score.
#include <QLabel>
#include <QTest>

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "AppFixture.h"
#include "CommandIds.h"
#include "app/BuiltinPlayback.h"
#include "app/ChildFrame.h"
#include "audio/MidiInput.h"
#include "audio/Player.h"
#include "audio/Synth.h"
#include "model/AttributeIds.h"
#include "view/OrviDTMView.h"
#if PARTIVA_APP_TEST_JACK
#include "../audio/JackTestSupport.h"
#endif

namespace {

namespace cmd = partiva::cmd;

const char* kTestSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

template <typename Pred>
bool WaitUntil(Pred pred, int ms = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QTest::qWait(5);
  }
  return true;
}

// The loudest sample between two times (seconds) of a WAV file; -1 without one.
double Peak(const std::string& path, double from, double to) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return -1;
  std::vector<float> s(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  sf_readf_float(f, s.data(), info.frames);
  sf_close(f);
  double peak = 0;
  const size_t ch = static_cast<size_t>(info.channels);
  for (size_t i = static_cast<size_t>(std::max(0.0, from) * info.samplerate) * ch;
       i < std::min(s.size(), static_cast<size_t>(to * info.samplerate) * ch); ++i)
    peak = std::max(peak, double(std::fabs(s[i])));
  return peak;
}

class EntrySoundTest : public AppTest {
 protected:
  DocumentHost* host = nullptr;
  std::string wav = dir / "out.wav";

  void StartWith(const std::string& extra, const std::string& driver = "") {
    if (!std::filesystem::exists(kTestSoundFont)) GTEST_SKIP() << "no TimGM6mb SoundFont";
    WriteText(ini, std::string(kReadyIni) + "[Playback]\nSoundFont=" + kTestSoundFont +
                       "\nAudioDriver=" + (driver.empty() ? "file:" + wav : driver) + "\n" + extra);
    ASSERT_TRUE(Start());
    host = Docs()->GetDocuments().front().get();
    ASSERT_NE(app->GetPlayback(), nullptr);
    app->GetPlayback()->GetPlayer().WaitUntilLoaded();
  }
  COrviDTMView* View() const { return qobject_cast<COrviDTMView*>(host->GetFrame()->GetView()); }
  COrviFinger& Finger(int m = 0, int f = 0) const { return *host->GetDocument()->GetMusicData(m, f); }
  partiva::audio::Player& Player() const { return app->GetPlayback()->GetPlayer(); }
  // The saved score's finger 0 of member A: "n<step>/<length>", "|".
  std::vector<std::string> Saved() {
    COrviDTMDoc doc;
    const std::string path = dir / "saved.ptv";
    EXPECT_TRUE(host->GetDocument()->OnSaveDocument(path));
    EXPECT_TRUE(doc.OnOpenDocument(path));
    std::vector<std::string> out;
    const COrviFinger& f = *doc.GetMusicData(0, 0);
    for (int i = 1; i < f.GetCount(); ++i) {
      const CMusicDataObject* o = f.GetObjectAt(i);
      std::string t = o->m_nKind == kind::kBar ? "|" : o->m_nKind == kind::kRest ? "r" : "n" + std::to_string(o->m_nScale);
      for (const CMusicDataObject* c = o->m_pChord; c; c = c->m_pChord) t += "+" + std::to_string(c->m_nScale);
      // With marks: the top note's accidental, " " for none.
      if (c_marks && o->m_nKind == kind::kNote) t += " #b=xB"[std::min<int>(o->m_nSemitone, 5)];
      if (o->m_nKind != kind::kBar) t += "/" + std::to_string(o->m_nLength);
      out.push_back(t);
    }
    return out;
  }
  bool c_marks = false;
};

using Objs = std::vector<std::string>;

}  // namespace

TEST_F(EntrySoundTest, ATypedNoteSoundsInTheFirstHalfSecond) {
  StartWith("");
  // The output stays open for auditions: frames run before anything is typed.
  ASSERT_TRUE(WaitUntil([&] { return Player().OutputFrames() > 22050; }));
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kInsertNote4));
  ASSERT_TRUE(WaitUntil([&] { return Player().LastAuditionTiming().firstSoundFrame != 0; }, 2000));
  const auto t = Player().LastAuditionTiming();
  const double request = double(t.requestFrame) / partiva::audio::kSampleRate;
  EXPECT_LT(double(t.firstSoundFrame - t.requestFrame) / partiva::audio::kSampleRate, 0.5);
  QTest::qWait(700);
  Exit();  // the WAV file is complete when the output closes
  EXPECT_LT(Peak(wav, 0, request - 0.05), 0.001) << "silent before the key";
  EXPECT_GT(Peak(wav, request, request + 0.5), 0.01) << "sounding within half a second of it";
}

TEST_F(EntrySoundTest, WithAuditionOffNothingSounds) {
  StartWith("Audition=0\n");
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kInsertNote4));
  View()->OnKeyDown(Qt::Key_Up);
  QTest::qWait(800);
  EXPECT_EQ(Player().LastAuditionTiming().requestFrame, 0u);
  Exit();
  const double peak = Peak(wav, 0, 100);
  EXPECT_TRUE(peak < 0.0001) << peak;  // no file (the output never opened) or a silent one
}

TEST_F(EntrySoundTest, TheSelectedRangeLoopsUntilEsc) {
  StartWith("Loop=1\n", "null");
  // A measure of quarters, a bar, a measure of eighths: the second measure
  // selected (positions 6 .. 13).
  for (int i = 0; i < 4; ++i) Finger().InsertNote(-1, 30, length::kQuarter, 0);
  Finger().InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr);
  for (int i = 0; i < 8; ++i) Finger().InsertNote(-1, 33, length::kEighth, 0);
  Finger().InsertNote(-1, 35, length::kWhole, 0);
  View()->SetCursorIndex(6);
  View()->GetEditor().DragSelection(14);
  View()->GetEditor().EndSelectionDrag();
  ASSERT_TRUE(Frame()->GetCommandState(cmd::kPlaySelection).enabled);
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kPlaySelection));
  ASSERT_TRUE(app->GetPlayback()->IsActive());
  // Two rounds of one measure at 125 BPM take under 4 s; the shown position
  // stays in the measure.
  uint64_t lowest = ~uint64_t{0}, highest = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const uint64_t tick = app->GetPlayback()->GetShownTick();
        lowest = std::min(lowest, tick);
        highest = std::max(highest, tick);
        return Player().GetStatus().loops >= 2;
      },
      8000));
  EXPECT_TRUE(app->GetPlayback()->IsActive());
  EXPECT_GE(lowest, 1920u);
  EXPECT_LT(highest, 3840u);
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kPlayStop));  // Esc
  EXPECT_FALSE(app->GetPlayback()->IsActive());
  // Without a selection the command plays from the cursor's measure on.
  View()->GetEditor().ClearSelection();
  View()->SetCursorIndex(8);
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kPlaySelection));
  ASSERT_TRUE(app->GetPlayback()->IsActive());
  EXPECT_EQ(app->GetPlayback()->GetShownTick(), 1920u);
  ASSERT_TRUE(WaitUntil([&] { return app->GetPlayback()->GetShownTick() >= 3840; }, 6000)) << "past the range";
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kPlayStop));
}

TEST_F(EntrySoundTest, AdvanceCursorKeepsTheTypedOrder) {
  StartWith("[Edit]\nAdvanceCursor=1\n", "null");
  View()->setFocus();
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kInsertNote4));
  View()->OnKeyDown(Qt::Key_Up);
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kInsertNote4));
  View()->OnKeyDown(Qt::Key_Up);
  View()->OnKeyDown(Qt::Key_Up);
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kInsertNote8));
  EXPECT_EQ(Saved(), (Objs{"n31/3", "n33/3", "n33/4"}));
}

TEST_F(EntrySoundTest, AutoBarsPutTheBarAfterAFullMeasure) {
  StartWith("[Edit]\nAutoBars=1\n", "null");
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kInsertNote4));
    View()->OnKeyDown(Qt::Key_Right);  // the default entry: Right after each note
  }
  EXPECT_EQ(Saved(), (Objs{"n30/3", "n30/3", "n30/3", "n30/3", "|", "n30/3"}));
}

#if PARTIVA_APP_TEST_JACK
TEST_F(EntrySoundTest, AMidiKeyboardEntersNotesAndChordsIntoTheScore) {
  if (std::system("command -v jackd >/dev/null 2>&1") != 0) GTEST_SKIP() << "jackd is not installed";
  jacktest::JackServer server;
  ASSERT_TRUE(server.Up()) << "the JACK dummy server did not start";
  StartWith("[Edit]\nAdvanceCursor=1\n", "null");
  partiva::audio::MidiInput* input = app->GetMidiInput();
  ASSERT_NE(input, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return input->HasJack(); }, 3000));

  // A keyboard plugged in while the editor runs.
  jacktest::Keyboard keyboard("usb-keyboard");
  ASSERT_TRUE(keyboard.Ok());
  ASSERT_TRUE(WaitUntil([&] { return input->Connected() == std::vector<std::string>{keyboard.Id()}; }, 1500));
  const auto devices = app->ListMidiDevices();
  EXPECT_TRUE(std::any_of(devices.begin(), devices.end(), [&](const auto& d) { return d.first == keyboard.Id(); }));

  auto play = [&](std::vector<std::array<uint8_t, 3>> on, size_t objects) {
    keyboard.Send(on);
    const bool entered = WaitUntil([&] { return Finger().GetCount() - 1 == static_cast<int>(objects); }, 2000);
    for (auto& m : on) m = {static_cast<uint8_t>(0x80 | (m[0] & 0x0F)), m[1], 0};
    keyboard.Send(on);
    QTest::qWait(80);
    return entered;
  };
  ASSERT_TRUE(Frame()->ExecuteCommand(cmd::kInsertRest8));  // the entry length: eighths
  ASSERT_TRUE(play({{0x90, 60, 90}}, 2));                       // C4
  EXPECT_NE(Player().LastAuditionTiming().requestFrame, 0u) << "the key sounded (thru)";
  ASSERT_TRUE(play({{0x90, 67, 70}, {0x90, 64, 100}, {0x90, 60, 80}}, 3));  // C E G together
  host->GetDocument()->GetMember(0)->SetAttrValue(attr::member::kKey, 2);  // D major
  ASSERT_TRUE(play({{0x90, 66, 90}}, 4));  // F sharp: the key's, no mark
  ASSERT_TRUE(play({{0x90, 68, 90}}, 5));  // G sharp
  host->GetDocument()->GetMember(0)->SetAttrValue(attr::member::kKey, 10);  // E flat major
  ASSERT_TRUE(play({{0x90, 61, 90}}, 6));  // D flat
  // Beyond the treble staff: refused with a message, nothing entered.
  keyboard.Send({{0x90, 4, 90}});
  ASSERT_TRUE(WaitUntil([&] { return !app->GetServices().lastStatusError.empty(); }, 2000));
  EXPECT_EQ(app->GetServices().lastStatusError, "エラー : この高さの音は譜表に書けません");
  keyboard.Send({{0x80, 4, 0}});
  QTest::qWait(100);
  c_marks = true;
  EXPECT_EQ(Saved(), (Objs{"r/4", "n29 /4", "n33+31+29 /4", "n32 /4", "n33#/4", "n30b/4"}));
  // The options choose no device: the port lets go of the keyboard.
  app->m_strMidiInput = partiva::audio::MidiInput::kNoDevice;
  app->ApplyPlaybackSettings();
  EXPECT_TRUE(WaitUntil([&] { return input->Connected().empty(); }, 1500));
  Exit();  // before the server goes
}
#endif
