// The playing position of the built-in player: a coloured bar in every
// finger row of the shown member, over the picture (the back buffer is not
// touched), and the sideways scrolling that keeps it in sight.
#include <QPainter>

#include <algorithm>
#include <limits>

#include "render/ScoreLayout.h"
#include "view/OrviDTMView.h"

namespace {
const QColor kPlayMarkColor(0, 160, 80);
constexpr int kPlayMarkWidth = 3;
// Row band of the mark, as the selection's: 70 .. 163 below the row's top.
constexpr int kMarkTop = 70;
constexpr int kMarkBottom = 163;
}  // namespace

void COrviDTMView::SetPlayMarks(const std::array<int64_t, 10>& docX, int nFollowRow) {
  const bool bChanged = !m_bPlayMarks || docX != m_playMarks;
  m_playMarks = docX;
  m_bPlayMarks = true;
  if (nFollowRow >= 0 && nFollowRow < 10 && docX[static_cast<size_t>(nFollowRow)] >= 0) {
    // Turn the page when the mark leaves the window on either side.
    const int64_t x = docX[static_cast<size_t>(nFollowRow)];
    const int64_t h = GetHScrollPos();
    const int64_t right = GetViewWidth();
    const int64_t wx = x - int64_t{layout::kScrollUnit} * h;
    if (wx < layout::kHeadBarLine || wx > right - 20)
      SetHScrollPos(static_cast<int>(
          std::clamp<int64_t>((x - layout::kHeadBarLine) / layout::kScrollUnit - 2, 0, std::numeric_limits<int>::max())));
  }
  if (bChanged) Invalidate();
}

void COrviDTMView::ClearPlayMarks() {
  if (!m_bPlayMarks) return;
  m_bPlayMarks = false;
  m_playMarks.fill(-1);
  Invalidate();
}

void COrviDTMView::DrawPlayMarks(QPainter& painter) {
  if (!m_bPlayMarks) return;
  const int h = GetHScrollPos();
  const int v = GetVScrollPos();
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  for (int row = 0; row < 10; ++row) {
    const int64_t x = m_playMarks[static_cast<size_t>(row)];
    if (x < 0) continue;
    const int64_t wx = x - int64_t{layout::kScrollUnit} * h;
    if (wx < layout::kHeadBarLine || wx > GetViewWidth()) continue;
    painter.fillRect(ToWidget(wx, 100 * row + kMarkTop - v, wx + kPlayMarkWidth, 100 * row + kMarkBottom - v),
                     kPlayMarkColor);
  }
}
