/*
 * Checks the note objects and the finger list that owns them. The first tests build chord and
 * tuplet chains by hand through m_pChord and m_pRenfu, then count, copy and free them; the Finger
 * tests insert, delete, detach and replace by index. A finger starts with a kBar sentinel at index
 * 0, so real objects begin at index 1 and GetCount is one more than their number.
 */
#include <gtest/gtest.h>

#include "MessageRecorder.h"
#include "model/OrviFinger.h"

namespace {

// The object returned has no owner yet: the caller puts it in a unique_ptr or links it into a
// chain whose head has one.
CMusicDataObject* Note(uint8_t scale) {
  auto* o = new CMusicDataObject;
  o->m_nKind = kind::kNote;
  o->m_nScale = scale;
  o->m_nLength = length::kQuarter;
  return o;
}

// A count includes the head itself, so a lone note is a chord of one and a tuplet of one, while a
// bar has no chord at all.
TEST(ScoreObject, ChordAndTupletCounts) {
  CMusicDataObject bar;
  bar.m_nKind = kind::kBar;
  EXPECT_EQ(bar.GetChordCount(), 0);
  EXPECT_EQ(bar.GetChordObject(0), nullptr);

  std::unique_ptr<CMusicDataObject> chord(Note(30));
  EXPECT_EQ(chord->GetChordCount(), 1);
  EXPECT_EQ(chord->GetRenfuCount(), 1);
  chord->m_pChord = Note(28);
  chord->m_pChord->m_pChord = Note(26);
  EXPECT_EQ(chord->GetChordCount(), 3);
  EXPECT_EQ(chord->GetChordObject(0), chord.get());
  EXPECT_EQ(chord->GetChordObject(2)->m_nScale, 26);
  // An index equal to the count gives null, so a loop may run until the first null.
  EXPECT_EQ(chord->GetChordObject(3), nullptr);

  std::unique_ptr<CMusicDataObject> tuplet(Note(30));
  tuplet->m_nKind = kind::kRenfu;
  // Four links after the head make five notes, and last ends on index 4.
  CMusicDataObject* last = tuplet.get();
  for (int i = 0; i < 4; ++i) {
    last->m_pRenfu = Note(30);
    last->m_pRenfu->m_nKind = kind::kRenfu;
    last = last->m_pRenfu;
  }
  EXPECT_EQ(tuplet->GetRenfuCount(), 5);
  EXPECT_EQ(tuplet->GetRenfuObject(4), last);
  EXPECT_EQ(tuplet->GetRenfuObject(5), nullptr);
}

TEST(ScoreObject, CopyFromCopiesChainsButNotAttributes) {
  std::unique_ptr<CMusicDataObject> src(Note(30));
  src->m_nSemitone = semitone::kSharp;
  src->m_bDot = 1;
  src->m_bTie = 1;
  src->m_pChord = Note(28);
  src->m_pChord->m_pChord = Note(26);
  // Gives the source attributes, so that the zero count expected of the copy means they were left
  // behind.
  src->m_AttrList.SetDword(30, 1, 6);
  src->m_AttrList.AddString(128, "l8");
  CMusicDataObject copy;
  copy.CopyFrom(*src);
  ASSERT_EQ(copy.GetChordCount(), 3);
  for (uint8_t i = 0; i < 3; ++i) {
    const CMusicDataObject* a = src->GetChordObject(i);
    const CMusicDataObject* b = copy.GetChordObject(i);
    // Each link must be a new object: both heads free their chains, and a shared link would be
    // freed twice.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->m_nKind, b->m_nKind);
    EXPECT_EQ(a->m_nScale, b->m_nScale);
    EXPECT_EQ(a->m_nLength, b->m_nLength);
    EXPECT_EQ(a->m_nSemitone, b->m_nSemitone);
    EXPECT_EQ(a->m_bDot, b->m_bDot);
    EXPECT_EQ(a->m_bTie, b->m_bTie);
    EXPECT_EQ(b->m_AttrList.GetCount(), 0u);
  }
}

TEST(ScoreObject, LongChainIsFreedWithoutRecursion) {
  // Far longer than any recursion-based destructor survives.
  std::unique_ptr<CMusicDataObject> head(Note(30));
  // Keeping the tail makes each append one step; walking from the head each time would be
  // quadratic.
  CMusicDataObject* last = head.get();
  for (int i = 0; i < 2'000'000; ++i) {
    last->m_pChord = Note(30);
    last = last->m_pChord;
  }
  head.reset();
  SUCCEED();
}

TEST(Finger, NewFingerHoldsOnlyTheSentinel) {
  COrviFinger f;
  EXPECT_EQ(f.GetCount(), 1);
  ASSERT_NE(f.GetObjectAt(0), nullptr);
  EXPECT_EQ(f.GetObjectAt(0)->m_nKind, kind::kBar);
  EXPECT_EQ(f.GetObjectAt(1), nullptr);
  EXPECT_EQ(f.GetObjectAt(-1), nullptr);
  EXPECT_EQ(f.GetAttrValue(1), 0u);
  EXPECT_EQ(f.GetAttrValue(2), 4u);
  EXPECT_EQ(f.GetAttrValue(3), 100u);
  // An ID the finger does not hold reads as 0.
  EXPECT_EQ(f.GetAttrValue(99), 0u);
  COrviMember m;
  EXPECT_EQ(m.GetAttrValue(2), 1u);
  EXPECT_EQ(m.GetAttrValue(4), 127u);
  std::vector<int> ids;
  for (const CMusicAttribute* a : m.m_AttrList) ids.push_back(a->m_nID);
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(Finger, InsertByIndex) {
  COrviFinger f;
  CMusicDataObject* note = f.InsertNote(1, 30, 3, 0);
  EXPECT_EQ(f.GetObjectAt(1), note);
  // Inserting at an occupied index pushes what was there one place back, so the note moves from 1
  // to 2.
  CMusicDataObject* bar = f.InsertObject(1, kind::kBar, 0, 0, 0, nullptr, nullptr);
  EXPECT_EQ(f.GetObjectAt(1), bar);
  EXPECT_EQ(f.GetObjectAt(2), note);
  // -1 appends, here at index 3 behind the sentinel, the bar and the first note.
  f.InsertNote(-1, 31, 3, 0x101);  // only the low byte of dot counts
  EXPECT_EQ(f.GetObjectAt(3)->m_bDot, 1);
  // An index beyond the end appends too.
  CMusicDataObject* rest = f.InsertRest(99, 4, 1);
  EXPECT_EQ(f.GetObjectAt(4), rest);
  EXPECT_EQ(rest->m_nKind, kind::kRest);
  EXPECT_EQ(rest->m_nScale, 0);
  // Index 0 names the sentinel, which stays first.
  CMusicDataObject* front = f.InsertNote(0, 20, 3, 0);
  EXPECT_EQ(f.GetObjectAt(0)->m_nKind, kind::kBar);
  EXPECT_EQ(f.GetObjectAt(1), front);
}

TEST(Finger, DeleteRules) {
  struct Case {
    int start, end, result;
    std::vector<int> remaining;  // scales of the remaining real objects
    bool message;
  };
  // Both ends of the range are included. The notes 10, 20, 30 sit at 1, 2, 3, so 2..5 removes 20
  // and 30 and leaves 10.
  const Case cases[] = {
      {2, 5, 1, {10}, false},         // stops at the end of the list
      {3, 3, 1, {10, 20}, false},     // same as DeleteObject(3)
      {4, 4, 0, {10, 20, 30}, false}, // nothing there
      {4, 2, 0, {10, 20, 30}, true},  // reversed range
      {0, 0, 0, {10, 20, 30}, false}, // the sentinel is never deleted
      {0, 2, 0, {10, 20, 30}, false},
      {1, 3, 1, {}, false},
  };
  for (const Case& c : cases) {
    // A new recorder for each row, so the message count below belongs to that row alone.
    MessageRecorder rec;
    COrviFinger f;
    for (int s : {10, 20, 30}) f.InsertNote(-1, static_cast<uint8_t>(s), 3, 0);
    EXPECT_EQ(f.DeleteRangeObject(c.start, c.end), c.result) << c.start << ".." << c.end;
    std::vector<int> scales;
    for (int i = 1; i < f.GetCount(); ++i) scales.push_back(f.GetObjectAt(i)->m_nScale);
    EXPECT_EQ(scales, c.remaining) << c.start << ".." << c.end;
    EXPECT_EQ(f.GetObjectAt(0)->m_nKind, kind::kBar);
    if (c.message) {
      ASSERT_EQ(rec.messages.size(), 1u);
      EXPECT_EQ(rec.messages[0],
                "内部エラー : [ COrviFinger::DeleteRangeObject ] nStart > nEnd です。処理できませんでした。");
    } else {
      EXPECT_TRUE(rec.messages.empty());
    }
  }
}

TEST(Finger, DetachAndReplaceKeepOwnership) {
  COrviFinger f;
  f.InsertNote(-1, 10, 3, 0);
  f.InsertNote(-1, 20, 3, 0);
  // The caller now owns the note; the sentinel and note 20 remain, and 20 has moved up to index 1.
  std::unique_ptr<CMusicDataObject> taken = f.DetachObject(1);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->m_nScale, 10);
  EXPECT_EQ(f.GetCount(), 2);
  EXPECT_FALSE(f.DetachObject(0));
  // The finger takes over the new object and hands the old one back, so neither is lost or freed
  // twice.
  std::unique_ptr<CMusicDataObject> old = f.ReplaceObject(1, std::move(taken));
  ASSERT_TRUE(old);
  EXPECT_EQ(old->m_nScale, 20);
  EXPECT_EQ(f.GetObjectAt(1)->m_nScale, 10);
}

}  // namespace
