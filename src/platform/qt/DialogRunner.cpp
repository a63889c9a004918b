/*
 * Shows modal dialogs through a replaceable runner and counts how deeply they nest, so that the
 * follow-up hook waits for the outermost one.
 */
#include "platform/qt/DialogRunner.h"

#include <QDialog>

namespace partiva {
namespace {
DialogRunner g_runner;
std::function<void()> g_afterOutermost;
int g_depth = 0;
}

int RunModalDialog(QDialog& dialog) {
  int result;
  ++g_depth;
  if (g_runner) {
    DialogRunner runner = g_runner;  // a runner may run a nested dialog
    result = runner(dialog);
  } else {
    result = dialog.exec();
  }
  --g_depth;
  // Closing a box over a dialog takes g_depth from 2 to 1, so the hook stays quiet.
  if (g_depth == 0 && g_afterOutermost) {
    // Copied because the hook may replace g_afterOutermost while it runs.
    std::function<void()> after = g_afterOutermost;
    after();
  }
  return result;
}

std::function<void()> SetAfterModalDialogs(std::function<void()> after) {
  std::function<void()> previous = std::move(g_afterOutermost);
  g_afterOutermost = std::move(after);
  return previous;
}

DialogRunner SetDialogRunner(DialogRunner runner) {
  DialogRunner previous = std::move(g_runner);
  g_runner = std::move(runner);
  return previous;
}

}  // namespace partiva
