#pragma once
// The twelve glyph bitmaps of the score picture, by bitmap id, loaded from the
// program's resources once.
#include <memory>
#include <vector>

#include "platform/qt/Surface.h"

namespace glyph {
constexpr int kTrebleClef = 130;   // 22 x 57
constexpr int kBassClef = 152;     // 21 x 33
constexpr int kChordMarker = 236;  // 14 x 14
constexpr int kArpeggio = 261;     // 4 x 8
constexpr int kSharp = 158;        // 8 x 16
constexpr int kFlat = 159;         // 6 x 14
constexpr int kNatural = 174;      // 8 x 16
constexpr int kDoubleSharp = 260;  // 8 x 8
constexpr int kDoubleFlat = 259;   // 12 x 14
constexpr int kNotesUp = 223;      // strip of 7 cells of 15 x 32
constexpr int kNotesDown = 225;    // strip of 7
constexpr int kRests = 237;        // strip of 6
constexpr int kCellWidth = 15;
constexpr int kCellHeight = 32;
}  // namespace glyph

// Loads glyph `nBitmapId` ("glyphs/bitmap_<id>.png" in the resources). A
// missing resource gives an empty surface, which draws nothing.
std::unique_ptr<partiva::Surface> LoadGlyphSurface(int nBitmapId);

// The cells of note strip `nBitmapId` (kNotesUp or kNotesDown, loaded as
// `strip`) as ink at `dScale`: the heads drawn as ellipses of their own, the
// stems and flags traced from the image.
std::vector<partiva::InkGlyph> NoteCellsAtScale(const partiva::Surface& strip, int nBitmapId, double dScale);
