/*
 * Draws layout pages onto a Qt paint device and writes a score as a PDF. The first BeginPage opens
 * the painter, which stays open across pages until Finish. A scale set on each page turns points
 * into device units, so the drawing calls pass coordinates on unchanged. WriteScorePdf paginates,
 * draws through a QPdfWriter and puts the file in place only once every page has succeeded.
 */
#include "render/QtPagePainter.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>

namespace partiva::print {
namespace {

QColor ToQColor(Color c) { return QColor(c.r, c.g, c.b); }

QStringList Families(bool serif) {
  if (serif) return {"IPAPMincho", "IPAMincho", "Noto Serif CJK JP", "DejaVu Serif"};
  return {"IPAPGothic", "IPAGothic", "Noto Sans CJK JP", "DejaVu Sans"};
}

}  // namespace

QtPagePainter::QtPagePainter(QPaintDevice* device, double pointsToDevice) : m_device(device) {
  // Without a given scale the device's resolution decides: 96 dots per inch give 96 / 72 = 1.33
  // units per point.
  m_scale = pointsToDevice > 0 ? pointsToDevice : device->logicalDpiX() / 72.0;
}

QtPagePainter::~QtPagePainter() { Finish(); }

void QtPagePainter::Finish() {
  // The check lets Finish be called early and again by the destructor.
  if (m_painter.isActive()) m_painter.end();
}

bool QtPagePainter::BeginPage(double, double) {
  if (m_stopped) return false;
  // Opening the painter already provides the first page, so newPage is needed only from the second
  // on.
  if (m_pages == 0) {
    if (!m_painter.begin(m_device)) return false;
  } else if (auto* paged = dynamic_cast<QPagedPaintDevice*>(m_device)) {
    if (!paged->newPage()) return false;
  }
  ++m_pages;
  // The transform outlives a page; without the reset each page would multiply the scale again.
  m_painter.resetTransform();
  m_painter.scale(m_scale, m_scale);
  m_painter.setRenderHint(QPainter::Antialiasing, true);
  m_painter.setRenderHint(QPainter::TextAntialiasing, true);
  return true;
}

void QtPagePainter::EndPage() {}

void QtPagePainter::Fill(const Outline& outline, Color color) {
  if (outline.Empty()) return;
  QPainterPath path;
  // Holes are defined by contour direction, which Qt's default odd-even rule ignores.
  path.setFillRule(Qt::WindingFill);
  for (const auto& c : outline.contours) {
    if (c.empty()) continue;
    path.moveTo(c[0].x, c[0].y);
    for (size_t i = 1; i < c.size(); ++i) path.lineTo(c[i].x, c[i].y);
    path.closeSubpath();
  }
  m_painter.fillPath(path, ToQColor(color));
}

void QtPagePainter::Line(Point a, Point b, double width, Color color) {
  QPen pen(ToQColor(color));
  pen.setWidthF(width);
  // Qt's default square cap would run half the pen width past each end.
  pen.setCapStyle(Qt::FlatCap);
  m_painter.setPen(pen);
  m_painter.drawLine(QPointF(a.x, a.y), QPointF(b.x, b.y));
}

void QtPagePainter::Rect(double x, double y, double w, double h, Color color) {
  m_painter.fillRect(QRectF(x, y, w, h), ToQColor(color));
}

void QtPagePainter::Text(Point at, const std::string& utf8, const TextStyle& style, Color color) {
  if (utf8.empty()) return;
  QFont font;
  font.setFamilies(Families(style.serif));
  font.setStyleHint(style.serif ? QFont::Serif : QFont::SansSerif);
  // Point sizes are taken at the device's resolution before the painter's
  // scaling: size them so that the scaled text is `style.size` points.
  font.setPointSizeF(style.size * 72.0 / m_device->logicalDpiY());
  font.setBold(style.bold);
  font.setItalic(style.italic);
  m_painter.setFont(font);
  m_painter.setPen(ToQColor(color));
  const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  double x = at.x;
  if (style.align != TextAlign::kLeft) {
    // Measured on the same device, the width comes out in the unit of `at`: at 1200 dots per inch
    // a size of 10 becomes 0.6 points, which is 10 units before scaling.
    const double w = QFontMetricsF(font, m_device).horizontalAdvance(text);
    x -= style.align == TextAlign::kCenter ? w / 2 : w;
  }
  m_painter.drawText(QPointF(x, at.y), text);
}

QPageLayout ToQPageLayout(const PageOptions& options) {
  QPageSize size(QPageSize::A4);
  switch (options.paper) {
    case PaperSize::kLetter: size = QPageSize(QPageSize::Letter); break;
    // Qt's plain B4 is the smaller ISO sheet.
    case PaperSize::kB4: size = QPageSize(QPageSize::JisB4); break;
    case PaperSize::kA3: size = QPageSize(QPageSize::A3); break;
    case PaperSize::kA4: break;
  }
  // The layout's positions already include the margin, so the device adds none.
  return QPageLayout(size, options.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

bool WriteScorePdf(const COrviDTMDoc& doc, const PageOptions& options, const std::string& path,
                   const std::function<bool(int, int)>& progress, std::string& error, int* pageCount) {
  PageLayout layout(doc, options);
  if (!layout.Paginate()) {
    error = "stopped";
    return false;
  }
  // Set before any writing, so the caller has the count even if a later step fails.
  if (pageCount) *pageCount = layout.PageCount();
  // QSaveFile writes beside the target and renames at commit; dropped
  // without a commit, it leaves nothing.
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) {
    error = file.errorString().toStdString();
    return false;
  }
  bool ok = true;
  {
    // The writer writes into `file`, so this scope ends it before the commit.
    QPdfWriter writer(&file);
    writer.setResolution(1200);
    writer.setPageLayout(ToQPageLayout(options));
    writer.setCreator(QStringLiteral("Partiva"));
    writer.setTitle(QString::fromStdString(path));
    // This 1200 must equal the writer's resolution, or the drawing would not fit the page.
    QtPagePainter painter(&writer, 1200.0 / 72.0);
    ok = layout.DrawAll(painter, progress);
    painter.Finish();
  }
  if (!ok) {
    // A stop by `progress` and a refused page both end here, and a file already at `path` is left
    // as it was.
    file.cancelWriting();
    error = "stopped";
    return false;
  }
  if (!file.commit()) {
    error = file.errorString().toStdString();
    return false;
  }
  return true;
}

}  // namespace partiva::print
