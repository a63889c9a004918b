#pragma once
// A memory drawing surface: an RGB32 QImage with the raster operations the
// score picture is made of. Coordinates follow the memory-bitmap conventions
// the drawing code is written for: rectangles exclude their right and bottom
// edges, a line excludes its end point, text is placed by the top-left corner
// of its character cell. Everything is clipped to the surface, or for a band
// of it (see Band) to the band's rows.
//
// A surface may also hold a picture drawn at a scale: it is then sized in
// logical pixels, holds (logical size x scale) device pixels, and every
// drawing operation takes logical coordinates and draws at the device
// resolution (lines as thick as one logical pixel, text from a font made
// for that scale, glyphs from ink traced at that scale). At scale 1 none of
// this applies and every operation is the plain one.
#include <QFont>
#include <QImage>
#include <QRect>

class QPainter;

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace partiva {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  constexpr Rgb() = default;
  constexpr Rgb(uint8_t red, uint8_t green, uint8_t blue) : r(red), g(green), b(blue) {}
  constexpr uint32_t Value() const { return (uint32_t(r) << 16) | (uint32_t(g) << 8) | b; }
  constexpr bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
  constexpr bool operator!=(const Rgb& o) const { return !(*this == o); }
  static constexpr Rgb FromValue(uint32_t v) { return Rgb(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)); }
};

namespace colors {
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kMagenta{255, 0, 255};  // the transparent colour of masked strips
}  // namespace colors

// A font for TextOut. Strings are rendered once into coverage masks and kept,
// so the same text drawn again costs a blend only.
class SurfaceFont {
 public:
  explicit SurfaceFont(const QFont& font);
  // The font for a surface of that scale: Height, Ascent and TextWidth stay
  // the logical font's, the masks are made from the font enlarged by `dScale`.
  SurfaceFont(const QFont& font, double dScale);
  ~SurfaceFont();
  SurfaceFont(const SurfaceFont&) = delete;
  SurfaceFont& operator=(const SurfaceFont&) = delete;

  const QFont& Font() const { return m_font; }
  // The character cell height (ascent + descent) and the ascent, in pixels.
  int Height() const { return m_nHeight; }
  int Ascent() const { return m_nAscent; }
  // The same in device pixels of the scale the font was made for.
  int DeviceHeight() const { return m_nDeviceHeight; }
  int DeviceAscent() const { return m_nDeviceAscent; }
  double Scale() const { return m_dScale; }
  // The advance width of `utf8`.
  int TextWidth(const std::string& utf8) const;

  // A run of covered pixels on one row, relative to the cell's top-left corner.
  struct Span {
    int16_t x, y, n;
    uint32_t first;  // index of its first coverage value
  };
  struct Mask {
    int advance = 0;
    int left = 0, top = 0, right = 0, bottom = 0;  // bounds of the ink, relative to the cell
    std::vector<Span> spans;
    std::vector<uint8_t> coverage;  // 1..255 for every pixel of the spans
  };
  const Mask& GetMask(const std::string& utf8) const;

  // While one of these lives, GetMask (and so TextWidth and TextOut) may be
  // called from several threads at once: the kept masks are only read, new
  // ones are made under a lock and join them when the last of these ends.
  // Made and ended by the thread that owns the font, while no other uses it.
  class SharedUse {
   public:
    explicit SharedUse(const SurfaceFont& font);
    ~SharedUse();
    SharedUse(const SharedUse&) = delete;
    SharedUse& operator=(const SharedUse&) = delete;

   private:
    const SurfaceFont& m_font;
  };

 private:
  Mask MakeMask(const std::string& utf8) const;

  QFont m_font;         // the font the masks are made from
  QFont m_logicalFont;  // the font at scale 1
  double m_dScale = 1;
  int m_nHeight = 0;
  int m_nAscent = 0;
  int m_nDeviceHeight = 0;
  int m_nDeviceAscent = 0;
  mutable std::unordered_map<std::string, Mask> m_cache;
  // Shared use: how many SharedUse live, and the masks made meanwhile.
  mutable int m_nSharedUses = 0;
  mutable std::mutex m_newLock;
  mutable std::unordered_map<std::string, Mask> m_new;
};

class Surface;

// The ink of a glyph image at a device scale. Its outline is the one that
// joins the points halfway between ink and background pixel centres (the
// image's pixels are samples of the shape, not squares), so edges that step
// in the image run straight and diagonal at a higher resolution; each device
// pixel is covered by the share of that outline over it. Coverage runs are
// relative to the glyph's top-left corner, in device pixels, in one colour
// (the image's first ink pixel's).
class InkGlyph {
 public:
  InkGlyph() = default;
  // The pixels of `image` in columns [x0, x0 + w) other than `background`.
  InkGlyph(const Surface& image, double dScale, Rgb background, int x0 = 0, int w = -1);
  // The same without the ink in `skip` (glyph pixels), where `extra` paints
  // instead (in black, in glyph pixels): a part drawn from its own outline.
  InkGlyph(const Surface& image, double dScale, Rgb background, int x0, int w, const QRect& skip,
           const std::function<void(QPainter&)>& extra);
  // The ink that `paint` draws (black, in the pixels of a w x h glyph) at
  // `dScale`, in `color`: a glyph drawn from its own outline.
  InkGlyph(int w, int h, double dScale, Rgb color, const std::function<void(QPainter&)>& paint);

  bool Empty() const { return m_spans.empty(); }
  Rgb Color() const { return Rgb::FromValue(m_nColor); }
  // Coverage (0..255) of device pixel (x, y) of the glyph.
  int CoverageAt(int x, int y) const;

 private:
  friend class Surface;
  struct Span {
    int16_t x, y, n;
    uint32_t first;
  };
  // The coverage `paint` leaves on a w x h glyph drawn at dScale.
  void TakeCoverage(int w, int h, double dScale, const std::function<void(QPainter&)>& paint);

  std::vector<Span> m_spans;
  std::vector<uint8_t> m_coverage;
  uint32_t m_nColor = 0;
  int m_nDeviceHeight = 0;
};

// A strip of equal cells (a masked image list): the pixels of the transparent
// colour are dropped once, so drawing a cell copies only its visible runs.
class MaskedStrip {
 public:
  MaskedStrip() = default;
  MaskedStrip(const Surface& image, int nCellWidth, Rgb transparent = colors::kMagenta);
  // The strip for a surface of scale `dScale` (its cells as traced ink).
  MaskedStrip(const Surface& image, int nCellWidth, double dScale, Rgb transparent = colors::kMagenta);
  // The same with the cells' ink given.
  MaskedStrip(const Surface& image, int nCellWidth, double dScale, std::vector<InkGlyph> cells);

  int CellWidth() const { return m_nCellWidth; }
  int Height() const { return m_nHeight; }
  int CellCount() const { return static_cast<int>(m_cells.size()); }

 private:
  friend class Surface;
  struct Run {
    int16_t y, x, n;  // x relative to the cell
    uint32_t first;   // index of the run's first pixel in m_pixels
  };
  std::vector<std::vector<Run>> m_cells;
  std::vector<uint32_t> m_pixels;
  std::vector<InkGlyph> m_ink;  // the cells at a scale other than 1
  double m_dScale = 1;
  int m_nCellWidth = 0;
  int m_nHeight = 0;
};

// A glyph to be AND-combined, kept as runs of its non-white pixels: white
// leaves the picture unchanged, so only the ink needs combining.
class AndGlyph {
 public:
  AndGlyph() = default;
  explicit AndGlyph(const Surface& image);
  // The glyph for a surface of scale `dScale`: its ink drawn in its colour.
  AndGlyph(const Surface& image, double dScale);
  // The same with the ink given (drawn from the glyph's outline).
  AndGlyph(const Surface& image, double dScale, InkGlyph ink);

  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }

 private:
  friend class Surface;
  struct Run {
    int16_t y, x, n;
    uint32_t first;  // index of the run's first pixel in m_pixels
  };
  std::vector<Run> m_runs;
  std::vector<uint32_t> m_pixels;
  InkGlyph m_ink;
  double m_dScale = 1;
  int m_nWidth = 0;
  int m_nHeight = 0;
};

class Surface {
 public:
  Surface(int nWidth, int nHeight, Rgb fill = colors::kWhite);
  // Takes a picture (converted to RGB32).
  explicit Surface(const QImage& image);
  // A picture of nLogicalWidth x nLogicalHeight logical pixels held at
  // `dScale` device pixels per logical one (see the top of this file).
  Surface(int nLogicalWidth, int nLogicalHeight, double dScale, Rgb fill);

  // The image's size in (device) pixels.
  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }
  // The picture's size in the coordinates drawing takes.
  int LogicalWidth() const { return m_nLogicalWidth; }
  int LogicalHeight() const { return m_nLogicalHeight; }
  double Scale() const { return m_dScale; }
  bool IsScaled() const { return m_bScaled; }
  // The device coordinate where logical coordinate `v` begins.
  int ToDevice(int64_t v) const {
    if (!m_bScaled) return static_cast<int>(v);
    const double d = std::floor(static_cast<double>(v) * m_dScale + 0.5);
    return static_cast<int>(std::clamp(d, -1073741824.0, 1073741824.0));
  }
  // The picture; a band has none of its own (a null image).
  const QImage& Image() const { return m_image; }

  // A band of this surface: rows [top, bottom) (clipped to the surface), for
  // drawing by one thread while others draw other bands. It draws into this
  // surface's pixels with the same coordinates, the same operations giving
  // the same pixels on its rows, and changes nothing outside them; reading
  // (GetPixel, and as the source of a copy) sees its rows only. It must not
  // outlive this surface, and this surface is neither drawn on directly nor
  // copied while bands of it draw.
  Surface Band(int top, int bottom);
  // Whether rows [top, bottom) meet the rows this surface draws on: drawing
  // that lies wholly outside them can be left out.
  bool RowsVisible(int top, int bottom) const {
    if (m_bScaled) {
      top = ToDevice(top);
      bottom = std::max(ToDevice(bottom), top + 1);
    }
    return top < m_nBottom && bottom > m_nTop;
  }

  // Pixels by device coordinates.
  Rgb GetPixel(int x, int y) const;
  void SetPixel(int x, int y, Rgb c);

  // Source copy of a colour into [left, right) x [top, bottom).
  void FillRect(int left, int top, int right, int bottom, Rgb c);
  // Pattern invert: every pixel of the rectangle XOR the brush colour.
  void PatternXorRect(int left, int top, int right, int bottom, Rgb brush);
  // Colour inversion of the rectangle.
  void InvertRect(int left, int top, int right, int bottom);

  // A 1-pixel line from (x0, y0) towards (x1, y1), the end point excluded.
  void Line(int x0, int y0, int x1, int y1, Rgb pen);
  // A connected run of lines through `points` (x, y pairs), each segment
  // excluding its own end point, as a pen moved from point to point draws.
  void PolyLine(const std::vector<int>& xy, Rgb pen);
  // The arc of the ellipse bounded by [left, right) x [top, bottom) from the
  // point where the ray from the centre through (xStart, yStart) meets it to
  // where the ray through (xEnd, yEnd) meets it, counter-clockwise on the
  // screen unless `clockwise`. The rectangle's corners may come in any order.
  void Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd,
           bool clockwise, Rgb pen);

  // Block copies of `w` x `h` pixels from (sx, sy) of `src` to (dx, dy).
  void CopyFrom(const Surface& src, int dx, int dy, int w, int h, int sx = 0, int sy = 0);
  // AND combine: white source pixels leave the picture, black ones draw black.
  void AndFrom(const Surface& src, int dx, int dy, int w, int h, int sx = 0, int sy = 0);
  // The same combine for a prepared glyph with its top-left corner at (x, y).
  void AndCombine(const AndGlyph& glyph, int x, int y);
  // Masked copy: source pixels of the colour `transparent` are skipped.
  void DrawMasked(const Surface& src, int dx, int dy, int w, int h, int sx, int sy,
                  Rgb transparent = colors::kMagenta);

  // Cell `nCell` of a strip at (dx, dy), from its row `sy` for `h` rows (all
  // rows when h < 0).
  void DrawStripCell(const MaskedStrip& strip, int nCell, int dx, int dy, int sy = 0, int h = -1);

  // Text with its cell's top-left corner at (x, y). With `opaque` the cell
  // (advance x height) is first filled with `background`.
  void TextOut(int x, int y, const std::string& utf8, const SurfaceFont& font, Rgb color,
               bool opaque = false, Rgb background = colors::kWhite);

 private:
  // Writable pixels. QImage::bits() detaches first, so a copy of Image()
  // that a caller kept never changes under it; a band has the pointer its
  // surface gave (that surface detached once when the band was made).
  uchar* Bits() { return m_pBandBits ? m_pBandBits : m_image.bits(); }
  uint32_t* Row(uchar* bits, int y) const {
    return reinterpret_cast<uint32_t*>(bits + static_cast<ptrdiff_t>(y) * m_nStride);
  }
  const uint32_t* Row(int y) const {
    const uchar* bits = m_pBandBits ? m_pBandBits : m_image.constBits();
    return reinterpret_cast<const uint32_t*>(bits + static_cast<ptrdiff_t>(y) * m_nStride);
  }
  bool ClipRect(int& left, int& top, int& right, int& bottom) const;
  void MapBlit(const Surface& src, int& dx, int& dy, int& w, int& h, int& sx, int& sy) const;
  bool ClipBlit(const Surface& src, int& dx, int& dy, int& w, int& h, int& sx, int& sy) const;
  void HLine(uchar* bits, int x0, int x1, int y, uint32_t v);  // [x0, x1) on row y, clipped
  // Drawing at a scale: device rectangles, a logical line, ink.
  void FillDevice(int left, int top, int right, int bottom, uint32_t v);
  void XorDevice(int left, int top, int right, int bottom, uint32_t v);
  void ScaledLine(int x0, int y0, int x1, int y1, uint32_t v);
  void ScaledArc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd, bool clockwise,
                 uint32_t v);
  void BlendInk(const InkGlyph& ink, int dx, int dy, int rowFrom, int rowTo);
  // Device rows [ToDevice(v), ToDevice(v + 1)), at least one.
  int DeviceEnd(int v) const { return std::max(ToDevice(v + 1), ToDevice(v) + 1); }

  Surface() = default;

  QImage m_image;
  uchar* m_pBandBits = nullptr;  // a band's pixels (its surface's row 0)
  qsizetype m_nStride = 0;
  // The image's size, kept here, and the rows drawn on: every operation
  // clips against these.
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nTop = 0, m_nBottom = 0;
  int m_nLogicalWidth = 0;
  int m_nLogicalHeight = 0;
  double m_dScale = 1;
  bool m_bScaled = false;
};

// The family list every score text uses, most preferred first.
QStringList ScoreFontFamilies();

}  // namespace partiva
