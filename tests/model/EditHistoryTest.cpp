// The score's undo history through the document: steps on object ranges and
// attribute lists, nesting and cancelling, the saved state and the modified
// mark, the memory cap, and random edit sequences undone and redone to the
// byte.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "model/OrviDTMDoc.h"

namespace {

// The document comes back unmodified and with an empty history, so a test's first step is the
// first thing Undo can reach.
std::unique_ptr<COrviDTMDoc> NewDoc() {
  auto doc = std::make_unique<COrviDTMDoc>();
  doc->OnNewDocument();
  return doc;
}

COrviFinger& F(COrviDTMDoc& doc, int m = 0, int f = 0) { return doc.m_Members[m].m_Fingers[f]; }

// Changes the finger without opening a step, so the caller decides: inside a CScoreStep the note
// is recorded, outside it the history and the modified mark know nothing of it.
CMusicDataObject* AddNote(COrviFinger& finger, uint8_t scale, int32_t at = -1) {
  return finger.InsertNote(at, scale, 3, 0);
}

CEditCursor Cursor(int member, int finger, int index, int chord = 0, int renfu = 0) {
  CEditCursor c;
  c.nMember = member;
  c.nFinger = finger;
  c.nIndex = index;
  c.nChord = chord;
  c.nRenfu = renfu;
  return c;
}

// One edit as a command would make it: the step's scope and the change.
struct Edit {
  const char* name;
  std::function<void(COrviDTMDoc&)> fill;  // the score before, not recorded
  std::function<void(COrviDTMDoc&)> edit;  // opens its step(s), changes, commits
};

TEST(EditHistory, EachKindOfChangeIsUndoneAndRedoneToTheByte) {
  auto threeNotes = [](COrviDTMDoc& d) {
    for (uint8_t s : {30, 31, 32}) AddNote(F(d, 2, 3), s);
  };
  const Edit edits[] = {
      {"insert at the end", threeNotes,
       [](COrviDTMDoc& d) {
         // A scope names member, finger, first index and how many existing objects are affected.
         // Three notes after the entry at index 0 give position 4 with count 0; what is inserted
         // there belongs to the step.
         CScoreStep s(d, 2, 3, F(d, 2, 3).GetCount(), 0);
         AddNote(F(d, 2, 3), 40);
       }},
      {"insert in the middle", threeNotes,
       [](COrviDTMDoc& d) {
         CScoreStep s(d, 2, 3, 2, 0);
         // Both insertions use index 2, so the bar pushes the rest to 3. Count 0 still covers
         // both.
         F(d, 2, 3).InsertRest(2, 4, 1);
         F(d, 2, 3).InsertObject(2, kind::kBar, 0, 0, 0, nullptr, nullptr);
       }},
      {"delete a range", threeNotes,
       [](COrviDTMDoc& d) {
         // The scope takes a start and a count, DeleteRangeObject a first and a last index, both
         // included; here 1, 2 means two objects either way.
         CScoreStep s(d, 2, 3, 1, 2);
         F(d, 2, 3).DeleteRangeObject(1, 2);
       }},
      {"chord note and attribute deep in an object",
       [](COrviDTMDoc& d) {
         CMusicDataObject* n = AddNote(F(d, 2, 3), 30);
         n->m_pChord = new CMusicDataObject;
         n->m_pChord->m_nKind = kind::kNote;
         n->m_pChord->m_nScale = 27;
       },
       [](COrviDTMDoc& d) {
         // A chord hangs off its top note, so the scope of one object at index 1 covers the
         // changes made deeper in the chain.
         CScoreStep s(d, 2, 3, 1, 1);
         CMusicDataObject* low = F(d, 2, 3).GetObjectAt(1)->m_pChord;
         low->m_nSemitone = semitone::kFlat;
         low->m_AttrList.AddDword(7, 1, 2, 3);
         low->m_pChord = new CMusicDataObject;
         low->m_pChord->m_nKind = kind::kNote;
         low->m_pChord->m_nScale = 25;
       }},
      {"only the attributes of a tuplet's note", [](COrviDTMDoc& d) {
         CMusicDataObject* t = F(d, 2, 3).InsertObject(-1, kind::kRenfu, 30, 3, 0, nullptr, nullptr);
         t->m_pRenfu = new CMusicDataObject;
         t->m_pRenfu->m_nKind = kind::kRenfu;
       },
       [](COrviDTMDoc& d) {
         // Nothing but a nested attribute list differs, so comparing the top object's own fields
         // would miss this change.
         CScoreStep s(d, 2, 3, 1, 1);
         F(d, 2, 3).GetObjectAt(1)->m_pRenfu->m_AttrList.AddDword(5, 60, 0, 0);
       }},
      {"replace the list entry (new chord top)", threeNotes,
       [](COrviDTMDoc& d) {
         CScoreStep s(d, 2, 3, 2, 1);
         auto top = std::make_unique<CMusicDataObject>();
         top->m_nKind = kind::kNote;
         top->m_nScale = 50;
         // Kept because top is empty once it has been moved into the list. ReplaceObject hands
         // back the old entry, and release passes its ownership to the new top's chord pointer.
         CMusicDataObject* raw = top.get();
         raw->m_pChord = F(d, 2, 3).ReplaceObject(2, std::move(top)).release();
       }},
      {"score attributes", nullptr,
       [](COrviDTMDoc& d) {
         // One scope covers the whole list, so setting, changing and removing entries come back
         // together, the removed one in its old position.
         CScoreStep s(d, EditLevel::kScoreAttrs);
         d.SetScoreTitle("other");
         d.m_AttrList.SetDword(attr::doc::kTempo, 1, 90);
         d.m_AttrList.RemoveAttribute(130);
       }},
      {"member attributes", nullptr,
       [](COrviDTMDoc& d) {
         CScoreStep s(d, EditLevel::kMemberAttrs, 15);
         d.m_Members[15].SetAttrValue(attr::member::kVolume, 3);
       }},
      {"finger attributes", nullptr,
       [](COrviDTMDoc& d) {
         CScoreStep s(d, EditLevel::kFingerAttrs, 4, 9);
         F(d, 4, 9).SetAttrValue(attr::finger::kClef, attr::finger::kClefBass);
       }},
      {"two records in one step", threeNotes,
       [](COrviDTMDoc& d) {
         // Three scopes overlap in one block. They commit as they are destroyed, innermost first,
         // and the step is complete when the outermost closes; that is why one step is expected
         // below and one Undo takes back the deletion, the octave and the note in another member.
         CScoreStep outer(d, 2, 3, 1, 1);
         F(d, 2, 3).DeleteObject(1);
         CScoreStep clef(d, EditLevel::kFingerAttrs, 2, 3);
         F(d, 2, 3).SetAttrValue(attr::finger::kOctave, 7);
         CScoreStep other(d, 0, 0, 1, 0);
         AddNote(F(d), 10);
       }},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.name);
    auto doc = NewDoc();
    if (e.fill) e.fill(*doc);
    const std::string before = doc->SaveToBytes();
    e.edit(*doc);
    const std::string after = doc->SaveToBytes();
    // Guards against an edit that does nothing, for which the undo checks would prove nothing.
    ASSERT_NE(after, before);
    EXPECT_EQ(doc->GetHistory().GetStepCount(), 1u);
    EXPECT_TRUE(doc->IsModified());
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(doc->SaveToBytes(), before);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(doc->CanUndo());
    ASSERT_TRUE(doc->Redo());
    EXPECT_EQ(doc->SaveToBytes(), after);
    EXPECT_TRUE(doc->IsModified());
    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(doc->SaveToBytes(), before);
  }
}

TEST(EditHistory, StepsKeepTheCursorFromBeforeAndAfter) {
  auto doc = NewDoc();
  CEditCursor now = Cursor(3, 2, 1);
  // The source is asked when the step opens and again when it closes, so changing now inside the
  // block gives the step two different cursors.
  doc->SetCursorSource([&] { return now; });
  {
    CScoreStep s(*doc, 3, 2, 1, 0);
    AddNote(F(*doc, 3, 2), 30);
    now = Cursor(3, 2, 2, 1, 4);
  }
  now = Cursor(0, 0, 1);
  CEditCursor c;
  ASSERT_TRUE(doc->Undo(&c));
  EXPECT_EQ(c, Cursor(3, 2, 1));
  ASSERT_TRUE(doc->Redo(&c));
  EXPECT_EQ(c, Cursor(3, 2, 2, 1, 4));
  // now is destroyed before doc, so the lambda holding a reference to it is taken out first.
  doc->SetCursorSource(nullptr);
}

TEST(EditHistory, AStepThatChangesNothingIsNoStepUnlessKept) {
  auto doc = NewDoc();
  AddNote(F(*doc), 30);
  const uint64_t changes = doc->GetChangeCount();
  {
    // A change that is put back before the commit is no change.
    CScoreStep s(*doc, 0, 0, 1, 1);
    F(*doc).GetObjectAt(1)->m_nScale = 31;
    F(*doc).GetObjectAt(1)->m_nScale = 30;
  }
  { CScoreStep s(*doc, EditLevel::kScoreAttrs); }
  EXPECT_FALSE(doc->CanUndo());
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(doc->GetChangeCount(), changes);
  {
    CScoreStep s(*doc, EditLevel::kScoreAttrs);
    // Forces the step into the history although its content is the same before and after.
    s.KeepUnchanged();
  }
  EXPECT_TRUE(doc->CanUndo());
  EXPECT_TRUE(doc->IsModified());
  EXPECT_GT(doc->GetChangeCount(), changes);
  doc->Undo();
  EXPECT_FALSE(doc->IsModified());
}

TEST(EditHistory, CancelPutsTheChangeBackAndRecordsNothing) {
  auto doc = NewDoc();
  for (uint8_t s : {30, 31}) AddNote(F(*doc, 1, 1), s);
  const std::string before = doc->SaveToBytes();
  {
    // Covers both notes, indexes 1 and 2, so the deletion, the changed tie and the appended note
    // all fall within the scope.
    CScoreStep s(*doc, 1, 1, 1, 2);
    F(*doc, 1, 1).DeleteObject(2);
    F(*doc, 1, 1).GetObjectAt(1)->m_bTie = 1;
    AddNote(F(*doc, 1, 1), 60);
    s.Cancel();
  }
  EXPECT_EQ(doc->SaveToBytes(), before);
  EXPECT_FALSE(doc->CanUndo());
  EXPECT_FALSE(doc->IsModified());

  // A nested cancel takes back only its own part of the step.
  {
    CScoreStep outer(*doc, 1, 1, 1, 1);
    F(*doc, 1, 1).GetObjectAt(1)->m_nScale = 20;
    CScoreStep inner(*doc, EditLevel::kMemberAttrs, 1);
    // The inner change is put back to the default 0, while the outer scale of 20 stays and is
    // recorded; the Undo below takes that one back.
    doc->m_Members[1].SetAttrValue(attr::member::kKey, 5);
    inner.Cancel();
  }
  EXPECT_EQ(doc->m_Members[1].GetAttrValue(attr::member::kKey), 0u);
  EXPECT_EQ(F(*doc, 1, 1).GetObjectAt(1)->m_nScale, 20);
  doc->Undo();
  EXPECT_EQ(doc->SaveToBytes(), before);
}

TEST(EditHistory, BadScopesOpenNoStep) {
  auto doc = NewDoc();
  // Members run from 0 to 15 and fingers from 0 to 9, so 16, 10 and -1 are just outside. kObjects
  // names no attribute list and is refused too.
  EXPECT_FALSE(doc->BeginObjectStep(16, 0, 1, 0));
  EXPECT_FALSE(doc->BeginObjectStep(0, 10, 1, 0));
  EXPECT_FALSE(doc->BeginObjectStep(-1, 0, 1, 0));
  EXPECT_FALSE(doc->BeginAttributeStep(EditLevel::kMemberAttrs, 16));
  EXPECT_FALSE(doc->BeginAttributeStep(EditLevel::kFingerAttrs, 0, -1));
  EXPECT_FALSE(doc->BeginAttributeStep(EditLevel::kObjects));
  EXPECT_FALSE(doc->GetHistory().IsOpen());
  EXPECT_FALSE(doc->CommitStep());
  // A range past the end is clamped to the end position.
  ASSERT_TRUE(doc->BeginObjectStep(0, 0, 99, 5));
  AddNote(F(*doc), 30);
  EXPECT_TRUE(doc->CommitStep());
  doc->Undo();
  EXPECT_EQ(F(*doc).GetCount(), 1);
}

TEST(EditHistory, TheModifiedMarkFollowsTheSavedState) {
  auto doc = NewDoc();
  auto note = [&](uint8_t s) {
    CScoreStep step(*doc, 0, 0, F(*doc).GetCount(), 0);
    AddNote(F(*doc), s);
  };
  std::vector<bool> marks;
  doc->SetModifiedObserver([&](bool b) { marks.push_back(b); });
  note(30);
  note(31);
  doc->SetModifiedFlag(false);  // saved here: two notes
  EXPECT_TRUE(doc->CanUndo());  // saving keeps the history
  doc->Undo();
  EXPECT_TRUE(doc->IsModified());
  doc->Redo();
  EXPECT_FALSE(doc->IsModified());
  doc->Undo();
  doc->Undo();
  note(40);  // the saved state was among the redo steps dropped now
  doc->Undo();
  doc->Redo();
  EXPECT_TRUE(doc->IsModified());
  // The observer hears only of changes of the mark: the first note sets it, saving clears it, Undo
  // sets it, Redo clears it and the next Undo sets it for good. The second note changes nothing
  // and is not reported.
  EXPECT_EQ(marks, (std::vector<bool>{true, false, true, false, true}));

  // A change made outside the history: undo never claims the saved state.
  doc->SetModifiedFlag(false);
  note(41);
  // Stands for an edit no step recorded. Undo then returns to the position that was saved, yet the
  // mark must stay.
  doc->SetModifiedFlag(true);
  doc->Undo();
  EXPECT_TRUE(doc->IsModified());
}

TEST(EditHistory, NewAndOpenStartAnEmptyHistory) {
  auto doc = NewDoc();
  {
    CScoreStep s(*doc, 0, 0, 1, 0);
    AddNote(F(*doc), 30);
  }
  ASSERT_TRUE(doc->CanUndo());
  doc->m_AttrList.RemoveAll();
  for (COrviMember& m : doc->m_Members)
    for (COrviFinger& f : m.m_Fingers) f.DeleteAllObjects();
  ASSERT_TRUE(doc->OnNewDocument());
  EXPECT_FALSE(doc->CanUndo());
  EXPECT_FALSE(doc->CanRedo());
  EXPECT_EQ(doc->GetHistory().GetMemoryUsage(), 0u);

  const std::string path =
      (std::filesystem::temp_directory_path() / ("history-open-" + std::to_string(::getpid()) + ".ptv")).string();
  {
    CScoreStep s(*doc, 0, 0, 1, 0);
    AddNote(F(*doc), 44);
  }
  ASSERT_TRUE(doc->OnSaveDocument(path));
  // Saving keeps the history and makes this the saved state.
  EXPECT_TRUE(doc->CanUndo());
  EXPECT_FALSE(doc->IsModified());
  doc->Undo();
  EXPECT_TRUE(doc->IsModified());
  doc->Redo();
  EXPECT_FALSE(doc->IsModified());
  auto opened = std::make_unique<COrviDTMDoc>();
  {
    CScoreStep s(*opened, 0, 0, 1, 0);
    AddNote(F(*opened), 30);
  }
  // The document gets a step of its own before it opens the file, so the empty history afterwards
  // is not just the one it began with.
  ASSERT_TRUE(opened->CanUndo());
  opened->m_Members[0].m_Fingers[0].DeleteAllObjects();
  ASSERT_TRUE(opened->OnOpenDocument(path));
  EXPECT_FALSE(opened->CanUndo());
  EXPECT_FALSE(opened->IsModified());
  std::filesystem::remove(path);
}

TEST(EditHistory, TheMemoryCapDropsTheOldestSteps) {
  auto doc = NewDoc();
  for (int i = 0; i < 50; ++i) AddNote(F(*doc), static_cast<uint8_t>(i));
  doc->SetModifiedFlag(false);
  // Each step deletes the whole finger and puts it back changed: big steps.
  auto rewrite = [&](uint8_t scale) {
    CScoreStep s(*doc, 0, 0, 1, F(*doc).GetCount() - 1);
    for (int i = 1; i < F(*doc).GetCount(); ++i) F(*doc).GetObjectAt(i)->m_nScale = scale;
  };
  rewrite(1);
  const size_t one = doc->GetHistory().GetMemoryUsage();
  ASSERT_GT(one, 50 * sizeof(CMusicDataObject));
  // Room for three and a half steps: ten are made, so 8, 9 and 10 remain. Undoing them ends in the
  // state step 7 left, hence the scale 7.
  doc->GetHistory().SetMemoryCap(one * 3 + one / 2);
  for (uint8_t s = 2; s <= 10; ++s) rewrite(s);
  EXPECT_EQ(doc->GetHistory().GetStepCount(), 3u);
  EXPECT_LE(doc->GetHistory().GetMemoryUsage(), doc->GetHistory().GetMemoryCap());
  int undone = 0;
  while (doc->Undo()) ++undone;
  EXPECT_EQ(undone, 3);
  EXPECT_EQ(F(*doc).GetObjectAt(1)->m_nScale, 7);
  // The saved state went with the dropped steps.
  EXPECT_TRUE(doc->IsModified());
  // The newest step stays even when it alone is over the cap.
  doc->GetHistory().SetMemoryCap(1);
  EXPECT_EQ(doc->GetHistory().GetStepCount(), 3u);  // nothing applied to drop
  // Applies the three steps again; only applied ones can be dropped, oldest first, until the
  // newest is left. Its undo goes from 10 back to 9.
  while (doc->Redo()) {
  }
  doc->GetHistory().SetMemoryCap(1);
  EXPECT_EQ(doc->GetHistory().GetStepCount(), 1u);
  EXPECT_TRUE(doc->Undo());
  EXPECT_EQ(F(*doc).GetObjectAt(1)->m_nScale, 9);
}

// ---------------------------------------------------------- random sequences

class RandomScore {
 public:
  explicit RandomScore(unsigned seed) : m_rng(seed) {}

  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }

  CMusicDataObject* Object() {
    auto* o = new CMusicDataObject;
    const int k = Pick(0, 9);
    o->m_nKind = k < 5 ? kind::kNote : k < 7 ? kind::kRest : k < 9 ? kind::kBar : kind::kRenfu;
    o->m_nScale = static_cast<uint8_t>(Pick(0, 60));
    o->m_nLength = static_cast<uint8_t>(Pick(1, 6));
    o->m_nSemitone = static_cast<uint8_t>(Pick(0, 5));
    o->m_bDot = Pick(0, 3) == 0;
    o->m_bTie = Pick(0, 3) == 0;
    if (Pick(0, 5) == 0) o->m_AttrList.AddDword(static_cast<uint8_t>(Pick(1, 20)), Pick(0, 9), 0, 1);
    if (o->m_nKind == kind::kNote && Pick(0, 2) == 0) {
      o->m_pChord = new CMusicDataObject;
      o->m_pChord->m_nKind = kind::kNote;
      // Two lower than the top note; for a scale below 2 the cast wraps, so 1 gives 255.
      o->m_pChord->m_nScale = static_cast<uint8_t>(o->m_nScale - 2);
    }
    if (o->m_nKind == kind::kRenfu) {
      CMusicDataObject* last = o;
      // The limit is drawn anew at each check, so the chain has three, four or five notes: 1 and 2
      // pass either limit, 3 and 4 only the larger one.
      for (int i = 1; i < (Pick(0, 1) ? 3 : 5); ++i) {
        last->m_pRenfu = new CMusicDataObject;
        last = last->m_pRenfu;
        last->m_nKind = kind::kRenfu;
        last->m_nScale = static_cast<uint8_t>(Pick(20, 40));
      }
    }
    return o;
  }

  // Objects go in without a step, so this is the state that undoing everything must return to. The
  // same finger may be filled twice.
  void Fill(COrviDTMDoc& doc) {
    for (int n = Pick(1, 4); n > 0; --n) {
      COrviFinger& f = doc.m_Members[Pick(0, 15)].m_Fingers[Pick(0, 9)];
      for (int i = Pick(0, 40); i > 0; --i) f.InsertExisting(-1, std::unique_ptr<CMusicDataObject>(Object()));
    }
  }

  // One random change in its own step, as the editing commands make them.
  void Change(COrviDTMDoc& doc) {
    // At least two times out of three the first member is used, so steps often land on lists that
    // earlier steps changed.
    const int m = Pick(0, 2) == 0 ? Pick(0, 15) : 0;
    // Stays at 3 or below, so fi + 1 in case 6 is a valid finger.
    const int fi = Pick(0, 3);
    COrviFinger& f = doc.m_Members[m].m_Fingers[fi];
    const int count = f.GetCount();
    // Index 0 is never picked. at may equal count, the position behind the last object, so cases
    // that need an object test at < count.
    const int at = Pick(1, count);
    switch (Pick(0, 7)) {
      case 0: {  // insert a few objects
        CScoreStep s(doc, m, fi, at, 0);
        // The test is made again for each object: at the end the first goes in with -1, after
        // which at is a real index and the next goes in front of it.
        for (int i = Pick(1, 3); i > 0; --i) f.InsertExisting(at < f.GetCount() ? at : -1, std::unique_ptr<CMusicDataObject>(Object()));
        break;
      }
      case 1: {  // delete a range
        // last is exclusive. When it equals at, the scope is empty and nothing is deleted, so no
        // step is recorded.
        const int last = Pick(at, count);
        CScoreStep s(doc, m, fi, at, last - at);
        if (last > at) f.DeleteRangeObject(at, last - 1);
        break;
      }
      case 2: {  // change an object in place, chains included
        CScoreStep s(doc, m, fi, at, 1);
        if (CMusicDataObject* o = f.GetObjectAt(at); o && at < count) {
          CMusicDataObject* t = o;
          while (t->m_pChord && Pick(0, 1)) t = t->m_pChord;
          // Adding 1 to 3 alters the byte even when it wraps, so a step that reaches this point is
          // never empty.
          t->m_nScale = static_cast<uint8_t>(t->m_nScale + Pick(1, 3));
          t->m_bTie ^= 1;
          if (Pick(0, 1)) t->m_AttrList.SetDword(9, 1, static_cast<uint32_t>(Pick(0, 99)));
        }
        break;
      }
      case 3: {  // replace an object by a new one carrying it as its chord
        CScoreStep s(doc, m, fi, at, 1);
        if (at < count) {
          std::unique_ptr<CMusicDataObject> top(Object());
          // The random object may already carry a chord, which would leak when the pointer is
          // overwritten below.
          delete top->m_pChord;
          top->m_nKind = kind::kNote;
          CMusicDataObject* raw = top.get();
          raw->m_pChord = f.ReplaceObject(at, std::move(top)).release();
        }
        break;
      }
      case 4: {  // an attribute list
        const EditLevel level = Pick(0, 2) == 0   ? EditLevel::kScoreAttrs
                                : Pick(0, 1) == 0 ? EditLevel::kMemberAttrs
                                                  : EditLevel::kFingerAttrs;
        CScoreStep s(doc, level, m, fi);
        CAttributeList& list = level == EditLevel::kScoreAttrs    ? doc.m_AttrList
                               : level == EditLevel::kMemberAttrs ? doc.m_Members[m].m_AttrList
                                                                  : f.m_AttrList;
        if (Pick(0, 3) == 0 && list.GetCount() > 0)
          list.RemoveAttributeObject(list.GetAt(static_cast<size_t>(Pick(0, static_cast<int>(list.GetCount()) - 1))));
        else
          list.SetDword(static_cast<uint8_t>(Pick(1, 8)), 1, static_cast<uint32_t>(Pick(0, 200)));
        if (level == EditLevel::kScoreAttrs && Pick(0, 1)) list.SetString(130, "text " + std::to_string(Pick(0, 9)));
        break;
      }
      case 5: {  // a paste of many objects
        CScoreStep s(doc, m, fi, at, 0);
        for (int i = Pick(5, 60); i > 0; --i) f.InsertExisting(at, std::unique_ptr<CMusicDataObject>(Object()));
        break;
      }
      case 6: {  // two fingers and a list in one step
        CScoreStep a(doc, m, fi, at, at < count ? 1 : 0);
        if (at < count) f.DeleteObject(at);
        COrviFinger& g = doc.m_Members[m].m_Fingers[fi + 1];
        CScoreStep b(doc, m, fi + 1, 1, 0);
        g.InsertExisting(1, std::unique_ptr<CMusicDataObject>(Object()));
        CScoreStep c(doc, EditLevel::kFingerAttrs, m, fi + 1);
        g.SetAttrValue(attr::finger::kOctave, static_cast<uint32_t>(Pick(0, 8)));
        break;
      }
      default: {  // a cancelled change leaves nothing behind
        CScoreStep s(doc, m, fi, at, 0);
        f.InsertExisting(at < f.GetCount() ? at : -1, std::unique_ptr<CMusicDataObject>(Object()));
        s.Cancel();
        break;
      }
    }
  }

 private:
  std::mt19937 m_rng;
};

TEST(EditHistory, RandomSequencesUndoToTheStartAndRedoToTheEnd) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    RandomScore r(seed);
    auto doc = NewDoc();
    r.Fill(*doc);
    doc->SetModifiedFlag(false);
    std::vector<std::string> states{doc->SaveToBytes()};
    for (int i = r.Pick(5, 60); i > 0; --i) {
      r.Change(*doc);
      const std::string now = doc->SaveToBytes();
      // Only changed states are added: a change that leaves the bytes alone records no step, so
      // the history position equals the index of the newest state.
      if (now != states.back()) states.push_back(now);
      ASSERT_EQ(doc->GetHistory().GetPosition(), states.size() - 1);
    }
    // Back to every earlier state in turn, then forward again.
    for (size_t i = states.size() - 1; i > 0; --i) {
      ASSERT_TRUE(doc->Undo());
      ASSERT_EQ(doc->SaveToBytes(), states[i - 1]) << "undo to state " << i - 1;
    }
    EXPECT_FALSE(doc->CanUndo());
    EXPECT_FALSE(doc->IsModified());
    for (size_t i = 1; i < states.size(); ++i) {
      ASSERT_TRUE(doc->Redo());
      ASSERT_EQ(doc->SaveToBytes(), states[i]) << "redo to state " << i;
    }
    EXPECT_FALSE(doc->CanRedo());
    EXPECT_EQ(doc->IsModified(), states.size() > 1);
  }
}

}  // namespace

namespace {

// Under a small cap the oldest steps go; what stays still undoes and redoes
// to the byte, and the bytes the history counts stay within the cap.
TEST(EditHistory, RandomSequencesUnderASmallCapKeepTheNewestSteps) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    RandomScore r(seed * 7919);
    auto doc = NewDoc();
    r.Fill(*doc);
    doc->GetHistory().SetMemoryCap(static_cast<size_t>(r.Pick(2, 40)) * 1024);
    std::vector<std::string> states{doc->SaveToBytes()};
    for (int i = r.Pick(20, 80); i > 0; --i) {
      r.Change(*doc);
      const std::string now = doc->SaveToBytes();
      if (now != states.back()) states.push_back(now);
      const CEditHistory& h = doc->GetHistory();
      // A single step may be larger than the cap, since the newest is kept regardless.
      ASSERT_TRUE(h.GetMemoryUsage() <= h.GetMemoryCap() || h.GetStepCount() == 1);
    }
    const size_t kept = doc->GetHistory().GetStepCount();
    ASSERT_GE(states.size(), kept + 1);
    size_t i = states.size() - 1;
    // Inside the loop i is still the state before the Undo, so the document must match states[i -
    // 1].
    for (; doc->Undo(); --i) ASSERT_EQ(doc->SaveToBytes(), states[i - 1]);
    // With 30 states and 12 kept steps, i runs from 29 down to 17; the 17 oldest steps are gone.
    EXPECT_EQ(i, states.size() - 1 - kept);
    // Unless nothing was dropped, the saved state went with the dropped steps.
    EXPECT_EQ(doc->IsModified(), kept < states.size() - 1);
    while (doc->Redo()) ++i;
    EXPECT_EQ(doc->SaveToBytes(), states.back());
  }
}

}  // namespace
