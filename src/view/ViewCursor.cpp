// The score view's cursor: its bounds, the caret, the status line, finger
// switching, placement from a point and keeping the cursor in the window.
#include <QFocusEvent>

#include <algorithm>
#include <limits>
#include <QGuiApplication>
#include <QPainter>
#include <QStyleHints>

#include "model/OrviDTMDoc.h"
#include "platform/Message.h"
#include "render/ScoreLayout.h"
#include "view/EditRules.h"
#include "view/OrviDTMView.h"
#include "view/ViewHost.h"

namespace {

// Whether moving the cursor between these two objects changes the picture:
// the end position and the chord-note mark are drawn into the back buffer.
bool CursorMoveNeedsRedraw(const CMusicDataObject* from, const CMusicDataObject* to) {
  if (!from || !to) return true;
  return from->GetChordCount() > 1 || to->GetChordCount() > 1;
}

// A 64-bit document coordinate brought into the range of a window coordinate
// (only far-off points are clamped; they lie outside the window either way).
int ToWindowX(int64_t x) { return static_cast<int>(std::clamp<int64_t>(x, -(int64_t{1} << 30), int64_t{1} << 30)); }

}  // namespace

bool COrviDTMView::SetCursorIndex(int nIndex) {
  if (!m_pFinger) return false;
  if (nIndex == -1) nIndex = m_nCursorIndex;
  if (nIndex <= 0) {
    partiva::ShowMessage("内部エラー : [ SetCursorIndex ] Indexが最低値を下回りました");
    return false;
  }
  if (nIndex > m_pFinger->GetCount()) {
    partiva::ShowMessage("内部エラー : [ SetCursorIndex ] Indexが最高値を上回りました");
    return false;
  }
  if (nIndex != m_nCursorIndex) {
    m_nChordIndex = 0;
    m_nRenfuIndex = 0;
    const CMusicDataObject* from = m_pFinger->GetObjectAt(m_nCursorIndex);
    const CMusicDataObject* to = m_pFinger->GetObjectAt(nIndex);
    if (CursorMoveNeedsRedraw(from, to)) {
      m_nCursorIndex = nIndex;
      RedrawScore();
    }
  }
  m_nCursorIndex = nIndex;

  const int64_t x = GetCursorX(*m_pFinger, nIndex, m_nRenfuIndex);
  MoveCaret(QPoint(ToWindowX(x - int64_t{10} * GetHScrollPos() - 2), 100 * m_nFinger - GetVScrollPos() + 90));
  UpdateStatusText();
  return true;
}

CMusicDataObject* COrviDTMView::GetCurrentNote() const {
  if (!m_pFinger) return nullptr;
  return edit::GetCurrentNote(*m_pFinger, m_nCursorIndex, m_nRenfuIndex, m_nChordIndex);
}

void COrviDTMView::UpdateStatusText() {
  if (!m_pFinger) return;
  const std::string text = edit::StatusText(COrviDTMDoc::GetMemberLetter(m_nMember), m_nFinger, *m_pFinger,
                                            m_nCursorIndex, m_nRenfuIndex, m_nChordIndex);
  partiva::SetCursorStatusText(QString::fromStdString(text));
}

void COrviDTMView::SwitchFinger(int nFinger) {
  if (nFinger < 0 || nFinger >= COrviMember::kFingerCount || !m_pDocument) return;
  m_nFinger = static_cast<uint8_t>(nFinger);
  m_nCursorIndex = 1;
  m_nChordIndex = 0;
  m_nRenfuIndex = 0;
  m_pFinger = m_pDocument->GetMusicData(m_nMember, nFinger);
}

COrviDTMView::DocPoint COrviDTMView::ToDocument(const QPoint& windowPoint) const {
  return {windowPoint.x() + int64_t{10} * GetHScrollPos(), windowPoint.y() + GetVScrollPos()};
}

void COrviDTMView::PlaceCursorAtPoint(const DocPoint& docPoint) {
  if (!m_pDocument) return;
  ScorePosition pos;
  pos.member = m_pDocument->GetMember(m_nMember);
  pos.x = docPoint.x;
  pos.y = docPoint.y;
  HitTestPosition(pos);
  int index = pos.index <= 0 ? 1 : pos.index;
  if (pos.row != m_nFinger && pos.row >= 0 && pos.row < COrviMember::kFingerCount) {
    SwitchFinger(pos.row);
  } else if (pos.row != m_nFinger) {
    // No row under the point: the cursor stays in its finger, at its start.
    index = 1;
  }
  // The hit index belongs to the row hit; in the current finger it is
  // always within 1..count.
  if (index > m_pFinger->GetCount()) index = m_pFinger->GetCount();
  SetCursorIndex(index);
}

void COrviDTMView::EnsureCursorVisible() {
  if (!m_pFinger) return;
  ScorePosition pos;
  pos.finger = m_pFinger;
  pos.row = m_nFinger;
  pos.index = m_nCursorIndex;
  GetObjectPosition(pos);
  const int64_t x = pos.x;
  const int r = viewport()->width();
  const int64_t h = GetHScrollPos();
  // Scroll positions reach as far as the scroll bar does (the whole int
  // range), further than a window coordinate may.
  const auto scrollPos = [](int64_t p) {
    return static_cast<int>(std::clamp<int64_t>(p, 0, std::numeric_limits<int>::max()));
  };
  if (x - 10 * h < 300)
    SetHScrollPos(scrollPos((x - 300) / 10 - 3));
  else if (x - 10 * h > r)
    SetHScrollPos(scrollPos((x - r) / 10 + 3));
}

// ------------------------------------------------------------------ caret

void COrviDTMView::MoveCaret(const QPoint& windowPoint) {
  if (windowPoint == m_caretPos) return;
  const QRect old(m_caretPos, QSize(kCaretWidth, kCaretHeight));
  m_caretPos = windowPoint;
  if (m_bHasCaret) {
    // Restart the blink so the caret is seen at once where it went.
    m_bCaretBlinkOn = true;
    viewport()->update(old);
    viewport()->update(QRect(m_caretPos, QSize(kCaretWidth, kCaretHeight)));
  }
}

void COrviDTMView::ShowCaret(bool bShow) {
  m_bCaretShown = bShow;
  m_bCaretBlinkOn = true;
  viewport()->update(QRect(m_caretPos, QSize(kCaretWidth, kCaretHeight)));
}

void COrviDTMView::DrawCaret(QPainter& painter, const QRect& clipBox) {
  if (!IsCaretVisible()) return;
  const QRect caret(m_caretPos, QSize(kCaretWidth, kCaretHeight));
  if (!caret.intersects(clipBox)) return;
  // Inverted, like a system caret, so it shows on black and white alike.
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_Difference);
  painter.fillRect(caret, Qt::white);
  painter.restore();
}

void COrviDTMView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  m_bHasCaret = true;
  m_bCaretBlinkOn = true;
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  if (!m_caretTimer.isActive() && flash > 0) {
    m_caretTimer.disconnect(this);
    connect(&m_caretTimer, &QTimer::timeout, this, [this] {
      m_bCaretBlinkOn = !m_bCaretBlinkOn;
      viewport()->update(QRect(m_caretPos, QSize(kCaretWidth, kCaretHeight)));
    });
    m_caretTimer.start(flash / 2);
  }
  SetCursorIndex(-1);
  viewport()->update(QRect(m_caretPos, QSize(kCaretWidth, kCaretHeight)));
}

void COrviDTMView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  m_bHasCaret = false;
  m_caretTimer.stop();
  viewport()->update(QRect(m_caretPos, QSize(kCaretWidth, kCaretHeight)));
}
