// The built-in player in real time, without a sound card: the clock sinks
// play at the pace of the music; the position moves and Stop ends it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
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
// The single note lasts 480 * 40 = 19200 ticks. At the default tempo 240 ticks take 0.25 s, so it
// sounds for 20 s and outlasts the 5 s default timeout of WaitFor; no test here sees it end by
// itself.
std::shared_ptr<const perform::Performance> Long() {
  return std::make_shared<perform::Performance>(MakePerformance({{60, 0, 480 * 40}}));
}
}  // namespace

TEST(Player, PlaysInRealTimeAndStops) {
  audio::Player player(TestSoundFont(), "null");
  uint64_t serial = player.Play(Long());
  // 4410 frames are 0.1 s at 44100 Hz, so the measurement below starts once the position is
  // already moving and startup time stays out of it.
  auto s = WaitFor(player, [](const auto& s) { return s.state == State::kPlaying && s.frame > 4410; });
  ASSERT_EQ(s.state, State::kPlaying);
  EXPECT_EQ(s.serial, serial);
  EXPECT_TRUE(s.soundFontReady);
  // Real time: what has been played keeps pace with the clock.
  const uint64_t before = s.frame;
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(400ms);
  const uint64_t played = player.GetStatus().frame - before;
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // For a sleep of exactly 0.4 s the music should advance 17640 frames; the bounds then accept
  // 8821 to 28507. The wide factors absorb scheduling delays, and the fixed 2048 frames do not
  // shrink with a short interval.
  EXPECT_GT(played, 0.5 * elapsed * 44100);
  EXPECT_LT(played, 1.5 * elapsed * 44100 + 2048);

  player.Stop();
  // No WaitFor here: the idle state has to show as soon as Stop returns.
  EXPECT_EQ(player.GetStatus().state, State::kIdle);
  std::this_thread::sleep_for(100ms);
  const uint64_t stopped = player.GetStatus().frame;
  // A playback still running would move on by about 4410 frames in this second pause, so equal
  // positions show that it has ended.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(player.GetStatus().frame, stopped);
}

TEST(Player, ASecondPlayReplacesTheFirst) {
  audio::Player player(TestSoundFont(), "null");
  player.Play(Long());
  // The first playback must pass 0.5 s (22050 frames) before it is replaced; otherwise a small
  // position afterwards would not show that the count began again.
  WaitFor(player, [](const auto& s) { return s.frame > 22050; });
  uint64_t second = player.Play(Long());
  // Both playbacks report kPlaying, so only the serial tells a status of the second from a late
  // one of the first.
  auto s = WaitFor(player, [&](const auto& s) { return s.state == State::kPlaying && s.serial == second; });
  EXPECT_EQ(s.serial, second);
  EXPECT_LT(s.frame, 22050u);
}

TEST(Player, FileSinkRecordsTheMusicAndPlaybackEndsByItself) {
  // The process id in the name keeps test runs at the same time from writing the same file.
  std::string path = std::filesystem::temp_directory_path() / ("player-" + std::to_string(::getpid()) + ".wav");
  {
    // The inner block destroys the player before the file is read back below.
    audio::Player player(TestSoundFont(), "file:" + path);
    // 0.25 s note, 0.5 s rest, 0.25 s note.
    player.Play(std::make_shared<perform::Performance>(MakePerformance({{72, 0, 240}, {72, 720, 240}})));
    // A player is idle before its playback starts too, so without this wait the next one could
    // return at once with nothing played.
    WaitFor(player, [](const auto& s) { return s.state == State::kPlaying; });
    auto s = WaitFor(player, [](const auto& s) { return s.state == State::kIdle; }, 8000ms);
    EXPECT_EQ(s.state, State::kIdle);
  }
  Sound sound = ReadSound(path);
  // The notes lie at 0 to 0.25 s and, from tick 720, at 0.75 to 1.0 s; each window stays a little
  // inside its note.
  EXPECT_GT(sound.Rms(0.02, 0.2), 0.01);
  EXPECT_GT(sound.Rms(0.77, 0.95), 0.01);
  std::filesystem::remove(path);
}

TEST(Player, NoAudioDeviceIsReportedNotWaitedFor) {
  audio::Player player(TestSoundFont(), "no-such-driver");
  player.Play(Long());
  // WaitFor returns the last status when its time is up, so a player that never reports the
  // failure fails the checks below and does not hang the test.
  auto s = WaitFor(player, [](const auto& s) { return s.state == State::kFailed; });
  EXPECT_EQ(s.state, State::kFailed);
  EXPECT_EQ(s.failure, audio::Player::Failure::kNoAudioDevice);
  EXPECT_NE(s.detail.find("no-such-driver"), std::string::npos);
}

TEST(Player, AMissingSoundFontIsReported) {
  audio::Player player("/no/such/font.sf2", "null");
  player.Play(Long());
  auto s = WaitFor(player, [](const auto& s) { return s.state == State::kFailed; });
  EXPECT_EQ(s.failure, audio::Player::Failure::kBadSoundFont);
  EXPECT_EQ(s.detail, "/no/such/font.sf2");
  EXPECT_FALSE(s.soundFontReady);

  audio::Player none("", "null");
  none.Play(Long());
  EXPECT_EQ(WaitFor(none, [](const auto& s) { return s.state == State::kFailed; }).failure,
            audio::Player::Failure::kNoSoundFont);
}

TEST(Player, TheSoundFontLoadsBeforeAnyoneAsksToPlay) {
  audio::Player player(TestSoundFont(), "null");
  auto s = WaitFor(player, [](const auto& s) { return s.soundFontReady; });
  EXPECT_TRUE(s.soundFontReady);
  EXPECT_EQ(s.state, State::kIdle);
  // A changed SoundFont is loaded anew, also without a playback.
  player.Configure("/no/such/font.sf2", "null");
  s = WaitFor(player, [](const auto& s) { return !s.soundFontReady; });
  EXPECT_FALSE(s.soundFontReady);
}

TEST(Player, ANewSoundFontWhilePlayingWaitsForTheNextPlayback) {
  audio::Player player(TestSoundFont(), "null");
  player.Play(Long());
  // The playback has to be running with the loaded SoundFont before the path changes, or the
  // checks below would prove nothing; hence ASSERT.
  ASSERT_EQ(WaitFor(player, [](const auto& s) { return s.state == State::kPlaying; }).state, State::kPlaying);
  player.Configure("/no/such/font.sf2", "null");
  // The player's control thread waits meanwhile: it does not spin.
  const std::clock_t c0 = std::clock();
  std::this_thread::sleep_for(300ms);
  // std::clock counts the processor time of the whole process, to which sleeping adds almost
  // nothing. A thread spinning through the pause would use about 0.3 s and break the limit of 0.2
  // s.
  EXPECT_LT(double(std::clock() - c0) / CLOCKS_PER_SEC, 0.2);
  auto s = player.GetStatus();
  EXPECT_EQ(s.state, State::kPlaying);  // the music goes on with the loaded one
  EXPECT_TRUE(s.soundFontReady);
  // This playback is the first to need the path set by Configure, so the bad SoundFont shows up
  // now.
  player.Play(Long());
  EXPECT_EQ(WaitFor(player, [](const auto& s) { return s.state == State::kFailed; }).failure,
            audio::Player::Failure::kBadSoundFont);
}
