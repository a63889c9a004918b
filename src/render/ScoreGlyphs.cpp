#include "render/ScoreGlyphs.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QTransform>

#include <mutex>

static void InitGlyphResources() { Q_INIT_RESOURCE(score_glyphs); }

std::unique_ptr<partiva::Surface> LoadGlyphSurface(int nBitmapId) {
  static std::once_flag once;
  std::call_once(once, InitGlyphResources);
  QImage img(QStringLiteral(":/glyphs/bitmap_%1.png").arg(nBitmapId));
  if (img.isNull()) return std::make_unique<partiva::Surface>(0, 0);
  return std::make_unique<partiva::Surface>(img);
}

namespace {

// An ellipse of half-axes a, b about the origin, turned by `degrees`
// (clockwise on the screen).
QPainterPath Ellipse(double a, double b, double degrees) {
  QPainterPath e;
  e.addEllipse(QPointF(0, 0), a, b);
  return QTransform().rotate(degrees).map(e);
}

// A head in the 8 x 8 pixels from (0, top): 0 whole (open, upright), 1 half
// (open, tilted), 2 and shorter filled and tilted.
void PaintHead(QPainter& p, int kind, int top) {
  QPainterPath head = kind == 0 ? Ellipse(4.1, 3.9, 0) : Ellipse(4.5, 3.2, -30);
  if (kind == 0) head.addPath(Ellipse(2.9, 2.8, 0));
  if (kind == 1) head.addPath(Ellipse(3.4, 1.9, -30));
  head.setFillRule(Qt::OddEvenFill);
  p.save();
  p.translate(4.0, top + 4.0);
  p.fillPath(head, Qt::black);
  p.restore();
}

}  // namespace

std::vector<partiva::InkGlyph> NoteCellsAtScale(const partiva::Surface& strip, int nBitmapId, double dScale) {
  std::vector<partiva::InkGlyph> cells;
  const bool stemUp = nBitmapId == glyph::kNotesUp;
  const int top = stemUp ? glyph::kCellHeight - 8 : 0;
  for (int k = 0; k * glyph::kCellWidth < strip.Width(); ++k) {
    // The stem (column 7) stays traced; a whole note has none.
    const QRect head(0, top, k == 0 ? 8 : 7, 8);
    cells.emplace_back(strip, dScale, partiva::colors::kMagenta, k * glyph::kCellWidth, glyph::kCellWidth, head,
                       [k, top](QPainter& p) { PaintHead(p, k == 0 ? 0 : k == 1 ? 1 : 2, top); });
  }
  return cells;
}
