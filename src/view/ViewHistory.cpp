// Undo and redo in the score view: the document's history swaps the score
// back or forward, and the view puts the shown member, finger and cursor
// where they were for that step.
#include <algorithm>

#include "CommandIds.h"
#include "model/OrviDTMDoc.h"
#include "view/OrviDTMView.h"

namespace {
namespace cmd = partiva::cmd;
}  // namespace

void COrviDTMView::MapHistoryCommands() {
  MapCommand(cmd::kEditUndo, [this](unsigned) { OnEditUndo(); },
             [this](unsigned, partiva::CommandState& s) { s.enabled = m_pDocument && m_pDocument->CanUndo(); });
  MapCommand(cmd::kEditRedo, [this](unsigned) { OnEditRedo(); },
             [this](unsigned, partiva::CommandState& s) { s.enabled = m_pDocument && m_pDocument->CanRedo(); });
}

CEditCursor COrviDTMView::GetEditCursor() const {
  CEditCursor c;
  c.nMember = m_nMember;
  c.nFinger = m_nFinger;
  c.nIndex = static_cast<int32_t>(m_nCursorIndex);
  c.nChord = m_nChordIndex;
  c.nRenfu = m_nRenfuIndex;
  return c;
}

void COrviDTMView::OnEditUndo() {
  CEditCursor cursor;
  if (m_pDocument && m_pDocument->Undo(&cursor)) RestoreEditCursor(cursor);
}

void COrviDTMView::OnEditRedo() {
  CEditCursor cursor;
  if (m_pDocument && m_pDocument->Redo(&cursor)) RestoreEditCursor(cursor);
}

void COrviDTMView::RestoreEditCursor(const CEditCursor& c) {
  if (!m_pDocument) return;
  if (c.nMember != m_nMember && c.nMember >= 0 && c.nMember < COrviDTMDoc::kMemberCount) {
    m_nMember = static_cast<uint8_t>(c.nMember);
    m_Renderer.SetMember(m_pDocument->GetMember(c.nMember), c.nMember);
  }
  SwitchFinger(std::clamp(c.nFinger, 0, COrviMember::kFingerCount - 1));
  if (!m_pFinger) return;
  const int32_t index = std::clamp<int32_t>(c.nIndex, 1, m_pFinger->GetCount());
  m_nCursorIndex = static_cast<decltype(m_nCursorIndex)>(index);
  // The tuplet and chord notes as they were: the score is as it was then.
  m_nRenfuIndex = static_cast<uint8_t>(std::clamp(c.nRenfu, 0, 255));
  m_nChordIndex = static_cast<uint8_t>(std::clamp(c.nChord, 0, 255));
  m_SelectPos_Start = m_SelectPos_End = 0;
  if (!m_bCaretShown) ShowCaret(true);

  UpdateScrollRange();
  // The finger's row into the window, then the cursor sideways.
  const int top = 100 * m_nFinger + 70;
  const int bottom = 100 * m_nFinger + 163;
  if (top < GetVScrollPos() || bottom > GetVScrollPos() + GetVScrollPage()) SetVScrollPos(100 * m_nFinger);
  EnsureCursorVisible();
  RedrawScore();
  SetCursorIndex(-1);
}
