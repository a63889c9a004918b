#pragma once
// A PagePainter that writes each page as an SVG document (sizes in points),
// handing every finished page to a sink; nothing of a page is kept after it.
#include <functional>
#include <string>

#include "render/PagePainter.h"

namespace partiva::print {

class SvgPagePainter : public PagePainter {
 public:
  // `sink(pageIndex, svgText)` takes each page; false stops the run.
  explicit SvgPagePainter(std::function<bool(int, const std::string&)> sink) : m_sink(std::move(sink)) {}

  bool BeginPage(double widthPt, double heightPt) override;
  void EndPage() override;
  void Fill(const Outline& outline, Color color) override;
  void Line(Point a, Point b, double width, Color color) override;
  void Rect(double x, double y, double w, double h, Color color) override;
  void Text(Point at, const std::string& utf8, const TextStyle& style, Color color) override;

  bool Failed() const { return m_failed; }

 private:
  std::function<bool(int, const std::string&)> m_sink;
  std::string m_page;
  int m_index = 0;
  bool m_failed = false;
};

}  // namespace partiva::print
