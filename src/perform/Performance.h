#pragma once
// A score as a performance: every sound the score makes as timed MIDI
// events, with the same meaning as the MML the generator writes. Built from
// the model alone (standard library only); the Standard MIDI File writer, the
// built-in player and the audio export all consume this one structure.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class COrviDTMDoc;

namespace partiva::perform {

constexpr uint32_t kTicksPerQuarter = 480;

// One event at an absolute tick. Channel messages carry their status byte
// (0x80-0xEF, channel in the low nibble) and one or two data bytes; tempo
// changes are meta events (status 0xFF, metaType 0x51) with their
// microseconds per quarter note in `tempo`; they belong to the conductor
// track of a MIDI file, whatever their `track` says (0).
struct MidiEvent {
  uint64_t tick = 0;
  uint16_t track = 0;  // index into Performance::tracks
  uint8_t status = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  uint8_t metaType = 0;
  uint32_t tempo = 0;
};

// One finger that sounds: named "A0" .. "Z9", on its member's channel
// (members A-O, Z are channels 0-15 in the status byte, 1-16 to the user).
struct Track {
  std::string name;
  uint8_t member = 0;
  uint8_t finger = 0;
  uint8_t channel = 0;
  uint64_t endTick = 0;  // end of the finger's last object (trailing rests included)
};

// Where each object of a track starts, in object order (index 1 = first real
// object of the finger), so a player can show its position in the view.
struct TrackPositions {
  std::vector<uint64_t> objectTicks;  // objectTicks[i] = start of object i+1
};

struct Performance {
  std::string title;                     // score title, Shift-JIS
  std::vector<Track> tracks;
  // Sorted by tick. At one tick: note-offs, then settings (tempo, program,
  // controllers, in the order the score gives them), then note-ons, then the
  // note-offs of notes tied legato into the next one; within each of those
  // by track, then build order.
  std::vector<MidiEvent> events;
  std::vector<TrackPositions> positions; // one per track
  uint64_t endTick = 0;                  // when the last sound ends
  std::vector<std::string> skippedMml;   // free MML commands that were not played, each once
  uint32_t beatsPerMeasure = 4;          // time signature of the score
  uint32_t beatUnit = 4;                 // 1 whole, 2 half, 4 quarter ... 64
};

// What to perform: member -1 = all members; finger -1 = all fingers of the
// chosen member(s). Same selections as test playback.
struct Selection {
  int member = -1;
  int finger = -1;
};

// Ticks a note of `nTicks` sounds with staccato grade `nGrade` (1-9; any
// other grade: all of them). The table of grades is in Performance.cpp.
uint32_t StaccatoTicks(uint32_t nTicks, uint32_t nGrade);

Performance BuildPerformance(const COrviDTMDoc& doc, const Selection& selection);

// Builds performances again and again in the same memory: a player that
// rebuilds on every start keeps one builder and one Performance, and after
// the first build a score of the same size needs no new memory. Big scores
// are built on several threads; the result is the same either way.
class PerformanceBuilder {
 public:
  PerformanceBuilder();
  ~PerformanceBuilder();
  PerformanceBuilder(const PerformanceBuilder&) = delete;
  PerformanceBuilder& operator=(const PerformanceBuilder&) = delete;
  // Replaces everything in `out`, reusing its memory.
  void Build(const COrviDTMDoc& doc, const Selection& selection, Performance& out);

 private:
  struct Scratch;
  std::unique_ptr<Scratch> m_pScratch;
};

// Start tick of object `objectIndex` (1-based, as the view's cursor) in the
// finger; the end position gives the finger's end.
uint64_t TickOfObject(const COrviDTMDoc& doc, int member, int finger, uint32_t objectIndex);

// The performance from `tick` on, shifted to start at 0, with every program,
// controller, bank and tempo setting in force at `tick` sent first at tick 0.
Performance StartingAt(const Performance& whole, uint64_t tick);

}  // namespace partiva::perform
