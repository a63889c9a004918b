#include "view/OrviDTMView.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

#include "model/OrviDTMDoc.h"
#include "render/ScoreLayout.h"

COrviDTMView::COrviDTMView(COrviDTMDoc* pDoc, partiva::Services& services, QWidget* parent)
    : QAbstractScrollArea(parent), m_pDocument(pDoc), m_Services(services), m_Editor(pDoc, services.ForEditor()) {
  m_Editor.SetListener(this);
  setFocusPolicy(Qt::StrongFocus);
  setFrameShape(QFrame::NoFrame);
  // The picture covers every pixel it paints: no background erase.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent, true);
  viewport()->setAutoFillBackground(false);
  horizontalScrollBar()->setSingleStep(1);
  verticalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setRange(0, 0);
  verticalScrollBar()->setRange(0, 0);
  connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
          [this](int action) { OnScrollAction(false, action); });
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
          [this](int action) { OnScrollAction(true, action); });
  // The wheel scrolls the score sideways wherever it is turned over the view,
  // its scroll bars included.
  horizontalScrollBar()->installEventFilter(this);
  verticalScrollBar()->installEventFilter(this);
  MapEditCommands();
  MapZoomCommands();
  viewport()->setMouseTracking(true);
  // A scroll moves the caret with the picture; a vertical one also keeps
  // the cursor in the window.
  connect(this, &COrviDTMView::Scrolled, this, [this](bool bVertical) {
    SetCursorIndex(-1);
    if (bVertical) {
      // Keeping the cursor in the window may scroll sideways: the caret
      // then goes with the picture.
      const int h = GetHScrollPos();
      EnsureCursorVisible();
      if (GetHScrollPos() != h) SetCursorIndex(-1);
    }
  });
}

COrviDTMView::~COrviDTMView() { m_Editor.SetListener(nullptr); }

bool COrviDTMView::OnCommand(unsigned nID) { return CommandTarget::OnCommand(nID) || m_Editor.OnCommand(nID); }

bool COrviDTMView::OnUpdateCommand(unsigned nID, partiva::CommandState& state) {
  return CommandTarget::OnUpdateCommand(nID, state) || m_Editor.OnUpdateCommand(nID, state);
}

bool COrviDTMView::HandlesCommand(unsigned nID) const {
  return CommandTarget::HandlesCommand(nID) || m_Editor.HandlesCommand(nID);
}

void COrviDTMView::OnInitialUpdate() {
  // Back buffer, white until the first picture.
  m_pBackBuffer = std::make_unique<partiva::Surface>(kBackBufferWidth, kBackBufferHeight, partiva::colors::kWhite);

  // View state of a freshly shown score: member A, finger 0, cursor 1.
  m_Editor.Start();
  m_nMouseTool = 0;
  m_bCaretShown = true;
  m_nHoverClefRow = -1;

  m_Renderer.Create(m_pBackBuffer.get(), m_pDocument, &m_Editor);
  m_Renderer.SetOptions(&m_Services.viewSettings);
  m_Renderer.SetMember(m_pDocument ? m_pDocument->GetMember(0) : nullptr, 0);
  // A new window starts at the zoom last chosen.
  m_nZoom = std::clamp(m_Services.viewSettings.nZoomPercent, kMinZoom, kMaxZoom);
  if (!FitBackBuffer()) m_Renderer.Redraw();

  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_nVScrollMax = kVerticalRangeMax;
  UpdatePageSizes();
  UpdateScrollRange();
  SetCursorIndex(-1);
  UpdatePointer();
  Invalidate();
}

// ---------------------------------------------------------------- painting

void COrviDTMView::paintEvent(QPaintEvent* event) {
  // A window moved to a screen of another density gets a back buffer for it.
  if (m_pBackBuffer && std::max(1.0, viewport()->devicePixelRatioF()) != m_dDeviceRatio) {
    FitBackBuffer();
    SetCursorIndex(-1);
  }
  QPainter painter(viewport());
  OnDraw(painter, event->rect());
  DrawCaret(painter, event->rect());
}

void COrviDTMView::OnDraw(QPainter& painter, const QRect& clipBox) {
  const int h = GetHScrollPos();
  const int v = GetVScrollPos();
  if (m_pBackBuffer && h != m_Renderer.m_nHorzPos) {
    m_Renderer.m_nHorzPos = h;
    m_Renderer.Redraw();
  }
  if (clipBox.isEmpty()) return;

  painter.setCompositionMode(QPainter::CompositionMode_Source);
  if (m_pBackBuffer && (m_pBackBuffer->IsScaled() || m_dDeviceRatio != 1)) {
    // The back buffer's device pixels go one to one onto the screen's: the
    // image is given the screen's pixel ratio and placed at whole device
    // pixels; the rest of the window is white.
    QImage image = m_pBackBuffer->Image();
    image.setDevicePixelRatio(m_dDeviceRatio);
    const double top = -m_pBackBuffer->ToDevice(v) / m_dDeviceRatio;
    const QRectF bufferRect(0, top, image.width() / m_dDeviceRatio, image.height() / m_dDeviceRatio);
    const QRegion shown = QRegion(clipBox).intersected(bufferRect.toAlignedRect());
    for (const QRect& r : QRegion(clipBox).subtracted(shown)) painter.fillRect(r, Qt::white);
    painter.save();
    painter.setClipRect(clipBox);
    painter.drawImage(QPointF(0, top), image);
    painter.restore();
  } else {
    // Window point (x, y) shows back-buffer point (x, y + v); whatever lies
    // outside the back buffer is white.
    const QRect bufferRect(0, -v, kBackBufferWidth, kBackBufferHeight);
    const QRect shown = m_pBackBuffer ? clipBox.intersected(bufferRect) : QRect();
    if (shown != clipBox) {
      const QRegion blank = QRegion(clipBox).subtracted(QRegion(shown));
      for (const QRect& r : blank) painter.fillRect(r, Qt::white);
    }
    if (!shown.isEmpty())
      painter.drawImage(shown.topLeft(), m_pBackBuffer->Image(), shown.translated(0, v));
  }

  // Selection: objects a .. b-1 of the current finger, inverted on the
  // window only, never left of the fixed header at x = 300.
  if (m_SelectPos_Start != 0 && m_SelectPos_End != 0 && m_SelectPos_Start != m_SelectPos_End && m_pFinger) {
    const int a = std::min(m_SelectPos_Start, m_SelectPos_End);
    const int b = std::max(m_SelectPos_Start, m_SelectPos_End);
    ScorePosition pos;
    pos.finger = m_pFinger;
    pos.row = m_nFinger;
    pos.index = a;
    GetObjectPosition(pos);
    int64_t left = pos.x;
    pos.index = b - 1;
    GetObjectPosition(pos);
    int64_t right = pos.x + 10;
    int top = 100 * m_nFinger + 70;
    int bottom = 100 * m_nFinger + 163;
    left -= int64_t{10} * h;
    right = std::min<int64_t>(right - int64_t{10} * h, int64_t{1} << 30);
    top -= v;
    bottom -= v;
    left = std::max<int64_t>(left, layout::kHeadBarLine);
    if (right > left) {
      painter.setCompositionMode(QPainter::CompositionMode_Difference);
      painter.fillRect(ToWidget(left, top, right, bottom), Qt::white);
      painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
  }
  DrawPlayMarks(painter);
}

void COrviDTMView::Invalidate() { viewport()->update(); }

void COrviDTMView::RedrawScore() {
  m_Renderer.Redraw();
  Invalidate();
}

// --------------------------------------------------------------- scrolling

int COrviDTMView::GetHScrollPos() const { return horizontalScrollBar()->value(); }
int COrviDTMView::GetVScrollPos() const { return verticalScrollBar()->value(); }

int COrviDTMView::GetHScrollLimit() const { return std::max(0, m_nHScrollMax - std::max(m_nHScrollPage - 1, 0)); }
int COrviDTMView::GetVScrollLimit() const { return std::max(0, m_nVScrollMax - std::max(m_nVScrollPage - 1, 0)); }

void COrviDTMView::SetHScrollPos(int nPos) { horizontalScrollBar()->setValue(std::clamp(nPos, 0, GetHScrollLimit())); }
void COrviDTMView::SetVScrollPos(int nPos) { verticalScrollBar()->setValue(std::clamp(nPos, 0, GetVScrollLimit())); }

void COrviDTMView::ApplyScrollLimits() {
  QScrollBar* hbar = horizontalScrollBar();
  hbar->setPageStep(std::max(1, m_nHScrollPage));
  hbar->setRange(0, GetHScrollLimit());
  QScrollBar* vbar = verticalScrollBar();
  vbar->setPageStep(std::max(1, m_nVScrollPage));
  vbar->setRange(0, GetVScrollLimit());
}

void COrviDTMView::UpdateScrollRange() {
  COrviMember* member = m_pDocument ? m_pDocument->GetMember(m_nMember) : nullptr;
  m_nHScrollMax = member ? GetHorizontalScrollRange(*member) : 30;
  ApplyScrollLimits();
  Invalidate();
}

void COrviDTMView::UpdatePageSizes() {
  // A window narrower than the fixed header still gets a page of 0 (not a
  // negative one), so the whole score stays reachable.
  m_nHScrollPage = std::max(0, GetViewWidth() / 10 - 35);
  m_nVScrollPage = std::max(0, GetViewHeight());
  ApplyScrollLimits();
}

void COrviDTMView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdatePageSizes();
  // Away from 100 % the picture is as wide as the window shows.
  if (m_nZoom != 100) FitBackBuffer();
}

void COrviDTMView::scrollContentsBy(int, int) {
  // A horizontal move is noticed by the next paint, which re-renders; a
  // vertical one only changes what is copied.
  Invalidate();
}

void COrviDTMView::OnScrollAction(bool bVertical, int nAction) {
  QScrollBar* bar = bVertical ? verticalScrollBar() : horizontalScrollBar();
  int code;
  switch (nAction) {
    case QAbstractSlider::SliderSingleStepSub:
      code = kLineUp;
      break;
    case QAbstractSlider::SliderSingleStepAdd:
      code = kLineDown;
      break;
    case QAbstractSlider::SliderPageStepSub:
      code = kPageUp;
      break;
    case QAbstractSlider::SliderPageStepAdd:
      code = kPageDown;
      break;
    case QAbstractSlider::SliderToMinimum:
      code = kTop;
      break;
    case QAbstractSlider::SliderToMaximum:
      code = kBottom;
      break;
    case QAbstractSlider::SliderMove:
      code = kThumbTrack;
      break;
    default:
      return;
  }
  // The bar has already moved its slider for the action; the handler decides
  // the position, and the bar then takes it as its value.
  const int thumb = bar->sliderPosition();
  if (bVertical)
    OnVScroll(code, thumb);
  else
    OnHScroll(code, thumb);
  bar->setSliderPosition(bar->value());
}

namespace {

// New position for a scroll code; page steps leave the position alone.
int ScrolledPosition(int nCode, int nPos, int p, int limit) {
  switch (nCode) {
    case COrviDTMView::kLineUp:
      return p > 0 ? p - 1 : p;
    case COrviDTMView::kLineDown:
      return p < limit ? p + 1 : p;
    case COrviDTMView::kThumbPosition:
    case COrviDTMView::kThumbTrack:
      return nPos;
    case COrviDTMView::kTop:
      return 0;
    case COrviDTMView::kBottom:
      return limit;
    default:
      return p;
  }
}

}  // namespace

void COrviDTMView::OnHScroll(int nCode, int nPos) {
  SetHScrollPos(ScrolledPosition(nCode, nPos, GetHScrollPos(), GetHScrollLimit()));
  Invalidate();
  emit Scrolled(false);
}

void COrviDTMView::OnVScroll(int nCode, int nPos) {
  SetVScrollPos(ScrolledPosition(nCode, nPos, GetVScrollPos(), GetVScrollLimit()));
  Invalidate();
  emit Scrolled(true);
}

void COrviDTMView::OnMouseWheel(int nDelta) {
  const int speed = std::clamp(m_Services.viewSettings.nWheelSpeed, partiva::ViewSettings::kMinWheelSpeed,
                               partiva::ViewSettings::kMaxWheelSpeed);
  SetHScrollPos(GetHScrollPos() + (nDelta / 60) * speed);
  Invalidate();
  emit Scrolled(false);
}

void COrviDTMView::wheelEvent(QWheelEvent* event) {
  const QPoint d = event->angleDelta();
  if (event->modifiers() & Qt::ControlModifier) {
    // Ctrl and the wheel zoom: away from the user larger, one step a notch.
    if (d.y() > 0)
      ZoomIn();
    else if (d.y() < 0)
      ZoomOut();
    event->accept();
    return;
  }
  // Turning the wheel away from the user scrolls towards the end; a sideways
  // wheel or swipe to the left scrolls towards the start.
  const int delta = d.y() != 0 ? d.y() : -d.x();
  if (delta != 0) OnMouseWheel(delta);
  event->accept();
}

bool COrviDTMView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel && (watched == horizontalScrollBar() || watched == verticalScrollBar())) {
    wheelEvent(static_cast<QWheelEvent*>(event));
    return true;
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}
