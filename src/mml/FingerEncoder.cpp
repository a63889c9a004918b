#include "mml/FingerEncoder.h"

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

template <class Memory>
char* WritePitch(char* p, const CMusicDataObject& note, uint8_t nPreviousScale, Memory& memory) {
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

char* WriteLength(char* p, const CMusicDataObject& obj) {
  const unsigned idx = obj.m_nLength < 8 ? obj.m_nLength : 8;
  std::memcpy(p, kLengthText[idx], 2);
  p += kLengthLength[idx];
  *p = '.';
  p += obj.m_bDot == 1;
  return p;
}

// Output into a std::string through the same interface as MeasureList.
class StringSink {
 public:
  explicit StringSink(std::string& s) : m_s(s) {}
  char* Reserve(size_t n) {
    const size_t base = m_s.size();
    m_s.resize(base + n);
    return m_s.data() + base;
  }
  void Commit(const char* pEnd) { m_s.resize(static_cast<size_t>(pEnd - m_s.data())); }
  void Append(char c) { m_s.push_back(c); }
  void Append(std::string_view text) { m_s.append(text); }

 private:
  std::string& m_s;
};

template <class Sink>
void PutSigned(Sink& out, uint32_t dwValue) {
  char* p = out.Reserve(11);
  out.Commit(std::to_chars(p, p + 11, static_cast<int32_t>(dwValue)).ptr);
}

template <class Sink>
void PutDelaySuffix(Sink& out, uint32_t nCode) {
  if (nCode == 0) return;
  out.Append(':');
  if (nCode <= 7) {
    out.Append(GetDelayText(nCode));
  } else {
    // 8-14 are the dotted forms of 1-7; anything above leaves only the dot.
    out.Append(GetDelayText(nCode - 7));
    out.Append('.');
  }
}

template <class Sink>
void PutAttributeCommand(Sink& out, char cLetter, const CMusicAttribute& attr) {
  out.Append(cLetter);
  PutSigned(out, attr.m_dwValue1);
  PutDelaySuffix(out, attr.m_dwValue2);
  out.Append(' ');
}

template <class Sink>
void PutAttributes(Sink& out, const CMusicDataObject& obj) {
  if (obj.m_AttrList.GetCount() == 0) return;
  out.Append('@');
  for (const CMusicAttribute* a : obj.m_AttrList) {
    switch (a->m_nID) {
      case attr::object::kInstrument:
        out.Append('P');
        PutSigned(out, a->m_dwValue1);
        if (a->m_dwValue2 != 0) {
          out.Append('/');
          PutSigned(out, a->m_dwValue2);
        }
        out.Append(' ');
        break;
      case attr::object::kVolume:
        PutAttributeCommand(out, 'V', *a);
        break;
      case attr::object::kStereo:
        out.Append('S');
        if (static_cast<int32_t>(a->m_dwValue1) > 0) out.Append('+');
        PutSigned(out, a->m_dwValue1);
        PutDelaySuffix(out, a->m_dwValue2);
        out.Append(' ');
        break;
      case attr::object::kReverb:
        PutAttributeCommand(out, 'R', *a);
        break;
      case attr::object::kFluctuation:
        PutAttributeCommand(out, 'W', *a);
        break;
      case attr::object::kChorus:
        PutAttributeCommand(out, 'Q', *a);
        break;
      case attr::object::kDynamics:
        PutAttributeCommand(out, 'v', *a);
        break;
      case attr::object::kFreeMml:
        out.Append(std::string_view(a->GetText()));
        out.Append(' ');
        break;
      default:
        break;  // staccato, arpeggio and unknown ids add nothing here
    }
  }
}

template <class Sink>
void PutLength(Sink& out, const CMusicDataObject& obj) {
  out.Commit(WriteLength(out.Reserve(kLengthRoom), obj));
}

template <class Sink, class Memory>
void PutNote(Sink& out, const CMusicDataObject& note, uint8_t& nPreviousScale, Memory& memory, bool bWithLength) {
  if (note.m_nKind != kind::kNote && note.m_nKind != kind::kRenfu) return;
  const bool bChord = note.m_pChord != nullptr;
  if (bChord) out.Append('[');
  for (const CMusicDataObject* o = &note; o; o = o->m_pChord) {
    out.Commit(WritePitch(out.Reserve(kPitchRoom), *o, nPreviousScale, memory));
    nPreviousScale = o->m_nScale;
  }
  if (bChord) out.Append(']');
  if (bWithLength) PutLength(out, note);
  if (note.m_AttrList.GetCount() == 0) return;
  if (const CMusicAttribute* st = note.m_AttrList.Find(attr::object::kStaccato)) {
    if (st->m_dwValue1 >= 1 && st->m_dwValue1 <= 9) out.Append(kStaccatoTexts[st->m_dwValue1]);
  }
  if (bChord) {
    if (const CMusicAttribute* ar = note.m_AttrList.Find(attr::object::kArpeggio)) {
      // The "!" command without its letter and first digit: slot 1 is
      // always 0, so what remains is the shift's delay suffix and a space.
      std::string cmd;
      StringSink sink(cmd);
      PutAttributeCommand(sink, '!', *ar);
      out.Append(std::string_view(cmd).substr(2));
    }
  }
}

}  // namespace

void AppendSigned(std::string& out, uint32_t dwValue) {
  StringSink sink(out);
  PutSigned(sink, dwValue);
}

std::string_view GetDelayText(uint32_t nCode) { return nCode < 8 ? kLengthTexts[nCode] : std::string_view(); }

std::string GetDelaySuffix(uint32_t nCode) {
  std::string s;
  StringSink sink(s);
  PutDelaySuffix(sink, nCode);
  return s;
}

std::string EncodeAttributeCommand(char cLetter, const CMusicAttribute& attr) {
  std::string s;
  StringSink sink(s);
  PutAttributeCommand(sink, cLetter, attr);
  return s;
}

std::string EncodeAttributes(const CMusicDataObject& obj) {
  std::string s;
  StringSink sink(s);
  PutAttributes(sink, obj);
  return s;
}

std::string EncodeLength(const CMusicDataObject& obj) {
  std::string s;
  StringSink sink(s);
  PutLength(sink, obj);
  return s;
}

std::string EncodePitch(const CMusicDataObject& note, uint8_t nPreviousScale, AccidentalMemory& memory) {
  std::string s;
  StringSink sink(s);
  ArrayMemory m(memory);
  sink.Commit(WritePitch(sink.Reserve(kPitchRoom), note, nPreviousScale, m));
  return s;
}

std::string EncodeNote(const CMusicDataObject& note, uint8_t& nPreviousScale, AccidentalMemory& memory,
                       bool bWithLength) {
  std::string s;
  StringSink sink(s);
  ArrayMemory m(memory);
  PutNote(sink, note, nPreviousScale, m, bWithLength);
  return s;
}

void EncodeFinger(const COrviFinger& finger, const std::atomic<uint8_t>* pStopFlag, MeasureList& list) {
  list.clear();
  MeasureMemory memory;
  uint8_t nPrevious = kReferenceScale;
  const auto& objects = finger.m_ObjList;
  const size_t count = objects.size();
  // Most objects take three to six bytes; growing from here is rare.
  list.ReserveText(count * 6);
  for (size_t i = 0; i < count; ++i) {
#if defined(__GNUC__)
    // The objects are separate allocations; ask for the next ones early.
    if (i + kPrefetchDistance < count) __builtin_prefetch(objects[i + kPrefetchDistance].get());
#endif
    const CMusicDataObject& o = *objects[i];
    switch (o.m_nKind) {
      case kind::kBar:
        PutAttributes(list, o);
        list.CloseEntry();
        memory.Clear();
        break;
      case kind::kNote:
        if (o.m_AttrList.GetCount() == 0 && !o.m_pChord) {
          // The common case: a plain note, written in one go.
          char* p = list.Reserve(kPitchRoom + kLengthRoom + 3);
          p = WritePitch(p, o, nPrevious, memory);
          nPrevious = o.m_nScale;
          p = WriteLength(p, o);
          std::memcpy(p, " & ", 3);
          p += o.m_bTie == 1 ? 3 : 1;
          list.Commit(p);
          goto next;  // the object space is written
        }
        PutAttributes(list, o);
        PutNote(list, o, nPrevious, memory, true);
        if (o.m_bTie == 1) list.Append(" &");
        break;
      case kind::kRest:
        PutAttributes(list, o);
        list.Append('_');
        PutLength(list, o);
        break;
      case kind::kRenfu:
        list.Append('(');
        for (const CMusicDataObject* t = &o; t; t = t->m_pRenfu) {
          PutAttributes(list, *t);
          PutNote(list, *t, nPrevious, memory, false);
        }
        list.Append(')');
        PutLength(list, o);
        break;
      default:
        break;
    }
    list.Append(' ');
  next:
    if (pStopFlag && pStopFlag->load(std::memory_order_relaxed) == kStateStopRequested) return;
  }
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
