// The score view's navigation and editing keys: arrows, Backspace, Delete,
// Home and End go to the editor; Page Up and Page Down move by the caret.
#include <QKeyEvent>

#include <algorithm>

#include "model/OrviDTMDoc.h"
#include "view/OrviDTMView.h"

// Accepting a key here keeps it from the scroll area's own handling, which would scroll the
// picture. Home, End and the page keys are not among these cases; they reach the view through the
// commands that MapEditCommands maps.
void COrviDTMView::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Shift+Up, Shift+Down and Shift+Delete belong to the chord commands; as
  // accelerators they never reach the plain key handling, even while those
  // commands are disabled.
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Backspace:
      OnKeyDown(key);
      event->accept();
      return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Delete:
      if (!shift) OnKeyDown(key);
      event->accept();
      return;
    default:
      QAbstractScrollArea::keyPressEvent(event);
  }
}

void COrviDTMView::OnKeyDown(int nKey) {
  switch (nKey) {
    case Qt::Key_Left:
      m_Editor.CursorLeft();
      return;
    case Qt::Key_Right:
      m_Editor.CursorRight();
      return;
    case Qt::Key_Up:
    case Qt::Key_Down:
      m_Editor.StepPitch(nKey == Qt::Key_Up);
      return;
    case Qt::Key_Backspace:
      m_Editor.Backspace();
      return;
    case Qt::Key_Delete:
      m_Editor.DeleteAtCursor();
      return;
    default:
      return;
  }
}

void COrviDTMView::OnCursorHome() { m_Editor.CursorHome(); }

void COrviDTMView::OnCursorEnd() { m_Editor.CursorEnd(); }

void COrviDTMView::MoveToFinger(int n) {
  // Page Up in the first finger and Page Down in the last aim at that same
  // finger, so the cursor stays in it near its place.
  n = std::clamp(n, 0, COrviMember::kFingerCount - 1);
  const QPoint caret = m_caretPos;
  SetVScrollPos(100 * n);
  PlaceCursorAtPoint({caret.x() + int64_t{10} * GetHScrollPos(), 100 * n + 150});
  m_Editor.ClearSelection();
  Invalidate();
}
