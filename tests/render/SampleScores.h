#pragma once
// Small builders for test scores: objects appended to a finger with the
// fields the layout and the renderer read.
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "model/OrviDTMDoc.h"

namespace sample {

// A new score with the defaults of a new document (4/4, tempo 125).
std::unique_ptr<COrviDTMDoc> NewScore();

CMusicDataObject* Bar(COrviFinger& f);
CMusicDataObject* Note(COrviFinger& f, int nScale, int nLength, int bDot = 0, int nSemitone = 0, int bTie = 0);
// A chord: the first step is the list object, the others hang on its chord chain.
CMusicDataObject* Chord(COrviFinger& f, std::initializer_list<int> scales, int nLength, int bDot = 0, int bTie = 0);
CMusicDataObject* Rest(COrviFinger& f, int nLength, int bDot = 0);
// A tuplet group of the given steps spanning `nLength`.
CMusicDataObject* Renfu(COrviFinger& f, int nLength, std::initializer_list<int> scales);

// The demonstration score: every kind of object and mark in member A.
std::unique_ptr<COrviDTMDoc> DemoScore();

// A large member as scores are written: ten fingers of `nObjects` objects
// each in full 4/4 measures (notes, chords, rests, tuplet groups, ties,
// accidentals, bars), with a label every few measures; the fingers differ.
void FillLargeMember(COrviMember& member, int nObjects);

// A stress case: ten identical fingers of `nObjects` objects in a repeating
// pattern whose measures all have the wrong length (every measure tinted)
// and with a label on every third or fourth object.
void FillDenseMember(COrviMember& member, int nObjects);

}  // namespace sample
