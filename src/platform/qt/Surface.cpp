/*
 * Draws the score's lines, filled areas, arcs, text and prepared glyphs straight into the 32-bit
 * pixels of a QImage. Text and glyphs are first rendered or scanned into runs of pixels or
 * coverage values, so drawing them later is a loop over runs, clipped to the surface. On a scaled
 * surface the drawing calls turn logical coordinates into device pixels with ToDevice and go on in
 * device units. A band shares the pixels of its surface but clips to its own rows. Bands drawn on
 * several threads with one font need a SharedUse held around the work, because the font's mask
 * cache is changed without a lock otherwise.
 */
#include "platform/qt/Surface.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>

namespace partiva {

namespace {

// The top byte of a stored pixel is kept at 0xFF. TextOut relies on it when it compares a whole
// pixel with 0xFFFFFFFF to find white, and the AND and XOR drawing is arranged so that the byte
// survives.
constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t Pixel(Rgb c) { return kOpaque | c.Value(); }

// Masks are cut with a margin so glyphs that overhang their advance survive.
constexpr int kMaskMarginLeft = 2;
// An advance of 10 gives a mask image 16 pixels wide with the text starting at pixel 2, so spans
// can run from x = -2 up to x = 13 relative to the text's origin.
constexpr int kMaskMarginRight = 4;
// A score draws a few hundred distinct strings; past this the cache restarts.
constexpr size_t kMaxCachedStrings = 8192;

// (dst * (255 - a) + src * a) / 255, rounded; exact for every input (the
// sum stays below 65535, where the shift form equals the division).
inline uint32_t BlendChannel(uint32_t dst, uint32_t src, uint32_t a) {
  // Adding 127 makes the division round to nearest. With dst 0, src 200 and a 1 the exact value is
  // 0.78: v is 327, and (327 + 1 + 1) >> 8 gives 1, where a plain division of 200 by 255 would
  // give 0.
  const uint32_t v = dst * (255u - a) + src * a + 127u;
  return (v + 1u + (v >> 8)) >> 8;
}

inline uint32_t BlendPixel(uint32_t d, uint32_t c, uint32_t a) {
  // The result is opaque whatever the top bytes of d and c hold. Coverage 0 gives back the colour
  // of d and 255 gives that of c.
  return 0xFF000000u | (BlendChannel((d >> 16) & 0xFF, (c >> 16) & 0xFF, a) << 16) |
         (BlendChannel((d >> 8) & 0xFF, (c >> 8) & 0xFF, a) << 8) | BlendChannel(d & 0xFF, c & 0xFF, a);
}

// Asks for the cache lines of [x0, x1) on rows [y0, y1) ahead of a drawing
// that touches a few pixels on each of many rows.
inline void PrefetchBlock(uchar* bits, qsizetype stride, int x0, int x1, int y0, int y1) {
#if defined(__GNUC__)
  for (int y = y0; y < y1 && x0 < x1; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(bits + static_cast<ptrdiff_t>(y) * stride);
    // Sixteen pixels are 64 bytes, the usual size of a cache line; the argument 1 announces a
    // write.
    for (int x = x0; x < x1; x += 16) __builtin_prefetch(row + x, 1);
    // The block need not start on a line boundary: ten pixels that begin four before the end of a
    // line reach into a second line, which the loop above does not ask for.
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
  // One set per thread, so threads drawing different bands need no lock here. A returned pointer
  // stays good until its table is given to another colour, so use it within the drawing call and
  // do not keep it.
  thread_local Table tables[kTables];
  thread_local int next = 0;
  for (Table& t : tables)
    if (t.used && t.color == color) return t.value;
  Table& t = tables[next];
  next = (next + 1) % kTables;
  t.used = true;
  t.color = color;
  // Entry 0 is plain white and entry 255 is the colour itself. The lookup above compares the
  // colour as passed in, so callers should pass it in one form; TextOut passes it with the opaque
  // byte set.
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
  // True when all four bytes of v are equal, as for opaque white 0xFFFFFFFF, which memset can
  // write. Opaque red 0xFFFF0000 has a low byte of 0, so the product is 0 and the fill goes on to
  // the loops below.
  if (v == 0x01010101u * b) {
    std::memset(p, b, static_cast<size_t>(n) * sizeof(uint32_t));
    return;
  }
  int i = 0;
#if defined(__GNUC__)
  const Quad q = {v, v, v, v, v, v, v, v};
  // Copied with memcpy because p + i need not lie on a 32-byte boundary, which an assignment
  // through a Quad pointer would assume. Up to seven pixels are left for the plain loop.
  for (; i + 8 <= n; i += 8) std::memcpy(p + i, &q, sizeof q);
#endif
  for (; i < n; ++i) p[i] = v;
}

// Every pixel of `rows` rows of `n` pixels from `p`, `stride` pixels apart,
// XOR `v`: one call for a whole rectangle.
PARTIVA_WIDE_SPANS void XorRows(uint32_t* p, int rows, int n, ptrdiff_t stride, uint32_t v) {
  // The stride counts pixels, not bytes, so callers pass m_nStride / 4. Running the same call
  // twice restores the old pixels.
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
  // The loop stops 24 rows before the end, so that no row past the line is asked for. With n = 30
  // it writes rows 0 to 5 while asking for rows 24 to 29, and the plain loop writes the other 24.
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

SurfaceFont::SurfaceFont(const QFont& font) : SurfaceFont(font, 1.0) {}

// Two sets of metrics are kept: those of the font as given, in logical units, and those of the
// enlarged font that the masks are drawn with. At scale 1 both are the same.
SurfaceFont::SurfaceFont(const QFont& font, double dScale) : m_font(font), m_logicalFont(font), m_dScale(dScale) {
  QFontMetrics fm(m_logicalFont);
  m_nAscent = fm.ascent();
  m_nHeight = fm.ascent() + fm.descent();
  m_nDeviceAscent = m_nAscent;
  m_nDeviceHeight = m_nHeight;
  if (dScale != 1) {
    // QFont reports a pixel size of -1 for a font set in points, so the size is scaled in the unit
    // the font was given in. A 12 pixel font at scale 1.5 becomes 18 pixels. The lower limits keep
    // the size above zero, which QFont requires.
    if (font.pixelSize() > 0)
      m_font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * dScale))));
    else
      m_font.setPointSizeF(std::max(0.25, font.pointSizeF() * dScale));
    QFontMetrics dm(m_font);
    m_nDeviceAscent = dm.ascent();
    m_nDeviceHeight = dm.ascent() + dm.descent();
  }
}

SurfaceFont::~SurfaceFont() = default;

// The width is in logical units. At another scale the mask's advance counts device pixels, so the
// unscaled font is measured instead, and a layout built on these widths does not shift with the
// scale. At scale 1 the mask is made here and is then ready for TextOut.
int SurfaceFont::TextWidth(const std::string& utf8) const {
  if (m_dScale != 1)
    return QFontMetrics(m_logicalFont)
        .horizontalAdvance(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
  return GetMask(utf8).advance;
}

// While the count is above zero, GetMask leaves m_cache unchanged, so threads can search it
// without a lock; new masks go to m_new.
SurfaceFont::SharedUse::SharedUse(const SurfaceFont& font) : m_font(font) { ++m_font.m_nSharedUses; }

SurfaceFont::SharedUse::~SharedUse() {
  // The use that ends last moves the new masks into the cache. No lock is taken for this, so every
  // thread drawing with the font must have finished by then, and references obtained from GetMask
  // during the use must no longer be needed.
  if (--m_font.m_nSharedUses > 0) return;
  for (auto& [text, mask] : m_font.m_new) {
    if (m_font.m_cache.size() >= kMaxCachedStrings) m_font.m_cache.clear();
    m_font.m_cache.emplace(text, std::move(mask));
  }
  m_font.m_new.clear();
}

// Outside a shared use the returned reference is good only until the next call, which may empty a
// full cache before it adds a string. Within one, the reference holds until the last SharedUse
// ends.
const SurfaceFont::Mask& SurfaceFont::GetMask(const std::string& utf8) const {
  auto it = m_cache.find(utf8);
  if (it != m_cache.end()) return it->second;
  if (m_nSharedUses > 0) {
    // Kept masks stay where they are (references to the elements of an
    // unordered map survive its growth) until the shared use ends.
    std::lock_guard<std::mutex> lock(m_newLock);
    // Searched again under the lock, since another thread may have made the same mask after this
    // one missed it in m_cache. The mask is also made under the lock, so a string is rendered once
    // however many threads ask for it.
    auto made = m_new.find(utf8);
    if (made == m_new.end()) made = m_new.emplace(utf8, MakeMask(utf8)).first;
    return made->second;
  }
  if (m_cache.size() >= kMaxCachedStrings) m_cache.clear();
  return m_cache.emplace(utf8, MakeMask(utf8)).first->second;
}

// The text is painted black on a transparent image and only the alpha is kept, as coverage from 1
// to 255. One mask therefore serves every text colour. Empty text gives a mask without spans.
SurfaceFont::Mask SurfaceFont::MakeMask(const std::string& utf8) const {
  const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  QFontMetrics fm(m_font);
  Mask mask;
  mask.advance = fm.horizontalAdvance(text);
  const int width = mask.advance + kMaskMarginLeft + kMaskMarginRight;
  const int height = std::max(1, m_nDeviceHeight);
  if (width > 0 && !text.isEmpty()) {
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
      // The painter lives in a block of its own, so it has finished with the image before the scan
      // lines are read.
      QPainter p(&img);
      p.setFont(m_font);
      p.setPen(Qt::black);
      p.drawText(kMaskMarginLeft, m_nDeviceAscent, text);
    }
    // The left and top bounds start at their largest values, so that the first span found pulls
    // them down to the ink.
    mask.left = width;
    mask.top = height;
    for (int y = 0; y < height; ++y) {
      const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
      int x = 0;
      while (x < width) {
        while (x < width && qAlpha(line[x]) == 0) ++x;
        if (x >= width) break;
        // The span remembers where its coverage starts, and its length follows once the run is
        // read. Alphas 0, 0, 80, 255, 0 in a row give one span at x = 0 (pixel 2 less the left
        // margin) with n = 2 and the coverage 80, 255.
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

// ------------------------------------------------------------------- InkGlyph

InkGlyph::InkGlyph(const Surface& image, double dScale, Rgb background, int x0, int w)
    : InkGlyph(image, dScale, background, x0, w, QRect(), nullptr) {}

// Turns a small pixel picture into a smooth shape for another scale. The ink pixels become strokes
// in logical units, which TakeCoverage paints enlarged, so edges are redrawn at the device
// resolution instead of growing into blocks. A negative w means up to the right edge of the image;
// `skip` is relative to x0 and leaves an area to be drawn by `extra`.
InkGlyph::InkGlyph(const Surface& image, double dScale, Rgb background, int x0, int w, const QRect& skip,
                   const std::function<void(QPainter&)>& extra) {
  if (w < 0) w = image.Width() - x0;
  const int h = image.Height();
  if (w <= 0 || h <= 0 || dScale <= 0) return;
  // Anything outside the w by h cell counts as background, so strokes of one strip cell do not
  // join ink in the next cell.
  auto ink = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < w && y < h && !skip.contains(x, y) && image.GetPixel(x0 + x, y) != background;
  };
  // The outline: a round pen one pixel wide along every line joining two
  // neighbouring ink pixel centres (diagonal neighbours too), and a dot for
  // an ink pixel with no neighbour. Lines in one direction are joined into
  // runs: the same shape from far fewer strokes.
  static constexpr int kNext[4][2] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
  QPainterPath lines, dots;
  bool haveColor = false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!ink(x, y)) continue;
      if (!haveColor) {
        // A glyph has a single colour, that of the first ink pixel found from the top left. Other
        // ink colours in the picture count as ink but are drawn in this one.
        m_nColor = image.GetPixel(x0 + x, y).Value();
        haveColor = true;
      }
      bool joined = false;
      for (const auto& d : kNext) {
        const bool before = ink(x - d[0], y - d[1]), after = ink(x + d[0], y + d[1]);
        joined = joined || before || after;
        // Of the ink pixels 3, 4 and 5 in a row, 3 has no predecessor and walks on to 5, giving
        // one line from 3.5 to 5.5; 4 and 5 have a predecessor and are passed over. The four
        // directions suffice because a run is met from its first pixel.
        if (before || !after) continue;  // not the start of a run
        int ex = x + d[0], ey = y + d[1];
        while (ink(ex + d[0], ey + d[1])) ex += d[0], ey += d[1];
        lines.moveTo(x + 0.5, y + 0.5);
        lines.lineTo(ex + 0.5, ey + 0.5);
      }
      if (!joined) dots.addEllipse(QPointF(x + 0.5, y + 0.5), 0.5, 0.5);
    }
  m_nDeviceHeight = static_cast<int>(std::ceil(h * dScale));
  // Without ink pixels there may still be something to draw: `extra` can supply the whole shape,
  // which is then black.
  if (!haveColor && !extra) return;
  if (!haveColor) m_nColor = colors::kBlack.Value();
  TakeCoverage(w, h, dScale, [&](QPainter& p) {
    p.strokePath(lines, QPen(Qt::black, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.fillPath(dots, Qt::black);
    if (extra) extra(p);
  });
}

// `paint` draws in logical units within w by h. Only the alpha it leaves is used, so the pen and
// brush colours it chooses do not matter; the ink gets `color`.
InkGlyph::InkGlyph(int w, int h, double dScale, Rgb color, const std::function<void(QPainter&)>& paint) {
  m_nColor = color.Value();
  m_nDeviceHeight = static_cast<int>(std::ceil(h * dScale));
  if (w > 0 && h > 0 && dScale > 0) TakeCoverage(w, h, dScale, paint);
}

void InkGlyph::TakeCoverage(int w, int h, double dScale, const std::function<void(QPainter&)>& paint) {
  // Rounded up, so a last partial pixel is kept: 10 logical pixels at scale 1.25 are 12.5 device
  // pixels and get 13.
  const int dw = static_cast<int>(std::ceil(w * dScale)), dh = static_cast<int>(std::ceil(h * dScale));
  QImage img(dw, dh, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(dScale, dScale);
    paint(p);
  }
  for (int y = 0; y < dh; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    int x = 0;
    while (x < dw) {
      while (x < dw && qAlpha(line[x]) == 0) ++x;
      if (x >= dw) break;
      Span span{static_cast<int16_t>(x), static_cast<int16_t>(y), 0, static_cast<uint32_t>(m_coverage.size())};
      while (x < dw && qAlpha(line[x]) != 0) m_coverage.push_back(static_cast<uint8_t>(qAlpha(line[x++])));
      span.n = static_cast<int16_t>(m_coverage.size() - span.first);
      m_spans.push_back(span);
    }
  }
}

// Spans hold only covered pixels, so a position outside all of them has coverage 0. The search is
// linear over the spans.
int InkGlyph::CoverageAt(int x, int y) const {
  for (const Span& span : m_spans)
    if (span.y == y && x >= span.x && x < span.x + span.n) return m_coverage[span.first + (x - span.x)];
  return 0;
}

// ---------------------------------------------------------------- MaskedStrip

MaskedStrip::MaskedStrip(const Surface& image, int nCellWidth, double dScale, Rgb transparent)
    : MaskedStrip(image, nCellWidth, transparent) {
  // The plain runs made by the other constructor stay for unscaled surfaces, and each cell gets an
  // InkGlyph as well. At scale 1 no ink is made.
  if (dScale == 1 || nCellWidth <= 0) return;
  m_dScale = dScale;
  const int cells = image.Width() / nCellWidth;
  for (int c = 0; c < cells; ++c) m_ink.emplace_back(image, dScale, transparent, c * nCellWidth, nCellWidth);
}

MaskedStrip::MaskedStrip(const Surface& image, int nCellWidth, Rgb transparent)
    : m_nCellWidth(nCellWidth), m_nHeight(image.Height()) {
  if (nCellWidth <= 0) return;
  // The division drops a partial cell at the right end of the image.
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
        // When the rest of a row is transparent, the first loop reaches the cell's edge and the
        // run is empty; it is left out, so stored runs hold at least one pixel.
        if (run.n > 0) m_cells[static_cast<size_t>(c)].push_back(run);
      }
    }
}

// ------------------------------------------------------------------- AndGlyph

AndGlyph::AndGlyph(const Surface& image) : m_nWidth(image.Width()), m_nHeight(image.Height()) {
  // White is all ones and changes nothing in an AND, so white pixels are left out. The others are
  // stored with the opaque byte set, so that the AND leaves the top byte of the target alone.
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

// Takes ready-made ink, one glyph per cell in cell order, in place of tracing the picture.
// DrawStripCell checks the index against the ink too, so a cell without a glyph draws nothing on a
// scaled surface.
MaskedStrip::MaskedStrip(const Surface& image, int nCellWidth, double dScale, std::vector<InkGlyph> cells)
    : MaskedStrip(image, nCellWidth) {
  if (dScale == 1) return;
  m_dScale = dScale;
  m_ink = std::move(cells);
}

AndGlyph::AndGlyph(const Surface& image, double dScale) : AndGlyph(image) {
  if (dScale == 1) return;
  m_dScale = dScale;
  m_ink = InkGlyph(image, dScale, colors::kWhite);
}

AndGlyph::AndGlyph(const Surface& image, double dScale, InkGlyph ink) : AndGlyph(image) {
  if (dScale == 1) return;
  m_dScale = dScale;
  m_ink = std::move(ink);
}

// -------------------------------------------------------------------- Surface

Surface::Surface(int nWidth, int nHeight, Rgb fill)
    : m_image(std::max(0, nWidth), std::max(0, nHeight), QImage::Format_RGB32) {
  m_nStride = m_image.bytesPerLine();
  m_nWidth = m_image.width();
  m_nHeight = m_image.height();
  m_nBottom = m_nHeight;
  m_nLogicalWidth = m_nWidth;
  m_nLogicalHeight = m_nHeight;
  m_image.fill(Pixel(fill));
}

Surface::Surface(int nLogicalWidth, int nLogicalHeight, double dScale, Rgb fill) {
  nLogicalWidth = std::max(0, nLogicalWidth);
  nLogicalHeight = std::max(0, nLogicalHeight);
  // A scale of zero or less counts as 1. The scaled flag is derived from the corrected value, so
  // such a surface takes the plain drawing paths.
  m_dScale = dScale > 0 ? dScale : 1;
  m_bScaled = m_dScale != 1;
  m_image = QImage(ToDevice(nLogicalWidth), ToDevice(nLogicalHeight), QImage::Format_RGB32);
  m_nStride = m_image.bytesPerLine();
  m_nWidth = m_image.width();
  m_nHeight = m_image.height();
  m_nBottom = m_nHeight;
  m_nLogicalWidth = nLogicalWidth;
  m_nLogicalHeight = nLogicalHeight;
  m_image.fill(Pixel(fill));
}

Surface::Surface(const QImage& image) : m_image(image.convertToFormat(QImage::Format_RGB32)) {
  // convertToFormat returns an image sharing the same data when the format already fits. Detaching
  // gives this surface pixels of its own before anything is drawn into them.
  m_image.detach();
  m_nStride = m_image.bytesPerLine();
  m_nWidth = m_image.width();
  m_nHeight = m_image.height();
  m_nBottom = m_nHeight;
  m_nLogicalWidth = m_nWidth;
  m_nLogicalHeight = m_nHeight;
}

// The band holds a pointer to this surface's pixels, not a copy, so the surface must outlive it.
// Coordinates stay those of the whole surface. `top` and `bottom` are device rows and are clamped:
// on a surface 100 rows high, rows 40 to 30 give an empty band at 40. Bands with separate rows
// write separate pixels, so they can be drawn at the same time.
Surface Surface::Band(int top, int bottom) {
  Surface band;
  band.m_nLogicalWidth = m_nLogicalWidth;
  band.m_nLogicalHeight = m_nLogicalHeight;
  band.m_dScale = m_dScale;
  band.m_bScaled = m_bScaled;
  band.m_pBandBits = Bits();
  band.m_nStride = m_nStride;
  band.m_nWidth = m_nWidth;
  band.m_nHeight = m_nHeight;
  band.m_nTop = std::clamp(top, m_nTop, m_nBottom);
  band.m_nBottom = std::clamp(bottom, band.m_nTop, m_nBottom);
  return band;
}

Rgb Surface::GetPixel(int x, int y) const {
  // The position is in device pixels and is not scaled. Outside the surface, or outside the rows
  // of a band, the answer is a default Rgb.
  if (x < 0 || y < m_nTop || x >= Width() || y >= m_nBottom) return Rgb();
  return Rgb::FromValue(Row(y)[x]);
}

void Surface::SetPixel(int x, int y, Rgb c) {
  if (x < 0 || y < m_nTop || x >= Width() || y >= m_nBottom) return;
  Row(Bits(), y)[x] = Pixel(c);
}

// Puts swapped corners in order, then cuts to the surface and the band's rows. The result is false
// when nothing is left, and the right and bottom edges are not part of the area.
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
  if (m_bScaled) {
    const int l = ToDevice(left), t = ToDevice(top);
    // Both edges are converted, not the size, so rectangles that share a logical edge share the
    // device edge too. At a scale below 1 two edges can fall on the same device pixel; at least
    // one pixel is then drawn, so that thin lines do not vanish.
    FillDevice(l, t, std::max(ToDevice(right), l + 1), std::max(ToDevice(bottom), t + 1), Pixel(c));
    return;
  }
  if (!ClipRect(left, top, right, bottom)) return;
  uchar* bits = Bits();
  const uint32_t v = Pixel(c);
  // Rows can be filled as one span only when they follow each other without padding and the whole
  // width is wanted.
  if (left == 0 && right == Width() && m_nStride == static_cast<qsizetype>(Width()) * 4) {
    FillSpan(Row(bits, top), Width() * (bottom - top), v);  // whole rows: one span
    return;
  }
  for (int y = top; y < bottom; ++y) FillSpan(Row(bits, y) + left, right - left, v);
}

void Surface::FillDevice(int left, int top, int right, int bottom, uint32_t v) {
  left = std::max(left, 0);
  top = std::max(top, m_nTop);
  right = std::min(right, Width());
  bottom = std::min(bottom, m_nBottom);
  if (left >= right || top >= bottom) return;
  uchar* bits = Bits();
  for (int y = top; y < bottom; ++y) FillSpan(Row(bits, y) + left, right - left, v);
}

void Surface::XorDevice(int left, int top, int right, int bottom, uint32_t v) {
  left = std::max(left, 0);
  top = std::max(top, m_nTop);
  right = std::min(right, Width());
  bottom = std::min(bottom, m_nBottom);
  if (left >= right || top >= bottom) return;
  XorRows(Row(Bits(), top) + left, bottom - top, right - left, m_nStride / 4, v);
}

void Surface::PatternXorRect(int left, int top, int right, int bottom, Rgb brush) {
  if (m_bScaled) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // Unlike FillRect, this does not widen a thin area to one pixel. A pixel added that way could
    // belong to the neighbouring rectangle as well, and a second XOR would undo the first.
    if (left < right && top < bottom) XorDevice(ToDevice(left), ToDevice(top), ToDevice(right), ToDevice(bottom), brush.Value());
    return;
  }
  if (!ClipRect(left, top, right, bottom)) return;
  uchar* bits = Bits();
  const uint32_t v = brush.Value();
  XorRows(Row(bits, top) + left, bottom - top, right - left, m_nStride / 4, v);
}

void Surface::InvertRect(int left, int top, int right, int bottom) {
  if (m_bScaled) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    if (left < right && top < bottom) XorDevice(ToDevice(left), ToDevice(top), ToDevice(right), ToDevice(bottom), 0x00FFFFFFu);
    return;
  }
  if (!ClipRect(left, top, right, bottom)) return;
  uchar* bits = Bits();
  // The top byte of the mask is zero, so the colour is inverted and the pixel stays opaque. A
  // second call on the same rectangle brings the old picture back.
  XorRows(Row(bits, top) + left, bottom - top, right - left, m_nStride / 4, 0x00FFFFFFu);
}

void Surface::ScaledLine(int x0, int y0, int x1, int y1, uint32_t v) {
  if (y0 == y1 || x0 == x1) {
    // One logical pixel thick: the rows (or columns) of that pixel.
    const bool across = y0 == y1;
    const int a0 = across ? x0 : y0, a1 = across ? x1 : y1;
    // The end point is left out in either direction, as in Line. From 5 to 2 the pixels are 5, 4
    // and 3, so lo is 3 and hi is 6, with hi itself excluded.
    const int lo = a0 < a1 ? a0 : a1 + 1, hi = a0 < a1 ? a1 : a0 + 1;
    const int l = ToDevice(lo), r = std::max(ToDevice(hi), l + 1);
    const int c = across ? y0 : x0;
    if (across)
      FillDevice(l, ToDevice(c), r, DeviceEnd(c), v);
    else
      FillDevice(ToDevice(c), l, DeviceEnd(c), r, v);
    return;
  }
  // A slanted line: the walk at the device resolution with a square pen as
  // wide as a logical pixel.
  const int t = std::max(1, static_cast<int>(std::lround(m_dScale)));
  const int ax = ToDevice(x0), ay = ToDevice(y0), bx = ToDevice(x1), by = ToDevice(y1);
  const int dx = std::abs(bx - ax), dy = -std::abs(by - ay);
  const int sx = ax < bx ? 1 : -1, sy = ay < by ? 1 : -1;
  int err = dx + dy, x = ax, y = ay;
  while (x != bx || y != by) {
    // The pen extends right and down from the walked point and is clipped by FillDevice, so the
    // walk may pass outside the surface.
    FillDevice(x, y, x + t, y + t, v);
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

// The end point is not drawn, so joined lines do not paint their shared point twice, and a line of
// no length draws nothing.
void Surface::Line(int x0, int y0, int x1, int y1, Rgb pen) {
  if (x0 == x1 && y0 == y1) return;
  if (m_bScaled) {
    ScaledLine(x0, y0, x1, y1, Pixel(pen));
    return;
  }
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
  // The error term decides which axis moves next. From (0,0) to (4,2), dx is 4, dy is -2 and err
  // starts at 2. The first step has e2 = 4 and moves both ways to (1,1) with err 4; the next has
  // e2 = 8 and moves only x, to (2,1). The pixels drawn are (0,0), (1,1), (2,1) and (3,2).
  int err = dx + dy;
  int x = x0, y = y0;
  const int w = Width(), top = m_nTop, h = m_nBottom;
  // A line wholly on the surface needs no check per pixel.
  if (std::min(x0, x1) >= 0 && std::min(y0, y1) >= top && std::max(x0, x1) < w && std::max(y0, y1) < h) {
    uint32_t* p = Row(bits, y0) + x0;
    // Signed and in pixels, so that p follows y up or down together with x.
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
    // Each pixel is tested instead of cutting the line at the edge first. The error then runs as
    // for the whole line, so the parts drawn by neighbouring bands fit together exactly.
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
  // Points are x, y pairs. Fewer than two points draw nothing, an odd number at the end is
  // ignored, and the last point itself stays undrawn.
  for (size_t i = 2; i + 1 < xy.size(); i += 2) Line(xy[i - 2], xy[i - 1], xy[i], xy[i + 1], pen);
}

namespace {

// Sizes and ray points are relative to the rectangle's corner, so the same shape elsewhere on the
// surface finds the same cached pixels. A field that affects the pixels must also enter the
// comparison, or different arcs would share an entry.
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
  // The centre equals the radii, so the curve covers whole pixels from the corner on: a width of 4
  // gives 1.5 for both, and x runs from 0 to 3.
  const double cx = a, cy = b;
  // Parameter of the point where the ray through (px, py) meets the ellipse;
  // angles grow counter-clockwise on the screen (y grows downward).
  auto param = [&](int px, int py) {
    const double dx = px - cx, dy = cy - py;
    if (dx == 0 && dy == 0) return 0.0;
    // Dividing by the radii turns the ray's direction into the ellipse's own parameter. A radius
    // of zero, from a rectangle one pixel wide or high, is not divided by.
    return std::atan2(b > 0 ? dy / b : dy, a > 0 ? dx / a : dx);
  };
  const double kTwoPi = 6.283185307179586;
  const double t0 = param(k.xs, k.ys), t1 = param(k.xe, k.ye);
  // The sweep in the drawing direction, brought above zero. Clockwise from 0.5 to 2.0 gives -1.5,
  // which becomes about 4.78 after a full turn is added.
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
    // The sum formulas for sine and cosine turn the point by dt, which saves two library calls per
    // step. The old c is still needed for s, hence the temporary.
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
    // The starting pixel is already in the list, so each one is added after the move. Unlike Line,
    // this includes the end point.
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

void Surface::ScaledArc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd,
                        bool clockwise, uint32_t v) {
  // The curve of the device-sized ellipse, drawn with a square pen as wide
  // as a logical pixel that stays inside the rectangle.
  const int t = std::max(1, static_cast<int>(std::lround(m_dScale)));
  const int L = ToDevice(left), T = ToDevice(top);
  // The size is reduced by the pen's extra width. At scale 2 a rectangle 10 wide has 20 device
  // pixels and t is 2, so the curve is 19 wide; its last point is 18 and the pen covers 18 and 19.
  const ArcKey key{ToDevice(right) - L - (t - 1), ToDevice(bottom) - T - (t - 1), ToDevice(xStart) - L,
                   ToDevice(yStart) - T, ToDevice(xEnd) - L, ToDevice(yEnd) - T, clockwise};
  thread_local std::map<ArcKey, std::vector<std::pair<int, int>>> cache;
  auto it = cache.find(key);
  if (it == cache.end()) {
    // Emptied before the new entry goes in, so the iterator used below stays valid. The cache
    // belongs to the thread and needs no lock.
    if (cache.size() >= 512) cache.clear();
    it = cache.emplace(key, ArcPixels(key)).first;
  }
  for (auto [dx, dy] : it->second) FillDevice(L + dx, T + dy, L + dx + t, T + dy + t, v);
}

void Surface::Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd,
                  bool clockwise, Rgb pen) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  if (m_bScaled) {
    ScaledArc(left, top, right, bottom, xStart, yStart, xEnd, yEnd, clockwise, Pixel(pen));
    return;
  }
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

// Cuts a copy to both surfaces, moving the two corners together so that pixels keep their place. A
// target at dx = -3 with w = 10 and sx = 0 becomes dx = 0, w = 7, sx = 3. Cutting at the target
// leaves sx + w no larger than before, so the limits of the source still hold afterwards.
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
  // Mapping comes before clipping, because ClipBlit compares with device sizes. From here on all
  // values are device pixels.
  if (m_bScaled) MapBlit(src, dx, dy, w, h, sx, sy);
  if (!ClipBlit(src, dx, dy, w, h, sx, sy)) return;
  uchar* bits = Bits();
  for (int y = 0; y < h; ++y) {
    const uint32_t* s = src.Row(sy + y) + sx;
    std::copy(s, s + w, Row(bits, dy + y) + dx);
  }
}

void Surface::AndFrom(const Surface& src, int dx, int dy, int w, int h, int sx, int sy) {
  if (&src == this) return;
  if (m_bScaled) MapBlit(src, dx, dy, w, h, sx, sy);
  if (!ClipBlit(src, dx, dy, w, h, sx, sy)) return;
  uchar* bits = Bits();
  for (int y = 0; y < h; ++y) {
    const uint32_t* s = src.Row(sy + y) + sx;
    uint32_t* d = Row(bits, dy + y) + dx;
    // The opaque bits are forced on in the source, so the AND can clear colour bits only.
    for (int x = 0; x < w; ++x) d[x] &= (s[x] | kOpaque);
  }
}

void Surface::MapBlit(const Surface& src, int& dx, int& dy, int& w, int& h, int& sx, int& sy) const {
  dx = ToDevice(dx);
  dy = ToDevice(dy);
  const int x0 = src.ToDevice(sx), y0 = src.ToDevice(sy);
  // The size comes from the source's scale and from both converted ends: sx = 4 with w = 4 at
  // scale 1.25 runs from 5 to 10, so w is 5. Pixels are copied one to one and not resized. The
  // 64-bit sum cannot overflow.
  w = src.ToDevice(int64_t{sx} + w) - x0;
  h = src.ToDevice(int64_t{sy} + h) - y0;
  sx = x0;
  sy = y0;
}

// dx and dy are device pixels; rowFrom and rowTo select rows of the glyph, with rowTo excluded.
void Surface::BlendInk(const InkGlyph& ink, int dx, int dy, int rowFrom, int rowTo) {
  uchar* bits = Bits();
  const uint32_t solid = kOpaque | ink.m_nColor;
  const int w = Width(), top = m_nTop, h = m_nBottom;
  for (const InkGlyph::Span& span : ink.m_spans) {
    if (span.y < rowFrom || span.y >= rowTo) continue;
    const int py = dy + span.y;
    if (py < top || py >= h) continue;
    int x0 = dx + span.x, x1 = x0 + span.n;
    const uint8_t* cov = ink.m_coverage.data() + span.first;
    if (x0 < 0) {
      // x0 is negative here, so subtracting it moves forward past the coverage of the hidden
      // pixels: at x0 = -3 the first three values are skipped.
      cov -= x0;
      x0 = 0;
    }
    x1 = std::min(x1, w);
    uint32_t* row = Row(bits, py);
    for (int px = x0; px < x1; ++px, ++cov) row[px] = *cov == 255 ? solid : BlendPixel(row[px], solid, *cov);
  }
}

void Surface::AndCombine(const AndGlyph& glyph, int x, int y) {
  if (m_bScaled) {
    // The limit 1 << 30 stands for all rows. At a scale the ink is blended in its one colour
    // instead of being combined by AND.
    BlendInk(glyph.m_ink, ToDevice(x), ToDevice(y), 0, 1 << 30);
    return;
  }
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
  if (m_bScaled) MapBlit(src, dx, dy, w, h, sx, sy);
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

// Draws the cell's rows from sy on, h of them or all the rest when h is negative, with row sy
// landing at dy. A cell number out of range draws nothing.
void Surface::DrawStripCell(const MaskedStrip& strip, int nCell, int dx, int dy, int sy, int h) {
  if (nCell < 0 || nCell >= strip.CellCount()) return;
  if (m_bScaled) {
    if (static_cast<size_t>(nCell) >= strip.m_ink.size()) return;
    // The chosen rows are converted with the strip's own scale. With sy = 10 and h = 10 at 1.5 the
    // glyph rows are 15 to 29, and taking `from` off the target row puts row 15 at dy.
    const int from = static_cast<int>(std::lround(sy * strip.m_dScale));
    const int to = h < 0 ? 1 << 30 : static_cast<int>(std::lround((sy + h) * strip.m_dScale));
    BlendInk(strip.m_ink[static_cast<size_t>(nCell)], ToDevice(dx), ToDevice(dy) - from, from, to);
    return;
  }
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
  // At a scale the font's masks are device pixels: only the cell's corner
  // moves.
  const int height = font.DeviceHeight();
  if (m_bScaled) {
    x = ToDevice(x);
    y = ToDevice(y);
  }
  // Every pixel the text (and its cell) can change lies on the rows of the
  // cell (a mask is at least one row high).
  if (!(y < m_nBottom && y + std::max(1, height) > m_nTop)) return;
  // Reached only when the text's cell meets the rows of this band, so a band the text does not
  // touch neither renders nor looks up a mask.
  const SurfaceFont::Mask& mask = font.GetMask(utf8);
  // The background covers the advance, not the overhang of a glyph, and is filled before the text
  // so that it does not cover it.
  if (opaque) {
    if (m_bScaled)
      FillDevice(x, y, x + mask.advance, y + height, Pixel(background));
    else
      FillRect(x, y, x + mask.advance, y + font.Height(), background);
  }
  if (mask.spans.empty()) return;
  if (x + mask.right <= 0 || y + mask.bottom <= m_nTop || x + mask.left >= Width() || y + mask.top >= m_nBottom)
    return;
  uchar* bits = Bits();
  const uint32_t solid = Pixel(color);
  // Looked up once per call; the loop below then needs the full blend only where the target is not
  // white.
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
