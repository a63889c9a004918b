#pragma once
// Renders a member of a score into a back buffer for pixel probes.
#include <gtest/gtest.h>

#include <memory>

#include "model/OrviDTMDoc.h"
#include "platform/qt/Surface.h"
#include "render/ScoreRenderer.h"

namespace probe {

using partiva::Rgb;
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kGrey{128, 128, 128};
constexpr Rgb kNavy{0, 0, 128};
constexpr Rgb kDarkRed{128, 0, 0};
constexpr Rgb kShortTint{204, 255, 204};
constexpr Rgb kLongTint{255, 204, 204};

struct Rendered {
  explicit Rendered(COrviDTMDoc& doc, int nMember = 0, int nHorzPos = 0, int nCheck = 1, int nNumbers = 1);
  void Redraw();
  Rgb At(int x, int y) const { return surface.GetPixel(x, y); }

  partiva::Surface surface;
  CScoreCursorState cursor;
  CRenderOptions options;
  CScoreRenderer renderer;
};

// Number of pixels of colour `c` in [l, r) x [t, b).
int Count(const partiva::Surface& s, int l, int t, int r, int b, Rgb c);
// Number of pixels that are not white in [l, r) x [t, b).
int CountNonWhite(const partiva::Surface& s, int l, int t, int r, int b);
// Number of pixels in [l, r) x [t, b) that are `c` or an antialiased blend
// of `c` with white (text edges).
int CountShade(const partiva::Surface& s, int l, int t, int r, int b, Rgb c);
// Bounding box of the black pixels in [l, t, r, b); false when there are none.
bool BlackBounds(const partiva::Surface& s, int l, int t, int r, int b, QRect& out);

// `result` equals `base` with `glyph` AND-combined at (x, y), over the glyph
// and a margin of `margin` pixels round it.
::testing::AssertionResult GlyphCombinedAt(const partiva::Surface& result, const partiva::Surface& base,
                                           const partiva::Surface& glyph, int x, int y, int margin = 3);

// Every pixel of [l, r) x [t, b) is the same in both pictures.
::testing::AssertionResult SameRegion(const partiva::Surface& a, const partiva::Surface& b, int l, int t, int r,
                                      int bottom, int dxB = 0);

}  // namespace probe
