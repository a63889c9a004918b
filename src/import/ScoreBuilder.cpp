#include "import/ScoreBuilder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "model/AttributeIds.h"
#include "model/OrviDTMDoc.h"
#include "platform/Workers.h"

namespace partiva::import {
namespace {

constexpr uint64_t kWhole = 4 * kUnitsPerQuarter;
constexpr uint64_t kStep = kWhole / 64;  // the sixty-fourth
// The finest straight point: a dotted sixty-fourth ends on the 128th.
constexpr uint64_t kFine = kStep / 2;

// Whether a stretch of `len` units is written with the lengths the model
// holds: sixty-fourths, or an odd number of 128ths from a dotted
// sixty-fourth on.
bool Writable(uint64_t len) { return len % kStep == 0 || (len % kFine == 0 && len >= kStep + kFine); }
constexpr int kSemitoneOfLetter[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kSharpOrder[7] = {3, 0, 4, 1, 5, 2, 6};  // F C G D A E B
constexpr int kFlatOrder[7] = {6, 2, 5, 1, 4, 0, 3};   // B E A D G C F
constexpr int kMaxFingers = COrviMember::kFingerCount;
constexpr size_t kMaxChord = 255;

int KeyAlterOf(int key, int letter) {
  if (key >= 1 && key <= 7) {
    for (int i = 0; i < key; ++i)
      if (kSharpOrder[i] == letter) return 1;
  } else if (key >= 8 && key <= 14) {
    for (int i = 0; i < key - 7; ++i)
      if (kFlatOrder[i] == letter) return -1;
  }
  return 0;
}

// Alteration of every letter under every key signature 0-14.
int KeyAlter(int key, int letter) {
  static const auto table = [] {
    std::array<std::array<int8_t, 7>, 15> t{};
    for (int k = 0; k < 15; ++k)
      for (int l = 0; l < 7; ++l) t[k][l] = static_cast<int8_t>(KeyAlterOf(k, l));
    return t;
  }();
  return key >= 0 && key <= 14 && letter >= 0 && letter <= 6 ? table[key][letter] : 0;
}

uint64_t LengthUnits(int code, bool dot) {
  const uint64_t u = kWhole >> (code - 1);
  return dot ? u + u / 2 : u;
}

// Lengths the model holds, longest first.
struct Length {
  uint8_t code;
  bool dot;
  uint64_t units;
};
const std::array<Length, 14>& Lengths() {
  static const std::array<Length, 14> table = [] {
    std::array<Length, 14> t{};
    size_t i = 0;
    for (int c = 1; c <= 7; ++c) {
      t[i++] = {static_cast<uint8_t>(c), true, LengthUnits(c, true)};
      t[i++] = {static_cast<uint8_t>(c), false, LengthUnits(c, false)};
    }
    return t;
  }();
  return table;
}

// A delay code whose length is exactly `units`, or 0.
uint32_t DelayCode(uint64_t units) {
  for (int c = 1; c <= 7; ++c) {
    if (LengthUnits(c, false) == units) return static_cast<uint32_t>(c);
    if (LengthUnits(c, true) == units) return static_cast<uint32_t>(c + 7);
  }
  return 0;
}

int64_t Diff(uint64_t a, uint64_t b) { return a > b ? static_cast<int64_t>(a - b) : -static_cast<int64_t>(b - a); }

// ---------------------------------------------------------------- notes

struct Note {
  uint64_t on = 0, end = 0;  // units
  uint8_t pitch = 60;
  uint8_t velocity = 100;
  int8_t letter = -1;
  int8_t alter = 0;
  uint16_t voice = 0;  // the source's voice (0: none): only notes of one voice form a chord
  uint8_t staccato = 0, arpeggio = 0;  // written marks (ImportedNote)
  bool written = false;                // an accidental the source writes (ImportedNote)
};

// The notes of a group: most groups hold one to three, kept in place; more
// go to the heap (a builder makes a million groups or more).
class GroupNotes {
 public:
  static constexpr size_t kInPlace = 3;
  GroupNotes() = default;
  GroupNotes(const GroupNotes& o) { append(o.begin(), o.end()); }
  GroupNotes(GroupNotes&& o) noexcept { Take(o); }
  GroupNotes& operator=(const GroupNotes& o) {
    if (this != &o) {
      m_size = 0;
      append(o.begin(), o.end());
    }
    return *this;
  }
  GroupNotes& operator=(GroupNotes&& o) noexcept {
    if (this != &o) {
      Release();
      Take(o);
    }
    return *this;
  }
  ~GroupNotes() { Release(); }

  size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  Note* begin() { return m_p; }
  Note* end() { return m_p + m_size; }
  const Note* begin() const { return m_p; }
  const Note* end() const { return m_p + m_size; }
  Note& operator[](size_t i) { return m_p[i]; }
  const Note& operator[](size_t i) const { return m_p[i]; }
  Note& front() { return m_p[0]; }
  const Note& front() const { return m_p[0]; }
  Note& back() { return m_p[m_size - 1]; }
  const Note& back() const { return m_p[m_size - 1]; }
  void push_back(const Note& n) {
    if (m_size == m_cap) Grow(m_cap * 2);
    m_p[m_size++] = n;
  }
  template <typename It>
  void append(It from, It to) {
    for (; from != to; ++from) push_back(*from);
  }
  template <typename It>
  void assign(It from, It to) {
    m_size = 0;
    append(from, to);
  }
  void resize(size_t n) {  // (only ever smaller)
    if (n < m_size) m_size = n;
  }

 private:
  void Grow(size_t cap) {
    Note* p = new Note[cap];
    std::copy(m_p, m_p + m_size, p);
    Release();
    m_p = p;
    m_cap = cap;
  }
  void Release() {
    if (m_p != m_inPlace) delete[] m_p;
    m_p = m_inPlace;
    m_cap = kInPlace;
  }
  void Take(GroupNotes& o) {
    m_size = o.m_size;
    if (o.m_p == o.m_inPlace) {
      std::copy(o.m_inPlace, o.m_inPlace + o.m_size, m_inPlace);
      m_p = m_inPlace;
      m_cap = kInPlace;
    } else {
      m_p = o.m_p;
      m_cap = o.m_cap;
      o.m_p = o.m_inPlace;
      o.m_cap = kInPlace;
    }
    o.m_size = 0;
  }

  Note* m_p = m_inPlace;
  uint32_t m_size = 0;
  uint32_t m_cap = kInPlace;
  Note m_inPlace[kInPlace];
};

// Notes that start and end together in one finger.
struct Group {
  uint64_t on = 0, end = 0;
  GroupNotes notes;  // top first
  bool tieOn = false;       // tied into the next group of its finger (which holds its pitches)
  uint16_t continued = 0;   // notes that go on from the group before (tied into this one)
  int TopPitch() const { return notes.front().pitch; }
};

struct Part {
  int member = 0;
  const ImportedPart* first = nullptr;
  std::vector<std::vector<Note>> voices;  // voiced notes, one list per voice
  std::vector<Note> loose;                // notes without a voice
  std::vector<const ImportedChange*> changes;
  int key = 0;
  bool drums = false;
};

// ---------------------------------------------------------------- time

class TimeMap {
 public:
  TimeMap(uint32_t tpq) : m_tpq(tpq ? tpq : 1) {}
  uint64_t operator()(uint64_t tick) const {
    if (tick < uint64_t{1} << 48) {  // (no overflow in 64 bits)
      const uint64_t v = (tick * kUnitsPerQuarter + m_tpq / 2) / m_tpq;
      return v > (uint64_t{1} << 56) ? (uint64_t{1} << 56) : v;
    }
    const unsigned __int128 v = (static_cast<unsigned __int128>(tick) * kUnitsPerQuarter + m_tpq / 2) / m_tpq;
    return v > (uint64_t{1} << 56) ? (uint64_t{1} << 56) : static_cast<uint64_t>(v);
  }
  // One tick of the source in units, at least 1: how far exact music may lie
  // from its point.
  uint64_t Tolerance() const { return std::max<uint64_t>(1, (kUnitsPerQuarter + m_tpq - 1) / m_tpq); }

 private:
  uint64_t m_tpq;
};

// The nearest multiple of `step` to `x`.
uint64_t Nearest(uint64_t x, uint64_t step) { return (x + step / 2) / step * step; }

// Snaps played music: onsets and ends to the nearest grid point (straight
// multiples of `step`, and with triplets multiples of 2/3 of it), a note at
// least one step long.
struct Grid {
  uint64_t step;
  bool triplets;
  uint64_t Snap(uint64_t x) const {
    const uint64_t s = Nearest(x, step);
    if (!triplets) return s;
    const uint64_t t = Nearest(x, step * 2 / 3);
    return std::llabs(Diff(t, x)) < std::llabs(Diff(s, x)) ? t : s;
  }
  uint64_t MinLength(uint64_t on) const { return triplets && on % step != 0 ? step * 2 / 3 : step; }
};

// Measure bars at the meters; bars[i] is where measure i ends.
struct Bars {
  std::vector<uint64_t> ends;
  // Index of the first bar after `t`.
  size_t After(uint64_t t) const { return static_cast<size_t>(std::upper_bound(ends.begin(), ends.end(), t) - ends.begin()); }
};

bool MakeBars(const std::vector<ImportedMeter>& meters, const TimeMap& time, uint64_t until, uint64_t maxMeasures,
              Bars& bars, std::string& error) {
  struct M {
    uint64_t at;
    uint64_t length;
  };
  std::vector<M> ms;
  for (const ImportedMeter& m : meters) {
    const uint32_t unit = std::clamp<uint32_t>(m.unit, 1, 64);
    const uint64_t len = std::max<uint64_t>(kWhole / unit * std::clamp<uint32_t>(m.beats, 1, 255), kStep);
    const uint64_t at = time(m.tick);
    if (!ms.empty() && ms.back().at == at) ms.back().length = len;
    else ms.push_back({at, len});
  }
  if (ms.empty() || ms.front().at != 0) ms.insert(ms.begin(), {0, kWhole});
  uint64_t pos = 0;
  size_t mi = 0;
  while (pos < until + kWhole || bars.ends.empty()) {
    while (mi + 1 < ms.size() && ms[mi + 1].at <= pos) ++mi;
    uint64_t next = pos + ms[mi].length;
    // A meter that starts inside a measure ends that measure early.
    if (mi + 1 < ms.size() && ms[mi + 1].at < next) next = std::max(ms[mi + 1].at / kStep * kStep, pos + kStep);
    bars.ends.push_back(next);
    pos = next;
    if (maxMeasures && bars.ends.size() > maxMeasures) {
      error = "the music reaches beyond measure " + std::to_string(maxMeasures) + ", more than this file can hold";
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------- voices

// Fingers of one member while notes are given out.
struct Voices {
  std::vector<std::vector<Group>> fingers;
  BuildReport* report = nullptr;
  uint64_t legato = 0;  // played music: a note may cut the one before it short by this much
  bool inVoice = false;  // the notes given are one voice of the source

  // Gives `notes` (sorted by onset) to fingers: chords where notes start and
  // end together, a free finger nearest in pitch, a new finger, or a chord.
  void Separate(std::vector<Note>& notes) {
    auto order = [](const Note& a, const Note& b) {
      if (a.on != b.on) return a.on < b.on;
      if (a.end != b.end) return a.end > b.end;
      if (a.voice != b.voice) return a.voice < b.voice;
      return a.pitch > b.pitch;
    };
    if (!std::is_sorted(notes.begin(), notes.end(), order)) std::sort(notes.begin(), notes.end(), order);
    std::vector<Group> groups;
    groups.reserve(notes.size());
    for (size_t i = 0; i < notes.size();) {
      size_t j = i + 1;
      while (j < notes.size() && notes[j].on == notes[i].on && notes[j].end == notes[i].end &&
             notes[j].voice == notes[i].voice)
        ++j;
      // A pitch twice at once is two voices, not a chord of one pitch twice
      // (the notes of a group are by pitch, so a pitch twice is side by side).
      bool twice = false;
      for (size_t k = i + 1; k < j && !twice; ++k) twice = notes[k].pitch == notes[k - 1].pitch;
      if (!twice && j - i <= kMaxChord) {
        Group& g = groups.emplace_back();
        g.on = notes[i].on;
        g.end = notes[i].end;
        g.notes.assign(notes.begin() + static_cast<std::ptrdiff_t>(i), notes.begin() + static_cast<std::ptrdiff_t>(j));
        i = j;
        continue;
      }
      std::vector<Note> rest(notes.begin() + static_cast<std::ptrdiff_t>(i), notes.begin() + static_cast<std::ptrdiff_t>(j));
      while (!rest.empty()) {
        Group& g = groups.emplace_back();
        g.on = rest.front().on;
        g.end = rest.front().end;
        std::vector<Note> again;
        for (const Note& n : rest) {
          if (!g.notes.empty() && g.notes.back().pitch == n.pitch) again.push_back(n);
          else g.notes.push_back(n);
        }
        if (g.notes.size() > kMaxChord) {
          report->droppedNotes += g.notes.size() - kMaxChord;
          g.notes.resize(kMaxChord);
        }
        rest = std::move(again);
      }
      i = j;
    }
    // At one onset the highest line first: it opens the first finger.
    auto byOnset = [](const Group& a, const Group& b) {
      return a.on != b.on ? a.on < b.on : a.TopPitch() > b.TopPitch();
    };
    // (The groups are by onset already: only the runs of one onset are
    // sorted, as a sort of them all would leave everything else in place.)
    for (auto run = groups.begin(); run != groups.end();) {
      auto runEnd = run + 1;
      while (runEnd != groups.end() && runEnd->on == run->on) ++runEnd;
      if (runEnd - run > 1 && !std::is_sorted(run, runEnd, byOnset)) std::stable_sort(run, runEnd, byOnset);
      run = runEnd;
    }
    std::vector<size_t> mine;  // fingers this call opened: its notes go only there
    for (Group& g : groups) Place(std::move(g), mine);
  }

 private:
  void Place(Group&& g, std::vector<size_t>& mine) {
    // Within a voice the source gives, a note that sounds on into a chord
    // and ends with it is tied into it (as a voice writes it).
    if (inVoice && TieOutOfChord(g, mine)) return;
    size_t best = Best(g, mine);
    if (best == SIZE_MAX && fingers.size() < kMaxFingers) {
      fingers.emplace_back();
      best = fingers.size() - 1;
      mine.push_back(best);
    }
    // No finger of its own left: any free finger.
    if (best == SIZE_MAX) best = Best(g, All());
    if (best != SIZE_MAX) {
      std::vector<Group>& fg = fingers[best];
      if (!fg.empty() && fg.back().end > g.on) fg.back().end = g.on;  // legato cut short
      fg.push_back(std::move(g));
      return;
    }
    // Ten fingers busy: a note that sounds on into `g` takes it as a chord.
    if (TieIntoChord(g, All())) return;
    Overflow(std::move(g));
  }

  // A note (or chord) that sounds on into the chord `g` and ends with it is
  // tied into it: its finger takes `g` as a chord holding its pitches too.
  bool TieIntoChord(Group& g, const std::vector<size_t>& mine) {
    for (size_t f : mine) {
      std::vector<Group>& fg = fingers[f];
      Group& last = fg.back();
      if (!(last.on < g.on && last.end == g.end)) continue;
      if (last.notes.size() + g.notes.size() > kMaxChord) continue;
      bool clash = false;
      for (const Note& a : last.notes)
        for (const Note& b : g.notes) clash |= a.pitch == b.pitch;
      if (clash) continue;
      last.end = g.on;
      last.tieOn = true;
      for (Note n : last.notes) {
        n.on = g.on;
        g.notes.push_back(n);
      }
      std::stable_sort(g.notes.begin(), g.notes.end(), [](const Note& a, const Note& b) { return a.pitch > b.pitch; });
      g.continued = static_cast<uint16_t>(last.notes.size());
      fg.push_back(std::move(g));
      return true;
    }
    return false;
  }

  // Every finger opened so far.
  const std::vector<size_t>& All() {
    while (m_all.size() < fingers.size()) m_all.push_back(m_all.size());
    m_all.resize(fingers.size());
    return m_all;
  }
  std::vector<size_t> m_all;

  // Notes that start with the chord just placed but end at another time:
  // one chord of them all up to the earlier end, tied into the notes that go
  // on from there.
  bool TieOutOfChord(Group& g, const std::vector<size_t>& mine) {
    for (size_t f : mine) {
      std::vector<Group>& fg = fingers[f];
      Group& last = fg.back();
      if (last.on != g.on || last.end == g.end || last.tieOn) continue;
      if (last.notes.size() + g.notes.size() > kMaxChord) continue;
      bool clash = false;
      for (const Note& a : last.notes)
        for (const Note& b : g.notes) clash |= a.pitch == b.pitch;
      if (clash) continue;
      // `last` becomes the chord of all up to the earlier end; the notes of
      // the longer group go on from there in a group of their own.
      Group rest;
      rest.on = std::min(last.end, g.end);
      rest.end = std::max(last.end, g.end);
      rest.notes = last.end > g.end ? last.notes : g.notes;
      last.end = rest.on;
      for (const Note& n : g.notes) last.notes.push_back(n);
      std::stable_sort(last.notes.begin(), last.notes.end(), [](const Note& a, const Note& b) { return a.pitch > b.pitch; });
      last.tieOn = true;
      rest.continued = static_cast<uint16_t>(rest.notes.size());
      fg.push_back(std::move(rest));
      return true;
    }
    return false;
  }

  // The free finger among `candidates` that suits `g` best, or SIZE_MAX.
  size_t Best(const Group& g, const std::vector<size_t>& candidates) const {
    size_t best = SIZE_MAX;
    int bestDistance = 0;
    for (size_t f : candidates) {
      const std::vector<Group>& fg = fingers[f];
      const Group& last = fg.back();
      if (last.end > g.on && !(legato && last.on < g.on && last.end - g.on <= legato)) continue;
      if (last.end < g.on && !Writable(g.on - last.end) && last.end % kFine == 0 && g.on % kFine == 0) continue;  // (a rest the model cannot write)
      // A line that goes on without a gap comes first, then one that goes on
      // in the same rhythm (the notes of a tuplet stay together), then the
      // nearest pitch.
      const int d = std::abs(last.TopPitch() - g.TopPitch()) + (last.end == g.on ? 0 : 1000) +
                    (last.end - last.on == g.end - g.on ? 0 : 200);
      if (best == SIZE_MAX || d < bestDistance) best = f, bestDistance = d;
    }
    return best;
  }

  void Overflow(Group&& g) {
    // Beyond ten voices: join a chord that starts here.
    for (std::vector<Group>& fg : fingers) {
      Group& last = fg.back();
      if (last.on == g.on && last.notes.size() + g.notes.size() <= kMaxChord) {
        report->joinedNotes += g.notes.size();
        for (Note& n : g.notes) last.notes.push_back(n);
        std::stable_sort(last.notes.begin(), last.notes.end(), [](const Note& a, const Note& b) { return a.pitch > b.pitch; });
        return;
      }
    }
    report->droppedNotes += g.notes.size();
  }
};

// ---------------------------------------------------------------- writing

// One thing a finger writes, in order.
struct Item {
  enum Kind : uint8_t { kBar, kRest, kNote, kTuplet };
  Kind kind;
  uint8_t code = 0;
  bool dot = false;
  bool tie = false;
  bool first = true;    // a note's first piece (takes its velocity change)
  uint8_t count = 0;    // tuplet: notes in the group
  size_t group = 0;     // note or first tuplet note: index into the groups
  uint64_t tick = 0;
};

// Lays out one finger's groups in time: rests for gaps, bars, notes split at
// bars and into lengths, tuplet groups. Groups off the exact grid are
// snapped to sixty-fourths (counted in `snapped`); chord notes of tuplet
// notes are moved into `spill`.
class Layout {
 public:
  // `maxItems` bounds the items of all runs together (0: no bound).
  Layout(const Bars& bars, uint64_t tolerance, uint64_t maxItems) : m_bars(bars), m_tol(tolerance), m_max(maxItems) {}
  bool Over() const { return m_over; }

  void Run(std::vector<Group>& groups, std::vector<Item>& items, uint64_t& snapped, std::vector<Note>* spill) {
    items.clear();
    m_items = &items;
    m_t = 0;
    m_bar = 0;
    for (size_t i = 0; i < groups.size() && !m_over;) {
      Group& g = groups[i];
      const uint64_t on = Straight(g.on), end = Straight(g.end);
      if (on != kNone && end != kNone && on >= m_t && end > on && Fits(m_t, on, false) && Fits(on, end, false)) {
        m_splitsOn = Fits(m_t, on, true) && Fits(on, end, true);
        Gap(on);
        g.on = on;
        g.end = end;
        Span(on, end, i, g.tieOn);
        ++i;
        continue;
      }
      if (on != kNone && on >= m_t) {
        if (const size_t n = Tuplet(groups, i, on, on)) {
          m_splitsOn = Fits(m_t, on, true);
          Gap(on);
          for (size_t k = 0; k < n; ++k) {
            Group& t = groups[i + k];
            if (t.notes.size() > 1) {
              if (spill) spill->insert(spill->end(), t.notes.begin() + 1, t.notes.end());
              t.notes.resize(1);
            }
          }
          Item it{Item::kTuplet};
          it.code = m_code;
          it.count = static_cast<uint8_t>(n);
          it.group = i;
          it.tick = on;
          items.push_back(it);
          m_t = on + m_total;
          CatchUpBars();
          i += n;
          continue;
        }
      }
      // A note tied into the first note of a tuplet group.
      if (on != kNone && on >= m_t && g.end > on) {
        if (const size_t n = TiedIntoTuplet(groups, i, on)) {
          const uint64_t start = m_tupletStart;
          m_splitsOn = Fits(m_t, on, true) && Fits(on, start, true);
          Gap(on);
          Span(on, start, i, true);
          Item it{Item::kTuplet};
          it.code = m_code;
          it.count = static_cast<uint8_t>(n);
          it.group = i;
          it.tick = start;
          it.first = false;
          items.push_back(it);
          m_t = start + m_total;
          CatchUpBars();
          i += n;
          continue;
        }
      }
      // Off the grid: to the nearest sixty-fourths.
      ++snapped;
      m_splitsOn = false;
      uint64_t s = std::max(Nearest(g.on, kStep), m_t);
      uint64_t e = std::max(Nearest(g.end, kStep), s + kStep);
      Gap(s);
      g.on = s;
      g.end = e;
      Span(s, e, i);
      ++i;
    }
    // The first finger reaches the last change.
    if (!m_over && m_extend && m_splits && !m_splits->empty() && m_splits->back() > m_t) {
      m_splitsOn = Fits(m_t, m_splits->back(), true);
      if (Fits(m_t, m_splits->back(), false)) Gap(m_splits->back());
    }
    // The last measure is filled and closed.
    if (!m_over && m_bar < m_bars.ends.size() && m_t > (m_bar ? m_bars.ends[m_bar - 1] : 0)) {
      m_splitsOn = Fits(m_t, m_bars.ends[m_bar], true);
      Gap(m_bars.ends[m_bar]);
    }
    m_used += items.size();
    m_items = nullptr;
  }

 private:
  static constexpr uint64_t kNone = ~uint64_t{0};

  // Where the piece from `from` (before `to`) ends: at the next bar or split
  // point. A bar that would leave less than the model can write before it
  // is written a 128th late (the next measure is that much shorter).
  uint64_t Cut(uint64_t from, uint64_t to, size_t bar, bool splits, bool& atBar) const {
    const uint64_t barEnd = bar < m_bars.ends.size() ? m_bars.ends[bar] : kNone;
    uint64_t segEnd = std::min(to, barEnd);
    atBar = segEnd == barEnd;
    if (m_splits && splits) {
      auto sp = std::upper_bound(m_splits->begin(), m_splits->end(), from);
      if (sp != m_splits->end() && *sp < segEnd) segEnd = *sp, atBar = false;
    }
    if (atBar && segEnd < to) {
      const uint64_t next = std::min(to, bar + 1 < m_bars.ends.size() ? m_bars.ends[bar + 1] : kNone);
      if (!Writable(segEnd - from) || !Writable(next - segEnd)) {
        for (uint64_t late = kFine; late <= 3 * kFine && segEnd + late <= next; late += kFine)
          if (Writable(segEnd + late - from) && (segEnd + late == next || Writable(next - segEnd - late))) {
            segEnd += late;
            break;
          }
      }
    }
    return segEnd;
  }

  // Whether the pieces from `from` to `to` can all be written.
  bool Fits(uint64_t from, uint64_t to, bool splits) const {
    size_t bar = m_bar;
    while (bar < m_bars.ends.size() && m_bars.ends[bar] <= from) ++bar;  // (passed before `from`)
    while (from < to) {
      bool atBar = false;
      const uint64_t segEnd = Cut(from, to, bar, splits, atBar);
      if (!Writable(segEnd - from)) return false;
      if (atBar) ++bar;
      from = segEnd;
    }
    return true;
  }

  // `x` on the straight grid (within the tolerance), or kNone.
  uint64_t Straight(uint64_t x) const {
    const uint64_t s = Nearest(x, kFine);
    return static_cast<uint64_t>(std::llabs(Diff(s, x))) <= m_tol ? s : kNone;
  }
  bool Near(uint64_t x, uint64_t want) const { return static_cast<uint64_t>(std::llabs(Diff(x, want))) <= m_tol; }

  // Bars the last tuplet group passed: written after it (its measure is
  // longer, the next one shorter, so later bars stay where they are).
  void CatchUpBars() {
    while (m_bar < m_bars.ends.size() && m_bars.ends[m_bar] <= m_t) {
      if (m_bars.ends[m_bar] < m_t) ++lateBars;
      Bar();
    }
  }

  // Group i from `on` tied into the first note of a tuplet group of it and
  // the groups after it: how many notes the group has (0: none). Sets
  // m_tupletStart.
  size_t TiedIntoTuplet(std::vector<Group>& groups, size_t i, uint64_t on) {
    for (size_t n : {size_t{3}, size_t{6}, size_t{5}, size_t{7}}) {
      if (i + n > groups.size()) continue;
      const uint64_t share = groups[i + 1].end - std::min(groups[i + 1].end, groups[i + 1].on);
      for (int code = 1; code <= 7; ++code) {
        const uint64_t total = LengthUnits(code, false);
        if (total % n != 0 || !Near(share, total / n)) continue;
        const uint64_t endFirst = groups[i].end;
        if (endFirst < on + total / n + kStep) continue;
        const uint64_t start = Straight(endFirst - total / n);
        if (start == kNone || start <= on) continue;
        if (Tuplet(groups, i, start, on) == n) {
          groups[i].on = on;
          m_tupletStart = start;
          return n;
        }
      }
    }
    return 0;
  }

  // How many groups from `i` form a tuplet group starting at `on`: 0 none.
  // Group i may start earlier (at `firstOn`: tied into the group). Sets
  // m_code and m_total and puts the groups on their exact points.
  size_t Tuplet(std::vector<Group>& groups, size_t i, uint64_t on, uint64_t firstOn) {
    const uint64_t dur = groups[i].end - std::min(groups[i].end, firstOn == on ? groups[i].on : on);
    static constexpr size_t kCounts[] = {3, 6, 5, 7};
    for (size_t n : kCounts) {
      if (i + n > groups.size()) continue;
      for (int code = 1; code <= 7; ++code) {
        const uint64_t total = LengthUnits(code, false);
        if (total % n != 0 || !Near(dur, total / n)) continue;
        bool ok = true;
        for (size_t k = 0; k < n && ok; ++k) {
          const Group& g = groups[i + k];
          ok = (k == 0 ? Near(g.on, firstOn) : Near(g.on, on + total * k / n)) && Near(g.end, on + total * (k + 1) / n);
        }
        if (!ok) continue;
        for (size_t k = 0; k < n; ++k) {
          groups[i + k].on = on + total * k / n;
          groups[i + k].end = on + total * (k + 1) / n;
        }
        m_code = static_cast<uint8_t>(code);
        m_total = total;
        return n;
      }
    }
    return 0;
  }

  void Bar() {
    Item it{Item::kBar};
    it.tick = m_t;
    m_items->push_back(it);
    ++m_bar;
  }

  // Rests up to `to`.
  void Gap(uint64_t to) { Pieces(m_t, to, false, 0); }
  // A note (groups[g]) from `from` to `to`; `tieOn`: its last piece ties on.
  void Span(uint64_t from, uint64_t to, size_t g, bool tieOn = false) { Pieces(from, to, true, g, tieOn); }

  void Pieces(uint64_t from, uint64_t to, bool note, size_t g, bool tieOn = false) {
    bool first = true;
    while (from < to) {
      if (m_max && m_used + m_items->size() > m_max) {
        m_over = true;
        return;
      }
      bool atBar = false;
      const uint64_t segEnd = Cut(from, to, m_bar, m_splitsOn, atBar);
      uint64_t left = segEnd - from;
      while (left > 0) {
        const Length* pick = nullptr;
        // An odd number of 128ths ends with a dotted sixty-fourth.
        const bool odd = left % kStep != 0;
        for (const Length& l : Lengths())
          if (odd ? (l.units == left || (l.units % kStep == 0 && l.units + kStep + kFine <= left)) : l.units <= left) {
            pick = &l;
            break;
          }
        if (!pick && odd && left >= kStep + kFine) pick = &Lengths()[12];  // the dotted sixty-fourth
        if (!pick) break;  // (less than a sixty-fourth cannot be: times are on the grid)
        Item it{note ? Item::kNote : Item::kRest};
        it.code = pick->code;
        it.dot = pick->dot;
        it.group = g;
        it.tick = from;
        it.first = first;
        first = false;
        from += pick->units;
        left -= pick->units;
        it.tie = note && (from < to || tieOn);
        m_items->push_back(it);
      }
      from = segEnd;
      m_t = from;
      if (atBar) {
        if (m_bars.ends[m_bar] < from) ++lateBars;
        Bar();
      }
    }
    m_t = std::max(m_t, to);
  }

  const Bars& m_bars;
  uint64_t m_tol;
  std::vector<Item>* m_items = nullptr;
  uint64_t m_t = 0;
  size_t m_bar = 0;
  uint8_t m_code = 0;
  uint64_t m_total = 0;
  uint64_t m_max;
  uint64_t m_used = 0;
  bool m_over = false;
  uint64_t m_tupletStart = 0;
  const std::vector<uint64_t>* m_splits = nullptr;
  bool m_splitsOn = true;
  bool m_extend = false;

 public:
  uint64_t lateBars = 0;
  // Points (on the grid, sorted) where the next run starts a new piece.
  // `extend`: the run goes on with rests up to the last of them.
  void SetSplits(const std::vector<uint64_t>* splits, bool extend) {
    m_splits = splits;
    m_extend = extend;
  }
};

// ---------------------------------------------------------------- pitch

struct Spelled {
  int letter;
  int alter;
  int octave;
};

// Letter and alteration of pitch class `pc` in `key`.
void SpellInKey(int pc, int key, Spelled& s) {
  {
    s.letter = -1;
    for (int l = 0; l < 7 && s.letter < 0; ++l)
      if ((kSemitoneOfLetter[l] + KeyAlter(key, l) + 12) % 12 == pc) s.letter = l, s.alter = KeyAlter(key, l);
    // The leading note of the key's minor (a semitone below its tonic) is
    // a raised letter: C sharp in D minor, not D flat.
    const int majorTonic = key >= 1 && key <= 7 ? (7 * key) % 12 : key >= 8 && key <= 14 ? (5 * (key - 7)) % 12 : 0;
    if ((majorTonic + 9 + 11) % 12 == pc)
      for (int l = 0; l < 7 && s.letter < 0; ++l)
        if ((kSemitoneOfLetter[l] + KeyAlter(key, l) + 1 + 12) % 12 == pc) s.letter = l, s.alter = KeyAlter(key, l) + 1;
    for (int l = 0; l < 7 && s.letter < 0; ++l)
      if (kSemitoneOfLetter[l] == pc) s.letter = l, s.alter = 0;
    const bool flats = key >= 8;
    for (int l = 0; l < 7 && s.letter < 0; ++l)
      if ((kSemitoneOfLetter[l] + (flats ? 11 : 1)) % 12 == pc) s.letter = l, s.alter = flats ? -1 : 1;
  }
}

Spelled Spell(const Note& n, int key) {
  static const auto table = [] {
    std::array<std::array<Spelled, 12>, 15> t{};
    for (int k = 0; k < 15; ++k)
      for (int pc = 0; pc < 12; ++pc) SpellInKey(pc, k, t[k][pc]);
    return t;
  }();
  Spelled s{};
  if (n.letter >= 0 && n.letter <= 6 && n.alter >= -2 && n.alter <= 2) {
    s.letter = n.letter;
    s.alter = n.alter;
  } else {
    s = table[key >= 0 && key <= 14 ? key : 0][n.pitch % 12];
  }
  const int natural = n.pitch - s.alter - kSemitoneOfLetter[s.letter];  // 12 * (octave + 1)
  s.octave = (natural >= 0 ? natural / 12 : -((-natural + 11) / 12)) - 1;
  return s;
}

// The key signature whose scale holds most of the notes (fewest
// accidentals in the signature among equals).
int GuessKey(const std::vector<const std::vector<Note>*>& lists) {
  std::array<uint64_t, 12> count{};
  for (const auto* l : lists)
    for (const Note& n : *l) ++count[n.pitch % 12];
  static constexpr int kOrder[15] = {0, 1, 8, 2, 9, 3, 10, 4, 11, 5, 12, 6, 13, 7, 14};
  int best = 0;
  uint64_t bestOut = UINT64_MAX;
  for (int key : kOrder) {
    std::array<bool, 12> in{};
    for (int l = 0; l < 7; ++l) in[(kSemitoneOfLetter[l] + KeyAlter(key, l) + 12) % 12] = true;
    uint64_t out = 0;
    for (int pc = 0; pc < 12; ++pc)
      if (!in[pc]) out += count[pc];
    if (out < bestOut) best = key, bestOut = out;
  }
  return best;
}

uint8_t AccidentalCode(int alter) {
  switch (alter) {
    case 1: return semitone::kSharp;
    case -1: return semitone::kFlat;
    case 2: return semitone::kDoubleSharp;
    case -2: return semitone::kDoubleFlat;
    default: return semitone::kNatural;
  }
}
int AlterOfCode(uint8_t code) {
  static constexpr int kAlter[6] = {0, 1, -1, 0, 2, -2};
  return code <= 5 ? kAlter[code] : 0;
}

// Writes one finger's items as objects, spelling its notes.
class FingerWriter {
 public:
  FingerWriter(COrviFinger& finger, int key, const std::vector<Group>& groups) : m_f(finger), m_key(key), m_groups(groups) {
    ChooseClef();
  }

  struct Start {
    uint64_t tick;
    CMusicDataObject* object;
  };

  uint64_t Write(const std::vector<Item>& items, std::vector<Start>& starts) {
    uint64_t nNotes = 0;
    m_f.ReserveObjects(items.size() + 1);
    bool firstVelocity = true;
    for (const Item& it : items) {
      switch (it.kind) {
        case Item::kBar:
          starts.push_back({it.tick, m_f.InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr)});
          m_memory.fill(0);
          break;
        case Item::kRest:
          starts.push_back({it.tick, m_f.InsertRest(-1, it.code, it.dot)});
          break;
        case Item::kNote: {
          const Group& g = m_groups[it.group];
          CMusicDataObject* o = m_f.InsertObject(-1, kind::kNote, 0, it.code, it.dot, nullptr, nullptr);
          Pitches(*o, g, it.first);
          o->m_bTie = it.tie;
          if (it.first) {
            Velocity(*o, g, firstVelocity);
            nNotes += g.notes.size() - g.continued;
          }
          Marks(*o, g, it.first, it.tie);
          starts.push_back({it.tick, o});
          break;
        }
        case Item::kTuplet: {
          CMusicDataObject* head = nullptr;
          CMusicDataObject* last = nullptr;
          for (size_t k = 0; k < it.count; ++k) {
            const Group& g = m_groups[it.group + k];
            CMusicDataObject* o = head ? new CMusicDataObject
                                       : m_f.InsertObject(-1, kind::kRenfu, 0, it.code, 0, nullptr, nullptr);
            o->m_nKind = kind::kRenfu;
            o->m_nLength = it.code;
            Pitches(*o, g, k > 0 || it.first);
            if (k > 0 || it.first) {  // (not the end of a note tied into the group)
              Velocity(*o, g, firstVelocity);
              nNotes += g.notes.size();
            }
            Marks(*o, g, k > 0 || it.first, false);
            if (!head) head = o;
            else last->m_pRenfu = o;
            last = o;
            starts.push_back({k == 0 ? it.tick : g.on, o});
          }
          break;
        }
      }
    }
    return nNotes;
  }

 private:
  void ChooseClef() {
    std::vector<int> pitches;
    for (const Group& g : m_groups)
      for (const Note& n : g.notes) pitches.push_back(n.pitch);
    if (pitches.empty()) return;
    std::nth_element(pitches.begin(), pitches.begin() + static_cast<std::ptrdiff_t>(pitches.size() / 2), pitches.end());
    const int median = pitches[pitches.size() / 2];
    m_bass = median < 60;
    const int centre = m_bass ? 50 : 71;  // D3 on the bass staff's middle line, B4 on the treble's
    int octave = 4;
    if (median - centre > 15) octave = 4 + (median - centre + 6) / 12;
    if (centre - median > 15) octave = 4 - (centre - median + 6) / 12;
    m_octave = std::clamp(octave, 0, 8);
    const auto [lo, hi] = std::minmax_element(pitches.begin(), pitches.end());
    // Every note must be written in octaves 0-9 of its clef (steps 1-70 in
    // treble, 13-82 in bass): the performance plays no other.
    while (m_octave > 0 && WrittenOctave({0, 0, (*lo) / 12 - 1}) < 0) --m_octave;
    while (m_octave < 8 && WrittenOctave({6, 0, (*hi) / 12 - 1}) > 9) ++m_octave;
    m_f.SetAttrValue(attr::finger::kClef, m_bass ? attr::finger::kClefBass : attr::finger::kClefTreble);
    m_f.SetAttrValue(attr::finger::kOctave, static_cast<uint32_t>(m_octave));
  }

  int WrittenOctave(const Spelled& s) const { return s.octave - (m_octave - 4); }
  int StepOf(const Spelled& s) const { return (m_bass ? 13 : 1) + 7 * WrittenOctave(s) + s.letter; }

  void Pitches(CMusicDataObject& head, const Group& g, bool firstPiece) {
    CMusicDataObject* o = &head;
    for (size_t k = 0; k < g.notes.size(); ++k) {
      if (k > 0) {
        auto* p = new CMusicDataObject;
        p->m_nKind = kind::kNote;
        p->m_nLength = head.m_nLength;
        o->m_pChord = p;
        o = p;
      }
      const Spelled s = Spell(g.notes[k], m_key);
      const int step = std::clamp(StepOf(s), 1, 255);
      o->m_nScale = static_cast<uint8_t>(step);
      const uint8_t remembered = m_memory[step];
      const int in = remembered ? AlterOfCode(remembered) : KeyAlter(m_key, s.letter);
      if (in != s.alter || (firstPiece && g.notes[k].written)) {
        o->m_nSemitone = AccidentalCode(s.alter);
        m_memory[step] = o->m_nSemitone;
      }
    }
  }

  // Staccato on the last piece of a note (it shortens what sounds), the
  // arpeggio on the first piece of a chord.
  static void Marks(CMusicDataObject& o, const Group& g, bool firstPiece, bool tiedOn) {
    uint8_t staccato = 0, arpeggio = 0;
    for (const Note& n : g.notes) {
      staccato = std::max(staccato, n.staccato);
      arpeggio = std::max(arpeggio, n.arpeggio);
    }
    if (staccato && !tiedOn) o.m_AttrList.SetDword(attr::object::kStaccato, 1, staccato);
    if (arpeggio && firstPiece && g.notes.size() > 1) o.m_AttrList.SetDword(attr::object::kArpeggio, 2, arpeggio);
  }

  void Velocity(CMusicDataObject& o, const Group& g, bool& first) {
    const uint8_t v = g.notes.front().velocity;
    if (first) {
      m_f.SetAttrValue(attr::finger::kDynamics, v);
      m_velocity = v;
      first = false;
    } else if (std::abs(int{v} - int{m_velocity}) >= m_velocityStep) {
      o.m_AttrList.AddDword(attr::object::kDynamics, v, 0, 0);
      m_velocity = v;
    }
  }

  COrviFinger& m_f;
  int m_key;
  const std::vector<Group>& m_groups;
  bool m_bass = false;
  int m_octave = 4;
  uint8_t m_velocity = 100;
  std::array<uint8_t, 256> m_memory{};

 public:
  // Smallest velocity difference written as a dynamics change (played
  // music varies a little from note to note).
  int m_velocityStep = 1;
};

// ---------------------------------------------------------------- changes

using Starts = std::vector<FingerWriter::Start>;

// Puts `change` on the member's object that starts at its tick, or on the
// latest before it that a delay reaches, or (moved) the latest before it.
void PlaceChange(const ImportedChange& c, uint64_t at, std::vector<Starts>& fingers, BuildReport& report,
                 const std::string* text = nullptr) {
  CMusicDataObject* target = nullptr;
  uint32_t delay = 0;
  uint64_t latestTick = 0;
  CMusicDataObject* latest = nullptr;
  CMusicDataObject* earliest = nullptr;
  uint64_t earliestTick = UINT64_MAX;
  for (Starts& s : fingers) {
    if (s.empty()) continue;
    if (s.front().tick < earliestTick) earliestTick = s.front().tick, earliest = s.front().object;
    auto it = std::upper_bound(s.begin(), s.end(), at, [](uint64_t t, const FingerWriter::Start& x) { return t < x.tick; });
    if (it == s.begin()) continue;
    // The first object at that tick (a bar before the note that follows it).
    auto last = std::prev(it);
    while (last != s.begin() && std::prev(last)->tick == last->tick) --last;
    if (last->tick == at) {
      target = last->object;
      delay = 0;
      break;
    }
    if (!latest || last->tick > latestTick) latest = last->object, latestTick = last->tick;
    if (!target) {
      // (programs and texts have no delay)
      for (auto p = last; c.kind != ImportedChange::Kind::kProgram && !text; --p) {
        if (const uint32_t code = DelayCode(at - p->tick)) {
          target = p->object;
          delay = code;
          break;
        }
        if (p == s.begin() || at - p->tick > 2 * kWhole) break;
      }
    }
  }
  if (!target) {
    target = latest ? latest : earliest;
    if (!target) return;
    ++report.movedChanges;
  }
  CAttributeList& a = target->m_AttrList;
  if (text) {
    a.AddString(attr::object::kFreeMml, *text);
    return;
  }
  switch (c.kind) {
    case ImportedChange::Kind::kProgram:
      a.AddDword(attr::object::kInstrument, static_cast<uint32_t>(std::clamp(c.value, 1, 128)),
                 static_cast<uint32_t>(std::clamp(c.variation, 0, 127)), 0);
      break;
    case ImportedChange::Kind::kVolume:
      a.AddDword(attr::object::kVolume, static_cast<uint32_t>(std::clamp(c.value, 0, 127)), delay, 0);
      break;
    case ImportedChange::Kind::kPan:
      a.AddDword(attr::object::kStereo, static_cast<uint32_t>(std::clamp(c.value, -64, 64)), delay, 0);
      break;
    case ImportedChange::Kind::kReverb:
      a.AddDword(attr::object::kReverb, static_cast<uint32_t>(std::clamp(c.value, 0, 127)), delay, 0);
      break;
    case ImportedChange::Kind::kChorus:
      a.AddDword(attr::object::kChorus, static_cast<uint32_t>(std::clamp(c.value, 0, 127)), delay, 0);
      break;
    case ImportedChange::Kind::kModulation:
      a.AddDword(attr::object::kFluctuation, static_cast<uint32_t>(std::clamp(c.value, 0, 127)), delay, 0);
      break;
  }
}

// Joins notes the source ties into one note.
void JoinTies(std::vector<ImportedNote>& notes) {
  std::stable_sort(notes.begin(), notes.end(), [](const ImportedNote& a, const ImportedNote& b) { return a.onset < b.onset; });
  std::vector<bool> gone(notes.size(), false);
  for (size_t i = 0; i < notes.size(); ++i) {
    if (gone[i]) continue;
    ImportedNote& n = notes[i];
    size_t from = i;
    while (n.tieToNext) {
      const uint64_t end = n.onset + n.duration;
      size_t j = from + 1;
      while (j < notes.size() && (notes[j].onset < end || gone[j] || notes[j].pitch != n.pitch)) {
        if (notes[j].onset > end) break;
        ++j;
      }
      if (j >= notes.size() || notes[j].onset != end || notes[j].pitch != n.pitch || gone[j]) break;
      n.duration += notes[j].duration;
      n.tieToNext = notes[j].tieToNext;
      n.staccato = notes[j].staccato;  // the mark of the last piece
      gone[j] = true;
      from = j;
    }
  }
  size_t kept = 0;
  for (size_t i = 0; i < notes.size(); ++i)
    if (!gone[i]) notes[kept++] = notes[i];
  notes.resize(kept);
}

Note ToNote(const ImportedNote& n, const TimeMap& time) {
  Note r;
  r.on = time(n.onset);
  r.end = time(n.onset + n.duration);
  r.pitch = n.pitch & 0x7F;
  r.velocity = static_cast<uint8_t>(std::clamp<int>(n.velocity, 1, 127));
  r.letter = n.spellLetter;
  r.alter = n.spellAlter;
  r.staccato = n.staccato;
  r.arpeggio = n.arpeggio;
  r.written = n.writtenAccidental && n.spellLetter >= 0;
  return r;
}

}  // namespace

bool BuildScore(const ImportedScore& score, const BuildOptions& options, COrviDTMDoc& doc, BuildReport& report) {
  report = BuildReport{};
  const TimeMap time(score.ticksPerQuarter);

  // Parts by member; parts of one member share it. Their notes are brought
  // to the score's time side by side (the new lists' first touch of their
  // memory costs more than the copying).
  std::vector<Part> parts;
  std::vector<std::vector<const ImportedPart*>> sources;  // per part, in the order given
  uint64_t until = 0;
  size_t nSourceNotes = 0;
  for (const ImportedPart& ip : score.parts) {
    const int member = ip.member >= 0 && ip.member < COrviDTMDoc::kMemberCount ? ip.member : (ip.channel & 15);
    auto it = std::find_if(parts.begin(), parts.end(), [&](const Part& p) { return p.member == member; });
    if (it == parts.end()) {
      parts.emplace_back();
      sources.emplace_back();
      it = parts.end() - 1;
      it->member = member;
      it->first = &ip;
      it->drums = ip.drums || member == 9;
    }
    sources[static_cast<size_t>(it - parts.begin())].push_back(&ip);
    nSourceNotes += ip.notes.size();
    for (const ImportedVoice& v : ip.voices) nSourceNotes += v.notes.size();
  }
  auto byOnset = [](const ImportedNote& a, const ImportedNote& b) { return a.onset < b.onset; };
  auto convert = [&](size_t pi) {
    Part& part = parts[pi];
    for (const ImportedPart* pip : sources[pi]) {
      const ImportedPart& ip = *pip;
      for (const ImportedVoice& v : ip.voices) {
        // (Copied only when there are ties to join or the notes are not yet
        // in the order JoinTies puts them in.)
        const bool bTies = std::any_of(v.notes.begin(), v.notes.end(), [](const ImportedNote& n) { return n.tieToNext; });
        const bool bSorted = std::is_sorted(v.notes.begin(), v.notes.end(), byOnset);
        std::vector<ImportedNote> joined;
        if (bTies || !bSorted) {
          joined = v.notes;
          JoinTies(joined);
        }
        const std::vector<ImportedNote>& notes = bTies || !bSorted ? joined : v.notes;
        std::vector<Note>& out = part.voices.emplace_back();
        out.reserve(notes.size());
        for (const ImportedNote& n : notes)
          if (n.duration > 0) out.push_back(ToNote(n, time));
      }
      const bool bTies = std::any_of(ip.notes.begin(), ip.notes.end(), [](const ImportedNote& n) { return n.tieToNext; });
      std::vector<ImportedNote> joined;
      if (bTies) {
        joined = ip.notes;
        JoinTies(joined);
      }
      const std::vector<ImportedNote>& loose = bTies ? joined : ip.notes;
      part.loose.reserve(part.loose.size() + loose.size());
      for (const ImportedNote& n : loose)
        if (n.duration > 0) part.loose.push_back(ToNote(n, time));
      for (const ImportedChange& c : ip.changes) part.changes.push_back(&c);
    }
  };
  {
    const unsigned nWorkers = std::min<unsigned>(options.workers ? options.workers : WorkerCount(nSourceNotes),
                                                 static_cast<unsigned>(std::max<size_t>(parts.size(), 1)));
    std::atomic<size_t> next{0};
    RunWorkers(nWorkers, [&](unsigned) {
      for (size_t pi; (pi = next.fetch_add(1, std::memory_order_relaxed)) < parts.size();) convert(pi);
    });
  }
  uint64_t nNotes = 0;
  for (Part& p : parts) {
    for (const auto& v : p.voices)
      for (const Note& n : v) until = std::max(until, n.end), ++nNotes;
    for (const Note& n : p.loose) until = std::max(until, n.end), ++nNotes;
  }
  parts.erase(std::remove_if(parts.begin(), parts.end(),
                             [](const Part& p) {
                               return p.loose.empty() &&
                                      std::all_of(p.voices.begin(), p.voices.end(), [](const auto& v) { return v.empty(); });
                             }),
              parts.end());
  std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.member < b.member; });

  Bars bars;
  if (!MakeBars(score.meters, time, until, options.maxMeasures, bars, report.error)) return false;

  // Keys.
  for (Part& p : parts) {
    if (p.drums) {
      p.key = 0;
    } else if (p.first->key >= 0 && p.first->key <= 14) {
      p.key = p.first->key;
    } else if (score.key >= 0 && score.key <= 14) {
      p.key = score.key;
    } else {
      std::vector<const std::vector<Note>*> lists{&p.loose};
      for (const auto& v : p.voices) lists.push_back(&v);
      p.key = GuessKey(lists);
    }
  }

  // Exact first; played music (anything off the exact grid) again on a grid.
  struct MemberLayout {
    std::vector<std::vector<Group>> fingers;
    std::vector<std::vector<Item>> items;
  };
  std::vector<MemberLayout> layouts(parts.size());
  bool over = false;
  // Each member is laid out on a worker of its own, with counts of its own
  // (joined into the report afterwards) and its share of the objects.
  struct MemberCounts {
    BuildReport report;
    uint64_t snapped = 0;
    uint64_t lateBars = 0;
    bool over = false;
  };
  auto lay = [&](bool quantise, const Grid& grid) -> uint64_t {
    const uint64_t tol = quantise ? 1 : time.Tolerance();
    std::vector<MemberCounts> counts(parts.size());
    const uint64_t share = options.maxObjects ? std::max<uint64_t>(1, options.maxObjects / std::max<size_t>(parts.size(), 1)) : 0;
    // The exact layout of music that will go on a grid (more than one note
    // in a hundred snapped) is not needed: it stops once the members'
    // snapped notes together say so.
    const bool bMayStop = !quantise && !options.exactOnly;
    std::atomic<uint64_t> snappedSoFar{0};
    std::atomic<bool> bPlayed{false};
    auto layPart = [&](size_t pi) {
      if (bMayStop && bPlayed.load(std::memory_order_relaxed)) return;
      BuildReport& report = counts[pi].report;
      uint64_t& snapped = counts[pi].snapped;
      uint64_t told = 0;  // of `snapped`, added to snappedSoFar
      Layout layout(bars, tol, share);
      Part& p = parts[pi];
      MemberLayout& ml = layouts[pi];
      Voices voices;
      voices.report = &report;
      voices.legato = quantise ? grid.step / 2 : 0;
      auto prepared = [&](const std::vector<Note>& in) {
        std::vector<Note> notes = in;
        if (quantise)
          for (Note& n : notes) {
            n.on = grid.Snap(n.on);
            n.end = std::max(grid.Snap(n.end), n.on + grid.MinLength(n.on));
          }
        return notes;
      };
      // The voices the source gives, each in fingers of its own; when they
      // need more than ten fingers, all notes are given out together.
      const uint64_t dropped0 = report.droppedNotes, joined0 = report.joinedNotes;
      voices.inVoice = true;
      for (const auto& v : p.voices) {
        std::vector<Note> notes = prepared(v);
        voices.Separate(notes);
      }
      voices.inVoice = false;
      if (!p.voices.empty() && report.droppedNotes + report.joinedNotes > dropped0 + joined0) {
        report.droppedNotes = dropped0;
        report.joinedNotes = joined0;
        voices.fingers.clear();
        std::vector<Note> all = prepared(p.loose);
        uint16_t voice = 0;
        for (const auto& v : p.voices) {
          std::vector<Note> notes = prepared(v);
          ++voice;
          for (Note& n : notes) n.voice = voice;
          all.insert(all.end(), notes.begin(), notes.end());
        }
        voices.Separate(all);
      } else {
        std::vector<Note> notes = prepared(p.loose);
        voices.Separate(notes);
      }
      ml.fingers = std::move(voices.fingers);
      ml.items.assign(ml.fingers.size(), {});
      // The first finger gets a piece start wherever a change falls.
      std::vector<uint64_t> splits;
      for (const ImportedChange* c : p.changes) splits.push_back(time(c->tick));
      if (pi == 0)
        for (size_t k = 1; k < score.tempos.size(); ++k) splits.push_back(time(score.tempos[k].tick));
      splits.erase(std::remove_if(splits.begin(), splits.end(), [](uint64_t x) { return x % kFine != 0; }), splits.end());
      std::sort(splits.begin(), splits.end());
      // Programs have no delay: every finger starts a piece where one falls.
      std::vector<uint64_t> programSplits;
      for (const ImportedChange* c : p.changes)
        if (c->kind == ImportedChange::Kind::kProgram && time(c->tick) % kFine == 0) programSplits.push_back(time(c->tick));
      std::sort(programSplits.begin(), programSplits.end());
      for (size_t f = 0; f < ml.fingers.size(); ++f) {
        std::vector<Note> spill;
        layout.SetSplits(f == 0 ? &splits : &programSplits, f == 0);
        layout.Run(ml.fingers[f], ml.items[f], snapped, &spill);
        if (bMayStop && snapped > told) {
          const uint64_t total = snappedSoFar.fetch_add(snapped - told, std::memory_order_relaxed) + (snapped - told);
          told = snapped;
          if (total * 100 > std::max<uint64_t>(nNotes, 1)) bPlayed.store(true, std::memory_order_relaxed);
        }
        if (bMayStop && bPlayed.load(std::memory_order_relaxed)) return;
        if (spill.empty()) continue;
        // Chord notes of tuplet notes go to fingers of their own.
        report.spilledTupletChordNotes += spill.size();
        Voices more;
        more.report = &report;
        more.fingers = std::move(ml.fingers);
        more.Separate(spill);
        ml.fingers = std::move(more.fingers);
        ml.items.resize(ml.fingers.size());
      }
      counts[pi].over = layout.Over();
      counts[pi].lateBars = layout.lateBars;
    };
    std::atomic<size_t> next{0};
    RunWorkers(std::min<unsigned>(options.workers ? options.workers : WorkerCount(nNotes),
                                  static_cast<unsigned>(std::max<size_t>(parts.size(), 1))),
               [&](unsigned) {
                 for (size_t pi; (pi = next.fetch_add(1, std::memory_order_relaxed)) < parts.size();) layPart(pi);
               });
    uint64_t snapped = 0;
    over = false;
    report.lateBars = 0;
    for (const MemberCounts& c : counts) {
      snapped += c.snapped;
      over |= c.over;
      report.lateBars += c.lateBars;
      report.droppedNotes += c.report.droppedNotes;
      report.joinedNotes += c.report.joinedNotes;
      report.spilledTupletChordNotes += c.report.spilledTupletChordNotes;
    }
    return snapped;
  };
  const BuildReport before = report;
  uint64_t snapped = 0;
  if (!options.forceGrid || options.exactOnly) snapped = lay(false, Grid{kStep, false});
  // Music off the exact grid in more than a few places is played music: it
  // goes on a grid; a few places (where the voices cannot be written as they
  // sound) are snapped to sixty-fourths and the rest stays exact.
  report.snappedNotes = snapped;
  if (!options.exactOnly && (options.forceGrid || snapped * 100 > std::max<uint64_t>(nNotes, 1))) {
    report = before;
    // Played music: a grid from the option, else from the shortest notes.
    int g = options.grid;
    std::vector<uint64_t> lengths;
    for (const Part& p : parts) {
      for (const Note& n : p.loose) lengths.push_back(n.end - n.on);
      for (const auto& v : p.voices)
        for (const Note& n : v) lengths.push_back(n.end - n.on);
    }
    if (g != 4 && g != 8 && g != 16 && g != 32 && g != 64) {
      g = 16;
      if (!lengths.empty()) {
        std::nth_element(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 10), lengths.end());
        const uint64_t shortish = lengths[lengths.size() / 10];
        g = shortish >= kWhole / 8 * 3 / 4 ? 8 : shortish >= kWhole / 16 * 3 / 4 ? 16 : 32;
      }
    }
    const uint64_t step = kWhole / static_cast<uint64_t>(g);
    bool triplets = options.triplets == 1;
    if (options.triplets < 0) {
      // Triplets when a quarter of the onsets lie clearly nearer a triplet
      // point than a straight one.
      uint64_t near = 0, all = 0;
      const uint64_t t3 = step * 2 / 3;
      for (const Part& p : parts)
        for (const Note& n : p.loose) {
          ++all;
          const uint64_t ds = static_cast<uint64_t>(std::llabs(Diff(Nearest(n.on, step), n.on)));
          const uint64_t dt = static_cast<uint64_t>(std::llabs(Diff(Nearest(n.on, t3), n.on)));
          if (dt * 3 < ds) ++near;
        }
      triplets = all > 0 && near * 4 >= all;
    }
    const Grid grid{step, triplets};
    report.quantised = true;
    report.grid = g;
    report.triplets = triplets;
    report.snappedNotes = lay(true, grid);
  }

  if (over) {
    report.error = "the music would need more than " + std::to_string(options.maxObjects) +
                   " objects, more than this file can hold";
    return false;
  }

  // Write the score.
  ArenaScope arena(doc.GetArena());
  if (!score.title.empty()) doc.SetScoreTitle(score.title);
  for (const auto& [id, text] : score.texts)
    if (id >= attr::doc::kFirstHeader && id <= attr::doc::kLastHeader) doc.SetHeaderString(id, text);
  if (!score.meters.empty()) {
    // The meter of most measures (a pickup in another meter does not make
    // every later measure look wrong).
    std::vector<uint64_t> measuresOf(score.meters.size(), 0);
    for (size_t b = 0, mi = 0; b < bars.ends.size(); ++b) {
      const uint64_t start = b ? bars.ends[b - 1] : 0;
      if (start >= until && b > 0) break;
      while (mi + 1 < score.meters.size() && time(score.meters[mi + 1].tick) <= start) ++mi;
      ++measuresOf[mi];
    }
    const ImportedMeter& m =
        score.meters[static_cast<size_t>(std::max_element(measuresOf.begin(), measuresOf.end()) - measuresOf.begin())];
    int code = 1;
    for (uint32_t u = std::clamp<uint32_t>(m.unit, 1, 64); u > 1; u >>= 1) ++code;
    doc.m_AttrList.SetDword(attr::doc::kTimeSignature, 1, std::clamp<uint32_t>(m.beats, 1, 255));
    doc.m_AttrList.SetDword(attr::doc::kTimeSignature, 2, static_cast<uint32_t>(std::min(code, 7)));
  }
  uint32_t firstMicros = 500000;
  if (!score.tempos.empty()) firstMicros = score.tempos.front().microsPerQuarter;
  auto bpm = [](uint32_t micros) {
    return static_cast<uint32_t>(std::clamp<uint64_t>((60000000ull + micros / 2) / std::max<uint32_t>(micros, 1), 1, 999));
  };
  doc.m_AttrList.SetDword(attr::doc::kTempo, 1, bpm(firstMicros));

  // Each member is written on a worker, into a lane of the score's arena of
  // that worker's own, with counts of its own joined in member order after.
  struct MemberWritten {
    std::vector<Starts> starts;  // per finger
    uint64_t notes = 0, measures = 0, movedChanges = 0;
    std::vector<BuildReport::Finger> fingers;
  };
  std::vector<MemberWritten> written(parts.size());
  auto writePart = [&](size_t pi) {
    Part& p = parts[pi];
    MemberLayout& ml = layouts[pi];
    MemberWritten& out = written[pi];
    BuildReport counts;
    COrviMember& member = doc.m_Members[p.member];
    member.SetAttrValue(attr::member::kKey, static_cast<uint32_t>(p.key));
    member.SetAttrValue(attr::member::kInstrument, static_cast<uint32_t>(std::clamp(p.first->program, 1, 128)));
    member.SetAttrValue(attr::member::kVolume, static_cast<uint32_t>(std::clamp(p.first->volume, 0, 127)));
    member.SetAttrValue(attr::member::kStereo, static_cast<uint32_t>(std::clamp(p.first->pan, -64, 64)));
    std::vector<Starts>& starts = out.starts;
    starts.resize(ml.fingers.size());
    for (size_t f = 0; f < ml.fingers.size(); ++f) {
      FingerWriter w(member.GetFinger(static_cast<int>(f)), p.key, ml.fingers[f]);
      if (report.quantised) w.m_velocityStep = 12;
      starts[f].reserve(ml.items[f].size());
      const uint64_t n = w.Write(ml.items[f], starts[f]);
      out.notes += n;
      uint64_t bars = 0;
      for (const Item& it : ml.items[f]) bars += it.kind == Item::kBar;
      out.measures = std::max(out.measures, bars);
      out.fingers.push_back({p.member, static_cast<int>(f), n});
    }
    if (p.first->bank != 0 && !starts.empty() && !starts[0].empty()) {
      ImportedChange c;
      c.kind = ImportedChange::Kind::kProgram;
      c.value = p.first->program;
      c.variation = p.first->bank;
      PlaceChange(c, 0, starts, counts);
    }
    for (const ImportedChange* c : p.changes) PlaceChange(*c, time(c->tick), starts, counts);
    out.movedChanges = counts.movedChanges;
    ml = MemberLayout{};  // (its many small lists are let go here, side by side)
  };
  {
    const unsigned nWorkers =
        std::min<unsigned>(options.workers ? options.workers : WorkerCount(nNotes),
                           static_cast<unsigned>(std::max<size_t>(parts.size(), 1)));
    std::atomic<size_t> next{0};
    RunWorkers(nWorkers, [&](unsigned) {
      Arena lane(doc.GetArena());  // (its blocks go over to the score's arena when it ends)
      ArenaScope laneScope(lane);
      for (size_t pi; (pi = next.fetch_add(1, std::memory_order_relaxed)) < parts.size();) writePart(pi);
    });
  }
  std::vector<Starts> tempoTargets;
  for (MemberWritten& w : written) {
    report.notes += w.notes;
    report.measures = std::max(report.measures, w.measures);
    report.fingers.insert(report.fingers.end(), w.fingers.begin(), w.fingers.end());
    report.movedChanges += w.movedChanges;
    if (tempoTargets.empty()) tempoTargets = std::move(w.starts);
  }
  // Later tempos: the player's tempo command as free MML text.
  for (size_t i = 1; i < score.tempos.size(); ++i) {
    const std::string text = "%" + std::to_string(bpm(score.tempos[i].microsPerQuarter));
    PlaceChange(ImportedChange{}, time(score.tempos[i].tick), tempoTargets, report, &text);
  }
  return true;
}

}  // namespace partiva::import
