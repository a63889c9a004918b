/*
 * Finds the note an editing command means, works out staff steps and cursor targets, and changes
 * pitches and chords directly in the finger's list. A note is reached by list position, then
 * tuplet chain, then chord chain, and list position 0 is never edited. A chord is a singly linked
 * chain through m_pChord whose top note is the list entry, so changing the top swaps the list
 * entry while other changes only relink pointers. The functions that add, walk or delete chord
 * notes return the resulting chord index or -1, and no state is kept between calls.
 */
#include "edit/EditRules.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "perform/NoteReading.h"

namespace edit {

CMusicDataObject* GetCurrentNote(const COrviFinger& finger, int nCursor, uint8_t nRenfu, uint8_t nChord) {
  CMusicDataObject* o = finger.GetObjectAt(nCursor);
  if (!o || nCursor < 1) return nullptr;
  if (o->m_nKind != kind::kNote && o->m_nKind != kind::kRenfu) return nullptr;
  CMusicDataObject* t = o->GetRenfuObject(nRenfu);
  return t ? t->GetChordObject(nChord) : nullptr;
}

// Looks only one entry back, or two when that entry is a bar. With a bar at 4 and a note of step
// 33 at 3, cursor 5 gives 33. The cursor bounds keep entry 0 from being read.
uint8_t InferStaffStep(const COrviFinger& finger, int nCursor) {
  constexpr uint8_t kDefault = 30;
  const CMusicDataObject* prev = nCursor >= 2 ? finger.GetObjectAt(nCursor - 1) : nullptr;
  if (!prev) return kDefault;
  if (prev->m_nKind == kind::kNote) return prev->m_nScale;
  if (prev->m_nKind != kind::kBar) return kDefault;
  const CMusicDataObject* before = nCursor >= 3 ? finger.GetObjectAt(nCursor - 2) : nullptr;
  if (!before) return kDefault;
  if (before->m_nKind == kind::kNote) return before->m_nScale;
  if (before->m_nKind == kind::kRenfu) {
    const CMusicDataObject* last = before->GetRenfuObject(static_cast<uint8_t>(before->GetRenfuCount() - 1));
    return last ? last->m_nScale : kDefault;
  }
  return kDefault;
}

uint8_t PreviousNoteStep(const COrviFinger& finger, int nIndex) {
  // The clamp lets an index past the end start at the last entry: with 6 entries and index 9 the
  // search begins at 5.
  for (int i = std::min(nIndex, finger.GetCount()) - 1; i >= 1; --i) {
    const CMusicDataObject* o = finger.GetObjectAt(i);
    if (!o) break;
    if (o->m_nKind == kind::kNote) return o->m_nScale;
    if (o->m_nKind == kind::kRenfu) {
      const CMusicDataObject* last = o->GetRenfuObject(static_cast<uint8_t>(o->GetRenfuCount() - 1));
      return last ? last->m_nScale : 30;
    }
  }
  return 30;
}

uint8_t NearestLetterStep(uint8_t nStep, int nLetter, uint32_t nClef) {
  const int letter = partiva::perform::ReadStaffStep(nStep, nClef).letter;
  // C++ % keeps the sign of the dividend, so 7 is added and the remainder taken again. From letter
  // 6 to letter 0, -6 becomes 1, one step up; from 0 to 6, the offset 6 becomes -1 below.
  int offset = ((nLetter - letter) % 7 + 7) % 7;
  if (offset > 3) offset -= 7;
  int step = nStep + offset;
  // Moving by seven steps keeps the letter while bringing the step back into 8 bits: step 1 with
  // offset -3 gives -2, then 5.
  if (step < 0) step += 7;
  if (step > 255) step -= 7;
  return static_cast<uint8_t>(step);
}

int HomeTarget(const COrviFinger& finger, int nCursor) {
  const int count = finger.GetCount();
  int i = nCursor < count ? nCursor : count - 1;
  int walked = 0;
  for (; i >= 0; --i) {
    // Counted before the test, so the bar itself is included and the target lies before it. With a
    // bar at 4, cursor 7 walks over 7, 6, 5 and 4 and lands on 3.
    ++walked;
    if (finger.GetObjectAt(i)->m_nKind == kind::kBar) break;
  }
  int target = nCursor - walked;
  // Without a bar the walk passes entry 0 and the difference falls below 1, hence the floor.
  return target < 1 ? 1 : target;
}

// Lands just after the next bar: from cursor 2 with a bar at 4, three steps lead to 5. Without a
// bar the result is the entry count, and a cursor already there stays.
int EndTarget(const COrviFinger& finger, int nCursor) {
  const int count = finger.GetCount();
  int steps = 0;
  for (int i = nCursor; i < count; ++i) {
    ++steps;
    if (finger.GetObjectAt(i)->m_nKind == kind::kBar) break;
  }
  return nCursor + steps;
}

// Chord index 0 is the top note, so the neighbour above has the smaller index. Only the neighbour
// in the direction of the move is checked; the top going up and the lowest going down move freely.
PitchResult StepPitch(COrviFinger& finger, int nCursor, uint8_t nRenfu, uint8_t nChord, bool bUp) {
  CMusicDataObject* o = finger.GetObjectAt(nCursor);
  if (!o || nCursor < 1) return PitchResult::kNoNote;
  CMusicDataObject* n;
  if (o->m_nKind == kind::kNote) {
    n = o;
  } else if (o->m_nKind == kind::kRenfu) {
    n = o->GetRenfuObject(nRenfu);
    if (!n) return PitchResult::kMissingRenfu;
  } else {
    return PitchResult::kNoNote;
  }
  const unsigned k = nChord;
  if (bUp) {
    if (k == 0) {
      ++n->m_nScale;  // 255 wraps to 0
      return PitchResult::kMoved;
    }
    CMusicDataObject* above = n->GetChordObject(static_cast<uint8_t>(k - 1));
    CMusicDataObject* cur = n->GetChordObject(static_cast<uint8_t>(k));
    if (!cur) return PitchResult::kMissingChordNote;
    if (!above) return PitchResult::kBadChordIndex;
    // The cast makes the comparison wrap as the increment does: after 255 comes 0, whereas the
    // plain int sum 256 would never match.
    if (above->m_nScale == static_cast<uint8_t>(cur->m_nScale + 1)) return PitchResult::kBlocked;
    ++cur->m_nScale;
    return PitchResult::kMoved;
  }
  if (k + 1 == n->GetChordCount()) {
    CMusicDataObject* cur = n->GetChordObject(static_cast<uint8_t>(k));
    if (!cur) return PitchResult::kMissingChordNote;
    --cur->m_nScale;  // 0 wraps to 255
    return PitchResult::kMoved;
  }
  CMusicDataObject* below = n->GetChordObject(static_cast<uint8_t>(k + 1));
  CMusicDataObject* cur = n->GetChordObject(static_cast<uint8_t>(k));
  if (!cur) return PitchResult::kMissingChordNote;
  if (!below) return PitchResult::kBadChordIndex;
  if (below->m_nScale == static_cast<uint8_t>(cur->m_nScale - 1)) return PitchResult::kBlocked;
  --cur->m_nScale;
  return PitchResult::kMoved;
}

int AddChordNote(COrviFinger& finger, int nIndex, uint8_t nStep) {
  CMusicDataObject* t = finger.GetObjectAt(nIndex);
  if (!t || nIndex < 1 || t->m_nKind != kind::kNote) return -1;
  if (t->GetChordCount() >= CMusicDataObject::kMaxChainLength) return -1;  // the count is 8 bits
  auto n = std::make_unique<CMusicDataObject>();
  n->m_nKind = kind::kNote;
  n->m_nScale = nStep;
  n->m_nLength = t->m_nLength;
  n->m_bDot = t->m_bDot;
  // A higher note must become the list entry. ReplaceObject hands back the old top, which is
  // released into the new note's chain with its own chord notes still attached.
  if (t->m_nScale < nStep) {
    // The new note becomes the chord's top and takes t's place in the list.
    CMusicDataObject* raw = n.get();
    std::unique_ptr<CMusicDataObject> old = finger.ReplaceObject(nIndex, std::move(n));
    raw->m_pChord = old.release();
    return 0;
  }
  CMusicDataObject* cur = t;
  int k = 1;
  // Stops at the last note not below the new step. For 34, 32, 30 and a new 31 it stops at 32 with
  // k = 2, the new note's index.
  while (cur->m_pChord && cur->m_pChord->m_nScale >= nStep) {
    cur = cur->m_pChord;
    ++k;
  }
  // Since the walk also passes equal steps, this one test catches a duplicate anywhere in the
  // chord; the unique_ptr then frees the unused note.
  if (cur->m_nScale == nStep) return -1;
  n->m_pChord = cur->m_pChord;
  cur->m_pChord = n.release();
  return k;
}

namespace {

// The caller owns the result and must link it into a chain or wrap it.
CMusicDataObject* NewChordNote(uint8_t nKind, uint8_t nStep, uint8_t nLength, int32_t bDot) {
  auto* n = new CMusicDataObject;
  n->m_nKind = nKind;
  n->m_nScale = nStep;
  n->m_nLength = nLength;
  n->m_bDot = bDot;
  return n;
}

}  // namespace

int MakeChord(COrviFinger& finger, int nCursor) {
  CMusicDataObject* o = nCursor >= 1 ? finger.GetObjectAt(nCursor) : nullptr;
  if (!o || o->m_nKind != kind::kNote) return -1;
  if (o->GetChordCount() >= CMusicDataObject::kMaxChainLength) return -1;
  CMusicDataObject* last = o;
  while (last->m_pChord) last = last->m_pChord;
  // The cast wraps the step: below 30 comes 28, below 1 comes 255.
  last->m_pChord = NewChordNote(kind::kNote, static_cast<uint8_t>(last->m_nScale - 2), last->m_nLength, 0);
  return o->GetChordCount() - 1;
}

int NextChordNote(COrviFinger& finger, int nCursor, uint8_t nRenfu, uint8_t nChord, bool& bAdded) {
  bAdded = false;
  CMusicDataObject* o = nCursor >= 1 ? finger.GetObjectAt(nCursor) : nullptr;
  if (!o || o->m_nKind != kind::kNote) return -1;
  CMusicDataObject* n = o->GetRenfuObject(nRenfu);
  if (!n) return -1;
  // An index past the end counts as the lowest note too, so the result is taken from the chain
  // length. In a three-note chord, index 2 adds a note and returns 3.
  if (nChord + 1 >= n->GetChordCount()) {
    if (n->GetChordCount() >= CMusicDataObject::kMaxChainLength) return -1;
    CMusicDataObject* l = n->GetChordObject(static_cast<uint8_t>(n->GetChordCount() - 1));
    CMusicDataObject* added = NewChordNote(l->m_nKind, static_cast<uint8_t>(l->m_nScale - 2), l->m_nLength, 0);
    added->m_pChord = l->m_pChord;
    l->m_pChord = added;
    bAdded = true;
    return n->GetChordCount() - 1;
  }
  return nChord + 1;
}

int PreviousChordNote(COrviFinger& finger, int nCursor, uint8_t nRenfu, uint8_t nChord, bool& bAdded) {
  bAdded = false;
  CMusicDataObject* o = nCursor >= 1 ? finger.GetObjectAt(nCursor) : nullptr;
  if (!o || o->m_nKind != kind::kNote) return -1;
  CMusicDataObject* n = o->GetRenfuObject(nRenfu);
  if (!n) return -1;
  // Moving up inside the chord changes only the index. On the top note the index stays 0, while
  // the existing notes each shift down by one.
  if (nChord > 0) return nChord - 1;
  if (n->GetChordCount() >= CMusicDataObject::kMaxChainLength) return -1;
  // The new top note takes the list node; the old top hangs below it.
  auto top = std::unique_ptr<CMusicDataObject>(
      NewChordNote(n->m_nKind, static_cast<uint8_t>(n->m_nScale + 2), n->m_nLength, n->m_bDot));
  CMusicDataObject* raw = top.get();
  std::unique_ptr<CMusicDataObject> old = finger.ReplaceObject(nCursor, std::move(top));
  raw->m_pChord = old.release();
  bAdded = true;
  return 0;
}

int DeleteChordNote(COrviFinger& finger, int nCursor, uint8_t nChord) {
  CMusicDataObject* o = nCursor >= 1 ? finger.GetObjectAt(nCursor) : nullptr;
  if (!o) return -1;
  if (nChord > 0) {
    CMusicDataObject* before = o->GetChordObject(static_cast<uint8_t>(nChord - 1));
    CMusicDataObject* gone = before ? before->m_pChord : nullptr;
    if (!gone) return -1;
    before->m_pChord = gone->m_pChord;
    // Detached first, so that deleting this note cannot reach the notes below it, which now hang
    // from its predecessor.
    gone->m_pChord = nullptr;
    delete gone;
    return nChord - 1;
  }
  if (o->m_pChord && o->HasChains()) {
    // The next chord note becomes the list entry; the old top goes alone.
    std::unique_ptr<CMusicDataObject> next(o->m_pChord);
    // Cleared before the swap because the successor now belongs to the list; the old top returned
    // by ReplaceObject is destroyed at once.
    o->m_pChord = nullptr;
    finger.ReplaceObject(nCursor, std::move(next));
    return 0;
  }
  // Reached for an entry of whatever kind, bars and rests included.
  finger.DeleteObject(nCursor);
  return 0;
}

std::string StatusText(char cMember, int nFinger, const COrviFinger& finger, int nCursor, uint8_t nRenfu,
                       uint8_t nChord) {
  std::string body;
  const CMusicDataObject* o = nCursor >= 1 ? finger.GetObjectAt(nCursor) : nullptr;
  if (o) {
    switch (o->m_nKind) {
      case kind::kBar:
        body = "小節区切り";
        break;
      case kind::kRest:
        body = "休符";
        break;
      case kind::kNote:
      case kind::kRenfu: {
        const CMusicDataObject* n = GetCurrentNote(finger, nCursor, nRenfu, nChord);
        if (!n) break;
        if (n->m_nKind == kind::kNote) {
          static const char* const kLengths[] = {"音長なし", "全", "２分", "４分", "８分", "16分", "32分"};
          if (n->m_nLength < 7) body = kLengths[n->m_nLength];
          body += "音符 ";
        } else {
          body = o->GetRenfuCount() == 3 ? "３連符 " : "５連符 ";
        }
        // Shifts the step so that ド falls on multiples of seven. Step 30 gives 29 % 7 = 1, レ, in
        // clef 0, and 24 % 7 = 3, ファ, otherwise.
        const int v = static_cast<int>(n->m_nScale) - (finger.GetAttrValue(attr::finger::kClef) == 0 ? 1 : 6);
        const int r = v % 7;  // truncating: negative for negative v
        static const char* const kNames[] = {"[ド]", "[レ]", "[ミ]", "[ファ]", "[ソ]", "[ラ]", "[シ]"};
        // A negative remainder would index before the table, so such low steps show no name.
        if (r >= 0) body += kNames[r];
        break;
      }
      default:
        break;
    }
  }
  char head[64];
  // The UTF-8 text takes at most 44 bytes with a 32-bit finger number, so it fits the buffer.
  std::snprintf(head, sizeof head, "メンバー %c フィンガー %d  ", cMember, nFinger);
  return head + body;
}

}  // namespace edit
