// Redraws painted in bands on several threads give the picture painted
// whole on one thread, pixel for pixel, and fall back to one thread when the
// kept threads serve another job.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "RenderProbe.h"
#include "SampleScores.h"
#include "platform/Workers.h"
#include "render/ScoreLayout.h"

using namespace probe;

namespace {

// Member-wide labels (lines across all rows) and finger labels stacked on
// bars, notes, rests, chords and tuplet notes; notes far above and below
// their staff (over the neighbouring rows), chords with arpeggios and ties,
// tuplets with their opaque numbers.
std::unique_ptr<COrviDTMDoc> CrossingScore(unsigned seed) {
  auto d = sample::NewScore();
  std::mt19937 rng(seed);
  COrviMember& m = d->m_Members[seed % 16];
  for (int f = 0; f < 10; ++f) {
    COrviFinger& finger = m.GetFinger(f);
    const int n = 80 + static_cast<int>(rng() % 100);
    for (int k = 0; k < n; ++k) {
      const int pick = static_cast<int>(rng() % 7);
      const int step = static_cast<int>(rng() % 90);  // y from 104 above to 256 below the row
      const int len = 1 + static_cast<int>(rng() % 7);
      CMusicDataObject* o = nullptr;
      if (pick == 0)
        o = sample::Bar(finger);
      else if (pick == 1)
        o = sample::Rest(finger, len, static_cast<int>(rng() % 2));
      else if (pick == 2)
        o = sample::Chord(finger, {step + 20, step + 6, step}, len, static_cast<int>(rng() % 2), 1);
      else if (pick == 3)
        o = sample::Renfu(finger, 2 + static_cast<int>(rng() % 3), {step, step + 12, step + 3});
      else
        o = sample::Note(finger, step, len, static_cast<int>(rng() % 2), static_cast<int>(rng() % 6),
                         static_cast<int>(rng() % 2));
      for (CMusicDataObject* p = o; p; p = p->m_pRenfu) {
        if (rng() % 3 == 0) p->m_AttrList.AddDword(static_cast<uint8_t>(1 + rng() % 6), 64, 0, 0);
        if (rng() % 4 == 0) p->m_AttrList.AddDword(attr::object::kDynamics, 64, 0, 0);
        if (rng() % 6 == 0) p->m_AttrList.AddDword(attr::object::kArpeggio, 0, 1, 0);
      }
    }
  }
  return d;
}

std::unique_ptr<COrviDTMDoc> DenseScore() {
  auto d = sample::NewScore();
  sample::FillDenseMember(d->m_Members[0], 2000);
  return d;
}

::testing::AssertionResult SamePicture(const partiva::Surface& a, const partiva::Surface& b) {
  return SameRegion(a, b, 0, 0, layout::kSurfaceWidth, layout::kSurfaceHeight);
}

TEST(Bands, BandedRedrawsPaintTheSinglePicture) {
  struct Case {
    const char* name;
    std::unique_ptr<COrviDTMDoc> doc;
    int member;
  };
  Case cases[] = {{"stress", DenseScore(), 0},
                  {"demo", sample::DemoScore(), 0},
                  {"crossing 3", CrossingScore(3), 3},
                  {"crossing 8", CrossingScore(8), 8}};
  for (Case& c : cases) {
    const int range = GetHorizontalScrollRange(*c.doc->GetMember(c.member));
    for (int h : {0, 7, range / 2}) {
      Rendered single(*c.doc, c.member, h);
      single.cursor.m_nFinger = 4;
      single.cursor.m_nCursorIndex = 6;
      single.renderer.SetBands(1);
      single.Redraw();
      ASSERT_EQ(single.renderer.GetLastBandCount(), 1u);
      for (unsigned n : {2u, 3u, 7u, 16u}) {
        // A new renderer: its first redraw makes the text masks on the
        // threads at once.
        Rendered banded(*c.doc, c.member, h);
        banded.cursor = single.cursor;
        banded.renderer.SetBands(n);
        banded.Redraw();
        EXPECT_EQ(banded.renderer.GetLastBandCount(), n);
        ASSERT_TRUE(SamePicture(banded.surface, single.surface)) << c.name << " h " << h << " bands " << n;
        banded.Redraw();
        ASSERT_TRUE(SamePicture(banded.surface, single.surface)) << c.name << " h " << h << " bands " << n;
      }
    }
  }
}

TEST(Bands, AKeptCopyOfABandedPictureDoesNotChange) {
  auto doc = CrossingScore(5);
  Rendered r(*doc, 5, 0);
  r.renderer.SetBands(4);
  r.Redraw();
  const QImage kept = r.surface.Image();
  const partiva::Surface copy(kept);
  r.renderer.m_nHorzPos = 40;
  r.Redraw();
  EXPECT_EQ(r.renderer.GetLastBandCount(), 4u);
  EXPECT_TRUE(SamePicture(partiva::Surface(kept), copy));
  EXPECT_FALSE(SamePicture(r.surface, copy)) << "the redraw went to the surface, not to the kept copy";
}

// A performance being built holds the kept threads: the redraw paints alone,
// at once, the same picture.
TEST(Bands, ABusyPoolLeavesTheRedrawToTheCallingThread) {
  auto doc = DenseScore();
  const int h = GetHorizontalScrollRange(*doc->GetMember(0)) / 2;
  Rendered single(*doc, 0, h);
  single.renderer.SetBands(1);
  single.Redraw();

  Rendered r(*doc, 0, h);
  r.renderer.SetBands(4);
  std::atomic<bool> started{false}, release{false};
  std::thread job([&] {
    partiva::RunWorkers(2, [&](unsigned w) {
      if (w == 0) started = true;
      while (!release) std::this_thread::yield();
    });
  });
  while (!started) std::this_thread::yield();
  const bool bFree = partiva::TryRunSharedWorkers(2, [](unsigned) {});
  r.surface.FillRect(0, 0, 1500, 1200, kBlack);
  r.Redraw();
  release = true;
  job.join();
  ASSERT_FALSE(bFree) << "the job did not get the kept threads";
  EXPECT_EQ(r.renderer.GetLastBandCount(), 1u);
  EXPECT_EQ(r.renderer.GetLastThreadCount(), 1u);
  EXPECT_TRUE(SamePicture(r.surface, single.surface));

  r.Redraw();
  EXPECT_EQ(r.renderer.GetLastBandCount(), 4u) << "free again";
  EXPECT_TRUE(SamePicture(r.surface, single.surface));
}

}  // namespace
