// The score view's side of the cursor: placement from a point, keeping the
// cursor in the window, the caret, and what the view does when its editor
// tells it what changed.
#include <QFocusEvent>

#include <algorithm>
#include <limits>
#include <QGuiApplication>
#include <QPainter>
#include <QStyleHints>

#include "model/OrviDTMDoc.h"
#include "render/ScoreLayout.h"
#include "view/OrviDTMView.h"

namespace {

// A 64-bit document coordinate brought into the range of a window coordinate
// (only far-off points are clamped; they lie outside the window either way).
int ToWindowX(int64_t x) { return static_cast<int>(std::clamp<int64_t>(x, -(int64_t{1} << 30), int64_t{1} << 30)); }

}  // namespace

bool COrviDTMView::SetCursorIndex(int nIndex) { return m_Editor.SetCursorIndex(nIndex); }

CMusicDataObject* COrviDTMView::GetCurrentNote() const { return m_Editor.GetCurrentNote(); }

void COrviDTMView::UpdateStatusText() { m_Editor.UpdateStatusText(); }

void COrviDTMView::SwitchFinger(int nFinger) { m_Editor.SwitchFinger(nFinger); }

COrviDTMView::DocPoint COrviDTMView::ToDocument(const QPoint& windowPoint) const {
  return {windowPoint.x() + int64_t{10} * GetHScrollPos(), windowPoint.y() + GetVScrollPos()};
}

ScorePosition COrviDTMView::HitTest(const DocPoint& docPoint) const {
  ScorePosition pos;
  pos.member = m_pDocument ? m_pDocument->GetMember(m_nMember) : nullptr;
  pos.x = docPoint.x;
  pos.y = docPoint.y;
  HitTestPosition(pos);
  return pos;
}

void COrviDTMView::PlaceCursorAtPoint(const DocPoint& docPoint) {
  if (!m_pDocument) return;
  const ScorePosition pos = HitTest(docPoint);
  m_Editor.PlaceCursor(pos.row, pos.index);
}

void COrviDTMView::EnsureCursorVisible() {
  if (!m_pFinger) return;
  ScorePosition pos;
  pos.finger = m_pFinger;
  pos.row = m_nFinger;
  pos.index = m_nCursorIndex;
  GetObjectPosition(pos);
  const int64_t x = pos.x;
  const int r = GetViewWidth();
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

// ------------------------------------------------- what the editor changed

void COrviDTMView::OnEditorChange(const partiva::EditorChange& c) {
  if (c.bMemberShown && m_pDocument) m_Renderer.SetMember(m_pDocument->GetMember(m_nMember), m_nMember);
  if (c.bMemberShown || c.bLengths) UpdateScrollRange();
  if (c.bScrollToStart) SetHScrollPos(0);
  if (c.bRevealRow) {
    // The finger's row into the window, then the cursor sideways.
    const int top = 100 * m_nFinger + 70;
    const int bottom = 100 * m_nFinger + 163;
    if (top < GetVScrollPos() || bottom > GetVScrollPos() + GetVScrollPage()) SetVScrollPos(100 * m_nFinger);
  }
  if (c.bRevealCursor) EnsureCursorVisible();
  if (c.bSelectionDragged && m_bCaretShown) ShowCaret(false);
  if (c.bSelectionCleared && !m_bCaretShown) ShowCaret(true);
  if (c.bSelection) Invalidate();
  // The picture holds the whole member: any change of it, or of the
  // cursor's chord mark, draws it again.
  if (c.bRedraw) RedrawScore();
  if (c.bCursorPlaced) PlaceCaret();
}

void COrviDTMView::PlaceCaret() {
  if (!m_pFinger) return;
  const int64_t x = GetCursorX(*m_pFinger, m_nCursorIndex, m_nRenfuIndex);
  MoveCaret(QPoint(ToWindowX(x - int64_t{10} * GetHScrollPos() - 2), 100 * m_nFinger - GetVScrollPos() + 90));
}

// ------------------------------------------------------------------ caret

void COrviDTMView::MoveCaret(const QPoint& windowPoint) {
  if (windowPoint == m_caretPos) return;
  const QRect old(m_caretPos, QSize(kCaretWidth, kCaretHeight));
  m_caretPos = windowPoint;
  if (m_bHasCaret) {
    // Restart the blink so the caret is seen at once where it went.
    m_bCaretBlinkOn = true;
    if (m_nZoom == 100 && m_dDeviceRatio == 1) {
      viewport()->update(old);
      viewport()->update(QRect(m_caretPos, QSize(kCaretWidth, kCaretHeight)));
    } else {
      UpdateCaretArea(old.topLeft());
      UpdateCaretArea(m_caretPos);
    }
  }
}

void COrviDTMView::ShowCaret(bool bShow) {
  m_bCaretShown = bShow;
  m_bCaretBlinkOn = true;
  UpdateCaretArea(m_caretPos);
}

void COrviDTMView::DrawCaret(QPainter& painter, const QRect& clipBox) {
  if (!IsCaretVisible()) return;
  const QRectF caret = ToWidget(m_caretPos.x(), m_caretPos.y(), int64_t{m_caretPos.x()} + kCaretWidth,
                                m_caretPos.y() + kCaretHeight);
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
      UpdateCaretArea(m_caretPos);
    });
    m_caretTimer.start(flash / 2);
  }
  SetCursorIndex(-1);
  UpdateCaretArea(m_caretPos);
  ShowZoomText();
}

void COrviDTMView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  m_bHasCaret = false;
  m_caretTimer.stop();
  UpdateCaretArea(m_caretPos);
}
