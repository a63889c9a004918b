/*
 * Turns a finger's linked objects into a flat timeline of entries that index into one shared note
 * list. A Walk carries the running tick, the measure number and the accidental memory from object
 * to object, so the list has to be visited in order. Ties are joined in a second pass, once each
 * entry's notes are known. The last two functions replay just one measure with the same Walk,
 * which keeps their answers in step with a full reading.
 */
#include "perform/NoteReading.h"

#include <algorithm>
#include <array>

#include "model/AttributeIds.h"
#include "model/MusicDataObject.h"
#include "model/OrviFinger.h"

namespace partiva::perform {
namespace {

constexpr uint32_t kWholeTicks = 4 * kTicksPerQuarter;
constexpr int kSemitoneOfLetter[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kSharpOrder[7] = {3, 0, 4, 1, 5, 2, 6};  // F C G D A E B
constexpr int kFlatOrder[7] = {6, 2, 5, 1, 4, 0, 3};   // B E A D G C F
// Indexed by accidental code. Codes 0 and 3 both hold 0, but AddNotes looks up only nonzero codes,
// so a natural overrides the key while no mark falls back to it.
constexpr int kAlterOfAccidental[6] = {0, 1, -1, 0, 2, -2};

// Alteration of every letter under every key signature 0-14.
constexpr std::array<std::array<int8_t, 7>, 15> MakeKeyTable() {
  // Row 0 keeps its zeros. Row 2 raises F and C; row 9 lowers 9 - 7 = 2 letters, B and E.
  std::array<std::array<int8_t, 7>, 15> t{};
  for (int k = 1; k <= 7; ++k)
    for (int i = 0; i < k; ++i) t[k][kSharpOrder[i]] = 1;
  for (int k = 8; k <= 14; ++k)
    for (int i = 0; i < k - 7; ++i) t[k][kFlatOrder[i]] = -1;
  return t;
}
constexpr auto kKeyTable = MakeKeyTable();

// Plain division truncates toward zero, which would misplace steps below the first C. With b = 7,
// a = -1 gives -((1 + 6) / 7) = -1. The divisor must be positive.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The accidental memory of one walk: entries are tagged with the measure
// that wrote them, so a bar clears all 256 of them with one increment.
class AccidentalMemory {
 public:
  uint8_t Get(unsigned s) const { return (m_entries[s] >> 8) == m_nMeasure ? static_cast<uint8_t>(m_entries[s]) : 0; }
  void Put(unsigned s, uint8_t a) { m_entries[s] = m_nMeasure << 8 | a; }
  void Clear() {
    // The tag has only the upper 24 bits of an entry. Before it would overflow, the entries are
    // wiped, since old tags would otherwise match again once counting restarts.
    if (++m_nMeasure == (1u << 24)) {
      m_entries.fill(0);
      m_nMeasure = 1;
    }
  }

 private:
  std::array<uint32_t, 256> m_entries{};
  uint32_t m_nMeasure = 1;
};

// What every staff step reads as in one finger (clef, key and octave fixed).
struct StepName {
  int8_t letter;
  int8_t octave;
  int8_t keyAlter;
  int16_t midiNatural;  // MIDI pitch without alteration
};

struct Walk {
  FingerReading& out;
  AccidentalMemory memory;
  uint64_t tick = 0;
  uint32_t measure = 0;
  std::array<StepName, 256> steps;

  // Must run after clef, key and octave are set in `out` and before the first AddNotes, which
  // reads pitches only from this table.
  void NameSteps() {
    for (int s = 0; s < 256; ++s) {
      const StaffName n = ReadStaffStep(s, out.clef);
      steps[s] = {static_cast<int8_t>(n.letter), static_cast<int8_t>(n.octave),
                  static_cast<int8_t>(KeyAlter(out.key, n.letter)),
                  static_cast<int16_t>(MidiPitch(n.letter, n.octave, 0, out.octave))};
    }
  }

  void AddNotes(ReadObject& entry, const CMusicDataObject& first) {
    // Kept as an index, not a pointer, because the note vector may move when it grows.
    entry.firstNote = static_cast<uint32_t>(out.notes.size());
    for (const CMusicDataObject* n = &first; n; n = n->m_pChord) {
      ReadNote& r = out.notes.emplace_back();  // filled in place: no copy of a half-written note
      r.note = n;
      r.step = n->m_nScale;
      const StepName& name = steps[n->m_nScale];
      r.letter = name.letter;
      r.octave = name.octave;
      const uint8_t remembered = memory.Get(n->m_nScale);
      // A written code above 5 still hides the remembered one for this note: idx becomes 0, so the
      // key decides, and the memory stays as it was for later notes.
      const uint8_t a = n->m_nSemitone != 0 ? n->m_nSemitone : remembered;
      const uint8_t idx = a <= 5 ? a : 0;
      if (idx != 0) memory.Put(n->m_nScale, idx);
      r.accidental = n->m_nSemitone <= 5 ? n->m_nSemitone : 0;
      r.alter = static_cast<int8_t>(idx != 0 ? kAlterOfAccidental[idx] : name.keyAlter);
      r.midi = static_cast<int16_t>(name.midiNatural + r.alter);
    }
    entry.noteCount = static_cast<uint32_t>(out.notes.size()) - entry.firstNote;
  }

  // Stamps the current tick and measure, so callers advance them afterwards. The returned
  // reference holds only until the next Add, which may reallocate the entries.
  ReadObject& Add(const CMusicDataObject& o, int32_t index) {
    ReadObject& e = out.objects.emplace_back();
    e.object = &o;
    e.index = index;
    e.kind = o.m_nKind;
    e.measure = measure;
    e.tick = tick;
    return e;
  }
};

// Marks the notes that a tie joins, object by object.
void LinkTies(FingerReading& out) {
  const size_t count = out.objects.size();
  for (size_t i = 0; i < count; ++i) {
    const ReadObject& from = out.objects[i];
    if (!from.tie) continue;
    size_t j = i + 1;
    while (j < count && out.objects[j].kind == kind::kBar) ++j;
    // Anything without notes ends the search, not just a rest: an object of another kind between
    // two notes breaks the tie as well.
    if (j == count || out.objects[j].noteCount == 0) continue;
    const ReadObject& to = out.objects[j];
    for (uint32_t a = 0; a < from.noteCount; ++a) {
      ReadNote& na = out.notes[from.firstNote + a];
      for (uint32_t b = 0; b < to.noteCount; ++b) {
        ReadNote& nb = out.notes[to.firstNote + b];
        // Each target note is taken once, so a chord with the same pitch twice pairs off one to
        // one. Requiring equal playability keeps a sounding note from being joined to one that is
        // left out.
        if (nb.midi == na.midi && !nb.tiedFromPrevious && Playable(nb) == Playable(na)) {
          na.tieToNext = true;
          nb.tiedFromPrevious = true;
          break;
        }
      }
    }
  }
}

}  // namespace

uint32_t LengthTicks(uint8_t nLengthCode, bool bDot) {
  if (nLengthCode < 1 || nLengthCode > 7) return 0;
  // Code 3 gives 1920 >> 2 = 480, dotted 720. Even code 7 gives 30, so halving for the dot loses
  // nothing.
  const uint32_t t = kWholeTicks >> (nLengthCode - 1);
  return bDot ? t + t / 2 : t;
}

uint32_t DelayTicks(uint32_t nCode) {
  if (nCode >= 1 && nCode <= 7) return LengthTicks(static_cast<uint8_t>(nCode), false);
  if (nCode >= 8 && nCode <= 14) return LengthTicks(static_cast<uint8_t>(nCode - 7), true);
  return 0;
}

int KeyAlter(uint32_t nKey, int nLetter) {
  if (nKey > 14 || nLetter < 0 || nLetter > 6) return 0;
  return kKeyTable[nKey][nLetter];
}

StaffName ReadStaffStep(int nStep, uint32_t nClef) {
  // Step 1 is the C an octave and a half below middle C in treble reading
  // (octave 0 starts at step 1); bass reading is 12 letters lower.
  const int d = (nClef == attr::finger::kClefBass ? nStep - 12 : nStep) - 1;
  StaffName n;
  // Treble step 29 gives d = 28, octave 4, letter 0. Treble step 0 gives d = -1, octave -1, letter
  // 6; flooring keeps the letter within 0-6.
  n.octave = FloorDiv(d, 7);
  n.letter = d - 7 * n.octave;
  return n;
}

int MidiPitch(int nLetter, int nOctave, int nAlter, uint32_t nOctaveAttr) {
  // The attribute is capped before the cast so that a huge unsigned value cannot turn negative.
  // The letter is not checked and must be 0-6.
  const int transpose = (static_cast<int>(nOctaveAttr > 64 ? 64 : nOctaveAttr) - 4) * 12;
  return 12 * (nOctave + 1) + kSemitoneOfLetter[nLetter] + nAlter + transpose;
}

void ReadFinger(const COrviFinger& finger, uint32_t nKey, FingerReading& out) {
  out.clef = finger.GetAttrValue(attr::finger::kClef);
  out.octave = finger.GetAttrValue(attr::finger::kOctave);
  out.key = nKey;
  out.objects.clear();
  out.notes.clear();
  out.objects.reserve(finger.m_ObjList.size());
  out.notes.reserve(finger.m_ObjList.size() + finger.m_ObjList.size() / 2);
  Walk w{out, {}, 0, 0, {}};
  w.NameSteps();
  const auto& list = finger.m_ObjList;
  constexpr size_t kAhead = 8;  // objects live apart on the heap: ask for them early
  // Position 0 is the sentinel and gets no entry.
  for (size_t i = 1; i < list.size(); ++i) {
#if defined(__GNUC__)
    if (i + kAhead < list.size()) __builtin_prefetch(list[i + kAhead].get());
#endif
    const CMusicDataObject& o = *list[i];
    const int32_t index = static_cast<int32_t>(i);
    switch (o.m_nKind) {
      case kind::kBar:
        // Added before the counter moves, so the bar carries the number of the measure it closes.
        w.Add(o, index);
        w.memory.Clear();
        ++w.measure;
        break;
      case kind::kNote: {
        ReadObject& e = w.Add(o, index);
        e.ticks = e.groupTicks = LengthTicks(o.m_nLength, o.m_bDot == 1);
        e.tie = o.m_bTie == 1;
        w.AddNotes(e, o);
        w.tick += e.ticks;
        break;
      }
      case kind::kRest: {
        ReadObject& e = w.Add(o, index);
        e.ticks = e.groupTicks = LengthTicks(o.m_nLength, o.m_bDot == 1);
        w.tick += e.ticks;
        break;
      }
      case kind::kRenfu: {
        const uint32_t total = LengthTicks(o.m_nLength, o.m_bDot == 1);
        uint32_t n = 0;
        for (const CMusicDataObject* t = &o; t; t = t->m_pRenfu) ++n;
        const uint64_t start = w.tick;
        uint32_t k = 0;
        for (const CMusicDataObject* t = &o; t; t = t->m_pRenfu, ++k) {
          // Both ends are rounded down from the group's start, so rounding never accumulates.
          // Seven notes in 480 ticks get 68, 69, 68, 69, 68, 69 and 69.
          const uint64_t from = start + uint64_t{total} * k / n;
          const uint64_t to = start + uint64_t{total} * (k + 1) / n;
          w.tick = from;
          ReadObject& e = w.Add(*t, index);
          e.tupletIndex = static_cast<uint16_t>(std::min<uint64_t>(k, 0xFFFF));
          e.tupletCount = static_cast<uint16_t>(std::min<uint64_t>(n, 0xFFFF));
          e.ticks = static_cast<uint32_t>(to - from);
          e.groupTicks = total;
          w.AddNotes(e, *t);
        }
        // The loop leaves the tick at the last note's start, so it is set to the group's end here.
        w.tick = start + total;
        break;
      }
      default:
        w.Add(o, index);
        break;
    }
  }
  out.endTick = w.tick;
  // Needs the finished timeline, because it looks ahead to later entries and their notes.
  LinkTies(out);
}

std::string WrittenName(const ReadNote& n) {
  static constexpr char kLetters[] = {'C', 'D', 'E', 'F', 'G', 'A', 'B'};
  std::string s(1, kLetters[n.letter >= 0 && n.letter <= 6 ? n.letter : 0]);
  for (int a = n.alter; a > 0; --a) s += '#';
  for (int a = n.alter; a < 0; ++a) s += 'b';
  return s + std::to_string(n.octave);
}

FingerReading ReadFinger(const COrviFinger& finger, uint32_t nKey) {
  FingerReading r;
  ReadFinger(finger, nKey, r);
  return r;
}

}  // namespace partiva::perform

namespace partiva::perform {
namespace {

// Walks the objects of the measure that holds list position `nIndex` up to
// just before it, with the memory and step names of ReadFinger; the notes
// go into `out`.
int32_t WalkMeasureBefore(const COrviFinger& finger, int32_t nIndex, Walk& w) {
  const auto& list = finger.m_ObjList;
  const int32_t end = std::clamp<int32_t>(nIndex, 1, static_cast<int32_t>(list.size()));
  // Going back to the nearest bar is enough, since a bar empties the memory. With a bar at 5 and
  // nIndex 8, objects 6 and 7 are replayed.
  int32_t start = end;
  while (start > 1 && list[static_cast<size_t>(start - 1)]->m_nKind != kind::kBar) --start;
  // Tick and measure are not advanced here; only the notes and the memory they leave are
  // meaningful.
  for (int32_t i = start; i < end; ++i) {
    const CMusicDataObject& o = *list[static_cast<size_t>(i)];
    if (o.m_nKind == kind::kNote) {
      w.AddNotes(w.Add(o, i), o);
    } else if (o.m_nKind == kind::kRenfu) {
      for (const CMusicDataObject* t = &o; t; t = t->m_pRenfu) w.AddNotes(w.Add(*t, i), *t);
    }
  }
  return end;
}

}  // namespace

std::array<uint8_t, 256> RememberedAccidentals(const COrviFinger& finger, int32_t nIndex) {
  FingerReading reading;
  reading.clef = finger.GetAttrValue(attr::finger::kClef);
  reading.octave = finger.GetAttrValue(attr::finger::kOctave);
  // The key stays at its default because the memory stores only written codes, which no key
  // signature changes.
  Walk w{reading, {}, 0, 0, {}};
  w.NameSteps();
  WalkMeasureBefore(finger, nIndex, w);
  std::array<uint8_t, 256> remembered{};
  for (unsigned s = 0; s < 256; ++s) remembered[s] = w.memory.Get(s);
  return remembered;
}

std::optional<int> SoundingPitchAt(const COrviFinger& finger, uint32_t nKey, int32_t nIndex, uint16_t nTuplet,
                                   uint8_t nChord) {
  if (nIndex < 1 || nIndex >= finger.GetCount()) return std::nullopt;
  const CMusicDataObject& o = *finger.m_ObjList[static_cast<size_t>(nIndex)];
  if (o.m_nKind != kind::kNote && o.m_nKind != kind::kRenfu) return std::nullopt;
  FingerReading reading;
  reading.clef = finger.GetAttrValue(attr::finger::kClef);
  reading.octave = finger.GetAttrValue(attr::finger::kOctave);
  reading.key = nKey;
  Walk w{reading, {}, 0, 0, {}};
  w.NameSteps();
  WalkMeasureBefore(finger, nIndex, w);
  // The group's notes before the one asked for write into the memory too.
  const CMusicDataObject* t = &o;
  for (uint16_t k = 0; t && k < nTuplet; ++k, t = t->m_pRenfu) w.AddNotes(w.Add(*t, nIndex), *t);
  if (!t) return std::nullopt;
  ReadObject& e = w.Add(*t, nIndex);
  // The whole chord is read, not just the requested note, because an earlier chord note on the
  // same step can leave an accidental for a later one.
  w.AddNotes(e, *t);
  if (nChord >= e.noteCount) return std::nullopt;
  return reading.notes[e.firstNote + nChord].midi;
}

}  // namespace partiva::perform
