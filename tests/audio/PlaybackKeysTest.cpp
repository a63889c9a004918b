// The built-in player sounds a member's keys as the MIDI file does: a key
// held by two notes of one channel sounds until the later one ends (the
// events themselves are checked in tests/perform/ChannelKeysTest.cpp).
// Heard through the file sink with a sustaining organ, whose notes last
// exactly while held.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "AudioTestSupport.h"
#include "audio/Player.h"
#include "mml/ScoreBuilder.h"
#include "model/AttributeIds.h"
#include "perform/Performance.h"

using namespace audiotest;
namespace audio = partiva::audio;
using State = audio::Player::State;
using namespace std::chrono_literals;

namespace {

// The sound of the whole score played by the player into a file.
Sound Play(const COrviDTMDoc& doc) {
  const std::string path =
      std::filesystem::temp_directory_path() / ("keys-" + std::to_string(::getpid()) + ".wav");
  {
    audio::Player player(TestSoundFont(), "file:" + path);
    player.Play(std::make_shared<perform::Performance>(perform::BuildPerformance(doc, {})));
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (player.GetStatus().state != State::kPlaying && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(5ms);
    while (player.GetStatus().state == State::kPlaying && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(5ms);
  }
  Sound s = ReadSound(path);
  std::filesystem::remove(path);
  return s;
}

struct Case {
  const char* name;
  std::function<void(COrviDTMDoc&)> fill;  // member A, an organ; tempo 240: a quarter is 0.25 s
  double soundFrom, soundTo;                // a stretch that must sound
  double silentFrom, silentTo;              // and one that must not
};

const Case kCases[] = {
    {"a quarter of another finger does not cut a whole note on its key",
     [](COrviDTMDoc& d) {
       test::Note(d.m_Members[0].GetFinger(0), 29, length::kWhole);  // 0-1 s
       test::Rest(d.m_Members[0].GetFinger(1));
       test::Note(d.m_Members[0].GetFinger(1), 29);  // 0.25-0.5 s
       test::Rest(d.m_Members[0].GetFinger(0), length::kWhole);
       test::Note(d.m_Members[0].GetFinger(0), 36, length::kEighth);  // 2 s: the end
     },
     0.65, 0.95, 1.4, 1.95},
    {"a tempo command in free MML text slows the player from its object on",
     [](COrviDTMDoc& d) {
       COrviFinger& f = d.m_Members[0].GetFinger(0);
       test::Note(f, 29);                                                   // 0-0.25 s
       test::Rest(f)->m_AttrList.AddString(attr::object::kFreeMml, "%60");  // 0.25-1.25 s
       test::Note(f, 29);                                                   // 1.25-2.25 s
     },
     1.4, 2.1, 0.7, 1.2},
};

class PlaybackKeys : public ::testing::TestWithParam<Case> {};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

TEST_P(PlaybackKeys, EachKeySoundsWhileANoteHoldsIt) {
  const Case& c = GetParam();
  auto doc = test::NewDocument();
  doc->m_AttrList.SetDword(attr::doc::kTempo, 1, 240);
  doc->m_Members[0].SetAttrValue(attr::member::kInstrument, 20);  // church organ
  c.fill(*doc);
  const Sound s = Play(*doc);
  ASSERT_GT(s.Frames(), 0u);
  EXPECT_GT(s.Rms(c.soundFrom, c.soundTo), 0.01);
  EXPECT_LT(s.Rms(c.silentFrom, c.silentTo), 0.001);
}

INSTANTIATE_TEST_SUITE_P(Keys, PlaybackKeys, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n;
  for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return n;
});

}  // namespace
