#include "platform/qt/DialogRunner.h"

#include <QCoreApplication>
#include <QDialog>

namespace partiva {
namespace {
// The test's stand-in for the user, and how deep modal dialogs are nested.
// Dialogs are run from every part of the window side (the dialogs, the
// player-file dialog, the views, the frame); the runner a test installs has
// to reach all of them, as the user does, so it stays the one per process.
DialogRunner g_runner;
int g_depth = 0;
}

QEvent::Type ModalDialogsEndedEvent() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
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
  if (g_depth == 0) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
      QEvent ended(ModalDialogsEndedEvent());
      QCoreApplication::sendEvent(app, &ended);
    }
  }
  return result;
}

DialogRunner SetDialogRunner(DialogRunner runner) {
  DialogRunner previous = std::move(g_runner);
  g_runner = std::move(runner);
  return previous;
}

}  // namespace partiva
