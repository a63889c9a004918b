// The performance structure itself: selections, track positions, object
// ticks and the performance from a later tick on.
#include "perform/Performance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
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

// One event of the whole performance in its one order, with its track.
struct Ev {
  uint64_t tick;
  size_t track;
  // Held as int, not as bytes, so that a failed comparison prints 60 as a number and not as a
  // character.
  int status, d1, d2;
  bool operator==(const Ev& o) const {
    return tick == o.tick && track == o.track && status == o.status && d1 == o.d1 && d2 == o.d2;
  }
};
// Status is printed in hex so that type and channel read apart, as in 91 for a note-on on the
// second channel. The stream goes back to decimal for the data bytes.
std::ostream& operator<<(std::ostream& os, const Ev& e) {
  return os << "{" << e.tick << " t" << e.track << " " << std::hex << e.status << std::dec << " " << e.d1 << " "
            << e.d2 << "}";
}

// Runs the merge to its end and copies each event out, so the result may outlive the performance
// and a temporary can be passed in.
std::vector<Ev> Merged(const Performance& p) {
  std::vector<Ev> v;
  for (EventMerge m(p); !m.Done(); m.Next())
    v.push_back({m.Event().Tick(), m.TrackIndex(), m.Event().Status(), m.Event().Data1(), m.Event().Data2()});
  return v;
}

// Notes in four fingers of three members: member 0 has two fingers in use, and finger 3 is in use
// in two members. That lets a selection by member, by finger or by both give a different list each
// time.
std::unique_ptr<COrviDTMDoc> ThreeMembers() {
  auto doc = test::NewDocument();
  Note(doc->m_Members[0].GetFinger(0), 29);
  Note(doc->m_Members[0].GetFinger(3), 30);
  Note(doc->m_Members[1].GetFinger(3), 31);
  Note(doc->m_Members[15].GetFinger(0), 32);
  return doc;
}

// A selection is a member and a finger, with -1 standing for all of them. Fingers without objects
// give no track, so selecting member 2 gives an empty performance.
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
  for (const Track& t : b3.tracks)
    for (const MidiEvent& e : t.events)
      if (e.Type() == 0xC0) ++programs;
  // A3 and B3 are on different channels, so each needs its own program change. A3 must send one
  // even though A0, the member's first finger, is not selected.
  EXPECT_EQ(programs, 2);
}

TEST(Performance, EventsAreSortedAndTracksAndChannelsAgree) {
  auto doc = ThreeMembers();
  // One finger for each of the 16 members, with m % 10 keeping the finger number in range. Each
  // channel therefore has exactly one track.
  for (int m = 0; m < 16; ++m) {
    COrviFinger& f = doc->m_Members[m].GetFinger(m % 10);
    for (int i = 0; i < 40; ++i) {
      // Since 7 and 20 share no factor, the steps run through all of 25 to 44 before repeating,
      // while the lengths cycle through four codes. Ticks of different tracks thus coincide at
      // some places and differ at others.
      CMusicDataObject* n = Note(f, static_cast<uint8_t>(25 + (i * 7 + m) % 20), static_cast<uint8_t>(3 + i % 4));
      if (i % 5 == 0) AddChord(n, {static_cast<uint8_t>(n->m_nScale - 2)});
      if (i % 7 == 0) n->m_AttrList.AddDword(attr::object::kVolume, 90, static_cast<uint32_t>(i % 15), 0);
      if (i % 9 == 0) Bar(f);
    }
  }
  const Performance p = BuildPerformance(*doc, {});
  ASSERT_EQ(p.tempos.size(), 1u);
  EXPECT_EQ(p.tempos[0].tick, 0u);
  // 60,000,000 microseconds a minute / 125 quarters = 480,000 for each quarter.
  EXPECT_EQ(p.tempos[0].microsPerQuarter, 480000u);  // tempo 125
  uint64_t last = 0;
  for (const Track& t : p.tracks) {
    EXPECT_EQ(t.channel, t.member);
    // Compared by Key() and not by tick alone, so the order of event kinds within one tick is
    // checked too.
    EXPECT_TRUE(std::is_sorted(t.events.begin(), t.events.end(),
                               [](const MidiEvent& a, const MidiEvent& b) { return a.Key() < b.Key(); }));
    for (const MidiEvent& e : t.events) {
      EXPECT_EQ(e.Channel(), t.channel);
      last = std::max(last, e.Tick());
    }
  }
  EXPECT_EQ(p.endTick, last);
  // The merge reads every event once, by tick.
  const std::vector<Ev> all = Merged(p);
  // An equal count shows that the merge neither drops nor repeats events. The check after it looks
  // at ticks only; the order within a tick has its own test below.
  EXPECT_EQ(all.size(), p.EventCount());
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const Ev& a, const Ev& b) { return a.tick < b.tick; }));
}

// The bar takes no time, so it shares tick 480 with the triplet after it. The triplet fills a half
// note, 480 + 960 = 1440, the eighth rest leads to 1680 and the quarter chord ends at 2160.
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
  // One entry for each object: the triplet counts once, at its first note, although reading it
  // gives three timed notes.
  EXPECT_EQ(p.positions[0].objectTicks, (std::vector<uint64_t>{0, 480, 480, 1440, 1680}));
  EXPECT_EQ(p.tracks[0].endTick, 2160u);
  // Object numbers start at 1 and the vector at 0, hence i - 1. TickOfObject works from the
  // document, so this checks that both ways agree.
  for (uint32_t i = 1; i <= 5; ++i) EXPECT_EQ(TickOfObject(*doc, 1, 2, i), p.positions[0].objectTicks[i - 1]) << i;
  EXPECT_EQ(TickOfObject(*doc, 1, 2, 6), 2160u);  // the end position
  EXPECT_EQ(TickOfObject(*doc, 1, 2, 60), 2160u);
  EXPECT_EQ(TickOfObject(*doc, 1, 3, 1), 0u);     // an empty finger
  // Members run from 0 to 15, so 16 is out of range and gives 0, like an empty finger.
  EXPECT_EQ(TickOfObject(*doc, 16, 0, 1), 0u);
}

TEST(Performance, StartingAtSendsTheSettingsInForceFirst) {
  auto doc = test::NewDocument();
  doc->m_Members[0].SetAttrValue(attr::member::kInstrument, 20);
  COrviFinger& f = doc->m_Members[0].GetFinger(0);
  // The instrument value counts from 1 and the MIDI program from 0, so 41 is sent as program 40.
  // It replaces the member's instrument 20, which must not show up in the shortened performance.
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
  const std::vector<Ev> got = Merged(part);
  // Bank select (controllers 0 and 32) has to come before the program change, because a MIDI
  // device applies a bank only at the next program change. Later ticks are shifted by 960: A's
  // last note, 1440 to 1920, is expected at 480 to 960.
  const std::vector<Ev> want = {
      // member A: bank 2, program 40 (from the object), volume 90, pan
      {0, 0, 0xB0, 0, 2}, {0, 0, 0xB0, 32, 0}, {0, 0, 0xC0, 40, 0}, {0, 0, 0xB0, 7, 90}, {0, 0, 0xB0, 10, 64},
      // member B: program, volume, pan, reverb
      {0, 1, 0xC1, 0, 0}, {0, 1, 0xB1, 7, 127}, {0, 1, 0xB1, 10, 64}, {0, 1, 0xB1, 91, 33},
      // B's whole note starts at 960; A's half note started before: neither on nor off
      {0, 1, 0x91, 60, 100}, {480, 0, 0xB0, 7, 70}, {480, 0, 0x90, 64, 100}, {960, 0, 0x80, 64, 64},
      {1920, 1, 0x81, 60, 64}};
  EXPECT_EQ(got, want);
  ASSERT_EQ(part.tempos.size(), 1u);
  EXPECT_EQ(part.tempos[0].tick, 0u);
  EXPECT_EQ(part.tempos[0].microsPerQuarter, whole.tempos[0].microsPerQuarter);
  // A's objects were at 0, 480 and 1440. Those before the start are held at 0 instead of wrapping
  // below it, and the last becomes 1440 - 960 = 480.
  EXPECT_EQ(part.positions[0].objectTicks, (std::vector<uint64_t>{0, 0, 480}));
  // From the start, nothing changes.
  const Performance same = StartingAt(whole, 0);
  EXPECT_EQ(Merged(same), Merged(whole));
}

TEST(Performance, LargeScoreBuiltOnWorkersEqualsTheSameScoreBuiltSmall) {
  // A score big enough to be shared among worker threads must give exactly
  // the events its members give one by one (a member's fingers share its
  // channel's keys, so they are performed together).
  auto doc = test::NewDocument();
  // 40 fingers with 700 notes each, plus a second chord note on every sixth: 817 notes a finger,
  // 32,680 in all.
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
      // The whole member is built, not just the finger under test, since another finger playing
      // the same key on the channel can change this finger's events.
      const Performance member = BuildPerformance(*doc, {m, -1});
      ASSERT_EQ(member.tracks.size(), 10u);
      Performance one;
      one.tracks.push_back(member.tracks[static_cast<size_t>(fi)]);
      // Notes only: a member performed alone carries its settings.
      auto isNote = [](const MidiEvent& e) { return (e.Status() & 0xE0) == 0x80; };
      // Tracks are matched by name because their index in the whole score differs from that in the
      // member alone. Ev carries no event order, so kNoteOn is filled in for all; the comparison
      // below reads only tick, status and key.
      std::vector<MidiEvent> fromWhole;
      for (const Ev& e : Merged(whole))
        if ((e.status & 0xE0) == 0x80 && whole.tracks[e.track].name == one.tracks[0].name)
          fromWhole.push_back(MidiEvent(e.tick, EventOrder::kNoteOn, static_cast<uint8_t>(e.status),
                                        static_cast<uint8_t>(e.d1), static_cast<uint8_t>(e.d2)));
      std::vector<MidiEvent> alone;
      for (const MidiEvent& e : one.tracks[0].events)
        if (isNote(e)) alone.push_back(e);
      ASSERT_EQ(fromWhole.size(), alone.size()) << m << fi;
      for (size_t i = 0; i < alone.size(); ++i) {
        EXPECT_EQ(fromWhole[i].Tick(), alone[i].Tick());
        EXPECT_EQ(fromWhole[i].Status(), alone[i].Status());
        EXPECT_EQ(fromWhole[i].Data1(), alone[i].Data1());
      }
      total += alone.size();
    }
  // A floor on the number of events compared, so the test can't pass on empty or nearly empty
  // tracks.
  EXPECT_GT(total, 40000u);
}

}  // namespace

namespace {

// The sizes are compared first, so that the loops can index both sides. Names, positions, skipped
// MML and the overall end tick are not covered; the caller compares those itself.
bool SameEvents(const Performance& a, const Performance& b) {
  if (a.tracks.size() != b.tracks.size() || a.tempos.size() != b.tempos.size()) return false;
  for (size_t i = 0; i < a.tempos.size(); ++i)
    if (a.tempos[i].tick != b.tempos[i].tick || a.tempos[i].microsPerQuarter != b.tempos[i].microsPerQuarter)
      return false;
  for (size_t t = 0; t < a.tracks.size(); ++t)
    if (a.tracks[t].events != b.tracks[t].events || a.tracks[t].endTick != b.tracks[t].endTick) return false;
  return true;
}

TEST(Performance, KeptBuilderAndPerformanceGiveWhatAFreshBuildGives) {
  auto big = test::NewDocument();
  for (int fi = 0; fi < 10; ++fi)
    for (int i = 0; i < 3000; ++i) {
      CMusicDataObject* n = Note(big->m_Members[fi].GetFinger(fi), static_cast<uint8_t>(25 + (i + fi) % 20));
      // Multiples of 4 leave every remainder by 3 (0, 4, 8 give 0, 1, 2), so thousands of
      // attributes hold just three different skipped texts.
      if (i % 4 == 0) n->m_AttrList.AddString(attr::object::kFreeMml, "V80 x" + std::to_string(i % 3));
    }
  auto small = test::NewDocument();
  // The small score differs in tempo, and its only finger is one the big score leaves empty. A
  // tempo or track left over from the build before would show.
  small->m_AttrList.SetDword(attr::doc::kTempo, 1, 60);
  Note(small->m_Members[3].GetFinger(1), 29);
  Rest(small->m_Members[3].GetFinger(1));
  Note(small->m_Members[3].GetFinger(1), 30);

  PerformanceBuilder builder;
  Performance kept;
  // Big to small checks that old content goes, small to big that the kept storage grows again, and
  // big twice that a repeated build adds nothing to the last.
  for (const COrviDTMDoc* d : {big.get(), small.get(), big.get(), big.get()}) {
    builder.Build(*d, {}, kept);
    const Performance fresh = BuildPerformance(*d, {});
    EXPECT_TRUE(SameEvents(kept, fresh));
    EXPECT_EQ(TrackNames(kept), TrackNames(fresh));
    EXPECT_EQ(kept.skippedMml, fresh.skippedMml);
    EXPECT_EQ(kept.endTick, fresh.endTick);
    ASSERT_EQ(kept.positions.size(), fresh.positions.size());
    for (size_t t = 0; t < kept.positions.size(); ++t)
      EXPECT_EQ(kept.positions[t].objectTicks, fresh.positions[t].objectTicks);
  }
  // Each skipped text is listed once, however many notes carry it and however often the same
  // Performance has been filled.
  EXPECT_EQ(kept.skippedMml, (std::vector<std::string>{"x0", "x1", "x2"}));
}


// At one tick the whole performance plays every track's note-offs, then
// every track's settings, then the note-ons, then the legato note-offs;
// within each of those by track, within a track in its order.
TEST(Performance, TheMergeKeepsTheOrderAtOneTickAcrossTracks) {
  Performance p;
  p.tracks.resize(3);
  using O = EventOrder;
  p.tracks[0].events = {MidiEvent(0, O::kSetting, 0xB0, 7, 90), MidiEvent(480, O::kNoteOff, 0x80, 60, 64),
                        MidiEvent(480, O::kNoteOn, 0x90, 62, 100), MidiEvent(480, O::kLegatoOff, 0x80, 64, 64)};
  p.tracks[1].events = {MidiEvent(480, O::kNoteOff, 0x81, 67, 64), MidiEvent(480, O::kSetting, 0xB1, 10, 20),
                        MidiEvent(480, O::kSetting, 0xB1, 7, 30), MidiEvent(480, O::kNoteOn, 0x91, 65, 100)};
  // The lead-in at tick 0 must come before track 0's setting at that tick: event order decides
  // first, and the track index only between equals.
  p.tracks[2].events = {MidiEvent(0, O::kLeadIn, 0xC2, 5, 0), MidiEvent(240, O::kNoteOn, 0x92, 70, 90),
                        MidiEvent(480, O::kSetting, 0xC2, 9, 0)};
  const std::vector<Ev> want = {
      {0, 2, 0xC2, 5, 0},      {0, 0, 0xB0, 7, 90},     {240, 2, 0x92, 70, 90}, {480, 0, 0x80, 60, 64},
      {480, 1, 0x81, 67, 64},  {480, 1, 0xB1, 10, 20},  {480, 1, 0xB1, 7, 30},  {480, 2, 0xC2, 9, 0},
      {480, 0, 0x90, 62, 100}, {480, 1, 0x91, 65, 100}, {480, 0, 0x80, 64, 64}};
  EXPECT_EQ(Merged(p), want);
  // With no tracks the merge is done before its first event.
  EXPECT_TRUE(Merged(Performance{}).empty());
}

// Ticks are held in 37 bits: far beyond 32 bits they stay exact, and only
// from 2^37 on are they held at the last one.
TEST(Performance, EventsKeepTicksBeyond32Bits) {
  struct Case {
    uint64_t tick, want;
  } cases[] = {{0, 0},
               {(uint64_t{1} << 32) - 1, (uint64_t{1} << 32) - 1},
               {(uint64_t{1} << 32) + 5, (uint64_t{1} << 32) + 5},
               {(uint64_t{1} << 36) + 480, (uint64_t{1} << 36) + 480},
               {MidiEvent::kMaxTick, MidiEvent::kMaxTick},
               {uint64_t{1} << 40, MidiEvent::kMaxTick},
               {~uint64_t{0}, MidiEvent::kMaxTick}};
  for (const Case& c : cases) {
    // The other fields get high values, such as channel 15 and key 127, so that a tick running
    // into its neighbours in the packed event, or they into it, would show in the reads below.
    const MidiEvent e(c.tick, EventOrder::kLegatoOff, 0x8F, 127, 1);
    EXPECT_EQ(e.Tick(), c.want) << c.tick;
    EXPECT_EQ(e.Order(), EventOrder::kLegatoOff);
    EXPECT_EQ(e.Status(), 0x8F);
    EXPECT_EQ(e.Data1(), 127);
    EXPECT_EQ(e.Data2(), 1);
    // At the same tick a plain note-off must sort before a legato note-off, even at the largest
    // tick.
    EXPECT_LT(MidiEvent(c.want, EventOrder::kNoteOff, 0x80, 0, 0).Key(), e.Key());
  }

  // A performance hours past 2^32 ticks: merged in order, and started late
  // with what was set before.
  const uint64_t far = (uint64_t{1} << 32) + 1000;
  Performance p;
  p.tempos = {{0, 500000}, {far - 100, 250000}};
  p.tracks.resize(2);
  using O = EventOrder;
  p.tracks[0].events = {MidiEvent(10, O::kSetting, 0xC0, 3, 0), MidiEvent(far - 10, O::kSetting, 0xC0, 4, 0),
                        MidiEvent(far, O::kNoteOn, 0x90, 60, 100), MidiEvent(far + 480, O::kNoteOff, 0x80, 60, 64)};
  p.tracks[1].events = {MidiEvent(far - 20, O::kNoteOn, 0x91, 50, 100), MidiEvent(far + 1, O::kNoteOff, 0x81, 50, 64),
                        MidiEvent(far + 2, O::kNoteOn, 0x91, 52, 100)};
  p.endTick = far + 480;
  EXPECT_EQ(Merged(p), (std::vector<Ev>{{10, 0, 0xC0, 3, 0},
                                        {far - 20, 1, 0x91, 50, 100},
                                        {far - 10, 0, 0xC0, 4, 0},
                                        {far, 0, 0x90, 60, 100},
                                        {far + 1, 1, 0x81, 50, 64},
                                        {far + 2, 1, 0x91, 52, 100},
                                        {far + 480, 0, 0x80, 60, 64}}));
  // Of the two programs only the later, 4, is sent. Key 50 began 20 ticks before the start, so its
  // note-on and its note-off at far + 1 are both dropped, and the tempo set at far - 100 moves to
  // tick 0.
  const Performance part = StartingAt(p, far);
  EXPECT_EQ(Merged(part), (std::vector<Ev>{{0, 0, 0xC0, 4, 0}, {0, 0, 0x90, 60, 100}, {2, 1, 0x91, 52, 100},
                                           {480, 0, 0x80, 60, 64}}));
  ASSERT_EQ(part.tempos.size(), 1u);
  EXPECT_EQ(part.tempos[0].microsPerQuarter, 250000u);
  EXPECT_EQ(part.endTick, 480u);
}

// A performance from a later tick sends what the tracks of one channel set
// last, in the order they set it, ahead of every track's own settings at
// that tick: a later track's setting in force never follows an earlier
// track's change at the start.
TEST(Performance, StartingAtPutsTheSettingsInForceBeforeTheChangesAtItsTick) {
  auto doc = test::NewDocument();
  COrviFinger& a0 = doc->m_Members[0].GetFinger(0);
  COrviFinger& a1 = doc->m_Members[0].GetFinger(1);
  Note(a0, 29);
  Note(a0, 29)->m_AttrList.AddDword(attr::object::kVolume, 70, 0, 0);  // A0 at 480: volume 70
  Note(a1, 29)->m_AttrList.AddDword(attr::object::kVolume, 90, 0, 0);  // A1 at 0: volume 90
  Note(a1, 29);
  // Both fingers share channel 0. The 90 in force from A1 is sent first and A0's own change to 70
  // follows, so the channel is left at 70, as in the whole performance.
  const Performance part = StartingAt(BuildPerformance(*doc, {}), 480);
  std::vector<int> volumes;  // channel 1's volume changes as played
  for (const Ev& e : Merged(part))
    if (e.status == 0xB0 && e.d1 == 7) volumes.push_back(e.d2);
  EXPECT_EQ(volumes, (std::vector<int>{90, 70}));
  volumes.clear();
  // One tick later both changes lie in the past. Only the channel's last one, 70, is sent; one
  // value for each track would send 90 as well.
  for (const Ev& e : Merged(StartingAt(BuildPerformance(*doc, {}), 481)))
    if (e.status == 0xB0 && e.d1 == 7) volumes.push_back(e.d2);
  EXPECT_EQ(volumes, (std::vector<int>{70}));
}

}  // namespace
