// Shows the main window with a new score and writes the id of every command
// action that fires to stdout, so real X key events (xdotool under Xvfb) can
// prove that the keys reach their commands by key position. Commands that
// nobody handles yet are answered here, so every accelerator is enabled;
// modal dialogs a handler opens are closed at once.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <cstdio>

#include "CommandTable.h"
#include "app/MainFrame.h"
#include "app/OrviDTMApp.h"
#include "platform/qt/DialogRunner.h"
#include "platform/qt/FileChooser.h"

namespace {

class ProbeApp : public COrviDTMApp {
 public:
  ProbeApp() {
    for (const partiva::commands::CommandInfo& c : partiva::commands::AllCommands())
      if (*c.accelerators != '\0' && c.id != 57600 && c.id != 57601) MapCommand(c.id, [](unsigned) {});
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  partiva::SetDialogRunner([](QDialog&) { return int(QDialog::Rejected); });
  partiva::SetFileChooser([](const partiva::FileRequest&) { return std::string(); });
  ProbeApp app;
  if (!app.InitInstance({})) return 1;
  CMainFrame* frame = app.GetMainFrame();
  for (const partiva::commands::CommandInfo& c : partiva::commands::AllCommands()) {
    if (*c.accelerators == '\0') continue;
    const unsigned id = c.id;
    QObject::connect(frame->GetCommandAction(id), &QAction::triggered, [id] {
      std::printf("%u\n", id);
      std::fflush(stdout);
    });
  }
  frame->activateWindow();
  frame->raise();
  std::printf("ready\n");
  std::fflush(stdout);
  QTimer::singleShot(60000, &qapp, &QApplication::quit);
  int rc = QApplication::exec();
  app.ExitInstance();
  return rc;
}
