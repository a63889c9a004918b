#pragma once
// The notation symbols of the printed score as outlines of our own, in staff
// spaces with y growing upward from each symbol's origin (as font designers
// draw): note heads, accidentals, clefs, flags, rests, the brace, ties and
// the arpeggio line. Curved strokes are built from a centre line through
// given points with a width at each point (a pen of changing width), so
// thick and thin parts swell and taper as engraved symbols do.
#include <vector>

#include "render/PagePainter.h"

namespace partiva::print::glyphs {

// A centre-line point with the pen's width there.
struct PenPoint {
  double x, y, width;
};

// The outline of a stroke along the smooth curve through `points`.
Outline Stroke(const std::vector<PenPoint>& points, int samplesPerSegment = 12);

// An ellipse of half-axes a, b turned by `degrees` (counter-clockwise),
// centred at (cx, cy); `reverse` runs it the other way (a hole).
std::vector<Point> Ellipse(double cx, double cy, double a, double b, double degrees, bool reverse = false);

// Note heads, origin at the left end of the head on its staff position.
// Width of each in staff spaces.
enum class Head { kBlack, kHalf, kWhole };
double HeadWidth(Head head);
const Outline& HeadOutline(Head head);

// Accidentals, origin at the left edge on the note's staff position.
// Codes as the score's semitone field (1 sharp .. 5 double flat).
double AccidentalWidth(int code);
const Outline& AccidentalOutline(int code);

// Clefs, origin at the left edge: the treble clef on the G line, the bass
// clef on the F line.
const Outline& TrebleClef();
const Outline& BassClef();
constexpr double kClefWidth = 2.6;

// One flag, origin at the stem end (stem up: the flag hangs down to the
// right; stem down: it rises to the right).
const Outline& Flag(bool stemUp);

// Rests, origin at the left edge on the middle line; length codes 3..7
// (the whole and half rests are blocks the layout draws).
const Outline& RestOutline(int lengthCode);
double RestWidth(int lengthCode);

// A brace from y = 0 down to y = -height (staff spaces), origin at its
// right-hand top.
Outline Brace(double height);

// A wavy vertical line from y = 0 down to y = -height, origin at its left.
Outline Arpeggio(double height);

// Moves and scales an outline drawn in staff spaces (y up) onto the page:
// (x, y) goes to (at.x + x * space, at.y - y * space).
Outline Place(const Outline& outline, Point at, double space);

// A tie or slur between two page points, bulging `bulge` points to one side
// (negative: upward on the page), thickest `thickness` in the middle.
Outline TieCurve(Point from, Point to, double bulge, double thickness);

}  // namespace partiva::print::glyphs
