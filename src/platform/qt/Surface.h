#pragma once
// A memory drawing surface: an RGB32 QImage with the raster operations the
// score picture is made of. Coordinates follow the memory-bitmap conventions
// the drawing code is written for: rectangles exclude their right and bottom
// edges, a line excludes its end point, text is placed by the top-left corner
// of its character cell. Everything is clipped to the surface.
#include <QFont>
#include <QImage>

#include <cstdint>
#include <memory>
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
  ~SurfaceFont();
  SurfaceFont(const SurfaceFont&) = delete;
  SurfaceFont& operator=(const SurfaceFont&) = delete;

  const QFont& Font() const { return m_font; }
  // The character cell height (ascent + descent) and the ascent, in pixels.
  int Height() const { return m_nHeight; }
  int Ascent() const { return m_nAscent; }
  // The advance width of `utf8`.
  int TextWidth(const std::string& utf8) const;

  struct Mask {
    int left = 0;   // mask column 0 lies this many pixels left of the text origin
    int width = 0;  // mask size
    int height = 0;
    int advance = 0;
    std::vector<uint8_t> coverage;  // width * height, 0..255
  };
  const Mask& GetMask(const std::string& utf8) const;

 private:
  QFont m_font;
  int m_nHeight = 0;
  int m_nAscent = 0;
  mutable std::unordered_map<std::string, Mask> m_cache;
};

class Surface {
 public:
  Surface(int nWidth, int nHeight, Rgb fill = colors::kWhite);
  // Takes a picture (converted to RGB32).
  explicit Surface(const QImage& image);

  int Width() const { return m_image.width(); }
  int Height() const { return m_image.height(); }
  const QImage& Image() const { return m_image; }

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
  // Masked copy: source pixels of the colour `transparent` are skipped.
  void DrawMasked(const Surface& src, int dx, int dy, int w, int h, int sx, int sy,
                  Rgb transparent = colors::kMagenta);

  // Text with its cell's top-left corner at (x, y). With `opaque` the cell
  // (advance x height) is first filled with `background`.
  void TextOut(int x, int y, const std::string& utf8, const SurfaceFont& font, Rgb color,
               bool opaque = false, Rgb background = colors::kWhite);

 private:
  // Writable rows. QImage::bits() detaches first, so a copy of Image() that a
  // caller kept never changes under it.
  uint32_t* Row(uchar* bits, int y) const {
    return reinterpret_cast<uint32_t*>(bits + static_cast<ptrdiff_t>(y) * m_nStride);
  }
  const uint32_t* Row(int y) const {
    return reinterpret_cast<const uint32_t*>(m_image.constBits() + static_cast<ptrdiff_t>(y) * m_nStride);
  }
  bool ClipRect(int& left, int& top, int& right, int& bottom) const;
  bool ClipBlit(const Surface& src, int& dx, int& dy, int& w, int& h, int& sx, int& sy) const;
  void HLine(uchar* bits, int x0, int x1, int y, uint32_t v);  // [x0, x1) on row y, clipped

  QImage m_image;
  qsizetype m_nStride = 0;
};

// The family list every score text uses, most preferred first.
QStringList ScoreFontFamilies();

}  // namespace partiva
