#pragma once
// The score view: shows one member of its document from an off-screen back
// buffer drawn by the embedded renderer, scrolls it (horizontally in units of
// 10 pixels, vertically by pixels over 0..1100), inverts the selected range
// on top. It is a command target so the main frame can route commands to
// it. Printing is the document's (app/PrintCommands).
//
// The edit cursor and every editing command belong to the view's score
// editor (edit/ScoreEditor.h): the view turns keys and clicks into its
// commands, forwards the commands it does not run itself (printing, the
// mouse tools, the finger keys) to it, and brings caret, scroll position
// and picture up to date with what it says changed. The cursor fields and
// editing handlers keep their names here as forwards to the editor.
#include <QAbstractScrollArea>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>

#include "edit/ScoreEditor.h"
#include "model/EditHistory.h"
#include "platform/CommandTarget.h"
#include "platform/qt/Surface.h"
#include "render/ScoreLayout.h"
#include "render/ScoreRenderer.h"
#include "render/ScoreViewState.h"
#include "view/Services.h"

class COrviDTMDoc;
class COrviFinger;
class CMusicDataObject;

class COrviDTMView : public QAbstractScrollArea, public partiva::CommandTarget, private partiva::EditorListener {
  Q_OBJECT

 public:
  // Scroll-bar notification codes.
  enum ScrollCode {
    kLineUp = 0,  // line left on the horizontal bar
    kLineDown = 1,
    kPageUp = 2,
    kPageDown = 3,
    kThumbPosition = 4,
    kThumbTrack = 5,
    kTop = 6,  // left end
    kBottom = 7,
    kEndScroll = 8,
  };

  static constexpr int kBackBufferWidth = 1500;
  static constexpr int kBackBufferHeight = 1200;
  static constexpr int kVerticalRangeMax = 1100;

  COrviDTMView(COrviDTMDoc* pDoc, partiva::Services& services, QWidget* parent = nullptr);
  ~COrviDTMView() override;

  COrviDTMDoc* GetDocument() const { return m_pDocument; }
  partiva::Services& GetServices() const { return m_Services; }
  partiva::ScoreEditor& GetEditor() { return m_Editor; }
  const partiva::ScoreEditor& GetEditor() const { return m_Editor; }

  // Commands: the view's own first, then its editor's.
  bool OnCommand(unsigned nID) override;
  bool OnUpdateCommand(unsigned nID, partiva::CommandState& state) override;
  bool HandlesCommand(unsigned nID) const;

  // Creates the back buffer and the renderer's resources, draws member 0 and
  // sets up the scroll bars. Called once by the frame after creating the view.
  void OnInitialUpdate();

  // Paints the clip box of the window from the back buffer, re-rendering
  // first when the horizontal scroll position moved, then inverts the
  // selection.
  void OnDraw(QPainter& painter, const QRect& clipBox);

  // Invalidates the whole window without erasing it.
  void Invalidate();
  // Re-renders the member into the back buffer and invalidates.
  void RedrawScore();

  // Horizontal scroll range by the ends of the shown member's fingers.
  void UpdateScrollRange();
  // Scroll-bar handling with the codes above; nPos is the thumb position.
  void OnHScroll(int nCode, int nPos);
  void OnVScroll(int nCode, int nPos);
  // The mouse wheel: scrolls horizontally by (delta / 60) x wheel speed.
  void OnMouseWheel(int nDelta);

  // Scroll positions, clamped to the range as the scroll bar limits them
  // (the page size counts: the last position shows the range's end page).
  int GetHScrollPos() const;
  int GetVScrollPos() const;
  void SetHScrollPos(int nPos);
  void SetVScrollPos(int nPos);
  int GetHScrollRangeMax() const { return m_nHScrollMax; }
  int GetHScrollPage() const { return m_nHScrollPage; }
  int GetVScrollPage() const { return m_nVScrollPage; }
  int GetHScrollLimit() const;
  int GetVScrollLimit() const;

  // ---- cursor, caret and status line
  // Moves the cursor to `nIndex` (1..count; -1 keeps it and only refreshes
  // caret and status line; see ScoreEditor::SetCursorIndex). Re-renders only
  // when a chord or the end position is involved.
  bool SetCursorIndex(int nIndex);
  // The note the editing commands act on, or none.
  CMusicDataObject* GetCurrentNote() const;
  void UpdateStatusText();
  // Makes finger `nFinger` (0..9) current with the cursor at position 1;
  // neither moves the caret nor redraws.
  void SwitchFinger(int nFinger);
  // A point in document coordinates: x reaches past the range of int in
  // long fingers.
  struct DocPoint {
    int64_t x;
    int y;
  };
  DocPoint ToDocument(const QPoint& windowPoint) const;
  // The selection tool's click at a document point.
  void PlaceCursorAtPoint(const DocPoint& docPoint);
  // Scrolls sideways so that the cursor's position is in the window.
  void EnsureCursorVisible();
  // The caret: window position of its top-left corner, whether the view
  // holds one (it has the focus), and whether it is visible now.
  QPoint GetCaretPos() const { return m_caretPos; }
  bool HasCaret() const { return m_bHasCaret; }
  bool IsCaretVisible() const { return m_bHasCaret && m_bCaretShown && m_bCaretBlinkOn; }
  static constexpr int kCaretWidth = 2;
  static constexpr int kCaretHeight = 60;

  // ---- keyboard
  // Left, Right, Up, Down, Backspace, Delete (Qt key codes).
  void OnKeyDown(int nKey);
  void OnCursorHome();
  void OnCursorEnd();
  // Puts the cursor in finger `n` at the caret's horizontal position.
  void MoveToFinger(int n);

  // ---- note entry and mouse tools
  void InsertNoteAtCursor(uint8_t nLength);
  void InsertRestAtCursor(uint8_t nLength);
  void InsertBarAtCursor();
  void InsertRenfu(int nCount, uint8_t nLength);
  void SetMouseTool(uint8_t nTool);
  // Left button at a window point; `bRightOrCtrl` when the right button or
  // Ctrl is held too (dotted insertion).
  void OnLButtonDown(const QPoint& windowPoint, bool bRightOrCtrl);
  // Pointer moved to a window point: clef hover and the pointer shape.
  void OnMouseMove(const QPoint& windowPoint);
  void InsertByMouse(bool bDotted, const DocPoint& docPoint, uint8_t nLength, bool bNote);
  // ---- chords and note marks
  void OnMakeChord();
  void OnNextChordNote();
  void OnPreviousChordNote();
  void OnDeleteChordNote();
  // 0 clears the accidental; 1..5 toggle that accidental.
  void OnAccidental(uint8_t nCode);
  void OnToggleTie();
  void OnToggleDot();

  // ---- the note/rest property sheet on the object at the cursor (Enter)
  void OnEditNoteproperty();

  // ---- selection and the copy buffer
  void OnEditCopy();
  void OnEditCut();
  void OnEditPaste();
  void OnEditClear();
  // The selection tool's drag to a window point and its button release.
  void OnSelectionDrag(const QPoint& windowPoint);
  void OnLButtonUp();

  // ---- undo and redo: the score goes back to (or forward to) the state of a
  // step, and the cursor and shown member to where they were then.
  void OnEditUndo();
  void OnEditRedo();
  CEditCursor GetEditCursor() const;
  // Shows the cursor's member and finger, puts the cursor there (its index
  // kept within the finger), scrolls it into view and redraws.
  void RestoreEditCursor(const CEditCursor& cursor);

  // Shows member `nMember` (0..15) with finger 0 current.
  void ChangeMember(int nMember);
  // Pointer resource of the current tool or clef hover (0 for none).
  int GetPointerResource() const;

  // ---- playing position (built-in player)
  // The x in the score picture of the playing position in each finger row
  // of the shown member (-1: none in that row), and the row whose mark the
  // view scrolls to keep in sight. Drawn over the picture until cleared.
  void SetPlayMarks(const std::array<int64_t, 10>& docX, int nFollowRow);
  void ClearPlayMarks();
  const std::array<int64_t, 10>& GetPlayMarks() const { return m_playMarks; }
  bool HasPlayMarks() const { return m_bPlayMarks; }

  // ---- zoom: the picture shown at 25 % .. 400 %, drawn at the screen's
  // resolution (the back buffer holds zoom x device pixel ratio pixels per
  // picture pixel). Positions, scrolling, the caret and the mouse keep
  // the picture's own pixels; only window points and painting convert.
  static constexpr int kMinZoom = 25;
  static constexpr int kMaxZoom = 400;
  int GetZoom() const { return m_nZoom; }
  // Sets the zoom (clamped), draws the picture for it and remembers it as
  // the zoom new windows start with.
  void SetZoom(int nPercent);
  // The next larger or smaller of the zoom steps.
  void ZoomIn();
  void ZoomOut();
  static int NextZoomStep(int nPercent, bool bLarger);
  // Device pixels per picture pixel of the back buffer now.
  double GetPictureScale() const { return m_pBackBuffer ? m_pBackBuffer->Scale() : 1.0; }
  // The window's size in picture pixels.
  int GetViewWidth() const;
  int GetViewHeight() const;
  // A window point (the widget's pixels) in picture pixels of the window.
  QPoint FromWidget(const QPointF& widgetPoint) const;
  // A rectangle in picture pixels of the window, [left, right) x [top,
  // bottom), on the widget.
  QRectF ToWidget(int64_t left, int top, int64_t right, int bottom) const;

  CScoreRenderer& GetRenderer() { return m_Renderer; }
  const partiva::Surface* GetBackBuffer() const { return m_pBackBuffer.get(); }

 private:
  COrviDTMDoc* m_pDocument;
  partiva::Services& m_Services;
  partiva::ScoreEditor m_Editor;

 public:
  // The editor's cursor under the names the rest of the program uses.
  int32_t& m_nCursorIndex = m_Editor.m_nCursorIndex;
  uint8_t& m_nChordIndex = m_Editor.m_nChordIndex;
  uint8_t& m_nFinger = m_Editor.m_nFinger;
  uint8_t& m_nRenfuIndex = m_Editor.m_nRenfuIndex;
  uint8_t& m_nMember = m_Editor.m_nMember;
  COrviFinger*& m_pFinger = m_Editor.m_pFinger;
  int32_t& m_SelectPos_Start = m_Editor.m_SelectPos_Start;
  int32_t& m_SelectPos_End = m_Editor.m_SelectPos_End;
  // View state: the caret hides while a range is dragged; the mouse tool
  // and the finger row whose clef is under the pointer.
  bool m_bCaretShown = true;
  uint8_t m_nMouseTool = 0;
  int32_t m_nHoverClefRow = -1;

 signals:
  // A scroll bar or the wheel moved the picture; the cursor code moves the
  // caret with it (and keeps the cursor visible after a vertical move).
  void Scrolled(bool bVertical);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnScrollAction(bool bVertical, int nAction);
  void ApplyScrollLimits();
  void UpdatePageSizes();
  void MapEditCommands();
  // What the editor changed: scroll range and position, selection, picture
  // and caret, in that order.
  void OnEditorChange(const partiva::EditorChange& change) override;
  bool IsDottedEntry() override;
  bool RunScoreProperties(COrviDTMDoc& doc) override;
  void RunMemberProperties(COrviDTMDoc& doc, int nMember) override;
  bool RunNoteProperties(CMusicDataObject& object, CMusicDataObject* pChord, uint32_t dwClef) override;
  void AfterDialog() override;
  void OnNoteSounded(const partiva::SoundedNote& note) override;
  // The caret where the cursor is now.
  void PlaceCaret();
  // What lies under a document point in the shown member.
  ScorePosition HitTest(const DocPoint& docPoint) const;
  void MoveCaret(const QPoint& windowPoint);
  void ShowCaret(bool bShow);
  void DrawCaret(QPainter& painter, const QRect& clipBox);
  void UpdatePointer();
  void DrawPlayMarks(QPainter& painter);
  void MapZoomCommands();
  // Makes the back buffer for the zoom, the screen and the window's width
  // when it no longer fits them (and redraws); true when it was made anew.
  bool FitBackBuffer();
  // The back buffer's width in picture pixels at a zoom.
  int BackBufferWidth(int nZoom) const;
  void ShowZoomText();
  void UpdateCaretArea(const QPoint& caretPos);

  std::unique_ptr<partiva::Surface> m_pBackBuffer;
  std::unique_ptr<partiva::Surface> m_pPrintBuffer;  // the print page while the back buffer is zoomed
  CScoreRenderer m_Renderer;
  // Scroll ranges as designed (0..max) with page sizes; the scroll bars'
  // own maxima are derived from both.
  int m_nHScrollMax = 0;
  int m_nHScrollPage = 0;
  int m_nVScrollMax = kVerticalRangeMax;
  int m_nVScrollPage = 0;
  // The caret, drawn by the view itself over the picture.
  QPoint m_caretPos;
  bool m_bHasCaret = false;
  bool m_bCaretBlinkOn = true;
  QTimer m_caretTimer;
  std::array<int64_t, 10> m_playMarks{};  // document x, as wide as the layout's
  bool m_bPlayMarks = false;
  int m_nZoom = 100;
  double m_dDeviceRatio = 1;
  // A while after a zoom, what the next steps either way need is made.
  QTimer m_prepareTimer;
};
