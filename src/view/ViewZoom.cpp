// The zoom of the score view: the steps, the back buffer made for the zoom
// and the screen's pixel density, and the conversions between the widget's
// pixels and the picture's.
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <string>

#include "CommandIds.h"
#include "render/ScoreLayout.h"
#include "view/OrviDTMView.h"

namespace {

constexpr int kZoomSteps[] = {25, 33, 50, 67, 75, 100, 125, 150, 200, 300, 400};

}  // namespace

int COrviDTMView::NextZoomStep(int nPercent, bool bLarger) {
  if (bLarger) {
    for (int z : kZoomSteps)
      if (z > nPercent) return z;
    return kMaxZoom;
  }
  for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
    if (*it < nPercent) return *it;
  return kMinZoom;
}

void COrviDTMView::MapZoomCommands() {
  MapCommand(partiva::cmd::kViewZoomIn, [this](unsigned) { ZoomIn(); },
             [this](unsigned, partiva::CommandState& s) { s.enabled = m_nZoom < kMaxZoom; });
  MapCommand(partiva::cmd::kViewZoomOut, [this](unsigned) { ZoomOut(); },
             [this](unsigned, partiva::CommandState& s) { s.enabled = m_nZoom > kMinZoom; });
  MapCommand(partiva::cmd::kViewZoom100, [this](unsigned) { SetZoom(100); },
             [this](unsigned, partiva::CommandState& s) { s.checked = m_nZoom == 100; });
}

void COrviDTMView::ZoomIn() { SetZoom(NextZoomStep(m_nZoom, true)); }
void COrviDTMView::ZoomOut() { SetZoom(NextZoomStep(m_nZoom, false)); }

void COrviDTMView::SetZoom(int nPercent) {
  nPercent = std::clamp(nPercent, kMinZoom, kMaxZoom);
  m_Services.viewSettings.nZoomPercent = nPercent;
  if (nPercent == m_nZoom) {
    ShowZoomText();
    return;
  }
  m_nZoom = nPercent;
  if (!m_prepareTimer.isSingleShot()) {
    m_prepareTimer.setSingleShot(true);
    connect(&m_prepareTimer, &QTimer::timeout, this, [this] {
      for (bool larger : {true, false}) {
        const int zoom = NextZoomStep(m_nZoom, larger);
        if (zoom != m_nZoom) m_Renderer.PrepareScale(zoom / 100.0 * m_dDeviceRatio, BackBufferWidth(zoom));
      }
    });
  }
  m_prepareTimer.start(150);
  // The scroll positions are the picture's and stay; the page sizes, the
  // picture and the caret's place on the widget follow the zoom.
  UpdatePageSizes();
  if (!FitBackBuffer()) RedrawScore();
  EnsureCursorVisible();
  SetCursorIndex(-1);
  ShowZoomText();
  Invalidate();
}

void COrviDTMView::ShowZoomText() { m_Services.ShowZoom(std::to_string(m_nZoom) + "%"); }

int COrviDTMView::GetViewWidth() const {
  return static_cast<int>(std::ceil(viewport()->width() * 100.0 / m_nZoom));
}

int COrviDTMView::GetViewHeight() const {
  return static_cast<int>(std::ceil(viewport()->height() * 100.0 / m_nZoom));
}

int COrviDTMView::BackBufferWidth(int nZoom) const {
  // Zoomed out, the picture is as wide as the window shows: more of each
  // row. Zoomed in, it is no wider than the window shows either (the rest
  // would be drawn at every sideways scroll and never seen).
  const int view = static_cast<int>(std::ceil(viewport()->width() * 100.0 / nZoom));
  if (nZoom < 100) return std::max(kBackBufferWidth, view);
  if (nZoom > 100) return std::min(kBackBufferWidth, view + layout::kScrollUnit);
  return kBackBufferWidth;
}

bool COrviDTMView::FitBackBuffer() {
  if (!m_pBackBuffer) return false;
  const double ratio = std::max(1.0, viewport()->devicePixelRatioF());
  m_dDeviceRatio = ratio;
  const double scale = m_nZoom / 100.0 * ratio;
  const int width = BackBufferWidth(m_nZoom);
  if (m_pBackBuffer->Scale() == scale && m_pBackBuffer->LogicalWidth() == width) return false;
  if (scale == 1 && width == kBackBufferWidth)
    m_pBackBuffer = std::make_unique<partiva::Surface>(kBackBufferWidth, kBackBufferHeight, partiva::colors::kWhite);
  else
    m_pBackBuffer = std::make_unique<partiva::Surface>(width, kBackBufferHeight, scale, partiva::colors::kWhite);
  m_Renderer.SetTarget(m_pBackBuffer.get());
  RedrawScore();
  return true;
}

QPoint COrviDTMView::FromWidget(const QPointF& widgetPoint) const {
  if (m_nZoom == 100) return widgetPoint.toPoint();
  const double z = m_nZoom / 100.0;
  return QPoint(static_cast<int>(std::floor(widgetPoint.x() / z)), static_cast<int>(std::floor(widgetPoint.y() / z)));
}

QRectF COrviDTMView::ToWidget(int64_t left, int top, int64_t right, int bottom) const {
  // Through the back buffer's own rounding, so that the marks sit on the
  // picture's pixels.
  const partiva::Surface* b = m_pBackBuffer.get();
  const double ratio = m_dDeviceRatio;
  if (!b || (!b->IsScaled() && ratio == 1))
    return QRectF(static_cast<double>(left), top, static_cast<double>(right - left), bottom - top);
  const int v = GetVScrollPos();
  const auto dx = [&](int64_t x) { return b->ToDevice(x) / ratio; };
  const auto dy = [&](int y) { return (b->ToDevice(int64_t{y} + v) - b->ToDevice(v)) / ratio; };
  return QRectF(QPointF(dx(left), dy(top)), QPointF(dx(right), dy(bottom)));
}

void COrviDTMView::UpdateCaretArea(const QPoint& caretPos) {
  viewport()->update(ToWidget(caretPos.x(), caretPos.y(), int64_t{caretPos.x()} + kCaretWidth,
                              caretPos.y() + kCaretHeight)
                         .toAlignedRect()
                         .adjusted(-1, -1, 1, 1));
}
