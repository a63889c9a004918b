// Selecting a range of the current finger by dragging, and the Edit
// commands on it: Copy, Cut, Paste and Delete through the program's one copy
// buffer.
#include <algorithm>

#include "CommandIds.h"
#include "model/OrviDTMDoc.h"
#include "platform/Message.h"
#include "render/ScoreLayout.h"
#include "view/OrviDTMView.h"
#include "view/ViewHost.h"

namespace {
namespace cmd = partiva::cmd;
}  // namespace

void COrviDTMView::MapSelectionCommands() {
  auto haveSelection = [this](unsigned, partiva::CommandState& s) {
    s.enabled = m_SelectPos_Start != 0 || m_SelectPos_End != 0;
  };
  MapCommand(cmd::kEditCopy, [this](unsigned) { OnEditCopy(); }, haveSelection);
  MapCommand(cmd::kEditCut, [this](unsigned) { OnEditCut(); }, haveSelection);
  MapCommand(cmd::kEditPaste, [this](unsigned) { OnEditPaste(); });
  MapCommand(cmd::kEditClear, [this](unsigned) { OnEditClear(); });
}

void COrviDTMView::OnSelectionDrag(const QPoint& windowPoint) {
  if (!m_pDocument) return;
  ScorePosition pos;
  pos.member = m_pDocument->GetMember(m_nMember);
  const DocPoint doc = ToDocument(windowPoint);
  pos.x = doc.x;
  pos.y = doc.y;
  HitTestPosition(pos);
  m_SelectPos_Start = m_nCursorIndex;
  m_SelectPos_End = std::max(pos.index, 1);
  Invalidate();
  if (m_bCaretShown) ShowCaret(false);
}

void COrviDTMView::OnLButtonUp() {
  if (m_SelectPos_Start > m_SelectPos_End) {
    std::swap(m_SelectPos_Start, m_SelectPos_End);
  } else if (m_SelectPos_Start == m_SelectPos_End) {
    m_SelectPos_Start = m_SelectPos_End = 0;
    if (!m_bCaretShown) ShowCaret(true);
  }
  Invalidate();
}

void COrviDTMView::OnEditCopy() {
  if (!m_pFinger) return;
  if (m_SelectPos_End - 1 < m_SelectPos_Start) {
    partiva::ShowMessage(
        "内部エラー : [ COrviDTMView::OnEditCopy ] m_SelectPos_Start > m_SelectPos_End です。処理できませんでした。");
    return;
  }
  auto& buffer = partiva::GetCopyBuffer();
  // The copy buffer outlives every score: its copies are the shared arena's.
  partiva::ArenaScope scope(partiva::Arena::Shared());
  buffer.clear();
  for (int i = m_SelectPos_Start; i < m_SelectPos_End && i < m_pFinger->GetCount(); ++i) {
    if (i < 1) continue;  // the sentinel is never copied
    auto copy = std::make_unique<CMusicDataObject>();
    copy->CopyFrom(*m_pFinger->GetObjectAt(i));
    buffer.push_back(std::move(copy));
  }
}

void COrviDTMView::OnEditCut() {
  OnEditCopy();
  OnEditClear();
}

void COrviDTMView::OnEditPaste() {
  if (!m_pFinger) return;
  CScoreStep step = ObjectStep(m_nCursorIndex, 0);
  const auto& buffer = partiva::GetCopyBuffer();
  // Each copy goes before the object at the cursor, so the block keeps its
  // order and ends just before that object.
  int at = m_nCursorIndex;
  for (const auto& o : buffer) {
    auto copy = std::make_unique<CMusicDataObject>();
    copy->CopyFrom(*o);
    m_pFinger->InsertExisting(at < m_pFinger->GetCount() ? at : -1, std::move(copy));
    ++at;
  }
  m_nCursorIndex = static_cast<int32_t>(m_nCursorIndex + buffer.size());
  ResetChordAndRenfuIndex();
  SetCursorIndex(-1);
  m_SelectPos_Start = m_SelectPos_End = 0;
  RedrawScore();
  if (!m_bCaretShown) ShowCaret(true);
  UpdateScrollRange();
}

void COrviDTMView::OnEditClear() {
  if (!m_pFinger) return;
  const int start = m_SelectPos_Start, end = m_SelectPos_End;
  const bool range = start != end || start != 0;
  CScoreStep step = range ? ObjectStep(start, end - start) : ObjectStep(m_nCursorIndex, 1);
  if (range) {
    const int before = m_pFinger->GetCount();
    if (m_pFinger->DeleteRangeObject(start, end - 1)) {
      // The cursor stays on the object it was on: after the block it moves
      // back with it; inside the block it goes to the object that followed.
      const int removed = before - m_pFinger->GetCount();
      int cursor = m_nCursorIndex;
      if (cursor >= end)
        cursor -= removed;
      else if (cursor >= start)
        cursor = start;
      m_nCursorIndex = std::clamp(cursor, 1, m_pFinger->GetCount());
    }
  } else {
    m_pFinger->DeleteObject(m_nCursorIndex);
  }
  m_SelectPos_Start = m_SelectPos_End = 0;
  m_nChordIndex = 0;
  m_nRenfuIndex = 0;
  RedrawScore();
  if (!m_bCaretShown) ShowCaret(true);
  UpdateScrollRange();
  SetCursorIndex(-1);
}
