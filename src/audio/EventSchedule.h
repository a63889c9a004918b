#pragma once
// Where the ticks of a performance fall in audio frames, and back: the
// conductor's tempo changes turn ticks (480 per quarter) into frames at one
// sample rate. Standard library only.
#include <cstdint>
#include <vector>

#include "perform/Performance.h"

namespace partiva::audio {

// Microseconds per quarter note before the first tempo event (120 BPM).
constexpr uint32_t kDefaultTempo = 500000;

class EventSchedule {
 public:
  EventSchedule(const perform::Performance& performance, double sampleRate);

  double SampleRate() const { return m_dSampleRate; }
  // Frame of `tick` (rounded down; an event plays at the frame of its tick),
  // and the tick playing at `frame`.
  uint64_t FrameOfTick(uint64_t tick) const;
  uint64_t TickOfFrame(uint64_t frame) const;
  // The frame where the last sound of the performance ends.
  uint64_t EndFrame() const { return m_nEndFrame; }

 private:
  struct Segment {
    uint64_t tick;
    double frame;
    double framesPerTick;
  };
  const Segment& SegmentOfTick(uint64_t tick) const;

  double m_dSampleRate;
  std::vector<Segment> m_segments;  // sorted by tick, first at tick 0
  uint64_t m_nEndFrame = 0;
};

}  // namespace partiva::audio
