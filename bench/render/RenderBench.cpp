// Redraw of a large member (ten fingers of 2,000 objects: notes, chords,
// rests, tuplets, bars and labels) scrolled to the middle, against a plain
// white fill of the back buffer; the same redraw with far more score right of
// the surface; and the layout queries the view makes. Redraws paint in bands
// on several threads: their times are wall-clock, with the CPU time of the
// whole process beside them, and the single-threaded redraws are measured too.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "SampleScores.h"
#include "platform/qt/Surface.h"
#include "render/ScoreLayout.h"
#include "render/ScoreRenderer.h"

namespace {

struct Fixture {
  Fixture(int nObjects, bool bDense) : surface(layout::kSurfaceWidth, layout::kSurfaceHeight) {
    doc = sample::NewScore();
    if (bDense)
      sample::FillDenseMember(doc->m_Members[0], nObjects);
    else
      sample::FillLargeMember(doc->m_Members[0], nObjects);
    renderer.Create(&surface, doc.get(), &cursor);
    renderer.SetOptions(&options);
    renderer.SetMember(doc->GetMember(0), 0);
  }
  std::unique_ptr<COrviDTMDoc> doc;
  partiva::Surface surface;
  CScoreCursorState cursor;
  CRenderOptions options;
  CScoreRenderer renderer;
};

Fixture& Large(int nObjects, bool bDense = false) {
  static std::unique_ptr<Fixture> fixtures[2][2];
  auto& f = fixtures[bDense][nObjects == 2000 ? 0 : 1];
  if (!f) f = std::make_unique<Fixture>(nObjects, bDense);
  return *f;
}

// Middle of the 2,000-object member; used for every size so the visible
// picture is the same.
int MiddlePosition(bool bDense = false) {
  return GetHorizontalScrollRange(*Large(2000, bDense).doc->GetMember(0)) / 2;
}

void BM_WhiteFill(benchmark::State& state) {
  partiva::Surface s(layout::kSurfaceWidth, layout::kSurfaceHeight);
  for (auto _ : state) {
    s.FillRect(0, 0, layout::kSurfaceWidth, layout::kSurfaceHeight, partiva::colors::kWhite);
    benchmark::DoNotOptimize(s.Image().constBits());
  }
}
BENCHMARK(BM_WhiteFill)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// The same fill by Qt's own image fill, for reference.
void BM_QImageWhiteFill(benchmark::State& state) {
  QImage img(layout::kSurfaceWidth, layout::kSurfaceHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    img.fill(0xFFFFFFFFu);
    benchmark::DoNotOptimize(img.constBits());
  }
}
BENCHMARK(BM_QImageWhiteFill)->Unit(benchmark::kMicrosecond);

// Redraws of `f` at `h` in `nBands` bands (0: as the renderer chooses).
void Redraws(benchmark::State& state, Fixture& f, int h, unsigned nBands) {
  f.renderer.SetBands(nBands);
  f.renderer.m_nHorzPos = h;
  f.renderer.Redraw();  // warm the text cache
  double threads = 0;
  for (auto _ : state) {
    f.renderer.Redraw();
    threads += f.renderer.GetLastThreadCount();
    benchmark::DoNotOptimize(f.surface.Image().constBits());
  }
  state.counters["bands"] = f.renderer.GetLastBandCount();
  // Threads that painted, on average: the kept ones come only when awake.
  state.counters["threads"] = benchmark::Counter(threads, benchmark::Counter::kAvgIterations);
  f.renderer.SetBands(0);
}

// The same with a pause between redraws, as scrolling makes them: the
// threads have gone to sleep before each.
void PausedRedraws(benchmark::State& state, Fixture& f, int h, unsigned nBands) {
  f.renderer.SetBands(nBands);
  f.renderer.m_nHorzPos = h;
  f.renderer.Redraw();
  double threads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    state.ResumeTiming();
    f.renderer.Redraw();
    threads += f.renderer.GetLastThreadCount();
    benchmark::DoNotOptimize(f.surface.Image().constBits());
  }
  state.counters["bands"] = f.renderer.GetLastBandCount();
  state.counters["threads"] = benchmark::Counter(threads, benchmark::Counter::kAvgIterations);
  f.renderer.SetBands(0);
}

void BM_RedrawMiddle(benchmark::State& state) {
  Redraws(state, Large(static_cast<int>(state.range(0))), MiddlePosition(), 0);
}
BENCHMARK(BM_RedrawMiddle)->Arg(2000)->Arg(20000)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// Every measure tinted, a label on every third object, all fingers alike.
void BM_RedrawMiddleDense(benchmark::State& state) {
  Redraws(state, Large(static_cast<int>(state.range(0)), true), MiddlePosition(true), 0);
}
BENCHMARK(BM_RedrawMiddleDense)
    ->Arg(2000)
    ->Arg(20000)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

// The stress case in a given number of bands (1: the whole picture on the
// calling thread).
void BM_RedrawMiddleDenseBands(benchmark::State& state) {
  Redraws(state, Large(2000, true), MiddlePosition(true), static_cast<unsigned>(state.range(0)));
}
BENCHMARK(BM_RedrawMiddleDenseBands)
    ->DenseRange(1, 4)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

// The stress case 2 ms after the last redraw, as the renderer chooses and
// on the calling thread alone.
void BM_RedrawMiddleDensePaused(benchmark::State& state) {
  PausedRedraws(state, Large(2000, true), MiddlePosition(true), static_cast<unsigned>(state.range(0)));
}
BENCHMARK(BM_RedrawMiddleDensePaused)
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

void BM_RedrawStart(benchmark::State& state) {
  Redraws(state, Large(static_cast<int>(state.range(0))), 0, 0);
}
BENCHMARK(BM_RedrawStart)->Arg(2000)->Arg(20000)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void BM_ScrollRange(benchmark::State& state) {
  Fixture& f = Large(2000);
  for (auto _ : state) benchmark::DoNotOptimize(GetHorizontalScrollRange(*f.doc->GetMember(0)));
}
BENCHMARK(BM_ScrollRange)->Unit(benchmark::kMicrosecond);

void BM_HitTestMiddle(benchmark::State& state) {
  Fixture& f = Large(2000);
  ScorePosition pos;
  pos.member = f.doc->GetMember(0);
  pos.x = 10 * MiddlePosition() + 700;
  pos.y = 560;
  for (auto _ : state) benchmark::DoNotOptimize(HitTestPosition(pos));
}
BENCHMARK(BM_HitTestMiddle)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
