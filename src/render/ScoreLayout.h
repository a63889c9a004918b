#pragma once
// The fixed geometry of the score picture: ten staff rows 100 pixels apart on
// a 1500 x 1200 surface, staff steps 4 pixels apart, objects laid out left to
// right from x = 290 by their widths. These functions are the only source of
// positions for drawing, painting, the caret, hit testing and scrolling; they
// walk the finger's list on every call and keep nothing.
#include <cstdint>

#include "model/MusicDataObject.h"

class COrviFinger;
class COrviMember;

namespace layout {
constexpr int kSurfaceWidth = 1500;
constexpr int kSurfaceHeight = 1200;
constexpr int kRowPitch = 100;
constexpr int kRowCount = 10;
constexpr int kHeadLeft = 290;       // left edge of the head bar (index 0)
constexpr int kHeadBarLine = 300;    // the head bar's line; left of it the header does not scroll
constexpr int kFirstObjectX = 310;   // first object after the head
constexpr int kBarAdvance = 20;      // a measure bar's advance; its line is 10 right of its edge
constexpr int kScrollUnit = 10;      // pixels per horizontal scroll step
constexpr int kVerticalScrollMax = 1100;

// y of the line or space of staff step `nStep` in row `nRow`.
constexpr int StepY(int nRow, int nStep) { return kRowPitch * nRow + 256 - 4 * nStep; }
// The anchor y the note glyphs are placed from: StepY + 4.
constexpr int AnchorY(int nRow, int nStep) { return kRowPitch * nRow + 260 - 4 * nStep; }
}  // namespace layout

// In and out record of GetObjectPosition and HitTestPosition. x is 64 bits:
// a finger the reader accepts can reach far beyond the range of int (4.5
// million dotted whole notes already do).
struct ScorePosition {
  int64_t x = 0;
  int y = 0;
  COrviFinger* finger = nullptr;  // walked by GetObjectPosition when set
  COrviMember* member = nullptr;  // finger `row` of it when no finger is given; always used by the hit test
  int row = 0;
  int index = 0;
  int step = 0;       // hit test: staff step under the point
  int64_t remainder = 0;  // hit test: X(index) - x
};

// Width of a note, rest or tuplet group by its length code and dot flag
// (320 for a whole note down to 5 for a 64th; dotted x 1.5, truncated).
// Any other length code, and no object, give 0.
inline int GetObjectWidth(const CMusicDataObject* pObject) {
  static constexpr int kPlain[8] = {0, 320, 160, 80, 40, 20, 10, 5};
  static constexpr int kDotted[8] = {0, 480, 240, 120, 60, 30, 15, 7};
  if (!pObject || pObject->m_nLength > 7) return 0;
  return pObject->m_bDot != 0 ? kDotted[pObject->m_nLength] : kPlain[pObject->m_nLength];
}

// How far an object moves the running x: 20 for a measure bar, the width for
// notes, rests and tuplet groups, nothing for any other kind.
inline int GetObjectAdvance(const CMusicDataObject* pObject) {
  if (!pObject) return 0;
  switch (pObject->m_nKind) {
    case kind::kBar:
      return layout::kBarAdvance;
    case kind::kNote:
    case kind::kRest:
    case kind::kRenfu:
      return GetObjectWidth(pObject);
    default:
      return 0;
  }
}

// Fills x (left edge) and y (anchor y of the object's staff step) of object
// `index`, and returns it. Past the end: x is the end of the finger, y is 0
// and the result is none. Without a list to walk, x = y = 0 and none.
CMusicDataObject* GetObjectPosition(ScorePosition& position);

// Maps the surface point (x, y) to row, staff step and the index of the first
// object whose left edge is at or right of x; returns that object or none.
CMusicDataObject* HitTestPosition(ScorePosition& position);

// The end position X(count) of a finger.
int64_t GetFingerEndX(const COrviFinger& finger);

// Document x of the caret at position `index` of `finger`: the position's
// left edge; inside a tuplet group, the left edge of its note `nRenfu`, the
// group's width shared evenly among its notes (truncating).
int64_t GetCursorX(const COrviFinger& finger, int index, unsigned nRenfu);

// Upper end of the horizontal scroll range of a member: (E - 310) / 10 + 30,
// E being the largest end position over its ten fingers (at most INT_MAX).
int GetHorizontalScrollRange(COrviMember& member);
