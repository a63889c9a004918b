// Draws the mouse pointers of the score view's tools:
//   partiva_draw_cursors resources/glyphs resources/cursors
// Each is 32 x 32 with transparency: a small arrow whose tip (0, 0) is the hot
// spot, and beside it the picture of the tool (the note and rest glyphs are
// taken from the glyph strips in the first folder).
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <string>

namespace {

constexpr int kSize = 32;

void DrawArrow(QPainter& p) {
  QPainterPath arrow;
  arrow.moveTo(0.5, 0.5);
  arrow.lineTo(0.5, 12.5);
  arrow.lineTo(3.5, 9.5);
  arrow.lineTo(6.0, 14.5);
  arrow.lineTo(8.0, 13.5);
  arrow.lineTo(5.5, 8.5);
  arrow.lineTo(9.5, 8.5);
  arrow.closeSubpath();
  p.setPen(QPen(Qt::black, 1.0));
  p.setBrush(Qt::white);
  p.drawPath(arrow);
}

// Copies one cell of a glyph strip (magenta is transparent) to (x, y).
void DrawCell(QImage& img, const QImage& strip, int cell, int x, int y, int rowFrom = 0) {
  for (int sy = rowFrom; sy < strip.height(); ++sy)
    for (int sx = 0; sx < 15; ++sx) {
      const QRgb c = strip.pixel(cell * 15 + sx, sy);
      if ((c & 0xFFFFFF) == 0xFF00FF) continue;
      const int dx = x + sx, dy = y + sy - rowFrom;
      if (dx >= 0 && dy >= 0 && dx < kSize && dy < kSize) img.setPixel(dx, dy, qRgba(0, 0, 0, 255));
    }
}

QImage NewCursor() {
  QImage img(kSize, kSize, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  return img;
}

QImage WithArrow(QImage img) {
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  DrawArrow(p);
  return img;
}

QImage Selection() {
  QImage img = NewCursor();
  {
    QPainter p(&img);
    QPen dotted(Qt::black, 1.0, Qt::DotLine);
    p.setPen(dotted);
    p.drawRect(QRect(12, 14, 17, 13));
  }
  return WithArrow(img);
}

QImage Eraser() {
  QImage img = NewCursor();
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPolygon body;
    body << QPoint(12, 24) << QPoint(22, 12) << QPoint(30, 18) << QPoint(20, 30);
    p.setPen(Qt::black);
    p.setBrush(QColor(255, 160, 192));
    p.drawPolygon(body);
    p.drawLine(16, 19, 24, 25);
  }
  return WithArrow(img);
}

QImage ClefToggle() {
  QImage img = NewCursor();
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 2.0));
    // A two-way arrow: treble and bass swap.
    p.drawLine(20, 11, 20, 29);
    p.drawLine(20, 11, 16, 15);
    p.drawLine(20, 11, 24, 15);
    p.drawLine(20, 29, 16, 25);
    p.drawLine(20, 29, 24, 25);
  }
  return WithArrow(img);
}

QImage NoteTool(const QImage& notesUp, int cell) {
  QImage img = NewCursor();
  DrawCell(img, notesUp, cell, 15, 0);
  return WithArrow(img);
}

QImage RestTool(const QImage& rests, int cell) {
  QImage img = NewCursor();
  DrawCell(img, rests, cell, 15, 0);
  return WithArrow(img);
}

bool Save(const QImage& img, const std::string& folder, int id) {
  const std::string path = folder + "/cursor_" + std::to_string(id) + ".png";
  if (!img.save(QString::fromStdString(path), "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: partiva_draw_cursors GLYPH_FOLDER OUT_FOLDER\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  const std::string glyphs = argv[1], out = argv[2];
  const QImage notesUp(QString::fromStdString(glyphs + "/bitmap_223.png"));
  const QImage rests(QString::fromStdString(glyphs + "/bitmap_237.png"));
  if (notesUp.isNull() || rests.isNull()) {
    std::fprintf(stderr, "cannot read the glyph strips in %s\n", glyphs.c_str());
    return 1;
  }
  bool ok = true;
  ok &= Save(Selection(), out, 204);
  ok &= Save(Eraser(), out, 229);
  // Note tools: whole 239, half 230, quarter 231, eighth 232, 16th 233, 32nd 245.
  ok &= Save(NoteTool(notesUp, 0), out, 239);
  ok &= Save(NoteTool(notesUp, 1), out, 230);
  ok &= Save(NoteTool(notesUp, 2), out, 231);
  ok &= Save(NoteTool(notesUp, 3), out, 232);
  ok &= Save(NoteTool(notesUp, 4), out, 233);
  ok &= Save(NoteTool(notesUp, 5), out, 245);
  // Rest tools: whole 240, half 244, quarter 241, eighth 242, 16th 243, 32nd 246.
  ok &= Save(RestTool(rests, 0), out, 240);
  ok &= Save(RestTool(rests, 1), out, 244);
  ok &= Save(RestTool(rests, 2), out, 241);
  ok &= Save(RestTool(rests, 3), out, 242);
  ok &= Save(RestTool(rests, 4), out, 243);
  ok &= Save(RestTool(rests, 5), out, 246);
  ok &= Save(ClefToggle(), out, 271);
  return ok ? 0 : 1;
}
