/*
 * Builds the score's symbols as closed polygons from boxes, slanted bars, ellipses and pen
 * strokes. A stroke's points go through Sample for a smooth dense line, then through Band, which
 * gives that line its width. Fixed symbols are built on first request and kept, while braces,
 * arpeggios and ties are built per call because their size varies. Symbols stay in staff spaces
 * with y up until Place scales and flips them; TieCurve works directly in page points.
 */
#include "render/PrintGlyphs.h"

#include <cmath>

namespace partiva::print::glyphs {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The outline around a centre line given as dense samples: the left side
// forward, the right side back.
std::vector<Point> Band(const std::vector<PenPoint>& s) {
  const size_t n = s.size();
  std::vector<Point> left, right;
  left.reserve(n);
  right.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // The direction comes from the two neighbouring samples; at either end the sample itself
    // replaces the missing one.
    const PenPoint& a = s[i > 0 ? i - 1 : 0];
    const PenPoint& b = s[i + 1 < n ? i + 1 : n - 1];
    double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::hypot(dx, dy);
    if (len > 0) {
      dx /= len;
      dy /= len;
    } else {
      // Coinciding neighbours give no direction; taking the x axis avoids dividing by zero.
      dx = 1;
      dy = 0;
    }
    const double h = s[i].width / 2;
    // (-dy, dx) is the unit normal left of travel with y up. Going along +x with width 0.2, the
    // left point lies 0.1 above the centre.
    left.push_back({s[i].x - dy * h, s[i].y + dx * h});
    right.push_back({s[i].x + dy * h, s[i].y - dx * h});
  }
  std::vector<Point> contour(left.begin(), left.end());
  contour.insert(contour.end(), right.rbegin(), right.rend());
  return contour;
}

// Points of the Catmull-Rom curve through `p`, `per` per segment.
std::vector<PenPoint> Sample(const std::vector<PenPoint>& p, int per) {
  std::vector<PenPoint> out;
  const size_t n = p.size();
  if (n < 2) return p;
  for (size_t i = 0; i + 1 < n; ++i) {
    // The end points are doubled where an outer neighbour is missing, so the curve still starts
    // and ends on the given points.
    const PenPoint& p0 = p[i > 0 ? i - 1 : 0];
    const PenPoint& p1 = p[i];
    const PenPoint& p2 = p[i + 1];
    const PenPoint& p3 = p[i + 2 < n ? i + 2 : n - 1];
    for (int k = 0; k < per; ++k) {
      const double t = static_cast<double>(k) / per, t2 = t * t, t3 = t2 * t;
      auto cr = [&](double a, double b, double c, double d) {
        // At t = 0 this yields b, so the curve passes through every given point; a and d only
        // shape the tangents.
        return 0.5 * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3);
      };
      out.push_back({cr(p0.x, p1.x, p2.x, p3.x), cr(p0.y, p1.y, p2.y, p3.y), p1.width + (p2.width - p1.width) * t});
    }
  }
  // Each segment stops short of t = 1, which the next one supplies as its t = 0, so the final
  // point is added here. Six points at 10 per segment give 51 samples.
  out.push_back(p.back());
  return out;
}

std::vector<Point> Polygon(std::initializer_list<Point> pts) { return std::vector<Point>(pts); }

std::vector<Point> Circle(double cx, double cy, double r) { return Ellipse(cx, cy, r, r, 0); }

void Add(Outline& o, std::vector<Point> contour) { o.contours.push_back(std::move(contour)); }
void Add(Outline& o, const Outline& more) {
  for (const auto& c : more.contours) o.contours.push_back(c);
}

Outline Shifted(const Outline& in, double dx, double dy = 0) {
  Outline out = in;
  for (auto& c : out.contours)
    for (Point& p : c) {
      p.x += dx;
      p.y += dy;
    }
  return out;
}

// A bar from (x0, y0) to (x1, y1) of vertical thickness t.
std::vector<Point> SlantedBar(double x0, double y0, double x1, double y1, double t) {
  return Polygon({{x0, y0 - t / 2}, {x1, y1 - t / 2}, {x1, y1 + t / 2}, {x0, y0 + t / 2}});
}

std::vector<Point> Box(double x0, double y0, double x1, double y1) {
  // With x0 < x1 and y0 < y1 the corners run counter-clockwise, like SlantedBar and an unreversed
  // Ellipse, so overlaps among these shapes stay filled under non-zero winding.
  return Polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// Head ellipses: half-axes and turn of the outer (and inner) shape.
struct HeadShape {
  double a, b, angle;
  double ia, ib, iangle;  // inner hole; ia = 0 for none
};
// Indexed by the Head value, so the rows must keep the enum's order.
constexpr HeadShape kHeads[3] = {
    {0.60, 0.42, 20, 0, 0, 0},
    {0.60, 0.42, 20, 0.44, 0.15, 28},
    {0.78, 0.47, 0, 0.32, 0.24, -55},
};

// Half the horizontal extent of a turned ellipse: a = 0.60, b = 0.42 at 20 degrees gives about
// 0.58.
double RotatedHalfWidth(double a, double b, double degrees) {
  const double r = degrees * kPi / 180;
  return std::sqrt(a * a * std::cos(r) * std::cos(r) + b * b * std::sin(r) * std::sin(r));
}

Outline MakeHead(Head head) {
  const HeadShape& s = kHeads[static_cast<int>(head)];
  const double half = RotatedHalfWidth(s.a, s.b, s.angle);
  Outline o;
  // Centring at `half` puts the leftmost point at x = 0, the head's origin.
  Add(o, Ellipse(half, 0, s.a, s.b, s.angle));
  // The hole runs the other way, so the windings cancel to zero inside it.
  if (s.ia > 0) Add(o, Ellipse(half, 0, s.ia, s.ib, s.iangle, true));
  return o;
}

Outline MakeSharp() {
  Outline o;
  Add(o, Box(0.26, -1.35, 0.41, 1.15));
  Add(o, Box(0.67, -1.15, 0.82, 1.35));
  // Both bars span 1.08, the width AccidentalWidth returns for code 1; change the two together.
  Add(o, SlantedBar(0.0, -0.62, 1.08, -0.30, 0.36));
  Add(o, SlantedBar(0.0, 0.30, 1.08, 0.62, 0.36));
  return o;
}

Outline MakeFlat() {
  Outline o;
  Add(o, Box(0.04, -0.50, 0.17, 1.75));
  Add(o, Band(Sample({{0.12, -0.48, 0.07},
                      {0.50, -0.10, 0.20},
                      {0.80, 0.30, 0.18},
                      {0.62, 0.62, 0.09},
                      {0.30, 0.48, 0.06},
                      {0.14, 0.30, 0.05}},
                     10)));
  return o;
}

Outline MakeNatural() {
  Outline o;
  Add(o, Box(0.06, -0.70, 0.18, 1.40));
  Add(o, Box(0.62, -1.40, 0.74, 0.70));
  Add(o, SlantedBar(0.06, -0.62, 0.74, -0.40, 0.34));
  Add(o, SlantedBar(0.06, 0.40, 0.74, 0.62, 0.34));
  return o;
}

Outline MakeDoubleSharp() {
  Outline o;
  Add(o, Polygon({{0.05, -0.42}, {0.15, -0.50}, {0.95, 0.42}, {0.85, 0.50}}));
  Add(o, Polygon({{0.05, 0.42}, {0.85, -0.50}, {0.95, -0.42}, {0.15, 0.50}}));
  for (double x : {0.0, 0.72})
    for (double y : {-0.50, 0.22}) Add(o, Box(x, y, x + 0.28, y + 0.28));
  return o;
}

Outline MakeDoubleFlat() {
  Outline o = MakeFlat();
  // The 0.72 shift plus a flat's 0.82 makes the 1.54 of AccidentalWidth.
  Add(o, Shifted(MakeFlat(), 0.72));
  return o;
}

Outline MakeTreble() {
  Outline o;
  Add(o, Band(Sample({{1.30, -0.08, 0.10}, {1.54, 0.22, 0.18}, {1.25, 0.66, 0.26}, {0.70, 0.56, 0.36},
                      {0.36, 0.00, 0.46}, {0.56, -0.72, 0.36}, {1.15, -1.04, 0.20}, {1.80, -0.82, 0.16},
                      {2.08, -0.12, 0.24}, {1.88, 0.64, 0.34}, {1.38, 1.36, 0.42}, {0.98, 2.15, 0.40},
                      {0.92, 3.00, 0.28}, {1.12, 3.80, 0.18}, {1.42, 4.34, 0.13}, {1.72, 4.14, 0.13},
                      {1.78, 3.45, 0.18}, {1.52, 2.65, 0.20}, {1.42, 1.70, 0.15}, {1.46, 0.40, 0.14},
                      {1.52, -1.00, 0.14}, {1.50, -2.00, 0.15}, {1.30, -2.54, 0.16}, {0.90, -2.62, 0.18},
                      {0.62, -2.32, 0.18}},
                     9)));
  Add(o, Circle(0.88, -2.16, 0.38));
  return o;
}

Outline MakeBass() {
  Outline o;
  Add(o, Circle(0.42, -0.02, 0.34));
  Add(o, Band(Sample({{0.20, 0.10, 0.12},
                      {0.50, 0.72, 0.16},
                      {1.15, 1.02, 0.18},
                      {1.82, 0.68, 0.30},
                      {2.00, -0.18, 0.40},
                      {1.72, -1.10, 0.32},
                      {1.05, -1.95, 0.18},
                      {0.12, -2.62, 0.05}},
                     9)));
  Add(o, Circle(2.48, 0.50, 0.15));
  Add(o, Circle(2.48, -0.50, 0.15));
  return o;
}

Outline MakeFlag(bool up) {
  // Negating y mirrors the flag for a down stem; x is untouched, so both flags go to the right.
  const double s = up ? 1 : -1;
  Outline o;
  Add(o, Band(Sample({{0.06, 0.00 * s, 0.12},
                      {0.16, -0.50 * s, 0.46},
                      {0.66, -1.15 * s, 0.40},
                      {1.00, -1.95 * s, 0.26},
                      {0.88, -2.65 * s, 0.12},
                      {0.68, -3.00 * s, 0.05}},
                     6)));
  return o;
}

Outline MakeQuarterRest() {
  Outline o;
  Add(o, Band(Sample({{0.28, 1.55, 0.06},
                      {0.74, 0.96, 0.34},
                      {0.32, 0.30, 0.12},
                      {0.78, -0.45, 0.34},
                      {0.30, -0.72, 0.12},
                      {0.22, -1.10, 0.14},
                      {0.52, -1.48, 0.06}},
                     12)));
  return o;
}

// Eighth (1 hook) to 64th (4 hooks): hooks on a slanted stem.
Outline MakeHookRest(int hooks) {
  Outline o;
  // One hook spans y 0.55 down to -0.95, four hooks 2.05 down to -2.45; the stem ends 1.5 below
  // the lowest hook.
  const double top = 0.55 + 0.5 * (hooks - 1);
  const double slope = 0.28;  // leftward per staff space down
  // Moving the top right by the slope for each extra hook leaves the lowest hook at x = 1.05
  // whatever the count. RestWidth grows by the same 0.28 per hook.
  const double topX = 1.05 + slope * (hooks - 1);
  const double bottom = top - 1.5 - (hooks - 1) * 1.0;
  Add(o, Polygon({{topX - 0.06, top + 0.05},
                  {topX + 0.08, top + 0.05},
                  {topX + 0.08 - slope * (top - bottom), bottom},
                  {topX - 0.06 - slope * (top - bottom), bottom}}));
  for (int k = 0; k < hooks; ++k) {
    const double y = top - k * 1.0;
    // Each hook steps left by the slope so that it still meets the leaning stem.
    const double x = topX - slope * (k * 1.0);
    Add(o, Circle(x - 0.72, y - 0.12, 0.22));
    Add(o, Band(Sample({{x - 0.80, y - 0.22, 0.06}, {x - 0.40, y - 0.26, 0.10}, {x, y - 0.02, 0.10}}, 8)));
  }
  return o;
}

}  // namespace

std::vector<Point> Ellipse(double cx, double cy, double a, double b, double degrees, bool reverse) {
  constexpr int kSteps = 22;
  const double r = degrees * kPi / 180, c = std::cos(r), s = std::sin(r);
  std::vector<Point> pts;
  pts.reserve(kSteps);
  for (int i = 0; i < kSteps; ++i) {
    // Counting down from a full turn visits the same points in the opposite direction. The first
    // point is not repeated at the end.
    const double t = 2 * kPi * (reverse ? kSteps - i : i) / kSteps;
    const double x = a * std::cos(t), y = b * std::sin(t);
    pts.push_back({cx + x * c - y * s, cy + x * s + y * c});
  }
  return pts;
}

Outline Stroke(const std::vector<PenPoint>& points, int samplesPerSegment) {
  Outline o;
  // Fewer than two points give an empty outline, not a contour without area.
  if (points.size() >= 2) Add(o, Band(Sample(points, samplesPerSegment)));
  return o;
}

double HeadWidth(Head head) {
  const HeadShape& s = kHeads[static_cast<int>(head)];
  return 2 * RotatedHalfWidth(s.a, s.b, s.angle);
}

const Outline& HeadOutline(Head head) {
  // Built once on the first call and shared, so the reference stays valid between calls. The order
  // must follow Head.
  static const Outline heads[3] = {MakeHead(Head::kBlack), MakeHead(Head::kHalf), MakeHead(Head::kWhole)};
  return heads[static_cast<int>(head)];
}

double AccidentalWidth(int code) {
  switch (code) {
    case 1: return 1.08;
    case 2: return 0.82;
    case 3: return 0.80;
    case 4: return 1.0;
    case 5: return 1.54;
    // Unknown codes take no width, matching their empty outline in AccidentalOutline.
    default: return 0;
  }
}

const Outline& AccidentalOutline(int code) {
  static const Outline none;
  static const Outline all[5] = {MakeSharp(), MakeFlat(), MakeNatural(), MakeDoubleSharp(), MakeDoubleFlat()};
  return code >= 1 && code <= 5 ? all[code - 1] : none;
}

const Outline& TrebleClef() {
  static const Outline o = MakeTreble();
  return o;
}

const Outline& BassClef() {
  static const Outline o = MakeBass();
  return o;
}

const Outline& Flag(bool stemUp) {
  static const Outline up = MakeFlag(true), down = MakeFlag(false);
  return stemUp ? up : down;
}

const Outline& RestOutline(int lengthCode) {
  static const Outline none;
  static const Outline rests[5] = {MakeQuarterRest(), MakeHookRest(1), MakeHookRest(2), MakeHookRest(3),
                                   MakeHookRest(4)};
  // Code 3 is the quarter rest at index 0; codes 4 to 7 have one to four hooks.
  return lengthCode >= 3 && lengthCode <= 7 ? rests[lengthCode - 3] : none;
}

double RestWidth(int lengthCode) {
  // These codes have no outline here but still need a width for the layout's blocks.
  if (lengthCode <= 2) return 1.2;
  if (lengthCode == 3) return 1.0;
  return 1.2 + 0.28 * (lengthCode - 4);
}

Outline Brace(double height) {
  Outline o;
  const double h = height;
  // Draws one half, from the top end for sign 1 and from the bottom end for -1. y(f) lies the
  // fraction f of the height from that end, so the halves meet at f = 0.5: y = -4 for height 8.
  // Only y scales with the height; pen widths and the reach to the left stay fixed.
  auto half = [&](double sign) {
    // From the end (thin, at the right) to the middle tip.
    const double y0 = sign > 0 ? 0 : -h;
    auto y = [&](double f) { return y0 - sign * f * h; };
    Add(o, Band(Sample({{-0.05, y(0.0), 0.06},
                        {-0.55, y(0.08), 0.26},
                        {-0.68, y(0.25), 0.46},
                        {-0.78, y(0.42), 0.30},
                        {-1.25, y(0.50), 0.05}},
                       16)));
  };
  half(1);
  half(-1);
  return o;
}

Outline Arpeggio(double height) {
  std::vector<PenPoint> s;
  // A wave is one staff space long, so this takes 16 samples per wave, and at least 8 for a short
  // line. They are dense enough to go to Band without Sample.
  const int n = std::max(8, static_cast<int>(height * 16));
  for (int i = 0; i <= n; ++i) {
    const double y = -height * i / n;
    s.push_back({0.3 + 0.22 * std::sin(2 * kPi * y / 1.0), y, 0.13});
  }
  Outline o;
  Add(o, Band(s));
  return o;
}

Outline Place(const Outline& outline, Point at, double space) {
  Outline out;
  out.contours.reserve(outline.contours.size());
  for (const auto& c : outline.contours) {
    std::vector<Point> pts;
    pts.reserve(c.size());
    // The flip reverses every contour alike, so holes still run against their outer shape. At
    // (100, 200) with space 5, the point (0.6, 1) lands on (103, 195).
    for (const Point& p : c) pts.push_back({at.x + p.x * space, at.y - p.y * space});
    out.contours.push_back(std::move(pts));
  }
  return out;
}

Outline TieCurve(Point from, Point to, double bulge, double thickness) {
  constexpr int kSteps = 18;
  // Swapping the end points turns the normal round, so the left point has to come first for the
  // sign of `bulge` to keep its meaning.
  const double dx = to.x - from.x, dy = to.y - from.y;
  const double len = std::hypot(dx, dy);
  // Perpendicular on the page, pointing down for a positive bulge.
  const double nx = len > 0 ? -dy / len : 0, ny = len > 0 ? dx / len : 1;
  std::vector<PenPoint> s;
  for (int i = 0; i <= kSteps; ++i) {
    const double t = static_cast<double>(i) / kSteps;
    // A parabola, zero at both ends and the full `bulge` at t = 0.5. From (0, 0) to (100, 0) with
    // bulge -6 the middle is (50, -6), above the line.
    const double off = bulge * 4 * t * (1 - t);
    // The pen narrows to 18 percent of `thickness` at the tips, so they taper without vanishing.
    s.push_back({from.x + dx * t + nx * off, from.y + dy * t + ny * off,
                 thickness * (0.18 + 0.82 * std::sin(kPi * t))});
  }
  Outline o;
  Add(o, Band(s));
  return o;
}

}  // namespace partiva::print::glyphs
