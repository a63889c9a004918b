// The performance structure itself: selections, track positions, object
// ticks and the performance from a later tick on.
#include "perform/Performance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mml/ScoreBuilder.h"
#include "model/AttributeIds.h"

namespace {

using namespace partiva::perform;
using test::AddChord;
using test::Bar;
using test::Note;
using test::Rest;
using test::Tuplet;

std::vector<std::string> TrackNames(const Performance& p) {
  std::vector<std::string> v;
  for (const Track& t : p.tracks) v.push_back(t.name);
  return v;
}

std::unique_ptr<COrviDTMDoc> ThreeMembers() {
  auto doc = test::NewDocument();
  Note(doc->m_Members[0].GetFinger(0), 29);
  Note(doc->m_Members[0].GetFinger(3), 30);
  Note(doc->m_Members[1].GetFinger(3), 31);
  Note(doc->m_Members[15].GetFinger(0), 32);
  return doc;
}

TEST(Performance, SelectionsAreThoseOfTestPlayback) {
  auto doc = ThreeMembers();
  EXPECT_EQ(TrackNames(BuildPerformance(*doc, {})), (std::vector<std::string>{"A0", "A3", "B3", "Z0"}));
  EXPECT_EQ(TrackNames(BuildPerformance(*doc, {0, -1})), (std::vector<std::string>{"A0", "A3"}));
  EXPECT_EQ(TrackNames(BuildPerformance(*doc, {1, 3})), (std::vector<std::string>{"B3"}));
  EXPECT_EQ(TrackNames(BuildPerformance(*doc, {-1, 3})), (std::vector<std::string>{"A3", "B3"}));
  EXPECT_TRUE(BuildPerformance(*doc, {2, -1}).tracks.empty());
  // One finger alone carries its member's settings.
  const Performance b3 = BuildPerformance(*doc, {-1, 3});
  int programs = 0;
  for (const MidiEvent& e : b3.events)
    if ((e.status & 0xF0) == 0xC0) ++programs;
  EXPECT_EQ(programs, 2);
}

TEST(Performance, EventsAreSortedAndTracksAndChannelsAgree) {
  auto doc = ThreeMembers();
  for (int m = 0; m < 16; ++m) {
    COrviFinger& f = doc->m_Members[m].GetFinger(m % 10);
    for (int i = 0; i < 40; ++i) {
      CMusicDataObject* n = Note(f, static_cast<uint8_t>(25 + (i * 7 + m) % 20), static_cast<uint8_t>(3 + i % 4));
      if (i % 5 == 0) AddChord(n, {static_cast<uint8_t>(n->m_nScale - 2)});
      if (i % 7 == 0) n->m_AttrList.AddDword(attr::object::kVolume, 90, static_cast<uint32_t>(i % 15), 0);
      if (i % 9 == 0) Bar(f);
    }
  }
  const Performance p = BuildPerformance(*doc, {});
  ASSERT_FALSE(p.events.empty());
  EXPECT_EQ(p.events.front().status, 0xFF);
  EXPECT_EQ(p.events.front().tempo, 480000u);  // tempo 125
  EXPECT_TRUE(std::is_sorted(p.events.begin(), p.events.end(),
                             [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; }));
  uint64_t last = 0;
  for (const MidiEvent& e : p.events) {
    if (e.status == 0xFF) continue;
    ASSERT_LT(e.track, p.tracks.size());
    EXPECT_EQ(e.status & 0x0F, p.tracks[e.track].channel);
    last = std::max(last, e.tick);
  }
  EXPECT_EQ(p.endTick, last);
  for (const Track& t : p.tracks) EXPECT_EQ(t.channel, t.member);
}

TEST(Performance, PositionsAndObjectTicks) {
  auto doc = test::NewDocument();
  COrviFinger& f = doc->m_Members[1].GetFinger(2);
  Note(f, 29);                             // 1: 0
  Bar(f);                                  // 2: 480
  Tuplet(f, {29, 30, 31}, length::kHalf);  // 3: 480
  Rest(f, length::kEighth);                // 4: 1440
  AddChord(Note(f, 33), {31});             // 5: 1680
  const Performance p = BuildPerformance(*doc, {});
  ASSERT_EQ(p.positions.size(), 1u);
  EXPECT_EQ(p.positions[0].objectTicks, (std::vector<uint64_t>{0, 480, 480, 1440, 1680}));
  EXPECT_EQ(p.tracks[0].endTick, 2160u);
  for (uint32_t i = 1; i <= 5; ++i) EXPECT_EQ(TickOfObject(*doc, 1, 2, i), p.positions[0].objectTicks[i - 1]) << i;
  EXPECT_EQ(TickOfObject(*doc, 1, 2, 6), 2160u);  // the end position
  EXPECT_EQ(TickOfObject(*doc, 1, 2, 60), 2160u);
  EXPECT_EQ(TickOfObject(*doc, 1, 3, 1), 0u);     // an empty finger
  EXPECT_EQ(TickOfObject(*doc, 16, 0, 1), 0u);
}

TEST(Performance, StartingAtSendsTheSettingsInForceFirst) {
  auto doc = test::NewDocument();
  doc->m_Members[0].SetAttrValue(attr::member::kInstrument, 20);
  COrviFinger& f = doc->m_Members[0].GetFinger(0);
  Note(f, 29)->m_AttrList.AddDword(attr::object::kInstrument, 41, 2, 0);  // bank 2 program 40 at 0
  Note(f, 30, length::kHalf)->m_AttrList.AddDword(attr::object::kVolume, 90, 0, 0);  // 480..1440, crosses 960
  Note(f, 31)->m_AttrList.AddDword(attr::object::kVolume, 70, 0, 0);  // at 1440
  COrviFinger& g = doc->m_Members[1].GetFinger(0);
  Rest(g);
  Note(g, 29)->m_AttrList.AddDword(attr::object::kReverb, 33, 0, 0);  // 480
  Note(g, 29, length::kWhole);                                           // 960..2880
  const Performance whole = BuildPerformance(*doc, {});
  const Performance part = StartingAt(whole, 960);

  EXPECT_EQ(part.tracks.size(), whole.tracks.size());
  EXPECT_EQ(part.endTick, whole.endTick - 960);
  struct Ev {
    uint64_t tick;
    uint16_t track;
    int status, d1, d2;
    bool operator==(const Ev& o) const {
      return tick == o.tick && track == o.track && status == o.status && d1 == o.d1 && d2 == o.d2;
    }
  };
  std::vector<Ev> got;
  for (const MidiEvent& e : part.events)
    if (e.status != 0xFF) got.push_back({e.tick, e.track, e.status, e.data1, e.data2});
  const std::vector<Ev> want = {
      // member A: bank 2, program 40 (from the object), volume 90, pan
      {0, 0, 0xB0, 0, 2}, {0, 0, 0xB0, 32, 0}, {0, 0, 0xC0, 40, 0}, {0, 0, 0xB0, 7, 90}, {0, 0, 0xB0, 10, 64},
      // member B: program, volume, pan, reverb
      {0, 1, 0xC1, 0, 0}, {0, 1, 0xB1, 7, 127}, {0, 1, 0xB1, 10, 64}, {0, 1, 0xB1, 91, 33},
      // B's whole note starts at 960; A's half note started before: neither on nor off
      {0, 1, 0x91, 60, 100}, {480, 0, 0xB0, 7, 70}, {480, 0, 0x90, 64, 100}, {960, 0, 0x80, 64, 64},
      {1920, 1, 0x81, 60, 64}};
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_TRUE(got[i] == want[i]) << i << ": " << got[i].tick << " " << got[i].track << " " << std::hex << got[i].status
                                   << " " << std::dec << got[i].d1 << " " << got[i].d2;
  ASSERT_FALSE(part.events.empty());
  EXPECT_EQ(part.events.front().status, 0xFF);
  EXPECT_EQ(part.events.front().tick, 0u);
  EXPECT_EQ(part.positions[0].objectTicks, (std::vector<uint64_t>{0, 0, 480}));
  // From the start, nothing changes.
  const Performance same = StartingAt(whole, 0);
  ASSERT_EQ(same.events.size(), whole.events.size());
}

TEST(Performance, LargeScoreBuiltOnWorkersEqualsTheSameScoreBuiltSmall) {
  // A score big enough to be shared among worker threads must give exactly
  // the events its fingers give one by one.
  auto doc = test::NewDocument();
  for (int m = 0; m < 4; ++m)
    for (int fi = 0; fi < 10; ++fi) {
      COrviFinger& f = doc->m_Members[m].GetFinger(fi);
      for (int i = 0; i < 700; ++i) {
        CMusicDataObject* n = Note(f, static_cast<uint8_t>(22 + (i * 5 + fi) % 25), static_cast<uint8_t>(3 + (i + m) % 3));
        if (i % 6 == 0) AddChord(n, {static_cast<uint8_t>(n->m_nScale - 3)});
        if (i % 10 == 9) Bar(f);
      }
    }
  const Performance whole = BuildPerformance(*doc, {});
  size_t total = 0;
  for (int m = 0; m < 4; ++m)
    for (int fi = 0; fi < 10; ++fi) {
      const Performance one = BuildPerformance(*doc, {m, fi});
      // Notes only: a finger performed alone carries its member's settings.
      auto isNote = [](const MidiEvent& e) { return (e.status & 0xE0) == 0x80; };
      std::vector<MidiEvent> fromWhole;
      for (const MidiEvent& e : whole.events)
        if (isNote(e) && whole.tracks[e.track].name == one.tracks[0].name) fromWhole.push_back(e);
      std::vector<MidiEvent> alone;
      for (const MidiEvent& e : one.events)
        if (isNote(e)) alone.push_back(e);
      ASSERT_EQ(fromWhole.size(), alone.size()) << m << fi;
      for (size_t i = 0; i < alone.size(); ++i) {
        EXPECT_EQ(fromWhole[i].tick, alone[i].tick);
        EXPECT_EQ(fromWhole[i].status, alone[i].status);
        EXPECT_EQ(fromWhole[i].data1, alone[i].data1);
      }
      total += alone.size();
    }
  EXPECT_GT(total, 40000u);
}

}  // namespace

namespace {

bool SameEvents(const std::vector<MidiEvent>& a, const std::vector<MidiEvent>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].tick != b[i].tick || a[i].track != b[i].track || a[i].status != b[i].status ||
        a[i].data1 != b[i].data1 || a[i].data2 != b[i].data2 || a[i].metaType != b[i].metaType ||
        a[i].tempo != b[i].tempo)
      return false;
  return true;
}

TEST(Performance, KeptBuilderAndPerformanceGiveWhatAFreshBuildGives) {
  auto big = test::NewDocument();
  for (int fi = 0; fi < 10; ++fi)
    for (int i = 0; i < 3000; ++i) {
      CMusicDataObject* n = Note(big->m_Members[fi].GetFinger(fi), static_cast<uint8_t>(25 + (i + fi) % 20));
      if (i % 4 == 0) n->m_AttrList.AddString(attr::object::kFreeMml, "V80 x" + std::to_string(i % 3));
    }
  auto small = test::NewDocument();
  small->m_AttrList.SetDword(attr::doc::kTempo, 1, 60);
  Note(small->m_Members[3].GetFinger(1), 29);
  Rest(small->m_Members[3].GetFinger(1));
  Note(small->m_Members[3].GetFinger(1), 30);

  PerformanceBuilder builder;
  Performance kept;
  for (const COrviDTMDoc* d : {big.get(), small.get(), big.get(), big.get()}) {
    builder.Build(*d, {}, kept);
    const Performance fresh = BuildPerformance(*d, {});
    EXPECT_TRUE(SameEvents(kept.events, fresh.events));
    EXPECT_EQ(TrackNames(kept), TrackNames(fresh));
    EXPECT_EQ(kept.skippedMml, fresh.skippedMml);
    EXPECT_EQ(kept.endTick, fresh.endTick);
    ASSERT_EQ(kept.positions.size(), fresh.positions.size());
    for (size_t t = 0; t < kept.positions.size(); ++t)
      EXPECT_EQ(kept.positions[t].objectTicks, fresh.positions[t].objectTicks);
  }
  EXPECT_EQ(kept.skippedMml, (std::vector<std::string>{"x0", "x1", "x2"}));
}

}  // namespace
