/*
 * Fills a finger through chained calls, each appending one list entry, and reads a chord back as
 * plain step numbers for comparison. The first entry appended stands at position 1, which is why
 * the tests count from there. A chord or tuplet takes a single position however many notes it has:
 * its first note goes into the list and the others hang from it by pointer.
 */
#pragma once
// Small builders for the editing-rule tests: a finger filled object by
// object, and the staff steps of a chord.
#include <initializer_list>
#include <vector>

#include "model/OrviFinger.h"

// Builds a finger by appending notes, chords (top first), bars, rests and
// tuplet groups.
struct FingerBuilder {
  COrviFinger f;
  FingerBuilder& Note(int step, int length = 3) {
    f.InsertNote(-1, static_cast<uint8_t>(step), static_cast<uint8_t>(length), 0);
    return *this;
  }
  // The steps are linked in the order given and not sorted, so callers pass them descending.
  FingerBuilder& Chord(const std::vector<int>& steps) {
    CMusicDataObject* top = nullptr;
    CMusicDataObject* last = nullptr;
    for (int s : steps) {
      if (!top) {
        top = last = f.InsertNote(-1, static_cast<uint8_t>(s), 3, 0);
      } else {
        last->m_pChord = new CMusicDataObject;
        last = last->m_pChord;
        last->m_nKind = kind::kNote;
        last->m_nScale = static_cast<uint8_t>(s);
        last->m_nLength = 3;
      }
    }
    return *this;
  }
  FingerBuilder& Bar() {
    f.InsertObject(-1, kind::kBar, 0, 0, 0, nullptr, nullptr);
    return *this;
  }
  FingerBuilder& Rest() {
    f.InsertRest(-1, 3, 0);
    return *this;
  }
  // Same linking as a chord but through m_pRenfu, and the first note too is of kind kRenfu.
  FingerBuilder& Tuplet(std::initializer_list<int> steps) {
    CMusicDataObject* last = nullptr;
    for (int s : steps) {
      if (!last) {
        last = f.InsertObject(-1, kind::kRenfu, static_cast<uint8_t>(s), 3, 0, nullptr, nullptr);
      } else {
        last->m_pRenfu = new CMusicDataObject;
        last = last->m_pRenfu;
        last->m_nKind = kind::kRenfu;
        last->m_nScale = static_cast<uint8_t>(s);
        last->m_nLength = 3;
      }
    }
    return *this;
  }
};

// Follows m_pChord from the list entry, so the top comes first; a null entry gives an empty
// vector.
inline std::vector<int> ChordSteps(const COrviFinger& f, int index) {
  std::vector<int> steps;
  for (const CMusicDataObject* o = f.GetObjectAt(index); o; o = o->m_pChord) steps.push_back(o->m_nScale);
  return steps;
}
