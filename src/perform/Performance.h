#pragma once
// A score as a performance: every sound the score makes as timed MIDI
// events, with the same meaning as the MML the generator writes. Built from
// the model alone (standard library only); the Standard MIDI File writer, the
// built-in player and the audio export all consume this one structure.
//
// The events stay with their tracks: each finger's events in their order,
// the tempo in a conductor list of its own. Nothing merges them when the
// performance is built. The file writer writes track by track anyway; a
// player reads the tracks together in the one order of the performance as it
// plays (EventMerge below), a few events at a time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class COrviDTMDoc;

namespace partiva::perform {

constexpr uint32_t kTicksPerQuarter = 480;

// Where an event stands among the events of its tick, first to last:
// the settings in force at the start of a performance from a later tick
// (StartingAt), note-offs, settings (program, controllers, in the order the
// score gives them), note-ons, and the note-offs of notes tied legato into
// the next one.
enum class EventOrder : uint8_t { kLeadIn = 0, kNoteOff = 1, kSetting = 2, kNoteOn = 3, kLegatoOff = 4 };

// One channel message of a track at its tick, in 64 bits: from the top the
// tick (37 bits), the order at that tick (3 bits), the status byte (0x80-0xEF,
// channel in the low nibble) and two data bytes. The tick and order together
// are the event's key: a track's events are sorted by key. Ticks from 2^37
// on (some four years of music at 120 beats per minute) are held at
// kMaxTick.
class MidiEvent {
 public:
  static constexpr uint64_t kMaxTick = (uint64_t{1} << 37) - 1;

  constexpr MidiEvent() = default;
  constexpr MidiEvent(uint64_t tick, EventOrder order, uint8_t status, uint8_t data1, uint8_t data2)
      : m_bits(KeyOf(tick, order) << 24 | uint64_t{status} << 16 | uint64_t{data1} << 8 | data2) {}

  // The key of `tick` and `order`, comparable with Key().
  static constexpr uint64_t KeyOf(uint64_t tick, EventOrder order) {
    return (tick < kMaxTick ? tick : kMaxTick) << 3 | static_cast<uint8_t>(order);
  }

  constexpr uint64_t Tick() const { return m_bits >> 27; }
  constexpr uint64_t Key() const { return m_bits >> 24; }
  constexpr EventOrder Order() const { return static_cast<EventOrder>((m_bits >> 24) & 7); }
  constexpr uint8_t Status() const { return static_cast<uint8_t>(m_bits >> 16); }
  constexpr uint8_t Data1() const { return static_cast<uint8_t>(m_bits >> 8); }
  constexpr uint8_t Data2() const { return static_cast<uint8_t>(m_bits); }
  constexpr uint8_t Type() const { return Status() & 0xF0; }
  constexpr uint8_t Channel() const { return Status() & 0x0F; }
  // The same message at another tick.
  constexpr MidiEvent AtTick(uint64_t tick) const {
    return MidiEvent(tick, Order(), Status(), Data1(), Data2());
  }
  constexpr bool operator==(const MidiEvent& o) const { return m_bits == o.m_bits; }

 private:
  uint64_t m_bits = 0;
};
static_assert(sizeof(MidiEvent) == 8);

// A tempo change of the conductor: microseconds per quarter note from `tick`
// on (of several at one tick the last one counts).
struct TempoChange {
  uint64_t tick = 0;
  uint32_t microsPerQuarter = 500000;
};

// Notes the staff can write but MIDI cannot play: a sounding key outside
// 0-127, or a written octave outside 0-9 (which MusicXML cannot write).
// Every export and the player leave them out alike and report them once:
// how many, and where the first one stands.
struct UnplayableNotes {
  uint64_t count = 0;
  std::string track;     // of the first, in track order: "A0"
  uint32_t measure = 0;  // of the first, from 1
  std::string pitch;     // of the first, as written: "C10", "G#9", "Cb-1"
  void Add(const UnplayableNotes& more) {
    if (more.count == 0) return;
    if (count == 0) {
      track = more.track;
      measure = more.measure;
      pitch = more.pitch;
    }
    count += more.count;
  }
};
// One line naming them (English, for the command line); empty when none.
std::string DescribeUnplayable(const UnplayableNotes& notes);

// One finger that sounds: named "A0" .. "Z9", on its member's channel
// (members A-O, Z are channels 0-15 in the status byte, 1-16 to the user).
struct Track {
  std::string name;
  uint8_t member = 0;
  uint8_t finger = 0;
  uint8_t channel = 0;
  uint64_t endTick = 0;  // end of the finger's last object (trailing rests included)
  // The track's events, sorted by key; at one key in the order the score
  // gives them. On each channel a key's note-ons and note-offs alternate
  // (see BalanceKeys in Performance.cpp), in every track on its own too.
  std::vector<MidiEvent> events;
  UnplayableNotes unplayable;  // the finger's notes left out
};

// Where each object of a track starts, in object order (index 1 = first real
// object of the finger), so a player can show its position in the view.
struct TrackPositions {
  std::vector<uint64_t> objectTicks;  // objectTicks[i] = start of object i+1
};

struct Performance {
  std::string title;                     // score title, Shift-JIS; empty for an untitled score
  // The conductor, sorted by tick: the score's tempo at 0, then the tempo
  // commands of the tracks' free MML text.
  std::vector<TempoChange> tempos;
  // The whole performance in one order is every track's events by key, at
  // one key by track (EventMerge).
  std::vector<Track> tracks;
  std::vector<TrackPositions> positions; // one per track
  uint64_t endTick = 0;                  // when the last sound ends (the last event's tick)
  std::vector<std::string> skippedMml;   // free MML commands that were not played, each once
  UnplayableNotes unplayable;            // notes left out, of all tracks
  uint32_t beatsPerMeasure = 4;          // time signature of the score
  uint32_t beatUnit = 4;                 // 1 whole, 2 half, 4 quarter ... 64
  size_t EventCount() const {            // of all tracks
    size_t n = 0;
    for (const Track& t : tracks) n += t.events.size();
    return n;
  }
};

// Reads the events of every track together in the one order of the
// performance: by key (tick, then order), at one key by track, within a
// track in its order. A heap of the tracks' next events (of the first 65,536
// tracks), made once; reading needs no memory, so an audio callback may read
// it. The performance must outlive the merge.
class EventMerge {
 public:
  explicit EventMerge(const Performance& performance) : m_perf(performance) {
    const size_t nTracks = std::min<size_t>(performance.tracks.size(), 0x10000);
    m_at.assign(nTracks, 0);
    m_heap.reserve(nTracks);
    for (size_t t = 0; t < nTracks; ++t)
      if (!performance.tracks[t].events.empty()) m_heap.push_back(performance.tracks[t].events.front().Key() << 16 | t);
    std::make_heap(m_heap.begin(), m_heap.end(), std::greater<uint64_t>());
    Point();
  }
  // Back to the first event, in the memory it has (a looping player
  // restarts from its audio callback).
  void Restart() {
    std::fill(m_at.begin(), m_at.end(), 0);
    m_heap.clear();
    for (size_t t = 0; t < m_at.size(); ++t)
      if (!m_perf.tracks[t].events.empty()) m_heap.push_back(m_perf.tracks[t].events.front().Key() << 16 | t);
    std::make_heap(m_heap.begin(), m_heap.end(), std::greater<uint64_t>());
    Point();
  }
  bool Done() const { return m_heap.empty(); }
  // The next event and its track (not when Done()).
  const MidiEvent& Event() const { return *m_pNext; }
  size_t TrackIndex() const { return static_cast<size_t>(m_heap.front() & 0xFFFF); }
  void Next() {
    const size_t t = TrackIndex();
    const std::vector<MidiEvent>& events = m_perf.tracks[t].events;
    if (++m_at[t] < events.size()) {
      m_heap.front() = events[m_at[t]].Key() << 16 | t;
    } else {
      m_heap.front() = m_heap.back();
      m_heap.pop_back();
    }
    Down();
    Point();
  }

 private:
  // Moves the first entry down to its place.
  void Down() {
    const size_t n = m_heap.size();
    if (n == 0) return;
    const uint64_t v = m_heap.front();
    size_t i = 0;
    while (true) {
      size_t c = 2 * i + 1;
      if (c >= n) break;
      if (c + 1 < n && m_heap[c + 1] < m_heap[c]) ++c;
      if (m_heap[c] >= v) break;
      m_heap[i] = m_heap[c];
      i = c;
    }
    m_heap[i] = v;
  }
  void Point() {
    m_pNext = m_heap.empty() ? nullptr : &m_perf.tracks[TrackIndex()].events[m_at[TrackIndex()]];
  }

  const Performance& m_perf;
  std::vector<uint64_t> m_heap;  // key << 16 | track, smallest first
  std::vector<size_t> m_at;      // per track: index of its next event
  const MidiEvent* m_pNext = nullptr;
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

// The performance from `tick` on, shifted to start at 0, with the tempo and
// every program, controller and bank setting in force at `tick` sent first
// at tick 0 (order kLeadIn, each in the track that set it; per channel bank,
// program, then the controllers by number). Notes that sound across `tick`
// are not played, nor their ends.
Performance StartingAt(const Performance& whole, uint64_t tick);

}  // namespace partiva::perform
