#pragma once
// What the printed pages are drawn through: filled outlines, straight lines,
// rectangles and text, in points (1/72 inch) from the page's top-left corner,
// y growing downward. The page layout knows nothing of the device; a PDF or
// printer backend (QPainter), an SVG writer or a recording test implements
// this. Outlines are polygons fine enough to stay smooth at any enlargement.
// Nothing here is particular to paper: a picture of the score drawn at any
// scale (a screen at a zoom) can go through the same calls, so that every
// picture of the score shares one drawing path and one set of symbols.
#include <cstdint>
#include <string>
#include <vector>

namespace partiva::print {

struct Point {
  double x = 0;
  double y = 0;
};

struct Color {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color kInk{0, 0, 0};

// A filled shape: one or more closed contours. Contours that run the other
// way round make holes (non-zero winding).
struct Outline {
  std::vector<std::vector<Point>> contours;
  bool Empty() const { return contours.empty(); }
};

enum class TextAlign { kLeft, kCenter, kRight };

struct TextStyle {
  double size = 10;  // em height in points
  bool bold = false;
  bool italic = false;
  bool serif = true;  // a book face; false: a sans face
  TextAlign align = TextAlign::kLeft;
};

class PagePainter {
 public:
  virtual ~PagePainter() = default;
  // Starts a page of the given size in points; false stops the whole run
  // (the backend failed or the user cancelled).
  virtual bool BeginPage(double widthPt, double heightPt) = 0;
  virtual void EndPage() = 0;
  virtual void Fill(const Outline& outline, Color color) = 0;
  // A straight line with square ends cut at its end points.
  virtual void Line(Point a, Point b, double width, Color color) = 0;
  virtual void Rect(double x, double y, double w, double h, Color color) = 0;
  // Text on the baseline at `at`, placed by the style's alignment.
  virtual void Text(Point at, const std::string& utf8, const TextStyle& style, Color color) = 0;
};

}  // namespace partiva::print
