/*
 * Builds each page as SVG text in one string: BeginPage starts it with the header and a white
 * background, the drawing calls append one element each, and EndPage closes it and hands it to the
 * sink with its index. Elements paint in call order, so a later one covers an earlier one. When
 * the sink returns false a flag stays set and BeginPage refuses every further page; the drawing
 * calls don't check that flag, so the caller has to heed BeginPage's result.
 */
#include "render/SvgPagePainter.h"

#include <cstdio>

namespace partiva::print {
namespace {

// Shortest form with at most two decimals: 12.50 gives "12.5" and 100.00 gives "100", since the
// point stops the stripping of zeros. A tiny negative such as -0.001 prints as "-0.00", shrinks to
// "-0" and is returned as "0".
std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

std::string Hex(Color c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

// The cast to unsigned char in the default case keeps the bytes of UTF-8 sequences, which would be
// negative where char is signed and be dropped. Line breaks are dropped too.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Control characters are not allowed in XML.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
    }
  }
  return out;
}

}  // namespace

bool SvgPagePainter::BeginPage(double w, double h) {
  if (m_failed) return false;
  m_page = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(w) +
           "pt\" height=\"" + Num(h) + "pt\" viewBox=\"0 0 " + Num(w) + " " + Num(h) + "\">\n<rect width=\"" + Num(w) +
           "\" height=\"" + Num(h) + "\" fill=\"#ffffff\"/>\n";
  return true;
}

void SvgPagePainter::EndPage() {
  m_page += "</svg>\n";
  // The index counts from 0 and advances even for a page the sink refuses.
  if (!m_sink(m_index++, m_page)) m_failed = true;
  m_page.clear();
  m_page.shrink_to_fit();
}

// All contours go into one path, so SVG's default nonzero rule leaves a hole where an inner
// contour runs opposite to the outer one; separate paths would fill it.
void SvgPagePainter::Fill(const Outline& outline, Color color) {
  if (outline.Empty()) return;
  m_page += "<path fill=\"" + Hex(color) + "\" d=\"";
  for (const auto& c : outline.contours) {
    for (size_t i = 0; i < c.size(); ++i) m_page += (i == 0 ? "M" : "L") + Num(c[i].x) + " " + Num(c[i].y);
    m_page += "Z";
  }
  m_page += "\"/>\n";
}

void SvgPagePainter::Line(Point a, Point b, double width, Color color) {
  m_page += "<line x1=\"" + Num(a.x) + "\" y1=\"" + Num(a.y) + "\" x2=\"" + Num(b.x) + "\" y2=\"" + Num(b.y) +
            "\" stroke=\"" + Hex(color) + "\" stroke-width=\"" + Num(width) + "\"/>\n";
}

void SvgPagePainter::Rect(double x, double y, double w, double h, Color color) {
  m_page += "<rect x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" width=\"" + Num(w) + "\" height=\"" + Num(h) +
            "\" fill=\"" + Hex(color) + "\"/>\n";
}

void SvgPagePainter::Text(Point at, const std::string& utf8, const TextStyle& style, Color color) {
  const char* anchor = style.align == TextAlign::kCenter ? "middle" : style.align == TextAlign::kRight ? "end" : "start";
  m_page += "<text x=\"" + Num(at.x) + "\" y=\"" + Num(at.y) + "\" font-size=\"" + Num(style.size) +
            "\" font-family=\"" + (style.serif ? "IPAPMincho, 'Noto Serif CJK JP', serif" : "IPAPGothic, 'Noto Sans CJK JP', sans-serif") +
            "\" text-anchor=\"" + anchor + "\" fill=\"" + Hex(color) + "\"" + (style.bold ? " font-weight=\"bold\"" : "") +
            (style.italic ? " font-style=\"italic\"" : "") + ">" + Escape(utf8) + "</text>\n";
}

}  // namespace partiva::print
