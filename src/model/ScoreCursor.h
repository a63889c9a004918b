#pragma once
// Where the edit cursor stands in the shown member, as the score picture
// reads it to mark the chord note at the cursor. The score editor holds it;
// a window-free caller (partiva-tool render) fills one directly.
#include <cstdint>

struct CScoreCursorState {
  int32_t m_nCursorIndex = 1;  // cursor position in the current finger, 1-based (any finger length)
  uint8_t m_nChordIndex = 0;    // note within the chord at the cursor, 0 = first
  uint8_t m_nFinger = 0;        // finger (row) holding the cursor
};
