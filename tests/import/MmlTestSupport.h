#pragma once
// Random scores for the MML reader's round trips, and a description of a
// finger that holds what its MML carries (and nothing the text cannot).
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "import/MmlReader.h"
#include "mml/ScoreBuilder.h"
#include "model/AttributeIds.h"
#include "model/OrviDTMDoc.h"
#include "platform/TextEncoding.h"

namespace mmltest {

// Free texts the reader cannot take for a command or a note (so the round
// trip can give them back as one attribute each).
inline const std::vector<std::string>& FreeTexts() {
  static const std::vector<std::string> texts = {
      "t120", "y10,20", "k-3 t90", "", "$a=bc", partiva::Sjis("ソ表x"), "!x", "T96 t80", "#?", "%%",
  };
  return texts;
}

inline void AddRandomAttributes(CMusicDataObject& o, std::mt19937& rng, bool bAllowFree) {
  const int n = rng() % 3 == 0 ? static_cast<int>(1 + rng() % 4) : 0;
  bool bFreeDone = !bAllowFree;
  for (int i = 0; i < n; ++i) {
    const uint32_t big = rng() % 8 == 0 ? static_cast<uint32_t>(rng()) : rng() % 140;
    switch (rng() % 9) {
      case 0: o.m_AttrList.AddDword(attr::object::kInstrument, 1 + rng() % 128, rng() % 3 ? 0 : rng() % 20, 0); break;
      case 1: o.m_AttrList.AddDword(attr::object::kVolume, big, rng() % 16, 0); break;
      case 2: o.m_AttrList.AddDword(attr::object::kStereo, static_cast<uint32_t>(static_cast<int>(rng() % 129) - 64), rng() % 16, 0); break;
      case 3: o.m_AttrList.AddDword(attr::object::kReverb, big, rng() % 16, 0); break;
      case 4: o.m_AttrList.AddDword(attr::object::kFluctuation, big, rng() % 16, 0); break;
      case 5: o.m_AttrList.AddDword(attr::object::kChorus, big, rng() % 16, 0); break;
      case 6: o.m_AttrList.AddDword(attr::object::kDynamics, big, rng() % 16, 0); break;
      default:
        if (!bFreeDone) {
          o.m_AttrList.AddString(attr::object::kFreeMml, FreeTexts()[rng() % FreeTexts().size()]);
          bFreeDone = true;
        }
        break;
    }
  }
  if (rng() % 7 == 0) o.m_AttrList.SetDword(attr::object::kStaccato, 1, rng() % 11);
}

// One finger's objects, with sounding steps (treble, octave attribute 4)
// instead of staff steps; the staff is chosen once all are known.
struct Plan {
  struct Obj {
    uint8_t kind;
    std::vector<int> steps;  // note: the chord, top first; tuplet: one per note
    uint8_t length = 3;
    bool dot = false, tie = false;
    std::vector<uint8_t> semitones;
  };
  std::vector<Obj> objects;
};

// Fills `f` at random. With `bChosenStaff` the finger gets the clef and
// octave the reader chooses for these notes; else a random pair.
inline bool FillFinger(COrviFinger& f, std::mt19937& rng, bool bChosenStaff) {
  Plan plan;
  int t = 8 + static_cast<int>(rng() % 55);
  auto nextStep = [&] {
    t = std::clamp(t + static_cast<int>(rng() % 15) - 7, 2, 66);
    return t;
  };
  const int n = 1 + static_cast<int>(rng() % 40);
  std::vector<int> all;
  for (int i = 0; i < n; ++i) {
    Plan::Obj o{};
    const uint32_t r = rng() % 20;
    o.length = static_cast<uint8_t>(rng() % 8);
    o.dot = rng() % 4 == 0;
    if (r < 3) {
      o.kind = kind::kBar;
    } else if (r < 5) {
      o.kind = kind::kRest;
    } else if (r < 7) {
      o.kind = kind::kRenfu;
      const int k = 2 + static_cast<int>(rng() % 5);
      for (int j = 0; j < k; ++j) o.steps.push_back(nextStep());
    } else {
      o.kind = kind::kNote;
      o.tie = rng() % 5 == 0;
      o.steps.push_back(nextStep());
      const int partners = r < 10 ? 1 + static_cast<int>(rng() % 3) : 0;
      for (int j = 0; j < partners; ++j) o.steps.push_back(std::clamp(o.steps.back() - 1 - static_cast<int>(rng() % 4), 2, 66));
    }
    for (size_t j = 0; j < o.steps.size(); ++j)
      o.semitones.push_back(static_cast<uint8_t>(rng() % 3 == 0 ? rng() % 6 : 0));
    all.insert(all.end(), o.steps.begin(), o.steps.end());
    plan.objects.push_back(o);
  }
  partiva::import::StaffChoice staff = partiva::import::ChooseStaff(all);
  if (!bChosenStaff)
    staff = {rng() % 2 ? attr::finger::kClefBass : attr::finger::kClefTreble, static_cast<uint32_t>(2 + rng() % 5)};
  const int delta = (staff.clef == attr::finger::kClefBass ? 12 : 0) - 7 * (static_cast<int>(staff.octave) - 4);
  // The encoder writes no octave shift for a jump of more than five
  // octaves, and staff steps end at 1 and 255: such a finger is drawn again.
  int previous = 30;
  for (const Plan::Obj& p : plan.objects)
    for (int st : p.steps) {
      const int s = st + delta;
      if (s < 1 || s > 255 || std::abs((s - 1) / 7 - (previous - 1) / 7) > 5) return false;
      previous = s;
    }
  f.SetAttrValue(attr::finger::kClef, staff.clef);
  f.SetAttrValue(attr::finger::kOctave, staff.octave);
  f.SetAttrValue(attr::finger::kDynamics, rng() % 128);
  for (const Plan::Obj& p : plan.objects) {
    CMusicDataObject* o = nullptr;
    switch (p.kind) {
      case kind::kBar:
        o = test::Bar(f);
        if (rng() % 4 == 0) AddRandomAttributes(*o, rng, true);
        break;
      case kind::kRest:
        o = test::Rest(f, p.length, p.dot);
        AddRandomAttributes(*o, rng, true);
        break;
      case kind::kNote: {
        o = test::Note(f, static_cast<uint8_t>(p.steps[0] + delta), p.length, p.semitones[0], p.dot, p.tie);
        CMusicDataObject* last = o;
        for (size_t j = 1; j < p.steps.size(); ++j) {
          auto* c = new CMusicDataObject;
          c->m_nKind = kind::kNote;
          c->m_nScale = static_cast<uint8_t>(p.steps[j] + delta);
          c->m_nSemitone = p.semitones[j];
          c->m_nLength = p.length;
          c->m_bDot = p.dot;
          last->m_pChord = c;
          last = c;
        }
        AddRandomAttributes(*o, rng, true);
        if (p.steps.size() > 1 && rng() % 2) o->m_AttrList.SetDword(attr::object::kArpeggio, 2, rng() % 16);
        break;
      }
      case kind::kRenfu: {
        CMusicDataObject* last = nullptr;
        for (size_t j = 0; j < p.steps.size(); ++j) {
          CMusicDataObject* n = j == 0 ? f.InsertObject(-1, kind::kRenfu, 0, 0, 0, nullptr, nullptr) : new CMusicDataObject;
          n->m_nKind = kind::kRenfu;
          n->m_nScale = static_cast<uint8_t>(p.steps[j] + delta);
          n->m_nSemitone = p.semitones[j];
          n->m_nLength = p.length;
          n->m_bDot = p.dot;
          // Inside a tuplet a free text would run into the next note's
          // letters only if it ended in one; the pool's texts do not, but a
          // text cannot hold ")" here, and none does.
          AddRandomAttributes(*n, rng, true);
          if (last) last->m_pRenfu = n;
          last = n;
        }
        break;
      }
    }
  }
  return true;
}

inline std::unique_ptr<COrviDTMDoc> RandomScore(uint32_t seed, bool bChosenStaff = true) {
  std::mt19937 rng(seed);
  auto doc = test::NewDocument();
  static const std::vector<std::string> titles = {"Song", partiva::Sjis("夜想曲 第2番"), "a\"b", "", partiva::Sjis("ソナタ")};
  doc->SetScoreTitle(titles[rng() % titles.size()]);
  doc->m_AttrList.SetDword(attr::doc::kTempo, 1, 1 + rng() % 999);
  for (unsigned id = attr::doc::kFirstHeader; id <= attr::doc::kLastHeader; ++id) {
    if (rng() % 3) continue;
    std::string text = rng() % 2 ? "text " + std::to_string(id) : partiva::Sjis("表題「ソ」 ") + std::to_string(rng() % 100);
    if (id == attr::doc::kHeaderComment && rng() % 2) text += "\r\nsecond \"line\"\r\nthird";
    if (rng() % 5 == 0) text += "\"";
    doc->SetHeaderString(static_cast<uint8_t>(id), text);
  }
  const int nFingers = 1 + static_cast<int>(rng() % 12);
  for (int i = 0; i < nFingers; ++i) {
    const int m = static_cast<int>(rng() % 16);
    COrviMember& member = doc->m_Members[m];
    member.SetAttrValue(attr::member::kKey, rng() % 15);
    member.SetAttrValue(attr::member::kInstrument, 1 + rng() % 128);
    member.SetAttrValue(attr::member::kVolume, rng() % 128);
    member.SetAttrValue(attr::member::kStereo, static_cast<uint32_t>(static_cast<int>(rng() % 129) - 64));
    COrviFinger& f = member.GetFinger(static_cast<int>(rng() % 10));
    if (f.GetCount() > 1) continue;
    while (!FillFinger(f, rng, bChosenStaff)) {
    }
  }
  return doc;
}

// Accidentals as the encoder's memory writes them: a note's own mark only
// where it changes what the measure remembers for its staff step.
class MarkMemory {
 public:
  void Clear() { m_memory.fill(0); }
  int Visible(const CMusicDataObject& n) {
    const uint8_t a = n.m_nSemitone <= 5 ? n.m_nSemitone : 0;
    if (a == 0) return 0;
    const uint8_t before = m_memory[n.m_nScale];
    m_memory[n.m_nScale] = a;
    return a == before ? 0 : a;
  }

 private:
  std::array<uint8_t, 256> m_memory{};
};

inline void DescribeAttributes(const CMusicDataObject& o, bool bChordMarks, std::string& s) {
  if (o.m_AttrList.GetCount() == 0) return;
  s += " @{";
  for (const CMusicAttribute* a : o.m_AttrList) {
    switch (a->m_nID) {
      case attr::object::kFreeMml: s += " \"" + a->GetText() + "\""; break;
      case attr::object::kInstrument:
      case attr::object::kVolume:
      case attr::object::kStereo:
      case attr::object::kReverb:
      case attr::object::kFluctuation:
      case attr::object::kChorus:
      case attr::object::kDynamics:
        s += " " + std::to_string(a->m_nID) + ":" + std::to_string(a->m_dwValue1) + "/" + std::to_string(a->m_dwValue2);
        break;
      default: break;
    }
  }
  if (const CMusicAttribute* st = o.m_AttrList.Find(attr::object::kStaccato);
      o.HasChains() && st && st->m_dwValue1 >= 1 && st->m_dwValue1 <= 9)
    s += " stacc" + std::to_string(st->m_dwValue1);
  if (const CMusicAttribute* ar = o.m_AttrList.Find(attr::object::kArpeggio); ar && bChordMarks)
    s += " arp" + std::to_string(std::min<uint32_t>(ar->m_dwValue2, 15));
  s += " }";
}

// What the MML of a finger carries: objects with their pitches, visible
// accidentals, lengths, ties and attributes. A leading bar the generator
// leaves out (an attribute-less bar before anything but another one) is
// left out here too, unless `bDropLeadingBar` is false.
inline std::string Describe(const COrviFinger& f, bool bDropLeadingBar = true) {
  std::string s;
  MarkMemory memory;
  size_t first = 1;
  auto plainBar = [&](size_t i) {
    return i < f.m_ObjList.size() && f.m_ObjList[i]->m_nKind == kind::kBar && f.m_ObjList[i]->m_AttrList.GetCount() == 0;
  };
  if (bDropLeadingBar && plainBar(1) && f.m_ObjList.size() > 2 && !plainBar(2)) first = 2;
  for (size_t i = first; i < f.m_ObjList.size(); ++i) {
    const CMusicDataObject& o = *f.m_ObjList[i];
    switch (o.m_nKind) {
      case kind::kBar:
        s += "|";
        memory.Clear();
        break;
      case kind::kRest: s += "_" + std::to_string(o.m_nLength) + (o.m_bDot ? "." : ""); break;
      case kind::kNote:
        s += "N" + std::to_string(o.m_nLength) + (o.m_bDot ? "." : "") + (o.m_bTie ? "~" : "") + "[";
        for (const CMusicDataObject* n = &o; n; n = n->m_pChord)
          s += " " + std::to_string(n->m_nScale) + "a" + std::to_string(memory.Visible(*n));
        s += " ]";
        break;
      case kind::kRenfu:
        s += "T" + std::to_string(o.m_nLength) + (o.m_bDot ? "." : "") + "(";
        for (const CMusicDataObject* n = &o; n; n = n->m_pRenfu) {
          s += " " + std::to_string(n->m_nScale) + "a" + std::to_string(memory.Visible(*n));
          DescribeAttributes(*n, false, s);
        }
        s += " )";
        break;
    }
    if (o.m_nKind != kind::kRenfu) DescribeAttributes(o, o.m_nKind == kind::kNote && o.m_pChord, s);
    s += "\n";
  }
  return s;
}

}  // namespace mmltest
