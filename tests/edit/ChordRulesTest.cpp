// Building and taking apart chords at the cursor.
#include <gtest/gtest.h>

#include "FingerBuilder.h"
#include "model/OrviFinger.h"
#include "edit/EditRules.h"

namespace {

TEST(ChordRules, MakeChordAddsThirdsBelow) {
  COrviFinger f;
  f.InsertNote(-1, 30, 4, 1);
  EXPECT_EQ(edit::MakeChord(f, 1), 1);
  EXPECT_EQ(edit::MakeChord(f, 1), 2);
  EXPECT_EQ(ChordSteps(f, 1), (std::vector<int>{30, 28, 26}));
  EXPECT_EQ(f.GetObjectAt(1)->GetChordObject(2)->m_nLength, 4);
  EXPECT_EQ(f.GetObjectAt(1)->GetChordObject(2)->m_bDot, 0);
  // Steps wrap in 8 bits.
  COrviFinger low;
  low.InsertNote(-1, 1, 3, 0);
  edit::MakeChord(low, 1);
  EXPECT_EQ(ChordSteps(low, 1), (std::vector<int>{1, 255}));
  // Only notes.
  f.InsertRest(-1, 3, 0);
  EXPECT_EQ(edit::MakeChord(f, 2), -1);
  EXPECT_EQ(edit::MakeChord(f, 3), -1);  // end position
}

TEST(ChordRules, WalkingPastTheEndsExtendsTheChord) {
  COrviFinger f;
  f.InsertNote(-1, 30, 3, 1);
  bool added = false;
  EXPECT_EQ(edit::NextChordNote(f, 1, 0, 0, added), 1);
  EXPECT_TRUE(added);
  EXPECT_EQ(edit::NextChordNote(f, 1, 0, 1, added), 2);
  EXPECT_EQ(ChordSteps(f, 1), (std::vector<int>{30, 28, 26}));
  EXPECT_EQ(edit::NextChordNote(f, 1, 0, 0, added), 1);  // inside: only moves
  EXPECT_FALSE(added);
  const CMusicDataObject* oldTop = f.GetObjectAt(1);
  EXPECT_EQ(edit::PreviousChordNote(f, 1, 0, 2, added), 1);
  EXPECT_FALSE(added);
  EXPECT_EQ(edit::PreviousChordNote(f, 1, 0, 0, added), 0);
  EXPECT_TRUE(added);
  EXPECT_EQ(ChordSteps(f, 1), (std::vector<int>{32, 30, 28, 26}));
  EXPECT_EQ(f.GetObjectAt(1)->m_pChord, oldTop);
  EXPECT_EQ(f.GetObjectAt(1)->m_bDot, 1);  // the new top copies the top's dot
}

TEST(ChordRules, DeleteChordNote) {
  FingerBuilder b;
  b.Chord({32, 30, 28}).Note(40);
  COrviFinger& f = b.f;
  EXPECT_EQ(edit::DeleteChordNote(f, 1, 1), 0);  // removes 30
  EXPECT_EQ(ChordSteps(f, 1), (std::vector<int>{32, 28}));
  EXPECT_EQ(edit::DeleteChordNote(f, 1, 0), 0);  // removes the top: 28 takes its place
  EXPECT_EQ(ChordSteps(f, 1), (std::vector<int>{28}));
  EXPECT_EQ(f.GetCount(), 3);
  EXPECT_EQ(edit::DeleteChordNote(f, 1, 3), -1);  // no such chord note
  EXPECT_EQ(edit::DeleteChordNote(f, 1, 0), 0);  // a plain note goes whole
  EXPECT_EQ(f.GetCount(), 2);
  EXPECT_EQ(f.GetObjectAt(1)->m_nScale, 40);
  EXPECT_EQ(edit::DeleteChordNote(f, 2, 0), -1);  // end position
}

}  // namespace
