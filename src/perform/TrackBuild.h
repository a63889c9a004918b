#pragma once
// Inside the performance core: building the tracks of a performance, shared
// by the performance builder and the Standard MIDI File writer (which builds
// them straight from the score, without positions).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "perform/NoteReading.h"
#include "perform/Performance.h"

namespace partiva::perform {

// A finger to build; the first finger of each member also sends the
// member's settings at tick 0.
struct TrackJob {
  int member;
  int finger;
  bool memberSettings;
};

// Whether a score title is no title: empty, or the new-score default.
bool IsUntitled(const std::string& sjisTitle);

// What the score says for all tracks together.
struct ScoreHeader {
  std::string title;             // Shift-JIS; empty when untitled
  uint32_t tempoMicros = 480000;  // microseconds per quarter note
  uint32_t beatsPerMeasure = 4;
  uint32_t beatUnit = 4;
};
ScoreHeader ReadScoreHeader(const COrviDTMDoc& doc);

// Microseconds per quarter note of a tempo in quarter notes a minute (0 read
// as 1), within what a file's 24-bit tempo holds and never 0.
uint32_t TempoMicros(uint32_t quartersPerMinute);

// The fingers with content in `selection`, in track order; returns how many
// objects they hold.
size_t CollectTrackJobs(const COrviDTMDoc& doc, const Selection& selection, std::vector<TrackJob>& jobs);

// Builds one finger's track: its description and events (sorted by key; at
// one key in build order), the free MML commands it skipped, in order, its
// tempo changes in object order, and its object positions (unless
// `pPositions` is null). The track's event memory is reused.
void BuildTrack(const COrviDTMDoc& doc, const TrackJob& job, FingerReading& reading, Track& track,
                std::vector<std::string>& skipped, std::vector<TempoChange>& tempos, TrackPositions* pPositions);

// What balancing a channel's keys (BalanceKeys in Performance.cpp) keeps
// from build to build.
struct TrackEdits;
struct BalanceScratch {
  std::vector<TrackEdits> edits;  // per track of the channel
  std::vector<MidiEvent> events;  // a track's new events, then its old ones
  BalanceScratch();
  ~BalanceScratch();
  BalanceScratch(BalanceScratch&&) noexcept;
  BalanceScratch& operator=(BalanceScratch&&) noexcept;
};

// What the workers of one build keep from build to build.
struct BuildScratch {
  std::vector<FingerReading> readings;         // one per worker
  std::vector<std::vector<std::string>> skipped;  // one per track
  std::vector<std::vector<TempoChange>> tempos;   // one per track
  std::vector<BalanceScratch> balance;            // one per worker
};

// Builds every job's track on up to `nWorkers` threads; `tracks` gets one
// per job (kept tracks keep their memory); positions only when `pPositions`
// is given. The tracks of one member are then balanced together (their
// channel's keys, BalanceKeys in Performance.cpp). `then(j)`, when given,
// runs on the worker that balanced track j's member right after it.
void BuildTracks(const COrviDTMDoc& doc, const std::vector<TrackJob>& jobs, unsigned nWorkers, BuildScratch& scratch,
                 std::vector<Track>& tracks, std::vector<TrackPositions>* pPositions,
                 const std::function<void(size_t)>& then = {});

// The notes of the first `nTracks` tracks left out, together.
UnplayableNotes CollectUnplayable(const std::vector<Track>& tracks, size_t nTracks);

// The free MML commands the tracks skipped, each once, in track order.
void CollectSkipped(const BuildScratch& scratch, size_t nTracks, std::vector<std::string>& skipped);

// The conductor: the score's tempo at tick 0, then the tempo changes of the
// first `nTracks` tracks by tick (at one tick in track order, and only the
// last of them kept).
void CollectTempos(const BuildScratch& scratch, size_t nTracks, uint32_t scoreMicros, std::vector<TempoChange>& tempos);

}  // namespace partiva::perform
