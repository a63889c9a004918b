/*
 * Checks the conversion between ticks and sample frames, both ways, against values worked out by
 * hand at 480 ticks to a beat, with tempos in microseconds per beat.
 */
#include "audio/EventSchedule.h"

#include <gtest/gtest.h>

namespace perform = partiva::perform;
using partiva::audio::EventSchedule;

TEST(EventSchedule, DefaultTempoIs120BeatsPerMinute) {
  perform::Performance p;
  p.endTick = 1920;
  EventSchedule s(p, 44100);
  EXPECT_EQ(s.FrameOfTick(0), 0u);
  EXPECT_EQ(s.FrameOfTick(480), 22050u);
  EXPECT_EQ(s.FrameOfTick(960), 44100u);
  EXPECT_EQ(s.EndFrame(), 88200u);
}

TEST(EventSchedule, TempoChangesTakeEffectAtTheirTick) {
  perform::Performance p;
  // 120 BPM for two beats, then 240 BPM, then 60 BPM.
  p.tempos = {{0, 500000}, {960, 250000}, {1920, 1000000}};
  p.endTick = 2880;
  EventSchedule s(p, 44100);
  // 960 ticks at 0.5 s a beat are 44100 frames; the next 480 at 0.25 s add 11025.
  EXPECT_EQ(s.FrameOfTick(1440), 44100u + 11025u);
  EXPECT_EQ(s.FrameOfTick(1920), 44100u + 22050u);
  EXPECT_EQ(s.FrameOfTick(2400), 66150u + 44100u);
  EXPECT_EQ(s.EndFrame(), 66150u + 88200u);
  // And back: the tick that plays at a frame.
  for (uint64_t tick : {0u, 100u, 960u, 1000u, 1920u, 2500u}) {
    uint64_t back = s.TickOfFrame(s.FrameOfTick(tick));
    // The subtraction is unsigned, so a result past the tick wraps round and fails; one tick short
    // passes.
    EXPECT_LE(tick - back, 1u) << tick;
  }
}

TEST(EventSchedule, TheLastTempoAtOneTickWins) {
  perform::Performance p;
  p.tempos = {{0, 1000000}, {0, 250000}};
  EventSchedule s(p, 48000);
  // 0.25 s at 48000; the first tempo would give 48000.
  EXPECT_EQ(s.FrameOfTick(480), 12000u);
}
