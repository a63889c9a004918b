/*
 * Draws one member of a score into an in-memory surface and gives tests ways to question the
 * pixels. `Rendered` wires surface, cursor, options and renderer together and draws once on
 * construction; a test that then changes the cursor or the renderer must call `Redraw` before it
 * looks again. The counting helpers and `BlackBounds` scan half-open rectangles, while the two
 * comparison helpers return assertion results that name the first differing pixel. A typical test
 * renders a plain and a marked score, adds the expected marks to a copy of the plain picture and
 * compares the two.
 */
#include "RenderProbe.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "render/ScoreLayout.h"

namespace probe {

Rendered::Rendered(COrviDTMDoc& doc, int nMember, int nHorzPos, int nCheck, int nNumbers)
    : surface(layout::kSurfaceWidth, layout::kSurfaceHeight) {
  options.nAutoMeasureCheck = nCheck;
  options.nMeasureNumber = nNumbers;
  // The renderer receives the addresses of sibling members, so a `Rendered` has to stay where it
  // was built for as long as it is drawn with.
  renderer.Create(&surface, &doc, &cursor);
  renderer.SetOptions(&options);
  renderer.SetMember(doc.GetMember(nMember), nMember);
  // The scroll position has to be set before the first drawing, as the picture depends on it.
  renderer.m_nHorzPos = nHorzPos;
  renderer.Redraw();
}

void Rendered::Redraw() { renderer.Redraw(); }

int Count(const partiva::Surface& s, int l, int t, int r, int b, Rgb c) {
  int n = 0;
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x) n += s.GetPixel(x, y) == c;
  return n;
}

int CountNonWhite(const partiva::Surface& s, int l, int t, int r, int b) {
  int n = 0;
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x) n += s.GetPixel(x, y) != kWhite;
  return n;
}

int CountShade(const partiva::Surface& s, int l, int t, int r, int b, Rgb c) {
  int n = 0;
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x) {
      const Rgb p = s.GetPixel(x, y);
      if (p == kWhite) continue;
      // p = white + a * (c - white) for one a in (0, 1], every channel within 2.
      const int dr = 255 - c.r, dg = 255 - c.g, db = 255 - c.b;
      // The channel in which `c` is furthest from white gives the finest measure of the blend. For
      // navy the distances are 255, 255 and 127; a pixel (128, 128, 192) gives a = 127 / 255,
      // about 0.5, and blue is then expected near 191.8, which matches. `c` must not be white, or
      // `big` would be 0.
      const int big = std::max({dr, dg, db});
      const int got = big == dr ? 255 - p.r : big == dg ? 255 - p.g : 255 - p.b;
      const double a = static_cast<double>(got) / big;
      if (a <= 0 || a > 1.0001) continue;
      auto near = [&](int pc, int d) { return std::abs(pc - (255 - a * d)) <= 2.5; };
      n += near(p.r, dr) && near(p.g, dg) && near(p.b, db);
    }
  return n;
}

bool BlackBounds(const partiva::Surface& s, int l, int t, int r, int b, QRect& out) {
  // The box starts inside out, so with no black pixel x1 stays below x0 and `out` is left
  // untouched. The corners are inclusive.
  int x0 = r, y0 = b, x1 = l - 1, y1 = t - 1;
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x)
      if (s.GetPixel(x, y) == kBlack) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  if (x1 < x0) return false;
  out = QRect(QPoint(x0, y0), QPoint(x1, y1));
  return true;
}

namespace {
std::string Hex(Rgb c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", c.r, c.g, c.b);
  return buf;
}
}  // namespace

::testing::AssertionResult GlyphCombinedAt(const partiva::Surface& result, const partiva::Surface& base,
                                           const partiva::Surface& glyph, int x, int y, int margin) {
  if (glyph.Width() == 0) return ::testing::AssertionFailure() << "glyph not loaded";
  int inked = 0;
  for (int py = y - margin; py < y + glyph.Height() + margin; ++py)
    for (int px = x - margin; px < x + glyph.Width() + margin; ++px) {
      Rgb expected = base.GetPixel(px, py);
      const int gx = px - x, gy = py - y;
      if (gx >= 0 && gy >= 0 && gx < glyph.Width() && gy < glyph.Height()) {
        const Rgb g = glyph.GetPixel(gx, gy);
        if (g != kWhite) ++inked;
        // ANDing with white leaves the base as it was and ANDing with black gives black, so pixels
        // under the white ground of the glyph must still show the base.
        expected = Rgb(expected.r & g.r, expected.g & g.g, expected.b & g.b);
      }
      const Rgb got = result.GetPixel(px, py);
      if (got != expected)
        return ::testing::AssertionFailure() << "at (" << px << ", " << py << ") expected " << Hex(expected)
                                             << " got " << Hex(got);
    }
  // A blank glyph would match any unchanged picture, so at least one inked pixel is required.
  if (inked == 0) return ::testing::AssertionFailure() << "glyph has no ink";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameRegion(const partiva::Surface& a, const partiva::Surface& b, int l, int t, int r,
                                      int bottom, int dxB) {
  // `b` is read `dxB` pixels further right, which lets a scrolled picture be compared with the
  // unscrolled one.
  for (int y = t; y < bottom; ++y)
    for (int x = l; x < r; ++x)
      if (a.GetPixel(x, y) != b.GetPixel(x + dxB, y))
        return ::testing::AssertionFailure() << "differ at (" << x << ", " << y << "): " << Hex(a.GetPixel(x, y))
                                             << " vs " << Hex(b.GetPixel(x + dxB, y));
  return ::testing::AssertionSuccess();
}

}  // namespace probe
