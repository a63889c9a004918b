#pragma once
// The two clefs as paths, in the pixels of their glyph images (treble 22 x 57,
// bass 21 x 33): partiva_draw_glyphs draws the images from them, and the
// score picture at a scale draws the clefs from them at its resolution.
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace glyph_paths {

// Treble clef, placed 10 rows above the top staff line: the lines fall on
// rows 10, 18, 26, 34 and 42 and the spiral turns round the G line (row 34).
inline void PaintTrebleClef(QPainter& p) {
  QPen pen(Qt::black, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  QPainterPath s;
  // Spiral round the G line, outward, then up into the top loop.
  s.moveTo(12.0, 34.5);
  s.cubicTo(9.0, 34.0, 8.5, 30.5, 11.5, 29.0);
  s.cubicTo(16.0, 27.5, 19.0, 32.0, 17.5, 36.5);
  s.cubicTo(15.5, 41.5, 6.0, 42.0, 3.5, 37.0);
  s.cubicTo(1.0, 31.0, 6.5, 25.0, 11.0, 20.5);
  s.cubicTo(15.0, 16.5, 17.5, 11.0, 16.5, 5.0);
  s.cubicTo(16.0, 1.5, 13.0, 1.0, 11.5, 4.5);
  s.cubicTo(9.5, 9.5, 10.0, 20.0, 11.5, 30.0);
  // The spine goes on down below the staff into the hook.
  s.cubicTo(12.5, 38.0, 14.0, 46.0, 13.0, 50.5);
  s.cubicTo(12.0, 55.0, 6.5, 55.5, 6.0, 51.5);
  p.drawPath(s);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawEllipse(QPointF(7.5, 51.0), 2.6, 2.6);
  // Thicker downstroke on the left of the spiral.
  QPen thick(Qt::black, 3.0, Qt::SolidLine, Qt::RoundCap);
  p.setPen(thick);
  p.setBrush(Qt::NoBrush);
  QPainterPath d;
  d.moveTo(9.0, 24.5);
  d.cubicTo(5.0, 29.0, 3.2, 33.0, 4.0, 36.5);
  p.drawPath(d);
}

// Bass clef, its top on the top staff line: lines on rows 0, 8, 16, 24 and
// 32; the head sits on the F line (row 8), the two dots in the spaces round it.
inline void PaintBassClef(QPainter& p) {
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawEllipse(QPointF(3.8, 8.6), 3.0, 3.0);
  QPen pen(Qt::black, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  QPainterPath s;
  s.moveTo(2.0, 7.5);
  s.cubicTo(3.0, 2.0, 9.0, 0.5, 12.5, 2.5);
  s.cubicTo(16.5, 5.0, 16.0, 12.0, 13.0, 17.0);
  s.cubicTo(10.0, 22.0, 5.0, 26.5, 1.5, 29.0);
  p.drawPath(s);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawEllipse(QPointF(18.5, 4.5), 1.6, 1.6);
  p.drawEllipse(QPointF(18.5, 12.5), 1.6, 1.6);
}

}  // namespace glyph_paths
