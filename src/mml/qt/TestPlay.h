#pragma once
// Test playback: the score, the member shown or the finger holding the
// cursor generated behind the progress dialog, written to "PTVPlay.tmp" in
// the per-user temporary folder, and the player started on it with " *p".
#include <string>

#include "mml/OrviCommandLine.h"
#include "mml/TestPlayText.h"

class COrviDTMDoc;
class QWidget;

namespace partiva::mml {

struct PlayerLaunch {
  const OrviSettings* settings = nullptr;
  std::string wineCommand = "wine";
};

// Runs test playback of `doc` in `nMode` (kTestPlayAll / Member / Finger)
// with the view's member and finger. Every failure is told to the user
// (messages 203, 209, 211, 207) and ends the operation; the document is
// never changed. Returns true when the player was started. `commandLine`,
// when given, receives the designed command-line text.
bool TestPlay(COrviDTMDoc& doc, int nMode, int nMember, int nFinger, const PlayerLaunch& launch,
              QWidget* parent, std::string* commandLine = nullptr);

}  // namespace partiva::mml
