#include "platform/qt/Surface.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace partiva {

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t Pixel(Rgb c) { return kOpaque | c.Value(); }

// Masks are cut with a margin so glyphs that overhang their advance survive.
constexpr int kMaskMarginLeft = 2;
constexpr int kMaskMarginRight = 4;
// A score draws a few hundred distinct strings; past this the cache restarts.
constexpr size_t kMaxCachedStrings = 8192;

inline uint8_t Blend(uint8_t dst, uint8_t src, unsigned a) {
  return static_cast<uint8_t>((dst * (255u - a) + src * a + 127u) / 255u);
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

const SurfaceFont::Mask& SurfaceFont::GetMask(const std::string& utf8) const {
  auto it = m_cache.find(utf8);
  if (it != m_cache.end()) return it->second;
  if (m_cache.size() >= kMaxCachedStrings) m_cache.clear();

  const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  QFontMetrics fm(m_font);
  Mask mask;
  mask.advance = fm.horizontalAdvance(text);
  mask.left = kMaskMarginLeft;
  mask.width = mask.advance + kMaskMarginLeft + kMaskMarginRight;
  mask.height = std::max(1, m_nHeight);
  if (mask.width > 0 && !text.isEmpty()) {
    QImage img(mask.width, mask.height, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
      QPainter p(&img);
      p.setFont(m_font);
      p.setPen(Qt::black);
      p.drawText(kMaskMarginLeft, m_nAscent, text);
    }
    mask.coverage.resize(static_cast<size_t>(mask.width) * mask.height);
    for (int y = 0; y < mask.height; ++y) {
      const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
      for (int x = 0; x < mask.width; ++x)
        mask.coverage[static_cast<size_t>(y) * mask.width + x] = static_cast<uint8_t>(qAlpha(line[x]));
    }
  } else {
    mask.width = 0;
  }
  return m_cache.emplace(utf8, std::move(mask)).first->second;
}

// -------------------------------------------------------------------- Surface

Surface::Surface(int nWidth, int nHeight, Rgb fill)
    : m_image(std::max(0, nWidth), std::max(0, nHeight), QImage::Format_RGB32) {
  m_nStride = m_image.bytesPerLine();
  m_image.fill(Pixel(fill));
}

Surface::Surface(const QImage& image) : m_image(image.convertToFormat(QImage::Format_RGB32)) {
  m_image.detach();
  m_nStride = m_image.bytesPerLine();
}

Rgb Surface::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return Rgb();
  return Rgb::FromValue(Row(y)[x]);
}

void Surface::SetPixel(int x, int y, Rgb c) {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return;
  Row(m_image.bits(), y)[x] = Pixel(c);
}

bool Surface::ClipRect(int& left, int& top, int& right, int& bottom) const {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, Width());
  bottom = std::min(bottom, Height());
  return left < right && top < bottom;
}

void Surface::HLine(uchar* bits, int x0, int x1, int y, uint32_t v) {
  if (y < 0 || y >= Height()) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, Width());
  if (x0 >= x1) return;
  uint32_t* row = Row(bits, y);
  std::fill(row + x0, row + x1, v);
}

void Surface::FillRect(int left, int top, int right, int bottom, Rgb c) {
  // A rectangle with its corners swapped is empty, as a filled rectangle is.
  if (left >= right || top >= bottom) return;
  if (!ClipRect(left, top, right, bottom)) return;
  uchar* bits = m_image.bits();
  const uint32_t v = Pixel(c);
  for (int y = top; y < bottom; ++y) {
    uint32_t* row = Row(bits, y);
    std::fill(row + left, row + right, v);
  }
}

void Surface::PatternXorRect(int left, int top, int right, int bottom, Rgb brush) {
  if (!ClipRect(left, top, right, bottom)) return;
  uchar* bits = m_image.bits();
  const uint32_t v = brush.Value();
  for (int y = top; y < bottom; ++y) {
    uint32_t* row = Row(bits, y);
    for (int x = left; x < right; ++x) row[x] ^= v;
  }
}

void Surface::InvertRect(int left, int top, int right, int bottom) {
  if (!ClipRect(left, top, right, bottom)) return;
  uchar* bits = m_image.bits();
  for (int y = top; y < bottom; ++y) {
    uint32_t* row = Row(bits, y);
    for (int x = left; x < right; ++x) row[x] ^= 0x00FFFFFFu;
  }
}

void Surface::Line(int x0, int y0, int x1, int y1, Rgb pen) {
  if (x0 == x1 && y0 == y1) return;
  uchar* bits = m_image.bits();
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
    ya = std::max(ya, 0);
    yb = std::min(yb, Height());
    for (int y = ya; y < yb; ++y) Row(bits, y)[x0] = v;
    return;
  }
  // Bresenham, stopping before the end point.
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  int x = x0, y = y0;
  const int w = Width(), h = Height();
  while (x != x1 || y != y1) {
    if (x >= 0 && y >= 0 && x < w && y < h) Row(bits, y)[x] = v;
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

void Surface::Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd,
                  bool clockwise, Rgb pen) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // The curve stays inside the rectangle without its right and bottom edges.
  const double a = (right - left - 1) / 2.0, b = (bottom - top - 1) / 2.0;
  if (a < 0 || b < 0) return;
  const double cx = left + a, cy = top + b;
  // Parameter of the point where the ray through (px, py) meets the ellipse;
  // angles grow counter-clockwise on the screen (y grows downward).
  auto param = [&](int px, int py) {
    const double dx = px - cx, dy = cy - py;
    if (dx == 0 && dy == 0) return 0.0;
    return std::atan2(b > 0 ? dy / b : dy, a > 0 ? dx / a : dx);
  };
  const double kTwoPi = 6.283185307179586;
  double t0 = param(xStart, yStart), t1 = param(xEnd, yEnd);
  double span = clockwise ? t0 - t1 : t1 - t0;
  while (span <= 0) span += kTwoPi;  // equal rays give the whole ellipse
  const double dir = clockwise ? -1.0 : 1.0;
  const int steps = std::max(8, static_cast<int>(std::ceil(span * std::max(a, b) * 2.0)));
  int px = static_cast<int>(std::lround(cx + a * std::cos(t0)));
  int py = static_cast<int>(std::lround(cy - b * std::sin(t0)));
  SetPixel(px, py, pen);
  for (int i = 1; i <= steps; ++i) {
    const double t = t0 + dir * span * i / steps;
    const int qx = static_cast<int>(std::lround(cx + a * std::cos(t)));
    const int qy = static_cast<int>(std::lround(cy - b * std::sin(t)));
    if (qx == px && qy == py) continue;
    Line(px, py, qx, qy, pen);
    SetPixel(qx, qy, pen);
    px = qx;
    py = qy;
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
  if (sy < 0) {
    dy -= sy;
    h += sy;
    sy = 0;
  }
  w = std::min(w, src.Width() - sx);
  h = std::min(h, src.Height() - sy);
  // ...and the destination.
  if (dx < 0) {
    sx -= dx;
    w += dx;
    dx = 0;
  }
  if (dy < 0) {
    sy -= dy;
    h += dy;
    dy = 0;
  }
  w = std::min(w, Width() - dx);
  h = std::min(h, Height() - dy);
  return w > 0 && h > 0;
}

void Surface::CopyFrom(const Surface& src, int dx, int dy, int w, int h, int sx, int sy) {
  if (&src == this) return;
  if (!ClipBlit(src, dx, dy, w, h, sx, sy)) return;
  uchar* bits = m_image.bits();
  for (int y = 0; y < h; ++y) {
    const uint32_t* s = src.Row(sy + y) + sx;
    std::copy(s, s + w, Row(bits, dy + y) + dx);
  }
}

void Surface::AndFrom(const Surface& src, int dx, int dy, int w, int h, int sx, int sy) {
  if (&src == this) return;
  if (!ClipBlit(src, dx, dy, w, h, sx, sy)) return;
  uchar* bits = m_image.bits();
  for (int y = 0; y < h; ++y) {
    const uint32_t* s = src.Row(sy + y) + sx;
    uint32_t* d = Row(bits, dy + y) + dx;
    for (int x = 0; x < w; ++x) d[x] &= (s[x] | kOpaque);
  }
}

void Surface::DrawMasked(const Surface& src, int dx, int dy, int w, int h, int sx, int sy, Rgb transparent) {
  if (&src == this) return;
  if (!ClipBlit(src, dx, dy, w, h, sx, sy)) return;
  uchar* bits = m_image.bits();
  const uint32_t key = transparent.Value();
  for (int y = 0; y < h; ++y) {
    const uint32_t* s = src.Row(sy + y) + sx;
    uint32_t* d = Row(bits, dy + y) + dx;
    for (int x = 0; x < w; ++x)
      if ((s[x] & 0x00FFFFFFu) != key) d[x] = s[x] | kOpaque;
  }
}

void Surface::TextOut(int x, int y, const std::string& utf8, const SurfaceFont& font, Rgb color, bool opaque,
                      Rgb background) {
  if (utf8.empty()) return;
  const SurfaceFont::Mask& mask = font.GetMask(utf8);
  if (opaque) FillRect(x, y, x + mask.advance, y + font.Height(), background);
  if (mask.width <= 0) return;
  const int ox = x - mask.left;
  const int x0 = std::max(0, -ox), x1 = std::min(mask.width, Width() - ox);
  const int y0 = std::max(0, -y), y1 = std::min(mask.height, Height() - y);
  if (x0 >= x1 || y0 >= y1) return;
  uchar* bits = m_image.bits();
  for (int my = y0; my < y1; ++my) {
    const uint8_t* cov = mask.coverage.data() + static_cast<size_t>(my) * mask.width;
    uint32_t* row = Row(bits, y + my);
    for (int mx = x0; mx < x1; ++mx) {
      const unsigned a = cov[mx];
      if (a == 0) continue;
      uint32_t& d = row[ox + mx];
      if (a == 255) {
        d = Pixel(color);
        continue;
      }
      const Rgb old = Rgb::FromValue(d);
      d = Pixel(Rgb(Blend(old.r, color.r, a), Blend(old.g, color.g, a), Blend(old.b, color.b, a)));
    }
  }
}

}  // namespace partiva
