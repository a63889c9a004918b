#pragma once
// Draws one member of a score into the view's 1500 x 1200 back buffer: the
// header (title, tempo), and for each of the ten fingers its label box,
// staff, clef, key and time signature, measure bars with numbers and the
// measure-length tint, notes with chords, accidentals, dots, ties and arpeggio
// lines, rests, tuplet groups and the labels of the attributes objects carry.
// Every Redraw paints the whole picture again; positions come from
// ScoreLayout. A large surface is painted in horizontal bands on a few kept
// threads at once: every band runs the whole drawing clipped to its own rows,
// so each pixel sees the same operations in the same order as when one
// thread paints it all, and the picture is the same.
//
// The target may hold the picture at a scale (a zoom, a screen of high
// density): the same geometry is then drawn at the device resolution, with
// the glyphs traced and the fonts made for that scale. The rows are drawn
// as far as the target is wide: a target wider than 1500 logical pixels
// shows more of each row, a narrower one (a window zoomed in) less.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/qt/Surface.h"
#include "render/MemberColors.h"
#include "render/ScoreLayout.h"
#include "render/ScoreViewState.h"

class CMusicDataObject;
class COrviDTMDoc;
class COrviFinger;
class COrviMember;

class CScoreRenderer {
 public:
  CScoreRenderer();
  virtual ~CScoreRenderer();
  CScoreRenderer(const CScoreRenderer&) = delete;
  CScoreRenderer& operator=(const CScoreRenderer&) = delete;

  // Loads the glyphs, pens, brushes and fonts and remembers where to draw,
  // what score to draw and whose cursor to mark. The horizontal position
  // starts at 0.
  void Create(partiva::Surface* pTarget, COrviDTMDoc* pDocument, const CScoreCursorState* pView);
  // Draws into another target from now on (the view's back buffer made anew
  // for a zoom or a screen); glyphs and fonts for its scale are made the
  // first time it is used and kept. The picture is drawn at the next Redraw.
  void SetTarget(partiva::Surface* pTarget);
  // Makes, ahead of its first use, what drawing at `dScale` onto a target
  // `nLogicalWidth` wide needs: the glyphs and fonts, and the text of the
  // picture now. Draws nothing onto the target and counts no redraw.
  void PrepareScale(double dScale, int nLogicalWidth);
  // The member to draw and its index (0-15, chooses the label colour).
  void SetMember(COrviMember* pMember, int nMember);
  // The display switches, read at every redraw; none means both on.
  void SetOptions(const CRenderOptions* pOptions) { m_pOptions = pOptions; }

  // Clears the target to white and draws the member again.
  void Redraw();
  // Replaces the picture by the fixed print page.
  void DrawPrintPage();

  static MemberColor GetMemberColor(int nMember) { return ::GetMemberColor(nMember); }

  bool IsCreated() const { return m_pTarget != nullptr; }
  partiva::Surface* GetTarget() const { return m_pTarget; }
  COrviMember* GetMember() const { return m_pMember; }
  int GetMemberIndex() const { return m_nMemberIndex; }
  // How many times the picture has been drawn since construction.
  unsigned GetRedrawCount() const { return m_nRedrawCount; }
  // Cell height of the label font (the H of the label stacking).
  int GetLabelTextHeight() const;
  const partiva::SurfaceFont* GetDefaultFont() const { return m_pDefaultFont.get(); }
  const partiva::SurfaceFont* GetLabelFont() const { return m_pLabelFont.get(); }

  // Objects that start this far right of the surface change no pixel and are
  // not drawn (only the length check of the measure that runs off the
  // surface still needs them). Tests switch this off to compare the pictures.
  void SetSkipBeyondSurface(bool bSkip) { m_bSkipBeyondSurface = bSkip; }
  // A line across all rows that a later row draws again at the same column
  // is drawn by that row only (the earlier ones end up under it). Tests
  // switch this off to compare the pictures.
  void SetSkipOverdrawnLines(bool bSkip) { m_bSkipOverdrawnLines = bSkip; }

  // How many bands a redraw paints at once: 0 (the default) chooses by the
  // surface and the machine, 1 paints on the calling thread alone. When the
  // kept threads serve another job (a performance being built), the calling
  // thread paints alone.
  void SetBands(unsigned nBands);
  // How many bands the last redraw was painted in (1: the whole picture at
  // once), and on how many threads.
  unsigned GetLastBandCount() const { return m_nLastBandCount; }
  unsigned GetLastThreadCount() const { return m_nLastThreadCount; }

  // Horizontal scroll position h the picture is drawn for, in steps of 10
  // pixels; the view sets it before drawing.
  int m_nHorzPos = 0;

 private:
  // Where a row's drawing begins: the first object in view, its left edge
  // and the number of bars before it.
  struct RowStart {
    size_t i = 0;
    int x = 0;
    int count = 0;
  };
  // A redraw first takes what the drawing needs from the document and the
  // view (PrepareScore; PrepareRows, shared among the threads when there are
  // bands), then paints it (PaintScore) on the whole target or on bands of
  // it at once: painting changes nothing but pixels.
  // Glyphs and fonts made for one scale.
  struct Resources;
  void UseResources(double dScale);
  void PrepareScore();
  void PrepareRows(RowStart* starts);
  void PaintScore(partiva::Surface& s, const RowStart* starts) const;
  unsigned ChooseBands() const;
  RowStart SkipToView(const COrviFinger& finger) const;
  void FindLastLongLines(const RowStart* starts);
  bool LongLineDrawnLater(int column, int r) const;
  void PrepareLabelBoxes();
  void DrawLabelBox(partiva::Surface& s, int r, int dx, int dy) const;
  void DrawRow(partiva::Surface& s, int r, const RowStart& start) const;
  void FinishRowBeyondSurface(partiva::Surface& s, int r, const COrviFinger& finger, size_t i, int x, int previous,
                              int count) const;
  void DrawStaff(partiva::Surface& s, int r) const;
  void DrawMeasureBar(partiva::Surface& s, int& previous, int& x, int r, int count) const;
  void DrawNote(partiva::Surface& s, const CMusicDataObject& first, int r, int X, int index) const;
  void DrawRest(partiva::Surface& s, const CMusicDataObject& rest, int r, int X) const;
  void DrawAttributeLabels(partiva::Surface& s, const CMusicDataObject& object, int r, int X) const;
  void DrawLedgerLines(partiva::Surface& s, const CMusicDataObject& note, int r, int X) const;
  void DrawAccidental(partiva::Surface& s, const CMusicDataObject& note, int X, int y) const;
  void DrawTie(partiva::Surface& s, const CMusicDataObject& first, int X, int y) const;
  void DrawRenfu(partiva::Surface& s, const CMusicDataObject& group, int r, int X, int y0) const;

  // Per-redraw values read from the document and the options.
  bool MeasureCheckOn() const;
  bool MeasureNumbersOn() const;

  // Glyph surfaces (AND-combined) and strips (masked by magenta).
  partiva::AndGlyph m_Treble, m_Bass, m_Marker, m_Arpeggio, m_Sharp, m_Flat, m_Natural, m_DoubleSharp,
      m_DoubleFlat;
  partiva::MaskedStrip m_NotesUp, m_NotesDown, m_Rests;

  partiva::Surface* m_pTarget = nullptr;
  COrviDTMDoc* m_pDocument = nullptr;
  const CScoreCursorState* m_pView = nullptr;
  COrviMember* m_pMember = nullptr;
  int m_nMemberIndex = 0;
  const CRenderOptions* m_pOptions = nullptr;

  // The finger label boxes of the shown member, drawn once on white before a
  // redraw needs them: nothing else ever draws into them, so a copy is the
  // same picture.
  std::unique_ptr<partiva::Surface> m_pLabelBoxes[10];
  int m_nLabelBoxMember = -1;

  std::shared_ptr<partiva::SurfaceFont> m_pLabelFont;
  std::shared_ptr<partiva::SurfaceFont> m_pDefaultFont;
  // The sets made so far, by scale (the current one included).
  std::vector<std::pair<double, std::shared_ptr<Resources>>> m_resources;
  double m_dScale = 1;
  // Width of the picture drawn: the target's logical width.
  int m_nPictureWidth = layout::kSurfaceWidth;

  // Taken from the document at the start of each drawing.
  uint32_t m_nBeats = 0;
  uint32_t m_nBeatUnit = 0;
  int64_t m_nExpectedMeasure = -1;  // -1: the beat unit gives no defined width
  bool m_bCheckMeasures = false;
  bool m_bNumberMeasures = false;

  bool m_bSkipBeyondSurface = true;
  bool m_bSkipOverdrawnLines = true;
  // For each column, the last row whose member-wide label draws its line
  // there in the current drawing (-1: none).
  std::vector<int8_t> m_nLastLongLineRow = std::vector<int8_t>(layout::kSurfaceWidth);
  unsigned m_nRedrawCount = 0;
  unsigned m_nBands = 0;
  unsigned m_nLastBandCount = 0;
  unsigned m_nLastThreadCount = 0;
};
