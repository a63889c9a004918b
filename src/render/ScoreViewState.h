#pragma once
// What the score picture needs to know about the view that shows it: the
// displaying options, and where the cursor is (the chord note at the cursor is
// marked in the picture). The score view holds these as its own fields; a
// window-free caller (partiva-tool render) fills one directly.
#include <cstdint>

// Display switches of the score picture, from the application settings.
struct CRenderOptions {
  int nAutoMeasureCheck = 1;  // "AutoMeasureCheck": 1 tints measures whose length is wrong
  int nMeasureNumber = 1;     // "MeasureNumber": non-zero numbers the measures
};

// The view's cursor as the renderer reads it.
struct CScoreCursorState {
  int32_t m_nCursorIndex = 1;  // cursor position in the current finger, 1-based (any finger length)
  uint8_t m_nChordIndex = 0;    // note within the chord at the cursor, 0 = first
  uint8_t m_nFinger = 0;        // finger (row) holding the cursor
};
