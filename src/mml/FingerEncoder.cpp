#include "mml/FingerEncoder.h"

#include <charconv>

#include "mml/GenerateState.h"
#include "model/AttributeIds.h"
#include "model/MusicAttribute.h"
#include "model/MusicDataObject.h"
#include "model/OrviFinger.h"

namespace partiva::mml {
namespace {

constexpr std::string_view kLengthTexts[] = {"0", "1", "2", "4", "8", "16", "32", "64"};
constexpr std::string_view kAccidentalTexts[] = {"", "+", "-", "=", "++", "--"};
constexpr std::string_view kStaccatoTexts[] = {"", "/...", "/..", "/.", "/", "//.", "//", "///.", "///", "////"};
constexpr char kLetters[] = {'d', 'r', 'm', 'f', 's', 'l', 'c'};
constexpr int kMaxOctaveShift = 5;

bool IsNoteKind(uint8_t nKind) { return nKind == kind::kNote || nKind == kind::kRenfu; }

// Octave index of a staff step; division truncates toward zero, so step 0
// has index 0 like steps 1-7.
int OctaveIndex(int nScale) { return (nScale - 1) / 7; }

}  // namespace

void AppendSigned(std::string& out, uint32_t dwValue) {
  char buf[16];
  auto res = std::to_chars(buf, buf + sizeof buf, static_cast<int32_t>(dwValue));
  out.append(buf, static_cast<size_t>(res.ptr - buf));
}

std::string_view GetDelayText(uint32_t nCode) { return nCode < 8 ? kLengthTexts[nCode] : std::string_view(); }

void AppendDelaySuffix(std::string& out, uint32_t nCode) {
  if (nCode == 0) return;
  out.push_back(':');
  if (nCode <= 7) {
    out.append(GetDelayText(nCode));
  } else {
    // 8-14 are the dotted forms of 1-7; anything above leaves only the dot.
    out.append(GetDelayText(nCode - 7));
    out.push_back('.');
  }
}

std::string GetDelaySuffix(uint32_t nCode) {
  std::string s;
  AppendDelaySuffix(s, nCode);
  return s;
}

void AppendAttributeCommand(std::string& out, char cLetter, const CMusicAttribute& attr) {
  out.push_back(cLetter);
  AppendSigned(out, attr.m_dwValue1);
  AppendDelaySuffix(out, attr.m_dwValue2);
  out.push_back(' ');
}

std::string EncodeAttributeCommand(char cLetter, const CMusicAttribute& attr) {
  std::string s;
  AppendAttributeCommand(s, cLetter, attr);
  return s;
}

void AppendAttributes(std::string& out, const CMusicDataObject& obj) {
  if (obj.m_AttrList.GetCount() == 0) return;
  out.push_back('@');
  for (const CMusicAttribute* a : obj.m_AttrList) {
    switch (a->m_nID) {
      case attr::object::kInstrument:
        out.push_back('P');
        AppendSigned(out, a->m_dwValue1);
        if (a->m_dwValue2 != 0) {
          out.push_back('/');
          AppendSigned(out, a->m_dwValue2);
        }
        out.push_back(' ');
        break;
      case attr::object::kVolume:
        AppendAttributeCommand(out, 'V', *a);
        break;
      case attr::object::kStereo:
        out.push_back('S');
        if (static_cast<int32_t>(a->m_dwValue1) > 0) out.push_back('+');
        AppendSigned(out, a->m_dwValue1);
        AppendDelaySuffix(out, a->m_dwValue2);
        out.push_back(' ');
        break;
      case attr::object::kReverb:
        AppendAttributeCommand(out, 'R', *a);
        break;
      case attr::object::kFluctuation:
        AppendAttributeCommand(out, 'W', *a);
        break;
      case attr::object::kChorus:
        AppendAttributeCommand(out, 'Q', *a);
        break;
      case attr::object::kDynamics:
        AppendAttributeCommand(out, 'v', *a);
        break;
      case attr::object::kFreeMml:
        out.append(a->GetText());
        out.push_back(' ');
        break;
      default:
        break;  // staccato, arpeggio and unknown ids add nothing here
    }
  }
}

std::string EncodeAttributes(const CMusicDataObject& obj) {
  std::string s;
  AppendAttributes(s, obj);
  return s;
}

void AppendLength(std::string& out, const CMusicDataObject& obj) {
  if (obj.m_nLength < 8) out.append(kLengthTexts[obj.m_nLength]);
  if (obj.m_bDot == 1) out.push_back('.');
}

std::string EncodeLength(const CMusicDataObject& obj) {
  std::string s;
  AppendLength(s, obj);
  return s;
}

void AppendPitch(std::string& out, const CMusicDataObject& note, uint8_t nPreviousScale,
                 AccidentalMemory& memory) {
  const int s = note.m_nScale;
  const int d = OctaveIndex(s) - OctaveIndex(nPreviousScale);
  if (d >= 1 && d <= kMaxOctaveShift)
    out.append(static_cast<size_t>(d), '<');
  else if (d <= -1 && d >= -kMaxOctaveShift)
    out.append(static_cast<size_t>(-d), '>');
  // Step 0 gives remainder -1: no letter.
  const int r = (s - 1) % 7;
  if (r >= 0) out.push_back(kLetters[r]);
  uint8_t a = note.m_nSemitone;
  if (a == 0) a = memory[static_cast<size_t>(s)];
  if (a >= 1 && a <= 5) {
    out.append(kAccidentalTexts[a]);
    memory[static_cast<size_t>(s)] = a;
  }
}

std::string EncodePitch(const CMusicDataObject& note, uint8_t nPreviousScale, AccidentalMemory& memory) {
  std::string s;
  AppendPitch(s, note, nPreviousScale, memory);
  return s;
}

void AppendNote(std::string& out, const CMusicDataObject& note, uint8_t& nPreviousScale,
                AccidentalMemory& memory, bool bWithLength) {
  if (!IsNoteKind(note.m_nKind)) return;
  const bool bChord = note.m_pChord != nullptr;
  if (bChord) out.push_back('[');
  for (const CMusicDataObject* o = &note; o; o = o->m_pChord) {
    AppendPitch(out, *o, nPreviousScale, memory);
    nPreviousScale = o->m_nScale;
  }
  if (bChord) out.push_back(']');
  if (bWithLength) AppendLength(out, note);
  if (note.m_AttrList.GetCount() == 0) return;
  if (const CMusicAttribute* st = note.m_AttrList.Find(attr::object::kStaccato); st && !st->IsString()) {
    if (st->m_dwValue1 >= 1 && st->m_dwValue1 <= 9) out.append(kStaccatoTexts[st->m_dwValue1]);
  }
  if (bChord) {
    if (const CMusicAttribute* ar = note.m_AttrList.Find(attr::object::kArpeggio); ar && !ar->IsString()) {
      // The "!" command without its letter and first digit: slot 1 is
      // always 0, so what remains is the shift's delay suffix and a space.
      const std::string cmd = EncodeAttributeCommand('!', *ar);
      out.append(cmd, 2, std::string::npos);
    }
  }
}

std::string EncodeNote(const CMusicDataObject& note, uint8_t& nPreviousScale, AccidentalMemory& memory,
                       bool bWithLength) {
  std::string s;
  AppendNote(s, note, nPreviousScale, memory, bWithLength);
  return s;
}

void EncodeFinger(const COrviFinger& finger, const std::atomic<uint8_t>* pStopFlag, MeasureList& list) {
  list.clear();
  AccidentalMemory memory{};
  uint8_t nPrevious = kReferenceScale;
  std::string& out = list.OpenText();
  for (const auto& pObj : finger.m_ObjList) {
    const CMusicDataObject& o = *pObj;
    switch (o.m_nKind) {
      case kind::kBar:
        AppendAttributes(out, o);
        list.CloseEntry();
        memory.fill(0);
        break;
      case kind::kNote:
        AppendAttributes(out, o);
        AppendNote(out, o, nPrevious, memory, true);
        if (o.m_bTie == 1) out.append(" &");
        break;
      case kind::kRest:
        AppendAttributes(out, o);
        out.push_back('_');
        AppendLength(out, o);
        break;
      case kind::kRenfu:
        out.push_back('(');
        for (const CMusicDataObject* t = &o; t; t = t->m_pRenfu) {
          AppendAttributes(out, *t);
          AppendNote(out, *t, nPrevious, memory, false);
        }
        out.push_back(')');
        AppendLength(out, o);
        break;
      default:
        break;
    }
    out.push_back(' ');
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
