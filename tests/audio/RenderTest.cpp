// Offline rendering: the sound file has sound where the notes are and
// silence at the rests, at the times the tempo gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <filesystem>

#include "AudioTestSupport.h"
#include "audio/AudioExport.h"
#include "audio/Synth.h"
#include "platform/FileIO.h"

using namespace audiotest;
namespace audio = partiva::audio;
namespace fs = std::filesystem;

namespace {
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("render-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    std::string error;
    ASSERT_TRUE(engine.Load(TestSoundFont(), error)) << error;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Render(const perform::Performance& p, const std::string& name) {
    std::string path = (dir / name).string(), error;
    auto r = audio::RenderToFile(engine, std::make_shared<perform::Performance>(p), path, nullptr, error);
    EXPECT_EQ(r, audio::ExportResult::kDone) << error;
    return path;
  }
  // The first time after `from` seconds where the sound rises above `level`.
  static double Onset(const Sound& s, double from, float level = 0.01f) {
    for (size_t i = static_cast<size_t>(from * s.rate) * s.channels; i < s.samples.size(); ++i)
      if (std::fabs(s.samples[i]) > level) return double(i / s.channels) / s.rate;
    return -1;
  }
  fs::path dir;
  audio::SynthEngine engine;
};
}  // namespace

TEST_F(RenderTest, SoundWhereNotesAreAndSilenceAtRests) {
  // 120 BPM: a half note, a whole-note rest, a half note (seconds 0-1, 1-3, 3-4).
  auto p = MakePerformance({{72, 0, 960}, {72, 2880, 960}}, 0, 0);
  for (const char* name : {"out.wav", "out.flac"}) {
    SCOPED_TRACE(name);
    Sound s = ReadSound(Render(p, name));
    ASSERT_EQ(s.rate, 44100);
    ASSERT_EQ(s.channels, 2);
    EXPECT_GT(s.Rms(0.05, 0.9), 0.003);
    EXPECT_LT(s.Rms(1.8, 2.95), 0.0005);  // the rest, once the first note has died away
    EXPECT_GT(s.Rms(3.05, 3.9), 0.003);
    EXPECT_NEAR(Onset(s, 2.5), 3.0, 0.01);
    // The file ends soon after the last note's release.
    EXPECT_GT(s.Frames(), 4u * 44100);
    EXPECT_LT(s.Frames(), size_t((4 + audio::kMaxTailSeconds) * 44100) + 8192);
  }
  EXPECT_EQ(fs::path(dir / "out.flac").extension(), ".flac");
  EXPECT_LT(fs::file_size(dir / "out.flac"), fs::file_size(dir / "out.wav"));
}

TEST_F(RenderTest, TracksOfOneChannelPlayInTheOrderOfThePerformance) {
  // Track 0 starts a note at second 1 that track 1 ends there: at one tick
  // every track's note-offs go before any note-on, so the new note sounds.
  auto p = MakePerformance({{72, 960, 960}}, 0, 0);
  using perform::EventOrder;
  p.tracks.push_back({"A1", 0, 1, 0, 0, {}, {}});
  p.tracks[1].events = {perform::MidiEvent(0, EventOrder::kNoteOn, 0x90, 72, 100),
                        perform::MidiEvent(960, EventOrder::kNoteOff, 0x80, 72, 0)};
  p.positions.resize(2);
  Sound s = ReadSound(Render(p, "two.wav"));
  EXPECT_GT(s.Rms(0.1, 0.9), 0.003);
  EXPECT_GT(s.Rms(1.3, 1.9), 0.003);
}

TEST_F(RenderTest, TempoEventsMoveTheNotes) {
  // At 240 BPM the note at tick 1920 starts after one second.
  auto p = MakePerformance({{60, 0, 240}, {67, 1920, 240}}, 0, 0, 250000);
  Sound s = ReadSound(Render(p, "fast.wav"));
  EXPECT_NEAR(Onset(s, 0.7), 1.0, 0.01);
}

TEST_F(RenderTest, ChannelTenPlaysPercussion) {
  // Key 38 on channel 10 is a snare drum whatever the program.
  auto drums = MakePerformance({{38, 0, 480}}, 9, 0);
  Sound s = ReadSound(Render(drums, "drums.wav"));
  EXPECT_GT(s.Rms(0.0, 0.3), 0.005);
}

TEST_F(RenderTest, StoppingLeavesNoFileAndKeepsAnOldOne) {
  auto p = MakePerformance({{60, 0, 48000}});
  std::string path = (dir / "stopped.wav").string(), error;
  { std::ofstream(path) << "older"; }
  int calls = 0;
  auto r = audio::RenderToFile(engine, std::make_shared<perform::Performance>(p), path,
                               [&](uint64_t done, uint64_t total) {
                                 EXPECT_LE(done, total);
                                 return ++calls < 3;
                               },
                               error);
  EXPECT_EQ(r, audio::ExportResult::kStopped);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(fs::file_size(path), 5u);
  // Nothing but the old file is left in the folder.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"stopped.wav"});
}

TEST_F(RenderTest, AFileOfTheTemporaryNameIsNeverTouched) {
  // Another export's (or the user's) file that looks like a temporary one.
  const std::string other = (dir / "take.wav.part").string();
  { std::ofstream(other) << "someone else's"; }
  Render(MakePerformance({{60, 0, 480}}), "take.wav");
  std::ifstream in(other);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "someone else's");
}

// Temporary files that earlier versions left beside the target go once
// nobody has written to them for a while; a fresh one may be another
// export's and stays.
TEST_F(RenderTest, OldTemporaryFilesOfEarlierVersionsAreCleared) {
  const fs::path old = dir / ".partiva-audio-Ab12Cd", fresh = dir / ".partiva-audio-Xy34Zw";
  { std::ofstream(old) << "half a take"; }
  { std::ofstream(fresh) << "being written"; }
  fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(2));
  Render(MakePerformance({{60, 0, 480}}), "take.wav");
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(fresh));
}

// The audio export refuses what the MIDI and MusicXML exports refuse, with
// the same reason, and leaves the same things behind: nothing new.
TEST_F(RenderTest, WhatEveryExportRefusesIsRefusedWithTheSameReason) {
  auto p = MakePerformance({{60, 0, 480}});
  fs::create_directories(dir / "folder.wav");
  { std::ofstream(dir / "readonly.wav") << "old"; }
  fs::permissions(dir / "readonly.wav", fs::perms::owner_read | fs::perms::group_read);
  struct Case {
    const char* what;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"a folder that is not there", (dir / "no/such/x.wav").string()},
      {"a read-only file", (dir / "readonly.wav").string()},
      {"a folder where the file should be", (dir / "folder.wav").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string audioError, midiError;
    const auto r = audio::RenderToFile(engine, std::make_shared<perform::Performance>(p), c.path, nullptr, audioError);
    EXPECT_EQ(r, audio::ExportResult::kFailed);
    EXPECT_FALSE(partiva::WriteFileAtomically(c.path, "MThd", midiError));
    EXPECT_EQ(audioError, midiError);
    EXPECT_NE(audioError, "");
    EXPECT_EQ(audioError.find("No Error"), std::string::npos);
  }
  std::ifstream in(dir / "readonly.wav");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "old");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"folder.wav", "readonly.wav"}));
}

// A symbolic link stays one and its target gets the sound; a file with
// several names keeps them all (it is rewritten in place).
TEST_F(RenderTest, LinksAreKeptAsEveryExportKeepsThem) {
  auto p = MakePerformance({{60, 0, 480}});
  fs::create_directories(dir / "real");
  { std::ofstream(dir / "real/take.wav") << "old take"; }
  fs::create_symlink("real/take.wav", dir / "link.wav");
  Render(p, "link.wav");
  EXPECT_TRUE(fs::is_symlink(dir / "link.wav"));
  EXPECT_GT(ReadSound((dir / "real/take.wav").string()).Frames(), 0u);

  { std::ofstream(dir / "a.wav") << "old contents"; }
  fs::create_hard_link(dir / "a.wav", dir / "b.wav");
  Render(p, "a.wav");
  EXPECT_EQ(fs::hard_link_count(dir / "a.wav"), 2u);
  EXPECT_GT(ReadSound((dir / "b.wav").string()).Frames(), 0u);
  EXPECT_EQ(fs::file_size(dir / "a.wav"), fs::file_size(dir / "b.wav"));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.wav", "b.wav", "link.wav", "real"}));
}

// The sound lasts as long as the score, its trailing rests included: a
// quarter note and two whole rests at 125 BPM are 0.48 + 3.84 s.
TEST_F(RenderTest, TheSoundLastsTheScoreWithItsTrailingRests) {
  auto p = MakePerformance({{72, 0, 480}}, 0, 0, 480000);
  for (perform::Track& t : p.tracks) t.endTick = 480 + 2 * 1920;
  const Sound s = ReadSound(Render(p, "rests.wav"));
  const double seconds = double(s.Frames()) / s.rate;
  EXPECT_GE(seconds, 4.32);
  EXPECT_LE(seconds, 4.32 + audio::kMaxTailSeconds);
  EXPECT_GT(s.Rms(0.05, 0.4), 0.003);
  EXPECT_LT(s.Rms(3.0, 4.3), 0.0005);
  // Without rests after it, the note's sound and its release.
  for (perform::Track& t : p.tracks) t.endTick = 480;
  const Sound short_ = ReadSound(Render(p, "norests.wav"));
  EXPECT_LT(double(short_.Frames()) / short_.rate, 0.48 + audio::kMaxTailSeconds + 0.1);
}

TEST(SynthEngine, RefusesFilesThatAreNoSoundFont) {
  audio::SynthEngine engine;
  std::string error;
  EXPECT_FALSE(engine.Load("/no/such.sf2", error));
  EXPECT_NE(error.find("/no/such.sf2"), std::string::npos);
  fs::path bogus = fs::temp_directory_path() / ("bogus-" + std::to_string(::getpid()) + ".sf2");
  { std::ofstream(bogus) << "RIFF not really"; }
  EXPECT_FALSE(engine.Load(bogus.string(), error));
  EXPECT_FALSE(engine.IsLoaded());
  fs::remove(bogus);
}
