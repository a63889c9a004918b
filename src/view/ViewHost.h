#pragma once
// What the score view asks of the window that holds it: the refused-edit
// notice in status pane 0 (with the error beep) and the cursor description in
// status pane 1. The main frame installs both; without one the texts are only
// remembered (tests read them from here).
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class CMusicDataObject;

namespace partiva {

struct ViewHost {
  std::function<void(const QString&)> showStatusError;
  std::function<void(const QString&)> setCursorText;
  // The program's one copy buffer, shared by every view of every score (the
  // application owns it); views use a buffer of their own when none is set.
  std::vector<std::unique_ptr<CMusicDataObject>>* copyBuffer = nullptr;

  // The last texts sent, whoever received them.
  QString lastStatusError;
  QString lastCursorText;
};

ViewHost& GetViewHost();

// Sends through the installed handlers.
void ShowStatusError(const QString& text);
void SetCursorStatusText(const QString& text);
std::vector<std::unique_ptr<CMusicDataObject>>& GetCopyBuffer();

}  // namespace partiva
