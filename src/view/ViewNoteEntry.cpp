// The mouse tools with their pointers and what a click with each does (the
// editor enters, erases or toggles the clef at what lies under the pointer),
// the view's own command map, and the entry forwards.
#include <QGuiApplication>
#include <QMouseEvent>

#include <algorithm>

#include "CommandIds.h"
#include "model/OrviDTMDoc.h"
#include "render/ScoreLayout.h"
#include "view/OrviDTMView.h"
#include "view/ToolCursors.h"

namespace {

namespace cmd = partiva::cmd;

// Mouse tool codes.
constexpr uint8_t kToolSelect = 0;
constexpr uint8_t kToolEraser = 1;
constexpr uint8_t kToolFirstNote = 10;  // 10..15: whole .. 32nd note
constexpr uint8_t kToolFirstRest = 20;  // 20..25: whole .. 32nd rest
constexpr int kClefPointer = 271;

// One row serves both the command map and the pointer lookup. A tool with no row here gets pointer
// 0, which leaves the pointer as it was.
struct ToolEntry {
  unsigned command;
  uint8_t tool;
  int pointer;
};
constexpr ToolEntry kTools[] = {
    {cmd::kToolSelect, kToolSelect, 204},    {cmd::kToolEraser, kToolEraser, 229},
    {cmd::kToolNote1, 10, 239},              {cmd::kToolNote2, 11, 230},
    {cmd::kToolNote4, 12, 231},              {cmd::kToolNote8, 13, 232},
    {cmd::kToolNote16, 14, 233},             {cmd::kToolNote32, 15, 245},
    {cmd::kToolRest1, 20, 240},              {cmd::kToolRest2, 21, 244},
    {cmd::kToolRest4, 22, 241},              {cmd::kToolRest8, 23, 242},
    {cmd::kToolRest16, 24, 243},             {cmd::kToolRest32, 25, 246},
};

// Ctrl held right now: Ctrl+digit and the menu item chosen with Ctrl both
// enter a dotted note.
bool IsCtrlDown() { return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier; }

}  // namespace

void COrviDTMView::MapEditCommands() {
  for (const ToolEntry& t : kTools) {
    const uint8_t tool = t.tool;
    MapCommand(
        t.command, [this, tool](unsigned) { SetMouseTool(tool); },
        [this, tool](unsigned, partiva::CommandState& s) {
          s.checked = m_nMouseTool == tool;
          s.radio = true;
        });
  }
  MapCommand(cmd::kCursorPageUp, [this](unsigned) { MoveToFinger(m_nFinger - 1); });
  MapCommand(cmd::kCursorPageDown, [this](unsigned) { MoveToFinger(m_nFinger + 1); });
  for (int f = 0; f < COrviMember::kFingerCount; ++f) {
    MapCommand(
        cmd::kFinger0 + static_cast<unsigned>(f), [this, f](unsigned) { MoveToFinger(f); },
        [this, f](unsigned, partiva::CommandState& s) {
          s.checked = m_nFinger == f;
          s.radio = true;
        });
  }
}

bool COrviDTMView::IsDottedEntry() { return IsCtrlDown(); }

// ------------------------------------------------------------ keyboard entry

void COrviDTMView::InsertNoteAtCursor(uint8_t nLength) { m_Editor.InsertNoteAtCursor(nLength, IsCtrlDown()); }

void COrviDTMView::InsertRestAtCursor(uint8_t nLength) { m_Editor.InsertRestAtCursor(nLength, IsCtrlDown()); }

void COrviDTMView::InsertBarAtCursor() { m_Editor.InsertBarAtCursor(); }

void COrviDTMView::InsertRenfu(int nCount, uint8_t nLength) { m_Editor.InsertRenfu(nCount, nLength); }

// -------------------------------------------------------------- mouse tools

void COrviDTMView::SetMouseTool(uint8_t nTool) {
  m_nMouseTool = nTool;
  // A note or rest tool chosen sets the length a MIDI keyboard enters.
  if (nTool >= kToolFirstNote && nTool < kToolFirstNote + 6) m_Editor.SetEntryLength(static_cast<uint8_t>(nTool - kToolFirstNote + 1), false);
  if (nTool >= kToolFirstRest && nTool < kToolFirstRest + 6) m_Editor.SetEntryLength(static_cast<uint8_t>(nTool - kToolFirstRest + 1), false);
  UpdatePointer();
}

int COrviDTMView::GetPointerResource() const {
  // Over a clef the pointer shows the clef toggle, whatever tool is chosen.
  if (m_nHoverClefRow >= 0) return kClefPointer;
  for (const ToolEntry& t : kTools)
    if (t.tool == m_nMouseTool) return t.pointer;
  return 0;
}

void COrviDTMView::UpdatePointer() {
  const int id = GetPointerResource();
  if (id != 0) viewport()->setCursor(LoadToolCursor(id));
}

void COrviDTMView::OnMouseMove(const QPoint& windowPoint) {
  // The clef is drawn in the fixed header, which does not scroll sideways:
  // its area is tested in window x, and in document y.
  const int x = windowPoint.x();
  const int y = windowPoint.y() + GetVScrollPos();
  int row = -1;
  for (int i = 0; i < COrviMember::kFingerCount; ++i) {
    // The bounds are exclusive: for row 2, y runs from 291 to 346. Rows are 100 apart and the band
    // is 57 high, so no point matches two rows.
    if (x > 205 && x < 227 && y > 90 + 100 * i && y < 147 + 100 * i) {
      row = i;
      break;
    }
  }
  // The pointer is loaded again only on entering or leaving a clef, not on every move.
  if (row != m_nHoverClefRow) {
    m_nHoverClefRow = row;
    UpdatePointer();
  }
}

void COrviDTMView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = FromWidget(event->position());
  OnMouseMove(point);
  if ((event->buttons() & Qt::LeftButton) && m_nMouseTool == kToolSelect) OnSelectionDrag(point);
  QAbstractScrollArea::mouseMoveEvent(event);
}

void COrviDTMView::mouseReleaseEvent(QMouseEvent* event) {
  // Only the select tool drags a range, so only its release has one to settle.
  if (event->button() == Qt::LeftButton && m_nMouseTool == kToolSelect) OnLButtonUp();
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void COrviDTMView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    setFocus(Qt::MouseFocusReason);
    const bool rightOrCtrl = (event->buttons() & Qt::RightButton) || (event->modifiers() & Qt::ControlModifier);
    OnLButtonDown(FromWidget(event->position()), rightOrCtrl);
    event->accept();
    return;
  }
  QAbstractScrollArea::mousePressEvent(event);
}

void COrviDTMView::OnLButtonDown(const QPoint& windowPoint, bool bRightOrCtrl) {
  if (!m_pDocument || !m_pFinger) return;
  OnMouseMove(windowPoint);
  const DocPoint doc = ToDocument(windowPoint);

  if (m_nHoverClefRow >= 0) m_Editor.ToggleClef(m_nHoverClefRow);

  if (m_nMouseTool == kToolSelect) {
    PlaceCursorAtPoint(doc);
  } else if (m_nMouseTool == kToolEraser) {
    const ScorePosition pos = HitTest(doc);
    m_Editor.EraseAt(pos.row, pos.index);
  } else if (m_nMouseTool >= kToolFirstNote && m_nMouseTool < kToolFirstNote + 6) {
    InsertByMouse(bRightOrCtrl, doc, static_cast<uint8_t>(m_nMouseTool - 9), true);
  } else if (m_nMouseTool >= kToolFirstRest && m_nMouseTool < kToolFirstRest + 6) {
    InsertByMouse(bRightOrCtrl, doc, static_cast<uint8_t>(m_nMouseTool - 19), false);
  }

  m_Editor.ClearSelection();
  Invalidate();
}

void COrviDTMView::InsertByMouse(bool bDotted, const DocPoint& docPoint, uint8_t nLength, bool bNote) {
  // A note or rest goes before the object whose column is hit a little
  // left of the point.
  const ScorePosition pos = HitTest({docPoint.x - 5, docPoint.y});
  m_Editor.InsertAtHit(pos.row, pos.index, pos.step, pos.remainder, nLength, bDotted, bNote);
}

void COrviDTMView::ChangeMember(int nMember) { m_Editor.ChangeMember(nMember); }
