// The performance of a score, built finger by finger on the note reading
// (NoteReading.h), each track on its own (on several workers for big
// scores). The tracks are not merged here: whoever plays them merges them as
// it goes (EventMerge), the file writer writes them one by one.
//
// What each finger plays:
// - The member's settings at tick 0, on the member's first track: program
//   (member instrument 1-128 as program 0-127), volume as controller 7, stereo
//   position -64..64 as pan (controller 10, 64 + position, clamped to 0-127).
// - Object changes at the object's start plus their delay: P = bank select
//   (controller 0 = variation, controller 32 = 0) and program change, V =
//   controller 7, S = controller 10, R = controller 91, W = controller 1,
//   Q = controller 93, v = the finger's velocity from then on. Changes on a
//   measure bar happen at the bar's time; the sentinel's are not played. Free
//   MML text plays the same commands (FreeMml.h); what it skips is reported.
// - A tempo command "%N" in free MML text is a tempo change of the conductor
//   at the object's start plus its delay (Performance::tempos; the tracks'
//   changes in track order, then by tick).
// - Notes with the finger's dynamics (attribute 3, then v) as velocity; a
//   velocity of 0 or a length of 0 makes no sound, nor a note MIDI cannot
//   play (a key outside 0-127 or a written octave outside 0-9: Playable in
//   NoteReading.h), which is counted (Performance::unplayable).
// - Staccato grades shorten the sounding length to a share of the written
//   one (kStaccatoPercent below); the note keeps its onset.
// - Arpeggio (attribute 31 on a chord): the chord's notes start one shift
//   length apart, top note first as written, all within the first half of
//   the chord's sounding length (a longer stagger is squeezed evenly into
//   it); all end together.
// - Ties: a joined note sounds once, from its first onset to the end of the
//   last note it joins (whose staccato counts); a tie to another pitch plays
//   legato: the note sounds its full length and its note-off comes after the
//   next note's note-on at the same tick.
// - On a member's channel each key's note-ons and note-offs alternate, and a
//   key sounds until the last note holding it ends (BalanceKeys below).
#include "perform/Performance.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <unordered_set>


#include "model/AttributeIds.h"
#include "model/OrviDTMDoc.h"
#include "perform/FreeMml.h"
#include "perform/NoteReading.h"
#include "perform/TrackBuild.h"
#include "platform/TextEncoding.h"
#include "platform/Workers.h"

#if defined(__GNUC__)
#define PARTIVA_PERFORM_INLINE __attribute__((always_inline)) inline
#else
#define PARTIVA_PERFORM_INLINE inline
#endif

namespace partiva::perform {

// Sounding share of the written length, in percent, for staccato grades 1-9:
// 1 弱めのノンレガート 90, 2 強めのノンレガート 80, 3 マルカート 75,
// 4 メゾスタッカート 65, 5 長めのスタッカート 55, 6 スタッカート 50,
// 7 長めのスタッカティシモ 40, 8 スタッカティシモ 30, 9 スタッカティシシモ 20.
// Any other grade leaves the length whole. A shortened note sounds at least
// one tick.
constexpr std::array<uint32_t, 10> kStaccatoPercent = {100, 90, 80, 75, 65, 55, 50, 40, 30, 20};

uint32_t StaccatoTicks(uint32_t nTicks, uint32_t nGrade) {
  if (nGrade < 1 || nGrade > 9 || nTicks == 0) return nTicks;
  const uint32_t t = static_cast<uint32_t>(uint64_t{nTicks} * kStaccatoPercent[nGrade] / 100);
  return t > 0 ? t : 1;
}

namespace {

constexpr EventOrder kOff = EventOrder::kNoteOff;
constexpr EventOrder kSetting = EventOrder::kSetting;
constexpr EventOrder kOn = EventOrder::kNoteOn;
constexpr EventOrder kLegatoOff = EventOrder::kLegatoOff;

uint8_t Clamp7(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 127 ? 127 : v); }

struct VelocityChange {
  uint64_t tick;
  uint8_t value;
};

// Sends one track's events in key order. The events go into a vector of the
// builder's own (moved in from the track and back when done): the tracks of
// one build lie side by side, and workers appending to neighbouring tracks
// through them would share the cache lines of the vectors' ends.
class TrackBuilder {
 public:
  TrackBuilder(std::vector<MidiEvent>&& events, uint8_t nChannel) : m_events(std::move(events)), m_nChannel(nChannel) {
    m_pending.reserve(32);
  }

  // An event at `tick` of order `order`; queued events due before it go first.
  PARTIVA_PERFORM_INLINE void Emit(uint64_t tick, EventOrder order, uint8_t status, uint8_t d1, uint8_t d2) {
    const MidiEvent e(tick, order, static_cast<uint8_t>(status | m_nChannel), d1, d2);
    Flush(e.Key() + 1);
    Send(e);
  }
  // An event for later (note-offs, delayed changes). The queue is short (a
  // chord's note-offs and a few delayed changes), kept sorted with the
  // earliest last; an event queued later goes after queued ones of its key.
  PARTIVA_PERFORM_INLINE void Later(uint64_t tick, EventOrder order, uint8_t status, uint8_t d1, uint8_t d2) {
    const MidiEvent e(tick, order, static_cast<uint8_t>(status | m_nChannel), d1, d2);
    const uint64_t key = e.Key();
    size_t i = m_pending.size();
    m_pending.emplace_back();
    while (i > 0 && m_pending[i - 1].Key() <= key) {
      m_pending[i] = m_pending[i - 1];
      --i;
    }
    m_pending[i] = e;
  }
  // Sends every queued event due before `key`.
  PARTIVA_PERFORM_INLINE void Flush(uint64_t key) {
    while (!m_pending.empty() && m_pending.back().Key() < key) {
      Send(m_pending.back());
      m_pending.pop_back();
    }
  }
  void FlushAll() { Flush(~uint64_t{0}); }

  // A velocity change at `tick`; changes at one tick apply in the order given.
  void SetVelocity(uint64_t tick, uint8_t value) {
    if (tick <= m_nNow) {
      VelocityAt(tick);
      m_nVelocity = value;
      return;
    }
    size_t i = m_velocityChanges.size();
    m_velocityChanges.emplace_back();
    while (i > 0 && m_velocityChanges[i - 1].tick > tick) {
      m_velocityChanges[i] = m_velocityChanges[i - 1];
      --i;
    }
    m_velocityChanges[i] = {tick, value};
  }
  PARTIVA_PERFORM_INLINE uint8_t VelocityAt(uint64_t tick) {
    if (m_velocityChanges.empty() || m_velocityChanges.front().tick > tick) return m_nVelocity;
    size_t n = 0;
    while (n < m_velocityChanges.size() && m_velocityChanges[n].tick <= tick) m_nVelocity = m_velocityChanges[n++].value;
    m_velocityChanges.erase(m_velocityChanges.begin(), m_velocityChanges.begin() + static_cast<std::ptrdiff_t>(n));
    return m_nVelocity;
  }
  void StartVelocity(uint8_t v) { m_nVelocity = v; }
  // The tick of the object being played: what is due before its changes goes.
  PARTIVA_PERFORM_INLINE void SetNow(uint64_t tick) {
    m_nNow = tick;
    Flush(MidiEvent::KeyOf(tick, kSetting));
  }
  // The events sent, in order (after FlushAll()).
  std::vector<MidiEvent>& Events() { return m_events; }
  // Whether every event was sent after those of lower keys.
  bool Sorted() const { return m_bSorted; }

 private:
  PARTIVA_PERFORM_INLINE void Send(const MidiEvent& e) {
    m_bSorted &= e.Key() >= m_nLastKey;
    m_nLastKey = e.Key();
    m_events.push_back(e);
  }

  std::vector<MidiEvent> m_events;
  uint64_t m_nLastKey = 0;
  bool m_bSorted = true;
  uint8_t m_nChannel;
  uint64_t m_nNow = 0;
  uint8_t m_nVelocity = 100;
  std::vector<MidiEvent> m_pending;  // latest first
  std::vector<VelocityChange> m_velocityChanges;
};


void PlayChange(TrackBuilder& b, char letter, int32_t value, int32_t variation, uint64_t tick) {
  switch (letter) {
    case 'P':
      b.Emit(tick, kSetting, 0xB0, 0, Clamp7(variation));
      b.Emit(tick, kSetting, 0xB0, 32, 0);
      b.Emit(tick, kSetting, 0xC0, Clamp7(int64_t{value} - 1), 0);
      return;
    case 'v':
      b.SetVelocity(tick, Clamp7(value));
      return;
    default:
      break;
  }
  uint8_t controller = 0;
  int64_t v = value;
  switch (letter) {
    case 'V': controller = 7; break;
    case 'S': controller = 10; v = 64 + v; break;
    case 'R': controller = 91; break;
    case 'W': controller = 1; break;
    case 'Q': controller = 93; break;
    default: return;
  }
  b.Later(tick, kSetting, 0xB0, controller, Clamp7(v));
}

// What an object's attributes say of its notes: the first staccato grade
// and arpeggio shift code (0 when none).
struct NoteAttributes {
  uint32_t staccato = 0;
  uint32_t arpeggio = 0;
};

// Plays an object's changes and reads its note attributes, in one walk over
// its list.
NoteAttributes PlayAttributes(TrackBuilder& b, const CAttributeList& list, uint64_t tick,
                              std::vector<FreeMmlCommand>& cmds, std::vector<std::string>& skipped,
                              std::vector<TempoChange>& tempos) {
  NoteAttributes notes;
  bool bStaccato = false, bArpeggio = false;
  const size_t count = list.GetCount();
  for (size_t i = 0; i < count; ++i) {
    const CMusicAttribute& a = *list.GetAt(i);
    const int32_t v1 = static_cast<int32_t>(a.m_dwValue1);
    const uint64_t at = tick + DelayTicks(a.m_dwValue2);
    switch (a.m_nID) {
      case attr::object::kStaccato:
        if (!bStaccato) notes.staccato = a.GetValue(1);
        bStaccato = true;
        break;
      case attr::object::kArpeggio:
        if (!bArpeggio) notes.arpeggio = a.GetValue(2);
        bArpeggio = true;
        break;
      case attr::object::kInstrument: PlayChange(b, 'P', v1, static_cast<int32_t>(a.m_dwValue2), tick); break;
      case attr::object::kVolume: PlayChange(b, 'V', v1, 0, at); break;
      case attr::object::kStereo: PlayChange(b, 'S', v1, 0, at); break;
      case attr::object::kReverb: PlayChange(b, 'R', v1, 0, at); break;
      case attr::object::kFluctuation: PlayChange(b, 'W', v1, 0, at); break;
      case attr::object::kChorus: PlayChange(b, 'Q', v1, 0, at); break;
      case attr::object::kDynamics: PlayChange(b, 'v', v1, 0, at); break;
      case attr::object::kFreeMml:
        if (a.m_pString) {
          cmds.clear();
          ReadFreeMml(*a.m_pString, cmds, skipped);
          for (const FreeMmlCommand& c : cmds) {
            if (c.letter == kTempoLetter)
              tempos.push_back({tick + c.delayTicks, TempoMicros(static_cast<uint32_t>(c.value))});
            else
              PlayChange(b, c.letter, c.value, c.variation, tick + c.delayTicks);
          }
        }
        break;
      default:
        break;
    }
  }
  return notes;
}

}  // namespace

uint32_t TempoMicros(uint32_t quartersPerMinute) {
  return std::clamp(60000000u / (quartersPerMinute ? quartersPerMinute : 1), 1u, 0xFFFFFFu);
}

void BuildTrack(const COrviDTMDoc& doc, const TrackJob& job, FingerReading& reading, Track& track,
                std::vector<std::string>& skippedOut, std::vector<TempoChange>& tempos, TrackPositions* pPositions) {
  const COrviMember& member = doc.m_Members[job.member];
  const COrviFinger& finger = member.m_Fingers[job.finger];
  ReadFinger(finger, member.GetAttrValue(attr::member::kKey), reading);
  const uint8_t ch = static_cast<uint8_t>(job.member);
  std::vector<MidiEvent> events = std::move(track.events);
  events.clear();
  // Two events a note, and room for changes on one object in four: most
  // tracks never grow (a grown track would copy all its events once more).
  events.reserve(reading.notes.size() * 2 + reading.objects.size() / 4 + 16);
  TrackBuilder b(std::move(events), ch);
  std::vector<std::string> skipped = std::move(skippedOut);
  skipped.clear();
  tempos.clear();
  track.name.assign(1, COrviDTMDoc::GetMemberLetter(job.member));
  track.name += static_cast<char>('0' + job.finger);
  track.member = ch;
  track.finger = static_cast<uint8_t>(job.finger);
  track.channel = ch;
  track.endTick = reading.endTick;
  track.unplayable = {};

  if (job.memberSettings) {
    const uint32_t program = member.GetAttrValue(attr::member::kInstrument);
    b.Emit(0, kSetting, 0xC0, Clamp7(int64_t{program} - 1), 0);
    b.Emit(0, kSetting, 0xB0, 7, Clamp7(member.GetAttrValue(attr::member::kVolume)));
    const int32_t stereo = static_cast<int32_t>(member.GetAttrValue(attr::member::kStereo));
    b.Emit(0, kSetting, 0xB0, 10, Clamp7(int64_t{64} + stereo));
  }
  b.StartVelocity(Clamp7(finger.GetAttrValue(attr::finger::kDynamics)));

  // Every object of the list has its entries in the reading, in list order:
  // the first entry of each index gives its start.
  const size_t nListObjects = finger.m_ObjList.size() > 0 ? finger.m_ObjList.size() - 1 : 0;
  std::vector<uint64_t> objectTicks;
  if (pPositions) {
    objectTicks = std::move(pPositions->objectTicks);  // the worker's own while it fills it (see TrackBuilder)
    objectTicks.clear();
    objectTicks.reserve(nListObjects);
  }
  std::vector<FreeMmlCommand> cmds;
  std::array<uint32_t, 128> held{};  // per key: sounding notes a tie carries into the next object
  const auto& objects = reading.objects;
  int32_t lastIndex = 0;
  constexpr size_t kAhead = 8;  // the objects' attributes are asked for early
  for (size_t i = 0; i < objects.size(); ++i) {
#if defined(__GNUC__)
    if (i + kAhead < objects.size()) __builtin_prefetch(&objects[i + kAhead].object->m_AttrList);
#endif
    const ReadObject& e = objects[i];
    if (e.index != lastIndex && pPositions) {
      objectTicks.push_back(e.tick);
      lastIndex = e.index;
    }
    if (e.kind != kind::kBar && e.kind != kind::kNote && e.kind != kind::kRest && e.kind != kind::kRenfu) continue;
    const uint64_t T = e.tick;
    b.SetNow(T);
    const CAttributeList& attrs = e.object->m_AttrList;
    const NoteAttributes noteAttrs = attrs.GetCount() ? PlayAttributes(b, attrs, T, cmds, skipped, tempos) : NoteAttributes{};
    if (e.noteCount == 0) continue;

    const uint32_t grade = noteAttrs.staccato;
    const uint64_t end = T + e.ticks;
    const uint64_t shortEnd = T + StaccatoTicks(e.ticks, grade);
    // An arpeggio's notes start one shift apart from the top, all within the
    // first half of the chord's sounding length: a longer stagger is
    // squeezed evenly into that half, so the last note still sounds at
    // least half of it.
    const uint64_t shift = e.noteCount > 1 ? DelayTicks(noteAttrs.arpeggio) : 0;
    const uint64_t stagger = shift * (e.noteCount - 1);
    const uint64_t maxStagger = (shortEnd - T) / 2;
    bool bNextIsNote = false;
    if (e.tie) {
      size_t j = i + 1;
      while (j < objects.size() && objects[j].kind == kind::kBar) ++j;
      bNextIsNote = j < objects.size() && objects[j].noteCount > 0;
    }
    for (uint32_t k = 0; k < e.noteCount; ++k) {
      const ReadNote& n = reading.notes[e.firstNote + k];
      const bool bInRange = Playable(n);
      if (!bInRange && !n.tiedFromPrevious) {
        UnplayableNotes& u = track.unplayable;
        if (u.count++ == 0) {
          u.track = track.name;
          u.measure = e.measure + 1;
          u.pitch = WrittenName(n);
        }
      }
      const uint8_t key = bInRange ? static_cast<uint8_t>(n.midi) : 0;
      const bool bLegato = e.tie && bNextIsNote && !n.tieToNext;
      const uint64_t noteEnd = n.tieToNext || bLegato ? end : shortEnd;
      bool bSounding = false;
      if (n.tiedFromPrevious) {
        // One of the notes a tie carries on this key (a chord may carry the
        // same key twice, as C and B sharp).
        bSounding = bInRange && held[key] > 0;
        if (bSounding) --held[key];
      } else if (bInRange && noteEnd > T) {
        const uint64_t offset = stagger <= maxStagger ? shift * k : maxStagger * k / (e.noteCount - 1);
        const uint64_t onset = std::min(T + offset, noteEnd - 1);
        const uint8_t vel = b.VelocityAt(onset);
        if (vel > 0) {
          if (onset == T)
            b.Emit(onset, kOn, 0x90, key, vel);
          else
            b.Later(onset, kOn, 0x90, key, vel);
          bSounding = true;
        }
      }
      if (n.tieToNext) {
        if (bSounding) ++held[key];
      } else if (bSounding) {
        b.Later(noteEnd, bLegato ? kLegatoOff : kOff, 0x80, key, 64);
      }
    }
  }
  b.FlushAll();
  const bool bSorted = b.Sorted();
  track.events = std::move(b.Events());
  if (pPositions) {
    objectTicks.resize(nListObjects, reading.endTick);  // (every index has its entry)
    pPositions->objectTicks = std::move(objectTicks);
  }
  // Each skipped text once, in the order first skipped: the performance
  // reports them once, and the tracks' lists are joined on one thread.
  if (skipped.size() > 1) {
    std::unordered_set<std::string> seen;
    size_t kept = 0;
    for (size_t i = 0; i < skipped.size(); ++i)
      if (seen.find(skipped[i]) == seen.end()) {
        seen.insert(skipped[i]);
        if (kept != i) skipped[kept] = std::move(skipped[i]);
        ++kept;
      }
    skipped.resize(kept);
  }
  skippedOut = std::move(skipped);
  auto byKey = [](const MidiEvent& a, const MidiEvent& c) { return a.Key() < c.Key(); };
  if (!bSorted) {
    // Not expected: the builder sends events in order. Keep the promise of
    // sorted events anyway.
    std::stable_sort(track.events.begin(), track.events.end(), byKey);
  }
}

namespace {

bool IsNote(const MidiEvent& e) { return (e.Type() & 0xE0) == 0x80; }  // note-on or note-off
bool IsNoteOn(const MidiEvent& e) { return e.Type() == 0x90 && e.Data2() > 0; }

// The note events of tracks [first, last) (of one channel, at most 16
// tracks) in the one order of the performance: by key, at one key by track.
// Each track's next note event as key << 4 | track; the least of these few
// is found without a branch to mispredict.
class NoteWalk {
 public:
  NoteWalk(const std::vector<Track>& tracks, size_t first, size_t last)
      : m_first(first), m_n(std::min<size_t>(last - first, 16)) {
    for (size_t i = 0; i < m_n; ++i) {
      m_events[i] = tracks[first + i].events.data();
      m_sizes[i] = tracks[first + i].events.size();
      m_head[i] = Head(i);
    }
  }
  // The next note event: its track and index there; false when done.
  bool Next(size_t& track, size_t& index) {
    uint64_t least = kDone;
    for (size_t i = 0; i < m_n; ++i) least = std::min(least, m_head[i]);
    if (least == kDone) return false;
    const size_t i = static_cast<size_t>(least & 0xF);
    track = m_first + i;
    index = m_at[i]++;
    m_head[i] = Head(i);
    return true;
  }
  // Where the walk stands in `track`: its next note event (or the end).
  size_t At(size_t track) const { return m_at[track - m_first]; }

 private:
  static constexpr uint64_t kDone = ~uint64_t{0};
  uint64_t Head(size_t i) {
    const MidiEvent* ev = m_events[i];
    size_t at = m_at[i];
    while (at < m_sizes[i] && !IsNote(ev[at])) ++at;
    m_at[i] = at;
    return at < m_sizes[i] ? ev[at].Key() << 4 | i : kDone;
  }

  size_t m_first;
  size_t m_n;
  std::array<const MidiEvent*, 16> m_events{};
  std::array<size_t, 16> m_sizes{};
  std::array<size_t, 16> m_at{};
  std::array<uint64_t, 16> m_head{};
};

}  // namespace

// An event put into a track before its event `at` (of the track as built).
struct Insert {
  size_t at;
  MidiEvent event;
  uint32_t seq;  // in the order decided, for inserts at one place and key
};

// What balancing changes in one track.
struct TrackEdits {
  std::vector<size_t> dropped;  // indices of the events left out
  std::vector<Insert> inserts;
  bool Empty() const { return dropped.empty() && inserts.empty(); }
};

BalanceScratch::BalanceScratch() = default;
BalanceScratch::~BalanceScratch() = default;
BalanceScratch::BalanceScratch(BalanceScratch&&) noexcept = default;
BalanceScratch& BalanceScratch::operator=(BalanceScratch&&) noexcept = default;

namespace {

// What one key of the channel is doing while the walk goes.
struct KeyState {
  uint32_t holding = 0;  // notes that hold the key down
  uint32_t owner = 0;    // the track whose note-on sounds it
  uint64_t onTick = 0;   // when it was last struck
  // Its last note-off, while it is up: the track, and where it is there
  // (an event of the track as built, or one of its inserts).
  uint32_t offTrack = 0;
  uint64_t offTick = ~uint64_t{0};
  bool offInserted = false;
  size_t offWhere = 0;
};

}  // namespace

// The tracks [first, last) play on one channel, where a synthesizer knows a
// key only as down or up: a second note-on of a sounding key and the first
// of two note-offs are not what the notes mean. So per key:
// - a note-on while the key sounds strikes it again, unless it comes at the
//   tick of the last strike (a chord or two fingers sounding the key
//   together: one note); the sounding note ends in the track that struck it,
//   a tick before the new strike when that is another track (a file's
//   tracks read together may give one tick's events in any track order);
// - a note-off that leaves other notes holding the key is dropped; the last
//   one ends the key in the track that struck it last;
// - a key let go in one track at the tick another track strikes it is let
//   go a tick earlier (for the same reason).
// The key sounds until the last note holding it ends, and in every track the
// note-ons and note-offs of a key alternate. Only note events change; a
// track without changes keeps its events as they are.
// Whether one track's notes already alternate on and off per key (the
// common case of a member playing one finger: nothing to change).
static bool KeysAlternate(const std::vector<MidiEvent>& events) {
  std::array<uint8_t, 128> down{};
  for (const MidiEvent& e : events) {
    if (!IsNote(e)) continue;
    uint8_t& d = down[e.Data1() & 0x7F];
    const uint8_t on = IsNoteOn(e);
    if (d == on) return false;  // struck while down, or let go while up
    d = on;
  }
  return true;
}

static void BalanceKeys(std::vector<Track>& tracks, size_t first, size_t last, BalanceScratch& scratch) {
  if (first >= last || (last - first == 1 && KeysAlternate(tracks[first].events))) return;
  std::vector<TrackEdits>& edits = scratch.edits;
  if (edits.size() < last - first) edits.resize(last - first);
  for (size_t j = 0; j < last - first; ++j) {
    edits[j].dropped.clear();
    edits[j].inserts.clear();
  }
  std::array<KeyState, 128> keys{};
  uint32_t seq = 0;
  NoteWalk walk(tracks, first, last);
  // An insert into track `t` of `e`: before every event at its tick or later
  // (`bBeforeTick`), else after every event of its key or less. The place
  // is near where the walk stands in that track.
  auto insert = [&](size_t t, const MidiEvent& e, bool bBeforeTick) {
    const std::vector<MidiEvent>& ev = tracks[t].events;
    size_t at = std::min(walk.At(t), ev.size());
    if (bBeforeTick) {
      while (at > 0 && ev[at - 1].Tick() >= e.Tick()) --at;
      while (at < ev.size() && ev[at].Tick() < e.Tick()) ++at;
    } else {
      while (at > 0 && ev[at - 1].Key() > e.Key()) --at;
      while (at < ev.size() && ev[at].Key() <= e.Key()) ++at;
    }
    std::vector<Insert>& ins = edits[t - first].inserts;
    ins.push_back({at, e, seq++});
    return ins.size() - 1;
  };
  auto earlier = [](const MidiEvent& off) {
    return MidiEvent(off.Tick() - 1, EventOrder::kLegatoOff, off.Status(), off.Data1(), off.Data2());
  };
  size_t t, i;
  while (walk.Next(t, i)) {
    const MidiEvent e = tracks[t].events[i];
    TrackEdits& mine = edits[t - first];
    KeyState& k = keys[e.Data1() & 0x7F];
    const uint64_t tick = e.Tick();
    if (!IsNoteOn(e)) {
      if (k.holding == 0 || --k.holding > 0) {
        mine.dropped.push_back(i);  // a stray end, or others still hold the key
        continue;
      }
      k.offTrack = k.owner;
      k.offTick = tick;
      k.offInserted = k.owner != t;
      if (k.offInserted) {
        mine.dropped.push_back(i);
        k.offWhere = insert(k.owner, e, false);
      } else {
        k.offWhere = i;
      }
      continue;
    }
    if (k.holding == 0) {
      if (k.offTick == tick && k.offTrack != t && tick > k.onTick + 1) {
        // Let go a tick before this strike.
        TrackEdits& his = edits[k.offTrack - first];
        if (k.offInserted) {
          // (The insert is replaced where it stands: other keys know theirs by place.)
          const MidiEvent off = earlier(his.inserts[k.offWhere].event);
          const size_t added = insert(k.offTrack, off, true);
          his.inserts[k.offWhere] = his.inserts[added];
          his.inserts.pop_back();
        } else {
          his.dropped.push_back(k.offWhere);
          insert(k.offTrack, earlier(tracks[k.offTrack].events[k.offWhere]), true);
        }
      }
      k.holding = 1;
    } else if (tick == k.onTick) {
      ++k.holding;  // struck together: one note
      mine.dropped.push_back(i);
      continue;
    } else {
      // Struck again: the sounding note ends first, in its own track.
      const MidiEvent off(tick, EventOrder::kNoteOff, static_cast<uint8_t>(0x80 | e.Channel()), e.Data1(), 64);
      if (k.owner != t && tick > k.onTick + 1)
        insert(k.owner, earlier(off), true);
      else
        insert(k.owner, off, false);
      ++k.holding;
    }
    k.owner = static_cast<uint32_t>(t);
    k.onTick = tick;
    k.offTick = ~uint64_t{0};
  }
  std::vector<MidiEvent>& spare = scratch.events;
  for (size_t j = first; j < last; ++j) {
    TrackEdits& ed = edits[j - first];
    if (ed.Empty()) continue;
    // (Both are nearly in order already.)
    if (!std::is_sorted(ed.dropped.begin(), ed.dropped.end())) std::sort(ed.dropped.begin(), ed.dropped.end());
    auto before = [](const Insert& a, const Insert& b) {
      if (a.at != b.at) return a.at < b.at;
      if (a.event.Key() != b.event.Key()) return a.event.Key() < b.event.Key();
      return a.seq < b.seq;
    };
    if (!std::is_sorted(ed.inserts.begin(), ed.inserts.end(), before))
      std::sort(ed.inserts.begin(), ed.inserts.end(), before);
    const std::vector<MidiEvent>& ev = tracks[j].events;
    spare.clear();
    spare.reserve(ev.size() + ed.inserts.size());
    size_t d = 0, n = 0;
    for (size_t x = 0; x <= ev.size(); ++x) {
      while (n < ed.inserts.size() && ed.inserts[n].at == x) spare.push_back(ed.inserts[n++].event);
      if (x == ev.size()) break;
      if (d < ed.dropped.size() && ed.dropped[d] == x) {
        ++d;
        continue;
      }
      spare.push_back(ev[x]);
    }
    tracks[j].events.swap(spare);
  }
}

struct PerformanceBuilder::Scratch {
  BuildScratch build;
  std::vector<TrackJob> jobs;
};

PerformanceBuilder::PerformanceBuilder() : m_pScratch(std::make_unique<Scratch>()) {}
PerformanceBuilder::~PerformanceBuilder() = default;

bool IsUntitled(const std::string& sjisTitle) {
  static const std::string kNewScoreTitle = Sjis("名称未設定");
  return sjisTitle.empty() || sjisTitle == kNewScoreTitle;
}

ScoreHeader ReadScoreHeader(const COrviDTMDoc& doc) {
  ScoreHeader h;
  h.title = doc.GetScoreTitle();
  if (IsUntitled(h.title)) h.title.clear();
  uint32_t tempo = 125;
  if (const CMusicAttribute* a = doc.m_AttrList.Find(attr::doc::kTempo)) tempo = a->m_dwValue1;
  if (const CMusicAttribute* a = doc.m_AttrList.Find(attr::doc::kTimeSignature)) {
    h.beatsPerMeasure = a->m_dwValue1 ? a->m_dwValue1 : 4;
    h.beatUnit = a->m_dwValue2 >= 1 && a->m_dwValue2 <= 7 ? 1u << (a->m_dwValue2 - 1) : 4;
  }
  // A quarter note's length must fit the file's 24-bit tempo and never be 0,
  // so the MIDI file and the audio schedule agree even for absurd tempos.
  h.tempoMicros = TempoMicros(tempo);
  return h;
}

size_t CollectTrackJobs(const COrviDTMDoc& doc, const Selection& selection, std::vector<TrackJob>& jobs) {
  jobs.clear();
  size_t nObjects = 0;
  for (int m = 0; m < COrviDTMDoc::kMemberCount; ++m) {
    if (selection.member >= 0 && selection.member != m) continue;
    bool bFirst = true;
    for (int f = 0; f < COrviMember::kFingerCount; ++f) {
      if (selection.finger >= 0 && selection.finger != f) continue;
      const COrviFinger& finger = doc.m_Members[m].m_Fingers[f];
      if (finger.m_ObjList.size() <= 1) continue;  // an empty finger plays nothing
      jobs.push_back({m, f, bFirst});
      nObjects += finger.m_ObjList.size();
      bFirst = false;
    }
  }
  return nObjects;
}

void BuildTracks(const COrviDTMDoc& doc, const std::vector<TrackJob>& jobs, unsigned nWorkers, BuildScratch& scratch,
                 std::vector<Track>& tracks, std::vector<TrackPositions>* pPositions,
                 const std::function<void(size_t)>& then) {
  tracks.resize(jobs.size());
  if (pPositions) pPositions->resize(jobs.size());
  if (scratch.skipped.size() < jobs.size()) scratch.skipped.resize(jobs.size());
  if (scratch.tempos.size() < jobs.size()) scratch.tempos.resize(jobs.size());
  nWorkers = std::min<unsigned>(nWorkers, static_cast<unsigned>(std::max<size_t>(jobs.size(), 1)));
  if (scratch.readings.size() < nWorkers) scratch.readings.resize(nWorkers);
  if (scratch.balance.size() < nWorkers) scratch.balance.resize(nWorkers);
  // Each member's tracks share its channel and are balanced together
  // (BalanceKeys) by the worker that builds the last of them, while the
  // others build on.
  std::vector<size_t> groups;  // first track of each member, and the end
  std::vector<uint32_t> groupOf(jobs.size());
  for (size_t j = 0; j < jobs.size(); ++j) {
    if (j == 0 || jobs[j].member != jobs[j - 1].member) groups.push_back(j);
    groupOf[j] = static_cast<uint32_t>(groups.size() - 1);
  }
  groups.push_back(jobs.size());
  const size_t nGroups = groups.size() - 1;
  std::unique_ptr<std::atomic<size_t>[]> unbuilt(new std::atomic<size_t>[std::max<size_t>(nGroups, 1)]);
  for (size_t g = 0; g < nGroups; ++g) unbuilt[g].store(groups[g + 1] - groups[g], std::memory_order_relaxed);
  std::atomic<size_t> next{0};
  RunWorkers(nWorkers, [&](unsigned w) {
    // The worker's reading and balancing memory are moved out of the shared
    // vectors while it works (see TrackBuilder).
    FingerReading reading = std::move(scratch.readings[w]);
    BalanceScratch balance = std::move(scratch.balance[w]);
    for (size_t j; (j = next.fetch_add(1, std::memory_order_relaxed)) < jobs.size();) {
      BuildTrack(doc, jobs[j], reading, tracks[j], scratch.skipped[j], scratch.tempos[j],
                 pPositions ? &(*pPositions)[j] : nullptr);
      const size_t g = groupOf[j];
      if (unbuilt[g].fetch_sub(1, std::memory_order_acq_rel) != 1) continue;
      BalanceKeys(tracks, groups[g], groups[g + 1], balance);
      if (then)
        for (size_t k = groups[g]; k < groups[g + 1]; ++k) then(k);
    }
    scratch.readings[w] = std::move(reading);
    scratch.balance[w] = std::move(balance);
  });
}

UnplayableNotes CollectUnplayable(const std::vector<Track>& tracks, size_t nTracks) {
  UnplayableNotes all;
  for (size_t j = 0; j < nTracks && j < tracks.size(); ++j) all.Add(tracks[j].unplayable);
  return all;
}

std::string DescribeUnplayable(const UnplayableNotes& notes) {
  if (notes.count == 0) return {};
  return std::to_string(notes.count) + (notes.count == 1 ? " note" : " notes") +
         " outside MIDI keys 0-127 or written octaves 0-9 left out (first: " + notes.track + " measure " +
         std::to_string(notes.measure) + ", " + notes.pitch + ")";
}

void CollectSkipped(const BuildScratch& scratch, size_t nTracks, std::vector<std::string>& skipped) {
  skipped.clear();
  std::unordered_set<std::string> seen;
  for (size_t j = 0; j < nTracks && j < scratch.skipped.size(); ++j)
    for (const std::string& text : scratch.skipped[j])
      if (seen.insert(text).second) skipped.push_back(text);
}

void CollectTempos(const BuildScratch& scratch, size_t nTracks, uint32_t scoreMicros, std::vector<TempoChange>& tempos) {
  tempos.assign(1, TempoChange{0, scoreMicros});
  for (size_t j = 0; j < nTracks && j < scratch.tempos.size(); ++j)
    tempos.insert(tempos.end(), scratch.tempos[j].begin(), scratch.tempos[j].end());
  if (tempos.size() == 1) return;
  std::stable_sort(tempos.begin(), tempos.end(), [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
  // Of several changes at one tick the last one counts: only it is kept.
  size_t kept = 0;
  for (size_t i = 1; i < tempos.size(); ++i) {
    if (tempos[i].tick != tempos[kept].tick) ++kept;
    tempos[kept] = tempos[i];
  }
  tempos.resize(kept + 1);
}

void PerformanceBuilder::Build(const COrviDTMDoc& doc, const Selection& selection, Performance& perf) {
  Scratch& s = *m_pScratch;
  ScoreHeader header = ReadScoreHeader(doc);
  perf.title = std::move(header.title);
  perf.beatsPerMeasure = header.beatsPerMeasure;
  perf.beatUnit = header.beatUnit;

  const size_t nObjects = CollectTrackJobs(doc, selection, s.jobs);
  BuildTracks(doc, s.jobs, WorkerCount(nObjects), s.build, perf.tracks, &perf.positions);
  CollectTempos(s.build, s.jobs.size(), header.tempoMicros, perf.tempos);
  CollectSkipped(s.build, s.jobs.size(), perf.skippedMml);
  perf.unplayable = CollectUnplayable(perf.tracks, perf.tracks.size());
  perf.endTick = 0;
  for (const Track& t : perf.tracks)
    if (!t.events.empty()) perf.endTick = std::max(perf.endTick, t.events.back().Tick());
}

Performance BuildPerformance(const COrviDTMDoc& doc, const Selection& selection) {
  Performance perf;
  PerformanceBuilder().Build(doc, selection, perf);
  return perf;
}

uint64_t TickOfObject(const COrviDTMDoc& doc, int member, int finger, uint32_t objectIndex) {
  if (member < 0 || member >= COrviDTMDoc::kMemberCount || finger < 0 || finger >= COrviMember::kFingerCount) return 0;
  const COrviMember& m = doc.m_Members[member];
  const COrviFinger& f = m.m_Fingers[finger];
  const FingerReading r = ReadFinger(f, m.GetAttrValue(attr::member::kKey));
  if (objectIndex < 1) return 0;
  if (objectIndex >= f.m_ObjList.size()) return r.endTick;
  uint64_t tick = 0;
  for (const ReadObject& o : r.objects) {
    if (o.index > static_cast<int32_t>(objectIndex)) break;
    tick = o.tick;
    if (o.index == static_cast<int32_t>(objectIndex)) break;
  }
  return tick;
}

namespace {

// What one track has in force before the start tick: per slot (controllers
// 0-127, 128 the program) whether it was set, to what, and the key of the
// last setting, to find the latest among the tracks of one channel. A track
// plays on one channel (its member's).
struct InForce {
  static constexpr size_t kSlots = 129;
  std::array<uint64_t, kSlots> key{};  // key + 1 of the last setting, 0 = not set
  std::array<uint8_t, kSlots> value{};
  std::array<uint8_t, kSlots> channel{};
  size_t firstKept = 0;              // the first event at or after the start
  std::vector<uint16_t> sounding;    // per channel and key: notes sounding across the start
};

void ReadBefore(const Track& track, uint64_t tick, InForce& f) {
  f.sounding.assign(16 * 128, 0);
  const std::vector<MidiEvent>& events = track.events;
  size_t i = 0;
  for (; i < events.size() && events[i].Tick() < tick; ++i) {
    const MidiEvent e = events[i];
    const uint8_t type = e.Type();
    if (type == 0xB0 || type == 0xC0) {
      const size_t slot = type == 0xC0 ? 128 : (e.Data1() & 0x7F);
      f.key[slot] = e.Key() + 1;
      f.value[slot] = type == 0xC0 ? e.Data1() : e.Data2();
      f.channel[slot] = e.Channel();
    } else if (type == 0x90 || type == 0x80) {
      uint16_t& n = f.sounding[size_t{e.Channel()} * 128 + (e.Data1() & 0x7F)];
      if (type == 0x90 && e.Data2() > 0)
        ++n;
      else if (n > 0)
        --n;
    }
  }
  f.firstKept = i;
}

}  // namespace

Performance StartingAt(const Performance& whole, uint64_t tick) {
  Performance part;
  part.title = whole.title;
  part.skippedMml = whole.skippedMml;
  part.unplayable = whole.unplayable;
  part.beatsPerMeasure = whole.beatsPerMeasure;
  part.beatUnit = whole.beatUnit;
  part.endTick = whole.endTick > tick ? whole.endTick - tick : 0;
  part.positions = whole.positions;
  for (TrackPositions& p : part.positions)
    for (uint64_t& t : p.objectTicks) t = t > tick ? t - tick : 0;

  // The conductor: the last tempo before `tick` at 0 (unless one comes at
  // `tick` itself), then the later ones.
  const TempoChange* lastTempo = nullptr;
  for (const TempoChange& t : whole.tempos) {
    if (t.tick < tick)
      lastTempo = &t;
    else
      part.tempos.push_back({t.tick - tick, t.microsPerQuarter});
  }
  if (lastTempo && (part.tempos.empty() || part.tempos.front().tick != 0))
    part.tempos.insert(part.tempos.begin(), {0, lastTempo->microsPerQuarter});

  // What each track set before `tick` and which notes sound across it; the
  // tracks are read side by side.
  const size_t nTracks = whole.tracks.size();
  std::vector<InForce> before(nTracks);
  {
    std::atomic<size_t> next{0};
    RunWorkers(WorkerCount(whole.EventCount()), [&](unsigned) {
      for (size_t t; (t = next.fetch_add(1, std::memory_order_relaxed)) < nTracks;) ReadBefore(whole.tracks[t], tick, before[t]);
    });
  }
  // Per channel and slot the setting in force is the latest in the order of
  // the performance: by key, then by track. It is sent first by the track
  // that set it.
  part.tracks.resize(nTracks);
  for (uint8_t ch = 0; ch < 16; ++ch) {
    constexpr size_t kOrder[] = {0, 32, 128};  // bank, then program, then the controllers
    auto put = [&](size_t slot) {
      size_t winner = nTracks;
      for (size_t t = 0; t < nTracks; ++t) {
        const InForce& f = before[t];
        if (f.key[slot] && f.channel[slot] == ch && (winner == nTracks || f.key[slot] >= before[winner].key[slot]))
          winner = t;
      }
      if (winner == nTracks) return;
      const uint8_t v = before[winner].value[slot];
      part.tracks[winner].events.push_back(
          slot == 128 ? MidiEvent(0, EventOrder::kLeadIn, static_cast<uint8_t>(0xC0 | ch), v, 0)
                      : MidiEvent(0, EventOrder::kLeadIn, static_cast<uint8_t>(0xB0 | ch), static_cast<uint8_t>(slot), v));
    };
    for (size_t slot : kOrder) put(slot);
    for (size_t slot = 1; slot < 128; ++slot)
      if (slot != 32) put(slot);
  }
  std::atomic<size_t> next{0};
  RunWorkers(WorkerCount(whole.EventCount()), [&](unsigned) {
    for (size_t t; (t = next.fetch_add(1, std::memory_order_relaxed)) < nTracks;) {
      const Track& from = whole.tracks[t];
      Track& to = part.tracks[t];
      InForce& f = before[t];
      to.name = from.name;
      to.member = from.member;
      to.finger = from.finger;
      to.channel = from.channel;
      to.endTick = from.endTick > tick ? from.endTick - tick : 0;
      // Appended through a vector of the worker's own (see TrackBuilder).
      std::vector<MidiEvent> events = std::move(to.events);
      events.reserve(events.size() + from.events.size() - f.firstKept);
      for (size_t i = f.firstKept; i < from.events.size(); ++i) {
        const MidiEvent e = from.events[i];
        const uint8_t type = e.Type();
        if (type == 0x80 || (type == 0x90 && e.Data2() == 0)) {
          uint16_t& n = f.sounding[size_t{e.Channel()} * 128 + (e.Data1() & 0x7F)];
          if (n > 0) {
            --n;  // the end of a note that started before `tick`
            continue;
          }
        }
        events.push_back(e.AtTick(e.Tick() - tick));
      }
      to.events = std::move(events);
    }
  });
  return part;
}

}  // namespace partiva::perform
