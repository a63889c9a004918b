#include "platform/qt/Surface.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>

namespace partiva {

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t Pixel(Rgb c) { return kOpaque | c.Value(); }

// Masks are cut with a margin so glyphs that overhang their advance survive.
constexpr int kMaskMarginLeft = 2;
constexpr int kMaskMarginRight = 4;
// A score draws a few hundred distinct strings; past this the cache restarts.
constexpr size_t kMaxCachedStrings = 8192;

// (dst * (255 - a) + src * a) / 255, rounded; exact for every input (the
// sum stays below 65535, where the shift form equals the division).
inline uint32_t BlendChannel(uint32_t dst, uint32_t src, uint32_t a) {
  const uint32_t v = dst * (255u - a) + src * a + 127u;
  return (v + 1u + (v >> 8)) >> 8;
}

inline uint32_t BlendPixel(uint32_t d, uint32_t c, uint32_t a) {
  return 0xFF000000u | (BlendChannel((d >> 16) & 0xFF, (c >> 16) & 0xFF, a) << 16) |
         (BlendChannel((d >> 8) & 0xFF, (c >> 8) & 0xFF, a) << 8) | BlendChannel(d & 0xFF, c & 0xFF, a);
}

// Asks for the cache lines of [x0, x1) on rows [y0, y1) ahead of a drawing
// that touches a few pixels on each of many rows.
inline void PrefetchBlock(uchar* bits, qsizetype stride, int x0, int x1, int y0, int y1) {
#if defined(__GNUC__)
  for (int y = y0; y < y1 && x0 < x1; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(bits + static_cast<ptrdiff_t>(y) * stride);
    for (int x = x0; x < x1; x += 16) __builtin_prefetch(row + x, 1);
    __builtin_prefetch(row + x1 - 1, 1);
  }
#else
  (void)bits, (void)stride, (void)x0, (void)x1, (void)y0, (void)y1;
#endif
}

// Text colours blended onto white for every coverage, for the few colours in
// use (replaced round robin when a seventh appears).
const uint32_t* BlendedOnWhite(uint32_t color) {
  struct Table {
    uint32_t color = 0;
    bool used = false;
    uint32_t value[256];
  };
  constexpr int kTables = 6;
  thread_local Table tables[kTables];
  thread_local int next = 0;
  for (Table& t : tables)
    if (t.used && t.color == color) return t.value;
  Table& t = tables[next];
  next = (next + 1) % kTables;
  t.used = true;
  t.color = color;
  for (uint32_t a = 0; a < 256; ++a) t.value[a] = BlendPixel(0xFFFFFFFFu, color, a);
  return t.value;
}

// Span loops eight pixels at a time; the redraw spends most of its time in
// them (the white fill, staff lines, measure tints). Where the processor has
// wider vector units the loops are also built for them and chosen at start.
// (Not under the thread sanitizer: the choosing runs before it has started.)
#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__) && !defined(__SANITIZE_THREAD__)
#define PARTIVA_WIDE_SPANS __attribute__((target_clones("avx2", "default")))
#else
#define PARTIVA_WIDE_SPANS
#endif
#if defined(__GNUC__)
typedef uint32_t Quad __attribute__((vector_size(32)));  // eight pixels
#endif

PARTIVA_WIDE_SPANS void FillSpan(uint32_t* p, int n, uint32_t v) {
  if (n <= 0) return;
  const uint8_t b = static_cast<uint8_t>(v);
  if (v == 0x01010101u * b) {
    std::memset(p, b, static_cast<size_t>(n) * sizeof(uint32_t));
    return;
  }
  int i = 0;
#if defined(__GNUC__)
  const Quad q = {v, v, v, v, v, v, v, v};
  for (; i + 8 <= n; i += 8) std::memcpy(p + i, &q, sizeof q);
#endif
  for (; i < n; ++i) p[i] = v;
}

// Every pixel of `rows` rows of `n` pixels from `p`, `stride` pixels apart,
// XOR `v`: one call for a whole rectangle.
PARTIVA_WIDE_SPANS void XorRows(uint32_t* p, int rows, int n, ptrdiff_t stride, uint32_t v) {
  for (int y = 0; y < rows; ++y, p += stride) {
    int i = 0;
#if defined(__GNUC__)
    const Quad q = {v, v, v, v, v, v, v, v};
    for (; i + 8 <= n; i += 8) {
      Quad w;
      std::memcpy(&w, p + i, sizeof w);
      w ^= q;
      std::memcpy(p + i, &w, sizeof w);
    }
#endif
    for (; i < n; ++i) p[i] ^= v;
  }
}

// One pixel on each of `n` rows, `stride` pixels apart: a vertical line
// already clipped to the surface. Every pixel is on a row of its own, far
// from the last, so the rows ahead are asked for while the loop writes.
void VLine(uint32_t* p, int n, ptrdiff_t stride, uint32_t v) {
  constexpr int kAhead = 24;
  int i = 0;
#if defined(__GNUC__)
  for (; i + kAhead < n; ++i, p += stride) {
    __builtin_prefetch(p + kAhead * stride, 1);
    *p = v;
  }
#endif
  for (; i < n; ++i, p += stride) *p = v;
}

}  // namespace

QStringList ScoreFontFamilies() {
  return {QStringLiteral("MS PGothic"), QString::fromUtf8("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"),
          QStringLiteral("Noto Sans CJK JP")};
}

// ---------------------------------------------------------------- SurfaceFont

SurfaceFont::SurfaceFont(const QFont& font) : m_font(font) {
  QFontMetrics fm(m_font);
  m_nAscent = fm.ascent();
  m_nHeight = fm.ascent() + fm.descent();
}

SurfaceFont::~SurfaceFont() = default;

int SurfaceFont::TextWidth(const std::string& utf8) const { return GetMask(utf8).advance; }

SurfaceFont::SharedUse::SharedUse(const SurfaceFont& font) : m_font(font) { ++m_font.m_nSharedUses; }

SurfaceFont::SharedUse::~SharedUse() {
  if (--m_font.m_nSharedUses > 0) return;
  for (auto& [text, mask] : m_font.m_new) {
    if (m_font.m_cache.size() >= kMaxCachedStrings) m_font.m_cache.clear();
    m_font.m_cache.emplace(text, std::move(mask));
  }
  m_font.m_new.clear();
}

const SurfaceFont::Mask& SurfaceFont::GetMask(const std::string& utf8) const {
  auto it = m_cache.find(utf8);
  if (it != m_cache.end()) return it->second;
  if (m_nSharedUses > 0) {
    // Kept masks stay where they are (references to the elements of an
    // unordered map survive its growth) until the shared use ends.
    std::lock_guard<std::mutex> lock(m_newLock);
    auto made = m_new.find(utf8);
    if (made == m_new.end()) made = m_new.emplace(utf8, MakeMask(utf8)).first;
    return made->second;
  }
  if (m_cache.size() >= kMaxCachedStrings) m_cache.clear();
  return m_cache.emplace(utf8, MakeMask(utf8)).first->second;
}

SurfaceFont::Mask SurfaceFont::MakeMask(const std::string& utf8) const {
  const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  QFontMetrics fm(m_font);
  Mask mask;
  mask.advance = fm.horizontalAdvance(text);
  const int width = mask.advance + kMaskMarginLeft + kMaskMarginRight;
  const int height = std::max(1, m_nHeight);
  if (width > 0 && !text.isEmpty()) {
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
      QPainter p(&img);
      p.setFont(m_font);
      p.setPen(Qt::black);
      p.drawText(kMaskMarginLeft, m_nAscent, text);
    }
    mask.left = width;
    mask.top = height;
    for (int y = 0; y < height; ++y) {
      const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
      int x = 0;
      while (x < width) {
        while (x < width && qAlpha(line[x]) == 0) ++x;
        if (x >= width) break;
        Span span{static_cast<int16_t>(x - kMaskMarginLeft), static_cast<int16_t>(y), 0,
                  static_cast<uint32_t>(mask.coverage.size())};
        while (x < width && qAlpha(line[x]) != 0) mask.coverage.push_back(static_cast<uint8_t>(qAlpha(line[x++])));
        span.n = static_cast<int16_t>(mask.coverage.size() - span.first);
        mask.left = std::min<int>(mask.left, span.x);
        mask.right = std::max<int>(mask.right, span.x + span.n);
        mask.top = std::min(mask.top, y);
        mask.bottom = std::max(mask.bottom, y + 1);
        mask.spans.push_back(span);
      }
    }
  }
  return mask;
}

// ---------------------------------------------------------------- MaskedStrip

MaskedStrip::MaskedStrip(const Surface& image, int nCellWidth, Rgb transparent)
    : m_nCellWidth(nCellWidth), m_nHeight(image.Height()) {
  if (nCellWidth <= 0) return;
  const int cells = image.Width() / nCellWidth;
  m_cells.resize(static_cast<size_t>(cells));
  for (int c = 0; c < cells; ++c)
    for (int y = 0; y < image.Height(); ++y) {
      int x = 0;
      while (x < nCellWidth) {
        while (x < nCellWidth && image.GetPixel(c * nCellWidth + x, y) == transparent) ++x;
        const int start = x;
        Run run{static_cast<int16_t>(y), static_cast<int16_t>(start), 0, static_cast<uint32_t>(m_pixels.size())};
        while (x < nCellWidth && image.GetPixel(c * nCellWidth + x, y) != transparent) {
          m_pixels.push_back(kOpaque | image.GetPixel(c * nCellWidth + x, y).Value());
          ++x;
        }
        run.n = static_cast<int16_t>(x - start);
        if (run.n > 0) m_cells[static_cast<size_t>(c)].push_back(run);
      }
    }
}

// ------------------------------------------------------------------- AndGlyph

AndGlyph::AndGlyph(const Surface& image) : m_nWidth(image.Width()), m_nHeight(image.Height()) {
  for (int y = 0; y < image.Height(); ++y) {
    int x = 0;
    while (x < image.Width()) {
      while (x < image.Width() && image.GetPixel(x, y) == colors::kWhite) ++x;
      const int start = x;
      Run run{static_cast<int16_t>(y), static_cast<int16_t>(start), 0, static_cast<uint32_t>(m_pixels.size())};
      while (x < image.Width() && image.GetPixel(x, y) != colors::kWhite) {
        m_pixels.push_back(kOpaque | image.GetPixel(x, y).Value());
        ++x;
      }
      run.n = static_cast<int16_t>(x - start);
      if (run.n > 0) m_runs.push_back(run);
    }
  }
}

// -------------------------------------------------------------------- Surface

Surface::Surface(int nWidth, int nHeight, Rgb fill)
    : m_image(std::max(0, nWidth), std::max(0, nHeight), QImage::Format_RGB32) {
  m_nStride = m_image.bytesPerLine();
  m_nWidth = m_image.width();
  m_nHeight = m_image.height();
  m_nBottom = m_nHeight;
  m_image.fill(Pixel(fill));
}

Surface::Surface(const QImage& image) : m_image(image.convertToFormat(QImage::Format_RGB32)) {
  m_image.detach();
  m_nStride = m_image.bytesPerLine();
  m_nWidth = m_image.width();
  m_nHeight = m_image.height();
  m_nBottom = m_nHeight;
}

Surface Surface::Band(int top, int bottom) {
  Surface band;
  band.m_pBandBits = Bits();
  band.m_nStride = m_nStride;
  band.m_nWidth = m_nWidth;
  band.m_nHeight = m_nHeight;
  band.m_nTop = std::clamp(top, m_nTop, m_nBottom);
  band.m_nBottom = std::clamp(bottom, band.m_nTop, m_nBottom);
  return band;
}

Rgb Surface::GetPixel(int x, int y) const {
  if (x < 0 || y < m_nTop || x >= Width() || y >= m_nBottom) return Rgb();
  return Rgb::FromValue(Row(y)[x]);
}

void Surface::SetPixel(int x, int y, Rgb c) {
  if (x < 0 || y < m_nTop || x >= Width() || y >= m_nBottom) return;
  Row(Bits(), y)[x] = Pixel(c);
}

bool Surface::ClipRect(int& left, int& top, int& right, int& bottom) const {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  left = std::max(left, 0);
  top = std::max(top, m_nTop);
  right = std::min(right, Width());
  bottom = std::min(bottom, m_nBottom);
  return left < right && top < bottom;
}

void Surface::HLine(uchar* bits, int x0, int x1, int y, uint32_t v) {
  if (y < m_nTop || y >= m_nBottom) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, Width());
  if (x0 >= x1) return;
  FillSpan(Row(bits, y) + x0, x1 - x0, v);
}

void Surface::FillRect(int left, int top, int right, int bottom, Rgb c) {
  // A rectangle with its corners swapped is empty, as a filled rectangle is.
  if (left >= right || top >= bottom) return;
  if (!ClipRect(left, top, right, bottom)) return;
  uchar* bits = Bits();
  const uint32_t v = Pixel(c);
  if (left == 0 && right == Width() && m_nStride == static_cast<qsizetype>(Width()) * 4) {
    FillSpan(Row(bits, top), Width() * (bottom - top), v);  // whole rows: one span
    return;
  }
  for (int y = top; y < bottom; ++y) FillSpan(Row(bits, y) + left, right - left, v);
}

void Surface::PatternXorRect(int left, int top, int right, int bottom, Rgb brush) {
  if (!ClipRect(left, top, right, bottom)) return;
  uchar* bits = Bits();
  const uint32_t v = brush.Value();
  XorRows(Row(bits, top) + left, bottom - top, right - left, m_nStride / 4, v);
}

void Surface::InvertRect(int left, int top, int right, int bottom) {
  if (!ClipRect(left, top, right, bottom)) return;
  uchar* bits = Bits();
  XorRows(Row(bits, top) + left, bottom - top, right - left, m_nStride / 4, 0x00FFFFFFu);
}

void Surface::Line(int x0, int y0, int x1, int y1, Rgb pen) {
  if (x0 == x1 && y0 == y1) return;
  uchar* bits = Bits();
  const uint32_t v = Pixel(pen);
  if (y0 == y1) {
    if (x0 < x1)
      HLine(bits, x0, x1, y0, v);
    else
      HLine(bits, x1 + 1, x0 + 1, y0, v);
    return;
  }
  if (x0 == x1) {
    if (x0 < 0 || x0 >= Width()) return;
    int ya = y0 < y1 ? y0 : y1 + 1;
    int yb = y0 < y1 ? y1 : y0 + 1;
    ya = std::max(ya, m_nTop);
    yb = std::min(yb, m_nBottom);
    if (ya < yb) VLine(Row(bits, ya) + x0, yb - ya, m_nStride / 4, v);
    return;
  }
  // Bresenham, stopping before the end point.
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  int x = x0, y = y0;
  const int w = Width(), top = m_nTop, h = m_nBottom;
  // A line wholly on the surface needs no check per pixel.
  if (std::min(x0, x1) >= 0 && std::min(y0, y1) >= top && std::max(x0, x1) < w && std::max(y0, y1) < h) {
    uint32_t* p = Row(bits, y0) + x0;
    const ptrdiff_t rowStep = sy * (m_nStride / 4);
    while (x != x1 || y != y1) {
      *p = v;
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x += sx;
        p += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y += sy;
        p += rowStep;
      }
    }
    return;
  }
  while (x != x1 || y != y1) {
    if (x >= 0 && y >= top && x < w && y < h) Row(bits, y)[x] = v;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void Surface::PolyLine(const std::vector<int>& xy, Rgb pen) {
  for (size_t i = 2; i + 1 < xy.size(); i += 2) Line(xy[i - 2], xy[i - 1], xy[i], xy[i + 1], pen);
}

namespace {

struct ArcKey {
  int w, h, xs, ys, xe, ye;
  bool clockwise;
  bool operator<(const ArcKey& o) const {
    return std::tie(w, h, xs, ys, xe, ye, clockwise) < std::tie(o.w, o.h, o.xs, o.ys, o.xe, o.ye, o.clockwise);
  }
};

// The pixels of an arc, relative to the top-left corner of its rectangle.
std::vector<std::pair<int, int>> ArcPixels(const ArcKey& k) {
  std::vector<std::pair<int, int>> out;
  // The curve stays inside the rectangle without its right and bottom edges.
  const double a = (k.w - 1) / 2.0, b = (k.h - 1) / 2.0;
  if (a < 0 || b < 0) return out;
  const double cx = a, cy = b;
  // Parameter of the point where the ray through (px, py) meets the ellipse;
  // angles grow counter-clockwise on the screen (y grows downward).
  auto param = [&](int px, int py) {
    const double dx = px - cx, dy = cy - py;
    if (dx == 0 && dy == 0) return 0.0;
    return std::atan2(b > 0 ? dy / b : dy, a > 0 ? dx / a : dx);
  };
  const double kTwoPi = 6.283185307179586;
  const double t0 = param(k.xs, k.ys), t1 = param(k.xe, k.ye);
  double span = k.clockwise ? t0 - t1 : t1 - t0;
  while (span <= 0) span += kTwoPi;  // equal rays give the whole ellipse
  // One step per pixel of the longer radius; consecutive points are joined
  // by lines, so the curve has no gaps. The angle advances by rotation.
  const int steps = std::max(8, static_cast<int>(std::ceil(span * std::max(a, b))));
  const double dt = (k.clockwise ? -span : span) / steps;
  const double cd = std::cos(dt), sd = std::sin(dt);
  double c = std::cos(t0), s = std::sin(t0);
  int px = static_cast<int>(std::floor(cx + a * c + 0.5));
  int py = static_cast<int>(std::floor(cy - b * s + 0.5));
  out.emplace_back(px, py);
  for (int i = 1; i <= steps; ++i) {
    const double nc = c * cd - s * sd;
    s = s * cd + c * sd;
    c = nc;
    const int qx = static_cast<int>(std::floor(cx + a * c + 0.5));
    const int qy = static_cast<int>(std::floor(cy - b * s + 0.5));
    if (qx == px && qy == py) continue;
    // Bresenham from the last point to this one.
    const int dx = std::abs(qx - px), dy = -std::abs(qy - py);
    const int sx = px < qx ? 1 : -1, sy = py < qy ? 1 : -1;
    int err = dx + dy, x = px, y = py;
    while (x != qx || y != qy) {
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y += sy;
      }
      out.emplace_back(x, y);
    }
    px = qx;
    py = qy;
  }
  return out;
}

}  // namespace

void Surface::Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd,
                  bool clockwise, Rgb pen) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // Ties repeat a handful of shapes; each is worked out once.
  thread_local std::map<ArcKey, std::vector<std::pair<int, int>>> cache;
  const ArcKey key{right - left, bottom - top, xStart - left, yStart - top, xEnd - left, yEnd - top, clockwise};
  auto it = cache.find(key);
  if (it == cache.end()) {
    if (cache.size() >= 512) cache.clear();
    it = cache.emplace(key, ArcPixels(key)).first;
  }
  uchar* bits = Bits();
  const uint32_t v = Pixel(pen);
  const int w = Width(), y0 = m_nTop, h = m_nBottom;
  for (auto [dx, dy] : it->second) {
    const int x = left + dx, y = top + dy;
    if (x >= 0 && y >= y0 && x < w && y < h) Row(bits, y)[x] = v;
  }
}

bool Surface::ClipBlit(const Surface& src, int& dx, int& dy, int& w, int& h, int& sx, int& sy) const {
  if (w <= 0 || h <= 0) return false;
  // Clip against the source...
  if (sx < 0) {
    dx -= sx;
    w += sx;
    sx = 0;
  }
  if (sy < src.m_nTop) {
    dy += src.m_nTop - sy;
    h -= src.m_nTop - sy;
    sy = src.m_nTop;
  }
  w = std::min(w, src.Width() - sx);
  h = std::min(h, src.m_nBottom - sy);
  // ...and the destination.
  if (dx < 0) {
    sx -= dx;
    w += dx;
    dx = 0;
  }
  if (dy < m_nTop) {
    sy += m_nTop - dy;
    h -= m_nTop - dy;
    dy = m_nTop;
  }
  w = std::min(w, Width() - dx);
  h = std::min(h, m_nBottom - dy);
  return w > 0 && h > 0;
}

void Surface::CopyFrom(const Surface& src, int dx, int dy, int w, int h, int sx, int sy) {
  if (&src == this) return;
  if (!ClipBlit(src, dx, dy, w, h, sx, sy)) return;
  uchar* bits = Bits();
  for (int y = 0; y < h; ++y) {
    const uint32_t* s = src.Row(sy + y) + sx;
    std::copy(s, s + w, Row(bits, dy + y) + dx);
  }
}

void Surface::AndFrom(const Surface& src, int dx, int dy, int w, int h, int sx, int sy) {
  if (&src == this) return;
  if (!ClipBlit(src, dx, dy, w, h, sx, sy)) return;
  uchar* bits = Bits();
  for (int y = 0; y < h; ++y) {
    const uint32_t* s = src.Row(sy + y) + sx;
    uint32_t* d = Row(bits, dy + y) + dx;
    for (int x = 0; x < w; ++x) d[x] &= (s[x] | kOpaque);
  }
}

void Surface::AndCombine(const AndGlyph& glyph, int x, int y) {
  uchar* bits = Bits();
  const int w = Width(), top = m_nTop, h = m_nBottom;
  PrefetchBlock(bits, m_nStride, std::max(0, x), std::min(w, x + glyph.Width()), std::max(top, y),
                std::min(h, y + glyph.Height()));
  for (const AndGlyph::Run& run : glyph.m_runs) {
    const int py = y + run.y;
    if (py < top || py >= h) continue;
    int x0 = x + run.x, x1 = x0 + run.n;
    const uint32_t* src = glyph.m_pixels.data() + run.first;
    if (x0 < 0) {
      src -= x0;
      x0 = 0;
    }
    x1 = std::min(x1, w);
    uint32_t* d = Row(bits, py);
    for (int px = x0; px < x1; ++px) d[px] &= *src++;
  }
}

void Surface::DrawMasked(const Surface& src, int dx, int dy, int w, int h, int sx, int sy, Rgb transparent) {
  if (&src == this) return;
  if (!ClipBlit(src, dx, dy, w, h, sx, sy)) return;
  uchar* bits = Bits();
  const uint32_t key = transparent.Value();
  for (int y = 0; y < h; ++y) {
    const uint32_t* s = src.Row(sy + y) + sx;
    uint32_t* d = Row(bits, dy + y) + dx;
    for (int x = 0; x < w; ++x)
      if ((s[x] & 0x00FFFFFFu) != key) d[x] = s[x] | kOpaque;
  }
}

void Surface::DrawStripCell(const MaskedStrip& strip, int nCell, int dx, int dy, int sy, int h) {
  if (nCell < 0 || nCell >= strip.CellCount()) return;
  const int rowEnd = h < 0 ? strip.Height() : sy + h;
  uchar* bits = Bits();
  const int w = Width(), top = m_nTop, hh = m_nBottom;
  PrefetchBlock(bits, m_nStride, std::max(0, dx), std::min(w, dx + strip.CellWidth()), std::max(top, dy),
                std::min(hh, dy + rowEnd - sy));
  for (const MaskedStrip::Run& run : strip.m_cells[static_cast<size_t>(nCell)]) {
    if (run.y < sy || run.y >= rowEnd) continue;
    const int y = dy + run.y - sy;
    if (y < top || y >= hh) continue;
    int x0 = dx + run.x, x1 = x0 + run.n;
    const uint32_t* src = strip.m_pixels.data() + run.first;
    if (x0 < 0) {
      src -= x0;
      x0 = 0;
    }
    x1 = std::min(x1, w);
    uint32_t* d = Row(bits, y);
    for (int x = x0; x < x1; ++x) d[x] = *src++;  // runs are short: no library call
  }
}

void Surface::TextOut(int x, int y, const std::string& utf8, const SurfaceFont& font, Rgb color, bool opaque,
                      Rgb background) {
  if (utf8.empty()) return;
  // Every pixel the text (and its cell) can change lies on the rows of the
  // cell (a mask is at least one row high).
  if (!RowsVisible(y, y + std::max(1, font.Height()))) return;
  const SurfaceFont::Mask& mask = font.GetMask(utf8);
  if (opaque) FillRect(x, y, x + mask.advance, y + font.Height(), background);
  if (mask.spans.empty()) return;
  if (x + mask.right <= 0 || y + mask.bottom <= m_nTop || x + mask.left >= Width() || y + mask.top >= m_nBottom)
    return;
  uchar* bits = Bits();
  const uint32_t solid = Pixel(color);
  const uint32_t* onWhite = BlendedOnWhite(solid);
  const int w = Width(), top = m_nTop, h = m_nBottom;
  // The text's rows are far apart in memory: ask for all of them first.
  PrefetchBlock(bits, m_nStride, std::max(0, x + mask.left), std::min(w, x + mask.right),
                std::max(top, y + mask.top), std::min(h, y + mask.bottom));
  for (const SurfaceFont::Span& span : mask.spans) {
    const int py = y + span.y;
    if (py < top || py >= h) continue;
    int x0 = x + span.x, x1 = x0 + span.n;
    const uint8_t* cov = mask.coverage.data() + span.first;
    if (x0 < 0) {
      cov -= x0;
      x0 = 0;
    }
    x1 = std::min(x1, w);
    uint32_t* row = Row(bits, py);
    for (int px = x0; px < x1; ++px, ++cov) {
      uint32_t& d = row[px];
      // Text mostly lands on white, where the blend is a table lookup.
      d = d == 0xFFFFFFFFu ? onWhite[*cov] : BlendPixel(d, solid, *cov);
    }
  }
}

}  // namespace partiva
