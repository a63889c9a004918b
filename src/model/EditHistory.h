#pragma once
// The undo history of one score. Every change to the score is made inside a
// step that the document opens and closes; a step holds the smallest records
// that undo it: for a finger, the objects of the range that changed as they
// were before (the live range keeps what it holds now), for an attribute
// list, the list as it was. Undoing or redoing a step swaps each record with
// the live score, so a record always holds the "other" side and both
// directions cost only the size of the change.
//
// The history keeps its memory under a cap by dropping its oldest steps, and
// knows which step the saved file corresponds to, so the document's modified
// mark can follow undo and redo.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class CAttributeList;
class CMusicDataObject;
class COrviDTMDoc;

// Where the view's cursor stands: shown member, finger, list position, chord
// note and tuplet note. Each step keeps the cursor from before and after it.
struct CEditCursor {
  int32_t nMember = 0;
  int32_t nFinger = 0;
  int32_t nIndex = 1;
  int32_t nChord = 0;
  int32_t nRenfu = 0;

  bool operator==(const CEditCursor&) const = default;
};

// What a record covers.
enum class EditLevel : uint8_t {
  kObjects,      // a range of a finger's object list (objects with their chains and attributes)
  kScoreAttrs,   // the document's attribute list
  kMemberAttrs,  // a member's attribute list
  kFingerAttrs,  // a finger's attribute list
};

class CEditHistory {
 public:
  static constexpr size_t kDefaultMemoryCap = size_t{64} << 20;

  CEditHistory();
  ~CEditHistory();
  CEditHistory(const CEditHistory&) = delete;
  CEditHistory& operator=(const CEditHistory&) = delete;

  // ---- recording (the document calls these; see COrviDTMDoc)
  // Opens a step, or adds a record to the step already open. `nFirst` and
  // `nCount` name the objects that the change may alter, insert before or
  // remove (clamped to 1..end of the finger); inserted objects are counted
  // by the change of the finger's length. False (nothing recorded) for a bad
  // member or finger.
  bool BeginObjects(COrviDTMDoc& doc, int nMember, int nFinger, int32_t nFirst, int32_t nCount,
                    const CEditCursor& cursor);
  bool BeginAttributes(COrviDTMDoc& doc, EditLevel level, int nMember, int nFinger, const CEditCursor& cursor);
  // Closes the innermost Begin. The outermost close makes the step: records
  // that changed nothing are dropped, and a step without records is none,
  // unless `bKeepUnchanged` (a dialog's OK is a step even when it changed
  // nothing). True when a step was added.
  bool Commit(COrviDTMDoc& doc, const CEditCursor& cursor, bool bKeepUnchanged = false);
  // Closes the innermost Begin, putting back whatever changed since it.
  void Cancel(COrviDTMDoc& doc);
  bool IsOpen() const { return !m_OpenMarks.empty(); }

  // ---- moving through the history
  bool CanUndo() const { return m_nPosition > 0 && !IsOpen(); }
  bool CanRedo() const { return m_nPosition < m_Steps.size() && !IsOpen(); }
  // Undoes the last step; `cursor` receives the cursor from before it.
  bool Undo(COrviDTMDoc& doc, CEditCursor* cursor);
  // Redoes the next step; `cursor` receives the cursor from after it.
  bool Redo(COrviDTMDoc& doc, CEditCursor* cursor);

  // Forgets every step (a score opened or started anew).
  void Clear();
  // The score now is the saved one / was changed outside the history (the
  // saved state can then no longer be reached by undo or redo).
  void MarkSaved();
  void MarkUnrecordedChange();
  // Whether the score differs from the saved one, as far as the history knows.
  bool IsAwayFromSaved() const;

  size_t GetStepCount() const { return m_Steps.size(); }
  size_t GetPosition() const { return m_nPosition; }
  // Estimated bytes held by the steps and their records.
  size_t GetMemoryUsage() const { return m_nBytes; }
  size_t GetMemoryCap() const { return m_nCap; }
  // Sets the cap and drops the oldest steps beyond it (the newest step stays).
  void SetMemoryCap(size_t nBytes);

 private:
  struct Record {
    EditLevel level = EditLevel::kObjects;
    uint8_t member = 0;
    uint8_t finger = 0;
    int32_t first = 0;  // kObjects: the live range is first .. first + count - 1
    int32_t count = 0;
    std::vector<std::unique_ptr<CMusicDataObject>> objects;  // kObjects: the other side
    std::unique_ptr<CAttributeList> attrs;                   // lists: the other side
    size_t bytes = 0;
  };
  struct Step {
    CEditCursor before;
    CEditCursor after;
    std::vector<Record> records;
    size_t bytes = 0;
  };

  void OpenStep(const CEditCursor& cursor);
  // Fixes the live range of the open step's last object record.
  void FinishLastRecord(COrviDTMDoc& doc);
  static bool Unchanged(COrviDTMDoc& doc, const Record& r);
  // Swaps the record with the live score.
  static void Swap(COrviDTMDoc& doc, Record& r);
  // Swap, keeping the byte counts of the record, its step and the history.
  void SwapCounted(COrviDTMDoc& doc, Step& step, Record& r);
  static size_t RecordBytes(const Record& r);
  void TrimToCap();
  void DropRedo();

  std::deque<Step> m_Steps;
  size_t m_nPosition = 0;  // steps applied
  // Position of the saved score; kNoSaved when no step leads back to it.
  static constexpr size_t kNoSaved = static_cast<size_t>(-1);
  size_t m_nSaved = 0;
  size_t m_nBytes = 0;
  size_t m_nCap = kDefaultMemoryCap;

  // The step being recorded, and where each open Begin's records start.
  Step m_Open;
  std::vector<size_t> m_OpenMarks;
  int32_t m_nOpenFingerCount = 0;  // length of the last object record's finger when it began
};

// Opens a step on construction and commits it when it goes out of scope, so a
// change is recorded however its code returns. Cancel() puts the change back
// instead.
class CScoreStep {
 public:
  CScoreStep(COrviDTMDoc& doc, int nMember, int nFinger, int32_t nFirst, int32_t nCount);
  CScoreStep(COrviDTMDoc& doc, EditLevel level, int nMember = 0, int nFinger = 0);
  ~CScoreStep();
  CScoreStep(const CScoreStep&) = delete;
  CScoreStep& operator=(const CScoreStep&) = delete;

  bool IsOpen() const { return m_bOpen; }
  // The step is kept even when it changes nothing.
  void KeepUnchanged() { m_bKeepUnchanged = true; }
  void Commit();
  void Cancel();

 private:
  COrviDTMDoc& m_Doc;
  bool m_bOpen;
  bool m_bKeepUnchanged = false;
};
