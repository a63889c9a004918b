// The performance of a score, built finger by finger on the note reading
// (NoteReading.h) and merged into one timeline.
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
// - Notes with the finger's dynamics (attribute 3, then v) as velocity; a
//   velocity of 0, a pitch outside 0-127 or a length of 0 makes no sound.
// - Staccato grades shorten the sounding length to a share of the written
//   one (kStaccatoPercent below); the note keeps its onset.
// - Arpeggio (attribute 31 on a chord): the chord's notes start one shift
//   length apart, top note first as written; all end together.
// - Ties: a joined note sounds once, from its first onset to the end of the
//   last note it joins (whose staccato counts); a tie to another pitch plays
//   legato: the note sounds its full length and its note-off comes after the
//   next note's note-on at the same tick.
#include "perform/Performance.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "model/AttributeIds.h"
#include "model/OrviDTMDoc.h"
#include "perform/FreeMml.h"
#include "perform/NoteReading.h"
#include "perform/TrackBuild.h"
#include "perform/Workers.h"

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

constexpr uint8_t kClassOff = 0;
constexpr uint8_t kClassSetting = 1;
constexpr uint8_t kClassOn = 2;
constexpr uint8_t kClassLegatoOff = 3;



uint8_t Clamp7(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 127 ? 127 : v); }

// Value slot of the first attribute with that id, or `dflt`.
uint32_t Slot(const CAttributeList& list, uint8_t nID, int nSlot, uint32_t dflt) {
  const CMusicAttribute* a = list.Find(nID);
  return a ? a->GetValue(nSlot) : dflt;
}

struct VelocityChange {
  uint64_t tick;
  uint8_t value;
};

class TrackBuilder {
 public:
  TrackBuilder(TrackEvents& out, uint8_t nChannel) : m_out(out), m_nChannel(nChannel) {}

  // An event at `tick` of class `cls`; queued events due before it go first.
  PARTIVA_PERFORM_INLINE void Emit(uint64_t tick, uint8_t cls, uint8_t status, uint8_t d1, uint8_t d2) {
    const uint64_t key = Key(tick, cls);
    Flush(key + 1);
    m_out.items.push_back(MakeItem(key, static_cast<uint8_t>(status | m_nChannel), d1, d2));
  }
  // An event for later (note-offs, delayed changes). The queue is short (a
  // chord's note-offs and a few delayed changes), kept sorted with the
  // earliest last; an event queued later goes after queued ones of its key.
  PARTIVA_PERFORM_INLINE void Later(uint64_t tick, uint8_t cls, uint8_t status, uint8_t d1, uint8_t d2) {
    const uint64_t key = Key(tick, cls);
    size_t i = m_pending.size();
    m_pending.emplace_back();
    while (i > 0 && ItemKey(m_pending[i - 1]) <= key) {
      m_pending[i] = m_pending[i - 1];
      --i;
    }
    m_pending[i] = MakeItem(key, static_cast<uint8_t>(status | m_nChannel), d1, d2);
  }
  // Sends every queued event due before `key`.
  PARTIVA_PERFORM_INLINE void Flush(uint64_t key) {
    while (!m_pending.empty() && ItemKey(m_pending.back()) < key) {
      m_out.items.push_back(m_pending.back());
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
    Flush(Key(tick, kClassSetting));
  }

 private:
  TrackEvents& m_out;
  uint8_t m_nChannel;
  uint64_t m_nNow = 0;
  uint8_t m_nVelocity = 100;
  std::vector<Item> m_pending;  // latest first
  std::vector<VelocityChange> m_velocityChanges;
};


void PlayChange(TrackBuilder& b, char letter, int32_t value, int32_t variation, uint64_t tick) {
  switch (letter) {
    case 'P':
      b.Emit(tick, kClassSetting, 0xB0, 0, Clamp7(variation));
      b.Emit(tick, kClassSetting, 0xB0, 32, 0);
      b.Emit(tick, kClassSetting, 0xC0, Clamp7(int64_t{value} - 1), 0);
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
  b.Later(tick, kClassSetting, 0xB0, controller, Clamp7(v));
}

void PlayAttributes(TrackBuilder& b, const CAttributeList& list, uint64_t tick, std::vector<FreeMmlCommand>& cmds,
                    std::vector<std::string>& skipped) {
  const size_t count = list.GetCount();
  for (size_t i = 0; i < count; ++i) {
    const CMusicAttribute& a = *list.GetAt(i);
    const int32_t v1 = static_cast<int32_t>(a.m_dwValue1);
    const uint64_t at = tick + DelayTicks(a.m_dwValue2);
    switch (a.m_nID) {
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
          for (const FreeMmlCommand& c : cmds) PlayChange(b, c.letter, c.value, c.variation, tick + c.delayTicks);
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace

void BuildTrack(const COrviDTMDoc& doc, const TrackJob& job, FingerReading& reading, TrackEvents& out,
                TrackPositions* pPositions, Track& info) {
  const COrviMember& member = doc.m_Members[job.member];
  const COrviFinger& finger = member.m_Fingers[job.finger];
  ReadFinger(finger, member.GetAttrValue(attr::member::kKey), reading);
  out.items.clear();
  out.skipped.clear();
  out.items.reserve(reading.notes.size() * 2 + 8);
  const uint8_t ch = static_cast<uint8_t>(job.member);
  TrackBuilder b(out, ch);
  info.name = std::string(1, COrviDTMDoc::GetMemberLetter(job.member)) + static_cast<char>('0' + job.finger);
  info.member = ch;
  info.finger = static_cast<uint8_t>(job.finger);
  info.channel = ch;
  info.endTick = reading.endTick;

  if (job.memberSettings) {
    const uint32_t program = member.GetAttrValue(attr::member::kInstrument);
    b.Emit(0, kClassSetting, 0xC0, Clamp7(int64_t{program} - 1), 0);
    b.Emit(0, kClassSetting, 0xB0, 7, Clamp7(member.GetAttrValue(attr::member::kVolume)));
    const int32_t stereo = static_cast<int32_t>(member.GetAttrValue(attr::member::kStereo));
    b.Emit(0, kClassSetting, 0xB0, 10, Clamp7(int64_t{64} + stereo));
  }
  b.StartVelocity(Clamp7(finger.GetAttrValue(attr::finger::kDynamics)));

  if (pPositions) pPositions->objectTicks.assign(finger.m_ObjList.size() > 0 ? finger.m_ObjList.size() - 1 : 0, 0);
  std::vector<FreeMmlCommand> cmds;
  std::array<bool, 128> held{};  // pitches a tie carries into the next object, sounding
  const auto& objects = reading.objects;
  int32_t lastIndex = 0;
  constexpr size_t kAhead = 8;  // the objects' attributes are asked for early
  for (size_t i = 0; i < objects.size(); ++i) {
#if defined(__GNUC__)
    if (i + kAhead < objects.size()) __builtin_prefetch(&objects[i + kAhead].object->m_AttrList);
#endif
    const ReadObject& e = objects[i];
    if (e.index != lastIndex && pPositions) {
      pPositions->objectTicks[static_cast<size_t>(e.index - 1)] = e.tick;
      lastIndex = e.index;
    }
    if (e.kind != kind::kBar && e.kind != kind::kNote && e.kind != kind::kRest && e.kind != kind::kRenfu) continue;
    const uint64_t T = e.tick;
    b.SetNow(T);
    const CAttributeList& attrs = e.object->m_AttrList;
    if (attrs.GetCount()) PlayAttributes(b, attrs, T, cmds, out.skipped);
    if (e.noteCount == 0) continue;

    const uint32_t grade = attrs.GetCount() ? Slot(attrs, attr::object::kStaccato, 1, 0) : 0;
    const uint64_t end = T + e.ticks;
    const uint64_t shortEnd = T + StaccatoTicks(e.ticks, grade);
    const uint64_t shift =
        e.noteCount > 1 && attrs.GetCount() ? DelayTicks(Slot(attrs, attr::object::kArpeggio, 2, 0)) : 0;
    bool bNextIsNote = false;
    if (e.tie) {
      size_t j = i + 1;
      while (j < objects.size() && objects[j].kind == kind::kBar) ++j;
      bNextIsNote = j < objects.size() && objects[j].noteCount > 0;
    }
    for (uint32_t k = 0; k < e.noteCount; ++k) {
      const ReadNote& n = reading.notes[e.firstNote + k];
      const bool bInRange = n.midi >= 0 && n.midi <= 127;
      const uint8_t key = bInRange ? static_cast<uint8_t>(n.midi) : 0;
      const bool bLegato = e.tie && bNextIsNote && !n.tieToNext;
      const uint64_t noteEnd = n.tieToNext || bLegato ? end : shortEnd;
      bool bSounding = false;
      if (n.tiedFromPrevious) {
        bSounding = bInRange && held[key];
        if (bInRange) held[key] = false;
      } else if (bInRange && noteEnd > T) {
        const uint64_t onset = std::min(T + shift * k, noteEnd - 1);
        const uint8_t vel = b.VelocityAt(onset);
        if (vel > 0) {
          if (onset == T)
            b.Emit(onset, kClassOn, 0x90, key, vel);
          else
            b.Later(onset, kClassOn, 0x90, key, vel);
          bSounding = true;
        }
      }
      if (n.tieToNext) {
        if (bInRange) held[key] = bSounding;
      } else if (bSounding) {
        b.Later(noteEnd, bLegato ? kClassLegatoOff : kClassOff, 0x80, key, 64);
      }
    }
  }
  b.FlushAll();
  auto byKey = [](Item a, Item c) { return ItemKey(a) < ItemKey(c); };
  if (!std::is_sorted(out.items.begin(), out.items.end(), byKey)) {
    // Not expected: the builder sends events in order. Keep the promise of
    // sorted events anyway.
    std::stable_sort(out.items.begin(), out.items.end(), byKey);
  }
}

namespace {

// Copies `n` events into place past the caches: the merged timeline is
// written once and not read again by the merge, so its lines need not be
// fetched first.
void StreamOut(MidiEvent* pDst, const MidiEvent* pSrc, size_t n) {
  auto* d = reinterpret_cast<unsigned char*>(pDst);
  const auto* s = reinterpret_cast<const unsigned char*>(pSrc);
  size_t bytes = n * sizeof(MidiEvent);
#if defined(__SSE2__)
  const size_t head = std::min<size_t>((16 - reinterpret_cast<uintptr_t>(d) % 16) % 16, bytes);
  std::memcpy(d, s, head);
  d += head, s += head, bytes -= head;
  for (; bytes >= 16; bytes -= 16, d += 16, s += 16)
    _mm_stream_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
#endif
  std::memcpy(d, s, bytes);
}

// Makes the streamed stores visible before the worker ends.
void StreamOutDone() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

// Merges the tracks' sorted runs into `events` (already sized): by key, and
// at equal keys by track. The key range is cut into windows of 2048 ticks;
// within a window the events are placed by counting their keys, so every
// event is read twice and written once. Windows are shared out among the
// workers in runs.
void MergeTracks(const std::vector<TrackEvents>& tracks, size_t nTracks, std::vector<MidiEvent>& events,
                 size_t nFirst, uint64_t nLastKey, unsigned nWorkers) {
  constexpr uint64_t kWindowKeys = 8192;
  const uint64_t nWindows = nLastKey / kWindowKeys + 1;
  const unsigned nChunks = static_cast<unsigned>(std::min<uint64_t>(std::max(nWorkers, 1u), nWindows));
  auto firstWindow = [&](unsigned c) { return nWindows * c / nChunks; };
  std::vector<std::vector<size_t>> starts(nChunks, std::vector<size_t>(nTracks));
  std::vector<size_t> offsets(nChunks, nFirst);
  for (unsigned c = 0; c < nChunks; ++c) {
    const uint64_t lo = firstWindow(c) * kWindowKeys;
    for (size_t t = 0; t < nTracks; ++t) {
      const auto& items = tracks[t].items;
      starts[c][t] = static_cast<size_t>(
          std::lower_bound(items.begin(), items.end(), lo, [](Item a, uint64_t k) { return ItemKey(a) < k; }) -
          items.begin());
      offsets[c] += starts[c][t];
    }
  }
  RunWorkers(nChunks, [&](unsigned c) {
    std::vector<size_t> cursor = starts[c];
    std::vector<size_t> stop(nTracks);
    std::vector<uint32_t> place(kWindowKeys);
    std::vector<MidiEvent> windowEvents;
    MidiEvent* out = events.data() + offsets[c];
    for (uint64_t w = firstWindow(c); w < firstWindow(c + 1); ++w) {
      const uint64_t lo = w * kWindowKeys;
      const uint64_t hi = lo + kWindowKeys;
      // Count the keys of the window while finding where each run stops.
      size_t n = 0;
      uint64_t minOff = kWindowKeys, maxOff = 0;
      for (size_t t = 0; t < nTracks; ++t) {
        const Item* items = tracks[t].items.data();
        const size_t size = tracks[t].items.size();
        size_t e = cursor[t];
        for (; e < size; ++e) {
          const uint64_t key = ItemKey(items[e]);
          if (key >= hi) break;
          ++place[key - lo];
        }
        stop[t] = e;
        if (e > cursor[t]) {
          n += e - cursor[t];
          minOff = std::min(minOff, ItemKey(items[cursor[t]]) - lo);
          maxOff = std::max(maxOff, ItemKey(items[e - 1]) - lo);
        }
      }
      if (n == 0) continue;
      if (windowEvents.size() < n) windowEvents.resize(n);
      MidiEvent* window = windowEvents.data();
      uint32_t sum = 0;
      for (uint64_t k = minOff; k <= maxOff; ++k) {
        const uint32_t c2 = place[k];
        place[k] = sum;
        sum += c2;
      }
      for (size_t t = 0; t < nTracks; ++t) {
        const Item* items = tracks[t].items.data();
        const uint16_t track = static_cast<uint16_t>(t);
        for (size_t i = cursor[t]; i < stop[t]; ++i) {
          const Item it = items[i];
          MidiEvent e;
          e.tick = it >> 26;
          e.track = track;
          e.status = static_cast<uint8_t>(it >> 16);
          e.data1 = static_cast<uint8_t>(it >> 8);
          e.data2 = static_cast<uint8_t>(it);
          window[place[ItemKey(it) - lo]++] = e;
        }
        cursor[t] = stop[t];
      }
      std::fill(place.begin() + static_cast<std::ptrdiff_t>(minOff), place.begin() + static_cast<std::ptrdiff_t>(maxOff + 1), 0u);
      StreamOut(out, window, n);
      out += n;
    }
    StreamOutDone();
  });
}

// Sizes `events` to `n` events. New storage is touched on several workers
// before the vector fills it.
void PrepareEvents(std::vector<MidiEvent>& events, size_t n) {
  if (n > events.capacity()) {
    std::vector<MidiEvent>().swap(events);
    events.reserve(n);
    TouchPages(events.data(), n * sizeof(MidiEvent), WorkerCount(n));
  }
  events.resize(n);
}

}  // namespace

struct PerformanceBuilder::Scratch {
  std::vector<TrackEvents> built;
  std::vector<FingerReading> readings;  // one per worker
  std::vector<TrackJob> jobs;
};

PerformanceBuilder::PerformanceBuilder() : m_pScratch(std::make_unique<Scratch>()) {}
PerformanceBuilder::~PerformanceBuilder() = default;

ScoreHeader ReadScoreHeader(const COrviDTMDoc& doc) {
  ScoreHeader h;
  h.title = doc.GetScoreTitle();
  uint32_t tempo = 125;
  if (const CMusicAttribute* a = doc.m_AttrList.Find(attr::doc::kTempo)) tempo = a->m_dwValue1;
  if (const CMusicAttribute* a = doc.m_AttrList.Find(attr::doc::kTimeSignature)) {
    h.beatsPerMeasure = a->m_dwValue1 ? a->m_dwValue1 : 4;
    h.beatUnit = a->m_dwValue2 >= 1 && a->m_dwValue2 <= 7 ? 1u << (a->m_dwValue2 - 1) : 4;
  }
  // A quarter note's length must fit the file's 24-bit tempo and never be 0,
  // so the MIDI file and the audio schedule agree even for absurd tempos.
  h.tempoMicros = std::clamp(60000000u / (tempo ? tempo : 1), 1u, 0xFFFFFFu);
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

void BuildTracks(const COrviDTMDoc& doc, const std::vector<TrackJob>& jobs, unsigned nWorkers,
                 std::vector<FingerReading>& readings, std::vector<TrackEvents>& built,
                 std::vector<TrackPositions>* pPositions, std::vector<Track>& tracks) {
  tracks.resize(jobs.size());
  if (pPositions) pPositions->resize(jobs.size());
  if (built.size() < jobs.size()) built.resize(jobs.size());
  nWorkers = std::min<unsigned>(nWorkers, static_cast<unsigned>(std::max<size_t>(jobs.size(), 1)));
  if (readings.size() < nWorkers) readings.resize(nWorkers);
  std::atomic<size_t> next{0};
  RunWorkers(nWorkers, [&](unsigned w) {
    for (size_t j; (j = next.fetch_add(1)) < jobs.size();)
      BuildTrack(doc, jobs[j], readings[w], built[j], pPositions ? &(*pPositions)[j] : nullptr, tracks[j]);
  });
}

void CollectSkipped(const std::vector<TrackEvents>& built, size_t nTracks, std::vector<std::string>& skipped) {
  skipped.clear();
  std::unordered_set<std::string> seen;
  for (size_t j = 0; j < nTracks; ++j)
    for (const std::string& text : built[j].skipped)
      if (seen.insert(text).second) skipped.push_back(text);
}

void PerformanceBuilder::Build(const COrviDTMDoc& doc, const Selection& selection, Performance& perf) {
  Scratch& s = *m_pScratch;
  ScoreHeader header = ReadScoreHeader(doc);
  perf.title = std::move(header.title);
  perf.beatsPerMeasure = header.beatsPerMeasure;
  perf.beatUnit = header.beatUnit;
  MidiEvent tempoEvent;
  tempoEvent.status = 0xFF;
  tempoEvent.metaType = 0x51;
  tempoEvent.tempo = header.tempoMicros;

  const std::vector<TrackJob>& jobs = s.jobs;
  const size_t nObjects = CollectTrackJobs(doc, selection, s.jobs);
  BuildTracks(doc, jobs, WorkerCount(nObjects), s.readings, s.built, &perf.positions, perf.tracks);
  CollectSkipped(s.built, jobs.size(), perf.skippedMml);

  size_t total = 1;
  uint64_t lastKey = 0;
  for (size_t j = 0; j < jobs.size(); ++j) {
    const TrackEvents& t = s.built[j];
    total += t.items.size();
    if (!t.items.empty()) lastKey = std::max(lastKey, ItemKey(t.items.back()));
  }
  perf.endTick = lastKey >> 2;

  // Every event is written by the merge: a kept performance of the same size
  // is not cleared first.
  PrepareEvents(perf.events, total);
  perf.events[0] = tempoEvent;
  MergeTracks(s.built, jobs.size(), perf.events, 1, lastKey, WorkerCount(total));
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

Performance StartingAt(const Performance& whole, uint64_t tick) {
  Performance part;
  part.title = whole.title;
  part.tracks = whole.tracks;
  part.skippedMml = whole.skippedMml;
  part.beatsPerMeasure = whole.beatsPerMeasure;
  part.beatUnit = whole.beatUnit;
  part.endTick = whole.endTick > tick ? whole.endTick - tick : 0;
  for (Track& t : part.tracks) t.endTick = t.endTick > tick ? t.endTick - tick : 0;
  part.positions = whole.positions;
  for (TrackPositions& p : part.positions)
    for (uint64_t& t : p.objectTicks) t = t > tick ? t - tick : 0;

  // What is in force at `tick`: the last tempo, and per channel the last
  // program and the last value of every controller, with the track that set
  // them. Notes that started before `tick` are not played, nor their ends.
  struct Setting {
    bool bSet = false;
    uint8_t value = 0;
    uint16_t track = 0;
  };
  const MidiEvent* lastTempo = nullptr;
  std::vector<std::array<Setting, 129>> channels(16);  // 0-127 controllers, 128 program
  std::vector<uint16_t> open;  // (track, channel, key) of notes sounding across `tick`
  std::vector<uint16_t> sounding(whole.tracks.size() * 16 * 128 + 1, 0);
  auto slot = [](const MidiEvent& e) { return (size_t{e.track} * 16 + (e.status & 0x0F)) * 128 + (e.data1 & 0x7F); };
  size_t i = 0;
  for (; i < whole.events.size() && whole.events[i].tick < tick; ++i) {
    const MidiEvent& e = whole.events[i];
    const uint8_t type = e.status & 0xF0;
    if (e.status == 0xFF) {
      if (e.metaType == 0x51) lastTempo = &e;
    } else if (type == 0xB0) {
      channels[e.status & 0x0F][e.data1 & 0x7F] = {true, e.data2, e.track};
    } else if (type == 0xC0) {
      channels[e.status & 0x0F][128] = {true, e.data1, e.track};
    } else if (e.track < whole.tracks.size() && (type == 0x90 || type == 0x80)) {
      uint16_t& n = sounding[slot(e)];
      if (type == 0x90 && e.data2 > 0)
        ++n;
      else if (n > 0)
        --n;
    }
  }
  if (lastTempo) {
    MidiEvent t = *lastTempo;
    t.tick = 0;
    part.events.push_back(t);
  }
  for (uint8_t ch = 0; ch < 16; ++ch) {
    auto put = [&](const Setting& s, uint8_t status, uint8_t d1, uint8_t d2) {
      MidiEvent e;
      e.track = s.track;
      e.status = static_cast<uint8_t>(status | ch);
      e.data1 = d1;
      e.data2 = d2;
      part.events.push_back(e);
    };
    const auto& c = channels[ch];
    for (uint8_t cc : {uint8_t{0}, uint8_t{32}})
      if (c[cc].bSet) put(c[cc], 0xB0, cc, c[cc].value);
    if (c[128].bSet) put(c[128], 0xC0, c[128].value, 0);
    for (uint8_t cc = 1; cc < 128; ++cc)
      if (cc != 32 && c[cc].bSet) put(c[cc], 0xB0, cc, c[cc].value);
  }
  for (; i < whole.events.size(); ++i) {
    MidiEvent e = whole.events[i];
    const uint8_t type = e.status & 0xF0;
    if (e.track < whole.tracks.size() && (type == 0x80 || (type == 0x90 && e.data2 == 0))) {
      uint16_t& n = sounding[slot(e)];
      if (n > 0) {
        --n;  // the end of a note that started before `tick`
        continue;
      }
    }
    e.tick -= tick;
    part.events.push_back(e);
  }
  return part;
}

}  // namespace partiva::perform
