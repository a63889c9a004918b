// The glyph images: designed sizes and colour conventions, head rows and
// stem column of the note strips, and the compiled-in copies equal the files.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include "render/ScoreGlyphs.h"

using partiva::Rgb;

namespace {

// The expected pixel size of one glyph image, looked up by its resource id.
struct GlyphCase {
  int id;
  int width;
  int height;
};

// The three wide entries are note strips with cells of 15 pixels: 105 gives 7 cells, 90 gives 6.
constexpr GlyphCase kGlyphs[] = {{130, 22, 57}, {152, 21, 33}, {236, 14, 14},  {261, 4, 8},
                                 {158, 8, 16},  {159, 6, 14},  {174, 8, 16},   {260, 8, 8},
                                 {259, 12, 14}, {223, 105, 32}, {225, 105, 32}, {237, 90, 32}};

TEST(GlyphImages, SizesAndTheFilesMatchTheResources) {
  for (const auto& g : kGlyphs) {
    auto s = LoadGlyphSurface(g.id);
    ASSERT_EQ(s->Width(), g.width) << g.id;
    ASSERT_EQ(s->Height(), g.height) << g.id;
    QImage file(QString(PARTIVA_GLYPH_DIR "/bitmap_%1.png").arg(g.id));
    ASSERT_FALSE(file.isNull()) << g.id;
    // A PNG may load in another pixel format, and images of different formats do not compare
    // equal, so the file is converted first.
    EXPECT_EQ(file.convertToFormat(QImage::Format_RGB32), s->Image()) << g.id;
  }
  // An unknown id gives an empty surface, not a null pointer.
  EXPECT_EQ(LoadGlyphSurface(999)->Width(), 0);
}

TEST(GlyphImages, AndGlyphsAreInkOnWhite) {
  for (const auto& g : kGlyphs) {
    // The strips have a magenta background and are checked in the next test.
    if (g.id == 223 || g.id == 225 || g.id == 237) continue;
    auto s = LoadGlyphSurface(g.id);
    const Rgb ink = g.id == 236 ? Rgb(128, 0, 0) : Rgb(0, 0, 0);
    int inked = 0;
    for (int y = 0; y < s->Height(); ++y)
      for (int x = 0; x < s->Width(); ++x) {
        const Rgb c = s->GetPixel(x, y);
        ASSERT_TRUE(c == ink || c == Rgb(255, 255, 255)) << g.id << " at " << x << "," << y;
        // The comparison adds 1 for each ink pixel; the total rules out a blank image, which the
        // colour check alone would accept.
        inked += c == ink;
      }
    EXPECT_GT(inked, 4) << g.id;
  }
}

TEST(GlyphImages, StripsAreBlackOnMagentaWithHeadsAndStemsAsDesigned) {
  const Rgb magenta(255, 0, 255), black(0, 0, 0);
  for (int id : {223, 225, 237}) {
    auto s = LoadGlyphSurface(id);
    const int cells = s->Width() / 15;
    for (int c = 0; c < cells; ++c) {
      int inked = 0;
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 15; ++x) {
          const Rgb p = s->GetPixel(c * 15 + x, y);
          ASSERT_TRUE(p == magenta || p == black) << id << " cell " << c;
          inked += p == black;
        }
      EXPECT_GT(inked, 8) << id << " cell " << c;
    }
  }
  // Note heads: the bottom 8 rows (stems up) or the top 8 rows (stems down),
  // columns 0..7; stems in column 7 from row 5 (up) or to row 26 (down).
  auto up = LoadGlyphSurface(223), down = LoadGlyphSurface(225);
  for (int c = 0; c < 7; ++c) {
    int headUp = 0, headDown = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        // The head of a stem-up note lies in rows 24 to 31, hence the offset of 24; the stem-down
        // head starts at row 0.
        headUp += up->GetPixel(c * 15 + x, 24 + y) == black;
        headDown += down->GetPixel(c * 15 + x, y) == black;
      }
    EXPECT_GT(headUp, 15) << c;
    EXPECT_GT(headDown, 15) << c;
    // Rows 12 and 20 lie outside the heads, so columns 0 to 6 must be background there.
    for (int x = 0; x < 7; ++x) {
      EXPECT_EQ(up->GetPixel(c * 15 + x, 12), magenta) << "nothing but the stem above the head, cell " << c;
      EXPECT_EQ(down->GetPixel(c * 15 + x, 20), magenta) << c;
    }
    if (c == 0) continue;  // the whole note has no stem
    // Stops at row 23, since the head begins at row 24; the downward stem likewise starts at row
    // 8, below its head.
    for (int y = 5; y < 24; ++y) EXPECT_EQ(up->GetPixel(c * 15 + 7, y), black) << c << " row " << y;
    for (int y = 8; y <= 26; ++y) EXPECT_EQ(down->GetPixel(c * 15 + 7, y), black) << c << " row " << y;
  }
  // Only eighths and shorter have flags (columns 8..14).
  for (int c = 0; c < 7; ++c) {
    int flagUp = 0, flagDown = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 8; x < 15; ++x) {
        // Head rows are left out, so a head reaching past column 7 is not taken for a flag.
        flagUp += up->GetPixel(c * 15 + x, y) == black && y < 24;
        flagDown += down->GetPixel(c * 15 + x, y) == black && y >= 8;
      }
    // Cells run from the whole note at 0 through half and quarter to the eighth at 3, the first
    // with a flag.
    EXPECT_EQ(flagUp > 0, c >= 3) << c;
    EXPECT_EQ(flagDown > 0, c >= 3) << c;
  }
}

}  // namespace
