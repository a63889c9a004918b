// The score picture drawn at a scale: the same geometry at the device
// resolution. At 1 the scaled surface is the plain one; at 2 every staff
// line is two sharp rows at twice its place, note heads and texts sit at
// twice their places, and glyph ink is drawn, not enlarged.
#include <gtest/gtest.h>

#include <QRect>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "RenderProbe.h"
#include "SampleScores.h"
#include "platform/qt/Surface.h"
#include "render/ScoreGlyphs.h"
#include "render/ScoreLayout.h"
#include "render/ScoreRenderer.h"

using partiva::Rgb;
using partiva::Surface;
using namespace probe;

namespace {

// One member of a score drawn onto a surface of the given scale.
struct ScaledPicture {
  ScaledPicture(COrviDTMDoc& doc, double scale, int horz = 0, unsigned bands = 1)
      : surface(layout::kSurfaceWidth, layout::kSurfaceHeight, scale, partiva::colors::kWhite) {
    renderer.Create(&surface, &doc, &cursor);
    renderer.SetMember(doc.GetMember(0), 0);
    renderer.SetBands(bands);
    renderer.m_nHorzPos = horz;
    renderer.Redraw();
  }
  Surface surface;
  CScoreCursorState cursor;
  CScoreRenderer renderer;
};

bool SameImage(const Surface& a, const Surface& b) { return a.Image() == b.Image(); }

// Bounds of the dark pixels (text ink, its antialiased edges included).
bool DarkBounds(const Surface& s, int l, int t, int r, int b, QRect& out) {
  int x0 = r, y0 = b, x1 = l - 1, y1 = t - 1;
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x) {
      const Rgb c = s.GetPixel(x, y);
      if (c.r + c.g + c.b < 3 * 128) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    }
  if (x1 < x0) return false;
  out = QRect(QPoint(x0, y0), QPoint(x1, y1));
  return true;
}

TEST(Scale, AtOneTheScaledSurfaceIsThePlainOneAndSoIsThePicture) {
  const Surface one(40, 30, 1.0, partiva::colors::kWhite);
  EXPECT_FALSE(one.IsScaled());
  EXPECT_EQ(one.Width(), 40);
  EXPECT_EQ(one.Height(), 30);
  auto doc = sample::DemoScore();
  Rendered plain(*doc);
  ScaledPicture scaled(*doc, 1.0);
  EXPECT_TRUE(SameImage(plain.surface, scaled.surface));
}

TEST(Scale, SurfaceSizesAndOperationsAtTwo) {
  Surface s(50, 40, 2.0, partiva::colors::kWhite);
  ASSERT_TRUE(s.IsScaled());
  EXPECT_EQ(s.Width(), 100);
  EXPECT_EQ(s.Height(), 80);
  EXPECT_EQ(s.LogicalWidth(), 50);
  s.FillRect(2, 3, 5, 7, kBlack);  // device [4, 10) x [6, 14)
  EXPECT_EQ(Count(s, 0, 0, 100, 80, kBlack), 6 * 8);
  EXPECT_EQ(s.GetPixel(4, 6), kBlack);
  EXPECT_EQ(s.GetPixel(9, 13), kBlack);
  EXPECT_EQ(s.GetPixel(10, 13), kWhite);
  s.Line(10, 20, 30, 20, kGrey);  // device columns 20..59, rows 40 and 41
  EXPECT_EQ(Count(s, 0, 38, 100, 44, kGrey), 40 * 2);
  EXPECT_EQ(s.GetPixel(19, 40), kWhite);
  EXPECT_EQ(s.GetPixel(60, 40), kWhite);
  s.Line(40, 30, 40, 10, kGrey);  // upward, the end point excluded: logical rows 11..30
  EXPECT_EQ(Count(s, 80, 0, 82, 80, kGrey), 2 * 2 * 20);
  EXPECT_EQ(s.GetPixel(80, 21), kWhite);
  EXPECT_EQ(s.GetPixel(81, 61), kGrey);
  EXPECT_TRUE(s.RowsVisible(39, 40));
  EXPECT_FALSE(s.RowsVisible(40, 45));  // device rows 80..: beyond the surface
}

// A staff line of finger r at logical row y: on the 1x picture one grey row
// over plain white, on the 2x picture exactly device rows 2y and 2y + 1.
TEST(Scale, StaffLinesAreTwoSharpRowsAtTwiceTheirPlace) {
  auto doc = sample::NewScore();
  ScaledPicture two(*doc, 2.0);
  ASSERT_EQ(two.surface.Width(), 3000);
  ASSERT_EQ(two.surface.Height(), 2400);
  for (int r = 0; r < 10; r += 3)
    for (int k = 0; k < 5; ++k) {
      const int y = 100 * r + 100 + 8 * k;
      for (int x : {700, 1100, 1499}) {
        EXPECT_EQ(two.surface.GetPixel(2 * x, 2 * y), kGrey) << r << " " << k << " " << x;
        EXPECT_EQ(two.surface.GetPixel(2 * x + 1, 2 * y + 1), kGrey);
        EXPECT_EQ(two.surface.GetPixel(2 * x, 2 * y - 1), kWhite) << "no blurred band above";
        EXPECT_EQ(two.surface.GetPixel(2 * x, 2 * y + 2), kWhite) << "no blurred band below";
      }
    }
}

// A quarter note on the middle line: its head at 1x and at 2x. The 2x head
// covers the doubled place of the 1x head, and its pixels are solid black
// or white but for an edge: an enlarged and smoothed bitmap would leave a
// wide grey fringe, a plain enlargement exactly 4 times the black pixels.
TEST(Scale, NoteHeadsSitAtTwiceTheirPlaceAndAreDrawnSharp) {
  auto doc = sample::NewScore();
  // A full measure of 4/4, so that no length tint covers the heads; stems
  // down: the head at the top of its cell.
  for (int k = 0; k < 4; ++k) sample::Note(doc->m_Members[0].GetFinger(0), 35, 3);
  sample::Bar(doc->m_Members[0].GetFinger(0));
  Rendered one(*doc);
  ScaledPicture two(*doc, 2.0);
  ScorePosition pos;
  pos.finger = &doc->m_Members[0].GetFinger(0);
  pos.index = 1;
  ASSERT_NE(GetObjectPosition(pos), nullptr);
  const int X = static_cast<int>(pos.x), y = pos.y;
  QRect head1, head2;
  ASSERT_TRUE(BlackBounds(one.surface, X - 2, y - 10, X + 16, y + 4, head1));
  ASSERT_TRUE(BlackBounds(two.surface, 2 * (X - 2), 2 * (y - 10), 2 * (X + 16), 2 * (y + 4), head2));
  EXPECT_NEAR(head2.left(), 2 * head1.left(), 2);
  EXPECT_NEAR(head2.top(), 2 * head1.top(), 2);
  EXPECT_NEAR(head2.right(), 2 * head1.right() + 1, 2);
  EXPECT_NEAR(head2.bottom(), 2 * head1.bottom() + 1, 2);
  const QRect cell(2 * (X - 2), 2 * (y - 10), 36, 28);
  int black1 = Count(one.surface, X - 2, y - 10, X + 16, y + 4, kBlack);
  int black2 = 0, grey2 = 0;
  for (int yy = cell.top(); yy <= cell.bottom(); ++yy)
    for (int xx = cell.left(); xx <= cell.right(); ++xx) {
      const Rgb c = two.surface.GetPixel(xx, yy);
      if (c == kBlack) ++black2;
      else if (c != kWhite && c != kGrey) ++grey2;
    }
  EXPECT_GT(black2, 3 * black1);
  // An enlarged bitmap repeats each pixel in a 2 x 2 block; the outline
  // runs across such blocks where the image's edge steps.
  int mixed = 0;
  for (int yy = cell.top(); yy + 1 <= cell.bottom(); yy += 2)
    for (int xx = cell.left(); xx + 1 <= cell.right(); xx += 2) {
      const Rgb a = two.surface.GetPixel(xx, yy);
      mixed += a != two.surface.GetPixel(xx + 1, yy) || a != two.surface.GetPixel(xx, yy + 1) ||
               a != two.surface.GetPixel(xx + 1, yy + 1);
    }
  EXPECT_GT(mixed, 4) << "not a pixel-doubled bitmap";
  EXPECT_LT(grey2, black2 / 2) << "edges only";
  // The middle of the head is solid at both scales.
  const QPoint c1 = head1.center();
  EXPECT_EQ(one.surface.GetPixel(c1.x(), c1.y()), kBlack);
  EXPECT_EQ(two.surface.GetPixel(2 * c1.x(), 2 * c1.y()), kBlack);
  EXPECT_EQ(two.surface.GetPixel(2 * c1.x() + 1, 2 * c1.y() + 1), kBlack);
}

// The title at (300, 20) and the measure numbers: the 2x text's ink starts
// at twice the 1x place and is about twice as tall, drawn from a font made
// for the scale.
TEST(Scale, TextsSitAtTwiceTheirPlaceAtTwiceTheirSize) {
  auto doc = sample::DemoScore();
  Rendered one(*doc);
  ScaledPicture two(*doc, 2.0);
  QRect t1, t2;
  ASSERT_TRUE(DarkBounds(one.surface, 290, 10, 900, 45, t1));
  ASSERT_TRUE(DarkBounds(two.surface, 580, 20, 1800, 90, t2));
  EXPECT_NEAR(t2.left(), 2 * t1.left(), 3);
  EXPECT_NEAR(t2.top(), 2 * t1.top(), 3);
  EXPECT_NEAR(t2.height(), 2 * t1.height(), 4);
  EXPECT_NEAR(t2.width(), 2 * t1.width(), 0.1 * t1.width() + 4);
  // Antialiased edges at the device resolution: a text is mostly solid.
  EXPECT_GT(Count(two.surface, t2.left(), t2.top(), t2.right() + 1, t2.bottom() + 1, kBlack),
            3 * Count(one.surface, t1.left(), t1.top(), t1.right() + 1, t1.bottom() + 1, kBlack));
}

// Every glyph's traced ink covers its image's ink pixels' doubled places:
// nothing of a glyph goes missing at a scale, and nothing lands far from it.
TEST(Scale, TracedGlyphInkCoversTheImageInk) {
  for (int id : {glyph::kTrebleClef, glyph::kBassClef, glyph::kSharp, glyph::kFlat, glyph::kNatural,
                 glyph::kDoubleSharp, glyph::kDoubleFlat, glyph::kArpeggio, glyph::kChordMarker, glyph::kNotesUp,
                 glyph::kRests}) {
    const auto image = LoadGlyphSurface(id);
    const Rgb background = id == glyph::kNotesUp || id == glyph::kRests ? partiva::colors::kMagenta : kWhite;
    for (double scale : {2.0, 3.0}) {
      const partiva::InkGlyph ink(*image, scale, background);
      ASSERT_FALSE(ink.Empty()) << id;
      int inkPixels = 0, covered = 0, stray = 0;
      for (int y = 0; y < image->Height(); ++y)
        for (int x = 0; x < image->Width(); ++x) {
          const bool isInk = image->GetPixel(x, y) != background;
          const int cx = static_cast<int>((x + 0.5) * scale), cy = static_cast<int>((y + 0.5) * scale);
          const int c = ink.CoverageAt(cx, cy);
          if (isInk) {
            ++inkPixels;
            covered += c >= 128;
          } else {
            stray += c == 255;
          }
        }
      EXPECT_EQ(covered, inkPixels) << "glyph " << id << " at " << scale;
      EXPECT_LT(stray, inkPixels / 8 + 2) << "glyph " << id << " at " << scale;
    }
  }
}

// Note cells at a scale: the heads drawn as ellipses cover most of the
// image's head pixels and little else; stems and flags are traced.
TEST(Scale, NoteCellsWithDrawnHeadsCoverTheImageInk) {
  for (int id : {glyph::kNotesUp, glyph::kNotesDown}) {
    const auto image = LoadGlyphSurface(id);
    const std::vector<partiva::InkGlyph> cells = NoteCellsAtScale(*image, id, 2.0);
    ASSERT_EQ(cells.size(), 7u);
    for (int k = 0; k < 7; ++k) {
      int inkPixels = 0, covered = 0, stray = 0;
      for (int y = 0; y < glyph::kCellHeight; ++y)
        for (int x = 0; x < glyph::kCellWidth; ++x) {
          const bool isInk = image->GetPixel(k * glyph::kCellWidth + x, y) != partiva::colors::kMagenta;
          const int c = cells[static_cast<size_t>(k)].CoverageAt(2 * x + 1, 2 * y + 1);
          inkPixels += isInk;
          covered += isInk && c >= 128;
          stray += !isInk && c == 255;
        }
      EXPECT_GE(covered, inkPixels * 8 / 10) << id << " cell " << k;
      EXPECT_LE(stray, inkPixels / 10 + 2) << id << " cell " << k;
    }
  }
}

// Bands at a scale paint the same picture as one pass, also scrolled.
TEST(Scale, BandsAtAScalePaintTheSamePicture) {
  auto doc = sample::DemoScore();
  for (double scale : {2.0, 1.5, 0.5}) {
    ScaledPicture whole(*doc, scale, 3, 1), banded(*doc, scale, 3, 4);
    EXPECT_EQ(banded.renderer.GetLastBandCount(), 4u);
    EXPECT_TRUE(SameImage(whole.surface, banded.surface)) << scale;
  }
}

// A picture wider than 1500 logical pixels (the window zoomed out) draws
// the staff and the objects on to its right edge.
TEST(Scale, AWiderPictureShowsMoreOfEachRow) {
  auto doc = sample::NewScore();
  COrviFinger& f = doc->m_Members[0].GetFinger(0);
  for (int k = 0; k < 20; ++k) sample::Note(f, 35, 2);  // halves: 160 each, to x = 3510
  Surface wide(3600, layout::kSurfaceHeight, 0.5, partiva::colors::kWhite);
  CScoreCursorState cursor;
  CScoreRenderer renderer;
  renderer.Create(&wide, doc.get(), &cursor);
  renderer.SetMember(doc->GetMember(0), 0);
  renderer.Redraw();
  ASSERT_EQ(wide.Width(), 1800);
  EXPECT_EQ(wide.GetPixel(1790, 50 + 8 * 2), kGrey) << "the staff runs to the right edge";
  const int X = layout::kFirstObjectX + 18 * 160;  // the 19th half note, far right of 1500
  EXPECT_GT(CountNonWhite(wide, X / 2, layout::AnchorY(0, 35) / 2 - 8, X / 2 + 8, layout::AnchorY(0, 35) / 2 + 4), 4);
}

}  // namespace
