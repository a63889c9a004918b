/*
 * Builds scores in memory by appending objects to the fingers of a document's members. The small
 * builders each add one object to a finger's list and return it, so a caller can set further
 * fields or attach attributes afterwards; chords and tuplet groups hang their remaining notes on
 * that object through link pointers. DemoScore starts from a new document and writes a fixed score
 * into its first member, while the two Fill functions write generated patterns into a member the
 * caller supplies. Order of calls matters, since position in a finger comes only from appending.
 */
#include "SampleScores.h"

#include "platform/TextEncoding.h"

namespace sample {

// DemoScore indexes m_Members[0] straight after this call, so the returned document must already
// hold at least one member.
std::unique_ptr<COrviDTMDoc> NewScore() {
  auto doc = std::make_unique<COrviDTMDoc>();
  doc->OnNewDocument();
  return doc;
}

CMusicDataObject* Bar(COrviFinger& f) { return f.InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr); }

// InsertNote takes no accidental or tie, so both are set on the object it returns. Length codes
// run from 1 for a whole note, halving each time: 2 is a half, 3 a quarter, 4 an eighth, 5 a
// sixteenth.
CMusicDataObject* Note(COrviFinger& f, int nScale, int nLength, int bDot, int nSemitone, int bTie) {
  CMusicDataObject* o = f.InsertNote(-1, static_cast<uint8_t>(nScale), static_cast<uint8_t>(nLength), bDot);
  o->m_nSemitone = static_cast<uint8_t>(nSemitone);
  o->m_bTie = bTie;
  return o;
}

// Only the first step goes through the finger, so a chord counts as one list object however many
// notes it has. {36, 34, 32} inserts 36, then links 36 to 34 and 34 to 32. An empty list inserts
// nothing and returns null, which callers that add attributes must avoid.
CMusicDataObject* Chord(COrviFinger& f, std::initializer_list<int> scales, int nLength, int bDot, int bTie) {
  CMusicDataObject* first = nullptr;
  CMusicDataObject* last = nullptr;
  for (int s : scales) {
    if (!first) {
      first = Note(f, s, nLength, bDot, 0, bTie);
      last = first;
      continue;
    }
    // This object is never inserted in the finger; it is reached only through m_pChord of the note
    // before it. Length, dot and tie are therefore copied onto each note by hand.
    auto* o = new CMusicDataObject;
    o->m_nKind = kind::kNote;
    o->m_nScale = static_cast<uint8_t>(s);
    o->m_nLength = static_cast<uint8_t>(nLength);
    o->m_bDot = bDot;
    o->m_bTie = bTie;
    last->m_pChord = o;
    last = o;
  }
  return first;
}

CMusicDataObject* Rest(COrviFinger& f, int nLength, int bDot) {
  return f.InsertRest(-1, static_cast<uint8_t>(nLength), bDot);
}

// Same chaining as Chord, but through m_pRenfu. Each note stores the length of the whole group,
// not its own share: a quarter triplet is three objects that all have length 3. An empty list
// returns null.
CMusicDataObject* Renfu(COrviFinger& f, int nLength, std::initializer_list<int> scales) {
  CMusicDataObject* first = nullptr;
  CMusicDataObject* last = nullptr;
  for (int s : scales) {
    if (!first) {
      first = f.InsertObject(-1, kind::kRenfu, static_cast<uint8_t>(s), static_cast<uint8_t>(nLength), 0, nullptr,
                             nullptr);
      last = first;
      continue;
    }
    auto* o = new CMusicDataObject;
    o->m_nKind = kind::kRenfu;
    o->m_nScale = static_cast<uint8_t>(s);
    o->m_nLength = static_cast<uint8_t>(nLength);
    last->m_pRenfu = o;
    last = o;
  }
  return first;
}

std::unique_ptr<COrviDTMDoc> DemoScore() {
  auto doc = NewScore();
  doc->SetScoreTitle(partiva::Sjis("見本の楽譜"));
  COrviMember& m = doc->m_Members[0];
  m.SetAttrValue(attr::member::kKey, 2);  // two sharps

  // Finger 0: notes of every length around the stem turn, a dotted tied note.
  COrviFinger& f0 = m.GetFinger(0);
  Note(f0, 30, 3);
  Note(f0, 34, 3);
  Note(f0, 35, 3);
  Note(f0, 38, 3);
  Bar(f0);
  Note(f0, 32, 1);
  Bar(f0);
  Note(f0, 33, 2, 1);
  Note(f0, 36, 4);
  Note(f0, 31, 5);
  Note(f0, 37, 5);
  Bar(f0);
  // The tie flag sits on the earlier note, and the note it joins follows at the same step: a
  // dotted quarter at 30 runs into an eighth at 30, together two quarters long.
  Note(f0, 30, 3, 1, 0, 1);
  Note(f0, 30, 4);
  Note(f0, 39, 3, 0, 0, 1);
  Note(f0, 39, 3);
  Bar(f0);
  Note(f0, 34, 6);
  Note(f0, 34, 6);
  Note(f0, 36, 7);
  Note(f0, 36, 7);
  Rest(f0, 3);
  Bar(f0);

  // Finger 1: chords, the chord marker, an arpeggio, accidentals.
  COrviFinger& f1 = m.GetFinger(1);
  Chord(f1, {36, 34, 32}, 4);
  Chord(f1, {33, 31, 29}, 4);
  // Chord returns its head note, so the arpeggio attribute lands on the object in the finger's
  // list and not on a chained note.
  CMusicDataObject* arp = Chord(f1, {38, 35, 32}, 3);
  arp->m_AttrList.AddDword(attr::object::kArpeggio, 0, 4, 0);
  Chord(f1, {31, 29, 27}, 2);
  Bar(f1);
  Note(f1, 32, 3, 0, semitone::kSharp);
  Note(f1, 33, 3, 0, semitone::kFlat);
  Note(f1, 34, 3, 0, semitone::kNatural);
  Note(f1, 35, 3, 0, semitone::kDoubleSharp);
  Bar(f1);
  Note(f1, 36, 2, 0, semitone::kDoubleFlat);
  Chord(f1, {37, 35}, 2, 0, 1);
  Bar(f1);

  // Finger 2: ledger lines above and below, rests of every length.
  COrviFinger& f2 = m.GetFinger(2);
  Note(f2, 45, 3);
  Note(f2, 42, 3);
  Note(f2, 26, 3);
  Note(f2, 23, 3);
  Bar(f2);
  Rest(f2, 1);
  Bar(f2);
  Rest(f2, 2, 1);
  Rest(f2, 3);
  Bar(f2);
  Rest(f2, 4, 1);
  Rest(f2, 5);
  Rest(f2, 6);
  Rest(f2, 7);
  Rest(f2, 3);
  Bar(f2);

  // Finger 3: tuplets.
  COrviFinger& f3 = m.GetFinger(3);
  Renfu(f3, 3, {30, 32, 34});
  Renfu(f3, 3, {36, 34, 32});
  Renfu(f3, 2, {33, 35, 37});
  Bar(f3);
  Renfu(f3, 4, {30, 31, 32, 33, 34});
  Renfu(f3, 3, {34, 33, 32, 31, 30});
  Renfu(f3, 2, {30, 32, 34, 36, 38});
  Bar(f3);

  // Finger 4: bass clef with the key signature moved down; labels.
  COrviFinger& f4 = m.GetFinger(4);
  f4.SetAttrValue(attr::finger::kClef, attr::finger::kClefBass);
  // A bar placed before the first note carries the instrument and volume attributes, ahead of the
  // measure's four quarters.
  CMusicDataObject* b = Bar(f4);
  b->m_AttrList.AddDword(attr::object::kInstrument, 41, 0, 0);
  b->m_AttrList.AddDword(attr::object::kVolume, 100, 0, 0);
  Note(f4, 31, 3);
  CMusicDataObject* n = Note(f4, 33, 3);
  n->m_AttrList.AddDword(attr::object::kDynamics, 80, 0, 0);
  n->m_AttrList.AddDword(attr::object::kStaccato, 4, 0, 0);
  CMusicDataObject* t = Note(f4, 35, 3);
  t->m_AttrList.AddString(attr::object::kFreeMml, partiva::Sjis("@v10"));
  CMusicDataObject* st = Note(f4, 37, 3);
  st->m_AttrList.AddDword(attr::object::kStereo, 20, 0, 0);
  Bar(f4);
  return doc;
}

// Nothing in the pattern depends on f, which keeps the fingers identical. Each pass adds one list
// object, since chords and groups count once, so exactly nObjects are appended whatever the finger
// held before.
void FillDenseMember(COrviMember& member, int nObjects) {
  for (int f = 0; f < COrviMember::kFingerCount; ++f) {
    COrviFinger& finger = member.GetFinger(f);
    finger.ReserveObjects(static_cast<size_t>(nObjects) + 1);
    int made = 0;
    for (int k = 0; made < nObjects; ++k) {
      // Nine sounding or resting objects come before each bar. In the first round they add up to
      // 7.75 quarters, far over a 4/4 measure.
      switch (k % 10) {
        case 0:
          Note(finger, 28 + k % 13, 3, 0, k % 6);
          break;
        case 1:
          Note(finger, 30 + k % 9, 4, k % 3 == 0, 0, 1);
          break;
        case 2:
          Chord(finger, {38, 35, 32}, 4);
          break;
        case 3:
          // Stepping k by 10 takes k % 7 through all its values, so the rests cover every length
          // from 1 to 7; k = 3 gives 4 and k = 13 gives 7.
          Rest(finger, 1 + k % 7);
          break;
        case 4:
          Renfu(finger, 3, {30, 32, 34});
          break;
        case 5: {
          CMusicDataObject* o = Note(finger, 41 + k % 4, 5);
          o->m_AttrList.AddDword(attr::object::kVolume, 90, 0, 0);
          break;
        }
        case 6:
          Renfu(finger, 4, {30, 31, 32, 33, 34});
          break;
        case 7: {
          CMusicDataObject* o = Note(finger, 25, 3, 1);
          o->m_AttrList.AddDword(attr::object::kStaccato, 5, 0, 0);
          break;
        }
        case 8:
          Note(finger, 33, 2);
          break;
        default: {
          CMusicDataObject* o = Bar(finger);
          // True for every second bar: k = 9 and 29 match, k = 19 does not. The value stays within
          // 1 to 128.
          if (k % 20 == 9) o->m_AttrList.AddDword(attr::object::kInstrument, 1 + k % 128, 0, 0);
          break;
        }
      }
      ++made;
    }
  }
}

void FillLargeMember(COrviMember& member, int nObjects) {
  for (int f = 0; f < COrviMember::kFingerCount; ++f) {
    COrviFinger& finger = member.GetFinger(f);
    // The limit is tested only between measures, so the last one may overshoot. The longest adds
    // seven list objects, six plus its bar, which the 16 spare places cover.
    finger.ReserveObjects(static_cast<size_t>(nObjects) + 16);
    const int base = 28 + f % 5;  // each finger a little higher or lower
    // The finger's own count drives the loop, less one object, so objects already present reduce
    // how many measures are added.
    for (int m = 0; finger.GetCount() - 1 < nObjects; ++m) {
      // The offset cycles through 0, 3 and 6, so s lies between 28 and 38, and the highest step
      // used, s + 7, reaches 45.
      const int s = base + (m * 3) % 9;
      // Adding f starts each finger at a different point in the cycle. Each case must total four
      // quarters, because the bar after the switch closes the measure unconditionally.
      switch ((m + f) % 6) {
        case 0:  // four quarters, one with a sharp
          Note(finger, s, 3);
          Note(finger, s + 2, 3, 0, semitone::kSharp);
          Note(finger, s + 4, 3);
          Note(finger, s + 1, 3);
          break;
        case 1:  // two eighth chords, a quarter, a half
          Chord(finger, {s + 6, s + 4, s + 2}, 4);
          Chord(finger, {s + 5, s + 3}, 4);
          Note(finger, s, 3);
          Note(finger, s + 3, 2);
          break;
        case 2:  // a rest, a quarter triplet, a half rest
          Rest(finger, 3);
          Renfu(finger, 3, {s, s + 2, s + 4});
          Rest(finger, 2);
          break;
        case 3: {  // dotted quarter tied to an eighth, an eighth quintuplet, 16ths, a quarter
          Note(finger, s, 3, 1, 0, 1);
          Note(finger, s, 4);
          Renfu(finger, 4, {s, s + 1, s + 2, s + 3, s + 4});
          Note(finger, s + 5, 5, 0, semitone::kFlat);
          Note(finger, s + 6, 5);
          CMusicDataObject* o = Note(finger, s + 2, 3);
          o->m_AttrList.AddDword(attr::object::kStaccato, 5, 0, 0);
          break;
        }
        case 4: {  // a whole note with a volume change
          CMusicDataObject* o = Note(finger, s + 1, 1);
          // Here m + f is even, so m % 4 == 0 can hold only on even fingers. On finger 0 it first
          // holds at m = 4, giving volume 94.
          if (m % 4 == 0) o->m_AttrList.AddDword(attr::object::kVolume, 90 + m % 30, 0, 0);
          break;
        }
        default: {  // a half rest, an arpeggiated chord, a dynamics change
          Rest(finger, 2);
          CMusicDataObject* c = Chord(finger, {s + 7, s + 4, s + 1}, 3);
          c->m_AttrList.AddDword(attr::object::kArpeggio, 0, 4, 0);
          CMusicDataObject* o = Note(finger, s + 3, 3);
          o->m_AttrList.AddDword(attr::object::kDynamics, 64 + m % 40, 0, 0);
          break;
        }
      }
      CMusicDataObject* bar = Bar(finger);
      // Every eighth bar is labelled, with f shifting the value: at m = 7, finger 0 gets 8 and
      // finger 1 gets 9.
      if (m % 8 == 7) bar->m_AttrList.AddDword(attr::object::kInstrument, 1 + (m + f) % 128, 0, 0);
    }
  }
}

}  // namespace sample
