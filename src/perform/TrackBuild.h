#pragma once
// Inside the performance core: one finger's events as its builder sends them,
// in order, before the tracks are merged into one timeline. The performance
// builder merges them into Performance::events; the Standard MIDI File writer
// can also encode them straight into the file's tracks.
#include <cstdint>
#include <string>
#include <vector>

#include "perform/NoteReading.h"
#include "perform/Performance.h"

namespace partiva::perform {

// One track's events in order, each packed into 64 bits: the sort key (tick
// and class) above the message (status, two data bytes); the track and its
// channel are the track's. Ticks beyond 2^38 (far beyond any score) are held
// at that.
using Item = uint64_t;
constexpr uint64_t kMaxTick = (uint64_t{1} << 38) - 1;
constexpr uint64_t ItemKey(Item i) { return i >> 24; }
constexpr uint64_t ItemTick(Item i) { return i >> 26; }
constexpr uint8_t ItemStatus(Item i) { return static_cast<uint8_t>(i >> 16); }
constexpr uint8_t ItemData1(Item i) { return static_cast<uint8_t>(i >> 8); }
constexpr uint8_t ItemData2(Item i) { return static_cast<uint8_t>(i); }
constexpr uint64_t Key(uint64_t tick, uint8_t cls) { return (tick < kMaxTick ? tick : kMaxTick) << 2 | cls; }
constexpr Item MakeItem(uint64_t key, uint8_t status, uint8_t d1, uint8_t d2) {
  return key << 24 | uint64_t{status} << 16 | uint64_t{d1} << 8 | d2;
}

struct TrackEvents {
  std::vector<Item> items;
  std::vector<std::string> skipped;
};

// A finger to build; the first finger of each member also sends the
// member's settings at tick 0.
struct TrackJob {
  int member;
  int finger;
  bool memberSettings;
};

// What the score says for all tracks together.
struct ScoreHeader {
  std::string title;             // Shift-JIS
  uint32_t tempoMicros = 480000;  // microseconds per quarter note
  uint32_t beatsPerMeasure = 4;
  uint32_t beatUnit = 4;
};
ScoreHeader ReadScoreHeader(const COrviDTMDoc& doc);

// The fingers with content in `selection`, in track order; returns how many
// objects they hold.
size_t CollectTrackJobs(const COrviDTMDoc& doc, const Selection& selection, std::vector<TrackJob>& jobs);

// Builds one finger's events (sorted by key; at one key in build order), its
// object positions (unless `pPositions` is null) and its track description.
void BuildTrack(const COrviDTMDoc& doc, const TrackJob& job, FingerReading& reading, TrackEvents& out,
                TrackPositions* pPositions, Track& info);

// Builds every job's track on up to `nWorkers` threads (`readings` grows to
// that many); positions only when `pPositions` is given.
void BuildTracks(const COrviDTMDoc& doc, const std::vector<TrackJob>& jobs, unsigned nWorkers,
                 std::vector<FingerReading>& readings, std::vector<TrackEvents>& built,
                 std::vector<TrackPositions>* pPositions, std::vector<Track>& tracks);

// The free MML commands the tracks skipped, each once, in track order.
void CollectSkipped(const std::vector<TrackEvents>& built, size_t nTracks, std::vector<std::string>& skipped);

}  // namespace partiva::perform
