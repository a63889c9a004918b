// Draws the editor shell's pictures into a folder (resources/app): the
// program icon 128 and the document icon 129 at 16, 32 and 48 pixels, the
// logo bitmap 173, and the toolbar strips 128, 219 and 227 (16 x 15 images
// side by side on magenta, which the editor makes transparent), each also
// drawn at twice the size ("@2x") for screens of twice the density. With a second
// folder (packaging/icons) it also draws the program and score-file icons in
// the desktop's icon sizes for installation, from the same pictures.
//   partiva_draw_app_images <folder> [<icon folder>]
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The size of one cell in drawing units, the same as kToolbarImageWidth and kToolbarImageHeight in
// CommandTable.h. The cell functions below use fixed coordinates inside this box, and Strip
// enlarges by scaling the painter, so these values stay 16 and 15 for the "@2x" strips too.
constexpr int W = 16, H = 15;
// The background that Strip fills in before drawing. No cell may use exactly this colour as ink,
// or that part of the picture would turn transparent as well.
const QColor kMagenta(255, 0, 255);
const QColor kInk(0, 0, 0);
const QColor kBlue(0, 0, 200);
const QColor kPink(230, 60, 140);
const QColor kGreen(0, 140, 0);

using Cell = std::function<void(QPainter&)>;

// Without anti-aliasing a letter's pixels are either full colour or untouched, so a letter
// reaching past its shape, as in Play, does not mix with the magenta around it. If the font is not
// installed, Qt picks another one and the drawn letters change.
QFont SmallFont(int px, bool bold = true) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(px);
  f.setBold(bold);
  f.setStyleStrategy(QFont::NoAntialias);
  return f;
}

// Draws the ellipse around the origin after moving and turning the painter; the negative angle
// lifts its right end. The save and restore pair keeps the turn, the pen, the brush and the
// anti-aliasing from reaching the caller, which therefore has to set its own pen for a stem.
void NoteHead(QPainter& p, double cx, double cy, bool filled) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.translate(cx, cy);
  p.rotate(-20);
  p.setPen(QPen(kInk, 1.2));
  p.setBrush(filled ? QBrush(kInk) : Qt::NoBrush);
  p.drawEllipse(QRectF(-3.2, -2.2, 6.4, 4.4));
  p.restore();
}

// A note of length code 1 (whole) .. 6 (thirty-second).
void Note(QPainter& p, int code) {
  double cx = 6, cy = 11.5;
  // Lengths 1 and 2 (whole and half) get a hollow head, 3 and above a filled one. A whole note is
  // then finished, as it has no stem.
  NoteHead(p, cx, cy, code >= 3);
  if (code == 1) return;
  p.setPen(QPen(kInk, 1));
  // The stem stands at x = 9 because the head's right end lies there: 6 + 3.2 * cos(20°) is about
  // 9.
  p.drawLine(QPointF(9, 11), QPointF(9, 1.5));
  // Code 3 draws no flag, 4 draws one and 6 draws three, starting at y = 1.5, 4.5 and 7.5. The
  // third ends at y = 14, just inside the cell; a fourth would run out of it.
  for (int i = 0; i < code - 3; ++i) {
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath flag;
    flag.moveTo(9, 1.5 + i * 3);
    flag.cubicTo(11.5, 3 + i * 3, 14, 5 + i * 3, 12.5, 8 + i * 3);
    p.setBrush(Qt::NoBrush);
    p.drawPath(flag);
    p.setRenderHint(QPainter::Antialiasing, false);
  }
}

// Takes the same length codes as Note. It may leave anti-aliasing and the pen changed, because
// Strip restores the painter after each cell.
void Rest(QPainter& p, int code) {
  p.setPen(kInk);
  p.setBrush(kInk);
  switch (code) {
    case 1:
      // The whole rest hangs below its line, from y = 5 down; the half rest in the next case sits
      // on top of its line at y = 9. That position is what tells the two apart.
      p.drawLine(2, 5, 13, 5);
      p.fillRect(5, 5, 6, 3, kInk);
      break;
    case 2:
      p.drawLine(2, 9, 13, 9);
      p.fillRect(5, 6, 6, 3, kInk);
      break;
    case 3: {
      p.setRenderHint(QPainter::Antialiasing, true);
      QPainterPath s;
      s.moveTo(6, 1);
      s.lineTo(10, 5);
      s.lineTo(7, 8);
      s.lineTo(10, 11);
      s.cubicTo(7, 10, 6, 12, 8, 14);
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(kInk, 1.6));
      p.drawPath(s);
      break;
    }
    default: {
      // Eighth and shorter: a stem with one dot-flag per beam.
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setPen(QPen(kInk, 1));
      p.drawLine(QPointF(11, 2), QPointF(7, 14));
      for (int i = 0; i < code - 3; ++i) {
        double y = 3 + i * 3.2;
        // This is the x of the slanted stem at height y: from (11, 2) to (7, 14) it moves 4 left
        // over 12 down, so 1/3 per unit. For the second dot y is 6.2 and x is 9.6, and the short
        // line from the dot ends exactly on the stem.
        double x = 11 - (y - 2) / 3;
        p.drawEllipse(QPointF(x - 4, y), 1.4, 1.4);
        p.drawLine(QPointF(x - 4, y + 1), QPointF(x, y));
      }
      break;
    }
  }
}

// Centres the text in the whole cell, not in a shape drawn before it. The font and pen stay set
// afterwards.
void Glyph(QPainter& p, const QString& text, int px, const QColor& color = kInk) {
  p.setFont(SmallFont(px));
  p.setPen(color);
  p.drawText(QRect(0, 0, W, H), Qt::AlignCenter, text);
}

// The outline leaves out the top right corner, from (10, 1) to (13, 4), and the two lines at the
// end draw the folded part. Callers may pass a tint and draw on top, as the score properties image
// does.
void Page(QPainter& p, const QColor& fill = Qt::white) {
  p.setPen(kInk);
  p.setBrush(fill);
  QPolygon page({QPoint(3, 1), QPoint(10, 1), QPoint(13, 4), QPoint(13, 14), QPoint(3, 14)});
  p.drawPolygon(page);
  p.drawLine(10, 1, 10, 4);
  p.drawLine(10, 4, 13, 4);
}

void Play(QPainter& p, const QString& letter) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(QColor(0, 90, 0), 1));
  p.setBrush(QColor(40, 180, 40));
  p.drawPolygon(QPolygonF({QPointF(1, 1), QPointF(10, 6.5), QPointF(1, 12)}));
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setFont(SmallFont(9));
  p.setPen(kBlue);
  // The letter overlaps the tip of the triangle and is drawn last so that it stays readable. Its
  // box ends at x = 16 and y = 15, exactly the cell's edges.
  p.drawText(QRect(7, 5, 9, 10), Qt::AlignCenter, letter);
}

// A curved arrow turning back to the left (undo); mirrored, forward (redo).
void TurnArrow(QPainter& p, bool bForward) {
  p.save();
  if (bForward) {
    // Together these two calls map x to 16 - x, so the arrowhead's tip at x = 4 lands at 12. The
    // order matters: with the scale first, the picture would fall to the left of the cell.
    p.translate(W, 0);
    p.scale(-1, 1);
  }
  p.setRenderHint(QPainter::Antialiasing, true);
  const QColor blue(20, 70, 190);
  // Over the top from the lower right, ending on the left in a head that
  // points down.
  QPainterPath arc;
  // Angles are in degrees, counterclockwise from the right. The arc starts at -60, lower right,
  // and sweeps 240 to end at 180, the left point (3.5, 8), where the arrowhead is drawn. Without
  // arcMoveTo the path would begin with a line from the origin.
  arc.arcMoveTo(QRectF(3.5, 3, 10, 10), -60);
  arc.arcTo(QRectF(3.5, 3, 10, 10), -60, 240);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(blue, 2, Qt::SolidLine, Qt::FlatCap));
  p.drawPath(arc);
  p.setPen(QPen(blue, 1));
  p.setBrush(blue);
  p.drawPolygon(QPolygonF({QPointF(0.5, 7), QPointF(7.5, 7), QPointF(4, 11.5)}));
  p.restore();
}

// The order is that of the non-zero ids of toolbar 128 in kToolbars, 17 in all: the three Play
// images, for example, belong to 32800, 33086 and 33087. The cells are only stored here; Strip
// runs them later, each with a painter moved to its own place.
std::vector<Cell> StandardCells() {
  return {
      [](QPainter& p) { Page(p); },  // new
      [](QPainter& p) {              // open
        p.setPen(kInk);
        p.setBrush(QColor(240, 200, 80));
        p.drawPolygon(QPolygon({QPoint(1, 4), QPoint(5, 4), QPoint(6, 3), QPoint(10, 3), QPoint(10, 13), QPoint(1, 13)}));
        p.setBrush(QColor(255, 230, 130));
        p.drawPolygon(QPolygon({QPoint(3, 7), QPoint(15, 7), QPoint(12, 13), QPoint(1, 13)}));
      },
      [](QPainter& p) {  // save
        p.setPen(kInk);
        p.setBrush(QColor(60, 60, 160));
        p.drawRect(1, 1, 13, 13);
        p.fillRect(4, 2, 8, 5, Qt::white);
        p.fillRect(4, 9, 8, 5, QColor(200, 200, 200));
        p.fillRect(9, 10, 2, 3, kInk);
      },
      [](QPainter& p) {  // cut
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(kInk, 1));
        p.drawLine(QPointF(5, 1), QPointF(10, 9));
        p.drawLine(QPointF(11, 1), QPointF(6, 9));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0, 0, 160), 1.4));
        p.drawEllipse(QPointF(4.5, 11.5), 2.5, 2.5);
        p.drawEllipse(QPointF(11.5, 11.5), 2.5, 2.5);
      },
      [](QPainter& p) {  // copy
        p.setPen(kInk);
        p.setBrush(Qt::white);
        p.drawRect(1, 1, 8, 9);
        p.setBrush(QColor(220, 230, 255));
        // The front sheet comes second so that its fill covers the corner of the one behind it.
        p.drawRect(6, 5, 8, 9);
      },
      [](QPainter& p) {  // paste
        p.setPen(kInk);
        p.setBrush(QColor(190, 130, 60));
        p.drawRect(1, 2, 10, 12);
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(4, 1, 4, 2);
        p.setBrush(Qt::white);
        p.drawRect(7, 6, 8, 8);
      },
      [](QPainter& p) { TurnArrow(p, false); },  // undo
      [](QPainter& p) { TurnArrow(p, true); },   // redo
      [](QPainter& p) { Play(p, QStringLiteral("A")); },
      [](QPainter& p) { Play(p, QStringLiteral("M")); },
      [](QPainter& p) { Play(p, QStringLiteral("F")); },
      [](QPainter& p) {  // score properties
        Page(p, QColor(255, 250, 220));
        p.setPen(kInk);
        for (int y = 6; y <= 12; y += 2) p.drawLine(5, y, 11, y);
      },
      [](QPainter& p) {  // member / finger properties
        p.setPen(kInk);
        p.setBrush(QColor(255, 220, 180));
        p.drawEllipse(4, 1, 6, 6);
        p.setBrush(QColor(80, 120, 220));
        p.drawRoundedRect(2, 8, 10, 6, 2, 2);
        p.setFont(SmallFont(8));
        p.setPen(kPink);
        p.drawText(QRect(9, 6, 7, 9), Qt::AlignCenter, QStringLiteral("F"));
      },
      [](QPainter& p) {  // note / rest properties
        Note(p, 3);
        p.setPen(QPen(kPink, 2));
        p.drawLine(11, 13, 15, 9);
      },
      [](QPainter& p) {  // start Orvi
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(kInk);
        p.setBrush(QColor(250, 160, 200));
        p.drawEllipse(QRectF(1, 1, 13, 13));
        // Turns smoothing off again after the round shape, so the letter is drawn with the plain
        // settings.
        p.setRenderHint(QPainter::Antialiasing, false);
        Glyph(p, QStringLiteral("O"), 10, kBlue);
      },
      [](QPainter& p) {  // start the text editor
        p.setPen(kInk);
        p.setBrush(Qt::white);
        p.drawRect(2, 1, 11, 13);
        p.setPen(QColor(0, 0, 180));
        for (int y = 4; y <= 12; y += 2) p.drawLine(4, y, 11, y);
      },
      [](QPainter& p) {  // audition: a note that sounds
        Note(p, 1);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kPink, 1.3));
        // drawArc counts in sixteenths of a degree, unlike the path arcs in TurnArrow. From -60
        // over 120 degrees gives the right-hand side of each ellipse, and both ellipses are
        // centred on y = 7.5, so the two arcs look like waves spreading to the right.
        p.drawArc(QRectF(6, 3, 6, 9), -60 * 16, 120 * 16);
        p.drawArc(QRectF(6, 0, 9, 15), -60 * 16, 120 * 16);
      },
  };
}

// The value x is the left edge, with the stem at x + 0.5. The bowl reaches only about 4 units
// beyond the stem, as a curve stays inside its control points; that is why the double flat can
// place two of them at 2 and 9 in one cell.
void Flat(QPainter& p, int x) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(kInk, 1.3));
  p.drawLine(QPointF(x + 0.5, 1), QPointF(x + 0.5, 14));
  QPainterPath bowl;
  bowl.moveTo(x + 0.5, 9);
  bowl.cubicTo(x + 4, 6, x + 7, 8.5, x + 0.5, 14);
  p.setBrush(Qt::NoBrush);
  p.drawPath(bowl);
  p.setRenderHint(QPainter::Antialiasing, false);
}

// Follows the non-zero ids of toolbar 219, 25 in all. Flat comes before sharp and the next chord
// note before the previous one because the button list has them that way round.
std::vector<Cell> EditCells() {
  std::vector<Cell> v;
  v.push_back([](QPainter& p) {  // select: the arrow
    p.setPen(kInk);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon({QPoint(3, 1), QPoint(3, 13), QPoint(6, 10), QPoint(9, 14), QPoint(11, 13), QPoint(8, 9), QPoint(12, 9)}));
  });
  v.push_back([](QPainter& p) {  // eraser
    p.setPen(kInk);
    p.setBrush(QColor(250, 170, 190));
    p.drawPolygon(QPolygon({QPoint(1, 10), QPoint(8, 3), QPoint(14, 8), QPoint(8, 14), QPoint(5, 14)}));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon({QPoint(1, 10), QPoint(4, 7), QPoint(9, 12), QPoint(8, 14), QPoint(5, 14)}));
  });
  // The code is captured by value because the cells run after this loop has ended. Six lengths are
  // drawn, down to the thirty-second, as the toolbar has no buttons for the sixty-fourth note or
  // rest.
  for (int c = 1; c <= 6; ++c) v.push_back([c](QPainter& p) { Note(p, c); });
  for (int c = 1; c <= 6; ++c) v.push_back([c](QPainter& p) { Rest(p, c); });
  v.push_back([](QPainter& p) { Flat(p, 6); });
  v.push_back([](QPainter& p) {  // sharp
    p.setPen(kInk);
    p.drawLine(6, 2, 6, 14);
    p.drawLine(10, 1, 10, 13);
    p.fillRect(3, 5, 11, 2, kInk);
    p.fillRect(3, 9, 11, 2, kInk);
  });
  v.push_back([](QPainter& p) {  // natural
    p.setPen(kInk);
    p.drawLine(5, 1, 5, 10);
    p.drawLine(10, 4, 10, 14);
    p.fillRect(5, 4, 6, 2, kInk);
    p.fillRect(5, 9, 6, 2, kInk);
  });
  v.push_back([](QPainter& p) {  // double sharp
    p.setPen(QPen(kInk, 2));
    p.drawLine(3, 3, 12, 12);
    p.drawLine(12, 3, 3, 12);
  });
  v.push_back([](QPainter& p) {  // double flat
    Flat(p, 2);
    Flat(p, 9);
  });
  v.push_back([](QPainter& p) {                                                           // dot
    Note(p, 3);
    p.setBrush(kInk);
    p.drawEllipse(12, 10, 2, 2);
  });
  v.push_back([](QPainter& p) {  // tie
    // With centres at 3.5 and 12.5 both heads, each a little over 3 units wide to either side,
    // just fit into the 16 units.
    NoteHead(p, 3.5, 11, true);
    NoteHead(p, 12.5, 11, true);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(Qt::NoBrush);
    // Starts at 20 degrees and sweeps 140, to 160, so only the upper part of the ellipse appears
    // and the tie bends over the heads.
    p.drawArc(QRectF(3, 3, 10, 8), 20 * 16, 140 * 16);
  });
  v.push_back([](QPainter& p) {  // make chord
    // The heads are 4.5 apart, slightly more than their height of 4.4, so they stack without
    // merging.
    NoteHead(p, 6, 11.5, true);
    NoteHead(p, 6, 7, true);
    NoteHead(p, 6, 2.5, false);
    p.setPen(kInk);
    p.drawLine(9, 11, 9, 1);
  });
  v.push_back([](QPainter& p) {  // next chord note (down)
    NoteHead(p, 5, 4, true);
    NoteHead(p, 5, 11, true);
    p.setPen(QPen(kPink, 1));
    p.drawLine(12, 2, 12, 12);
    p.drawLine(9, 9, 12, 12);
    p.drawLine(15, 9, 12, 12);
  });
  v.push_back([](QPainter& p) {  // previous chord note (up)
    NoteHead(p, 5, 4, true);
    NoteHead(p, 5, 11, true);
    p.setPen(QPen(kPink, 1));
    p.drawLine(12, 2, 12, 12);
    p.drawLine(9, 5, 12, 2);
    p.drawLine(15, 5, 12, 2);
  });
  v.push_back([](QPainter& p) {  // measure bar
    p.setPen(kInk);
    for (int y = 3; y <= 11; y += 2) p.drawLine(1, y, 14, y);
    p.fillRect(7, 1, 2, 13, kInk);
  });
  return v;
}

// Digits 0 to 9 come first, then 16 letters, which makes the 26 buttons of toolbar 227. In that
// list too, M comes before N although its id is the higher one.
std::vector<Cell> SelectionCells() {
  std::vector<Cell> v;
  for (int i = 0; i <= 9; ++i)
    v.push_back([i](QPainter& p) {
      p.setPen(QColor(0, 0, 160));
      p.setBrush(QColor(225, 235, 255));
      p.drawRoundedRect(1, 1, 13, 12, 2, 2);
      Glyph(p, QString::number(i), 10, QColor(0, 0, 160));
    });
  // A through O and then Z, matching the members that have commands. The cells copy only this
  // pointer, which stays good after the function returns because a string literal lives as long as
  // the program.
  const char* letters = "ABCDEFGHIJKLMNOZ";
  for (int i = 0; i < 16; ++i)
    v.push_back([i, letters](QPainter& p) {
      p.setPen(QColor(160, 0, 80));
      p.setBrush(QColor(255, 225, 240));
      p.drawRoundedRect(1, 1, 13, 12, 2, 2);
      Glyph(p, QString(QChar(letters[i])), 10, QColor(160, 0, 80));
    });
  return v;
}

// The strip of images; at scale 2 the same drawing at twice the resolution
// (for screens of twice the density).
QImage Strip(const std::vector<Cell>& cells, int scale = 1) {
  // Seventeen cells give 272 x 15 pixels at scale 1 and 544 x 30 at scale 2. The format has no
  // alpha channel, so the background colour has to mark what is transparent, and the fill is
  // needed because a new QImage starts with undefined pixels.
  QImage img(scale * W * static_cast<int>(cells.size()), scale * H, QImage::Format_RGB32);
  img.fill(kMagenta);
  QPainter p(&img);
  // Scaling before the loop lets the cell positions stay in drawing units: cell 3 is moved to x =
  // 48, which is pixel 96 at scale 2.
  p.scale(scale, scale);
  for (size_t i = 0; i < cells.size(); ++i) {
    p.save();
    p.translate(static_cast<int>(i) * W, 0);
    // Set after the move, so it is in the cell's own coordinates. It keeps strokes that leave the
    // box out of the neighbouring image, and the restore below removes it along with any pen, font
    // or hint the cell has set.
    p.setClipRect(0, 0, W, H);
    cells[i](p);
    p.restore();
  }
  return img;
}

QImage ProgramIcon(int size) {
  QImage img(size, size, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  // The picture is laid out on a 48 x 48 grid and scaled to the size asked for. The 48.0 matters:
  // with whole numbers 16 / 48 would be 0 and nothing would be drawn.
  p.scale(size / 48.0, size / 48.0);
  QLinearGradient g(0, 0, 48, 48);
  g.setColorAt(0, QColor(255, 195, 230));
  g.setColorAt(1, QColor(240, 120, 180));
  p.setPen(QPen(QColor(150, 30, 100), 2));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(2, 2, 44, 44), 9, 9);
  p.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
  for (int y = 14; y <= 34; y += 5) p.drawLine(QPointF(7, y), QPointF(41, y));
  // An eighth note in deep blue.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 150));
  p.save();
  p.translate(19, 34);
  p.rotate(-22);
  p.drawEllipse(QRectF(-7, -5, 14, 10));
  p.restore();
  p.setPen(QPen(QColor(0, 0, 150), 3.2));
  p.drawLine(QPointF(25, 32), QPointF(25, 8));
  QPainterPath flag;
  flag.moveTo(25, 8);
  flag.cubicTo(33, 12, 39, 17, 34, 26);
  p.setBrush(Qt::NoBrush);
  p.drawPath(flag);
  return img;
}

QImage DocumentIcon(int size) {
  QImage img(size, size, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  // Uses the same 48-unit grid as ProgramIcon, so the coordinates below hold for every size.
  p.scale(size / 48.0, size / 48.0);
  p.setPen(QPen(QColor(60, 60, 60), 2));
  p.setBrush(Qt::white);
  p.drawPolygon(QPolygonF({QPointF(8, 3), QPointF(32, 3), QPointF(41, 12), QPointF(41, 45), QPointF(8, 45)}));
  // An open line, which is not filled, so the fold adds only its two edges to the page.
  p.drawPolyline(QPolygonF({QPointF(32, 3), QPointF(32, 12), QPointF(41, 12)}));
  p.setPen(QPen(QColor(120, 120, 120), 1.2));
  for (int y = 20; y <= 36; y += 4) p.drawLine(QPointF(12, y), QPointF(37, y));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(220, 40, 130));
  p.save();
  p.translate(20, 36);
  p.rotate(-22);
  p.drawEllipse(QRectF(-5, -3.5, 10, 7));
  p.restore();
  p.setPen(QPen(QColor(220, 40, 130), 2.4));
  p.drawLine(QPointF(24.5, 34.5), QPointF(24.5, 17));
  return img;
}

QImage Logo() {
  const int w = 400, h = 130;
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, QColor(255, 240, 248));
  g.setColorAt(1, QColor(255, 195, 230));
  // Covers the whole image, which is why no separate fill is needed before it.
  p.fillRect(0, 0, w, h, g);
  // A staff across the picture with a few notes.
  p.setPen(QPen(QColor(200, 120, 170), 1.2));
  for (int i = 0; i < 5; ++i) p.drawLine(QPointF(12, 78 + i * 9), QPointF(w - 12, 78 + i * 9));
  p.setPen(QPen(QColor(200, 120, 170), 2));
  p.drawLine(QPointF(w - 14, 78), QPointF(w - 14, 114));
  struct N { double x, y; };
  // The staff lines lie at 78, 87, 96, 105 and 114. The first four notes sit in the spaces between
  // them, rising from 109.5 to 82.5, and the last one is on the middle line at 96.
  const N notes[] = {{250, 109.5}, {280, 100.5}, {310, 91.5}, {340, 82.5}, {370, 96}};
  for (const N& n : notes) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 200));
    p.save();
    p.translate(n.x, n.y);
    p.rotate(-22);
    p.drawEllipse(QRectF(-6, -4.2, 12, 8.4));
    p.restore();
    p.setPen(QPen(QColor(0, 0, 200), 2));
    p.drawLine(QPointF(n.x + 5.3, n.y - 1), QPointF(n.x + 5.3, n.y - 34));
  }
  p.setPen(QPen(QColor(0, 0, 200), 5));
  // The beam joins the stem tops of the first four notes: 109.5 - 34 = 75.5 at the first and 82.5
  // - 34 = 48.5 at the fourth. Each of them is 30 further right and 9 higher than the one before,
  // so the stems between also end on this line. Moving a note means moving the beam.
  p.drawLine(QPointF(255, 75.5), QPointF(345, 48.5));
  QFont title(QStringLiteral("DejaVu Serif"));
  title.setPixelSize(58);
  title.setBold(true);
  title.setItalic(true);
  p.setFont(title);
  p.setPen(QColor(120, 0, 70));
  p.drawText(QRect(22, 6, 300, 70), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Partiva"));
  QFont sub(QStringLiteral("DejaVu Sans"));
  sub.setPixelSize(13);
  p.setFont(sub);
  p.setPen(QColor(0, 0, 200));
  p.drawText(QRect(26, 66, 220, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("score editor for Orvi"));
  return img;
}

// QImage chooses the file format from the path's suffix and does not create folders, so a missing
// target folder ends up here as a failure.
bool Save(const QImage& img, const QString& path) {
  if (!img.save(path)) {
    std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Must exist before any font or text is used. It also takes Qt's own options out of argc and
  // argv, so the checks below see only what is left.
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  QString dir = QString::fromLocal8Bit(argv[1]) + "/";
  bool ok = true;
  for (int size : {16, 32, 48}) {
    // The &= still calls Save after an earlier failure, so each file is tried and each failed one
    // is reported. The size is put into the file name before the folder is added, so a "%1" in the
    // folder's name stays as it is.
    ok &= Save(ProgramIcon(size), dir + QString("icon_128_%1.png").arg(size));
    ok &= Save(DocumentIcon(size), dir + QString("icon_129_%1.png").arg(size));
  }
  ok &= Save(Logo(), dir + "bitmap_173.png");
  ok &= Save(Strip(StandardCells()), dir + "toolbar_128.png");
  ok &= Save(Strip(EditCells()), dir + "toolbar_219.png");
  ok &= Save(Strip(SelectionCells()), dir + "toolbar_227.png");
  // The "@2x" ending is Qt's naming rule for the double-density version of an image, so the base
  // name must stay equal to the one above.
  ok &= Save(Strip(StandardCells(), 2), dir + "toolbar_128@2x.png");
  ok &= Save(Strip(EditCells(), 2), dir + "toolbar_219@2x.png");
  ok &= Save(Strip(SelectionCells(), 2), dir + "toolbar_227@2x.png");
  if (argc > 2) {
    QString icons = QString::fromLocal8Bit(argv[2]) + "/";
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
      ok &= Save(ProgramIcon(size), icons + QString("partiva_%1.png").arg(size));
      // The name is a MIME type with its slash written as a dash, the form in which Linux desktops
      // look up a file type's icon.
      ok &= Save(DocumentIcon(size), icons + QString("application-x-partiva-score_%1.png").arg(size));
    }
  }
  // Returns 1 when at least one file could not be written; 2 is kept for a missing folder
  // argument.
  return ok ? 0 : 1;
}
