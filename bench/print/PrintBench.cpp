// The printed pages of a score of 16 members x 10 fingers x 5,000 objects
// (every member and finger full, as in the largest scores written): the
// pagination of the whole score, and pages per second drawn by the layout
// alone, written as PDF (Qt's PDF writer) and as SVG.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QPdfWriter>

#include <cstdlib>
#include <memory>

#include "SampleScores.h"
#include "render/PageLayout.h"
#include "render/QtPagePainter.h"
#include "render/SvgPagePainter.h"

namespace {

using partiva::print::PageLayout;

constexpr int kObjectsPerFinger = 5000;
// The page loops run from FirstPage to this many pages on, and the rate counters multiply by this
// constant instead of counting drawn pages. The two agree as long as a layout has at least 20
// pages: with 101 pages the run is 40 to 59, with 20 it is 0 to 19.
constexpr int kPagesPerRun = 20;

COrviDTMDoc& Score() {
  static std::unique_ptr<COrviDTMDoc> doc = [] {
    auto d = sample::NewScore();
    for (int m = 0; m < COrviDTMDoc::kMemberCount; ++m) sample::FillLargeMember(d->m_Members[m], kObjectsPerFinger);
    return d;
  }();
  return *doc;
}

// The whole score, every member (160 staves), and member A alone.
PageLayout& Layout(int member) {
  // Slot 0 holds the whole score (negative member), slot 1 a single member. The slot does not
  // record which member it was paginated for, so a second non-negative number would get the first
  // one's layout; the benchmarks here pass only -1 and 0.
  static std::unique_ptr<PageLayout> layouts[2];
  auto& l = layouts[member < 0 ? 0 : 1];
  if (!l) {
    partiva::print::PageOptions options;
    options.member = member;
    l = std::make_unique<PageLayout>(Score(), options);
    l->Paginate();
  }
  return *l;
}

// Draws nothing and only adds up what it is handed, so the time measured is the layout's own. The
// sum gives the calls a result that is used after the loop.
struct NullPainter : partiva::print::PagePainter {
  size_t work = 0;
  bool BeginPage(double, double) override { return true; }
  void EndPage() override {}
  void Fill(const partiva::print::Outline& o, partiva::print::Color) override { work += o.contours.size(); }
  void Line(partiva::print::Point, partiva::print::Point, double, partiva::print::Color) override { ++work; }
  void Rect(double, double, double, double, partiva::print::Color) override { ++work; }
  void Text(partiva::print::Point, const std::string& t, const partiva::print::TextStyle&,
            partiva::print::Color) override {
    work += t.size();
  }
};

void BM_Paginate(benchmark::State& state) {
  const int member = static_cast<int>(state.range(0));
  for (auto _ : state) {
    partiva::print::PageOptions options;
    options.member = member;
    // A fresh layout each round, because the kept one from Layout() is already paginated; its
    // construction is timed too.
    PageLayout layout(Score(), options);
    benchmark::DoNotOptimize(layout.Paginate());
    state.counters["pages"] = layout.PageCount();
  }
}
BENCHMARK(BM_Paginate)->Arg(-1)->Arg(0)->Unit(benchmark::kMillisecond);

// Pages from the middle of the score.
int FirstPage(const PageLayout& l) { return std::max(0, l.PageCount() / 2 - kPagesPerRun / 2); }

void BM_LayoutPages(benchmark::State& state) {
  // Fetched before the loop, so building and paginating the layout stay out of the timing.
  const PageLayout& l = Layout(static_cast<int>(state.range(0)));
  NullPainter painter;
  for (auto _ : state)
    for (int p = FirstPage(l); p < FirstPage(l) + kPagesPerRun && p < l.PageCount(); ++p) l.DrawPage(p, painter);
  benchmark::DoNotOptimize(painter.work);
  state.counters["pages/s"] = benchmark::Counter(double(kPagesPerRun) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LayoutPages)->Arg(-1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_PdfPages(benchmark::State& state) {
  const PageLayout& l = Layout(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
      // The inner block ends the painter first and then the writer, both before the buffer's size
      // is read, so the size covers the finished PDF.
      QPdfWriter writer(&buffer);
      writer.setResolution(1200);
      writer.setPageLayout(partiva::print::ToQPageLayout({}));
      // Scale from points (72 to the inch) to the writer's dots, about 16.67 dots a point; it has
      // to change together with the resolution set above.
      partiva::print::QtPagePainter painter(&writer, 1200.0 / 72.0);
      for (int p = FirstPage(l); p < FirstPage(l) + kPagesPerRun && p < l.PageCount(); ++p) l.DrawPage(p, painter);
      painter.Finish();
    }
    bytes = static_cast<size_t>(buffer.size());
  }
  state.counters["pages/s"] = benchmark::Counter(double(kPagesPerRun) * state.iterations(), benchmark::Counter::kIsRate);
  // Size of the last round's file spread over its pages: 2,048,000 bytes give 100 KB a page.
  state.counters["KB/page"] = static_cast<double>(bytes) / 1024 / kPagesPerRun;
}
BENCHMARK(BM_PdfPages)->Arg(-1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_SvgPages(benchmark::State& state) {
  const PageLayout& l = Layout(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    partiva::print::SvgPagePainter painter([&](int, const std::string& svg) {
      // Overwritten at each call, so the figure is the size of the last SVG delivered and is not
      // divided by the page count below.
      bytes = svg.size();
      return true;
    });
    for (int p = FirstPage(l); p < FirstPage(l) + kPagesPerRun && p < l.PageCount(); ++p) l.DrawPage(p, painter);
  }
  state.counters["pages/s"] = benchmark::Counter(double(kPagesPerRun) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["KB/page"] = static_cast<double>(bytes) / 1024;
}
BENCHMARK(BM_SvgPages)->Arg(-1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Set before the application object exists, since Qt picks its platform plugin while
  // constructing it. A value already in the environment is kept; otherwise no display is needed.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
