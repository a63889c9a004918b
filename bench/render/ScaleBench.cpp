// The picture at a scale: a redraw of a full member at 2x (3000 x 2400
// device pixels) against a white fill of that buffer, and zoom steps on a
// member of 10,000 objects in every finger: a new back buffer at the next
// scale, the renderer moved onto it and the picture drawn (with glyphs and
// fonts for the scale already made, as after the first visit of a zoom, and
// the first visit itself).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "SampleScores.h"
#include "platform/qt/Surface.h"
#include "render/ScoreGlyphs.h"
#include "render/ScoreLayout.h"
#include "render/ScoreRenderer.h"

namespace {

struct ScaledFixture {
  ScaledFixture(int nObjects, bool bDense, double scale)
      : surface(layout::kSurfaceWidth, layout::kSurfaceHeight, scale, partiva::colors::kWhite) {
    doc = sample::NewScore();
    if (bDense)
      sample::FillDenseMember(doc->m_Members[0], nObjects);
    else
      sample::FillLargeMember(doc->m_Members[0], nObjects);
    renderer.Create(&surface, doc.get(), &cursor);
    renderer.SetOptions(&options);
    renderer.SetMember(doc->GetMember(0), 0);
    renderer.m_nHorzPos = GetHorizontalScrollRange(*doc->GetMember(0)) / 2;
    renderer.Redraw();  // the text masks
  }
  std::unique_ptr<COrviDTMDoc> doc;
  partiva::Surface surface;
  CScoreCursorState cursor;
  CRenderOptions options;
  CScoreRenderer renderer;
};

void BM_WhiteFillAtTwo(benchmark::State& state) {
  partiva::Surface s(layout::kSurfaceWidth, layout::kSurfaceHeight, 2.0, partiva::colors::kWhite);
  for (auto _ : state) {
    s.FillRect(0, 0, layout::kSurfaceWidth, layout::kSurfaceHeight, partiva::colors::kWhite);
    benchmark::DoNotOptimize(s.Image().constBits());
  }
}
BENCHMARK(BM_WhiteFillAtTwo)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// Range 0: objects per finger; range 1: dense (every measure tinted, many labels).
void BM_RedrawMiddleAtTwo(benchmark::State& state) {
  static std::unique_ptr<ScaledFixture> fixtures[2];
  auto& f = fixtures[state.range(1)];
  if (!f) f = std::make_unique<ScaledFixture>(static_cast<int>(state.range(0)), state.range(1) != 0, 2.0);
  for (auto _ : state) {
    f->renderer.Redraw();
    benchmark::DoNotOptimize(f->surface.Image().constBits());
  }
  state.counters["bands"] = f->renderer.GetLastBandCount();
}
BENCHMARK(BM_RedrawMiddleAtTwo)
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

// One zoom step in a window of 1600 device pixels across: the back buffer
// for the zoom (as wide as the window shows, as the view makes it), the
// renderer moved onto it, the picture drawn. Range: the zoom in percent;
// each step comes from the next smaller zoom, alternately to and fro.
std::unique_ptr<partiva::Surface> ZoomBuffer(int zoom) {
  const double z = zoom / 100.0;
  const int view = static_cast<int>(1600 / z);
  int width = layout::kSurfaceWidth;
  if (zoom < 100) width = std::max(width, view);
  if (zoom > 100) width = std::min(width, view + layout::kScrollUnit);
  return std::make_unique<partiva::Surface>(width, layout::kSurfaceHeight, z, partiva::colors::kWhite);
}

void BM_ZoomStep(benchmark::State& state) {
  static std::unique_ptr<ScaledFixture> f;
  if (!f) f = std::make_unique<ScaledFixture>(10000, false, 1.0);
  const int to = static_cast<int>(state.range(0));
  const int from = to == 25 ? 33 : to <= 100 ? to * 3 / 4 : to * 2 / 3;
  std::unique_ptr<partiva::Surface> buffer;
  for (int zoom : {from, to}) {  // both scales visited once before timing
    buffer = ZoomBuffer(zoom);
    f->renderer.SetTarget(buffer.get());
    f->renderer.Redraw();
  }
  bool forth = false;
  for (auto _ : state) {
    auto next = ZoomBuffer(forth ? to : from);
    forth = !forth;
    f->renderer.SetTarget(next.get());
    f->renderer.Redraw();
    buffer = std::move(next);
    benchmark::DoNotOptimize(buffer->Image().constBits());
  }
  f->renderer.SetTarget(&f->surface);
}
BENCHMARK(BM_ZoomStep)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Arg(300)->Arg(400)->UseRealTime()->Unit(benchmark::kMillisecond);

// The first visit of a zoom: glyphs traced and fonts made for the scale too.
void BM_ZoomStepFirstVisit(benchmark::State& state) {
  static std::unique_ptr<ScaledFixture> f;
  if (!f) f = std::make_unique<ScaledFixture>(10000, false, 1.0);
  double s = 1.0;
  for (auto _ : state) {
    s = s >= 3.9 ? 1.01 : s + 0.07;  // never the same scale twice in a row of six
    partiva::Surface next(layout::kSurfaceWidth, layout::kSurfaceHeight, s, partiva::colors::kWhite);
    f->renderer.SetTarget(&next);
    f->renderer.Redraw();
    benchmark::DoNotOptimize(next.Image().constBits());
    f->renderer.SetTarget(&f->surface);
  }
}
BENCHMARK(BM_ZoomStepFirstVisit)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// What a first visit adds: the twelve glyphs traced at a scale.
void BM_TraceGlyphs(benchmark::State& state) {
  const double scale = state.range(0) / 100.0;
  std::vector<std::unique_ptr<partiva::Surface>> images;
  for (int id : {130, 152, 236, 261, 158, 159, 174, 260, 259}) images.push_back(LoadGlyphSurface(id));
  std::vector<std::unique_ptr<partiva::Surface>> strips;
  for (int id : {223, 225, 237}) strips.push_back(LoadGlyphSurface(id));
  for (auto _ : state) {
    for (const auto& g : images) benchmark::DoNotOptimize(partiva::AndGlyph(*g, scale));
    for (const auto& s : strips) benchmark::DoNotOptimize(partiva::MaskedStrip(*s, glyph::kCellWidth, scale));
  }
}
BENCHMARK(BM_TraceGlyphs)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace
