#include "mml/FingerEncoder.h"

#include <array>
#include <charconv>
#include <cstring>

#include "mml/GenerateState.h"
#include "model/AttributeIds.h"
#include "model/MusicAttribute.h"
#include "model/MusicDataObject.h"
#include "model/OrviFinger.h"

namespace partiva::mml {
namespace {

// The plain pieces of a note (octave shift, letter, accidental, length, dot,
// tie) are written from tables with fixed-width stores, and the write
// position then advances by the piece's real length: a note's text costs no
// branch on its pitch or length, which vary from note to note.

constexpr int kMaxOctaveShift = 5;

struct PitchTables {
  int8_t octave[256];  // (s - 1) / 7, truncated toward zero: step 0 has index 0
  char letter[256];    // letter of (s - 1) mod 7; step 0 has none
};

constexpr PitchTables MakePitchTables() {
  PitchTables t{};
  constexpr char kLetters[] = {'d', 'r', 'm', 'f', 's', 'l', 'c'};
  for (int s = 0; s < 256; ++s) {
    t.octave[s] = static_cast<int8_t>((s - 1) / 7);
    t.letter[s] = s == 0 ? '\0' : kLetters[(s - 1) % 7];
  }
  return t;
}
constexpr PitchTables kPitch = MakePitchTables();

// Accidental codes 0-5 (anything above writes nothing, like 0).
constexpr char kAccidentalText[6][2] = {{0, 0}, {'+', 0}, {'-', 0}, {'=', 0}, {'+', '+'}, {'-', '-'}};
constexpr uint8_t kAccidentalLength[6] = {0, 1, 1, 1, 2, 2};

// Length codes 0-7 and, at index 8, every other code (no text).
constexpr char kLengthText[9][2] = {{'0', 0}, {'1', 0}, {'2', 0}, {'4', 0}, {'8', 0},
                                    {'1', '6'}, {'3', '2'}, {'6', '4'}, {0, 0}};
constexpr uint8_t kLengthLength[9] = {1, 1, 1, 1, 1, 2, 2, 2, 0};
constexpr std::string_view kLengthTexts[] = {"0", "1", "2", "4", "8", "16", "32", "64"};

constexpr std::string_view kStaccatoTexts[] = {"", "/...", "/..", "/.", "/", "//.", "//", "///.", "///", "////"};

// How many objects ahead of the one being written are fetched.
constexpr size_t kPrefetchDistance = 16;

// Bytes a pitch may be written with (the shift is stored as eight bytes).
constexpr size_t kPitchRoom = 8;
// Bytes a length with its dot may be written with.
constexpr size_t kLengthRoom = 3;
// Bytes a plain object may be written with: its pitch and the eight bytes
// stored for the rest.
constexpr size_t kObjectRoom = kPitchRoom + 8;

// The accidental memory as the public interface holds it.
class ArrayMemory {
 public:
  explicit ArrayMemory(AccidentalMemory& memory) : m_memory(memory) {}
  uint8_t Get(unsigned s) const { return m_memory[s]; }
  void Put(unsigned s, uint8_t a) { m_memory[s] = a; }

 private:
  AccidentalMemory& m_memory;
};

// The accidental memory of a finger walk: each entry is tagged with the
// measure that wrote it, so clearing at a bar is one increment instead of
// rewriting all 256 entries.
class MeasureMemory {
 public:
  uint8_t Get(unsigned s) const {
    const uint32_t v = m_entries[s];
    return (v >> 8) == m_nMeasure ? static_cast<uint8_t>(v) : 0;
  }
  void Put(unsigned s, uint8_t a) { m_entries[s] = m_nMeasure << 8 | a; }
  void Clear() {
    if (++m_nMeasure == kMeasureLimit) {
      m_entries.fill(0);
      m_nMeasure = 1;
    }
  }

 private:
  static constexpr uint32_t kMeasureLimit = 1u << 24;
  std::array<uint32_t, 256> m_entries{};
  uint32_t m_nMeasure = 1;
};

#if defined(__GNUC__)
#define PARTIVA_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define PARTIVA_ALWAYS_INLINE inline
#endif

template <class Memory>
PARTIVA_ALWAYS_INLINE char* WritePitch(char* p, const CMusicDataObject& note, uint8_t nPreviousScale, Memory& memory) {
  const unsigned s = note.m_nScale;
  const int d = kPitch.octave[s] - kPitch.octave[nPreviousScale];
  const unsigned ad = static_cast<unsigned>(d < 0 ? -d : d);
  const uint64_t marks = d < 0 ? 0x3E3E3E3E3E3E3E3EULL : 0x3C3C3C3C3C3C3C3CULL;  // ">>>..." / "<<<..."
  std::memcpy(p, &marks, 8);
  p += ad <= kMaxOctaveShift ? ad : 0;
  *p = kPitch.letter[s];
  p += s != 0;
  const uint8_t remembered = memory.Get(s);
  const uint8_t a = note.m_nSemitone != 0 ? note.m_nSemitone : remembered;
  const unsigned idx = a <= 5 ? a : 0;
  std::memcpy(p, kAccidentalText[idx], 2);
  p += kAccidentalLength[idx];
  memory.Put(s, idx != 0 ? static_cast<uint8_t>(idx) : remembered);
  return p;
}

PARTIVA_ALWAYS_INLINE char* WriteLength(char* p, const CMusicDataObject& obj) {
  const unsigned idx = obj.m_nLength < 8 ? obj.m_nLength : 8;
  std::memcpy(p, kLengthText[idx], 2);
  p += kLengthLength[idx];
  *p = '.';
  p += obj.m_bDot == 1;
  return p;
}

// What follows a plain note's pitch: its length, dot, tie and the object
// space, for every length code (8 standing for the others), dot and tie.
struct NoteTail {
  char text[8];
  uint8_t size;
};

constexpr std::array<NoteTail, 9 * 4> MakeNoteTails() {
  std::array<NoteTail, 9 * 4> tails{};
  for (unsigned idx = 0; idx < 9; ++idx)
    for (unsigned dot = 0; dot < 2; ++dot)
      for (unsigned tie = 0; tie < 2; ++tie) {
        NoteTail& t = tails[idx * 4 + dot * 2 + tie];
        uint8_t n = 0;
        for (unsigned k = 0; k < kLengthLength[idx]; ++k) t.text[n++] = kLengthText[idx][k];
        if (dot) t.text[n++] = '.';
        if (tie) t.text[n++] = ' ', t.text[n++] = '&';
        t.text[n++] = ' ';
        t.size = n;
      }
  return tails;
}
constexpr std::array<NoteTail, 9 * 4> kNoteTails = MakeNoteTails();

// Length, dot, tie and object space of a plain note (eight bytes are stored).
PARTIVA_ALWAYS_INLINE char* WriteNoteTail(char* p, const CMusicDataObject& note) {
  const unsigned idx = note.m_nLength < 8 ? note.m_nLength : 8;
  const NoteTail& t = kNoteTails[idx * 4 + (note.m_bDot == 1 ? 2 : 0) + (note.m_bTie == 1 ? 1 : 0)];
  std::memcpy(p, t.text, 8);
  return p + t.size;
}

// Text is written through a cursor, passed and returned by value so that it
// stays in registers; a backend supplies room when the cursor runs out.
struct Cursor {
  char* p;
  const char* limit;
};

// Writes into a MeasureList (the finger walk).
class ListBackend {
 public:
  explicit ListBackend(MeasureList& list) : m_list(list) {}
  Cursor Begin(size_t n) { return {m_list.Reserve(n), m_list.CapacityEnd()}; }
  Cursor Refill(char* p, size_t n) {
    m_list.Commit(p);
    return Begin(n);
  }
  void Commit(char* p) { m_list.Commit(p); }
  MeasureList& List() { return m_list; }

 private:
  MeasureList& m_list;
};

// Appends to a std::string (the single-piece encoders).
class StringBackend {
 public:
  explicit StringBackend(std::string& s) : m_s(s) {}
  Cursor Begin(size_t n) { return Room(m_s.size(), n); }
  Cursor Refill(char* p, size_t n) { return Room(static_cast<size_t>(p - m_s.data()), n); }
  void Commit(char* p) { m_s.resize(static_cast<size_t>(p - m_s.data())); }

 private:
  Cursor Room(size_t used, size_t n) {
    m_s.resize(used + n + 32);
    return {m_s.data() + used, m_s.data() + m_s.size()};
  }
  std::string& m_s;
};

template <class Backend>
PARTIVA_ALWAYS_INLINE Cursor Ensure(Backend& b, Cursor c, size_t n) {
  if (static_cast<size_t>(c.limit - c.p) < n) c = b.Refill(c.p, n);
  return c;
}

// Room for the longest fixed piece: a letter, two signed numbers, a slash, a
// delay suffix and a space.
constexpr size_t kCommandRoom = 40;

PARTIVA_ALWAYS_INLINE char* WriteSigned(char* p, uint32_t dwValue) {
  return std::to_chars(p, p + 11, static_cast<int32_t>(dwValue)).ptr;
}

PARTIVA_ALWAYS_INLINE char* WriteText(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

PARTIVA_ALWAYS_INLINE char* WriteDelaySuffix(char* p, uint32_t nCode) {
  if (nCode == 0) return p;
  *p++ = ':';
  if (nCode <= 7) return WriteText(p, GetDelayText(nCode));
  // 8-14 are the dotted forms of 1-7; anything above leaves only the dot.
  p = WriteText(p, GetDelayText(nCode - 7));
  *p++ = '.';
  return p;
}

PARTIVA_ALWAYS_INLINE char* WriteAttributeCommand(char* p, char cLetter, const CMusicAttribute& attr) {
  *p++ = cLetter;
  p = WriteSigned(p, attr.m_dwValue1);
  p = WriteDelaySuffix(p, attr.m_dwValue2);
  *p++ = ' ';
  return p;
}

template <class Backend>
Cursor PutAttributeGroup(Backend& b, Cursor c, const CMusicDataObject& obj) {
  c = Ensure(b, c, 1);
  *c.p++ = '@';
  for (const CMusicAttribute* a : obj.m_AttrList) {
    if (a->m_nID == attr::object::kFreeMml) {
      const std::string& text = a->GetText();
      c = Ensure(b, c, text.size() + 1);
      c.p = WriteText(c.p, text);
      *c.p++ = ' ';
      continue;
    }
    c = Ensure(b, c, kCommandRoom);
    char* p = c.p;
    switch (a->m_nID) {
      case attr::object::kInstrument:
        *p++ = 'P';
        p = WriteSigned(p, a->m_dwValue1);
        if (a->m_dwValue2 != 0) {
          *p++ = '/';
          p = WriteSigned(p, a->m_dwValue2);
        }
        *p++ = ' ';
        break;
      case attr::object::kVolume:
        p = WriteAttributeCommand(p, 'V', *a);
        break;
      case attr::object::kStereo:
        *p++ = 'S';
        if (static_cast<int32_t>(a->m_dwValue1) > 0) *p++ = '+';
        p = WriteSigned(p, a->m_dwValue1);
        p = WriteDelaySuffix(p, a->m_dwValue2);
        *p++ = ' ';
        break;
      case attr::object::kReverb:
        p = WriteAttributeCommand(p, 'R', *a);
        break;
      case attr::object::kFluctuation:
        p = WriteAttributeCommand(p, 'W', *a);
        break;
      case attr::object::kChorus:
        p = WriteAttributeCommand(p, 'Q', *a);
        break;
      case attr::object::kDynamics:
        p = WriteAttributeCommand(p, 'v', *a);
        break;
      default:
        break;  // staccato, arpeggio and unknown ids add nothing here
    }
    c.p = p;
  }
  return c;
}

// The "@" group, nothing without attributes (most objects have none).
template <class Backend>
PARTIVA_ALWAYS_INLINE Cursor PutAttributes(Backend& b, Cursor c, const CMusicDataObject& obj) {
  return obj.m_AttrList.GetCount() == 0 ? c : PutAttributeGroup(b, c, obj);
}

// Staccato and, for a chord, arpeggio marks after a note's length.
template <class Backend>
Cursor PutNoteMarks(Backend& b, Cursor c, const CMusicDataObject& note, bool bChord) {
  c = Ensure(b, c, kCommandRoom);
  if (const CMusicAttribute* st = note.m_AttrList.Find(attr::object::kStaccato)) {
    if (st->m_dwValue1 >= 1 && st->m_dwValue1 <= 9) c.p = WriteText(c.p, kStaccatoTexts[st->m_dwValue1]);
  }
  if (bChord) {
    if (const CMusicAttribute* ar = note.m_AttrList.Find(attr::object::kArpeggio)) {
      // The "!" command without its letter and first digit: slot 1 is
      // always 0, so what remains is the shift's delay suffix and a space.
      char cmd[kCommandRoom];
      const char* end = WriteAttributeCommand(cmd, '!', *ar);
      c.p = WriteText(c.p, std::string_view(cmd + 2, static_cast<size_t>(end - cmd - 2)));
    }
  }
  return c;
}

template <class Backend, class Memory>
PARTIVA_ALWAYS_INLINE Cursor PutNote(Backend& b, Cursor c, const CMusicDataObject& note, uint8_t& nPreviousScale,
                                     Memory& memory, bool bWithLength) {
  if (note.m_nKind != kind::kNote && note.m_nKind != kind::kRenfu) return c;
  const bool bChord = note.m_pChord != nullptr;
  if (!bChord) {
    c = Ensure(b, c, kPitchRoom + kLengthRoom);
    c.p = WritePitch(c.p, note, nPreviousScale, memory);
    nPreviousScale = note.m_nScale;
  } else {
    c = Ensure(b, c, 1);
    *c.p++ = '[';
    for (const CMusicDataObject* o = &note; o; o = o->m_pChord) {
      c = Ensure(b, c, kPitchRoom + 1 + kLengthRoom);
      c.p = WritePitch(c.p, *o, nPreviousScale, memory);
      nPreviousScale = o->m_nScale;
    }
    *c.p++ = ']';
  }
  if (bWithLength) c.p = WriteLength(c.p, note);
  if (note.m_AttrList.GetCount() != 0) c = PutNoteMarks(b, c, note, bChord);
  return c;
}

// Runs `put` on a cursor over `s` and trims `s` to what was written.
template <class Put>
std::string WriteToString(Put put) {
  std::string s;
  StringBackend b(s);
  Cursor c = b.Begin(kCommandRoom);
  c = put(b, c);
  b.Commit(c.p);
  return s;
}

}  // namespace

void AppendSigned(std::string& out, uint32_t dwValue) {
  StringBackend b(out);
  Cursor c = b.Begin(11);
  b.Commit(WriteSigned(c.p, dwValue));
}

// Other codes give an empty text (that still points somewhere, so it can be
// copied like any other).
std::string_view GetDelayText(uint32_t nCode) { return nCode < 8 ? kLengthTexts[nCode] : std::string_view(""); }

std::string GetDelaySuffix(uint32_t nCode) {
  return WriteToString([&](StringBackend&, Cursor c) {
    c.p = WriteDelaySuffix(c.p, nCode);
    return c;
  });
}

std::string EncodeAttributeCommand(char cLetter, const CMusicAttribute& attr) {
  return WriteToString([&](StringBackend&, Cursor c) {
    c.p = WriteAttributeCommand(c.p, cLetter, attr);
    return c;
  });
}

std::string EncodeAttributes(const CMusicDataObject& obj) {
  return WriteToString([&](StringBackend& b, Cursor c) { return PutAttributes(b, c, obj); });
}

std::string EncodeLength(const CMusicDataObject& obj) {
  return WriteToString([&](StringBackend&, Cursor c) {
    c.p = WriteLength(c.p, obj);
    return c;
  });
}

std::string EncodePitch(const CMusicDataObject& note, uint8_t nPreviousScale, AccidentalMemory& memory) {
  ArrayMemory m(memory);
  return WriteToString([&](StringBackend&, Cursor c) {
    c.p = WritePitch(c.p, note, nPreviousScale, m);
    return c;
  });
}

std::string EncodeNote(const CMusicDataObject& note, uint8_t& nPreviousScale, AccidentalMemory& memory,
                       bool bWithLength) {
  ArrayMemory m(memory);
  return WriteToString(
      [&](StringBackend& b, Cursor c) { return PutNote(b, c, note, nPreviousScale, m, bWithLength); });
}

void EncodeFinger(const COrviFinger& finger, const std::atomic<uint8_t>* pStopFlag, MeasureList& list) {
  list.clear();
  MeasureMemory memory;
  uint8_t nPrevious = kReferenceScale;
  const auto& objects = finger.m_ObjList;
  const size_t count = objects.size();
  // A plain note takes three to five bytes, one with marks or attributes
  // more; growing from here is rare.
  list.ReserveText(count * 8);
  list.ReserveEntries(count / 4 + 2);
  ListBackend b(list);
  Cursor c = b.Begin(kObjectRoom);
  for (size_t i = 0; i < count; ++i) {
#if defined(__GNUC__)
    // The objects are separate allocations; ask for the next ones early.
    if (i + kPrefetchDistance < count) __builtin_prefetch(objects[i + kPrefetchDistance].get());
#endif
    const CMusicDataObject& o = *objects[i];
    c = Ensure(b, c, kObjectRoom);
    switch (o.m_nKind) {
      case kind::kBar:
        c = PutAttributes(b, c, o);
        b.Commit(c.p);
        list.CloseEntry();
        memory.Clear();
        break;
      case kind::kNote:
        if (o.m_AttrList.GetCount() == 0 && !o.m_pChord) {
          // Most notes: the pitch and one piece for the rest, space included.
          c.p = WritePitch(c.p, o, nPrevious, memory);
          nPrevious = o.m_nScale;
          c.p = WriteNoteTail(c.p, o);
          goto written;
        }
        c = PutAttributes(b, c, o);
        c = PutNote(b, c, o, nPrevious, memory, true);
        c = Ensure(b, c, 3);
        std::memcpy(c.p, " & ", 2);
        c.p += o.m_bTie == 1 ? 2 : 0;
        break;
      case kind::kRest:
        c = PutAttributes(b, c, o);
        c = Ensure(b, c, 1 + kLengthRoom);
        *c.p++ = '_';
        c.p = WriteLength(c.p, o);
        break;
      case kind::kRenfu:
        *c.p++ = '(';
        for (const CMusicDataObject* t = &o; t; t = t->m_pRenfu) {
          c = PutAttributes(b, c, *t);
          c = PutNote(b, c, *t, nPrevious, memory, false);
        }
        c = Ensure(b, c, 1 + kLengthRoom);
        *c.p++ = ')';
        c.p = WriteLength(c.p, o);
        break;
      default:
        break;
    }
    c = Ensure(b, c, 1);
    *c.p++ = ' ';
  written:
    if (pStopFlag && pStopFlag->load(std::memory_order_relaxed) == kStateStopRequested) {
      b.Commit(c.p);
      return;
    }
  }
  b.Commit(c.p);
  list.CloseEntry();
  // The first entry holds only the sentinel bar's attribute group; a lone
  // space after it is the empty measure of a finger without content.
  list.RemoveFirst();
  if (!list.empty() && list[0] == " ") list.RemoveFirst();
}

MeasureList EncodeFinger(const COrviFinger& finger, const std::atomic<uint8_t>* pStopFlag) {
  MeasureList list;
  EncodeFinger(finger, pStopFlag, list);
  return list;
}

}  // namespace partiva::mml
