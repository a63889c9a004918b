#pragma once
// One open score: the document attributes and sixteen members of ten fingers
// each, the defaults of a new score, and the ".ptv" file.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "model/Arena.h"
#include "model/EditHistory.h"
#include "model/MusicAttribute.h"
#include "model/OrviFinger.h"
#include "platform/DocumentBase.h"

class COrviDTMDoc : public partiva::DocumentBase {
  // Declared first, so it goes last: everything below may hold its slots.
  // Objects, attributes and texts the score is read into and every change
  // step makes come from here; see model/Arena.h.
  std::unique_ptr<partiva::Arena> m_pArena = std::make_unique<partiva::Arena>();

 public:
  static constexpr int kMemberCount = 16;

  COrviDTMDoc();
  // Closing a score releases its arena's blocks at once rather than freeing
  // each object.
  ~COrviDTMDoc() override;

  // The arena this score's objects come from (current while it is read and
  // during every change step, undo and redo).
  partiva::Arena& GetArena() { return *m_pArena; }
  // Closing a large score hands its objects to a thread that releases them;
  // this waits until every score closed so far is released.
  static void WaitForClosedScores();

  // The finger, or none after an internal-error message for a bad index.
  COrviFinger* GetMusicData(int32_t nMember, int32_t nFinger);
  COrviMember* GetMember(int nMember);
  // 0-14 -> 'A'..'O', 15 -> 'Z', anything else -> 0.
  static char GetMemberLetter(int nMember);

  // Texts are Shift-JIS bytes.
  std::string GetScoreTitle() const;
  int SetScoreTitle(const std::string& title);
  std::string GetHeaderString(uint8_t nID) const;
  int SetHeaderString(uint8_t nID, const std::string& text);

  bool OnNewDocument() override;
  bool OnOpenDocument(const std::string& path) override;
  void Serialize(partiva::Archive& ar) override;
  void DeleteContents() override;

  // Told of every finger the moment its last object has been read, on the
  // reading thread. The finger, its member's attributes and the document's
  // are complete then, and the rest of the read touches none of them, so the
  // observer may have other threads read them meanwhile. A read that fails
  // after that calls ReadFailed before anything read is freed; the observer
  // must let go of the score before it returns.
  // The observer also has each finger's objects read into an arena of its
  // own (to let them go finger by finger once it is done with them); they
  // must be gone from the finger before that arena is.
  class ReadObserver {
   public:
    virtual ~ReadObserver() = default;
    virtual void FingerRead(int nMember, int nFinger) = 0;
    virtual void ReadFailed() noexcept = 0;
    // Asked for (on the reading thread) before the objects of a finger that
    // has any are read.
    virtual partiva::Arena& ArenaForFinger(int nMember, int nFinger) = 0;
  };
  // Until it is set back to null; for the next OnOpenDocument.
  void SetReadObserver(ReadObserver* pObserver) { m_pReadObserver = pObserver; }

  // Makes the score's classes known to archive readers (done by Serialize).
  static void RegisterArchiveClasses();

  // ---- changes and their undo history. Every change to the score is made
  // between a Begin...Step and CommitStep (CScoreStep does both); the step
  // records what it covers before the change, and the commit marks the
  // document modified. Begins may nest: a record covers what changes until
  // the next Begin or the commit, and the outermost commit makes one step.
  //   objects nFirst .. nFirst + nCount - 1 of finger (nMember, nFinger) may
  //   change, be removed or get objects inserted among or before them;
  bool BeginObjectStep(int nMember, int nFinger, int32_t nFirst, int32_t nCount);
  //   an attribute list (score, member or finger) may change.
  bool BeginAttributeStep(EditLevel level, int nMember = 0, int nFinger = 0);
  // True when a step was added: it changed something, or `bKeepUnchanged`.
  bool CommitStep(bool bKeepUnchanged = false);
  // Puts back what changed since the matching Begin and records nothing.
  void CancelStep();
  bool CanUndo() const { return m_History.CanUndo(); }
  bool CanRedo() const { return m_History.CanRedo(); }
  // Undo gives the cursor from before the step, Redo the one from after it.
  bool Undo(CEditCursor* pCursor = nullptr);
  bool Redo(CEditCursor* pCursor = nullptr);
  // Where the cursor is now, asked for at each step's start and end (the
  // view that shows the score sets it).
  void SetCursorSource(std::function<CEditCursor()> source) { m_CursorSource = std::move(source); }
  // GetChangeCount (the document base's) grows by one with every change, undo
  // and redo: a cheap "changed since".
  CEditHistory& GetHistory() { return m_History; }

  // Clearing the mark makes the score now the saved one; setting it without
  // a step is a change the history does not hold (undo then never reaches
  // the saved state again).
  void SetModifiedFlag(bool bModified = true) override;

  CAttributeList m_AttrList;
  COrviMember m_Members[kMemberCount];
  int32_t m_bLoadOK = 1;

 private:
  void Store(partiva::Archive& ar);
  void Load(partiva::Archive& ar);
  CEditCursor CurrentCursor() const;
  void ShowHistoryState();
  // The arena is current from the outermost Begin to its Commit or Cancel.
  void EnterStepArena();
  void LeaveStepArena();
  void ArenaScopeRestore();

  CEditHistory m_History;
  std::function<CEditCursor()> m_CursorSource;
  bool m_bInStepArena = false;
  partiva::Arena* m_pOuterArena = nullptr;  // current before the step
  ReadObserver* m_pReadObserver = nullptr;
};
