#pragma once
// The printed pages on any Qt paint device: a PDF writer, a printer, or an
// image. Page coordinates (points) are scaled to the device's resolution;
// glyphs are filled outlines and texts are the fonts' own outlines, so the
// output is sharp at every size.
#include <QPagedPaintDevice>
#include <QPainter>

#include <functional>
#include <string>

#include "render/PageLayout.h"
#include "render/PagePainter.h"

namespace partiva::print {

class QtPagePainter : public PagePainter {
 public:
  // Draws on `device`; for a paged device every page after the first
  // starts with newPage(). `pointsToDevice` is device units per point (0:
  // from the device's resolution).
  explicit QtPagePainter(QPaintDevice* device, double pointsToDevice = 0);
  ~QtPagePainter() override;

  // Whether the painter could start on the device.
  bool IsActive() const { return m_painter.isActive(); }
  // Gives up: the next BeginPage refuses.
  void Stop() { m_stopped = true; }
  void Finish();

  bool BeginPage(double widthPt, double heightPt) override;
  void EndPage() override;
  void Fill(const Outline& outline, Color color) override;
  void Line(Point a, Point b, double width, Color color) override;
  void Rect(double x, double y, double w, double h, Color color) override;
  void Text(Point at, const std::string& utf8, const TextStyle& style, Color color) override;

 private:
  QPaintDevice* m_device;
  QPainter m_painter;
  double m_scale = 1;
  int m_pages = 0;
  bool m_stopped = false;
};

// The page layout's page size as a Qt page layout (portrait or landscape).
QPageLayout ToQPageLayout(const PageOptions& options);

// Writes the score as a PDF file at `path`: into a temporary file beside
// it, renamed over `path` at the end. `progress(pagesDone, pageCount)`
// may stop it by returning false; then no file is left (nor the temporary
// one). Returns false with `error` set when stopped or when writing failed.
bool WriteScorePdf(const COrviDTMDoc& doc, const PageOptions& options, const std::string& path,
                   const std::function<bool(int, int)>& progress, std::string& error, int* pageCount = nullptr);

}  // namespace partiva::print
