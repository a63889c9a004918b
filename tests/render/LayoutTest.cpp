// Score geometry: widths, advances, object positions, hit tests and the
// horizontal scroll range.
#include <gtest/gtest.h>
#include <memory>

#include "SampleScores.h"
#include "render/ScoreLayout.h"

namespace {

struct WidthCase {
  int length;
  int dot;
  int width;
};

// A whole note is 320 wide and each further code halves that down to 5 for code 7. A dot gives
// three halves with the fraction dropped, so a dotted 64th is 7, not 7.5. Codes outside 1 to 7
// have no width, dotted or not.
TEST(ObjectWidth, ByLengthCodeAndDot) {
  const WidthCase cases[] = {
      {1, 0, 320}, {1, 1, 480}, {2, 0, 160}, {2, 1, 240}, {3, 0, 80}, {3, 1, 120}, {4, 0, 40},
      {4, 1, 60},  {5, 0, 20},  {5, 1, 30},  {6, 0, 10},  {6, 1, 15}, {7, 0, 5},   {7, 1, 7},
      {0, 0, 0},   {0, 1, 0},   {8, 0, 0},   {255, 1, 0},
      {3, 2, 120},  // any non-zero dot flag counts as dotted
  };
  for (const auto& c : cases) {
    CMusicDataObject o;
    o.m_nKind = kind::kNote;
    o.m_nLength = static_cast<uint8_t>(c.length);
    o.m_bDot = c.dot;
    EXPECT_EQ(GetObjectWidth(&o), c.width) << "length " << c.length << " dot " << c.dot;
  }
  EXPECT_EQ(GetObjectWidth(nullptr), 0);
}

// The length stays a quarter throughout, so the kind alone decides: a bar takes a fixed 20, notes,
// rests and tuplets take their width of 80, and unformatted or unknown kinds take nothing.
TEST(ObjectAdvance, ByKind) {
  CMusicDataObject o;
  o.m_nLength = 3;
  const std::pair<int, int> cases[] = {{kind::kUnformatted, 0}, {kind::kBar, 20}, {kind::kNote, 80},
                                       {kind::kRest, 80},       {kind::kRenfu, 80}, {5, 0}, {200, 0}};
  for (auto [k, advance] : cases) {
    o.m_nKind = static_cast<uint8_t>(k);
    EXPECT_EQ(GetObjectAdvance(&o), advance) << "kind " << k;
  }
}

TEST(ObjectPosition, EmptyFingerHeadAndEnd) {
  COrviFinger f;
  ScorePosition pos;
  pos.finger = &f;
  pos.row = 3;
  // Index 0 is the head object that even an empty finger holds. It sits at 290, and its 20 pixels
  // put the first inserted object at 310.
  pos.index = 0;
  CMusicDataObject* head = GetObjectPosition(pos);
  EXPECT_EQ(head, f.GetObjectAt(0));
  EXPECT_EQ(pos.x, 290);
  EXPECT_EQ(pos.y, 300 + 260);  // staff step 0 of row 3

  // One past the last object there is nothing to return, yet x still comes back as the end of the
  // finger, while y is 0.
  pos.index = 1;
  EXPECT_EQ(GetObjectPosition(pos), nullptr);
  EXPECT_EQ(pos.x, 310);
  EXPECT_EQ(pos.y, 0);
}

// Each x is the sum of the advances before it: 310 + 80 = 390, + 7 = 397, + 20 = 417, + 0 = 417, +
// 480 = 897, + 80 = 977. The anchor is y = 100 * row + 260 - 4 * step, so step 35 on row 2 gives
// 320. The bar, the rest and the unformatted object count as step 0, and the tuplet takes the step
// of its first note.
TEST(ObjectPosition, WalksAdvancesAndGivesAnchorY) {
  COrviFinger f;
  sample::Note(f, 35, 3);     // 1: 310
  sample::Note(f, 30, 7, 1);  // 2: 390, dotted 64th = 7
  sample::Bar(f);             // 3: 397
  f.InsertObject(-1, kind::kUnformatted, 0, 3, 0, nullptr, nullptr);  // 4: 417, advances nothing
  sample::Rest(f, 1, 1);                                              // 5: 417
  sample::Renfu(f, 3, {30, 32, 34});                                  // 6: 897
  const struct {
    int index;
    int x;
    int y;
    bool object;
  } cases[] = {{1, 310, 260 - 140 + 200, true}, {2, 390, 460 - 120, true}, {3, 397, 460, true},
               {4, 417, 460, true},           {5, 417, 460, true},       {6, 897, 460 - 120, true},
               {7, 977, 0, false},            {50, 977, 0, false}};
  for (const auto& c : cases) {
    ScorePosition pos;
    pos.finger = &f;
    pos.row = 2;
    pos.index = c.index;
    CMusicDataObject* o = GetObjectPosition(pos);
    EXPECT_EQ(o != nullptr, c.object) << c.index;
    if (c.object) {
      EXPECT_EQ(o, f.GetObjectAt(c.index));
    }
    EXPECT_EQ(pos.x, c.x) << c.index;
    EXPECT_EQ(pos.y, c.y) << c.index;
  }
}

TEST(ObjectPosition, UsesMemberFingerWhenNoFingerGiven) {
  COrviMember m;
  sample::Note(m.GetFinger(4), 33, 2);
  sample::Note(m.GetFinger(4), 33, 2);
  ScorePosition pos;
  pos.member = &m;
  pos.row = 4;
  // With no finger set, `row` picks the finger from the member, so row 4 must find the two notes
  // in finger 4. The second one starts at 310 + 160 = 470.
  pos.index = 2;
  EXPECT_EQ(GetObjectPosition(pos), m.GetFinger(4).GetObjectAt(2));
  EXPECT_EQ(pos.x, 470);
  EXPECT_EQ(pos.y, 400 + 260 - 132);

  ScorePosition none;
  none.index = 1;
  EXPECT_EQ(GetObjectPosition(none), nullptr);
  EXPECT_EQ(none.x, 0);
  EXPECT_EQ(none.y, 0);
  none.member = &m;
  none.row = 10;  // no such finger
  EXPECT_EQ(GetObjectPosition(none), nullptr);
}

// Rows behave like (y - 60) / 100 cut towards zero, which is why row 0 reaches up to y = -39 and
// -40 gives row -1. The step is (100 * row + 256 - y) / 4 rounded down: y = 253 on row 1 gives 103
// / 4 = 25, and 252 gives 26.
TEST(HitTest, RowsAndSteps) {
  COrviMember m;
  const struct {
    int y;
    int row;
    int step;
  } cases[] = {
      {-39, 0, 73},  {0, 0, 64},    {159, 0, 24},  {160, 1, 49},  {256, 1, 25}, {253, 1, 25},
      {252, 1, 26},  {1059, 9, 24}, {1060, 10, 49}, {-40, -1, 49}, {116 + 100 * 3, 3, 35},
  };
  for (const auto& c : cases) {
    ScorePosition pos;
    pos.member = &m;
    pos.x = 500;
    pos.y = c.y;
    HitTestPosition(pos);
    EXPECT_EQ(pos.row, c.row) << "y " << c.y;
    EXPECT_EQ(pos.step, c.step) << "y " << c.y;
  }
  // y of 1060 or more finds no row: no object, index and remainder 0.
  ScorePosition out;
  out.member = &m;
  out.x = 400;
  out.y = 1060;
  EXPECT_EQ(HitTestPosition(out), nullptr);
  EXPECT_EQ(out.index, 0);
  EXPECT_EQ(out.remainder, 0);
}

// The index found is that of the first left edge at or right of x, and the remainder is that edge
// minus x. For x = 311 the next edge is 390, so the result is index 2 with 79 left over. Past the
// end the index stays at the count and the remainder turns negative: 450 - 900 = -450.
TEST(HitTest, IndexAndRemainder) {
  COrviMember m;
  COrviFinger& f = m.GetFinger(1);
  sample::Note(f, 30, 3);  // 1: edge 310
  sample::Bar(f);          // 2: 390
  sample::Note(f, 30, 4);  // 3: 410, end 450 (count 4)
  const struct {
    int x;
    int index;
    int remainder;
  } cases[] = {{100, 0, 190}, {290, 0, 0},  {291, 1, 19}, {310, 1, 0},  {311, 2, 79},
               {390, 2, 0},   {400, 3, 10}, {450, 4, 0},  {451, 4, -1}, {900, 4, -450}};
  for (const auto& c : cases) {
    ScorePosition pos;
    pos.member = &m;
    pos.x = c.x;
    pos.y = 200;
    CMusicDataObject* o = HitTestPosition(pos);
    EXPECT_EQ(pos.row, 1);
    EXPECT_EQ(pos.index, c.index) << "x " << c.x;
    EXPECT_EQ(pos.remainder, c.remainder) << "x " << c.x;
    EXPECT_EQ(o, f.GetObjectAt(c.index)) << "x " << c.x;
  }
}

TEST(HitTest, PointOnStepOrUpToThreePixelsAboveMapsToThatStep) {
  COrviMember m;
  for (int row = 0; row < 10; ++row)
    for (int s = 20; s <= 45; ++s)
      for (int up = 0; up <= 3; ++up) {
        ScorePosition pos;
        pos.member = &m;
        pos.x = 600;
        pos.y = layout::StepY(row, s) - up;
        // Low steps reach into the band of the next row and would be found there. Step 20 lies at
        // 176 + 100 * row and is skipped for every `up`; step 24 lies exactly at 160 + 100 * row,
        // so it is skipped for `up` = 0 but tested from 1 on.
        if ((pos.y < 60 + 100 * row && row > 0) || pos.y >= 160 + 100 * row) continue;  // another row's band
        HitTestPosition(pos);
        ASSERT_EQ(pos.row, row) << pos.y;
        ASSERT_EQ(pos.step, s) << "row " << row << " y " << pos.y;
      }
}

// The range counts units of 10 pixels: the longest finger's end less 310, divided by 10, plus 30.
// An end at 630 gives 32 + 30 = 62, and 635 gives the same because the division drops the rest.
TEST(ScrollRange, EmptyMemberAndLongestFinger) {
  COrviMember m;
  EXPECT_EQ(GetHorizontalScrollRange(m), 30);
  sample::Note(m.GetFinger(7), 30, 1);  // end 630
  sample::Note(m.GetFinger(2), 30, 3);  // end 390
  EXPECT_EQ(GetHorizontalScrollRange(m), (630 - 310) / 10 + 30);
  sample::Note(m.GetFinger(2), 30, 7);  // 395: the shorter finger does not count
  EXPECT_EQ(GetHorizontalScrollRange(m), 62);
  sample::Note(m.GetFinger(7), 30, 7);  // 635: truncates
  EXPECT_EQ(GetHorizontalScrollRange(m), 62);
  EXPECT_EQ(GetFingerEndX(m.GetFinger(7)), 635);
}

// Both groups have length code 3, so three notes and five notes take the same 80 pixels. A group
// counts as one object, which makes index 3 the position after both, at 310 + 160 = 470.
TEST(Tuplet, WidthIsTheGroupLengthWhateverTheNoteCount) {
  COrviFinger f;
  CMusicDataObject* three = sample::Renfu(f, 3, {30, 31, 32});
  CMusicDataObject* five = sample::Renfu(f, 3, {30, 31, 32, 33, 34});
  EXPECT_EQ(GetObjectWidth(three), 80);
  EXPECT_EQ(GetObjectWidth(five), 80);
  ScorePosition pos;
  pos.finger = &f;
  pos.index = 3;
  GetObjectPosition(pos);
  EXPECT_EQ(pos.x, 310 + 160);
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro and Clang through `__has_feature`. The second
// test is nested so that a preprocessor without `__has_feature` never has to parse the call.
#define PARTIVA_SMALL_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PARTIVA_SMALL_MEMORY 1
#endif
#endif

// 4.5 million dotted whole notes reach past the range of int: 310 + 4.5e6 x 480.
TEST(LargeFinger, PositionsAndTheScrollRangeDoNotOverflow) {
#ifdef PARTIVA_SMALL_MEMORY
  GTEST_SKIP() << "four and a half million objects are too many under the sanitizers";
#else
  constexpr int kNotes = 4'500'000;
  COrviMember m;
  COrviFinger& f = m.GetFinger(3);
  // One more than the notes leaves room for the head object at index 0.
  f.ReserveObjects(kNotes + 1);
  for (int i = 0; i < kNotes; ++i) {
    auto o = std::make_unique<CMusicDataObject>();
    o->m_nKind = kind::kNote;
    o->m_nScale = 30;
    o->m_nLength = length::kWhole;
    o->m_bDot = 1;
    f.AppendObject(std::move(o));
  }
  // The end is 2,160,000,310, above the int limit of 2,147,483,647, so the product has to be
  // formed in 64 bits. The scroll range, a tenth of that, fits an int again.
  const int64_t end = 310 + int64_t{kNotes} * 480;
  EXPECT_EQ(GetFingerEndX(f), end);
  ScorePosition pos;
  pos.finger = &f;
  pos.row = 3;
  pos.index = kNotes;  // the last note
  EXPECT_NE(GetObjectPosition(pos), nullptr);
  EXPECT_EQ(pos.x, end - 480);
  EXPECT_EQ(GetCursorX(f, kNotes + 1, 0), end);
  EXPECT_EQ(GetHorizontalScrollRange(m), static_cast<int>((end - 310) / 10 + 30));
  // A click just left of the end finds the last note.
  ScorePosition hit;
  hit.member = &m;
  hit.x = end - 100;
  hit.y = 60 + 100 * 3 + 50;
  HitTestPosition(hit);
  EXPECT_EQ(hit.row, 3);
  // The last note's left edge lies 380 pixels left of the click, so the next edge to the right is
  // the end itself: index one past the last note, remainder 100.
  EXPECT_EQ(hit.index, kNotes + 1);
  EXPECT_EQ(hit.remainder, 100);
#endif
}

}  // namespace
