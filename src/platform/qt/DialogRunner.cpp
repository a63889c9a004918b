#include "platform/qt/DialogRunner.h"

#include <QDialog>

namespace partiva {
namespace {
DialogRunner g_runner;
}

int RunModalDialog(QDialog& dialog) {
  if (g_runner) {
    DialogRunner runner = g_runner;  // a runner may run a nested dialog
    return runner(dialog);
  }
  return dialog.exec();
}

DialogRunner SetDialogRunner(DialogRunner runner) {
  DialogRunner previous = std::move(g_runner);
  g_runner = std::move(runner);
  return previous;
}

}  // namespace partiva
