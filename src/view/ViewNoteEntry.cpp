// Entering objects: notes, rests, bars and tuplet groups at the cursor, the
// mouse tools with their pointers, the eraser and the clef toggle; the view's
// editing command map.
#include <QGuiApplication>
#include <QMouseEvent>

#include <algorithm>

#include "CommandIds.h"
#include "model/OrviDTMDoc.h"
#include "platform/Message.h"
#include "render/ScoreLayout.h"
#include "view/EditRules.h"
#include "view/OrviDTMView.h"
#include "view/ToolCursors.h"
#include "view/ViewHost.h"

namespace {

namespace cmd = partiva::cmd;

// Mouse tool codes.
constexpr uint8_t kToolSelect = 0;
constexpr uint8_t kToolEraser = 1;
constexpr uint8_t kToolFirstNote = 10;  // 10..15: whole .. 32nd note
constexpr uint8_t kToolFirstRest = 20;  // 20..25: whole .. 32nd rest
constexpr int kClefPointer = 271;

// One row serves both the command map and the pointer lookup. A tool with no row here gets pointer
// 0, which leaves the pointer as it was.
struct ToolEntry {
  unsigned command;
  uint8_t tool;
  int pointer;
};
constexpr ToolEntry kTools[] = {
    {cmd::kToolSelect, kToolSelect, 204},    {cmd::kToolEraser, kToolEraser, 229},
    {cmd::kToolNote1, 10, 239},              {cmd::kToolNote2, 11, 230},
    {cmd::kToolNote4, 12, 231},              {cmd::kToolNote8, 13, 232},
    {cmd::kToolNote16, 14, 233},             {cmd::kToolNote32, 15, 245},
    {cmd::kToolRest1, 20, 240},              {cmd::kToolRest2, 21, 244},
    {cmd::kToolRest4, 22, 241},              {cmd::kToolRest8, 23, 242},
    {cmd::kToolRest16, 24, 243},             {cmd::kToolRest32, 25, 246},
};

// Insert commands and the length code each enters.
struct LengthCommand {
  unsigned command;
  uint8_t length;
};
// The mouse tools reach the same length codes by subtraction: tool 12, the quarter note, gives 12
// - 9 = 3, and rest tool 22 gives 22 - 19 = 3. Codes and tools must therefore stay in the same
// order.
constexpr LengthCommand kNoteCommands[] = {{cmd::kInsertNote1, 1},  {cmd::kInsertNote2, 2},
                                           {cmd::kInsertNote4, 3},  {cmd::kInsertNote8, 4},
                                           {cmd::kInsertNote16, 5}, {cmd::kInsertNote32, 6}};
constexpr LengthCommand kRestCommands[] = {{cmd::kInsertRest1, 1},  {cmd::kInsertRest2, 2},
                                           {cmd::kInsertRest4, 3},  {cmd::kInsertRest8, 4},
                                           {cmd::kInsertRest16, 5}, {cmd::kInsertRest32, 6}};
// The length is that of each note in the group, in the codes used above: three notes of code 4
// make the eighth-note triplet.
struct RenfuCommand {
  unsigned command;
  int count;
  uint8_t length;
};
constexpr RenfuCommand kRenfuCommands[] = {
    {cmd::kInsertTriplet2, 3, 2},    {cmd::kInsertTriplet4, 3, 3},    {cmd::kInsertTriplet8, 3, 4},
    {cmd::kInsertQuintuplet2, 5, 2}, {cmd::kInsertQuintuplet4, 5, 3}, {cmd::kInsertQuintuplet8, 5, 4},
};

// Ctrl held right now: Ctrl+digit and the menu item chosen with Ctrl both
// enter a dotted note.
bool IsCtrlDown() { return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier; }

}  // namespace

// Each handler captures its row's values by copy along with the view. The tool, finger and member
// entries also report their state as radio items, checked by comparing the captured number with
// the current one, so a change made by mouse or undo shows in the menu as well.
void COrviDTMView::MapEditCommands() {
  for (const LengthCommand& c : kNoteCommands) {
    const uint8_t length = c.length;
    MapCommand(c.command, [this, length](unsigned) { InsertNoteAtCursor(length); });
  }
  for (const LengthCommand& c : kRestCommands) {
    const uint8_t length = c.length;
    MapCommand(c.command, [this, length](unsigned) { InsertRestAtCursor(length); });
  }
  MapCommand(cmd::kInsertBar, [this](unsigned) { InsertBarAtCursor(); });
  for (const RenfuCommand& c : kRenfuCommands) {
    const int count = c.count;
    const uint8_t length = c.length;
    MapCommand(c.command, [this, count, length](unsigned) { InsertRenfu(count, length); });
  }
  for (const ToolEntry& t : kTools) {
    const uint8_t tool = t.tool;
    MapCommand(
        t.command, [this, tool](unsigned) { SetMouseTool(tool); },
        [this, tool](unsigned, partiva::CommandState& s) {
          s.checked = m_nMouseTool == tool;
          s.radio = true;
        });
  }
  MapCommand(cmd::kCursorHome, [this](unsigned) { OnCursorHome(); });
  MapCommand(cmd::kCursorEnd, [this](unsigned) { OnCursorEnd(); });
  // At the first or last finger this asks for one out of range; MoveToFinger brings it back in.
  MapCommand(cmd::kCursorPageUp, [this](unsigned) { MoveToFinger(m_nFinger - 1); });
  MapCommand(cmd::kCursorPageDown, [this](unsigned) { MoveToFinger(m_nFinger + 1); });
  for (int f = 0; f < COrviMember::kFingerCount; ++f) {
    // Finger command numbers must be consecutive from kFinger0, while the member commands below
    // come from a table and need not be.
    MapCommand(
        cmd::kFinger0 + static_cast<unsigned>(f), [this, f](unsigned) { MoveToFinger(f); },
        [this, f](unsigned, partiva::CommandState& s) {
          s.checked = m_nFinger == f;
          s.radio = true;
        });
  }
  for (int m = 0; m < COrviDTMDoc::kMemberCount; ++m) {
    MapCommand(
        cmd::kMemberCommands[m], [this, m](unsigned) { ChangeMember(m); },
        [this, m](unsigned, partiva::CommandState& s) {
          s.checked = m_nMember == m;
          s.radio = true;
        });
  }
  MapChordCommands();
  MapSelectionCommands();
  MapDialogCommands();
  MapHistoryCommands();
}

// Needs a document. Callers open the step before they edit, with a count of 0 when they only
// insert and 1 when an existing object changes or goes.
CScoreStep COrviDTMView::ObjectStep(int32_t nFirst, int32_t nCount) {
  return CScoreStep(*m_pDocument, m_nMember, m_nFinger, nFirst, nCount);
}

// Place 0 is the top note of a chord and the first note of a tuplet.
void COrviDTMView::ResetChordAndRenfuIndex() {
  m_nChordIndex = 0;
  m_nRenfuIndex = 0;
}

// ------------------------------------------------------------ keyboard entry

void COrviDTMView::InsertNoteAtCursor(uint8_t nLength) {
  if (!m_pFinger) return;
  CScoreStep step = ObjectStep(m_nCursorIndex, 0);
  const bool dotted = IsCtrlDown();
  // The keyboard gives no height on the staff, so InferStaffStep supplies it, worked out while the
  // finger is still unchanged.
  m_pFinger->InsertNote(m_nCursorIndex, edit::InferStaffStep(*m_pFinger, m_nCursorIndex), nLength, dotted);
  // The cursor now designates the new object, on its top note.
  ResetChordAndRenfuIndex();
  UpdateScrollRange();
  RedrawScore();
  SetCursorIndex(-1);
}

void COrviDTMView::InsertRestAtCursor(uint8_t nLength) {
  if (!m_pFinger) return;
  // Count 0: the rest goes in before the object at the cursor, which itself does not change.
  CScoreStep step = ObjectStep(m_nCursorIndex, 0);
  const bool dotted = IsCtrlDown();
  m_pFinger->InsertRest(m_nCursorIndex, nLength, dotted);
  ResetChordAndRenfuIndex();
  UpdateScrollRange();
  RedrawScore();
  SetCursorIndex(-1);
}

void COrviDTMView::InsertBarAtCursor() {
  if (!m_pFinger) return;
  CScoreStep step = ObjectStep(m_nCursorIndex, 0);
  m_pFinger->InsertObject(m_nCursorIndex, kind::kBar, 0, 0, 0, nullptr, nullptr);
  RedrawScore();
  UpdateScrollRange();
  // Unlike a note or rest, a bar is passed over: entered at 4, it pushes the old object to 5 and
  // the cursor follows, so the next entry comes after the bar. The chord and tuplet places still
  // fit, since the object is the same.
  SetCursorIndex(m_nCursorIndex + 1);
}

void COrviDTMView::InsertRenfu(int nCount, uint8_t nLength) {
  if (!m_pFinger || nCount < 1) return;
  CScoreStep step = ObjectStep(m_nCursorIndex, 0);
  // Only this first note enters the finger's own list. The others hang from it in a chain through
  // m_pRenfu, so the whole group takes one cursor index; a count of 3 makes this head and two
  // linked notes.
  CMusicDataObject* last = m_pFinger->InsertObject(m_nCursorIndex, kind::kRenfu, 30, nLength, 0, nullptr, nullptr);
  for (int i = 1; i < nCount; ++i) {
    auto* next = new CMusicDataObject;
    next->m_nKind = kind::kRenfu;
    next->m_nScale = 30;
    next->m_nLength = nLength;
    last->m_pRenfu = next;
    last = next;
  }
  ResetChordAndRenfuIndex();
  RedrawScore();
  SetCursorIndex(-1);
}

// -------------------------------------------------------------- mouse tools

void COrviDTMView::SetMouseTool(uint8_t nTool) {
  m_nMouseTool = nTool;
  // Changes the pointer at once, without waiting for the mouse to move.
  UpdatePointer();
}

int COrviDTMView::GetPointerResource() const {
  // Over a clef the pointer shows the clef toggle, whatever tool is chosen.
  if (m_nHoverClefRow >= 0) return kClefPointer;
  for (const ToolEntry& t : kTools)
    if (t.tool == m_nMouseTool) return t.pointer;
  return 0;
}

void COrviDTMView::UpdatePointer() {
  const int id = GetPointerResource();
  if (id != 0) viewport()->setCursor(LoadToolCursor(id));
}

void COrviDTMView::OnMouseMove(const QPoint& windowPoint) {
  // The clef is drawn in the fixed header, which does not scroll sideways:
  // its area is tested in window x, and in document y.
  const int x = windowPoint.x();
  const int y = windowPoint.y() + GetVScrollPos();
  int row = -1;
  for (int i = 0; i < COrviMember::kFingerCount; ++i) {
    // The bounds are exclusive: for row 2, y runs from 291 to 346. Rows are 100 apart and the band
    // is 57 high, so no point matches two rows.
    if (x > 205 && x < 227 && y > 90 + 100 * i && y < 147 + 100 * i) {
      row = i;
      break;
    }
  }
  // The pointer is loaded again only on entering or leaving a clef, not on every move.
  if (row != m_nHoverClefRow) {
    m_nHoverClefRow = row;
    UpdatePointer();
  }
}

void COrviDTMView::mouseMoveEvent(QMouseEvent* event) {
  OnMouseMove(event->position().toPoint());
  if ((event->buttons() & Qt::LeftButton) && m_nMouseTool == kToolSelect)
    OnSelectionDrag(event->position().toPoint());
  QAbstractScrollArea::mouseMoveEvent(event);
}

void COrviDTMView::mouseReleaseEvent(QMouseEvent* event) {
  // Only the select tool drags a range, so only its release has one to settle.
  if (event->button() == Qt::LeftButton && m_nMouseTool == kToolSelect) OnLButtonUp();
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void COrviDTMView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // Without the focus, the keys pressed after a click would not come to the view.
    setFocus(Qt::MouseFocusReason);
    // Either one asks for a dotted note or rest: the right button held while the left is pressed,
    // or Ctrl.
    const bool rightOrCtrl = (event->buttons() & Qt::RightButton) || (event->modifiers() & Qt::ControlModifier);
    OnLButtonDown(event->position().toPoint(), rightOrCtrl);
    event->accept();
    return;
  }
  QAbstractScrollArea::mousePressEvent(event);
}

void COrviDTMView::OnLButtonDown(const QPoint& windowPoint, bool bRightOrCtrl) {
  if (!m_pDocument || !m_pFinger) return;
  // Brings the hovered clef row up to date for this very point, as a press may come without a move
  // before it.
  OnMouseMove(windowPoint);
  const DocPoint doc = ToDocument(windowPoint);

  if (m_nHoverClefRow >= 0) {
    // The step names the hovered row, since the clef changed may be in another finger than the
    // current one. It is closed at the end of this block, before the tool below opens its own.
    CScoreStep step(*m_pDocument, EditLevel::kFingerAttrs, m_nMember, m_nHoverClefRow);
    SwitchFinger(m_nHoverClefRow);
    const uint32_t clef = m_pFinger->GetAttrValue(attr::finger::kClef);
    // Value 0 turns to bass and every other value to treble.
    m_pFinger->SetAttrValue(attr::finger::kClef, clef == 0 ? attr::finger::kClefBass : attr::finger::kClefTreble);
    RedrawScore();
  }

  if (m_nMouseTool == kToolSelect) {
    PlaceCursorAtPoint(doc);
  } else if (m_nMouseTool == kToolEraser) {
    ScorePosition pos;
    pos.member = m_pDocument->GetMember(m_nMember);
    pos.x = doc.x;
    pos.y = doc.y;
    HitTestPosition(pos);
    if (pos.index <= 0) {
      // Nothing lies under a click on the header or below the last row:
      // nothing is erased and the cursor is only refreshed where it is.
      SetCursorIndex(-1);
    } else {
      // The row hit may not be the current finger, so the step takes pos.row, and the switch must
      // come before the deletion, which works on m_pFinger.
      CScoreStep step(*m_pDocument, m_nMember, pos.row, pos.index, 1);
      if (pos.row != m_nFinger) SwitchFinger(pos.row);
      m_pFinger->DeleteObject(pos.index);
      // Whatever the cursor stands on now, it stands on its top note.
      ResetChordAndRenfuIndex();
      RedrawScore();
      UpdateScrollRange();
      // The next object has moved into the erased one's place, so the cursor keeps that index,
      // held to the new count.
      SetCursorIndex(std::min(pos.index, m_pFinger->GetCount()));
    }
  } else if (m_nMouseTool >= kToolFirstNote && m_nMouseTool < kToolFirstNote + 6) {
    // Tools 10 to 15 become length codes 1 to 6.
    InsertByMouse(bRightOrCtrl, doc, static_cast<uint8_t>(m_nMouseTool - 9), true);
  } else if (m_nMouseTool >= kToolFirstRest && m_nMouseTool < kToolFirstRest + 6) {
    InsertByMouse(bRightOrCtrl, doc, static_cast<uint8_t>(m_nMouseTool - 19), false);
  }

  m_SelectPos_Start = m_SelectPos_End = 0;
  if (!m_bCaretShown) ShowCaret(true);
  Invalidate();
}

void COrviDTMView::InsertByMouse(bool bDotted, const DocPoint& docPoint, uint8_t nLength, bool bNote) {
  ScorePosition pos;
  pos.member = m_pDocument->GetMember(m_nMember);
  pos.x = docPoint.x - 5;
  pos.y = docPoint.y;
  HitTestPosition(pos);
  // The object hit may get a chord note, or objects inserted before it.
  CScoreStep record(*m_pDocument, m_nMember, pos.row, pos.index, 1);
  // From here m_pFinger is the finger of the row clicked, which the lookup and the insertions
  // below rely on.
  SwitchFinger(pos.row);
  int i = pos.index;
  if (i <= 0) {
    // The finger switch stays; put the caret where the cursor now is.
    SetCursorIndex(-1);
    partiva::ShowStatusError(QStringLiteral("エラー : ここには音符を挿入できません"));
    return;
  }
  // Clamped before the cast, which would otherwise wrap: -1 would become 255 instead of 0.
  const uint8_t step = static_cast<uint8_t>(std::clamp(pos.step, 0, 255));
  int chordIndex = 0;
  CMusicDataObject* target = m_pFinger->GetObjectAt(i);
  // A note tool close enough to an existing note adds to its chord. Anything else, a rest
  // included, goes in before the object hit.
  if (pos.remainder <= 10 && bNote && target && target->m_nKind == kind::kNote) {
    // On success this is the new note's place in the chord, which the cursor takes below.
    chordIndex = edit::AddChordNote(*m_pFinger, i, step);
    if (chordIndex < 0) {
      // The chord already has that note: nothing changes.
      SetCursorIndex(-1);
      return;
    }
  } else {
    // A negative remainder puts a bar in first. With i at 4 the bar takes 4 and the note or rest
    // goes in at 5, where the cursor ends.
    if (pos.remainder < 0) {
      m_pFinger->InsertObject(i, kind::kBar, 0, 0, 0, nullptr, nullptr);
      UpdateScrollRange();
      ++i;
    }
    if (bNote)
      m_pFinger->InsertNote(i, step, nLength, bDotted);
    else
      m_pFinger->InsertRest(i, nLength, bDotted);
  }
  SetCursorIndex(i);
  // Stays 0 for a newly inserted object; after a chord addition it selects the note just added.
  m_nChordIndex = static_cast<uint8_t>(chordIndex);
  m_nRenfuIndex = 0;
  RedrawScore();
  UpdateScrollRange();
}

// ------------------------------------------------------------------ members

void COrviDTMView::ChangeMember(int nMember) {
  // Checked before the cast to uint8_t, which would hide a negative or large number.
  if (nMember < 0 || nMember >= COrviDTMDoc::kMemberCount || !m_pDocument) {
    partiva::ShowMessage("内部エラー : [ ChangeMember ] nMember が異常値");
    return;
  }
  m_nMember = static_cast<uint8_t>(nMember);
  m_Renderer.SetMember(m_pDocument->GetMember(nMember), nMember);
  UpdateScrollRange();
  SetHScrollPos(0);
  // SwitchFinger gets only a finger number, so m_nMember has to name the new member by now. The
  // member opens at its left edge in finger 0.
  SwitchFinger(0);
  RedrawScore();
  SetCursorIndex(-1);
}
