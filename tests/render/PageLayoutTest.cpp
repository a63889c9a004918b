// The printed score's layout: which fingers become staves, systems that fit
// the page, ties over system breaks, and a table of hard cases laid out
// without a symbol hiding a note.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "SampleScores.h"
#include "model/AttributeIds.h"
#include "platform/TextEncoding.h"
#include "render/PageLayout.h"
#include "render/PrintGlyphs.h"
#include "render/SvgPagePainter.h"

namespace {

using partiva::print::Outline;
using partiva::print::PageLayout;
using partiva::print::PageOptions;
using partiva::print::PagePainter;
using partiva::print::Point;
using Placed = PageLayout::Placed;

// Keeps what was drawn: texts, and the extent of every outline and line.
struct RecordingPainter : PagePainter {
  // A text with the zero-based index of the page it was drawn on and its anchor point.
  struct TextItem {
    int page;
    Point at;
    std::string text;
  };
  int pages = 0;
  // Pages begun and not yet ended: BeginPage adds one and EndPage takes one away, so a run that
  // closes what it opened leaves 0, even when it is stopped halfway.
  int open = 0;
  std::vector<TextItem> texts;
  // The box starts inside out, so the first point passed to Extend sets both its lower and upper
  // edges. If nothing is drawn, the minimum stays above the maximum.
  double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
  std::function<bool(int)> allowPage;

  void Extend(double x, double y) {
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  bool BeginPage(double, double) override {
    if (allowPage && !allowPage(pages)) return false;
    ++pages;
    ++open;
    return true;
  }
  void EndPage() override { --open; }
  void Fill(const Outline& o, partiva::print::Color) override {
    for (const auto& c : o.contours)
      for (const Point& p : c) Extend(p.x, p.y);
  }
  // The end points alone extend the box; the stroke width is ignored.
  void Line(Point a, Point b, double, partiva::print::Color) override {
    Extend(a.x, a.y);
    Extend(b.x, b.y);
  }
  void Rect(double x, double y, double w, double h, partiva::print::Color) override {
    Extend(x, y);
    Extend(x + w, y + h);
  }
  // Texts do not extend the box, because their width is not known here. Checks against minX to
  // maxY therefore speak for outlines, lines and rectangles, not for lettering.
  void Text(Point at, const std::string& t, const partiva::print::TextStyle&, partiva::print::Color) override {
    // BeginPage has already counted the current page, so the first page gets index 0.
    texts.push_back({pages - 1, at, t});
  }
  // Matches a whole string from one Text call, on any page. A part of a longer text is not found:
  // "= 125" must have been drawn as one piece.
  bool HasText(const std::string& t) const {
    return std::any_of(texts.begin(), texts.end(), [&](const TextItem& i) { return i.text == t; });
  }
};

struct Laid {
  RecordingPainter painter;
  std::vector<Placed> placed;
};

// Runs the steps in the order they need: paginate, set the record, then draw, since the record is
// filled while drawing. The result lives on the heap, so the address given to SetRecord stays the
// same until drawing is done. EXPECT is used because the ASSERT macros need a function that
// returns void.
std::unique_ptr<Laid> LayOut(const COrviDTMDoc& doc, const PageOptions& options = {}) {
  auto laid = std::make_unique<Laid>();
  PageLayout layout(doc, options);
  EXPECT_TRUE(layout.Paginate());
  layout.SetRecord(&laid->placed);
  EXPECT_TRUE(layout.DrawAll(laid->painter));
  return laid;
}

// Gives the number of heads a layout should draw, for one member or, with -1, for the whole score.
// A chord counts once for each link of its m_pChord chain and a tuplet once for each link of
// m_pRenfu, the first object included, so a three-note chord adds 3. The cast serves reading
// alone; nothing is changed.
int CountNotes(const COrviDTMDoc& docIn, int member = -1) {
  auto& doc = const_cast<COrviDTMDoc&>(docIn);
  int n = 0;
  for (int m = 0; m < COrviDTMDoc::kMemberCount; ++m) {
    if (member >= 0 && m != member) continue;
    for (int f = 0; f < COrviMember::kFingerCount; ++f)
      for (const auto& o : doc.GetMember(m)->GetFinger(f).m_ObjList) {
        if (o->m_nKind == kind::kNote)
          for (const CMusicDataObject* c = o.get(); c; c = c->m_pChord) ++n;
        if (o->m_nKind == kind::kRenfu)
          for (const CMusicDataObject* c = o.get(); c; c = c->m_pRenfu) ++n;
      }
  }
  return n;
}

// Both the shared width and the shared height must exceed the tolerance. With x ranges 0 to 10 and
// 9 to 15 the shared width is 1; ranges that are apart give a negative value, and ranges that just
// touch give 0, so neither counts.
bool Overlap(const Placed& a, const Placed& b, double tolerance) {
  return std::min(a.x1, b.x1) - std::max(a.x0, b.x0) > tolerance &&
         std::min(a.y1, b.y1) - std::max(a.y0, b.y0) > tolerance;
}

// Whatever covers a note head: another head, an accidental, a dot, a rest
// or a label on the same staff of the same system.
std::string FindHiddenNote(const std::vector<Placed>& placed, double space) {
  // Heads are the possible victims; everything else goes into the second list, beams included.
  std::vector<const Placed*> heads, others;
  for (const Placed& p : placed) (p.kind == Placed::kHead ? heads : others).push_back(&p);
  // Symbols may touch or graze by 8 percent of a staff space: with a space of 5 points, overlaps
  // up to 0.4 points pass.
  const double tol = 0.08 * space;
  auto key = [](const Placed* p) { return std::make_pair(p->system, p->staff); };
  // Orders by system, staff and then left edge. The pair loop below relies on this: once a head
  // starts at or past the right edge of head i, all later heads of that staff do too, so the loop
  // can stop. With head i from 10 to 16 and the next starting at 18, nothing further can overlap.
  auto byStaff = [&](const Placed* a, const Placed* b) { return key(a) < key(b) || (key(a) == key(b) && a->x0 < b->x0); };
  std::sort(heads.begin(), heads.end(), byStaff);
  for (size_t i = 0; i < heads.size(); ++i)
    for (size_t j = i + 1; j < heads.size() && key(heads[j]) == key(heads[i]) && heads[j]->x0 < heads[i]->x1; ++j)
      if (Overlap(*heads[i], *heads[j], tol))
        return "two heads at x " + std::to_string(heads[i]->x0) + " y " + std::to_string(heads[i]->y0) + " and " +
               std::to_string(heads[j]->y0);
  for (const Placed* o : others) {
    // A tie is not counted as hiding a head; each other kind is.
    if (o->kind == Placed::kTie) continue;
    // Finds the first head on the symbol's staff. The comparison looks at the key alone, which is
    // valid because the sort put the key before x; the loop after it then walks the heads until
    // the key changes.
    auto it = std::lower_bound(heads.begin(), heads.end(), o, [&](const Placed* h, const Placed* v) {
      return key(h) < key(v);
    });
    for (; it != heads.end() && key(*it) == key(o); ++it)
      if (Overlap(**it, *o, tol))
        return "a head at x " + std::to_string((*it)->x0) + " y " + std::to_string((*it)->y0) + " under a symbol of kind " +
               std::to_string(o->kind);
  }
  // This list is not sorted, so each accidental is compared with every later one in it, without an
  // early stop.
  for (size_t i = 0; i < others.size(); ++i)
    if (others[i]->kind == Placed::kAccidental)
      for (size_t j = i + 1; j < others.size(); ++j)
        if (others[j]->kind == Placed::kAccidental && key(others[i]) == key(others[j]) &&
            Overlap(*others[i], *others[j], tol))
          return "two accidentals at x " + std::to_string(others[i]->x0);
  // An empty string means that nothing was found; otherwise the first clash is described, so a
  // failing test prints where it is.
  return {};
}

std::unique_ptr<COrviDTMDoc> Score() { return sample::NewScore(); }

// ---------------------------------------------------------------- staves

TEST(PageLayoutStaves, EveryFingerWithContentInMemberOrderAndEmptyFingersLeftOut) {
  // The notes go in out of order, so the expected list shows that staves are sorted by member and
  // then finger, not by the order of entry.
  auto doc = Score();
  sample::Note(doc->m_Members[3].GetFinger(2), 35, 3);
  sample::Note(doc->m_Members[0].GetFinger(0), 35, 3);
  sample::Note(doc->m_Members[0].GetFinger(4), 35, 3);
  sample::Note(doc->m_Members[15].GetFinger(9), 35, 3);
  // The staves are known once the layout is constructed; they are read here before any call to
  // Paginate.
  PageLayout all(*doc, {});
  const std::vector<std::pair<int, int>> expected = {{0, 0}, {0, 4}, {3, 2}, {15, 9}};
  ASSERT_EQ(all.Staves().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(all.Staves()[i].member, expected[i].first);
    EXPECT_EQ(all.Staves()[i].finger, expected[i].second);
  }
  PageOptions one;
  // Setting a member limits the layout to it: of the four staves above, fingers 0 and 4 of member
  // 0 remain.
  one.member = 0;
  PageLayout member(*doc, one);
  ASSERT_EQ(member.Staves().size(), 2u);
  EXPECT_EQ(member.Staves()[1].finger, 4);
  // A member without content still prints one empty staff.
  one.member = 7;
  PageLayout empty(*doc, one);
  ASSERT_EQ(empty.Staves().size(), 1u);
  EXPECT_EQ(empty.Staves()[0].member, 7);
  EXPECT_TRUE(empty.Paginate());
  EXPECT_EQ(empty.PageCount(), 1);
}

// ---------------------------------------------------------------- systems

TEST(PageLayoutSystems, MeasuresWrapIntoSystemsWithinThePageAndNeverSplit) {
  auto doc = Score();
  sample::FillLargeMember(doc->m_Members[0], 1200);
  PageOptions options;
  options.member = 0;
  PageLayout layout(*doc, options);
  ASSERT_TRUE(layout.Paginate());
  ASSERT_GT(layout.Systems().size(), 10u);
  EXPECT_GT(layout.PageCount(), 2);
  int nextMeasure = 0;
  int lastPage = 0;
  for (const auto& sys : layout.Systems()) {
    // This binds the first system alone, which must start at measure 0; for later systems both
    // sides are the same value. Their rule is the next check: each starts at least one measure
    // after the start of the system before it. A system starting at measure 3 sets nextMeasure to
    // 4, and the next may start at 4 or later.
    EXPECT_EQ(sys.firstMeasure, nextMeasure == 0 ? 0 : sys.firstMeasure);
    EXPECT_GE(sys.firstMeasure, nextMeasure);
    EXPECT_EQ(sys.firstTime, 0) << "a measure of ordinary width is never split";
    nextMeasure = sys.firstMeasure + 1;
    // Systems are listed in page order, so a page number may repeat or grow but not fall back.
    EXPECT_GE(sys.page, lastPage);
    lastPage = sys.page;
  }
  RecordingPainter painter;
  ASSERT_TRUE(layout.DrawAll(painter));
  EXPECT_EQ(painter.pages, layout.PageCount());
  // Every page begun was also ended.
  EXPECT_EQ(painter.open, 0);
  EXPECT_GE(painter.minX, 0);
  EXPECT_LE(painter.maxX, layout.PageWidth());
  EXPECT_GE(painter.minY, 0);
  EXPECT_LE(painter.maxY, layout.PageHeight());
  for (const auto& sys : layout.Systems())
    for (double top : sys.staffTops) {
      // The margin check is in points: 14 mm is about 39.7 points.
      EXPECT_GE(top, 14 * partiva::print::kPointsPerMm);
      // Five staff lines enclose four spaces, so the top plus four spaces is the bottom line,
      // which must stay above the lower margin. Notes and marks beyond the staff are covered by
      // the page bounds checked before.
      EXPECT_LE(top + 4 * layout.StaffSpace(), layout.PageHeight() - 14 * partiva::print::kPointsPerMm);
    }
  // Measure numbers at each system's start after the first, and page numbers.
  for (size_t i = 1; i < layout.Systems().size(); ++i)
    EXPECT_TRUE(painter.HasText(std::to_string(layout.Systems()[i].firstMeasure + 1))) << i;
  // Printed page numbers count from 1, so the last one equals the page count.
  EXPECT_TRUE(painter.HasText(std::to_string(layout.PageCount())));
}

TEST(PageLayoutSystems, AStaffSizeAndPaperChangeTheCountOfSystemsAndPages) {
  auto doc = Score();
  sample::FillLargeMember(doc->m_Members[0], 600);
  PageOptions small, large, wide;
  // A taller staff takes more width per measure and more height per system, so both counts must
  // grow from 5 mm to 9 mm on the same paper.
  small.staffHeightMm = 5;
  large.staffHeightMm = 9;
  wide.landscape = true;
  wide.paper = partiva::print::PaperSize::kA3;
  // Layout d keeps the default staff size, as c does, so that the paper alone makes the difference
  // between them.
  PageLayout a(*doc, small), b(*doc, large), c(*doc, wide), d(*doc, {});
  ASSERT_TRUE(a.Paginate() && b.Paginate() && c.Paginate() && d.Paginate());
  EXPECT_LT(a.PageCount(), b.PageCount());
  EXPECT_LT(a.Systems().size(), b.Systems().size());
  EXPECT_LT(c.Systems().size(), d.Systems().size()) << "a wider page holds more measures per system";
  // Landscape puts the long side of A3 across: 420 mm wide and 297 mm high.
  EXPECT_NEAR(c.PageWidth(), 420 * partiva::print::kPointsPerMm, 0.01);
  EXPECT_NEAR(c.PageHeight(), 297 * partiva::print::kPointsPerMm, 0.01);
}

TEST(PageLayoutSystems, TheHeaderShowsTitleCreatorsAndTempoOnTheFirstPage) {
  auto doc = sample::DemoScore();
  // Strings enter the document through Sjis but are looked up below as plain literals, so the
  // layout has to convert them before it hands them to the painter.
  doc->SetHeaderString(attr::doc::kHeaderComposer, partiva::Sjis("作曲 山田"));
  doc->SetHeaderString(attr::doc::kHeaderLyricist, partiva::Sjis("作詞 川口"));
  auto laid = LayOut(*doc);
  EXPECT_TRUE(laid->painter.HasText("見本の楽譜"));
  EXPECT_TRUE(laid->painter.HasText("作曲 山田"));
  EXPECT_TRUE(laid->painter.HasText("作詞 川口"));
  EXPECT_TRUE(laid->painter.HasText("= 125"));
  EXPECT_TRUE(laid->painter.HasText("4"));
  // The labels the screen shows, and none when they are switched off.
  EXPECT_TRUE(laid->painter.HasText("強弱 [ 80 ]"));
  PageOptions quiet;
  quiet.showLabels = false;
  EXPECT_FALSE(LayOut(*doc, quiet)->painter.HasText("強弱 [ 80 ]"));
}

TEST(PageLayoutSystems, StoppingThePaginationLeavesNoPages) {
  auto doc = Score();
  sample::FillLargeMember(doc->m_Members[0], 4000);
  PageLayout layout(*doc, {});
  int calls = 0;
  // The callback lets the first call through (1 < 2) and refuses at the second (2 < 2 fails).
  // Pagination then returns false and must leave no half-finished pages behind.
  EXPECT_FALSE(layout.Paginate([&](double) { return ++calls < 2; }));
  EXPECT_EQ(layout.PageCount(), 0);
  // A stopped layout can be paginated again from the start.
  ASSERT_TRUE(layout.Paginate());
  // More than three pages are needed, or stopping after two would prove little.
  ASSERT_GT(layout.PageCount(), 3);
  RecordingPainter painter;
  // Drawing goes on while fewer than two pages are done, so exactly two are painted, and the last
  // of them is still closed.
  EXPECT_FALSE(layout.DrawAll(painter, [](int done, int) { return done < 2; }));
  EXPECT_EQ(painter.pages, 2);
  EXPECT_EQ(painter.open, 0);
}

// ---------------------------------------------------------------- ties

TEST(PageLayoutTies, ATieOverASystemBreakRunsToTheStavesEndAndOnIntoTheNextSystem) {
  auto doc = Score();
  COrviFinger& f = doc->m_Members[0].GetFinger(0);
  // Each measure ends in a tied note, so wherever the systems break between measures, a tie
  // crosses the break.
  for (int m = 0; m < 60; ++m) {
    sample::Note(f, 34, 2);
    sample::Note(f, 34 + m % 3, 2, 0, 0, 1);  // tied into the next measure's first note
    sample::Bar(f);
  }
  // Gives the tie of the last measure a note to run into.
  sample::Note(f, 34, 1);
  PageLayout layout(*doc, {});
  ASSERT_TRUE(layout.Paginate());
  std::vector<Placed> placed;
  layout.SetRecord(&placed);
  RecordingPainter painter;
  ASSERT_TRUE(layout.DrawAll(painter));
  const auto& systems = layout.Systems();
  ASSERT_GT(systems.size(), 3u);
  const double sp = layout.StaffSpace();
  // Each break needs two pieces of tie: one on system s and one on the system after it. The last
  // system has no break behind it and is left out.
  for (size_t s = 0; s + 1 < systems.size(); ++s) {
    bool toEnd = false, fromStart = false;
    for (const Placed& p : placed) {
      if (p.kind != Placed::kTie) continue;
      // The first piece must end 0.2 spaces past the right end of the staves, to within 0.01
      // points.
      if (p.system == static_cast<int>(s) && std::abs(p.x1 - (systems[s].right + 0.2 * sp)) < 0.01) toEnd = true;
      // The second piece must have some width and start within 12 spaces of the left end. The
      // window is wide because it tests that the tie goes on, not its exact start.
      if (p.system == static_cast<int>(s + 1) && p.x0 < systems[s + 1].left + 12 * sp && p.x1 - p.x0 > 0) fromStart = true;
    }
    EXPECT_TRUE(toEnd) << "system " << s;
    EXPECT_TRUE(fromStart) << "system " << s + 1;
  }
  // Inside a system, a tie ends just before the head it ties to.
  int inner = 0;
  // Pieces that run to the end of a system are left out by the margin of one space. A remaining
  // tie counts when its right end lies 0.1 spaces left of a head in the same system; the break
  // makes it count once even if several heads share that x.
  for (const Placed& p : placed)
    if (p.kind == Placed::kTie && p.x1 < systems[p.system].right - sp)
      for (const Placed& h : placed)
        if (h.kind == Placed::kHead && h.system == p.system && std::abs(h.x0 - 0.1 * sp - p.x1) < 0.01) {
          ++inner;
          break;
        }
  // The score has 60 tied notes, and the ties cut at a system's end fall out of the count, so the
  // bound asks for more than half rather than for all.
  EXPECT_GT(inner, 30);
}

// ---------------------------------------------------------------- beams

// Beamed groups of one staff: their first and last stem x.
std::vector<std::pair<double, double>> Beams(const std::vector<Placed>& placed) {
  // Keeps the order in which the beams were recorded and does not look at the staff, so it suits
  // scores with a single staff, such as those of the beam test.
  std::vector<std::pair<double, double>> beams;
  for (const Placed& p : placed)
    if (p.kind == Placed::kBeam) beams.push_back({p.x0, p.x1});
  return beams;
}

TEST(PageLayoutBeams, FlaggedNotesOfOneBeatShareABeamAndNoBeamCrossesABeat) {
  struct Case {
    const char* name;
    // The unit uses the same code as the note lengths: 3 is a quarter and 4 an eighth, so 12/8 is
    // stored as 12 and 4.
    uint32_t beats, unit;
    std::vector<int> lengths;  // one measure; 0 is an eighth rest
    size_t groups;
    // Heads under all beams of the measure together, not per group.
    int beamedHeads;
  };
  // Eight eighths in 4/4 give one beam of two for each of four beats; twelve in 12/8 give four
  // beams of three, as the beat there is three eighths long. In the rest case the first beat holds
  // one eighth and a rest, so its note stays unbeamed and the second beat alone makes a group of
  // two.
  const Case cases[] = {
      {"eighths in 4/4", 4, 3, {4, 4, 4, 4, 4, 4, 4, 4}, 4, 8},
      {"sixteenths in 2/4", 2, 3, {5, 5, 5, 5, 5, 5, 5, 5}, 2, 8},
      {"eighths in 12/8", 12, 4, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, 4, 12},
      {"a rest breaks the beam", 2, 3, {4, 0, 4, 4}, 1, 2},
      {"an eighth alone in its beat keeps its flag", 4, 3, {3, 4, 3, 4, 3, 3}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = Score();
    // Index 1 of the time signature holds the beats and index 2 the unit.
    doc->m_AttrList.SetDword(attr::doc::kTimeSignature, 1, c.beats);
    doc->m_AttrList.SetDword(attr::doc::kTimeSignature, 2, c.unit);
    COrviFinger& f = doc->m_Members[0].GetFinger(0);
    // Counts notes, not rests. It makes the steps run 30, 33, 36, 39 and then start over, so beams
    // have to join heads of different heights.
    int k = 0;
    for (int len : c.lengths) {
      if (len == 0) sample::Rest(f, 4);
      else sample::Note(f, 30 + (k++ * 3) % 12, len);
    }
    sample::Bar(f);
    PageLayout layout(*doc, {});
    ASSERT_TRUE(layout.Paginate());
    std::vector<Placed> placed;
    layout.SetRecord(&placed);
    RecordingPainter painter;
    ASSERT_TRUE(layout.DrawAll(painter));
    const auto beams = Beams(placed);
    EXPECT_EQ(beams.size(), c.groups);
    // Groups follow one another without overlapping; every head of a beamed
    // group lies under its beam.
    for (size_t i = 1; i < beams.size(); ++i) EXPECT_LT(beams[i - 1].second, beams[i].first);
    // A stem stands at one side of its head, so the first or last head of a group may reach its
    // beam just with an edge. The test therefore asks whether the two x ranges meet, with half a
    // point to spare. A head under two beams would count twice and spoil the total, as would an
    // unbeamed note under a beam.
    int under = 0;
    for (const Placed& h : placed)
      if (h.kind == Placed::kHead)
        for (const auto& b : beams)
          if (h.x1 >= b.first - 0.5 && h.x0 <= b.second + 0.5) ++under;
    EXPECT_EQ(under, c.beamedHeads);
  }
}

// ---------------------------------------------------------------- hard cases

struct HardCase {
  const char* name;
  // Fills a new score. The layout covers member 0 alone, so the content belongs there.
  std::function<void(COrviDTMDoc&)> build;
  // Further checks for this case; left empty when the common ones are enough.
  std::function<void(const PageLayout&, const Laid&)> check;
};

TEST(PageLayoutCases, HardCasesLayOutWithoutAnythingHidingANote) {
  const std::vector<HardCase> cases = {
      {"ties across system breaks",
       [](COrviDTMDoc& d) {
         COrviFinger& f = d.m_Members[0].GetFinger(0);
         // One tied chord fills each measure, so a break between two measures cuts the ties of a
         // chord.
         for (int m = 0; m < 30; ++m) {
           sample::Chord(f, {38, 34, 31}, 1, 0, 1);
           sample::Bar(f);
         }
       },
       {}},
      {"chord with accidentals",
       [](COrviDTMDoc& d) {
         COrviFinger& f = d.m_Members[0].GetFinger(0);
         // Neighbouring steps such as 40, 39 and 38 are too close for their heads to share one
         // column, so heads and accidentals must both move aside.
         CMusicDataObject* c = sample::Chord(f, {40, 39, 38, 36, 35, 33, 31, 30}, 3);
         int k = 0;
         // The accidental codes run 1 to 5 and start over, so the eight notes get 1, 2, 3, 4, 5,
         // 1, 2, 3.
         for (CMusicDataObject* n = c; n; n = n->m_pChord) n->m_nSemitone = static_cast<uint8_t>(1 + k++ % 5);
         // The notes are given from low to high here, unlike in the other chords of this case.
         sample::Chord(f, {35, 36}, 2, 1);
         CMusicDataObject* down = sample::Chord(f, {37, 36, 34}, 4);
         // The first two notes are one step apart and both carry an accidental, which forces the
         // signs into separate columns.
         down->m_nSemitone = semitone::kFlat;
         down->m_pChord->m_nSemitone = semitone::kSharp;
         sample::Bar(f);
       },
       {}},
      {"tuplets",
       [](COrviDTMDoc& d) {
         COrviFinger& f = d.m_Members[0].GetFinger(0);
         // The groups have three, five and three notes; the check looks for the numbers 3 and 5.
         CMusicDataObject* t = sample::Renfu(f, 3, {30, 34, 38});
         t->m_pRenfu->m_nSemitone = semitone::kSharp;
         sample::Renfu(f, 4, {40, 39, 38, 37, 36});
         sample::Renfu(f, 2, {28, 35, 42});
         sample::Bar(f);
       },
       [](const PageLayout&, const Laid& l) { EXPECT_TRUE(l.painter.HasText("3")); EXPECT_TRUE(l.painter.HasText("5")); }},
      {"bass clef",
       [](COrviDTMDoc& d) {
         COrviFinger& f = d.m_Members[0].GetFinger(0);
         f.SetAttrValue(attr::finger::kClef, attr::finger::kClefBass);
         for (int s : {20, 24, 27, 31, 35}) sample::Note(f, s, 4, 0, semitone::kNatural);
         sample::Chord(f, {33, 25, 21}, 2);
         sample::Bar(f);
       },
       {}},
      {"seven flats",
       [](COrviDTMDoc& d) {
         d.m_Members[0].SetAttrValue(attr::member::kKey, 14);
         COrviFinger& f = d.m_Members[0].GetFinger(0);
         // Eight neighbouring steps take in all seven note names, so each flat of the key meets a
         // note.
         for (int s : {32, 33, 34, 35, 36, 37, 38, 39}) sample::Note(f, s, 4, 0, semitone::kNatural);
         sample::Bar(f);
       },
       {}},
      {"12/8 measure",
       [](COrviDTMDoc& d) {
         d.m_AttrList.SetDword(attr::doc::kTimeSignature, 1, 12);
         d.m_AttrList.SetDword(attr::doc::kTimeSignature, 2, 4);
         COrviFinger& f = d.m_Members[0].GetFinger(0);
         for (int m = 0; m < 3; ++m) {
           // Twelve eighths fill a 12/8 measure exactly. The check looks for 12 and 8 as two
           // separate texts.
           for (int k = 0; k < 12; ++k) sample::Note(f, 30 + k, 4);
           sample::Bar(f);
         }
       },
       [](const PageLayout&, const Laid& l) { EXPECT_TRUE(l.painter.HasText("12")); EXPECT_TRUE(l.painter.HasText("8")); }},
      {"empty finger",
       [](COrviDTMDoc& d) {
         sample::Note(d.m_Members[0].GetFinger(0), 35, 1);
         // Finger 1 stays empty between two used ones and must not become a staff, which leaves
         // two.
         sample::Note(d.m_Members[0].GetFinger(2), 30, 1);
       },
       [](const PageLayout& layout, const Laid&) { EXPECT_EQ(layout.Staves().size(), 2u); }},
      {"255-note chord",
       [](COrviDTMDoc& d) {
         d.m_AttrList.SetString(attr::doc::kTitle, "");
         COrviFinger& f = d.m_Members[0].GetFinger(0);
         CMusicDataObject* c = sample::Note(f, 0, 2);
         // Points at the end of the chain, so each new note is appended there and the steps stay
         // in rising order.
         CMusicDataObject* last = c;
         // Steps 1 to 254 join the first note at step 0, which makes 255 notes, and each step
         // still fits in a byte. At half a space per step the chord is 127 staff spaces high, yet
         // the common checks want every head on the page.
         for (int s = 1; s < 255; ++s) {
           auto* o = new CMusicDataObject;
           o->m_nKind = kind::kNote;
           o->m_nScale = static_cast<uint8_t>(s);
           o->m_nLength = 2;
           // Each third step gets an accidental: 3, 6 and so on up to 252, 84 in all.
           o->m_nSemitone = static_cast<uint8_t>(s % 3 == 0 ? 1 : 0);
           last->m_pChord = o;
           last = o;
         }
         sample::Bar(f);
       },
       {}},
      {"very long measure",
       [](COrviDTMDoc& d) {
         COrviFinger& f = d.m_Members[0].GetFinger(0);
         // 700 sixteenths last as long as 43.75 whole notes, far more than one system can hold. A
         // sharp on each seventh note adds 100 accidentals to be placed.
         for (int k = 0; k < 700; ++k) sample::Note(f, 28 + k % 14, 5, 0, k % 7 == 0 ? semitone::kSharp : 0);
         sample::Bar(f);
         // A note in the following measure shows that the layout goes on after the split one.
         sample::Note(f, 35, 1);
       },
       [](const PageLayout& layout, const Laid&) {
         ASSERT_GT(layout.Systems().size(), 3u) << "the measure goes on over several systems";
         // The second system starts partway through measure 0: its measure is still 0, but its
         // start time is later.
         EXPECT_GT(layout.Systems()[1].firstTime, 0);
         EXPECT_EQ(layout.Systems()[1].firstMeasure, 0);
       }},
  };
  for (const HardCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = Score();
    c.build(*doc);
    PageOptions options;
    options.member = 0;
    PageLayout layout(*doc, options);
    ASSERT_TRUE(layout.Paginate());
    Laid laid;
    // Must come before DrawAll, which fills the list; laid is declared outside the call and
    // outlives it.
    layout.SetRecord(&laid.placed);
    ASSERT_TRUE(layout.DrawAll(laid.painter));
    int heads = 0;
    for (const Placed& p : laid.placed) {
      if (p.kind != Placed::kHead) continue;
      ++heads;
      EXPECT_GE(p.x0, 0);
      EXPECT_LE(p.x1, layout.PageWidth());
      EXPECT_GE(p.y0, 0);
      EXPECT_LE(p.y1, layout.PageHeight());
    }
    // Equal counts mean that no head is missing and none is drawn twice. Both sides are limited to
    // member 0.
    EXPECT_EQ(heads, CountNotes(*doc, 0)) << "every note is drawn once";
    EXPECT_EQ(FindHiddenNote(laid.placed, layout.StaffSpace()), "");
    if (c.check) c.check(layout, laid);
  }
}

TEST(PageLayoutCases, TheDemoAndLargeScoresHideNoNote) {
  auto demo = sample::DemoScore();
  auto large = Score();
  // Members 2 and 5 are used, with empty ones before and between them, so the index of a staff
  // differs from that of its member.
  sample::FillLargeMember(large->m_Members[2], 800);
  sample::FillLargeMember(large->m_Members[5], 300);
  for (const COrviDTMDoc* doc : {demo.get(), large.get()}) {
    PageLayout layout(*doc, {});
    ASSERT_TRUE(layout.Paginate());
    std::vector<Placed> placed;
    layout.SetRecord(&placed);
    RecordingPainter painter;
    ASSERT_TRUE(layout.DrawAll(painter));
    EXPECT_EQ(FindHiddenNote(placed, layout.StaffSpace()), "");
    // Both the layout and CountNotes cover the whole score here.
    EXPECT_EQ(std::count_if(placed.begin(), placed.end(), [](const Placed& p) { return p.kind == Placed::kHead; }),
              CountNotes(*doc));
  }
}

// ---------------------------------------------------------------- SVG

TEST(SvgPages, OneDocumentPerPageWithTheTextsEscaped) {
  auto doc = Score();
  doc->SetScoreTitle(partiva::Sjis("A & B <楽譜>"));
  sample::FillLargeMember(doc->m_Members[0], 1500);
  PageLayout layout(*doc, {});
  ASSERT_TRUE(layout.Paginate());
  std::vector<std::string> pages;
  // The sink gets the full text of one page per call, and returning true asks for the next.
  partiva::print::SvgPagePainter svg([&](int, const std::string& text) {
    pages.push_back(text);
    return true;
  });
  ASSERT_TRUE(layout.DrawAll(svg));
  ASSERT_EQ(static_cast<int>(pages.size()), layout.PageCount());
  for (const std::string& p : pages) {
    // Searching backwards from position 0 can match at the very start alone, so this tests how the
    // text begins.
    EXPECT_EQ(p.rfind("<?xml", 0), 0u);
    // The default page is A4 upright: 210 by 297 mm is 595.28 by 841.89 points.
    EXPECT_NE(p.find("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"595.28pt\" height=\"841.89pt\""),
              std::string::npos);
    // The closing tag has six characters and the newline makes seven, so nothing may follow it.
    EXPECT_EQ(p.substr(p.size() - 7), "</svg>\n");
    EXPECT_NE(p.find("<path"), std::string::npos);
  }
  // The markup characters of the title must arrive escaped, while the Japanese text passes through
  // unchanged.
  EXPECT_NE(pages[0].find("A &amp; B &lt;楽譜&gt;"), std::string::npos);
  // A sink that refuses stops the run.
  int taken = 0;
  // Takes the first page (1 < 2) and refuses the second. The count of 2 then shows that no third
  // page was offered after the refusal.
  partiva::print::SvgPagePainter refusing([&](int, const std::string&) { return ++taken < 2; });
  EXPECT_FALSE(layout.DrawAll(refusing));
  EXPECT_EQ(taken, 2);
}

}  // namespace
