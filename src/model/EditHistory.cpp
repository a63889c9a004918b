/*
 * Keeps undo and redo by storing the other side of a change and swapping it with the live score. A
 * Begin call copies what is about to change, the caller edits the score, and the matching Commit
 * or Cancel closes it. Begins may nest: their records gather in one open step, which joins the
 * history at the outermost Commit. The position splits the step list into applied steps below it
 * and steps to redo from it on. Undo, redo, the saved mark and trimming all depend on that split.
 */
#include "model/EditHistory.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "model/OrviDTMDoc.h"

namespace {

bool ValidMember(int m) { return m >= 0 && m < COrviDTMDoc::kMemberCount; }
bool ValidFinger(int f) { return f >= 0 && f < COrviMember::kFingerCount; }

// Walks chord and tuplet links with its own stack, so a long chain does not deepen the call stack.
// The root must not be null.
size_t ObjectBytes(const CMusicDataObject* root) {
  size_t n = 0;
  std::vector<const CMusicDataObject*> pending{root};
  while (!pending.empty()) {
    const CMusicDataObject* o = pending.back();
    pending.pop_back();
    n += sizeof(CMusicDataObject) + o->m_AttrList.MemoryBytes();
    if (o->m_pChord) pending.push_back(o->m_pChord);
    if (o->m_pRenfu) pending.push_back(o->m_pRenfu);
  }
  return n;
}

// Does not check the indexes. An object record would land in the default case and get the
// document's list, so callers sort out kObjects first.
CAttributeList& ListOf(COrviDTMDoc& doc, EditLevel level, int m, int f) {
  switch (level) {
    case EditLevel::kMemberAttrs:
      return doc.m_Members[m].m_AttrList;
    case EditLevel::kFingerAttrs:
      return doc.m_Members[m].m_Fingers[f].m_AttrList;
    default:
      return doc.m_AttrList;
  }
}

COrviFinger& FingerOf(COrviDTMDoc& doc, int m, int f) { return doc.m_Members[m].m_Fingers[f]; }

}  // namespace

CEditHistory::CEditHistory() = default;
CEditHistory::~CEditHistory() = default;

// ---------------------------------------------------------------- recording

void CEditHistory::OpenStep(const CEditCursor& cursor) {
  m_Open = Step();
  m_Open.before = cursor;
  m_nOpenFingerCount = -1;
}

// Derives the live range from the finger's change in length. A record of 2 objects begun at length
// 10 that finds length 13 now covers 2 + 3 = 5. This must happen before another record is added,
// because later length changes are credited to the newest one. Resetting the start length to -1
// keeps the difference from being added twice.
void CEditHistory::FinishLastRecord(COrviDTMDoc& doc) {
  if (m_nOpenFingerCount < 0 || m_Open.records.empty()) return;
  Record& r = m_Open.records.back();
  if (r.level == EditLevel::kObjects) {
    const int32_t now = FingerOf(doc, r.member, r.finger).GetCount();
    r.count = std::max<int32_t>(0, r.count + (now - m_nOpenFingerCount));
  }
  m_nOpenFingerCount = -1;
}

bool CEditHistory::BeginObjects(COrviDTMDoc& doc, int nMember, int nFinger, int32_t nFirst, int32_t nCount,
                                const CEditCursor& cursor) {
  if (!ValidMember(nMember) || !ValidFinger(nFinger)) return false;
  if (IsOpen())
    FinishLastRecord(doc);
  else
    OpenStep(cursor);
  // Taken before the record is added, so the mark is the index of this Begin's own record and
  // Cancel knows where to stop.
  m_OpenMarks.push_back(m_Open.records.size());
  const COrviFinger& finger = FingerOf(doc, nMember, nFinger);
  const int32_t n = finger.GetCount();
  Record r;
  r.level = EditLevel::kObjects;
  r.member = static_cast<uint8_t>(nMember);
  r.finger = static_cast<uint8_t>(nFinger);
  // Position 0 is never recorded, and the end is a valid place for an append. With 10 entries,
  // first 8 and count 5 become 8 and 2, while first 10 gives count 0. The finger must hold at
  // least one entry, or the clamp bounds would cross.
  r.first = std::clamp<int32_t>(nFirst, 1, n);
  r.count = std::clamp<int32_t>(nCount, 0, n - r.first);
  r.objects.reserve(static_cast<size_t>(r.count));
  for (int32_t i = r.first; i < r.first + r.count; ++i)
    r.objects.emplace_back(finger.m_ObjList[static_cast<size_t>(i)]->Clone());
  m_Open.records.push_back(std::move(r));
  m_nOpenFingerCount = n;
  return true;
}

bool CEditHistory::BeginAttributes(COrviDTMDoc& doc, EditLevel level, int nMember, int nFinger,
                                   const CEditCursor& cursor) {
  switch (level) {
    case EditLevel::kScoreAttrs:
      nMember = nFinger = 0;
      break;
    case EditLevel::kMemberAttrs:
      if (!ValidMember(nMember)) return false;
      nFinger = 0;
      break;
    case EditLevel::kFingerAttrs:
      if (!ValidMember(nMember) || !ValidFinger(nFinger)) return false;
      break;
    default:
      return false;
  }
  if (IsOpen())
    FinishLastRecord(doc);
  else
    OpenStep(cursor);
  m_OpenMarks.push_back(m_Open.records.size());
  Record r;
  r.level = level;
  r.member = static_cast<uint8_t>(nMember);
  r.finger = static_cast<uint8_t>(nFinger);
  r.attrs = std::make_unique<CAttributeList>();
  r.attrs->AppendCopiesOf(ListOf(doc, level, nMember, nFinger));
  m_Open.records.push_back(std::move(r));
  return true;
}

// Compares contents, so a change that was reversed by hand counts as none. An object record needs
// its final count first, hence the FinishLastRecord call before this is used.
bool CEditHistory::Unchanged(COrviDTMDoc& doc, const Record& r) {
  if (r.level != EditLevel::kObjects) return ListOf(doc, r.level, r.member, r.finger).SameAs(*r.attrs);
  if (static_cast<size_t>(r.count) != r.objects.size()) return false;
  const COrviFinger& finger = FingerOf(doc, r.member, r.finger);
  if (r.first + r.count > finger.GetCount()) return false;
  for (int32_t i = 0; i < r.count; ++i)
    if (!finger.m_ObjList[static_cast<size_t>(r.first + i)]->SameAs(*r.objects[static_cast<size_t>(i)]))
      return false;
  return true;
}

size_t CEditHistory::RecordBytes(const Record& r) {
  size_t n = r.objects.capacity() * sizeof(r.objects[0]);
  for (const auto& o : r.objects) n += ObjectBytes(o.get());
  if (r.attrs) n += sizeof(CAttributeList) + r.attrs->MemoryBytes();
  return n;
}

bool CEditHistory::Commit(COrviDTMDoc& doc, const CEditCursor& cursor, bool bKeepUnchanged) {
  if (!IsOpen()) return false;
  FinishLastRecord(doc);
  m_OpenMarks.pop_back();
  // An inner close leaves its records in the open step for the outer one to commit or cancel.
  if (IsOpen()) return false;

  Step step = std::move(m_Open);
  m_Open = Step();
  step.after = cursor;
  if (!bKeepUnchanged) {
    std::erase_if(step.records, [&doc](const Record& r) { return Unchanged(doc, r); });
    // Returns before DropRedo, so an edit without effect leaves the steps to redo in place.
    if (step.records.empty()) return false;
  }
  step.records.shrink_to_fit();
  step.bytes = sizeof(Step) + step.records.capacity() * sizeof(Record);
  for (Record& r : step.records) {
    r.bytes = RecordBytes(r);
    step.bytes += r.bytes;
  }
  DropRedo();
  m_nBytes += step.bytes;
  m_Steps.push_back(std::move(step));
  ++m_nPosition;
  TrimToCap();
  return true;
}

void CEditHistory::Cancel(COrviDTMDoc& doc) {
  if (!IsOpen()) return;
  FinishLastRecord(doc);
  const size_t mark = m_OpenMarks.back();
  m_OpenMarks.pop_back();
  // What did not change stays as it is (the very same objects).
  for (size_t i = m_Open.records.size(); i > mark; --i)
    if (!Unchanged(doc, m_Open.records[i - 1])) Swap(doc, m_Open.records[i - 1]);
  m_Open.records.erase(m_Open.records.begin() + static_cast<std::ptrdiff_t>(mark), m_Open.records.end());
  if (!IsOpen()) m_Open = Step();
}

// ------------------------------------------------------------ undo and redo

void CEditHistory::Swap(COrviDTMDoc& doc, Record& r) {
  if (r.level != EditLevel::kObjects) {
    ListOf(doc, r.level, r.member, r.finger).Swap(*r.attrs);
    return;
  }
  auto& list = FingerOf(doc, r.member, r.finger).m_ObjList;
  const size_t first = std::min(static_cast<size_t>(r.first), list.size());
  const size_t end = std::min(first + static_cast<size_t>(r.count), list.size());
  const auto at = list.begin() + static_cast<std::ptrdiff_t>(first);
  // Equal lengths trade pointers in place, so the rest of the list does not move.
  if (end - first == r.objects.size()) {
    std::swap_ranges(at, at + static_cast<std::ptrdiff_t>(end - first), r.objects.begin());
    return;
  }
  // With 5 live objects and 2 recorded, the 5 move out, the 2 go in, and the record then holds 5
  // with a live count of 2. The next swap reverses exactly that. The count is read from the record
  // before the old live objects replace its contents.
  std::vector<std::unique_ptr<CMusicDataObject>> live(std::make_move_iterator(at),
                                                      std::make_move_iterator(list.begin() + static_cast<std::ptrdiff_t>(end)));
  list.erase(at, list.begin() + static_cast<std::ptrdiff_t>(end));
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(first), std::make_move_iterator(r.objects.begin()),
              std::make_move_iterator(r.objects.end()));
  r.count = static_cast<int32_t>(r.objects.size());
  r.objects = std::move(live);
}

// The two sides can differ in size, so a record going from 300 to 500 bytes adds 200 to its step
// and to the total. The cap is not applied here, as trimming could remove the step being swapped.
void CEditHistory::SwapCounted(COrviDTMDoc& doc, Step& step, Record& r) {
  Swap(doc, r);
  const size_t bytes = RecordBytes(r);
  step.bytes = step.bytes - r.bytes + bytes;
  m_nBytes = m_nBytes - r.bytes + bytes;
  r.bytes = bytes;
}

bool CEditHistory::Undo(COrviDTMDoc& doc, CEditCursor* cursor) {
  if (!CanUndo()) return false;
  Step& step = m_Steps[m_nPosition - 1];
  for (size_t i = step.records.size(); i > 0; --i) SwapCounted(doc, step, step.records[i - 1]);
  --m_nPosition;
  if (cursor) *cursor = step.before;
  return true;
}

bool CEditHistory::Redo(COrviDTMDoc& doc, CEditCursor* cursor) {
  if (!CanRedo()) return false;
  Step& step = m_Steps[m_nPosition];
  // Forward order, the reverse of Undo, so positions match the score as it was when each record
  // was made.
  for (Record& r : step.records) SwapCounted(doc, step, r);
  ++m_nPosition;
  if (cursor) *cursor = step.after;
  return true;
}

// ---------------------------------------------------------- saved state, cap

void CEditHistory::Clear() {
  m_Steps.clear();
  m_nPosition = 0;
  m_nSaved = 0;
  m_nBytes = 0;
  m_Open = Step();
  m_OpenMarks.clear();
  m_nOpenFingerCount = -1;
}

void CEditHistory::MarkSaved() { m_nSaved = m_nPosition; }
void CEditHistory::MarkUnrecordedChange() { m_nSaved = kNoSaved; }
bool CEditHistory::IsAwayFromSaved() const { return m_nSaved != m_nPosition; }

void CEditHistory::DropRedo() {
  while (m_Steps.size() > m_nPosition) {
    m_nBytes -= m_Steps.back().bytes;
    m_Steps.pop_back();
  }
  // Saved at 5, undone to 3 and then edited, the score can no longer get back to the saved state.
  if (m_nSaved != kNoSaved && m_nSaved > m_nPosition) m_nSaved = kNoSaved;
}

void CEditHistory::TrimToCap() {
  // Stops at position 0, because the oldest step is then still to be redone and later ones build
  // on it.
  while (m_nBytes > m_nCap && m_nPosition > 0 && m_Steps.size() > 1) {
    m_nBytes -= m_Steps.front().bytes;
    m_Steps.pop_front();
    --m_nPosition;
    // Positions shift down by one with the dropped step. A saved position of 2 becomes 1, while 0
    // lay before that step and is lost.
    if (m_nSaved != kNoSaved) m_nSaved = m_nSaved == 0 ? kNoSaved : m_nSaved - 1;
  }
}

void CEditHistory::SetMemoryCap(size_t nBytes) {
  m_nCap = nBytes;
  TrimToCap();
}

// ---------------------------------------------------------------- CScoreStep

CScoreStep::CScoreStep(COrviDTMDoc& doc, int nMember, int nFinger, int32_t nFirst, int32_t nCount)
    : m_Doc(doc), m_bOpen(doc.BeginObjectStep(nMember, nFinger, nFirst, nCount)) {}

CScoreStep::CScoreStep(COrviDTMDoc& doc, EditLevel level, int nMember, int nFinger)
    : m_Doc(doc), m_bOpen(doc.BeginAttributeStep(level, nMember, nFinger)) {}

CScoreStep::~CScoreStep() { Commit(); }

void CScoreStep::Commit() {
  // False when the document refused the step or it is already closed. Without this check the
  // destructor could close an enclosing step after an explicit Commit or Cancel.
  if (!m_bOpen) return;
  m_bOpen = false;
  m_Doc.CommitStep(m_bKeepUnchanged);
}

void CScoreStep::Cancel() {
  if (!m_bOpen) return;
  m_bOpen = false;
  m_Doc.CancelStep();
}
