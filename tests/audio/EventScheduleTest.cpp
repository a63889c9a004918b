#include "audio/EventSchedule.h"

#include <gtest/gtest.h>

namespace perform = partiva::perform;
using partiva::audio::EventSchedule;

namespace {
perform::MidiEvent Tempo(uint64_t tick, uint32_t us) {
  perform::MidiEvent e;
  e.tick = tick;
  e.status = 0xFF;
  e.metaType = 0x51;
  e.tempo = us;
  return e;
}
perform::MidiEvent NoteOn(uint64_t tick) {
  perform::MidiEvent e;
  e.tick = tick;
  e.status = 0x90;
  e.data1 = 60;
  e.data2 = 100;
  return e;
}
}  // namespace

TEST(EventSchedule, DefaultTempoIs120BeatsPerMinute) {
  perform::Performance p;
  p.events = {NoteOn(0), NoteOn(480), NoteOn(960)};
  p.endTick = 1920;
  EventSchedule s(p, 44100);
  EXPECT_EQ(s.FrameOfEvent(0), 0u);
  EXPECT_EQ(s.FrameOfEvent(1), 22050u);
  EXPECT_EQ(s.FrameOfEvent(2), 44100u);
  EXPECT_EQ(s.EndFrame(), 88200u);
}

TEST(EventSchedule, TempoChangesTakeEffectAtTheirTick) {
  perform::Performance p;
  // 120 BPM for two beats, then 240 BPM, then 60 BPM.
  p.events = {Tempo(0, 500000), NoteOn(0), Tempo(960, 250000), NoteOn(1440), Tempo(1920, 1000000), NoteOn(2400)};
  p.endTick = 2880;
  EventSchedule s(p, 44100);
  EXPECT_EQ(s.FrameOfEvent(3), 44100u + 11025u);
  EXPECT_EQ(s.FrameOfTick(1920), 44100u + 22050u);
  EXPECT_EQ(s.FrameOfEvent(5), 66150u + 44100u);
  EXPECT_EQ(s.EndFrame(), 66150u + 88200u);
  // And back: the tick that plays at a frame.
  for (uint64_t tick : {0u, 100u, 960u, 1000u, 1920u, 2500u}) {
    uint64_t back = s.TickOfFrame(s.FrameOfTick(tick));
    EXPECT_LE(tick - back, 1u) << tick;
  }
}

TEST(EventSchedule, TheLastTempoAtOneTickWins) {
  perform::Performance p;
  p.events = {Tempo(0, 1000000), Tempo(0, 250000), NoteOn(480)};
  EventSchedule s(p, 48000);
  EXPECT_EQ(s.FrameOfEvent(2), 12000u);
}
