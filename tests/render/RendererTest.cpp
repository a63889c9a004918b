// Pixel probes on rendered back buffers.
#include <gtest/gtest.h>

#include <random>

#include "RenderProbe.h"
#include "SampleScores.h"
#include "platform/TextEncoding.h"
#include "render/ScoreGlyphs.h"
#include "render/ScoreLayout.h"

using namespace probe;
using partiva::Rgb;

namespace {

// Anchors follow y = 100 * row + 260 - 4 * step: a higher step lies higher up, and two steps make
// one staff space of 8 pixels.
constexpr int Anchor(int row, int step) { return layout::AnchorY(row, step); }

// The measure tint is an XOR with a brush. White XOR (51, 0, 51) gives (204, 255, 204), the short
// tint; XOR with (0, 51, 51) gives the long one.
Rgb Xor(Rgb a, Rgb b) { return Rgb(a.r ^ b.r, a.g ^ b.g, a.b ^ b.b); }

// Gives every test a new score, with shortcuts into its first member. `doc` must stay declared
// before `member`, because members are initialised in that order and the reference is taken from
// the score.
class RendererTest : public ::testing::Test {
 protected:
  std::unique_ptr<COrviDTMDoc> doc = sample::NewScore();
  COrviMember& member = doc->m_Members[0];
  COrviFinger& Finger(int f) { return member.GetFinger(f); }
};

// ------------------------------------------------------------ bars and tints

TEST_F(RendererTest, EmptyFingerShowsHeadBarAndClosingBarNumbered) {
  // The check is off because the empty measure would otherwise be tinted and its bar lines would
  // no longer be plain grey.
  Rendered r(*doc, 0, 0, /*check*/ 0, /*numbers*/ 1);
  for (int row : {0, 5, 9}) {
    const int R = 100 * row;
    // With numbers on, a bar line runs 58 rows from the top staff line, well past the last one at
    // R + 132, to stand beside its number.
    for (int y = R + 100; y < R + 158; ++y) {
      ASSERT_EQ(r.At(300, y), kGrey) << "head bar, y " << y;
      ASSERT_EQ(r.At(320, y), kGrey) << "closing bar, y " << y;
    }
    EXPECT_EQ(r.At(300, R + 158), kWhite);
    EXPECT_EQ(r.At(300, R + 99), kWhite);
    // Row R + 104 lies between the staff lines at R + 100 and R + 108, so any colour there would
    // come from something other than the staff.
    EXPECT_EQ(r.At(340, R + 104), kWhite) << "nothing after the closing bar but the staff";
    // Numbers "1" and "2" right of the bars, below the staff.
    EXPECT_GT(CountNonWhite(r.surface, 302, R + 138, 318, R + 156), 0);
    EXPECT_GT(CountNonWhite(r.surface, 322, R + 138, 338, R + 156), 0);
  }
}

TEST_F(RendererTest, MeasureNumbersOffEndsBarsAtTheStaff) {
  Rendered r(*doc, 0, 0, 0, 0);
  // Without numbers the line stops on the bottom staff line, 33 rows from the top one.
  EXPECT_EQ(r.At(300, 132), kGrey);
  EXPECT_EQ(r.At(300, 133), kWhite);
  EXPECT_EQ(r.At(320, 140), kWhite);
  EXPECT_EQ(CountNonWhite(r.surface, 302, 138, 338, 158), 0);
}

TEST_F(RendererTest, EmptyMeasureIsTintedShortWithItsLinesXored) {
  Rendered r(*doc);
  // The tint runs from the head bar line at 300 up to, but not including, the closing line at 320.
  // Grey lines inside it become 128 XOR 51 = 179 in red and blue and keep 128 in green.
  const Rgb shortBrush{51, 0, 51};
  for (int row = 0; row < 10; ++row) {
    const int R = 100 * row;
    EXPECT_EQ(r.At(310, R + 104), kShortTint);
    EXPECT_EQ(r.At(319, R + 132), Xor(kGrey, shortBrush)) << "staff line inside the tint";
    EXPECT_EQ(r.At(300, R + 120), Xor(kGrey, shortBrush)) << "the head bar line lies inside the rectangle";
    EXPECT_EQ(r.At(320, R + 120), kGrey) << "the closing bar line is its right edge, outside";
    EXPECT_EQ(r.At(310, R + 133), kWhite) << "33 rows high";
    EXPECT_EQ(r.At(299, R + 104), kWhite);
  }
}

// One measure with its time signature. `unit` uses the same codes as note lengths, so 3 is a
// quarter and 4 an eighth.
struct MeasureCase {
  const char* name;
  std::vector<int> quarters;  // length codes of the notes in the measure
  int beats;
  int unit;
  Rgb tint;
};

// The expected width is beats times the width of the unit: 4 * 80 = 320 for 4/4 and 3 * 40 = 120
// for 3/8. Three quarters make 240 and count as short, five make 400 and count as long, and a half
// note of 160 is too long for 3/8. A match, or a unit without a width, leaves the measure white.
TEST_F(RendererTest, MeasureCheckAgainstTheTimeSignature) {
  const MeasureCase cases[] = {
      {"whole note in 4/4", {1}, 4, 3, kWhite},
      {"three quarters in 4/4", {3, 3, 3}, 4, 3, kShortTint},
      {"five quarters in 4/4", {3, 3, 3, 3, 3}, 4, 3, kLongTint},
      {"three eighths in 3/8", {4, 4, 4}, 3, 4, kWhite},
      {"half in 3/8", {2}, 3, 4, kLongTint},
      {"unit code 0 has no expected width", {3}, 4, 0, kWhite},
      {"unit code 9 has no expected width", {3}, 4, 9, kWhite},
  };
  for (const auto& c : cases) {
    auto d = sample::NewScore();
    // Value 1 of the time signature attribute holds the beats and value 2 the unit code.
    d->m_AttrList.SetDword(attr::doc::kTimeSignature, 1, c.beats);
    d->m_AttrList.SetDword(attr::doc::kTimeSignature, 2, c.unit);
    COrviFinger& f = d->m_Members[0].GetFinger(2);
    for (int len : c.quarters) sample::Note(f, 33, len);
    sample::Bar(f);
    Rendered r(*d);
    // A point in the space between the top two lines, before the first note.
    EXPECT_EQ(r.At(305, 200 + 104), c.tint) << c.name;
  }
}

// Compares the same score with the check on and off. As the tint is an XOR, each pixel in the
// measure must differ by exactly the brush, whether it shows paper, staff line or note. The note
// ends at 390 and the bar line stands 10 further on, so the measure covers x = 300 to 399.
TEST_F(RendererTest, TintInvertsWhatTheMeasureAlreadyShows) {
  sample::Note(Finger(0), 33, 3);  // a short measure: the note itself is XORed
  sample::Bar(Finger(0));
  Rendered on(*doc);
  Rendered off(*doc, 0, 0, 0);
  const Rgb shortBrush{51, 0, 51};
  int changed = 0;
  for (int y = 100; y < 133; ++y)
    for (int x = 300; x < 400; ++x) {
      ASSERT_EQ(on.At(x, y), Xor(off.At(x, y), shortBrush)) << x << "," << y;
      ++changed;
    }
  EXPECT_EQ(changed, 100 * 33);
  EXPECT_TRUE(SameRegion(on.surface, off.surface, 300, 133, 400, 160)) << "nothing below the staff is tinted";
}

TEST_F(RendererTest, EveryBarShowsTheNumberOfTheMeasureAfterIt) {
  for (int k = 0; k < 3; ++k) {
    sample::Note(Finger(1), 33, 3);
    sample::Bar(Finger(1));
  }
  // Bar lines at 400, 500, 600; the closing bar at 620. Numbers 2, 3, 4 and 5.
  Rendered r(*doc, 0, 0, 0, 1);
  // A quarter and a bar advance 100 together, so the lines stand at 400, 500 and 600. The last bar
  // ends at 610, and the closing line follows at 620.
  for (int x : {300, 400, 500, 600, 620}) {
    EXPECT_EQ(r.At(x, 100 + 150), kGrey) << x;
    EXPECT_GT(CountNonWhite(r.surface, x + 2, 238, x + 12, 254), 0) << x;
  }
  // The closing bar comes 10 pixels after the last object.
  EXPECT_EQ(r.At(610, 250), kWhite);
  EXPECT_EQ(r.At(630, 250), kWhite);
}

// ------------------------------------------------------------------- notes

TEST_F(RendererTest, StemTurnsBetweenSteps34And35) {
  sample::Note(Finger(0), 34, 3);  // X = 310
  sample::Note(Finger(0), 35, 3);  // X = 390
  Rendered r(*doc, 0, 0, 0, 0);
  const int y34 = Anchor(0, 34), y35 = Anchor(0, 35);
  // Stem up: column 7 above the head.
  EXPECT_EQ(r.At(317, y34 - 20), kBlack);
  // Both white probes avoid the staff lines: y34 + 15 = 139 is below the staff, and y35 - 18 = 102
  // lies between the two top lines.
  EXPECT_EQ(r.At(317, y34 + 15), kWhite);
  // Stem down: column 7 below the head.
  EXPECT_EQ(r.At(397, y35 + 15), kBlack);
  EXPECT_EQ(r.At(397, y35 - 18), kWhite);
  // Heads: stems up fill the 8 rows above the anchor, stems down the 8 rows ending at it.
  EXPECT_GT(Count(r.surface, 310, y34 - 8, 318, y34, kBlack), 30);
  EXPECT_GT(Count(r.surface, 390, y35 - 7, 398, y35 + 1, kBlack), 30);
}

// A strip holds cells of 15 x 32 pixels, one per length code, starting with the whole note in cell
// 0. Code 4 is therefore cell 3 and code 5 is cell 4. The second note stands at 350 because an
// eighth advances 40.
TEST_F(RendererTest, GlyphStripCellsArePlacedFromTheAnchor) {
  auto up = LoadGlyphSurface(glyph::kNotesUp);
  auto down = LoadGlyphSurface(glyph::kNotesDown);
  sample::Note(Finger(3), 31, 4);  // stems up, eighth: cell 3 at (310, y - 32)
  sample::Note(Finger(3), 37, 5);  // stems down, 16th: cell 4 at (350, y - 7)
  Rendered r(*doc, 0, 0, 0, 0);
  auto expectCell = [&](const partiva::Surface& strip, int cell, int x, int y) {
    for (int gy = 0; gy < 32; ++gy)
      for (int gx = 0; gx < 15; ++gx) {
        const Rgb g = strip.GetPixel(cell * 15 + gx, gy);
        // Magenta marks the transparent part of the strip, where the staff shows through, so those
        // pixels say nothing about the glyph.
        if (g == partiva::colors::kMagenta) continue;
        ASSERT_EQ(r.At(x + gx, y + gy), g) << "cell " << cell << " (" << gx << ", " << gy << ")";
      }
  };
  expectCell(*up, 3, 310, Anchor(3, 31) - 32);
  expectCell(*down, 4, 350, Anchor(3, 37) - 7);
}

TEST_F(RendererTest, FlagsOnlyOnTheDesignedChordNote) {
  // Stems down (first note on 36): only the last note carries flags.
  sample::Chord(Finger(0), {36, 34, 32}, 4);
  // Stems up (first note on 33): only the first note carries flags.
  sample::Chord(Finger(1), {33, 31, 29}, 4);
  Rendered r(*doc, 0, 0, 0, 0);
  // Flags lie in columns 8 to 14 of a cell, right of the stem in column 7. Counting black alone
  // keeps the grey staff lines out.
  auto flagInk = [&](int x, int top, int bottom) { return Count(r.surface, x + 8, top, x + 15, bottom, kBlack); };
  // Stems down: flags at the foot of each note's stem (rows 14..26 of the cell).
  const int d0 = Anchor(0, 36), d1 = Anchor(0, 34), d2 = Anchor(0, 32);
  EXPECT_EQ(flagInk(310, d0 + 7, d1 + 7), 0);
  EXPECT_EQ(flagInk(310, d1 + 7, d2 + 7), 0);
  EXPECT_GT(flagInk(310, d2 + 7, d2 + 20), 0);
  // Stems up: flags at the top of the first note's stem only.
  const int u0 = Anchor(1, 33), u2 = Anchor(1, 29);
  EXPECT_GT(flagInk(310, u0 - 27, u0 - 18), 0);
  // This window runs from below the first note's flag down to the last note's anchor and so takes
  // in the places where the lower notes would carry flags.
  EXPECT_EQ(flagInk(310, u0 - 18, u2), 0);
}

TEST_F(RendererTest, DottedTiedQuarterBelowTheMiddle) {
  sample::Note(Finger(2), 30, 3, /*dot*/ 1, 0, /*tie*/ 1);  // X = 310, width 120
  Rendered r(*doc, 0, 0, 0, 0);
  const int X = 310, y = Anchor(2, 30);
  // Dot: the 2 x 2 square from (X + 12, y - 6).
  EXPECT_EQ(Count(r.surface, X + 12, y - 6, X + 14, y - 4, kBlack), 4);
  EXPECT_EQ(Count(r.surface, X + 11, y - 7, X + 15, y - 3, kBlack), 4);
  // Tie below the head: lowest at y + 4 in the middle, nothing above y there.
  const int mid = X + 65;
  EXPECT_EQ(r.At(mid, y + 4), kBlack);
  EXPECT_EQ(Count(r.surface, mid - 1, y - 14, mid + 2, y, kBlack), 0);
  // It reaches towards the next object at X + 120 but stops before it.
  EXPECT_GT(Count(r.surface, X + 100, y, X + 120, y + 6, kBlack), 0);
  EXPECT_EQ(Count(r.surface, X + 120, y - 14, X + 140, y + 8, kBlack), 0);
}

TEST_F(RendererTest, TieAboveFromTheMiddleLineUp) {
  sample::Note(Finger(2), 35, 2, 0, 0, 1);  // half: u = 32, arc to X + 160
  Rendered r(*doc, 0, 0, 0, 0);
  const int X = 310, y = Anchor(2, 35);
  // The same rule as for the dotted quarter, with a width of 160: (10 + 160) / 2 = 85. This arc
  // bends upwards and its middle is highest, 13 rows above the anchor.
  const int mid = X + 85;
  EXPECT_EQ(r.At(mid, y - 13), kBlack);
  EXPECT_EQ(Count(r.surface, mid - 1, y - 2, mid + 2, y + 10, kBlack), 0);
  EXPECT_GT(Count(r.surface, X + 140, y - 14, X + 160, y - 6, kBlack), 0);
  EXPECT_EQ(Count(r.surface, X + 160, y - 14, X + 180, y, kBlack), 0);
}

TEST_F(RendererTest, TieOfEveryChordNoteUsesTheFirstNotesDirection) {
  // Step 40 on its own would have its tie above. Here it must follow the first note, on step 34,
  // and have it below.
  sample::Chord(Finger(4), {34, 40}, 3, 0, 1);  // first note below the middle: both ties below
  Rendered r(*doc, 0, 0, 0, 0);
  for (int step : {34, 40}) {
    const int y = Anchor(4, step);
    EXPECT_EQ(r.At(310 + 45, y + 4), kBlack) << step;
  }
}

// Ledger lines are added every 8 rows from the staff out to the note and end at X + 9. Step 45 has
// its anchor at R + 80 and gets lines up to R + 76; step 23, at R + 168, gets them down to R +
// 164. The probes one space further out must stay white.
TEST_F(RendererTest, LedgerLinesAboveAndBelow) {
  sample::Note(Finger(5), 45, 3);  // X 310: lines at R+100, 92, 84, 76
  sample::Note(Finger(5), 23, 3);  // X 390: lines at R+132 ... R+164
  sample::Note(Finger(5), 40, 3);  // X 470: one line on the top staff line
  Rendered r(*doc, 0, 0, 0, 0);
  const int R = 500;
  for (int y : {R + 100, R + 92, R + 84, R + 76}) {
    EXPECT_EQ(r.At(310 + 9, y), kGrey) << y;
    if (y != R + 100) {
      EXPECT_EQ(r.At(310 + 10, y), kWhite) << y;  // the staff line goes on
    }
  }
  EXPECT_EQ(r.At(319, R + 68), kWhite);
  for (int y : {R + 140, R + 148, R + 156, R + 164}) {
    EXPECT_EQ(r.At(390 + 9, y), kGrey) << y;
    EXPECT_EQ(r.At(390 + 10, y), kWhite) << y;
  }
  EXPECT_EQ(r.At(399, R + 172), kWhite);
  // Step 40 sits on the top staff line, so its one ledger line coincides with that line and none
  // appears a space above.
  EXPECT_EQ(r.At(479, R + 92), kWhite);
}

// Two scores differ in one accidental, so the difference between the pictures is the glyph alone.
// The half note in front moves the marked note to 470, where the offsets of up to 12 pixels to the
// left fall on plain staff. All offsets count from the note's x and its anchor.
TEST_F(RendererTest, AccidentalsCombinedAtTheirOffsets) {
  const struct {
    int code;
    int glyphId;
    int dx;
    int dy;
  } cases[] = {{semitone::kSharp, glyph::kSharp, -7, -10},
               {semitone::kFlat, glyph::kFlat, -6, -14},
               {semitone::kNatural, glyph::kNatural, -7, -10},
               {semitone::kDoubleSharp, glyph::kDoubleSharp, -9, -7},
               {semitone::kDoubleFlat, glyph::kDoubleFlat, -12, -13}};
  for (const auto& c : cases) {
    auto plain = sample::NewScore();
    auto marked = sample::NewScore();
    sample::Note(plain->m_Members[0].GetFinger(6), 36, 2);
    sample::Note(plain->m_Members[0].GetFinger(6), 33, 2);
    sample::Note(marked->m_Members[0].GetFinger(6), 36, 2);
    sample::Note(marked->m_Members[0].GetFinger(6), 33, 2, 0, c.code);  // X = 470
    Rendered base(*plain, 0, 0, 0, 0), result(*marked, 0, 0, 0, 0);
    auto g = LoadGlyphSurface(c.glyphId);
    EXPECT_TRUE(GlyphCombinedAt(result.surface, base.surface, *g, 470 + c.dx, Anchor(6, 33) + c.dy))
        << "code " << c.code;
  }
}

// Code 9 names no accidental, so the whole surface must equal that of a plain note.
TEST_F(RendererTest, UnknownAccidentalCodeDrawsNothing) {
  auto plain = sample::NewScore();
  sample::Note(plain->m_Members[0].GetFinger(6), 33, 3);
  sample::Note(Finger(6), 33, 3, 0, 9);
  Rendered base(*plain), result(*doc);
  EXPECT_TRUE(SameRegion(base.surface, result.surface, 0, 0, 1500, 1200));
}

TEST_F(RendererTest, ChordMarkerOnTheCursorNoteOnly) {
  sample::Note(Finger(3), 33, 3);             // 1
  sample::Chord(Finger(3), {37, 35, 33}, 3);  // 2, X = 390
  auto plainDoc = sample::NewScore();
  sample::Note(plainDoc->m_Members[0].GetFinger(3), 33, 3);
  sample::Chord(plainDoc->m_Members[0].GetFinger(3), {37, 35, 33}, 3);
  Rendered base(*plainDoc, 0, 0, 0, 0);
  Rendered r(*doc, 0, 0, 0, 0);
  auto marker = LoadGlyphSurface(glyph::kChordMarker);

  // The head object is index 0, which makes the chord index 2. The chord index counts its notes
  // from 0, so 1 is the note on step 35.
  r.cursor.m_nFinger = 3;
  r.cursor.m_nCursorIndex = 2;
  r.cursor.m_nChordIndex = 1;
  // The new cursor values show only after another drawing; the base picture was drawn with the
  // cursor left at its defaults.
  r.Redraw();
  EXPECT_TRUE(GlyphCombinedAt(r.surface, base.surface, *marker, 390 - 13, Anchor(3, 35) - 10));
  EXPECT_EQ(r.At(390 - 13 + 4, Anchor(3, 35) - 10 + 7), kDarkRed);

  // A plain note at the cursor, another finger, or a chord index past the
  // chord: no marker.
  for (auto [finger, index, chord] : {std::tuple{3, 1, 0}, {4, 2, 1}, {3, 2, 3}}) {
    r.cursor.m_nFinger = static_cast<uint8_t>(finger);
    r.cursor.m_nCursorIndex = static_cast<uint16_t>(index);
    r.cursor.m_nChordIndex = static_cast<uint8_t>(chord);
    r.Redraw();
    // The marker is the only dark red thing this score can show, so a count of zero over the whole
    // surface means that no marker was drawn.
    EXPECT_EQ(Count(r.surface, 0, 0, 1500, 1200, kDarkRed), 0) << finger << ":" << index << ":" << chord;
  }
}

TEST_F(RendererTest, ArpeggioFromFirstToLastChordNote) {
  // The plain score holds the same chord and note without the attribute and serves as the ground
  // for the expected picture.
  auto plain = sample::NewScore();
  sample::Chord(plain->m_Members[0].GetFinger(2), {38, 35, 32}, 3);
  sample::Note(plain->m_Members[0].GetFinger(2), 33, 3);
  CMusicDataObject* chord = sample::Chord(Finger(2), {38, 35, 32}, 3);
  chord->m_AttrList.AddDword(attr::object::kArpeggio, 0, 2, 0);
  sample::Note(Finger(2), 33, 3)->m_AttrList.AddDword(attr::object::kArpeggio, 0, 2, 0);
  Rendered base(*plain, 0, 0, 0, 0), r(*doc, 0, 0, 0, 0);
  auto seg = LoadGlyphSurface(glyph::kArpeggio);
  // Four segments: n = (132 - 108 + 8) / 8, from g - 6 every 8 rows.
  partiva::Surface expected = base.surface;
  const int g = Anchor(2, 38);
  // The chord spans steps 38 to 32, with anchors at 308 and 332. The segments start at 302, 310,
  // 318 and 326 and join without a gap because each is 8 rows high.
  for (int m = 0; m < 4; ++m) expected.AndFrom(*seg, 310 - 6, g + 8 * m - 6, 4, 8);
  EXPECT_TRUE(SameRegion(r.surface, expected, 290, 150, 330, 270));
  // The single note with the same attribute shows none.
  EXPECT_TRUE(SameRegion(r.surface, base.surface, 370, 150, 420, 270));
}

// ------------------------------------------------------------------- rests

TEST_F(RendererTest, RestGlyphsAndDots) {
  auto rests = LoadGlyphSurface(glyph::kRests);
  // Whole, half and eighth rests, all dotted, then a dotted 64th.
  sample::Rest(Finger(7), 1, 1);  // X 310
  sample::Rest(Finger(7), 2, 1);  // X 790
  sample::Rest(Finger(7), 4, 1);  // X 1030
  sample::Rest(Finger(7), 7, 1);  // X 1090
  Rendered r(*doc, 0, 0, 0, 0);
  const int R = 700;
  // Cells are numbered by length code less one, as in the note strips, so the eighth rest is cell
  // 3. The rest cell always starts on the top staff line, as a rest has no pitch.
  for (auto [X, cell] : {std::pair{310, 0}, {790, 1}, {1030, 3}})
    for (int gy = 0; gy < 32; ++gy)
      for (int gx = 0; gx < 15; ++gx)
        if (rests->GetPixel(cell * 15 + gx, gy) == kBlack) {
          ASSERT_EQ(r.At(X + gx, R + 100 + gy), kBlack);
        }
  // The place of the dot depends on the rest: 13 pixels right for a whole, 14 for a half, both at
  // R + 113, and 12 pixels right at R + 116 for the shorter ones here.
  EXPECT_EQ(Count(r.surface, 310 + 13, R + 113, 310 + 15, R + 115, kBlack), 4);
  EXPECT_EQ(Count(r.surface, 790 + 14, R + 113, 790 + 16, R + 115, kBlack), 4);
  EXPECT_EQ(Count(r.surface, 1030 + 12, R + 116, 1030 + 14, R + 118, kBlack), 4);
  // The 64th rest has no glyph: only its dot is black.
  EXPECT_EQ(Count(r.surface, 1090, R + 90, 1110, R + 160, kBlack), 4);
  EXPECT_EQ(Count(r.surface, 1090 + 12, R + 116, 1090 + 14, R + 118, kBlack), 4);
}

// ------------------------------------------------------------------ tuplets

struct TupletCase {
  const char* name;
  int length;
  int notes;
  int beams;
  bool bracketAbove;
};

TEST_F(RendererTest, TupletBeamsBracketAndNumber) {
  const TupletCase cases[] = {
      {"quarter triplet", 3, 3, 1, false}, {"half triplet", 2, 3, 0, true},   {"eighth triplet", 4, 3, 2, false},
      {"half quintuplet", 2, 5, 1, false}, {"quarter quintuplet", 3, 5, 2, false},
      {"eighth quintuplet", 4, 5, 3, false}, {"16th triplet", 5, 3, 0, false},
  };
  for (const auto& c : cases) {
    auto d = sample::NewScore();
    COrviFinger& f = d->m_Members[0].GetFinger(1);
    if (c.notes == 3)
      sample::Renfu(f, c.length, {30, 30, 30});
    else
      sample::Renfu(f, c.length, {30, 30, 30, 30, 30});
    Rendered r(*d, 0, 0, 0, 0);
    const int X = 310, y = Anchor(1, 30);
    // The notes share the group width evenly and the division drops the rest: a quarter triplet
    // has 80 / 3 = 26 between its notes, a half quintuplet 160 / 5 = 32.
    const int W = GetObjectWidth(f.GetObjectAt(1)), step = W / c.notes;
    const int between = X + 7 + step / 2;  // between the first two stems
    // Beams are two rows thick and four rows apart, from y - 27 downwards. Testing all three
    // places shows the beams that are wanted and also that no further one appears.
    for (int b = 0; b < 3; ++b) {
      const Rgb want = b < c.beams ? kBlack : kWhite;
      EXPECT_EQ(r.At(between, y - 27 + 4 * b), want) << c.name << " beam " << b;
      EXPECT_EQ(r.At(between, y - 26 + 4 * b), want) << c.name << " beam " << b;
    }
    // These rows are the gaps below the first and second beams. They must be white, or several
    // beams would run together into one block.
    EXPECT_EQ(r.At(between, y - 25), kWhite) << c.name;
    EXPECT_EQ(r.At(between, y - 21), kWhite) << c.name;
    // Every note is a stem-up quarter at X + k * step.
    for (int k = 0; k < c.notes; ++k) EXPECT_EQ(r.At(X + k * step + 7, y - 12), kBlack) << c.name << " " << k;
    // The bracket ends at the last note's stem, not at the end of the group, so its right edge
    // comes from the last note's own x.
    const int xLast = X + (c.notes - 1) * step;
    // In this table only the half triplet, which has no beams, has its bracket above. The white
    // probes make sure that the bracket is not drawn on the other side as well.
    if (c.bracketAbove) {
      EXPECT_EQ(r.At(X + 7, y - 33), kBlack) << c.name;
      EXPECT_EQ(r.At(between, y - 36), kBlack) << c.name;
      EXPECT_EQ(r.At(xLast + 7, y - 33), kBlack) << c.name;
      EXPECT_EQ(r.At(X - 1, y + 8), kWhite) << c.name;
      EXPECT_GT(CountNonWhite(r.surface, X + (W - step) / 2, y - 45, X + (W - step) / 2 + 12, y - 29), 0);
    } else {
      EXPECT_EQ(r.At(X - 1, y + 8), kBlack) << c.name;
      EXPECT_EQ(r.At(X + 2, y + 11), kBlack) << c.name;
      EXPECT_EQ(r.At(xLast + 7, y + 8), kBlack) << c.name;
      EXPECT_EQ(r.At(X + 7, y - 33), kWhite) << c.name;
      // The number stands on a white ground that breaks the bracket line.
      const int tx = X + (W - step) / 2;
      EXPECT_GT(Count(r.surface, tx, y + 5, tx + 10, y + 21, kBlack), 0) << c.name;
    }
  }
}

TEST_F(RendererTest, TupletNotesCarryAccidentalsAndLedgerLinesButNoDotsOrTies) {
  // `Renfu` returns the first note of the group, so the dot, the tie and the sharp are set on that
  // note alone.
  CMusicDataObject* g = sample::Renfu(Finger(8), 3, {26, 30, 34});
  g->m_bDot = 1;
  g->m_bTie = 1;
  g->m_nSemitone = semitone::kSharp;
  Rendered r(*doc, 0, 0, 0, 0);
  const int R = 800, y = Anchor(8, 26);
  EXPECT_EQ(r.At(310 + 9, R + 132), kGrey);
  EXPECT_EQ(r.At(310 + 9, R + 140), kGrey);
  // A plain dotted note would have its 2 x 2 dot exactly here.
  EXPECT_EQ(Count(r.surface, 310 + 12, y - 6, 310 + 14, y - 4, kBlack), 0) << "no dot";
  auto sharp = LoadGlyphSurface(glyph::kSharp);
  // The sharp stands at the same offset as on a single note, 7 left and 10 above the anchor; the
  // probe hits a black pixel inside that glyph.
  EXPECT_EQ(r.At(310 - 7 + 2, y - 10 + 1), kBlack) << "sharp's left stroke";
  (void)sharp;
}

// ------------------------------------------------------------------- staff

TEST_F(RendererTest, StaffLinesLabelBoxAndShadow) {
  Rendered r(*doc, 0, 0, 0, 0);
  for (int row = 0; row < 10; ++row) {
    const int R = 100 * row;
    // The five lines are 8 pixels apart and run from x = 200 to the last column of the surface,
    // with nothing left of 200.
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(r.At(200, R + 100 + 8 * k), kGrey);
      EXPECT_EQ(r.At(1499, R + 100 + 8 * k), kGrey);
      EXPECT_EQ(r.At(199, R + 100 + 8 * k), kWhite);
    }
    EXPECT_EQ(r.At(200, R + 132), kGrey);
    EXPECT_EQ(r.At(200, R + 133), kWhite);
    // This row lies between two staff lines, so grey here can only be the vertical line that
    // closes the staff on the left.
    EXPECT_EQ(r.At(200, R + 104), kGrey) << "left edge";
    // Label box 30..169 x R+95..R+139 in member A's colour, shadow below and right.
    EXPECT_EQ(r.At(30, R + 95), Rgb(255, 0, 96));
    EXPECT_EQ(r.At(169, R + 139), Rgb(255, 0, 96));
    // The shadow shows as a strip one pixel wide: along the bottom from 29 to 170 and down the
    // right side from R + 95.
    EXPECT_EQ(r.At(29, R + 140), kBlack);
    EXPECT_EQ(r.At(169, R + 140), kBlack);
    EXPECT_EQ(r.At(170, R + 95), kBlack);
    EXPECT_EQ(r.At(170, R + 94), kWhite);
    EXPECT_EQ(r.At(171, R + 140), kWhite);
    // The label text is white with a black shadow one pixel down and right.
    partiva::Surface expected(1500, 1200);
    expected.FillRect(30, R + 95, 170, R + 140, Rgb(255, 0, 96));
    const std::string text = "フィンガー " + std::to_string(row);
    expected.TextOut(41, R + 111, text, *r.renderer.GetDefaultFont(), kBlack);
    expected.TextOut(40, R + 110, text, *r.renderer.GetDefaultFont(), kWhite);
    EXPECT_TRUE(SameRegion(r.surface, expected, 30, R + 95, 170, R + 140)) << row;
    int light = 0;
    // The box colour has no green and neither has the shadow, so green of 128 or more can come
    // only from the white text. Without this count, two labels with no visible text would still
    // compare equal.
    for (int y = R + 110; y < R + 126; ++y)
      for (int x = 40; x < 120; ++x) light += r.At(x, y).g >= 128;
    EXPECT_GT(light, 30) << "white text on the box";
  }
}

TEST_F(RendererTest, MemberColoursOfTheLabelBoxes) {
  const Rgb colours[16] = {{255, 0, 96},   {255, 128, 96}, {255, 192, 64}, {255, 255, 128}, {192, 255, 64},
                           {32, 255, 64},  {0, 192, 0},    {64, 128, 64},  {0, 192, 160},   {0, 224, 255},
                           {0, 160, 255},  {32, 96, 255},  {160, 96, 255}, {255, 96, 255},  {255, 32, 192},
                           {190, 96, 64}};
  // The expected colours of the 16 members in order. They are written out here, so a change to the
  // renderer's table has to be repeated in this list.
  Rendered r(*doc);
  for (int m = 0; m < 16; ++m) {
    const MemberColor mc = CScoreRenderer::GetMemberColor(m);
    EXPECT_EQ(Rgb(mc.r, mc.g, mc.b), colours[m]) << m;
    // One renderer is switched from member to member. The second argument must match the member,
    // as it is the number that selects the colour.
    r.renderer.SetMember(doc->GetMember(m), m);
    r.Redraw();
    // The point lies in the label box of row 3, near its top left corner and clear of the text,
    // which starts at x = 40.
    EXPECT_EQ(r.At(32, 397), colours[m]) << m;
  }
  // Numbers outside 0 to 15 give a default `MemberColor` instead of reading past the table.
  EXPECT_EQ(CScoreRenderer::GetMemberColor(16), MemberColor{});
  EXPECT_EQ(CScoreRenderer::GetMemberColor(-1), MemberColor{});
}

TEST_F(RendererTest, ClefGlyphs) {
  Finger(3).SetAttrValue(attr::finger::kClef, attr::finger::kClefBass);
  Finger(4).SetAttrValue(attr::finger::kClef, 2);  // any other value is bass too
  Rendered r(*doc, 0, 0, 0, 0);
  // A margin of 0 limits the comparison to the glyph's own rectangle, so the five staff lines are
  // all the ground that has to be rebuilt.
  auto staffOnly = [](int row) {
    partiva::Surface s(1500, 1200);
    const int R = 100 * row;
    for (int k = 0; k < 5; ++k) s.Line(200, R + 100 + 8 * k, 1500, R + 100 + 8 * k, kGrey);
    return s;
  };
  auto treble = LoadGlyphSurface(glyph::kTrebleClef);
  auto bass = LoadGlyphSurface(glyph::kBassClef);
  // The treble clef starts 10 rows above the top staff line and the bass clef exactly on it.
  // Finger 0 keeps its default clef, which is treble.
  EXPECT_TRUE(GlyphCombinedAt(r.surface, staffOnly(0), *treble, 205, 90, 0));
  EXPECT_TRUE(GlyphCombinedAt(r.surface, staffOnly(3), *bass, 205, 400, 0));
  EXPECT_TRUE(GlyphCombinedAt(r.surface, staffOnly(4), *bass, 205, 500, 0));
}

// Keys 1 to 7 draw that many sharps and keys 8 to 14 draw key - 7 flats, so key 10 has three flats
// and key 14 all seven.
TEST_F(RendererTest, KeySignatureByClef) {
  struct KeyCase {
    int key;
    bool bass;
  };
  auto sharp = LoadGlyphSurface(glyph::kSharp);
  auto flat = LoadGlyphSurface(glyph::kFlat);
  // Positions on row 0 for the treble clef, in the order in which the signs are added. Sharps are
  // 6 pixels apart and flats 5.
  static constexpr int kSharpAt[7][2] = {{225, 94}, {231, 106}, {237, 90}, {243, 102},
                                         {249, 114}, {255, 98}, {261, 110}};
  static constexpr int kFlatAt[7][2] = {{228, 106}, {233, 94}, {238, 110}, {243, 98},
                                        {248, 114}, {253, 102}, {258, 118}};
  for (KeyCase c : {KeyCase{10, false}, KeyCase{10, true}, KeyCase{7, false}, KeyCase{7, true},
                    KeyCase{14, true}, KeyCase{1, false}}) {
    auto plain = sample::NewScore();
    auto keyed = sample::NewScore();
    for (COrviDTMDoc* d : {plain.get(), keyed.get()})
      if (c.bass) d->m_Members[0].GetFinger(2).SetAttrValue(attr::finger::kClef, attr::finger::kClefBass);
    // The clef was set in both scores but the key only in this one, so the clef cancels out and
    // the signature is the one difference.
    keyed->m_Members[0].SetAttrValue(attr::member::kKey, c.key);
    Rendered base(*plain, 0, 0, 0, 0), r(*keyed, 0, 0, 0, 0);
    partiva::Surface expected = base.surface;
    for (int row = 0; row < 10; ++row) {
      const int R = 100 * row;
      // With the bass clef the whole signature moves down by one staff space of 8 pixels. The key
      // belongs to the member and shows on all ten staves, while the clef is set per finger, so
      // one row moves and nine stay.
      const int d = c.bass && row == 2 ? 8 : 0;  // only finger 2 has the bass clef
      if (c.key <= 7)
        for (int i = 0; i < c.key; ++i) expected.AndFrom(*sharp, kSharpAt[i][0], R + d + kSharpAt[i][1], 8, 16);
      else
        for (int i = 0; i < c.key - 7; ++i) expected.AndFrom(*flat, kFlatAt[i][0], R + d + kFlatAt[i][1], 6, 14);
    }
    EXPECT_TRUE(SameRegion(r.surface, expected, 200, 0, 300, 1200)) << "key " << c.key << " bass " << c.bass;
  }
  // Keys 0 and 15 draw nothing.
  for (int key : {0, 15}) {
    auto plain = sample::NewScore();
    // The fixture's score is changed in place and then drawn anew, so each pass tests its own key.
    doc->m_Members[0].SetAttrValue(attr::member::kKey, key);
    Rendered base(*plain), r(*doc);
    EXPECT_TRUE(SameRegion(r.surface, base.surface, 220, 0, 275, 1200)) << key;
  }
}

TEST_F(RendererTest, HeaderTitleTempoAndTimeSignature) {
  doc->SetScoreTitle(partiva::Sjis("表題"));
  Rendered r(*doc);
  EXPECT_GT(CountNonWhite(r.surface, 300, 20, 340, 36), 10) << "title";
  EXPECT_EQ(CountNonWhite(r.surface, 0, 0, 1500, 19), 0);
  // Tempo mark: the quarter note from its row 12, so its head is at rows 72..79.
  EXPECT_GT(Count(r.surface, 230, 72, 238, 80, kBlack), 30);
  EXPECT_EQ(r.At(237, 65), kBlack) << "stem";
  // The cell rows above 12 are cut off, so no part of the glyph may show above y = 60.
  EXPECT_EQ(CountNonWhite(r.surface, 230, 55, 245, 60), 0);
  EXPECT_GT(CountNonWhite(r.surface, 240, 60, 250, 76), 0) << "=";
  EXPECT_GT(CountNonWhite(r.surface, 250, 60, 280, 76), 0) << "tempo";
  // 4 over 4 on every staff.
  for (int row : {0, 9}) {
    // The two windows lie between the top, middle and bottom staff lines, one for each figure, and
    // black leaves out the grey lines.
    EXPECT_GT(Count(r.surface, 275, 100 * row + 101, 290, 100 * row + 115, kBlack), 5);
    EXPECT_GT(Count(r.surface, 275, 100 * row + 117, 290, 100 * row + 131, kBlack), 5);
  }
}

TEST_F(RendererTest, BeatUnitShownAsNoteValue) {
  // 6/8 shows "8" below; the same picture as a score whose unit prints as 8.
  auto eight = sample::NewScore();
  // Unit codes 1 to 7 print as the note value, which doubles with each code: 3 prints as 4 and 4
  // as 8.
  eight->m_AttrList.SetDword(attr::doc::kTimeSignature, 2, 4);
  auto raw = sample::NewScore();
  raw->m_AttrList.SetDword(attr::doc::kTimeSignature, 2, 8);  // outside 1..7: printed unchanged
  Rendered a(*eight, 0, 0, 0), b(*raw, 0, 0, 0);
  EXPECT_TRUE(SameRegion(a.surface, b.surface, 270, 116, 300, 132));
}

// ------------------------------------------------------------------ labels

TEST_F(RendererTest, BarLabelsStackUpwardWithNavyLinesAcrossAllRows) {
  // The plain score has the same note and bar without the labels. The expected picture is then
  // this one plus the texts.
  auto plain = sample::NewScore();
  sample::Note(plain->m_Members[0].GetFinger(4), 33, 3);
  sample::Bar(plain->m_Members[0].GetFinger(4));
  sample::Note(Finger(4), 33, 3);
  CMusicDataObject* bar = sample::Bar(Finger(4));  // X = 390
  bar->m_AttrList.AddDword(attr::object::kInstrument, 41, 0, 0);
  bar->m_AttrList.AddDword(attr::object::kVolume, 100, 0, 0);
  Rendered base(*plain, 0, 0, 0, 0), r(*doc, 0, 0, 0, 0);
  const int R = 400, X = 390;
  const int H = r.renderer.GetLabelTextHeight();
  // A line height near zero would make the label windows below overlap, and their counts would
  // prove nothing.
  ASSERT_GT(H, 8);
  // Text edges are blends of navy and white, so shades are counted rather than exact navy pixels.
  EXPECT_GT(CountShade(r.surface, X, R + 85, X + 100, R + 85 + H, kNavy), 20) << "first label";
  EXPECT_GT(CountShade(r.surface, X, R + 85 - (H + 2), X + 100, R + 85 - 2, kNavy), 20) << "second label";
  // There are two attributes, so the place of a third label must be empty.
  EXPECT_EQ(CountNonWhite(r.surface, X, R + 85 - 2 * (H + 2), X + 100, R + 85 - (H + 2) - 1), 0);
  // The texts are exactly the designed ones, in the label font, stacked H + 2 apart.
  partiva::Surface expected = base.surface;
  expected.TextOut(X, R + 85, "音色 [ 041 : バイオリン ]", *r.renderer.GetLabelFont(), kNavy);
  expected.TextOut(X, R + 85 - (H + 2), "音量 [ 100 ]", *r.renderer.GetLabelFont(), kNavy);
  // The region starts at X, which keeps out the line at X - 2 that the expected picture does not
  // contain.
  EXPECT_TRUE(SameRegion(r.surface, expected, X, R + 60, X + 250, R + 160));
  // One navy line from y = 60 to 1059 at X - 2, over every row.
  for (int y = 60; y < 1060; ++y) {
    // Rows 5 to 9 are drawn later: their staff lines cross over it.
    const bool laterStaffLine = y >= 600 && y % 100 <= 32 && y % 100 % 8 == 0;
    ASSERT_EQ(r.At(X - 2, y), laterStaffLine ? kGrey : kNavy) << y;
  }
  EXPECT_EQ(r.At(X - 2, 59), kWhite);
  EXPECT_EQ(r.At(X - 2, 1060), kWhite);
}

TEST_F(RendererTest, FingerLabelsAreDarkRedWithShortLines) {
  auto plain = sample::NewScore();
  sample::Rest(plain->m_Members[0].GetFinger(6), 3);
  sample::Note(plain->m_Members[0].GetFinger(6), 33, 3);
  // The rest moves the note to 390, so the label line at X - 4 has another object's space to
  // cross.
  sample::Rest(Finger(6), 3);
  CMusicDataObject* n = sample::Note(Finger(6), 33, 3);  // X = 390
  n->m_AttrList.AddDword(attr::object::kDynamics, 80, 0, 0);
  // Every attribute takes a place in the stack even when it shows no text. The dynamics label has
  // place 0, this one 1, the free text 2, attribute 77 takes 3 and the valid staccato 4, which is
  // why the expected texts stand at multiples 0, 2 and 4 of H + 2.
  n->m_AttrList.AddDword(attr::object::kStaccato, 12, 0, 0);  // no such grade: only the line
  n->m_AttrList.AddString(attr::object::kFreeMml, partiva::Sjis("@v10"));
  n->m_AttrList.AddDword(77, 1, 0, 0);  // not a label: nothing, but it counts
  n->m_AttrList.AddDword(attr::object::kStaccato, 3, 0, 0);
  n->m_AttrList.AddString(attr::object::kFreeMml, "");  // empty text: only the line
  Rendered base(*plain, 0, 0, 0, 0), r(*doc, 0, 0, 0, 0);
  const int R = 600, X = 390, H = r.renderer.GetLabelTextHeight();
  partiva::Surface expected = base.surface;
  const partiva::SurfaceFont& font = *r.renderer.GetLabelFont();
  // Labels of this kind start at R + 83, two rows above those that apply to the whole member.
  expected.TextOut(X, R + 83, "強弱 [ 80 ]", font, kDarkRed);
  expected.TextOut(X, R + 83 - 2 * (H + 2), "@v10", font, kDarkRed);
  expected.TextOut(X, R + 83 - 4 * (H + 2), "/.", font, kDarkRed);
  EXPECT_TRUE(SameRegion(r.surface, expected, X, R - 30, X + 100, R + 160));
  EXPECT_GT(CountShade(r.surface, X, R + 83, X + 80, R + 83 + H, kDarkRed), 20);
  // The line at X - 4 spans the row's band only, over the rest's region too.
  for (int y = R + 60; y < R + 160; ++y) ASSERT_EQ(r.At(X - 4, y), kDarkRed) << y;
  // Outside the band from R + 60 to R + 159 the column must look as it does without labels, unlike
  // the member-wide lines, which cross all rows.
  EXPECT_EQ(r.At(X - 4, R + 59), base.At(X - 4, R + 59));
  EXPECT_EQ(r.At(X - 4, R + 160), base.At(X - 4, R + 160));
}

TEST_F(RendererTest, StereoLabelShowsItsSign) {
  const std::pair<uint32_t, const char*> cases[] = {
      {20, "ステレオ [ +20 ]"}, {static_cast<uint32_t>(-20), "ステレオ [ -20 ]"}, {0, "ステレオ [ 0 ]"}};
  for (auto [value, text] : cases) {
    auto d = sample::NewScore();
    // The attribute holds an unsigned value, so -20 is stored as 4294967276 and must be read back
    // as signed. Zero shows no sign.
    sample::Bar(d->m_Members[0].GetFinger(2))->m_AttrList.AddDword(attr::object::kStereo, value, 0, 0);
    auto plain = sample::NewScore();
    sample::Bar(plain->m_Members[0].GetFinger(2));
    Rendered base(*plain, 0, 0, 0, 0), r(*d, 0, 0, 0, 0);
    partiva::Surface expected = base.surface;
    expected.TextOut(310, 285, text, *r.renderer.GetLabelFont(), kNavy);
    // The region ends one row above the staff line at y = 300.
    EXPECT_TRUE(SameRegion(r.surface, expected, 310, 270, 500, 299)) << text;
  }
}

// ------------------------------------------------------------- scrolling

TEST_F(RendererTest, HorizontalSkippingDrawsFromTheFirstObjectInView) {
  sample::Note(Finger(2), 33, 3);  // 310
  sample::Note(Finger(2), 36, 4);  // 390
  sample::Bar(Finger(2));          // 430
  sample::Note(Finger(2), 30, 2);  // 450
  // One unit of scroll is 10 pixels. Objects whose left edge lies before 290 + 10 * h are skipped,
  // so h = 1 sets the limit at 300 and already drops the head bar at 290.
  Rendered h0(*doc, 0, 0, 0, 1), h1(*doc, 0, 1, 0, 1);
  // Row 2 at h = 1 is row 2 at h = 0 moved 10 pixels left, from x = 310 on.
  EXPECT_TRUE(SameRegion(h1.surface, h0.surface, 310, 260, 1490, 360, 10));
  // The head bar (left edge 290) is omitted; its number too.
  EXPECT_EQ(h1.At(290, 250), kWhite);
  EXPECT_EQ(CountNonWhite(h1.surface, 292, 238, 300, 254), 0);

  // h = 5: the first note starts left of 340 and is skipped whole; the second
  // is drawn at 340.
  Rendered h5(*doc, 0, 5, 0, 1);
  EXPECT_EQ(Count(h5.surface, 300, 270, 340, 360, kBlack), 0);
  // With h = 5 the second note moves from 390 to 340. The region stops at 1440 so that the shifted
  // reads stay on the other surface.
  EXPECT_TRUE(SameRegion(h5.surface, h0.surface, 340, 260, 1440, 360, 50));
}

TEST_F(RendererTest, SkippedBarsStillCountForTheNumbers) {
  for (int k = 0; k < 4; ++k) {
    sample::Bar(Finger(0));
    sample::Note(Finger(0), 33, 3);
  }
  // Bars at 310, 410, 510, 610 (numbered 2..5); at h = 20 (limit 490) the
  // first two are skipped and the bar at 510 is drawn at 310 numbered 4.
  Rendered h0(*doc, 0, 0, 0, 1), h20(*doc, 0, 20, 0, 1);
  EXPECT_TRUE(SameRegion(h20.surface, h0.surface, 310, 130, 330, 160, 200));
  EXPECT_EQ(h20.At(320, 150), kGrey);
}

TEST_F(RendererTest, RowWhoseObjectsAllLieLeftOfTheViewGetsOnlyItsClosingBar) {
  sample::Note(Finger(1), 33, 3);  // end at 390
  Rendered r(*doc, 0, 20, 1, 1);   // limit 490: everything skipped, x = 390 - 200 < 300
  // As many grey pixels as non-white ones means that nothing but grey lines is left: no note, no
  // number and no tint.
  EXPECT_EQ(CountNonWhite(r.surface, 300, 200, 1500, 260), Count(r.surface, 300, 200, 1500, 260, kGrey));
  EXPECT_EQ(r.At(310, 204), kWhite) << "no tint, no bar";
}

// Leaving out objects beyond the right edge must be a pure saving. Random scores are drawn with
// and without the shortcut and compared over the whole surface; the drawing without it is the
// reference.
TEST_F(RendererTest, SkippingBeyondTheSurfaceChangesNoPixel) {
  // The fixed seed repeats the same scores on every run, so a failing round can be drawn again.
  std::mt19937 rng(7);
  for (int round = 0; round < 6; ++round) {
    auto d = sample::NewScore();
    COrviMember& m = d->m_Members[round % 16];
    for (int f = 0; f < 10; ++f) {
      COrviFinger& finger = m.GetFinger(f);
      const int n = 40 + static_cast<int>(rng() % 120);
      for (int k = 0; k < n; ++k) {
        // Five of the nine values fall through to a plain note; bars, rests, chords and tuplets
        // take one each.
        const int pick = static_cast<int>(rng() % 9);
        const int step = 24 + static_cast<int>(rng() % 22);
        const int len = 1 + static_cast<int>(rng() % 7);
        CMusicDataObject* o = nullptr;
        if (pick == 0)
          o = sample::Bar(finger);
        else if (pick == 1)
          o = sample::Rest(finger, len, static_cast<int>(rng() % 2));
        else if (pick == 2)
          o = sample::Chord(finger, {step + 4, step, step - 3}, len, static_cast<int>(rng() % 2), 1);
        else if (pick == 3)
          o = sample::Renfu(finger, 2 + static_cast<int>(rng() % 3), {step, step + 1, step + 2});
        else
          o = sample::Note(finger, step, len, static_cast<int>(rng() % 2), static_cast<int>(rng() % 6),
                           static_cast<int>(rng() % 2));
        if (rng() % 5 == 0) o->m_AttrList.AddDword(static_cast<uint8_t>(rng() % 2 ? 2 : 20), 64, 0, 0);
        if (rng() % 7 == 0) o->m_AttrList.AddDword(attr::object::kArpeggio, 0, 1, 0);
      }
    }
    // Forty quarters make a measure 3200 pixels long, more than twice the surface width, so tints
    // have to come out right even where their closing bar is far outside the view.
    if (round == 3) d->m_AttrList.SetDword(attr::doc::kTimeSignature, 1, 40);  // long measures
    const int range = GetHorizontalScrollRange(m);
    // The positions run from the unscrolled start to the middle of the range, so objects are cut
    // off on the left as well as on the right. An empty member already has a range of 30, so the
    // divisions never give 0.
    for (int h : {0, 3, range / 3, range / 2}) {
      Rendered fast(*d, round % 16, h), full(*d, round % 16, h);
      full.renderer.SetSkipBeyondSurface(false);
      // Placing the cursor on object 5 of finger 2 brings in the chord marker whenever that object
      // is a chord.
      full.cursor.m_nFinger = fast.cursor.m_nFinger = 2;
      full.cursor.m_nCursorIndex = fast.cursor.m_nCursorIndex = 5;
      full.Redraw();
      // The constructor drew before the cursor was set, so this picture too has to be drawn again.
      fast.Redraw();
      ASSERT_TRUE(SameRegion(fast.surface, full.surface, 0, 0, 1500, 1200)) << "round " << round << " h " << h;
    }
  }
}

TEST_F(RendererTest, LongLabelLinesDrawnOncePerColumnChangeNoPixel) {
  // Fingers in groups with the same objects put their member-wide labels at
  // the same columns, on bars, notes, rests, chords and tuplet notes, among
  // finger labels, tints and everything drawn over the lines.
  for (int round = 0; round < 6; ++round) {
    auto d = sample::NewScore();
    COrviMember& m = d->m_Members[round];
    for (int f = 0; f < 10; ++f) {
      // Fingers with the same remainder get the same seed and so the same objects and labels. In
      // round 0 the divisor is 2: the even fingers are all alike, and so are the odd ones, which
      // makes their label lines fall on shared columns.
      std::mt19937 rng(100 * round + f % (2 + round % 3));
      COrviFinger& finger = m.GetFinger(f);
      const int n = 60 + static_cast<int>(rng() % 80);
      for (int k = 0; k < n; ++k) {
        const int pick = static_cast<int>(rng() % 6);
        const int step = 24 + static_cast<int>(rng() % 22);
        // Lengths run from half notes to 32nds, which leaves out the widest and the narrowest
        // objects.
        const int len = 2 + static_cast<int>(rng() % 5);
        CMusicDataObject* o = nullptr;
        if (pick == 0)
          o = sample::Bar(finger);
        else if (pick == 1)
          o = sample::Rest(finger, len);
        else if (pick == 2)
          o = sample::Chord(finger, {step + 4, step, step - 3}, len);
        else if (pick == 3)
          o = sample::Renfu(finger, 2 + static_cast<int>(rng() % 3), {step, step + 1, step + 2});
        else
          o = sample::Note(finger, step, len, static_cast<int>(rng() % 2));
        // Notes inside a group can carry labels of their own, so the chain is followed to its end.
        // An object without a chain is visited once.
        for (CMusicDataObject* p = o; p; p = p->m_pRenfu) {
          // Ids 1 to 6 give member-wide labels with long lines; the dynamics attribute below adds
          // the short ones of a single row.
          if (rng() % 3 == 0) p->m_AttrList.AddDword(static_cast<uint8_t>(1 + rng() % 6), 64, 0, 0);
          if (rng() % 5 == 0) p->m_AttrList.AddDword(attr::object::kDynamics, 64, 0, 0);
        }
      }
    }
    const int range = GetHorizontalScrollRange(m);
    for (int h : {0, 7, range / 3, range / 2}) {
      Rendered fast(*d, round, h), full(*d, round, h);
      // The reference draws every line again for each label, even where a later one covers the
      // same column.
      full.renderer.SetSkipOverdrawnLines(false);
      full.Redraw();
      fast.Redraw();
      ASSERT_TRUE(SameRegion(fast.surface, full.surface, 0, 0, 1500, 1200)) << "round " << round << " h " << h;
    }
  }
}

// Fills `f` with rests up to the left edge `x`.
void PadTo(COrviFinger& f, int x) {
  // Quarter rests fill the distance until 40 to 119 pixels are left. The remainder is made of
  // dotted 64ths (7) and plain ones (5). At most four dotted rests, 28 pixels, are needed to reach
  // a multiple of 5, so the 40 kept back are enough. For x = 1496 the first loop stops at 1430; of
  // the 66 left, three dotted rests take 21 and nine plain ones 45.
  int at = GetFingerEndX(f);
  while (at + 80 <= x - 40) {
    sample::Rest(f, 3);
    at += 80;
  }
  int rem = x - at, dotted = 0;
  while ((rem - 7 * dotted) % 5 != 0) ++dotted;
  for (int k = 0; k < dotted; ++k) sample::Rest(f, 7, 1);
  for (int k = 0; k < (rem - 7 * dotted) / 5; ++k) sample::Rest(f, 7);
  // A failed ASSERT in a helper leaves only the helper, so the calling test would go on after
  // reporting it.
  ASSERT_EQ(GetFingerEndX(f), x);
}

TEST_F(RendererTest, ObjectsJustRightOfTheSurfaceStillShowWhatReachesBack) {
  // Marks drawn left of their object: a double flat (X - 12), the chord
  // marker (X - 13), an arpeggio (X - 6), label lines (X - 2, X - 4).
  for (int X = 1495; X <= 1520; ++X) {
    // Four fingers have an object at the same X, each with a different mark that starts left of
    // it. X moves from just inside the right edge at 1500 to 20 pixels beyond, so each mark goes
    // from visible to fully outside.
    auto d = sample::NewScore();
    COrviMember& m = d->m_Members[0];
    PadTo(m.GetFinger(0), X);
    sample::Note(m.GetFinger(0), 33, 3, 0, semitone::kDoubleFlat);
    PadTo(m.GetFinger(1), X);
    sample::Chord(m.GetFinger(1), {38, 35, 32}, 3)->m_AttrList.AddDword(attr::object::kArpeggio, 0, 2, 0);
    PadTo(m.GetFinger(2), X);
    sample::Bar(m.GetFinger(2))->m_AttrList.AddDword(attr::object::kVolume, 90, 0, 0);
    PadTo(m.GetFinger(3), X);
    sample::Note(m.GetFinger(3), 33, 3)->m_AttrList.AddDword(attr::object::kDynamics, 90, 0, 0);
    Rendered fast(*d), full(*d);
    full.renderer.SetSkipBeyondSurface(false);
    for (Rendered* r : {&fast, &full}) {
      r->cursor.m_nFinger = 1;
      // The count includes the head object, so count - 1 is the chord just added.
      r->cursor.m_nCursorIndex = static_cast<uint16_t>(m.GetFinger(1).GetCount() - 1);
      r->cursor.m_nChordIndex = 2;
      r->Redraw();
    }
    // The last 100 columns are enough, since the objects compared here lie at the right edge.
    ASSERT_TRUE(SameRegion(fast.surface, full.surface, 1400, 0, 1500, 1200)) << "X " << X;
    // At X = 1510 the marker starts at 1497, so three of its columns are still on the surface
    // although the chord itself lies outside.
    if (X == 1510) {
      EXPECT_GT(Count(fast.surface, 1497, 200, 1500, 250, kDarkRed), 0) << "the marker reaches back";
    }
  }
}

TEST_F(RendererTest, UnformattedObjectsAreNeitherDrawnNorAdvance) {
  auto plain = sample::NewScore();
  sample::Note(plain->m_Members[0].GetFinger(0), 33, 3);
  // Neither the unformatted kind nor the unknown kind 9 has a picture or an advance, so the note
  // after them must stand at 310 as in the plain score.
  Finger(0).InsertObject(-1, kind::kUnformatted, 33, 3, 0, nullptr, nullptr);
  Finger(0).InsertObject(-1, 9, 33, 3, 0, nullptr, nullptr);
  sample::Note(Finger(0), 33, 3);
  Rendered a(*plain), b(*doc);
  EXPECT_TRUE(SameRegion(a.surface, b.surface, 0, 0, 1500, 1200));
}

// ------------------------------------------------------------ lifecycle

TEST_F(RendererTest, PrintPageReplacesThePicture) {
  Rendered r(*doc);
  r.renderer.DrawPrintPage();
  EXPECT_GT(CountNonWhite(r.surface, 30, 10, 200, 26), 20);
  EXPECT_GT(CountNonWhite(r.surface, 30, 50, 400, 66), 40);
  // The staves lay below y = 70, so an empty area here proves that the page clears the earlier
  // picture and does not draw over it.
  EXPECT_EQ(CountNonWhite(r.surface, 0, 70, 1500, 1200), 0);
  EXPECT_EQ(CountNonWhite(r.surface, 0, 0, 1500, 9), 0);
  // The print page shares the surface with the score, and a normal drawing must bring the staves
  // back.
  r.Redraw();
  EXPECT_EQ(r.At(200, 100), kGrey);
}

TEST_F(RendererTest, RedrawWithoutTargetOrMemberIsHarmless) {
  CScoreRenderer none;
  // Without `Create` there is no target, so both calls return without drawing and the redraw count
  // stays at 0.
  none.Redraw();
  none.DrawPrintPage();
  EXPECT_EQ(none.GetRedrawCount(), 0u);
  // The surface starts almost black, so white pixels afterwards show that the drawing cleared it
  // even without a member.
  partiva::Surface s(1500, 1200, Rgb(1, 2, 3));
  CScoreRenderer noMember;
  // The cursor may be null; this drawing has to do without one.
  noMember.Create(&s, doc.get(), nullptr);
  noMember.Redraw();
  EXPECT_EQ(s.GetPixel(0, 0), kWhite);
  EXPECT_EQ(s.GetPixel(200, 100), kWhite) << "no staves without a member";
  EXPECT_GT(CountNonWhite(s, 230, 60, 280, 80), 0) << "the header still shows";
}

}  // namespace
