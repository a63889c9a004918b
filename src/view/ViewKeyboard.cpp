// The score view's navigation and editing keys: arrows, Backspace, Delete,
// Home, End, Page Up and Page Down.
#include <QKeyEvent>

#include <algorithm>

#include "model/OrviDTMDoc.h"
#include "platform/Message.h"
#include "view/EditRules.h"
#include "view/OrviDTMView.h"
#include "view/ViewHost.h"

namespace {
const QString kCannotMove = QStringLiteral("エラー : これ以上カーソルを移動できません");
const QString kNoNoteHere = QStringLiteral("エラー : ここには音符はありません");
const QString kNothingToDelete = QStringLiteral("エラー : ここには音符／休符はありません、削除できません");
}  // namespace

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

// Cursor positions run from 1 to count: index 0 is the sentinel, and count is the place after the
// last object, where new ones are appended. With objects at 1 to 3, count is 4, so Right still
// moves from 3 to 4 and is refused at 4. SetCursorIndex(-1) keeps the index and refreshes the
// cursor.
void COrviDTMView::OnKeyDown(int nKey) {
  if (!m_pFinger) return;
  const int count = m_pFinger->GetCount();
  switch (nKey) {
    case Qt::Key_Left: {
      m_SelectPos_Start = m_SelectPos_End = 0;
      if (!m_bCaretShown) ShowCaret(true);
      const CMusicDataObject* o = m_pFinger->GetObjectAt(m_nCursorIndex);
      // A tuplet group takes a single cursor index, so Left first walks back through its notes, 2,
      // 1, 0 in a triplet, and only then leaves for the object before it.
      if (o && o->m_nKind == kind::kRenfu && m_nRenfuIndex > 0) {
        --m_nRenfuIndex;
        m_nChordIndex = 0;
        SetCursorIndex(-1);
        return;
      }
      if (m_nCursorIndex <= 1) {
        partiva::ShowStatusError(kCannotMove);
        return;
      }
      --m_nCursorIndex;
      // Both inner indexes counted within the object just left, so they must not carry over to the
      // new one.
      m_nChordIndex = 0;
      m_nRenfuIndex = 0;
      const CMusicDataObject* now = m_pFinger->GetObjectAt(m_nCursorIndex);
      // Entering a tuplet group from the right lands on its last note.
      if (now && now->m_nKind == kind::kRenfu) m_nRenfuIndex = static_cast<uint8_t>(now->GetRenfuCount() - 1);
      EnsureCursorVisible();
      RedrawScore();
      SetCursorIndex(-1);
      return;
    }
    case Qt::Key_Right: {
      m_SelectPos_Start = m_SelectPos_End = 0;
      if (!m_bCaretShown) ShowCaret(true);
      const CMusicDataObject* o = m_pFinger->GetObjectAt(m_nCursorIndex);
      // In a triplet this holds for indexes 0 and 1; at 2, 2 + 1 < 3 fails and the cursor goes on
      // to the next object.
      if (o && o->m_nKind == kind::kRenfu && m_nRenfuIndex + 1 < o->GetRenfuCount()) {
        ++m_nRenfuIndex;
        m_nChordIndex = 0;
        SetCursorIndex(-1);
        return;
      }
      if (m_nCursorIndex >= count) {
        partiva::ShowStatusError(kCannotMove);
        return;
      }
      ++m_nCursorIndex;
      m_nChordIndex = 0;
      m_nRenfuIndex = 0;
      EnsureCursorVisible();
      RedrawScore();
      SetCursorIndex(-1);
      return;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
      // The step must be open before StepPitch changes the note in place; it covers just the
      // object at the cursor.
      CScoreStep step = ObjectStep(m_nCursorIndex, 1);
      switch (edit::StepPitch(*m_pFinger, m_nCursorIndex, m_nRenfuIndex, m_nChordIndex, nKey == Qt::Key_Up)) {
        case edit::PitchResult::kNoNote:
          partiva::ShowStatusError(kNoNoteHere);
          return;
        case edit::PitchResult::kMissingRenfu:
          partiva::ShowMessage("内部エラー : 連符オブジェクト取得失敗");
          return;
        case edit::PitchResult::kMissingChordNote:
          partiva::ShowMessage("内部エラー : [ OnKeyDown ] 和音オブジェクトの取得に失敗しました");
          return;
        case edit::PitchResult::kBadChordIndex:
          partiva::ShowMessage("内部エラー : [ OnKeyDown ] ChordIndex の値が異常です");
          return;
        case edit::PitchResult::kMoved:
        // A blocked move gives no notice: it takes the same redraw as a successful one.
        case edit::PitchResult::kBlocked:
          break;
      }
      RedrawScore();
      SetCursorIndex(-1);
      return;
    }
    case Qt::Key_Backspace:
      // Only the sentinel lies before position 1, and it must not be deleted.
      if (m_nCursorIndex == 1) {
        partiva::ShowStatusError(kNothingToDelete);
        return;
      }
      {
        CScoreStep step = ObjectStep(m_nCursorIndex - 1, 1);
        m_pFinger->DeleteObject(m_nCursorIndex - 1);
        RedrawScore();
        // What followed the deleted object moves down one place, so the cursor goes down too and
        // stays on its object: at 5, object 4 goes and the old 5 becomes 4.
        SetCursorIndex(m_nCursorIndex - 1);
      }
      return;
    case Qt::Key_Delete: {
      CScoreStep step = ObjectStep(m_nCursorIndex, 1);
      m_pFinger->DeleteObject(m_nCursorIndex);
      RedrawScore();
      // The index stays, but another object now stands there, so the chord and tuplet places start
      // again at 0.
      m_nRenfuIndex = 0;
      m_nChordIndex = 0;
      SetCursorIndex(-1);
      return;
    }
    default:
      return;
  }
}

void COrviDTMView::OnCursorHome() {
  if (!m_pFinger) return;
  // The target is set first because EnsureCursorVisible works on the current cursor; the last call
  // then puts the caret right after any scrolling.
  SetCursorIndex(edit::HomeTarget(*m_pFinger, m_nCursorIndex));
  EnsureCursorVisible();
  RedrawScore();
  SetCursorIndex(-1);
}

void COrviDTMView::OnCursorEnd() {
  if (!m_pFinger) return;
  SetCursorIndex(edit::EndTarget(*m_pFinger, m_nCursorIndex));
  EnsureCursorVisible();
  RedrawScore();
  SetCursorIndex(-1);
}

void COrviDTMView::MoveToFinger(int n) {
  // Page Up in the first finger and Page Down in the last aim at that same
  // finger, so the cursor stays in it near its place.
  n = std::clamp(n, 0, COrviMember::kFingerCount - 1);
  const QPoint caret = m_caretPos;
  SetVScrollPos(100 * n);
  // The caret's x is in window pixels, so the sideways scroll is added at 10 pixels a unit: x 300
  // at scroll 20 is document x 500. The y lies inside row n, 450 for finger 3.
  PlaceCursorAtPoint({caret.x() + int64_t{10} * GetHScrollPos(), 100 * n + 150});
  m_SelectPos_Start = m_SelectPos_End = 0;
  if (!m_bCaretShown) ShowCaret(true);
  Invalidate();
}
