// The drawing surface: exclusive rectangle and line ends, raster operations,
// arcs, masked and AND copies, text placement and clipping.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "RenderProbe.h"
#include "platform/qt/Surface.h"

using partiva::Rgb;
using partiva::Surface;
using namespace probe;

namespace {

TEST(Surface, StartsFilledAndIsRgb32) {
  Surface s(20, 10, Rgb(1, 2, 3));
  EXPECT_EQ(s.Image().format(), QImage::Format_RGB32);
  EXPECT_EQ(s.GetPixel(0, 0), Rgb(1, 2, 3));
  EXPECT_EQ(s.GetPixel(19, 9), Rgb(1, 2, 3));
  EXPECT_EQ(s.GetPixel(20, 0), Rgb()) << "outside reads as black";
}

TEST(Surface, FillRectExcludesRightAndBottom) {
  Surface s(20, 20);
  s.FillRect(2, 3, 5, 7, kBlack);
  EXPECT_EQ(Count(s, 0, 0, 20, 20, kBlack), 3 * 4);
  EXPECT_EQ(s.GetPixel(2, 3), kBlack);
  EXPECT_EQ(s.GetPixel(4, 6), kBlack);
  EXPECT_EQ(s.GetPixel(5, 6), kWhite);
  EXPECT_EQ(s.GetPixel(4, 7), kWhite);
  s.FillRect(10, 10, 5, 5, kBlack);  // corners swapped: empty
  EXPECT_EQ(Count(s, 0, 0, 20, 20, kBlack), 12);
  s.FillRect(-5, -5, 100, 1, kGrey);  // clipped
  EXPECT_EQ(Count(s, 0, 0, 20, 20, kGrey), 20);
}

TEST(Surface, LinesExcludeTheirEndPoint) {
  Surface s(30, 30);
  s.Line(2, 5, 10, 5, kBlack);  // 2..9
  EXPECT_EQ(Count(s, 0, 5, 30, 6, kBlack), 8);
  EXPECT_EQ(s.GetPixel(10, 5), kWhite);
  s.Line(20, 10, 20, 3, kGrey);  // upward: 10 down to 4
  EXPECT_EQ(Count(s, 20, 0, 21, 30, kGrey), 7);
  EXPECT_EQ(s.GetPixel(20, 3), kWhite);
  EXPECT_EQ(s.GetPixel(20, 10), kGrey);
  Surface d(30, 30);
  d.Line(0, 0, 10, 5, kBlack);  // diagonal: one pixel per column, end excluded
  EXPECT_EQ(Count(d, 0, 0, 30, 30, kBlack), 10);
  EXPECT_EQ(d.GetPixel(0, 0), kBlack);
  EXPECT_EQ(d.GetPixel(10, 5), kWhite);
  d.Line(-100, 20, 100, 20, kGrey);  // clipped
  EXPECT_EQ(Count(d, 0, 20, 30, 21, kGrey), 30);
}

// The pixels of a line as the plain Bresenham walk sets them one by one,
// each clipped on its own.
void ReferenceLine(Surface& s, int x0, int y0, int x1, int y1, Rgb pen) {
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy, x = x0, y = y0;
  while (x != x1 || y != y1) {
    s.SetPixel(x, y, pen);
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x += sx;
    if (e2 <= dx) err += dx, y += sy;
  }
}

TEST(Surface, LinesMatchThePixelByPixelWalkInsideAndAcrossTheEdges) {
  std::mt19937 rng(11);
  Surface fast(64, 48), slow(64, 48);
  for (int k = 0; k < 3000; ++k) {
    // Mostly on the surface, some across or beyond an edge; every direction.
    const int spread = k % 3 == 0 ? 100 : 60;
    auto coord = [&](int size) { return static_cast<int>(rng() % spread) - (spread - size) / 2; };
    const int x0 = coord(64), y0 = coord(48), x1 = coord(64), y1 = coord(48);
    const Rgb pen(static_cast<uint8_t>(k), static_cast<uint8_t>(k * 7), static_cast<uint8_t>(k * 13));
    fast.Line(x0, y0, x1, y1, pen);
    ReferenceLine(slow, x0, y0, x1, y1, pen);
    ASSERT_TRUE(SameRegion(fast, slow, 0, 0, 64, 48)) << x0 << "," << y0 << " -> " << x1 << "," << y1;
  }
}

TEST(Surface, PolyLineDrawsEveryCornerButTheLastPoint) {
  Surface s(40, 40);
  s.PolyLine({5, 5, 5, 10, 20, 10, 20, 5}, kBlack);
  EXPECT_EQ(s.GetPixel(5, 5), kBlack);
  EXPECT_EQ(s.GetPixel(5, 10), kBlack);
  EXPECT_EQ(s.GetPixel(20, 10), kBlack);
  EXPECT_EQ(s.GetPixel(20, 6), kBlack);
  EXPECT_EQ(s.GetPixel(20, 5), kWhite);
  EXPECT_EQ(Count(s, 0, 0, 40, 40, kBlack), 5 + 15 + 5);
}

TEST(Surface, PatternXorAndInversion) {
  Surface s(10, 10);
  s.SetPixel(1, 1, kGrey);
  s.PatternXorRect(0, 0, 4, 4, Rgb(51, 0, 51));
  EXPECT_EQ(s.GetPixel(0, 0), kShortTint);
  EXPECT_EQ(s.GetPixel(1, 1), Rgb(128 ^ 51, 128, 128 ^ 51));
  EXPECT_EQ(s.GetPixel(4, 4), kWhite);
  s.PatternXorRect(0, 0, 4, 4, Rgb(51, 0, 51));  // twice restores
  EXPECT_EQ(s.GetPixel(0, 0), kWhite);
  EXPECT_EQ(s.GetPixel(1, 1), kGrey);
  s.InvertRect(0, 0, 2, 2);
  EXPECT_EQ(s.GetPixel(0, 0), kBlack);
  EXPECT_EQ(s.GetPixel(1, 1), Rgb(127, 127, 127));
  EXPECT_EQ(s.GetPixel(2, 2), kWhite);
  EXPECT_EQ(qAlpha(s.Image().pixel(0, 0)), 255) << "pixels stay opaque";
}

TEST(Surface, AndCombineAndMaskedCopy) {
  Surface glyph(3, 1);
  glyph.SetPixel(0, 0, kBlack);
  glyph.SetPixel(1, 0, Rgb(128, 0, 0));
  Surface s(10, 10, Rgb(200, 200, 200));
  s.AndFrom(glyph, 4, 4, 3, 1);
  EXPECT_EQ(s.GetPixel(4, 4), kBlack);
  EXPECT_EQ(s.GetPixel(5, 4), Rgb(128 & 200, 0, 0));
  EXPECT_EQ(s.GetPixel(6, 4), Rgb(200, 200, 200)) << "white leaves the picture";

  Surface strip(4, 1, partiva::colors::kMagenta);
  strip.SetPixel(2, 0, Rgb(10, 20, 30));
  strip.SetPixel(3, 0, kBlack);
  Surface t(10, 10);
  t.DrawMasked(strip, 0, 0, 2, 1, 2, 0);  // the strip's second cell of width 2
  EXPECT_EQ(t.GetPixel(0, 0), Rgb(10, 20, 30));
  EXPECT_EQ(t.GetPixel(1, 0), kBlack);
  t.DrawMasked(strip, 5, 5, 2, 1, 0, 0);  // all magenta: nothing
  EXPECT_EQ(CountNonWhite(t, 0, 1, 10, 10), 0);
  // Clipped at every edge without harm.
  t.AndFrom(glyph, -1, 9, 3, 1);
  EXPECT_EQ(t.GetPixel(0, 9), Rgb(128, 0, 0));
  EXPECT_EQ(t.GetPixel(1, 9), kWhite);
  t.CopyFrom(glyph, 9, -3, 3, 5);
  EXPECT_EQ(t.GetPixel(9, 0), kWhite);
}

TEST(Surface, ArcsRunOnTheirSideOfTheEllipse) {
  // Counter-clockwise from the left point to the right point: the lower half.
  Surface low(60, 30);
  low.Arc(10, 10, 50, 20, 10, 17, 50, 17, false, kBlack);
  QRect b;
  ASSERT_TRUE(BlackBounds(low, 0, 0, 60, 30, b));
  EXPECT_GE(b.top(), 14);
  EXPECT_EQ(b.bottom(), 19) << "the rectangle's bottom edge is excluded";
  EXPECT_GE(b.left(), 10);
  EXPECT_LE(b.right(), 49);
  // Clockwise from the left point: the upper half; corners may come swapped.
  Surface high(60, 30);
  high.Arc(10, 20, 50, 10, 10, 15, 50, 15, true, kBlack);
  ASSERT_TRUE(BlackBounds(high, 0, 0, 60, 30, b));
  EXPECT_EQ(b.top(), 10);
  EXPECT_LE(b.bottom(), 15);
  // Connected: every column between the ends has ink.
  for (int x = b.left(); x <= b.right(); ++x) EXPECT_GT(Count(high, x, 0, x + 1, 30, kBlack), 0) << x;
}

TEST(Surface, TextIsPlacedByItsCellAndCanBeOpaque) {
  partiva::SurfaceFont font([] {
    QFont f;
    f.setFamilies(partiva::ScoreFontFamilies());
    f.setPixelSize(15);
    return f;
  }());
  ASSERT_GT(font.Height(), 10);
  Surface s(200, 60);
  s.TextOut(20, 10, "Hello", font, kBlack);
  QRect b;
  ASSERT_TRUE(BlackBounds(s, 0, 0, 200, 60, b));
  EXPECT_GE(b.top(), 10);
  EXPECT_LT(b.bottom(), 10 + font.Height());
  EXPECT_GE(b.left(), 19);
  EXPECT_LE(b.right(), 20 + font.TextWidth("Hello") + 1);
  // The same text twice in the same place draws the same pixels.
  Surface t(200, 60);
  t.TextOut(20, 10, "Hello", font, kBlack);
  EXPECT_TRUE(SameRegion(s, t, 0, 0, 200, 60));
  // Opaque: the cell is filled first.
  Surface o(200, 60, Rgb(0, 0, 255));
  o.TextOut(20, 10, "7", font, kBlack, true, kWhite);
  EXPECT_EQ(o.GetPixel(20, 10), kWhite);
  EXPECT_EQ(o.GetPixel(20, 10 + font.Height()), Rgb(0, 0, 255));
  EXPECT_EQ(o.GetPixel(19, 10), Rgb(0, 0, 255));
  // Text partly outside the surface is clipped.
  s.TextOut(190, 55, "Hello", font, kBlack);
  s.TextOut(-30, -5, "Hello", font, kBlack);
}

TEST(Surface, AKeptCopyOfThePictureDoesNotChange) {
  Surface s(10, 10);
  const QImage before = s.Image();
  s.FillRect(0, 0, 10, 10, kBlack);
  EXPECT_EQ(before.pixel(5, 5), qRgb(255, 255, 255));
  EXPECT_EQ(s.GetPixel(5, 5), kBlack);
}

// Every operation drawn band by band gives the picture drawn whole, each
// band changing its own rows only: the redraw relies on both.
TEST(Surface, BandsDrawTheirRowsOfThePictureAndNothingElse) {
  Surface strip(40, 12, Rgb(255, 0, 255));
  strip.FillRect(3, 1, 9, 11, kDarkRed);
  strip.FillRect(25, 0, 31, 12, kNavy);
  const partiva::MaskedStrip cells(strip, 20);
  Surface glyph(9, 14);
  glyph.Line(0, 0, 9, 14, kBlack);
  glyph.FillRect(2, 5, 6, 9, kGrey);
  const partiva::AndGlyph andGlyph(glyph);
  const partiva::SurfaceFont font(QFont(partiva::ScoreFontFamilies().first(), 13));
  const auto draw = [&](Surface& s) {
    s.FillRect(0, 0, 60, 70, kWhite);
    s.FillRect(5, 8, 50, 33, Rgb(10, 200, 30));
    s.PatternXorRect(-3, 12, 40, 52, Rgb(0, 51, 51));
    s.InvertRect(20, 28, 58, 31);
    s.Line(2, 60, 57, 3, kBlack);
    s.Line(30, -5, 30, 80, kNavy);
    s.Line(59, 20, -4, 21, kDarkRed);
    s.PolyLine({4, 4, 4, 50, 40, 66, 55, 10}, kGrey);
    s.Arc(10, 15, 50, 45, 10, 30, 50, 30, false, kBlack);
    s.Arc(0, 20, 60, 64, 0, 40, 60, 40, true, kNavy);
    s.CopyFrom(glyph, 44, 25, 9, 14);
    s.AndFrom(glyph, 12, 30, 9, 14);
    s.AndCombine(andGlyph, 25, 37);
    s.DrawMasked(strip, 8, 18, 40, 12, 0, 0);
    s.DrawStripCell(cells, 1, 33, 45, 2, 8);
    s.DrawStripCell(cells, 0, -5, 27);
    s.TextOut(3, 22, "Band テキスト 9", font, kDarkRed);
    s.TextOut(14, 41, "3", font, kBlack, true, kWhite);
    s.SetPixel(7, 29, kNavy);
  };
  Surface whole(60, 70);
  draw(whole);
  for (int n : {2, 3, 7, 70}) {
    constexpr Rgb kStart(1, 2, 3);
    Surface banded(60, 70, kStart);
    for (int b = 0; b < n; ++b) {
      const int top = 70 * b / n, bottom = 70 * (b + 1) / n;
      Surface band = banded.Band(top, bottom);
      EXPECT_TRUE(band.Image().isNull());
      EXPECT_TRUE(band.RowsVisible(top, top + 1));
      EXPECT_FALSE(band.RowsVisible(bottom, bottom + 5));
      draw(band);
      // Rows below the band are as they started.
      EXPECT_EQ(Count(banded, 0, bottom, 60, 70, kStart), 60 * (70 - bottom)) << n << " " << b;
      if (bottom < 70) EXPECT_EQ(band.GetPixel(0, bottom), Rgb()) << "a band reads its own rows only";
    }
    EXPECT_TRUE(SameRegion(banded, whole, 0, 0, 60, 70)) << n << " bands";
  }
}

}  // namespace
