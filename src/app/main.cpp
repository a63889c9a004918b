// The editor: the application object's start-up, the event loop, the exit.
#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <string>
#include <vector>

#include "app/MessageBoxHandler.h"
#include "app/OrviDTMApp.h"
#include "app/SingleInstance.h"

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Partiva"));
  // The files named go to this user's running editor, if there is one.
  partiva::SingleInstance instance(argc, argv);
  if (instance.HandedOver()) return 0;
  // Qt's own dialogs (file chooser, message-box buttons) in Japanese.
  QTranslator qtTexts;
  if (qtTexts.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTexts);
  // The window-free libraries (reading a score, the generation worker) tell
  // the user through the installed message handler.
  InstallMessageBoxHandler();

  // What the parts of this run share: message box, status texts, copy
  // buffer, view settings.
  partiva::Services services;
  services.showMessage = ShowMessageInBox;
  COrviDTMApp app(services);
  // What Qt leaves of the command line, as bytes: a path need not be UTF-8.
  std::vector<std::string> bytes(argv + (argc > 0 ? 1 : 0), argv + argc);
  QStringList args;
  for (const std::string& b : bytes) args << QString::fromLocal8Bit(b.data(), static_cast<qsizetype>(b.size()));
  app.SetArgumentBytes(bytes);
  // Dialogs before the main window (first run, logo) must not end the program.
  QApplication::setQuitOnLastWindowClosed(false);
  int rc = 0;
  if (app.InitInstance(args)) {
    QApplication::setQuitOnLastWindowClosed(true);
    rc = QApplication::exec();
  }
  int exitRc = app.ExitInstance();
  return rc != 0 ? rc : exitRc;
}
