#pragma once
// What the score picture needs to know about the view that shows it: the
// displaying options, and where the cursor is (the chord note at the cursor is
// marked in the picture; see model/ScoreCursor.h).
#include <cstdint>

#include "model/ScoreCursor.h"

// Display switches of the score picture, from the application settings.
struct CRenderOptions {
  int nAutoMeasureCheck = 1;  // "AutoMeasureCheck": 1 tints measures whose length is wrong
  int nMeasureNumber = 1;     // "MeasureNumber": non-zero numbers the measures
};
