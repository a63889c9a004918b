#pragma once
// The application settings the score view reads: the mouse-wheel speed and
// the two display switches of the score picture. The application fills this
// from its INI settings at start and whenever the options change; the view
// and its renderer read it at every scroll and redraw.
#include "render/ScoreViewState.h"

namespace partiva {

struct ViewSettings : CRenderOptions {
  static constexpr int kMinWheelSpeed = 1;
  static constexpr int kMaxWheelSpeed = 5;
  int nWheelSpeed = 3;  // "WheelSpeed": units of 10 pixels per 60 of wheel delta
};

// The one instance every score view uses.
ViewSettings& GetViewSettings();

}  // namespace partiva
