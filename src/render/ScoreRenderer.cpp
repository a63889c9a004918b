#include "render/ScoreRenderer.h"

#include <QFont>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <optional>
#include <thread>

#include "model/InstrumentNames.h"
#include "model/OrviDTMDoc.h"
#include "platform/TextEncoding.h"
#include "platform/Workers.h"
#include "ClefPaths.h"
#include "render/ScoreGlyphs.h"
#include "render/ScoreLayout.h"

using partiva::Rgb;

namespace {

constexpr Rgb kBlack = partiva::colors::kBlack;
constexpr Rgb kWhite = partiva::colors::kWhite;
constexpr Rgb kGreyPen{128, 128, 128};
constexpr Rgb kNavyPen{0, 0, 128};
constexpr Rgb kDarkRedPen{128, 0, 0};
constexpr Rgb kLongMeasureBrush{0, 51, 51};
constexpr Rgb kShortMeasureBrush{51, 0, 51};

// An object starting this far right of the picture's right edge leaves no
// pixel on it: the widest thing drawn left of an object is the chord marker
// at X - 13.
constexpr int kInvisibleMargin = 16;

std::string Format(const char* fmt, long value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, value);
  return buf;
}

// A number in decimal, as Format("%ld") would write it.
std::string Decimal(long value) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// Value slots hold unsigned 32-bit words; the labels show them signed.
long Signed(uint32_t v) { return static_cast<int32_t>(v); }

QFont MakeFont(int nPixelSize) {
  QFont font;
  font.setFamilies(partiva::ScoreFontFamilies());
  font.setPixelSize(nPixelSize);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

// The surface's own font: a cell 16 pixels high, as the time signature (two
// numbers on the staff's two halves) and the finger labels are laid out for.
constexpr int kDefaultFontPixels = 15;
// Attribute labels: 10 points on a 96-dpi screen.
constexpr int kLabelFontPixels = 13;

// Bands: at most, and when the renderer chooses; threads at most. Measured
// on a virtual machine of 15 cores, the stress redraw (every measure tinted,
// a label on every third object) took 190-250 us in two bands on two threads
// against 300-350 us whole; with a third thread it was at best 170 us but
// often far slower on average, the host holding up one of the threads.
constexpr unsigned kMaxBands = 16;
constexpr unsigned kAutoBands = 2;
constexpr unsigned kMaxThreads = 2;

// First row of band `b` of `n` on a surface `height` rows high.
int BandTop(unsigned b, unsigned n, int height) {
  return static_cast<int>(static_cast<int64_t>(height) * b / n);
}

const char* const kStaccatoMarks[9] = {"/...", "/..", "/.", "/", "//.", "//", "///.", "///", "////"};

}  // namespace

struct CScoreRenderer::Resources {
  partiva::AndGlyph treble, bass, marker, arpeggio, sharp, flat, natural, doubleSharp, doubleFlat;
  partiva::MaskedStrip notesUp, notesDown, rests;
  std::shared_ptr<partiva::SurfaceFont> label, text;
};

CScoreRenderer::CScoreRenderer() = default;

CScoreRenderer::~CScoreRenderer() = default;

void CScoreRenderer::UseResources(double dScale) {
  std::shared_ptr<Resources> found;
  for (const auto& [scale, set] : m_resources)
    if (scale == dScale) found = set;
  if (!found) {
    found = std::make_shared<Resources>();
    Resources& r = *found;
    auto glyph = [dScale](int id) { return partiva::AndGlyph(*LoadGlyphSurface(id), dScale); };
    auto strip = [dScale](int id) {
      return partiva::MaskedStrip(*LoadGlyphSurface(id), glyph::kCellWidth, dScale);
    };
    // The clefs are drawn from their own paths, the other glyphs' ink traced.
    auto clef = [dScale](int id, int w, int h, void (*paint)(QPainter&)) {
      if (dScale == 1) return partiva::AndGlyph(*LoadGlyphSurface(id));
      return partiva::AndGlyph(*LoadGlyphSurface(id), dScale,
                               partiva::InkGlyph(w, h, dScale, partiva::colors::kBlack, paint));
    };
    r.treble = clef(glyph::kTrebleClef, 22, 57, glyph_paths::PaintTrebleClef);
    r.bass = clef(glyph::kBassClef, 21, 33, glyph_paths::PaintBassClef);
    r.marker = glyph(glyph::kChordMarker);
    r.arpeggio = glyph(glyph::kArpeggio);
    r.sharp = glyph(glyph::kSharp);
    r.flat = glyph(glyph::kFlat);
    r.natural = glyph(glyph::kNatural);
    r.doubleSharp = glyph(glyph::kDoubleSharp);
    r.doubleFlat = glyph(glyph::kDoubleFlat);
    // Note heads drawn as ellipses, the rest of the strips traced.
    auto notes = [dScale](int id) {
      const auto image = LoadGlyphSurface(id);
      if (dScale == 1) return partiva::MaskedStrip(*image, glyph::kCellWidth);
      return partiva::MaskedStrip(*image, glyph::kCellWidth, dScale, NoteCellsAtScale(*image, id, dScale));
    };
    r.notesUp = notes(glyph::kNotesUp);
    r.notesDown = notes(glyph::kNotesDown);
    r.rests = strip(glyph::kRests);
    r.label = std::make_shared<partiva::SurfaceFont>(MakeFont(kLabelFontPixels), dScale);
    r.text = std::make_shared<partiva::SurfaceFont>(MakeFont(kDefaultFontPixels), dScale);
    // A few scales are kept: those a window goes back and forth between.
    if (m_resources.size() >= 6) m_resources.erase(m_resources.begin());
    m_resources.emplace_back(dScale, found);
  }
  const Resources& r = *found;
  m_Treble = r.treble;
  m_Bass = r.bass;
  m_Marker = r.marker;
  m_Arpeggio = r.arpeggio;
  m_Sharp = r.sharp;
  m_Flat = r.flat;
  m_Natural = r.natural;
  m_DoubleSharp = r.doubleSharp;
  m_DoubleFlat = r.doubleFlat;
  m_NotesUp = r.notesUp;
  m_NotesDown = r.notesDown;
  m_Rests = r.rests;
  m_pLabelFont = r.label;
  m_pDefaultFont = r.text;
  m_dScale = dScale;
}

void CScoreRenderer::SetTarget(partiva::Surface* pTarget) {
  m_pTarget = pTarget;
  const double scale = pTarget ? pTarget->Scale() : 1.0;
  if (scale != m_dScale || !m_pDefaultFont) UseResources(scale);
  if (pTarget && ChooseBands() > 1) partiva::KeepWorkers(kMaxThreads);
}

void CScoreRenderer::PrepareScale(double dScale, int nLogicalWidth) {
  if (!m_pTarget || dScale <= 0) return;
  for (const auto& entry : m_resources)
    if (entry.first == dScale) return;
  partiva::Surface* target = m_pTarget;
  const unsigned redraws = m_nRedrawCount, bands = m_nLastBandCount, threads = m_nLastThreadCount;
  {
    // The picture drawn once at that scale leaves its text masks made.
    partiva::Surface scratch(nLogicalWidth, layout::kSurfaceHeight, dScale, kWhite);
    SetTarget(&scratch);
    Redraw();
  }
  SetTarget(target);
  m_nRedrawCount = redraws;
  m_nLastBandCount = bands;
  m_nLastThreadCount = threads;
}

void CScoreRenderer::Create(partiva::Surface* pTarget, COrviDTMDoc* pDocument, const CScoreCursorState* pView) {
  UseResources(pTarget ? pTarget->Scale() : 1.0);
  m_pTarget = pTarget;
  m_pDocument = pDocument;
  m_pView = pView;
  m_nHorzPos = 0;
  // The threads are started now: a redraw never waits for them.
  if (pTarget && ChooseBands() > 1) partiva::KeepWorkers(kMaxThreads);
}

void CScoreRenderer::SetBands(unsigned nBands) {
  m_nBands = nBands;
  if (m_pTarget && ChooseBands() > 1) partiva::KeepWorkers(kMaxThreads);
}

void CScoreRenderer::SetMember(COrviMember* pMember, int nMember) {
  m_pMember = pMember;
  m_nMemberIndex = nMember;
}

int CScoreRenderer::GetLabelTextHeight() const { return m_pLabelFont ? m_pLabelFont->Height() : 0; }

bool CScoreRenderer::MeasureCheckOn() const { return m_pOptions ? m_pOptions->nAutoMeasureCheck == 1 : true; }
bool CScoreRenderer::MeasureNumbersOn() const { return m_pOptions ? m_pOptions->nMeasureNumber != 0 : true; }

unsigned CScoreRenderer::ChooseBands() const {
  if (m_nBands != 0) return std::min(m_nBands, kMaxBands);
  // A band must have enough rows to pay for the walk over the score that
  // every band makes.
  if (std::thread::hardware_concurrency() < 2 || m_pTarget->Height() < 600) return 1;
  return kAutoBands;
}

void CScoreRenderer::Redraw() {
  if (!m_pTarget) return;
  m_nPictureWidth = std::max(1, m_pTarget->LogicalWidth());
  if (m_nLastLongLineRow.size() != static_cast<size_t>(m_nPictureWidth))
    m_nLastLongLineRow.assign(static_cast<size_t>(m_nPictureWidth), -1);
  PrepareScore();
  RowStart starts[layout::kRowCount];
  const bool bRows = m_pDocument && m_pMember;
  const unsigned n = ChooseBands();
  m_nLastBandCount = 1;
  if (n > 1) {
    // Made here, before any thread draws: making a band detaches the picture.
    std::optional<partiva::Surface> bands[kMaxBands];
    const int height = m_pTarget->Height();
    for (unsigned b = 0; b < n; ++b) bands[b].emplace(m_pTarget->Band(BandTop(b, n, height), BandTop(b + 1, n, height)));
    const partiva::SurfaceFont::SharedUse labels(*m_pLabelFont), text(*m_pDefaultFont);
    // Whichever threads come find the rows' starts, and when the calling
    // thread has found the long lines from them, take the next band until
    // all are painted. A thread waits only for threads that are running.
    std::atomic<int> nextRow{0}, rowsFound{0};
    std::atomic<bool> bRowsReady{!bRows};
    std::atomic<unsigned> next{0};
    std::atomic<unsigned> threads{0};
    const auto paint = [&](unsigned w) {
      if (bRows) {
        for (int r; (r = nextRow.fetch_add(1, std::memory_order_relaxed)) < layout::kRowCount;) {
          starts[r] = SkipToView(m_pMember->GetFinger(r));
          rowsFound.fetch_add(1, std::memory_order_release);
        }
        if (w == 0) {
          while (rowsFound.load(std::memory_order_acquire) < layout::kRowCount) partiva::CpuRelax();
          if (m_bSkipOverdrawnLines) FindLastLongLines(starts);
          bRowsReady.store(true, std::memory_order_release);
        } else {
          while (!bRowsReady.load(std::memory_order_acquire)) partiva::CpuRelax();
        }
      }
      bool bPainted = false;
      for (unsigned b; (b = next.fetch_add(1, std::memory_order_relaxed)) < n; bPainted = true)
        PaintScore(*bands[b], starts);
      if (bPainted) threads.fetch_add(1, std::memory_order_relaxed);
    };
    if (partiva::TryRunSharedWorkers(std::min(n, kMaxThreads), paint)) {
      m_nLastBandCount = n;
      m_nLastThreadCount = threads.load(std::memory_order_relaxed);
    }
  }
  if (m_nLastBandCount == 1) {
    // Also when the kept threads serve another job.
    if (bRows) PrepareRows(starts);
    PaintScore(*m_pTarget, starts);
    m_nLastThreadCount = 1;
  }
  ++m_nRedrawCount;
}

void CScoreRenderer::DrawPrintPage() {
  if (!m_pTarget) return;
  m_pTarget->FillRect(0, 0, m_pTarget->LogicalWidth(), layout::kSurfaceHeight, kWhite);
  m_pTarget->TextOut(30, 10, "Partiva Version 2.0", *m_pDefaultFont, kBlack);
  m_pTarget->TextOut(30, 50, "Partiva の印刷機能は開発が停止されました", *m_pDefaultFont, kBlack);
}

// ------------------------------------------------------------------ score

void CScoreRenderer::PrepareScore() {
  if (!m_pDocument) return;
  const CAttributeList& docAttrs = m_pDocument->m_AttrList;
  m_nBeats = 0;
  m_nBeatUnit = 0;
  docAttrs.GetDword(attr::doc::kTimeSignature, 1, m_nBeats);
  docAttrs.GetDword(attr::doc::kTimeSignature, 2, m_nBeatUnit);
  static constexpr int kUnitWidth[8] = {0, 320, 160, 80, 40, 20, 10, 5};
  // A beat unit outside whole..64th has no width to check against: such a
  // score is drawn without the measure tint.
  m_nExpectedMeasure =
      m_nBeatUnit >= 1 && m_nBeatUnit <= 7 ? static_cast<int64_t>(m_nBeats) * kUnitWidth[m_nBeatUnit] : -1;
  m_bCheckMeasures = MeasureCheckOn() && m_nExpectedMeasure >= 0;
  m_bNumberMeasures = MeasureNumbersOn();
  if (m_pMember && !m_pTarget->IsScaled()) PrepareLabelBoxes();
}

void CScoreRenderer::PrepareRows(RowStart* starts) {
  for (int r = 0; r < layout::kRowCount; ++r) starts[r] = SkipToView(m_pMember->GetFinger(r));
  if (m_bSkipOverdrawnLines) FindLastLongLines(starts);
}

void CScoreRenderer::PaintScore(partiva::Surface& s, const RowStart* starts) const {
  s.FillRect(0, 0, m_nPictureWidth, layout::kSurfaceHeight, kWhite);
  if (!m_pDocument) return;
  // Header: title, then the tempo mark (the lower 20 rows of a quarter note).
  const partiva::SurfaceFont& font = *m_pDefaultFont;
  if (s.RowsVisible(0, 60 + std::max(20, font.Height()))) {
    uint32_t tempo = 0;
    m_pDocument->m_AttrList.GetDword(attr::doc::kTempo, 1, tempo);
    s.TextOut(300, 20, partiva::SjisToUtf8(m_pDocument->GetScoreTitle()), font, kBlack);
    s.DrawStripCell(m_NotesUp, 2, 230, 60, 12, 20);
    s.TextOut(240, 60, "=", font, kBlack);
    s.TextOut(250, 60, Decimal(Signed(tempo)), font, kBlack);
  }
  if (!m_pMember) return;
  for (int r = 0; r < layout::kRowCount; ++r) DrawRow(s, r, starts[r]);
}

// Objects that start left of the view are skipped whole; the bars among
// them still count for the measure numbers.
CScoreRenderer::RowStart CScoreRenderer::SkipToView(const COrviFinger& finger) const {
  const auto& list = finger.m_ObjList;
  int x = layout::kHeadLeft;
  int count = 0;
  size_t i = 0;
  const int64_t shift = static_cast<int64_t>(layout::kScrollUnit) * m_nHorzPos;
  if (m_nHorzPos > 0) {
    // The same advances as GetObjectAdvance, without branches on the kind:
    // this walk covers everything left of the view on every redraw.
    static constexpr int kWidth[2][8] = {{0, 320, 160, 80, 40, 20, 10, 5}, {0, 480, 240, 120, 60, 30, 15, 7}};
    const int64_t limit = layout::kHeadLeft + shift;
    int64_t run = x;
    const size_t n = list.size();
    while (i < n && run < limit) {
      const CMusicDataObject* o = list[i].get();
      if (i + 8 < n) __builtin_prefetch(list[i + 8].get());
      const unsigned k = o->m_nKind, len = o->m_nLength;
      const int width = len <= 7 ? kWidth[o->m_bDot != 0][len] : 0;
      const int advance = k == kind::kBar ? layout::kBarAdvance : (k - 2u <= 2u ? width : 0);
      run += advance;
      count += k == kind::kBar;
      ++i;
    }
    // A row that ends far left of the view only needs to stay left of it.
    x = static_cast<int>(std::max<int64_t>(run - shift, -(int64_t{1} << 30)));
  } else {
    x = static_cast<int>(std::min<int64_t>(x - shift, int64_t{1} << 30));
  }
  return RowStart{i, x, count};
}

namespace {

// Whether the labels of `object` include one drawn with a line across all
// rows (the member-wide settings).
bool HasMemberWideLabel(const CMusicDataObject& object) {
  for (const CMusicAttribute* a : object.m_AttrList)
    if (a->m_nID >= 1 && a->m_nID <= 6) return true;
  return false;
}

}  // namespace

// A member-wide label draws the same line at X - 2 over all rows, whichever
// row it sits on. Every drawing operation changes a pixel from that pixel
// alone, so when a later row draws the line at the same column again, the
// earlier drawings of it are lost under it: only the last row's is needed.
// This walks the visible objects as DrawRow places them and notes, for each
// column of the surface, the last row that draws such a line there.
void CScoreRenderer::FindLastLongLines(const RowStart* starts) {
  std::fill(std::begin(m_nLastLongLineRow), std::end(m_nLastLongLineRow), int8_t{-1});
  auto mark = [this](const CMusicDataObject& object, int X, int r) {
    const int column = X - 2;
    if (column >= 0 && column < m_nPictureWidth && HasMemberWideLabel(object))
      m_nLastLongLineRow[column] = static_cast<int8_t>(r);
  };
  for (int r = 0; r < layout::kRowCount; ++r) {
    const auto& list = m_pMember->GetFinger(r).m_ObjList;
    int x = starts[r].x;
    // Positions only grow along a row, and nothing is marked left of X - 2.
    for (size_t i = starts[r].i; i < list.size() && x - 2 < m_nPictureWidth; ++i) {
      const CMusicDataObject& obj = *list[i];
      switch (obj.m_nKind) {
        case kind::kBar:
          mark(obj, x, r);
          x += layout::kBarAdvance;
          break;
        case kind::kNote:
        case kind::kRest:
          mark(obj, x, r);
          x += GetObjectWidth(&obj);
          break;
        case kind::kRenfu: {
          int n = 0;
          for (const CMusicDataObject* o = &obj; o; o = o->m_pRenfu) ++n;
          const int W = GetObjectWidth(&obj);
          int k = 0;
          for (const CMusicDataObject* note = &obj; note; note = note->m_pRenfu, ++k) mark(*note, x + k * (W / n), r);
          x += W;
          break;
        }
        default:
          break;
      }
    }
  }
}

bool CScoreRenderer::LongLineDrawnLater(int column, int r) const {
  return m_bSkipOverdrawnLines && column >= 0 && column < m_nPictureWidth &&
         m_nLastLongLineRow[static_cast<size_t>(column)] > r;
}

void CScoreRenderer::DrawRow(partiva::Surface& s, int r, const RowStart& start) const {
  const COrviFinger& finger = m_pMember->GetFinger(r);
  const auto& list = finger.m_ObjList;
  DrawStaff(s, r);

  int x = start.x;
  int previous = layout::kHeadBarLine;
  int count = start.count;
  for (size_t i = start.i; i < list.size(); ++i) {
    const CMusicDataObject& obj = *list[i];
    if (m_bSkipBeyondSurface && x >= m_nPictureWidth + kInvisibleMargin) {
      FinishRowBeyondSurface(s, r, finger, i, x, previous, count);
      return;
    }
    const int X = x;
    switch (obj.m_nKind) {
      case kind::kBar:
        DrawAttributeLabels(s, obj, r, X);
        DrawMeasureBar(s, previous, x, r, count);
        ++count;
        break;
      case kind::kNote:
        DrawNote(s, obj, r, X, static_cast<int>(i));
        x += GetObjectWidth(&obj);
        break;
      case kind::kRest:
        DrawRest(s, obj, r, X);
        x += GetObjectWidth(&obj);
        break;
      case kind::kRenfu:
        DrawRenfu(s, obj, r, X, layout::AnchorY(r, obj.m_nScale));
        x += GetObjectWidth(&obj);
        break;
      default:
        break;  // neither drawn nor advancing
    }
  }
  // Every row ends with a bar 10 pixels after its last object.
  if (x >= previous) DrawMeasureBar(s, previous, x, r, count);
}

// The rest of a row lies right of the surface. Its only visible effect is
// the length tint of the measure that runs off the surface, which reaches
// back to that measure's opening bar: walk on until the bar that closes it,
// or until the measure is known to be too long.
void CScoreRenderer::FinishRowBeyondSurface(partiva::Surface& s, int r, const COrviFinger& finger, size_t i, int x,
                                            int previous, int count) const {
  if (!m_bCheckMeasures || previous >= m_nPictureWidth) return;
  const auto& list = finger.m_ObjList;
  for (; i < list.size(); ++i) {
    const CMusicDataObject* o = list[i].get();
    if (o->m_nKind == kind::kBar) break;
    x += GetObjectAdvance(o);
    // Content only grows from here; its bar would tint it as too long, and
    // the tint's visible part is the same wherever that bar is.
    if (static_cast<int64_t>(x) + 10 - previous - 20 > m_nExpectedMeasure) break;
  }
  DrawMeasureBar(s, previous, x, r, count);
}

// Label box in the member's colour, its text with a shadow, and the box's
// own shadow line: x 29..170, y R+94..R+140.
constexpr int kBoxLeft = 29, kBoxTop = 94, kBoxWidth = 142, kBoxHeight = 47;

// The box of row `r` moved by (dx, dy).
void CScoreRenderer::DrawLabelBox(partiva::Surface& s, int r, int dx, int dy) const {
  const int R = layout::kRowPitch * r + dy;
  const MemberColor mc = GetMemberColor(m_nMemberIndex);
  s.FillRect(dx + 30, R + 95, dx + 170, R + 140, Rgb(mc.r, mc.g, mc.b));
  const std::string label = Format("フィンガー %ld", r);
  s.TextOut(dx + 41, R + 111, label, *m_pDefaultFont, kBlack);
  s.TextOut(dx + 40, R + 110, label, *m_pDefaultFont, kWhite);
  s.PolyLine({dx + 29, R + 140, dx + 170, R + 140, dx + 170, R + 94}, kBlack);
}

// Drawn on white of their own, the boxes are what the picture shows where
// nothing else draws (the header and the objects stay right of x = 200).
void CScoreRenderer::PrepareLabelBoxes() {
  if (m_nLabelBoxMember != m_nMemberIndex) {
    for (auto& box : m_pLabelBoxes) box.reset();
    m_nLabelBoxMember = m_nMemberIndex;
  }
  for (int r = 0; r < layout::kRowCount; ++r) {
    std::unique_ptr<partiva::Surface>& box = m_pLabelBoxes[r];
    if (box) continue;
    box = std::make_unique<partiva::Surface>(kBoxWidth, kBoxHeight);
    DrawLabelBox(*box, r, -kBoxLeft, -(layout::kRowPitch * r + kBoxTop));
  }
}

void CScoreRenderer::DrawStaff(partiva::Surface& s, int r) const {
  const int R = layout::kRowPitch * r;
  const partiva::SurfaceFont& font = *m_pDefaultFont;
  // At a scale the box is drawn in place: a copy would be placed by its own
  // rounding of the scaled coordinates.
  if (s.IsScaled()) {
    if (s.RowsVisible(R + kBoxTop, R + kBoxTop + kBoxHeight)) DrawLabelBox(s, r, 0, 0);
  } else {
    s.CopyFrom(*m_pLabelBoxes[r], kBoxLeft, R + kBoxTop, kBoxWidth, kBoxHeight);
  }

  // Staff and its left edge.
  for (int k = 0; k < 5; ++k) s.Line(200, R + 100 + 8 * k, m_nPictureWidth, R + 100 + 8 * k, kGreyPen);
  s.Line(200, R + 100, 200, R + 133, kGreyPen);

  // Clef.
  const COrviFinger& finger = m_pMember->GetFinger(r);
  const uint32_t clef = finger.GetAttrValue(attr::finger::kClef);
  if (clef == 0)
    s.AndCombine(m_Treble, 205, R + 90);
  else
    s.AndCombine(m_Bass, 205, R + 100);

  // Key signature; the bass clef moves it one staff space down.
  static constexpr int kSharpAt[7][2] = {{225, 94}, {231, 106}, {237, 90}, {243, 102},
                                         {249, 114}, {255, 98}, {261, 110}};
  static constexpr int kFlatAt[7][2] = {{228, 106}, {233, 94}, {238, 110}, {243, 98},
                                        {248, 114}, {253, 102}, {258, 118}};
  const uint32_t key = m_pMember->GetAttrValue(attr::member::kKey);
  const int d = clef == attr::finger::kClefBass ? 8 : 0;
  if (key >= 1 && key <= 7) {
    for (uint32_t k = 0; k < key; ++k) s.AndCombine(m_Sharp, kSharpAt[k][0], R + d + kSharpAt[k][1]);
  } else if (key >= 8 && key <= 14) {
    for (uint32_t k = 0; k < key - 7; ++k) s.AndCombine(m_Flat, kFlatAt[k][0], R + d + kFlatAt[k][1]);
  }

  // Time signature: the beats over the beat unit as a note value.
  if (s.RowsVisible(R + 100, R + 116 + font.Height())) {
    s.TextOut(275, R + 100, Decimal(Signed(m_nBeats)), font, kBlack);
    static constexpr int kNoteValue[8] = {0, 1, 2, 4, 8, 16, 32, 64};
    const long unit = m_nBeatUnit >= 1 && m_nBeatUnit <= 7 ? kNoteValue[m_nBeatUnit] : Signed(m_nBeatUnit);
    s.TextOut(275, R + 116, Decimal(unit), font, kBlack);
  }
}

void CScoreRenderer::DrawMeasureBar(partiva::Surface& s, int& previous, int& x, int r, int count) const {
  const int R = layout::kRowPitch * r;
  x += 10;
  s.Line(x, R + 100, x, R + 133, kGreyPen);
  if (m_bNumberMeasures) {
    s.Line(x, R + 133, x, R + 158, kGreyPen);
    if (s.RowsVisible(R + 138, R + 138 + m_pDefaultFont->Height()))
      s.TextOut(x + 2, R + 138, Decimal(static_cast<long>(count) + 1), *m_pDefaultFont, kBlack);
  }
  if (m_bCheckMeasures) {
    const int64_t content = static_cast<int64_t>(x) - previous - 20;
    if (content != m_nExpectedMeasure)
      s.PatternXorRect(previous, R + 100, x, R + 133,
                       content < m_nExpectedMeasure ? kShortMeasureBrush : kLongMeasureBrush);
  }
  previous = x;
  x += 10;
}

// ------------------------------------------------------------------ notes

void CScoreRenderer::DrawNote(partiva::Surface& s, const CMusicDataObject& first, int r, int X, int index) const {
  const bool stemsUp = first.m_nScale < 35;
  const int L = first.m_nLength;
  const bool isChord = first.m_pChord != nullptr;
  const partiva::MaskedStrip& strip = stemsUp ? m_NotesUp : m_NotesDown;
  int j = 0;
  for (const CMusicDataObject* note = &first; note; note = note->m_pChord, ++j) {
    const int y = layout::AnchorY(r, note->m_nScale);
    const bool last = note->m_pChord == nullptr;
    // Only one note of a chord carries the flags: the first with stems up,
    // the last with stems down; the others are drawn as plain quarters.
    int image;
    if (stemsUp)
      image = (j == 0 || L <= 3) ? L - 1 : 2;
    else
      image = (L <= 3 || last) ? L - 1 : 2;
    s.DrawStripCell(strip, image, X, stemsUp ? y - 32 : y - 7);  // an index the strip does not have draws nothing
    DrawLedgerLines(s, *note, r, X);
    if (first.m_bDot == 1) s.FillRect(X + 12, y - 6, X + 14, y - 4, kBlack);
    if (first.m_bTie == 1) DrawTie(s, first, X, y);
    DrawAccidental(s, *note, X, y);
    // A chord shows its first note's labels; drawn after the last note's
    // glyph, they end up on top of every note as a redraw per note leaves them.
    if (last) DrawAttributeLabels(s, first, r, X);
    if (isChord && m_pView && r == m_pView->m_nFinger && index == m_pView->m_nCursorIndex &&
        j == m_pView->m_nChordIndex)
      s.AndCombine(m_Marker, X - 13, y - 10);
  }

  // Arpeggio: a wavy line from the first note down to the last.
  if (isChord && first.m_AttrList.Find(attr::object::kArpeggio)) {
    const CMusicDataObject* lastNote = &first;
    while (lastNote->m_pChord) lastNote = lastNote->m_pChord;
    const int g = layout::AnchorY(r, first.m_nScale);
    const int yLast = layout::AnchorY(r, lastNote->m_nScale);
    if (yLast > g) {
      const int n = (yLast - g + 8) / 8;
      for (int m = 0; m < n; ++m) s.AndCombine(m_Arpeggio, X - 6, g + 8 * m - 6);
    }
  }
}

void CScoreRenderer::DrawRest(partiva::Surface& s, const CMusicDataObject& rest, int r, int X) const {
  const int R = layout::kRowPitch * r;
  // The strip has whole to 32nd; a 64th rest shows only its dot and labels.
  s.DrawStripCell(m_Rests, rest.m_nLength - 1, X, R + 100);
  if (rest.m_bDot == 1) {
    if (rest.m_nLength == 1)
      s.FillRect(X + 13, R + 113, X + 15, R + 115, kBlack);
    else if (rest.m_nLength == 2)
      s.FillRect(X + 14, R + 113, X + 16, R + 115, kBlack);
    else
      s.FillRect(X + 12, R + 116, X + 14, R + 118, kBlack);
  }
  DrawAttributeLabels(s, rest, r, X);
}

namespace {

// Labels of the member-wide settings (drawn with a line across all rows), of
// the finger's own settings (a short line), or neither (not shown).
enum class LabelLevel { kNone, kMember, kFinger };

LabelLevel LevelOf(const CMusicAttribute& a) {
  switch (a.m_nID) {
    case 1: case 2: case 3: case 4: case 5: case 6:
      return LabelLevel::kMember;
    case 20: case 30: case 128:
      return LabelLevel::kFinger;
    default:
      return LabelLevel::kNone;
  }
}

std::string LabelText(const CMusicAttribute& a) {
  const uint32_t v = a.m_dwValue1;
  switch (a.m_nID) {
    case 1:
      return "音色 [ " + GetInstrumentNameUtf8(v) + " ]";
    case 2:
      return Format("音量 [ %ld ]", Signed(v));
    case 3:
      return Format(Signed(v) > 0 ? "ステレオ [ +%ld ]" : "ステレオ [ %ld ]", Signed(v));
    case 4:
      return Format("残響 [ %ld ]", Signed(v));
    case 5:
      return Format("揺らぎ [ %ld ]", Signed(v));
    case 6:
      return Format("コーラス [ %ld ]", Signed(v));
    case 20:
      return Format("強弱 [ %ld ]", Signed(v));
    case 30:
      return v >= 1 && v <= 9 ? kStaccatoMarks[v - 1] : "";
    case 128:
      return partiva::SjisToUtf8(a.GetText());
    default:
      return "";
  }
}

}  // namespace

void CScoreRenderer::DrawAttributeLabels(partiva::Surface& s, const CMusicDataObject& object, int r, int X) const {
  if (object.m_AttrList.GetCount() == 0) return;
  const int R = layout::kRowPitch * r;
  const partiva::SurfaceFont& font = *m_pLabelFont;
  const int H = font.Height();
  int n = 0;
  for (const CMusicAttribute* a : object.m_AttrList) {
    // The text is only made where it can show: making it costs more than
    // finding that its rows are not drawn on.
    switch (LevelOf(*a)) {
      case LabelLevel::kMember: {
        const int y = R + 85 - (H + 2) * n;
        if (s.RowsVisible(y, y + std::max(1, H))) s.TextOut(X, y, LabelText(*a), font, kNavyPen);
        if (!LongLineDrawnLater(X - 2, r)) s.Line(X - 2, 60, X - 2, 1060, kNavyPen);
        break;
      }
      case LabelLevel::kFinger: {
        const int y = R + 83 - (H + 2) * n;
        if (s.RowsVisible(y, y + std::max(1, H))) s.TextOut(X, y, LabelText(*a), font, kDarkRedPen);
        s.Line(X - 4, R + 60, X - 4, R + 160, kDarkRedPen);
        break;
      }
      case LabelLevel::kNone:
        break;
    }
    ++n;
  }
}

void CScoreRenderer::DrawLedgerLines(partiva::Surface& s, const CMusicDataObject& note, int r, int X) const {
  const int R = layout::kRowPitch * r;
  const int step = note.m_nScale;
  if (step > 39) {
    for (int i = 0; i <= (step - 39) / 2; ++i) s.Line(X, R + 100 - 8 * i, X + 10, R + 100 - 8 * i, kGreyPen);
  } else if (step < 31) {
    for (int i = 0; i <= (31 - step) / 2; ++i) s.Line(X, R + 132 + 8 * i, X + 10, R + 132 + 8 * i, kGreyPen);
  }
}

void CScoreRenderer::DrawAccidental(partiva::Surface& s, const CMusicDataObject& note, int X, int y) const {
  switch (note.m_nSemitone) {
    case semitone::kSharp:
      s.AndCombine(m_Sharp, X - 7, y - 10);
      break;
    case semitone::kFlat:
      s.AndCombine(m_Flat, X - 6, y - 14);
      break;
    case semitone::kNatural:
      s.AndCombine(m_Natural, X - 7, y - 10);
      break;
    case semitone::kDoubleSharp:
      s.AndCombine(m_DoubleSharp, X - 9, y - 7);
      break;
    case semitone::kDoubleFlat:
      s.AndCombine(m_DoubleFlat, X - 12, y - 13);
      break;
    default:
      break;
  }
}

void CScoreRenderer::DrawTie(partiva::Surface& s, const CMusicDataObject& first, int X, int y) const {
  static constexpr int kSpan[8] = {0, 64, 32, 16, 8, 4, 2, 1};  // sixty-fourths
  int u = first.m_nLength <= 7 ? kSpan[first.m_nLength] : 0;
  if (first.m_bDot == 1) u = u * 3 / 2;
  const int end = X + 5 * u;  // the note's own width: the arc reaches the next object
  if (first.m_nScale < 35)
    s.Arc(X + 10, y - 5, end, y + 5, X + 10, y + 2, end, y + 2, false, kBlack);
  else
    s.Arc(X + 10, y - 3, end, y - 13, X + 10, y - 8, end, y - 8, true, kBlack);
}

void CScoreRenderer::DrawRenfu(partiva::Surface& s, const CMusicDataObject& group, int r, int X, int y0) const {
  int n = 0;
  for (const CMusicDataObject* o = &group; o; o = o->m_pRenfu) ++n;
  const int W = GetObjectWidth(&group);
  const int step = W / n;

  // Every note of a group is a quarter with its stem up, whatever its pitch.
  int xLast = X, yLast = y0;
  int k = 0;
  for (const CMusicDataObject* note = &group; note; note = note->m_pRenfu, ++k) {
    const int x = X + k * step;
    const int y = layout::AnchorY(r, note->m_nScale);
    s.DrawStripCell(m_NotesUp, 2, x, y - 32);
    DrawAccidental(s, *note, x, y);
    DrawLedgerLines(s, *note, r, x);
    DrawAttributeLabels(s, *note, r, x);
    xLast = x;
    yLast = y;
  }

  // Beams join the stem tops (column 7, rows 5 and 6 of the glyph).
  int beams = 0;
  switch (group.m_nLength) {
    case length::kHalf:
      beams = n == 3 ? 0 : 1;
      break;
    case length::kQuarter:
      beams = n == 3 ? 1 : 2;
      break;
    case length::kEighth:
      beams = n == 3 ? 2 : 3;
      break;
    default:
      break;
  }
  for (int b = 0; b < beams; ++b) {
    const int off = 4 * b;
    s.Line(X + 7, y0 - 26 + off, xLast + 7, yLast - 26 + off, kBlack);
    s.Line(X + 7, y0 - 27 + off, xLast + 7, yLast - 27 + off, kBlack);
  }

  // Bracket and number, the number on an opaque white ground.
  const int textX = X + (W - step) / 2;
  const int midDrop = (y0 - yLast) / 2;
  if (group.m_nLength == length::kHalf && n == 3) {
    s.PolyLine({X + 7, y0 - 30, X + 7, y0 - 36, xLast + 7, yLast - 36, xLast + 7, yLast - 30}, kBlack);
    s.TextOut(textX, y0 - midDrop - 45, "3", *m_pDefaultFont, kBlack, true, kWhite);
  } else {
    s.PolyLine({X - 1, y0 + 5, X - 1, y0 + 11, xLast + 7, yLast + 11, xLast + 7, yLast + 5}, kBlack);
    s.TextOut(textX, y0 - midDrop + 5, Decimal(n), *m_pDefaultFont, kBlack, true, kWhite);
  }
}
