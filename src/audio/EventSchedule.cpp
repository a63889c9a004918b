/*
 * Converts between ticks and frames through a table of constant-tempo segments built once in the
 * constructor. Both directions find the segment by binary search and go on linearly from its
 * start.
 */
#include "audio/EventSchedule.h"

#include <algorithm>

namespace partiva::audio {
namespace {
double FramesPerTick(uint32_t usPerQuarter, double sampleRate) {
  // A tempo of 0 would give 0 frames per tick, by which TickOfFrame divides.
  if (usPerQuarter == 0) usPerQuarter = kDefaultTempo;
  // At the default tempo and 44100 Hz: 0.5 s / 480 * 44100 = 45.9375 frames per tick.
  return usPerQuarter * 1e-6 / perform::kTicksPerQuarter * sampleRate;
}
}  // namespace

EventSchedule::EventSchedule(const perform::Performance& performance, double sampleRate)
    : m_dSampleRate(sampleRate) {
  m_segments.push_back({0, 0.0, FramesPerTick(kDefaultTempo, sampleRate)});
  for (const perform::TempoChange& t : performance.tempos) {
    const Segment& last = m_segments.back();
    if (t.tick < last.tick) continue;  // the conductor is sorted by tick
    // Kept as a double so that rounding does not add up over many tempo changes.
    const double frame = last.frame + static_cast<double>(t.tick - last.tick) * last.framesPerTick;
    const double fpt = FramesPerTick(t.microsPerQuarter, sampleRate);
    if (t.tick == last.tick)
      m_segments.back().framesPerTick = fpt;  // a later tempo at the same tick wins
    else
      m_segments.push_back({t.tick, frame, fpt});
  }
  m_nEndFrame = FrameOfTick(performance.endTick);
}

const EventSchedule::Segment& EventSchedule::SegmentOfTick(uint64_t tick) const {
  // Finds the first segment that starts after the tick; the one before it holds the tick.
  auto it = std::upper_bound(m_segments.begin(), m_segments.end(), tick,
                             [](uint64_t t, const Segment& s) { return t < s.tick; });
  return *(it - 1);  // the first segment starts at tick 0
}

uint64_t EventSchedule::FrameOfTick(uint64_t tick) const {
  const Segment& s = SegmentOfTick(tick);
  return static_cast<uint64_t>(s.frame + static_cast<double>(tick - s.tick) * s.framesPerTick);
}

uint64_t EventSchedule::TickOfFrame(uint64_t frame) const {
  auto it = std::upper_bound(m_segments.begin(), m_segments.end(), static_cast<double>(frame),
                             [](double f, const Segment& s) { return f < s.frame; });
  const Segment& s = *(it - 1);
  return s.tick + static_cast<uint64_t>((static_cast<double>(frame) - s.frame) / s.framesPerTick);
}

}  // namespace partiva::audio
