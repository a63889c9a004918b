#pragma once
// The application settings the score view reads: the mouse-wheel speed, the
// zoom new windows start with, and the two display switches of the score picture (one instance in the
// program's services, see view/Services.h).
#include "render/ScoreViewState.h"

namespace partiva {

struct ViewSettings : CRenderOptions {
  static constexpr int kMinWheelSpeed = 1;
  static constexpr int kMaxWheelSpeed = 5;
  int nWheelSpeed = 3;  // "WheelSpeed": units of 10 pixels per 60 of wheel delta
  int nZoomPercent = 100;  // "Zoom": the zoom a new score window starts with (25..400)
};

}  // namespace partiva
