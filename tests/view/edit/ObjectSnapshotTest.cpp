// The record of a list entry taken before an edit that may be abandoned.
#include <gtest/gtest.h>

#include <functional>

#include "FingerBuilder.h"
#include "model/AttributeIds.h"
#include "view/ObjectSnapshot.h"

namespace {

// A chord of two notes and a tuplet group of two, both carrying attributes
// on every note.
void Fill(FingerBuilder& b) {
  // The chord becomes position 1 and the tuplet position 2, which is what the index in the cases
  // refers to.
  b.Chord({34, 30}).Tuplet({30, 32});
  for (int i : {1, 2}) {
    CMusicDataObject* o = b.f.GetObjectAt(i);
    // The order matters: the volume becomes attribute 0 and the text attribute 1, and the cases
    // reach them with GetAt(0) and GetAt(1).
    o->m_AttrList.AddDword(attr::object::kVolume, 10, 2, 0);
    o->m_AttrList.AddString(attr::object::kFreeMml, "l8");
    CMusicDataObject* second = o->m_pChord ? o->m_pChord : o->m_pRenfu;
    second->m_AttrList.AddDword(attr::object::kReverb, 40, 0, 0);
  }
}

TEST(ObjectSnapshot, EveryKindOfChangeCountsAndIsPutBack) {
  using Change = std::function<void(CMusicDataObject&)>;
  struct Case {
    const char* what;
    int index;
    Change change;
  };
  const Case cases[] = {
      {"step", 1, [](CMusicDataObject& o) { o.m_nScale = 35; }},
      {"accidental of a chord note", 1, [](CMusicDataObject& o) { o.m_pChord->m_nSemitone = 3; }},
      {"dot", 1, [](CMusicDataObject& o) { o.m_bDot = 1; }},
      {"tie", 1, [](CMusicDataObject& o) { o.m_bTie = 1; }},
      {"slot value", 1, [](CMusicDataObject& o) { o.m_AttrList.GetAt(0)->m_dwValue2 = 11; }},
      {"third slot", 1, [](CMusicDataObject& o) { o.m_AttrList.GetAt(0)->m_dwValue3 = 1; }},
      {"text", 1, [](CMusicDataObject& o) { o.m_AttrList.GetAt(1)->SetText("l4"); }},
      {"appended", 1, [](CMusicDataObject& o) { o.m_AttrList.AddDword(attr::object::kStaccato, 6, 0, 0); }},
      {"removed", 1, [](CMusicDataObject& o) { o.m_AttrList.RemoveAttribute(attr::object::kVolume); }},
      {"chord note's list", 1, [](CMusicDataObject& o) { o.m_pChord->m_AttrList.RemoveAll(); }},
      {"tuplet note", 2, [](CMusicDataObject& o) { o.m_pRenfu->m_nScale = 20; }},
      {"tuplet note's list", 2,
       [](CMusicDataObject& o) { o.m_pRenfu->m_AttrList.AddString(attr::object::kFreeMml, "q4"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The twin is filled the same way and never changed, so it shows what Restore has to bring
    // back.
    FingerBuilder b, untouched;
    Fill(b);
    Fill(untouched);
    // Taken before the change, since Changed and Restore compare the finger with this record.
    const edit::ObjectSnapshot snap(b.f, c.index);
    EXPECT_FALSE(snap.Changed(b.f));
    c.change(*b.f.GetObjectAt(c.index));
    EXPECT_TRUE(snap.Changed(b.f));
    EXPECT_TRUE(snap.Restore(b.f));
    EXPECT_FALSE(snap.Changed(b.f));
    // Both entries are compared by value, so a restore that disturbed the neighbour would fail as
    // well.
    for (int i : {1, 2}) EXPECT_TRUE(edit::SameObject(*b.f.GetObjectAt(i), *untouched.f.GetObjectAt(i))) << i;
    // Two entries give a count of 3. Restore has to replace the entry, not add one.
    EXPECT_EQ(b.f.GetCount(), 3);
  }
}

TEST(ObjectSnapshot, NothingChangedLeavesTheEntryItself) {
  FingerBuilder b;
  Fill(b);
  const CMusicDataObject* entry = b.f.GetObjectAt(1);
  const edit::ObjectSnapshot snap(b.f, 1);
  EXPECT_FALSE(snap.Restore(b.f));
  // Compares addresses, not contents: without a change the object stays in place, and pointers to
  // it remain usable.
  EXPECT_EQ(b.f.GetObjectAt(1), entry);
}

TEST(ObjectSnapshot, NoObjectGivesAnEmptySnapshot) {
  FingerBuilder b;
  Fill(b);
  // The entries are at 1 and 2, so these are the position before them, the end position and a
  // negative index. An empty snapshot reports no change and restores nothing.
  for (int index : {0, 3, -1}) {
    const edit::ObjectSnapshot snap(b.f, index);
    EXPECT_TRUE(snap.IsEmpty()) << index;
    EXPECT_FALSE(snap.Changed(b.f));
    EXPECT_FALSE(snap.Restore(b.f));
  }
}

}  // namespace
