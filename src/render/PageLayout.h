#pragma once
// The printed score: the fingers of one member, or of every member that has
// content, as staves (each finger with content one staff, a member's staves
// braced), wrapped into systems that fit the page width and stacked into
// pages. Positions are in points on the page, from the staff space chosen
// by the staff size; the drawing goes through a PagePainter.
//
// Paginate() walks the score once and keeps only where each system starts
// and how tall it is; DrawPage() lays out one page's systems again from the
// score and draws them, so a long score is written page by page without the
// pages' drawings being held.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/PagePainter.h"

class COrviDTMDoc;
class COrviFinger;
class CMusicDataObject;

namespace partiva::print {

enum class PaperSize { kA4, kLetter, kB4, kA3 };

// Width and height in millimetres (portrait; swapped for landscape). B4 is
// the Japanese size, 257 x 364 mm.
void PaperSizeMm(PaperSize size, bool landscape, double& widthMm, double& heightMm);
// "A4", "Letter", "B4", "A3" (case-insensitive); false for anything else.
bool ParsePaperSize(const std::string& text, PaperSize& size);

struct PageOptions {
  PaperSize paper = PaperSize::kA4;
  bool landscape = false;
  double marginMm = 14;
  double staffHeightMm = 7.0;  // top to bottom line; the staff space is a quarter of it
  int member = -1;             // 0..15: that member alone; -1: every member with content
  bool showLabels = true;      // the attribute labels above the staves
  // A page of another size (a printer's paper), in points; 0: the paper's.
  double pageWidthPt = 0, pageHeightPt = 0;
};

constexpr double kPointsPerMm = 72.0 / 25.4;

// A staff of the printed score: finger `finger` of member `member`.
struct StaffRef {
  int member = 0;
  int finger = 0;
};

class PageLayout {
 public:
  PageLayout(const COrviDTMDoc& doc, const PageOptions& options);

  // Breaks the score into systems and pages. `progress` is told the share
  // done (0..1) now and then and stops the work by returning false; then
  // the result is false and there are no pages.
  bool Paginate(const std::function<bool(double)>& progress = {});

  int PageCount() const { return static_cast<int>(m_pages.size()); }
  double PageWidth() const { return m_pageWidth; }
  double PageHeight() const { return m_pageHeight; }
  double StaffSpace() const { return m_space; }
  const std::vector<StaffRef>& Staves() const { return m_staves; }
  int MeasureCount() const { return m_measureCount; }

  // Draws page `page` (0-based) between BeginPage and EndPage; false when
  // the painter refused the page.
  bool DrawPage(int page, PagePainter& painter) const;

  // Draws every page in turn; `progress` (pages done, page count) stops it
  // by returning false. False when stopped or refused.
  bool DrawAll(PagePainter& painter, const std::function<bool(int, int)>& progress = {}) const;
  // The same for pages first..last (0-based, within the pages there are).
  bool DrawPages(int first, int last, PagePainter& painter, const std::function<bool(int, int)>& progress = {}) const;

  // Where things landed, for checks: one record per system.
  struct SystemInfo {
    int page = 0;            // the page it begins on
    int firstMeasure = 0;    // number - 1 of the measure the system starts in
    double firstTime = 0;    // where in that measure it starts (whole notes)
    double left = 0, right = 0;     // x of the staves' ends
    std::vector<double> staffTops;  // y of each staff's top line on its page
    std::vector<int> staffPages;    // the page each staff is on
  };
  const std::vector<SystemInfo>& Systems() const { return m_systems; }

  // A placed symbol of the drawing, kept when recording is on (tests look
  // for overlaps that would hide a note).
  struct Placed {
    enum Kind { kHead, kAccidental, kDot, kRest, kLabel, kTie, kBeam } kind;
    int system, staff;
    double x0, y0, x1, y1;
  };
  void SetRecord(std::vector<Placed>* pRecord) { m_pRecord = pRecord; }

  // Internal pieces of the layout, public for the implementation's helpers.
  struct Column;
  struct Slice {
    int measure = 0;
    double t0 = 0, t1 = 0;  // time range inside the measure
    bool endsMeasure = true;
    double width = 0;
  };

 private:
  struct SystemPlan {
    std::vector<Slice> slices;
    // Per staff, in staff spaces: how far notes reach above the top line and
    // below the bottom line, and how many label rows stand above the notes.
    std::vector<double> above, below;
    std::vector<int> labelRows;
  };
  // A system, or the staves s0..s1-1 of one too tall for a page, at `top`.
  struct Band {
    int system = 0;
    int s0 = 0, s1 = 0;
    double top = 0;
  };

  void CollectStaves();
  void IndexMeasures();
  std::vector<Column> MeasureColumns(int measure) const;
  double MeasureWidth(const std::vector<Column>& columns) const;
  double BeatLength() const;
  void StaffReach(int measure, double t0, double t1, std::vector<double>& above, std::vector<double>& below,
                  std::vector<int>& labelRows) const;
  double SystemHeaderWidth(int systemIndex) const;
  double Above(const SystemPlan& plan, size_t s) const;
  double StaffGap(const SystemPlan& plan, size_t s) const;
  double StaffHeight(const SystemPlan& plan, size_t s) const;  // its reach, lines and the gap after it
  void SystemEdges(int system, double& left, double& right, double& start, double& factor) const;
  void DrawSystem(PagePainter& p, const Band& band) const;
  void DrawHeader(PagePainter& p) const;

  const COrviDTMDoc& m_doc;
  PageOptions m_options;
  double m_pageWidth = 0, m_pageHeight = 0, m_margin = 0, m_space = 0;
  double m_headerHeight = 0;
  std::vector<StaffRef> m_staves;
  // For each staff, the list index of the first object of each measure,
  // with one more entry at the end (the list's size).
  std::vector<std::vector<uint32_t>> m_measureStarts;
  int m_measureCount = 0;
  uint32_t m_beats = 4, m_beatUnit = 3;
  std::vector<SystemPlan> m_plans;
  std::vector<SystemInfo> m_systems;
  std::vector<std::vector<Band>> m_pages;
  mutable std::vector<Placed>* m_pRecord = nullptr;
};

}  // namespace partiva::print
