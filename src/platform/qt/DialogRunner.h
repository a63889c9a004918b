#pragma once
// Every modal dialog of the editor runs through RunModalDialog, so tests can
// drive one without a user: a test installs a runner that sets the dialog's
// controls (found by their numeric object names) and returns the result the
// dialog would have ended with. The default runner is QDialog::exec().
#include <functional>

#include <QEvent>

class QDialog;

namespace partiva {

using DialogRunner = std::function<int(QDialog& dialog)>;

// Runs `dialog` modally through the installed runner; returns its result
// (QDialog::Accepted or Rejected, or the value passed to done()).
int RunModalDialog(QDialog& dialog);

// Installs `runner` (empty restores exec()) and returns the previous one.
DialogRunner SetDialogRunner(DialogRunner runner);

// The event RunModalDialog sends to the application object each time a modal
// dialog ends that was not itself shown from within another one (a message
// box over a dialog returns to that dialog). It is sent, not posted: a window
// that filters the application's events (the editor's main frame, which puts
// the keyboard focus back into the score) acts on it before RunModalDialog
// returns.
QEvent::Type ModalDialogsEndedEvent();

class ScopedDialogRunner {
 public:
  explicit ScopedDialogRunner(DialogRunner runner) : m_previous(SetDialogRunner(std::move(runner))) {}
  ~ScopedDialogRunner() { SetDialogRunner(std::move(m_previous)); }
  ScopedDialogRunner(const ScopedDialogRunner&) = delete;
  ScopedDialogRunner& operator=(const ScopedDialogRunner&) = delete;

 private:
  DialogRunner m_previous;
};

}  // namespace partiva
