#pragma once
// What the score view asks of the window that holds it: the refused-edit
// notice in status pane 0 (with the error beep) and the cursor description in
// status pane 1. The main frame installs both; without one the texts are only
// remembered (tests read them from here).
#include <QString>

#include <functional>

namespace partiva {

struct ViewHost {
  std::function<void(const QString&)> showStatusError;
  std::function<void(const QString&)> setCursorText;

  // The last texts sent, whoever received them.
  QString lastStatusError;
  QString lastCursorText;
};

ViewHost& GetViewHost();

// Sends through the installed handlers.
void ShowStatusError(const QString& text);
void SetCursorStatusText(const QString& text);

}  // namespace partiva
