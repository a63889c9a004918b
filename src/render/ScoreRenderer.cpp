#include "render/ScoreRenderer.h"

#include <QFont>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>

#include "model/OrviDTMDoc.h"
#include "platform/TextEncoding.h"
#include "render/InstrumentNames.h"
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

// An object starting this far right of the surface leaves no pixel on it:
// the widest thing drawn left of an object is the chord marker at X - 13.
constexpr int kInvisibleFrom = layout::kSurfaceWidth + 16;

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

const char* const kStaccatoMarks[9] = {"/...", "/..", "/.", "/", "//.", "//", "///.", "///", "////"};

}  // namespace

CScoreRenderer::CScoreRenderer() = default;

CScoreRenderer::~CScoreRenderer() = default;

void CScoreRenderer::Create(partiva::Surface* pTarget, COrviDTMDoc* pDocument, const CScoreCursorState* pView) {
  m_Treble = partiva::AndGlyph(*LoadGlyphSurface(glyph::kTrebleClef));
  m_Bass = partiva::AndGlyph(*LoadGlyphSurface(glyph::kBassClef));
  m_Marker = partiva::AndGlyph(*LoadGlyphSurface(glyph::kChordMarker));
  m_Arpeggio = partiva::AndGlyph(*LoadGlyphSurface(glyph::kArpeggio));
  m_Sharp = partiva::AndGlyph(*LoadGlyphSurface(glyph::kSharp));
  m_Flat = partiva::AndGlyph(*LoadGlyphSurface(glyph::kFlat));
  m_Natural = partiva::AndGlyph(*LoadGlyphSurface(glyph::kNatural));
  m_DoubleSharp = partiva::AndGlyph(*LoadGlyphSurface(glyph::kDoubleSharp));
  m_DoubleFlat = partiva::AndGlyph(*LoadGlyphSurface(glyph::kDoubleFlat));
  m_NotesUp = partiva::MaskedStrip(*LoadGlyphSurface(glyph::kNotesUp), glyph::kCellWidth);
  m_NotesDown = partiva::MaskedStrip(*LoadGlyphSurface(glyph::kNotesDown), glyph::kCellWidth);
  m_Rests = partiva::MaskedStrip(*LoadGlyphSurface(glyph::kRests), glyph::kCellWidth);
  m_pLabelFont = std::make_unique<partiva::SurfaceFont>(MakeFont(kLabelFontPixels));
  m_pDefaultFont = std::make_unique<partiva::SurfaceFont>(MakeFont(kDefaultFontPixels));
  m_pTarget = pTarget;
  m_pDocument = pDocument;
  m_pView = pView;
  m_nHorzPos = 0;
}

void CScoreRenderer::SetMember(COrviMember* pMember, int nMember) {
  m_pMember = pMember;
  m_nMemberIndex = nMember;
}

int CScoreRenderer::GetLabelTextHeight() const { return m_pLabelFont ? m_pLabelFont->Height() : 0; }

bool CScoreRenderer::MeasureCheckOn() const { return m_pOptions ? m_pOptions->nAutoMeasureCheck == 1 : true; }
bool CScoreRenderer::MeasureNumbersOn() const { return m_pOptions ? m_pOptions->nMeasureNumber != 0 : true; }

void CScoreRenderer::Redraw() {
  if (!m_pTarget) return;
  m_pTarget->FillRect(0, 0, layout::kSurfaceWidth, layout::kSurfaceHeight, kWhite);
  DrawScore();
  ++m_nRedrawCount;
}

void CScoreRenderer::DrawPrintPage() {
  if (!m_pTarget) return;
  m_pTarget->FillRect(0, 0, layout::kSurfaceWidth, layout::kSurfaceHeight, kWhite);
  m_pTarget->TextOut(30, 10, "Partiva Version 2.0", *m_pDefaultFont, kBlack);
  m_pTarget->TextOut(30, 50, "Partiva の印刷機能は開発が停止されました", *m_pDefaultFont, kBlack);
}

void CScoreRenderer::CombineGlyph(const partiva::AndGlyph& glyph, int x, int y) { m_pTarget->AndCombine(glyph, x, y); }

void CScoreRenderer::DrawStripImage(const partiva::MaskedStrip& strip, int nImage, int x, int y) {
  m_pTarget->DrawStripCell(strip, nImage, x, y);  // an index the strip does not have draws nothing
}

// ------------------------------------------------------------------ score

void CScoreRenderer::DrawScore() {
  if (!m_pDocument) return;
  const CAttributeList& docAttrs = m_pDocument->m_AttrList;
  uint32_t tempo = 0;
  docAttrs.GetDword(attr::doc::kTempo, 1, tempo);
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

  // Header: title, then the tempo mark (the lower 20 rows of a quarter note).
  const partiva::SurfaceFont& font = *m_pDefaultFont;
  m_pTarget->TextOut(300, 20, partiva::SjisToUtf8(m_pDocument->GetScoreTitle()), font, kBlack);
  m_pTarget->DrawStripCell(m_NotesUp, 2, 230, 60, 12, 20);
  m_pTarget->TextOut(240, 60, "=", font, kBlack);
  m_pTarget->TextOut(250, 60, Decimal(Signed(tempo)), font, kBlack);

  if (!m_pMember) return;
  RowStart starts[layout::kRowCount];
  for (int r = 0; r < layout::kRowCount; ++r) starts[r] = SkipToView(m_pMember->GetFinger(r));
  if (m_bSkipOverdrawnLines) FindLastLongLines(starts);
  for (int r = 0; r < layout::kRowCount; ++r) DrawRow(r, starts[r]);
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
    if (column >= 0 && column < layout::kSurfaceWidth && HasMemberWideLabel(object))
      m_nLastLongLineRow[column] = static_cast<int8_t>(r);
  };
  for (int r = 0; r < layout::kRowCount; ++r) {
    const auto& list = m_pMember->GetFinger(r).m_ObjList;
    int x = starts[r].x;
    // Positions only grow along a row, and nothing is marked left of X - 2.
    for (size_t i = starts[r].i; i < list.size() && x - 2 < layout::kSurfaceWidth; ++i) {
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
  return m_bSkipOverdrawnLines && column >= 0 && column < layout::kSurfaceWidth && m_nLastLongLineRow[column] > r;
}

void CScoreRenderer::DrawRow(int r, const RowStart& start) {
  const COrviFinger& finger = m_pMember->GetFinger(r);
  const auto& list = finger.m_ObjList;
  DrawStaff(r);

  int x = start.x;
  int previous = layout::kHeadBarLine;
  int count = start.count;
  for (size_t i = start.i; i < list.size(); ++i) {
    const CMusicDataObject& obj = *list[i];
    if (m_bSkipBeyondSurface && x >= kInvisibleFrom) {
      FinishRowBeyondSurface(r, finger, i, x, previous, count);
      return;
    }
    const int X = x;
    switch (obj.m_nKind) {
      case kind::kBar:
        DrawAttributeLabels(obj, r, X);
        DrawMeasureBar(previous, x, r, count);
        ++count;
        break;
      case kind::kNote:
        DrawNote(obj, r, X, static_cast<int>(i));
        x += GetObjectWidth(&obj);
        break;
      case kind::kRest:
        DrawRest(obj, r, X);
        x += GetObjectWidth(&obj);
        break;
      case kind::kRenfu:
        DrawRenfu(obj, r, X, layout::AnchorY(r, obj.m_nScale));
        x += GetObjectWidth(&obj);
        break;
      default:
        break;  // neither drawn nor advancing
    }
  }
  // Every row ends with a bar 10 pixels after its last object.
  if (x >= previous) DrawMeasureBar(previous, x, r, count);
}

// The rest of a row lies right of the surface. Its only visible effect is
// the length tint of the measure that runs off the surface, which reaches
// back to that measure's opening bar: walk on until the bar that closes it,
// or until the measure is known to be too long.
void CScoreRenderer::FinishRowBeyondSurface(int r, const COrviFinger& finger, size_t i, int x, int previous,
                                            int count) {
  if (!m_bCheckMeasures || previous >= layout::kSurfaceWidth) return;
  const auto& list = finger.m_ObjList;
  for (; i < list.size(); ++i) {
    const CMusicDataObject* o = list[i].get();
    if (o->m_nKind == kind::kBar) break;
    x += GetObjectAdvance(o);
    // Content only grows from here; its bar would tint it as too long, and
    // the tint's visible part is the same wherever that bar is.
    if (static_cast<int64_t>(x) + 10 - previous - 20 > m_nExpectedMeasure) break;
  }
  DrawMeasureBar(previous, x, r, count);
}

void CScoreRenderer::DrawStaff(int r) {
  const int R = layout::kRowPitch * r;
  partiva::Surface& s = *m_pTarget;
  const partiva::SurfaceFont& font = *m_pDefaultFont;
  // Label box in the member's colour, its text with a shadow, and the box's
  // own shadow line: x 29..170, y R+94..R+140.
  constexpr int kBoxLeft = 29, kBoxTop = 94, kBoxWidth = 142, kBoxHeight = 47;
  if (m_nLabelBoxMember != m_nMemberIndex) {
    for (auto& box : m_pLabelBoxes) box.reset();
    m_nLabelBoxMember = m_nMemberIndex;
  }
  std::unique_ptr<partiva::Surface>& box = m_pLabelBoxes[r];
  if (box) {
    s.CopyFrom(*box, kBoxLeft, R + kBoxTop, kBoxWidth, kBoxHeight);
  } else {
    const MemberColor mc = GetMemberColor(m_nMemberIndex);
    s.FillRect(30, R + 95, 170, R + 140, Rgb(mc.r, mc.g, mc.b));
    const std::string label = Format("フィンガー %ld", r);
    s.TextOut(41, R + 111, label, font, kBlack);
    s.TextOut(40, R + 110, label, font, kWhite);
    s.PolyLine({29, R + 140, 170, R + 140, 170, R + 94}, kBlack);
    box = std::make_unique<partiva::Surface>(kBoxWidth, kBoxHeight);
    box->CopyFrom(s, 0, 0, kBoxWidth, kBoxHeight, kBoxLeft, R + kBoxTop);
  }

  // Staff and its left edge.
  for (int k = 0; k < 5; ++k) s.Line(200, R + 100 + 8 * k, layout::kSurfaceWidth, R + 100 + 8 * k, kGreyPen);
  s.Line(200, R + 100, 200, R + 133, kGreyPen);

  // Clef.
  const COrviFinger& finger = m_pMember->GetFinger(r);
  const uint32_t clef = finger.GetAttrValue(attr::finger::kClef);
  if (clef == 0)
    CombineGlyph(m_Treble, 205, R + 90);
  else
    CombineGlyph(m_Bass, 205, R + 100);

  // Key signature; the bass clef moves it one staff space down.
  static constexpr int kSharpAt[7][2] = {{225, 94}, {231, 106}, {237, 90}, {243, 102},
                                         {249, 114}, {255, 98}, {261, 110}};
  static constexpr int kFlatAt[7][2] = {{228, 106}, {233, 94}, {238, 110}, {243, 98},
                                        {248, 114}, {253, 102}, {258, 118}};
  const uint32_t key = m_pMember->GetAttrValue(attr::member::kKey);
  const int d = clef == attr::finger::kClefBass ? 8 : 0;
  if (key >= 1 && key <= 7) {
    for (uint32_t k = 0; k < key; ++k) CombineGlyph(m_Sharp, kSharpAt[k][0], R + d + kSharpAt[k][1]);
  } else if (key >= 8 && key <= 14) {
    for (uint32_t k = 0; k < key - 7; ++k) CombineGlyph(m_Flat, kFlatAt[k][0], R + d + kFlatAt[k][1]);
  }

  // Time signature: the beats over the beat unit as a note value.
  s.TextOut(275, R + 100, Decimal(Signed(m_nBeats)), font, kBlack);
  static constexpr int kNoteValue[8] = {0, 1, 2, 4, 8, 16, 32, 64};
  const long unit = m_nBeatUnit >= 1 && m_nBeatUnit <= 7 ? kNoteValue[m_nBeatUnit] : Signed(m_nBeatUnit);
  s.TextOut(275, R + 116, Decimal(unit), font, kBlack);
}

void CScoreRenderer::DrawMeasureBar(int& previous, int& x, int r, int count) {
  const int R = layout::kRowPitch * r;
  partiva::Surface& s = *m_pTarget;
  x += 10;
  s.Line(x, R + 100, x, R + 133, kGreyPen);
  if (m_bNumberMeasures) {
    s.Line(x, R + 133, x, R + 158, kGreyPen);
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

void CScoreRenderer::DrawNote(const CMusicDataObject& first, int r, int X, int index) {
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
    DrawStripImage(strip, image, X, stemsUp ? y - 32 : y - 7);
    DrawLedgerLines(*note, r, X);
    if (first.m_bDot == 1) m_pTarget->FillRect(X + 12, y - 6, X + 14, y - 4, kBlack);
    if (first.m_bTie == 1) DrawTie(first, X, y);
    DrawAccidental(*note, X, y);
    // A chord shows its first note's labels; drawn after the last note's
    // glyph, they end up on top of every note as a redraw per note leaves them.
    if (last) DrawAttributeLabels(first, r, X);
    if (isChord && m_pView && r == m_pView->m_nFinger && index == m_pView->m_nCursorIndex &&
        j == m_pView->m_nChordIndex)
      CombineGlyph(m_Marker, X - 13, y - 10);
  }

  // Arpeggio: a wavy line from the first note down to the last.
  if (isChord && first.m_AttrList.Find(attr::object::kArpeggio)) {
    const CMusicDataObject* lastNote = &first;
    while (lastNote->m_pChord) lastNote = lastNote->m_pChord;
    const int g = layout::AnchorY(r, first.m_nScale);
    const int yLast = layout::AnchorY(r, lastNote->m_nScale);
    if (yLast > g) {
      const int n = (yLast - g + 8) / 8;
      for (int m = 0; m < n; ++m) CombineGlyph(m_Arpeggio, X - 6, g + 8 * m - 6);
    }
  }
}

void CScoreRenderer::DrawRest(const CMusicDataObject& rest, int r, int X) {
  const int R = layout::kRowPitch * r;
  // The strip has whole to 32nd; a 64th rest shows only its dot and labels.
  DrawStripImage(m_Rests, rest.m_nLength - 1, X, R + 100);
  if (rest.m_bDot == 1) {
    if (rest.m_nLength == 1)
      m_pTarget->FillRect(X + 13, R + 113, X + 15, R + 115, kBlack);
    else if (rest.m_nLength == 2)
      m_pTarget->FillRect(X + 14, R + 113, X + 16, R + 115, kBlack);
    else
      m_pTarget->FillRect(X + 12, R + 116, X + 14, R + 118, kBlack);
  }
  DrawAttributeLabels(rest, r, X);
}

void CScoreRenderer::DrawAttributeLabels(const CMusicDataObject& object, int r, int X) {
  if (object.m_AttrList.GetCount() == 0) return;
  const int R = layout::kRowPitch * r;
  partiva::Surface& s = *m_pTarget;
  const partiva::SurfaceFont& font = *m_pLabelFont;
  const int H = font.Height();
  int n = 0;
  for (const CMusicAttribute* a : object.m_AttrList) {
    const uint32_t v = a->m_dwValue1;
    std::string text;
    bool memberLevel = false, fingerLevel = false;
    switch (a->m_nID) {
      case 1:
        text = "音色 [ " + GetInstrumentNameUtf8(v) + " ]";
        memberLevel = true;
        break;
      case 2:
        text = Format("音量 [ %ld ]", Signed(v));
        memberLevel = true;
        break;
      case 3:
        text = Format(Signed(v) > 0 ? "ステレオ [ +%ld ]" : "ステレオ [ %ld ]", Signed(v));
        memberLevel = true;
        break;
      case 4:
        text = Format("残響 [ %ld ]", Signed(v));
        memberLevel = true;
        break;
      case 5:
        text = Format("揺らぎ [ %ld ]", Signed(v));
        memberLevel = true;
        break;
      case 6:
        text = Format("コーラス [ %ld ]", Signed(v));
        memberLevel = true;
        break;
      case 20:
        text = Format("強弱 [ %ld ]", Signed(v));
        fingerLevel = true;
        break;
      case 30:
        if (v >= 1 && v <= 9) text = kStaccatoMarks[v - 1];
        fingerLevel = true;
        break;
      case 128:
        text = partiva::SjisToUtf8(a->GetText());
        fingerLevel = true;
        break;
      default:
        break;
    }
    if (memberLevel) {
      s.TextOut(X, R + 85 - (H + 2) * n, text, font, kNavyPen);
      if (!LongLineDrawnLater(X - 2, r)) s.Line(X - 2, 60, X - 2, 1060, kNavyPen);
    } else if (fingerLevel) {
      s.TextOut(X, R + 83 - (H + 2) * n, text, font, kDarkRedPen);
      s.Line(X - 4, R + 60, X - 4, R + 160, kDarkRedPen);
    }
    ++n;
  }
}

void CScoreRenderer::DrawLedgerLines(const CMusicDataObject& note, int r, int X) {
  const int R = layout::kRowPitch * r;
  const int s = note.m_nScale;
  if (s > 39) {
    for (int i = 0; i <= (s - 39) / 2; ++i) m_pTarget->Line(X, R + 100 - 8 * i, X + 10, R + 100 - 8 * i, kGreyPen);
  } else if (s < 31) {
    for (int i = 0; i <= (31 - s) / 2; ++i) m_pTarget->Line(X, R + 132 + 8 * i, X + 10, R + 132 + 8 * i, kGreyPen);
  }
}

void CScoreRenderer::DrawAccidental(const CMusicDataObject& note, int X, int y) {
  switch (note.m_nSemitone) {
    case semitone::kSharp:
      CombineGlyph(m_Sharp, X - 7, y - 10);
      break;
    case semitone::kFlat:
      CombineGlyph(m_Flat, X - 6, y - 14);
      break;
    case semitone::kNatural:
      CombineGlyph(m_Natural, X - 7, y - 10);
      break;
    case semitone::kDoubleSharp:
      CombineGlyph(m_DoubleSharp, X - 9, y - 7);
      break;
    case semitone::kDoubleFlat:
      CombineGlyph(m_DoubleFlat, X - 12, y - 13);
      break;
    default:
      break;
  }
}

void CScoreRenderer::DrawTie(const CMusicDataObject& first, int X, int y) {
  static constexpr int kSpan[8] = {0, 64, 32, 16, 8, 4, 2, 1};  // sixty-fourths
  int u = first.m_nLength <= 7 ? kSpan[first.m_nLength] : 0;
  if (first.m_bDot == 1) u = u * 3 / 2;
  const int end = X + 5 * u;  // the note's own width: the arc reaches the next object
  if (first.m_nScale < 35)
    m_pTarget->Arc(X + 10, y - 5, end, y + 5, X + 10, y + 2, end, y + 2, false, kBlack);
  else
    m_pTarget->Arc(X + 10, y - 3, end, y - 13, X + 10, y - 8, end, y - 8, true, kBlack);
}

void CScoreRenderer::DrawRenfu(const CMusicDataObject& group, int r, int X, int y0) {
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
    DrawStripImage(m_NotesUp, 2, x, y - 32);
    DrawAccidental(*note, x, y);
    DrawLedgerLines(*note, r, x);
    DrawAttributeLabels(*note, r, x);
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
    m_pTarget->Line(X + 7, y0 - 26 + off, xLast + 7, yLast - 26 + off, kBlack);
    m_pTarget->Line(X + 7, y0 - 27 + off, xLast + 7, yLast - 27 + off, kBlack);
  }

  // Bracket and number, the number on an opaque white ground.
  const int textX = X + (W - step) / 2;
  const int midDrop = (y0 - yLast) / 2;
  if (group.m_nLength == length::kHalf && n == 3) {
    m_pTarget->PolyLine({X + 7, y0 - 30, X + 7, y0 - 36, xLast + 7, yLast - 36, xLast + 7, yLast - 30}, kBlack);
    m_pTarget->TextOut(textX, y0 - midDrop - 45, "3", *m_pDefaultFont, kBlack, true, kWhite);
  } else {
    m_pTarget->PolyLine({X - 1, y0 + 5, X - 1, y0 + 11, xLast + 7, yLast + 11, xLast + 7, yLast + 5}, kBlack);
    m_pTarget->TextOut(textX, y0 - midDrop + 5, Decimal(n), *m_pDefaultFont, kBlack, true, kWhite);
  }
}
