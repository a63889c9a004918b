// One channel's keys: the fingers of a member share its channel, and a
// chord may hold one key twice. Whatever the notes, each key's note-ons and
// note-offs alternate on the channel and in every track, and the key sounds
// until the last note holding it ends: in the file read back (its tracks
// read together by tick, in track order at one tick, as a sequencer may),
// in the performance the player reads (EventMerge), and in a performance
// started part-way (StartingAt).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "SmfReader.h"
#include "mml/ScoreBuilder.h"
#include "model/AttributeIds.h"
#include "perform/Performance.h"
#include "perform/StandardMidiFile.h"

namespace {

using namespace partiva::perform;
using test::AddChord;
using test::Note;
using test::Rest;

struct Sound {
  uint64_t on, off;
  int key;
  bool operator==(const Sound& o) const { return on == o.on && off == o.off && key == o.key; }
};
std::ostream& operator<<(std::ostream& os, const Sound& s) {
  return os << "{" << s.on << "-" << s.off << " key " << s.key << "}";
}

struct Message {
  uint64_t tick;
  int channel, key;
  bool on;
};

// Pairs the note messages of one stream per channel and key; a second
// note-on of a sounding key or a note-off of a silent one is a fault.
std::vector<Sound> Pair(const std::vector<Message>& stream, int channel) {
  std::map<int, uint64_t> down;
  std::vector<Sound> out;
  for (const Message& m : stream) {
    if (m.channel != channel) continue;
    const auto it = down.find(m.key);
    if (m.on) {
      EXPECT_TRUE(it == down.end()) << "key " << m.key << " struck twice at " << m.tick;
      down[m.key] = m.tick;
    } else {
      EXPECT_TRUE(it != down.end()) << "key " << m.key << " let go twice at " << m.tick;
      if (it == down.end()) continue;
      out.push_back({it->second, m.tick, m.key});
      down.erase(it);
    }
  }
  EXPECT_TRUE(down.empty()) << "a key never let go";
  std::sort(out.begin(), out.end(), [](const Sound& a, const Sound& b) { return a.on != b.on ? a.on < b.on : a.key < b.key; });
  return out;
}

// The file's tracks read together: by tick, at one tick track by track.
std::vector<Message> FileStream(const smf::File& f) {
  struct At {
    uint64_t tick;
    size_t track, index;
    Message m;
  };
  std::vector<At> all;
  for (size_t t = 0; t < f.tracks.size(); ++t)
    for (size_t i = 0; i < f.tracks[t].events.size(); ++i) {
      const smf::Event& e = f.tracks[t].events[i];
      if (e.IsNoteOn() || e.IsNoteOff()) all.push_back({e.tick, t, i, {e.tick, e.channel(), e.data1, e.IsNoteOn()}});
    }
  std::stable_sort(all.begin(), all.end(), [](const At& a, const At& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.track != b.track ? a.track < b.track : a.index < b.index;
  });
  std::vector<Message> v;
  for (const At& a : all) v.push_back(a.m);
  return v;
}

// The performance as the player reads it.
std::vector<Message> PlayerStream(const Performance& p) {
  std::vector<Message> v;
  for (EventMerge m(p); !m.Done(); m.Next()) {
    const MidiEvent& e = m.Event();
    const bool on = e.Type() == 0x90 && e.Data2() > 0;
    if (on || e.Type() == 0x80 || e.Type() == 0x90) v.push_back({e.Tick(), e.Channel(), e.Data1(), on});
  }
  return v;
}

// Every track on its own: its notes pair up (the reader throws otherwise).
void CheckTracksPairUp(const smf::File& f) {
  for (const smf::Track& t : f.tracks) EXPECT_NO_THROW(smf::Notes(t)) << t.name;
}

// Per key, the stretches of time some sound holds it: overlapping ones
// joined, and those apart by at most `gap` ticks.
std::map<int, std::vector<std::pair<uint64_t, uint64_t>>> Stretches(std::vector<Sound> sounds, uint64_t gap) {
  std::sort(sounds.begin(), sounds.end(), [](const Sound& a, const Sound& b) { return a.on < b.on; });
  std::map<int, std::vector<std::pair<uint64_t, uint64_t>>> out;
  for (const Sound& s : sounds) {
    auto& v = out[s.key];
    if (!v.empty() && s.on <= v.back().second + gap)
      v.back().second = std::max(v.back().second, s.off);
    else
      v.push_back({s.on, s.off});
  }
  return out;
}

struct KeyCase {
  const char* name;
  std::function<void(COrviDTMDoc&)> fill;
  std::vector<Sound> sounds;  // channel 1 (member A)
};

COrviFinger& A(COrviDTMDoc& d, int f) { return d.m_Members[0].GetFinger(f); }

// C4 with B sharp 3 (the same key, 60) below it.
CMusicDataObject* CWithBSharp(COrviFinger& f, uint8_t len, int32_t tie) {
  CMusicDataObject* o = Note(f, 29, len, 0, 0, tie);
  AddChord(o, {28});
  o->m_pChord->m_nSemitone = semitone::kSharp;
  return o;
}

const KeyCase kKeyCases[] = {
    {"tied chord holding one key twice, tied into the same chord",
     [](COrviDTMDoc& d) {
       CWithBSharp(A(d, 0), length::kQuarter, 1);
       CWithBSharp(A(d, 0), length::kQuarter, 0);
       Note(A(d, 0), 31);
     },
     {{0, 960, 60}, {960, 1440, 64}}},
    {"tied chord holding one key twice, tied into one note of it",
     [](COrviDTMDoc& d) {
       CWithBSharp(A(d, 0), length::kQuarter, 1);
       Note(A(d, 0), 29);
     },
     {{0, 960, 60}}},
    {"untied chord holding one key twice",
     [](COrviDTMDoc& d) {
       CWithBSharp(A(d, 0), length::kHalf, 0);
       Note(A(d, 0), 29);
     },
     {{0, 960, 60}, {960, 1440, 60}}},
    {"a shorter note of another finger strikes the key again, the longer holds it",
     [](COrviDTMDoc& d) {
       Note(A(d, 0), 29, length::kWhole);
       Rest(A(d, 1));
       Note(A(d, 1), 29);
     },
     {{0, 479, 60}, {480, 1920, 60}}},
    {"the finger of the later track holds the key longer",
     [](COrviDTMDoc& d) {
       Note(A(d, 1), 29, length::kWhole);
       Rest(A(d, 0));
       Note(A(d, 0), 29);
     },
     {{0, 479, 60}, {480, 1920, 60}}},
    {"a longer note of another finger strikes again and holds the key to its end",
     [](COrviDTMDoc& d) {
       Note(A(d, 0), 29);
       Rest(A(d, 1), length::kEighth);
       Note(A(d, 1), 29, length::kWhole);
     },
     {{0, 239, 60}, {240, 2160, 60}}},
    {"two fingers striking together sound once, to the later end",
     [](COrviDTMDoc& d) {
       Note(A(d, 0), 29);
       Note(A(d, 3), 29, length::kHalf);
       Note(A(d, 3), 30);
     },
     {{0, 960, 60}, {960, 1440, 62}}},
    {"a note ending where another finger's note of its key begins",
     [](COrviDTMDoc& d) {
       Note(A(d, 2), 29);
       Rest(A(d, 0));
       Note(A(d, 0), 29);
     },
     {{0, 479, 60}, {480, 960, 60}}},
    {"three fingers in turn",
     [](COrviDTMDoc& d) {
       Note(A(d, 0), 29, length::kHalf);
       Rest(A(d, 1), length::kEighth);
       Note(A(d, 1), 29);
       Rest(A(d, 2));
       Note(A(d, 2), 29, length::kHalf);
     },
     {{0, 239, 60}, {240, 479, 60}, {480, 1440, 60}}},
    {"a legato note into the key another finger strikes",
     [](COrviDTMDoc& d) {
       Note(A(d, 1), 29, length::kQuarter, 0, 0, 1);  // C4 tied to D4: legato
       Note(A(d, 1), 30);
       Rest(A(d, 0));
       Note(A(d, 0), 29);
     },
     {{0, 479, 60}, {480, 960, 60}, {480, 960, 62}}},
};

class ChannelKeys : public ::testing::TestWithParam<KeyCase> {};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

TEST_P(ChannelKeys, EachKeyAlternatesAndSoundsToTheLastEnd) {
  const KeyCase& c = GetParam();
  auto doc = test::NewDocument();
  c.fill(*doc);
  const Performance perf = BuildPerformance(*doc, {});
  const std::string file = WriteStandardMidiFile(perf);
  EXPECT_EQ(WriteStandardMidiFile(*doc, {}), file);
  const smf::File f = smf::Read(file);
  CheckTracksPairUp(f);
  EXPECT_EQ(Pair(FileStream(f), 0), c.sounds) << "file";
  EXPECT_EQ(Pair(PlayerStream(perf), 0), c.sounds) << "player";
  // Started part-way, nothing hangs either.
  for (uint64_t from : {240u, 480u, 960u}) {
    const Performance part = StartingAt(perf, from);
    Pair(PlayerStream(part), 0);
    CheckTracksPairUp(smf::Read(WriteStandardMidiFile(part)));
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, ChannelKeys, ::testing::ValuesIn(kKeyCases), [](const auto& info) {
  std::string s;
  for (const char* p = info.param.name; *p; ++p) s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return s;
});

// Random members of several fingers on few keys, with chords, ties,
// staccato and arpeggios: the keys stay balanced everywhere, and the
// channel sounds each key exactly while some note holds it.
TEST(ChannelKeys, RandomMembersOnFewKeysStayBalanced) {
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE(seed);
    std::minstd_rand rng(seed);
    auto doc = test::NewDocument();
    for (int m : {0, 3}) {
      for (int fi = 0; fi < 4; ++fi) {
        COrviFinger& f = doc->m_Members[m].GetFinger(fi);
        for (int i = 0; i < 24; ++i) {
          const uint32_t kind = rng() % 8;
          const uint8_t len = static_cast<uint8_t>(2 + rng() % 4);
          if (kind == 0) {
            Rest(f, len);
            continue;
          }
          CMusicDataObject* o = Note(f, static_cast<uint8_t>(29 + rng() % 3), len, 0, rng() % 4 == 0, rng() % 3 == 0);
          if (kind == 1) CWithBSharp(f, len, rng() % 2);
          if (kind == 2) AddChord(o, {static_cast<uint8_t>(o->m_nScale - 1)});
          if (kind == 3) o->m_AttrList.SetDword(attr::object::kStaccato, 1, 1 + rng() % 9);
          if (kind == 4) {
            AddChord(o, {static_cast<uint8_t>(o->m_nScale - 2)});
            o->m_AttrList.SetDword(attr::object::kArpeggio, 2, 1 + rng() % 14);
          }
          if (rng() % 5 == 0) test::Bar(f);
        }
      }
    }
    const Performance perf = BuildPerformance(*doc, {});
    const std::string file = WriteStandardMidiFile(perf);
    ASSERT_EQ(WriteStandardMidiFile(*doc, {}), file);
    const smf::File f = smf::Read(file);
    CheckTracksPairUp(f);
    for (int ch : {0, 3}) {
      const std::vector<Sound> played = Pair(PlayerStream(perf), ch);
      EXPECT_EQ(Pair(FileStream(f), ch), played);
      // The channel sounds each key while any finger's note holds it (each
      // finger performed alone): the same stretches of time, but for the
      // tick a sound may stop before its key is struck again.
      std::vector<Sound> alone;
      for (int fi = 0; fi < 4; ++fi) {
        const std::vector<Sound> v = Pair(PlayerStream(BuildPerformance(*doc, {ch, fi})), ch);
        alone.insert(alone.end(), v.begin(), v.end());
      }
      EXPECT_EQ(Stretches(played, 1), Stretches(alone, 0)) << "channel " << ch;
    }
    for (uint64_t from : {700u, 3000u}) {
      const Performance part = StartingAt(perf, from);
      Pair(PlayerStream(part), 0);
      Pair(PlayerStream(part), 3);
    }
  }
}

}  // namespace
