// partiva-tool pdf and svg: the printed pages as files, read back with the
// PDF tools (page count, paper) and looked at as pictures (staves, notes and
// title where the layout put them).
#if defined(PARTIVA_TOOL_TESTS_PDF)

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "../render/SampleScores.h"
#include "ToolRunner.h"
#include "model/OrviDTMDoc.h"
#include "platform/TextEncoding.h"
#include "render/PageLayout.h"

namespace {

namespace fs = std::filesystem;
using partiva::print::PageLayout;
using partiva::print::PageOptions;

// The PDF tools from the system's PATH; empty when they are not installed.
std::string FindProgram(const std::string& name) {
  // Takes the first regular file of that name in PATH order, or looks only in /usr/bin when PATH
  // is not set.
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    // Without a further colon, find gives npos and the minimum turns it into the string's length,
    // so the last folder is searched too. For "/a:/b", of length 5, the ends are 2 and 5; start
    // then becomes 6 and the loop stops.
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    // With an error code passed in, a folder that is missing or cannot be read counts as no match
    // instead of throwing.
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate.string();
    start = end + 1;
  }
  return {};
}

// Runs the tool and hands its PDF to two outside programs, pdfinfo for page count and paper size
// and pdftoppm for pictures of the pages. Expected values come from a PageLayout that the test
// builds itself from the same document, so the file is held against the layout and not against
// stored pictures.
class PdfCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tool inherits this environment, so it has to make its pages with neither a display nor a
    // chosen Qt platform. The variables stay unset for the tests that run later in the same
    // process.
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("DISPLAY");
    pdfinfo = FindProgram("pdfinfo");
    pdftoppm = FindProgram("pdftoppm");
    // A skip in SetUp also keeps the test body from running, so the bodies can rely on both paths
    // being set.
    if (pdfinfo.empty() || pdftoppm.empty()) GTEST_SKIP() << "pdfinfo and pdftoppm (poppler-utils) are not installed";
  }

  std::string Save(const COrviDTMDoc& doc, const std::string& name = "score.ptv") {
    const std::string path = tmp.Path(name);
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be used
    // in a function that returns a string. The cast is needed as saving is not a const method.
    EXPECT_TRUE(const_cast<COrviDTMDoc&>(doc).OnSaveDocument(path));
    return path;
  }

  // pdfinfo's "Key: value" line.
  std::string Info(const std::string& pdf, const std::string& key) {
    const ToolResult r = RunProgram(pdfinfo, {pdf});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The colon ends the key, so a longer key that merely begins with the same letters does not
    // match. A line "Pages:   3" gives "3"; a key that is not there gives an empty string.
    const size_t at = r.out.find(key + ":");
    if (at == std::string::npos) return {};
    size_t v = r.out.find_first_not_of(' ', at + key.size() + 1);
    return r.out.substr(v, r.out.find('\n', v) - v);
  }

  // Page `page` (1-based) at `dpi` as an image.
  QImage Page(const std::string& pdf, int page, int dpi) {
    // With -singlefile the picture is page.png, without a number, so each call overwrites the one
    // before. The image is decoded into memory here, and pictures returned earlier stay valid.
    const std::string base = tmp.Path("page");
    const ToolResult r = RunProgram(pdftoppm, {"-r", std::to_string(dpi), "-png", "-singlefile", "-f",
                                               std::to_string(page), "-l", std::to_string(page), pdf, base});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string png = ReadFileBytes(base + ".png");
    return QImage::fromData(QByteArray(png.data(), static_cast<qsizetype>(png.size())), "PNG")
        .convertToFormat(QImage::Format_RGB32);
  }

  std::string pdfinfo, pdftoppm;
  TempDir tmp;
};

// Darkest grey within `r` pixels of (x, y).
int Darkest(const QImage& img, double x, double y, int r = 1) {
  // Starts at white, 255, and points outside the picture are passed over. A position off the page
  // thus reads as white and fails a check for ink.
  int best = 255;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      const int px = static_cast<int>(x) + dx, py = static_cast<int>(y) + dy;
      if (img.rect().contains(px, py)) best = std::min(best, qGray(img.pixel(px, py)));
    }
  return best;
}

TEST_F(PdfCommandTest, TheDemoScoreShowsItsTitleStavesAndNotesWhereTheLayoutPutsThem) {
  auto doc = sample::DemoScore();
  const std::string pdf = tmp.Path("demo.pdf");
  const ToolResult r = RunTool({"pdf", Save(*doc), "-o", pdf});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");

  PageLayout layout(*doc, {});
  ASSERT_TRUE(layout.Paginate());
  std::vector<PageLayout::Placed> placed;
  // The record has to be set before DrawAll, which fills it; the note heads checked below come
  // from there.
  layout.SetRecord(&placed);
  // The drawing pass is run only for its record, so this painter throws all shapes away. BeginPage
  // returns true to let the pass go on.
  struct Null : partiva::print::PagePainter {
    bool BeginPage(double, double) override { return true; }
    void EndPage() override {}
    void Fill(const partiva::print::Outline&, partiva::print::Color) override {}
    void Line(partiva::print::Point, partiva::print::Point, double, partiva::print::Color) override {}
    void Rect(double, double, double, double, partiva::print::Color) override {}
    void Text(partiva::print::Point, const std::string&, const partiva::print::TextStyle&,
              partiva::print::Color) override {}
  } null;
  ASSERT_TRUE(layout.DrawAll(null));

  EXPECT_EQ(Info(pdf, "Pages"), std::to_string(layout.PageCount()));
  EXPECT_NE(Info(pdf, "Page size").find("(A4)"), std::string::npos);

  constexpr int kDpi = 144;
  // The layout measures in points, 72 to the inch, so at 144 dpi one point is 2 pixels and an A4
  // width of 595 points is about 1190.
  const double px = kDpi / 72.0;
  const QImage page = Page(pdf, 1, kDpi);
  // Stops the test here, since with a wrong scale all the positions below would miss their
  // targets.
  ASSERT_NEAR(page.width(), layout.PageWidth() * px, 2);
  const auto& sys = layout.Systems().front();
  const double sp = layout.StaffSpace();
  // Every line of the first staff, between two of its notes' columns.
  for (int k = 0; k < 5; ++k)
    EXPECT_LT(Darkest(page, (sys.left + sys.right) / 2 * px - 40, (sys.staffTops[0] + k * sp) * px), 140) << k;
  // Halfway between two lines, between the system's opening line and the
  // clef: white.
  EXPECT_GT(Darkest(page, (sys.left + 0.45 * sp) * px, (sys.staffTops[0] + 2.5 * sp) * px, 0), 200);
  // Each note head of the first system is ink at its centre.
  int heads = 0;
  for (const auto& p : placed)
    if (p.kind == PageLayout::Placed::kHead && p.system == 0) {
      ++heads;
      // The sample lies a quarter of the head's height below its middle: 2.5 pixels for a head 5
      // points high.
      EXPECT_LT(Darkest(page, (p.x0 + p.x1) / 2 * px, (p.y0 + p.y1) / 2 * px + (p.y1 - p.y0) * 0.25 * px, 2), 100)
          << "head at " << p.x0 << "," << p.y0;
    }
  // Keeps the loop above from passing because it found no heads, or hardly any, to check.
  EXPECT_GT(heads, 20);
  // The title, centred over the page, and white margins.
  int titleInk = 0;
  // The title is looked for between 42 and 60 points from the top, which is pixel rows 84 to 119,
  // in a strip 120 pixels wide around the middle. Each dark pixel adds 1.
  for (int y = static_cast<int>(42 * px); y < static_cast<int>(60 * px); ++y)
    for (int x = page.width() / 2 - 60; x < page.width() / 2 + 60; ++x) titleInk += qGray(page.pixel(x, y)) < 128;
  EXPECT_GT(titleInk, 200);
  // Column 10 is 5 points from the left edge; every seventh row there must be pure white.
  for (int y = 0; y < page.height(); y += 7) EXPECT_EQ(qGray(page.pixel(10, y)), 255) << y;
}

// Random scores: notes, rests, chords and tuplets over several members.
std::unique_ptr<COrviDTMDoc> RandomScore(unsigned seed) {
  // All choices come from this one generator, so in one build a seed gives the same score on each
  // run.
  std::mt19937 rng(seed);
  auto doc = sample::NewScore();
  const int members = 1 + static_cast<int>(rng() % 4);
  for (int k = 0; k < members; ++k) {
    // Members, and fingers below, are drawn with repetition, so the counts are upper limits: one
    // drawn twice gets more music added after what it has.
    COrviMember& m = doc->m_Members[rng() % 16];
    m.SetAttrValue(attr::member::kKey, rng() % 15);
    const int fingers = 1 + static_cast<int>(rng() % 3);
    for (int f = 0; f < fingers; ++f) {
      COrviFinger& finger = m.GetFinger(static_cast<int>(rng() % 10));
      if (rng() % 2) finger.SetAttrValue(attr::finger::kClef, attr::finger::kClefBass);
      const int n = 20 + static_cast<int>(rng() % 400);
      for (int i = 0; i < n; ++i) {
        const int s = 24 + static_cast<int>(rng() % 22), len = 1 + static_cast<int>(rng() % 6);
        // Of eight equally likely outcomes, one each is a bar, a rest, a chord and a tuplet; the
        // other four are single notes.
        switch (rng() % 8) {
          case 0: sample::Bar(finger); break;
          case 1: sample::Rest(finger, len, static_cast<int>(rng() % 2)); break;
          case 2: sample::Chord(finger, {s, s - 2, s - 3}, len, 0, static_cast<int>(rng() % 2)); break;
          case 3: sample::Renfu(finger, 2 + static_cast<int>(rng() % 3), {s, s + 1, s + 3}); break;
          default: sample::Note(finger, s, len, static_cast<int>(rng() % 2), static_cast<int>(rng() % 6),
                                static_cast<int>(rng() % 4 == 0));
        }
      }
    }
  }
  return doc;
}

TEST_F(PdfCommandTest, RandomScoresHaveThePagesTheLayoutCounts) {
  for (unsigned seed : {1u, 7u, 42u}) {
    // Adds the seed to each failure message from this round, including those raised inside the
    // helpers.
    SCOPED_TRACE(seed);
    auto doc = RandomScore(seed);
    const std::string pdf = tmp.Path("random.pdf");
    const ToolResult r = RunTool({"pdf", Save(*doc), "-o", pdf});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    PageLayout layout(*doc, {});
    ASSERT_TRUE(layout.Paginate());
    EXPECT_EQ(Info(pdf, "Pages"), std::to_string(layout.PageCount()));
    // The last page has its page number and some music.
    const QImage last = Page(pdf, layout.PageCount(), 72);
    int ink = 0;
    for (int y = 0; y < last.height(); ++y)
      for (int x = 0; x < last.width(); ++x) ink += qGray(last.pixel(x, y)) < 128;
    EXPECT_GT(ink, 300);
  }
}

TEST_F(PdfCommandTest, PaperSizeOrientationAndMember) {
  auto doc = sample::DemoScore();
  // Makes the whole score longer than one page, so that printing member A alone can be told from
  // printing everything.
  sample::FillLargeMember(doc->m_Members[3], 300);
  const std::string score = Save(*doc);
  struct Case {
    std::vector<std::string> args;
    std::string size;
  };
  // B4 is the JIS size of 257 x 364 mm, which gives 729 x 1032 points, here turned on its side.
  // Letter case in the names does not matter.
  const Case cases[] = {
      {{}, "595 x 842 pts (A4)"},
      {{"--page-size", "Letter"}, "612 x 792 pts (letter)"},
      {{"--page-size", "a3"}, "842 x 1191 pts (A3)"},
      {{"--page-size", "B4", "--landscape"}, "1032 x 729 pts"},
      {{"--landscape"}, "842 x 595 pts (A4)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"pdf", score, "-o", tmp.Path("p.pdf")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolResult r = RunTool(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Only the beginning is compared, so pdfinfo may print more after the size.
    EXPECT_EQ(Info(tmp.Path("p.pdf"), "Page size").substr(0, c.size.size()), c.size) << c.args.size();
  }
  // One member only: fewer pages than the whole score; the staff size counts.
  ASSERT_EQ(RunTool({"pdf", score, "-o", tmp.Path("a.pdf"), "--member", "A"}).exitCode, 0);
  ASSERT_EQ(RunTool({"pdf", score, "-o", tmp.Path("all.pdf")}).exitCode, 0);
  ASSERT_EQ(RunTool({"pdf", score, "-o", tmp.Path("big.pdf"), "--staff-size", "10"}).exitCode, 0);
  const int a = std::stoi(Info(tmp.Path("a.pdf"), "Pages"));
  const int all = std::stoi(Info(tmp.Path("all.pdf"), "Pages"));
  const int big = std::stoi(Info(tmp.Path("big.pdf"), "Pages"));
  EXPECT_EQ(a, 1);
  EXPECT_GT(all, a);
  EXPECT_GT(big, all);
}

TEST_F(PdfCommandTest, SvgWritesOneFilePerPage) {
  auto doc = sample::NewScore();
  sample::FillLargeMember(doc->m_Members[0], 1500);
  PageLayout layout(*doc, {});
  ASSERT_TRUE(layout.Paginate());
  // Several pages are needed for the numbering to mean anything, so a shorter layout ends the
  // test.
  ASSERT_GT(layout.PageCount(), 2);
  const ToolResult r = RunTool({"svg", Save(*doc), "-o", tmp.Path("out.svg")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (int p = 1; p <= layout.PageCount(); ++p) {
    const std::string svg = ReadFileBytes(tmp.Path("out-" + std::to_string(p) + ".svg"));
    EXPECT_NE(svg.find("<svg xmlns="), std::string::npos) << p;
    // The closing tag is part of the search, so page 1 is not satisfied by a text that goes on
    // after the 1, such as 12.
    EXPECT_NE(svg.find(">" + std::to_string(p) + "</text>"), std::string::npos) << "page number " << p;
  }
  // The next number must not exist; together with the loop this makes the count of files exact.
  EXPECT_FALSE(fs::exists(tmp.Path("out-" + std::to_string(layout.PageCount() + 1) + ".svg")));
}

TEST_F(PdfCommandTest, RefusalsLeaveNoFile) {
  auto doc = sample::DemoScore();
  const std::string score = Save(*doc);
  ExpectUsageError({"pdf", score});
  ExpectUsageError({"pdf", score, "-o", tmp.Path("x.pdf"), "--finger", "2"});
  ExpectUsageError({"pdf", score, "-o", tmp.Path("x.pdf"), "--page-size", "A5"});
  ExpectUsageError({"pdf", score, "-o", tmp.Path("x.pdf"), "--staff-size", "50"});
  ExpectUsageError({"svg", score, "-o", tmp.Path("x.svg"), "--labels", "maybe"});
  // The refused pdf runs above share this name, so one check covers them all.
  EXPECT_FALSE(fs::exists(tmp.Path("x.pdf")));
  WriteFileBytes(tmp.Path("bad.ptv"), "not a score");
  const ToolResult r = RunTool({"pdf", tmp.Path("bad.ptv"), "-o", tmp.Path("x.pdf")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(fs::exists(tmp.Path("x.pdf")));
  // A folder that cannot be written to: refused, nothing left behind.
  const ToolResult w = RunTool({"pdf", score, "-o", tmp.Path("missing/x.pdf")});
  EXPECT_EQ(w.exitCode, 1);
  EXPECT_NE(w.err.find("cannot write"), std::string::npos);
}

}  // namespace

#endif  // PARTIVA_TOOL_TESTS_PDF
