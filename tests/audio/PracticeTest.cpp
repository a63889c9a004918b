// Auditions beside playback, and the practice aids of a playback (loop,
// metronome, count-in), played in real time into WAV files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "AudioTestSupport.h"
#include "PlayerWait.h"
#include "audio/Player.h"

using namespace audiotest;
namespace audio = partiva::audio;
using State = audio::Player::State;
using namespace std::chrono_literals;

namespace {
template <typename Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds timeout = 5000ms) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

struct TempWav {
  std::string path = std::filesystem::temp_directory_path() /
                     ("practice-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".wav");
  ~TempWav() {
    if (!std::getenv("PARTIVA_KEEP_WAV")) std::filesystem::remove(path);
  }
  static inline int counter = 0;
};

// Seconds (from the start of the file) where the sound rises sharply: a
// window of 10 ms at least twice as loud as the one before it and above
// `level`; rises closer than `gap` to the previous one are the same onset.
std::vector<double> Onsets(const Sound& s, double level, double gap = 0.1) {
  std::vector<double> out;
  const double win = 0.01;
  double before = 0;
  for (double t = 0; t + win <= double(s.Frames()) / s.rate; t += win) {
    const double now = s.Rms(t, t + win);
    if (now > level && now > 2 * before && (out.empty() || t - out.back() >= gap)) out.push_back(t);
    before = now;
  }
  return out;
}

audio::AuditionNote Heard(uint8_t key, uint32_t millis = 200) {
  audio::AuditionNote n;
  n.key = key;
  n.millis = millis;
  return n;
}
}  // namespace

TEST(Audition, SoundsWithinOneOutputPeriodWhileTheOutputIsKeptOpen) {
  TempWav wav;
  {
    audio::Player player(TestSoundFont(), "file:" + wav.path);
    player.KeepOutputOpen(true);
    ASSERT_TRUE(WaitUntil([&] { return player.OutputFrames() > 11025; }));
    player.Audition(Heard(72));
    ASSERT_TRUE(WaitUntil([&] { return player.LastAuditionTiming().firstSoundFrame != 0; }));
    const auto t = player.LastAuditionTiming();
    // The request is taken at the start of the next period of 256 frames
    // and sounds in it.
    EXPECT_GE(t.firstSoundFrame, t.requestFrame);
    EXPECT_LE(t.firstSoundFrame - t.requestFrame, 2u * 256u);
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(player.GetStatus().state, State::kIdle);  // an audition is no playback
  }
  Sound s = ReadSound(wav.path);
  ASSERT_GT(s.Frames(), 0u);
  const auto onsets = Onsets(s, 0.003);
  ASSERT_EQ(onsets.size(), 1u);
  // Short: 200 ms and the release, then quiet again.
  EXPECT_LT(s.Rms(onsets[0] + 0.8, onsets[0] + 1.0), 0.002);
  EXPECT_GT(s.Rms(onsets[0], onsets[0] + 0.15), 0.003);
}

TEST(Audition, OpensTheOutputWhenItIsClosed) {
  TempWav wav;
  {
    audio::Player player(TestSoundFont(), "file:" + wav.path);
    player.WaitUntilLoaded();
    EXPECT_EQ(player.OutputFrames(), 0u);
    player.Audition(Heard(67));
    ASSERT_TRUE(WaitUntil([&] { return player.LastAuditionTiming().firstSoundFrame != 0; }));
    std::this_thread::sleep_for(300ms);
  }
  EXPECT_GT(ReadSound(wav.path).Rms(0.0, 0.25), 0.003);
}

TEST(Audition, PlaysBesideAPlaybackWithoutChangingIt) {
  // The playback holds a long organ note on channel 1; the audition uses
  // another instrument on the same member and stops: the organ still sounds
  // after it and the playback goes on.
  TempWav wav;
  {
    audio::Player player(TestSoundFont(), "file:" + wav.path);
    player.Play(std::make_shared<perform::Performance>(MakePerformance({{48, 0, 480 * 6}}, 0, 19)));
    ASSERT_EQ(WaitFor(player, [](const auto& s) { return s.frame > 22050; }).state, State::kPlaying);
    audio::AuditionNote n = Heard(84, 150);
    n.program = 56;  // a trumpet against the piano
    player.Audition(n);
    ASSERT_TRUE(WaitUntil([&] { return player.LastAuditionTiming().firstSoundFrame != 0; }));
    auto s = WaitFor(player, [](const auto& s) { return s.frame > 2 * 44100; });
    EXPECT_EQ(s.state, State::kPlaying);
    player.Stop();
  }
  Sound s = ReadSound(wav.path);
  // The organ note still sounds well after the audition (0.5 s + 0.15 s),
  // as loud as before it.
  EXPECT_GT(s.Rms(1.5, 1.9), 0.5 * s.Rms(0.2, 0.45));
  EXPECT_GT(s.Rms(1.5, 1.9), 0.002);
}

TEST(Practice, ALoopPlaysAgainUntilStopped) {
  TempWav wav;
  audio::Player player(TestSoundFont(), "file:" + wav.path);
  audio::PlayOptions options;
  options.loop = true;
  options.loopEndTick = 480;  // one quarter at 120 BPM: 0.5 s a round
  player.Play(std::make_shared<perform::Performance>(MakePerformance({{72, 0, 240}})), options);
  auto s = WaitFor(player, [](const auto& s) { return s.loops >= 2; }, 4000ms);
  EXPECT_GE(s.loops, 2u);
  EXPECT_EQ(s.state, State::kPlaying);
  EXPECT_LE(s.tick, 480u);
  player.Stop();
  EXPECT_EQ(player.GetStatus().state, State::kIdle);
}

TEST(Practice, ALoopFromAMeasureStartsThereEachTime) {
  TempWav wav;
  {
    audio::Player player(TestSoundFont(), "file:" + wav.path);
    audio::PlayOptions options;
    options.loop = true;
    options.loopFromTick = 960;
    options.loopEndTick = 1440;
    // Notes at 0, 960: only the second one is in the loop, so the file has
    // one note every 0.5 s from its start.
    player.Play(std::make_shared<perform::Performance>(MakePerformance({{60, 0, 240}, {76, 960, 240}})), options);
    WaitFor(player, [](const auto& s) { return s.loops >= 3; }, 4000ms);
    player.Stop();
  }
  const auto onsets = Onsets(ReadSound(wav.path), 0.003);
  ASSERT_GE(onsets.size(), 3u);
  EXPECT_NEAR(onsets[1] - onsets[0], 0.5, 0.02);
  EXPECT_NEAR(onsets[2] - onsets[1], 0.5, 0.02);
}

TEST(Practice, TheMetronomeClicksOnTheBeatsAndTheCountInPrecedesTheMusic) {
  // 3/4 at 120 BPM, one organ note on the second beat of the first measure; the
  // count-in measure comes first, so the note sounds at 1.5 + 0.5 s, and the
  // clicks fall every 0.5 s from the start.
  TempWav wav;
  {
    audio::Player player(TestSoundFont(), "file:" + wav.path);
    perform::Performance p = MakePerformance({{52, 480, 360}}, 0, 19);  // an organ
    p.beatsPerMeasure = 3;
    p.endTick = 1440;
    audio::PlayOptions options;
    options.metronome = true;
    options.countIn = true;
    player.Play(std::make_shared<perform::Performance>(p), options);
    auto s = WaitFor(player, [](const auto& s) { return s.countingIn; }, 2000ms);
    EXPECT_TRUE(s.countingIn);
    s = WaitFor(player, [](const auto& s) { return s.state == State::kIdle; }, 8000ms);
    EXPECT_EQ(s.state, State::kIdle);
  }
  Sound s = ReadSound(wav.path);
  const auto onsets = Onsets(s, 0.003, 0.2);
  // Three count-in clicks and three clicks of the measure, 0.5 s apart, and
  // none once the music has ended.
  ASSERT_EQ(onsets.size(), 6u);
  for (size_t i = 1; i < 6; ++i) EXPECT_NEAR(onsets[i] - onsets[i - 1], 0.5, 0.02) << i;
  // The low note joins the click on the fifth beat (the measure's second).
  const double fifth = onsets[4];
  const double clickOnly = s.Rms(onsets[5] + 0.15, onsets[5] + 0.3);  // the sixth: a plain click
  EXPECT_GT(s.Rms(fifth + 0.15, fifth + 0.3), 2 * clickOnly);
}
