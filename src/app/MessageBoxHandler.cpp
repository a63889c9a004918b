#include "app/MessageBoxHandler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

#include "StringIds.h"
#include "StringTable.h"
#include "app/MainFrame.h"
#include "platform/Message.h"
#include "platform/qt/DialogRunner.h"

namespace {

// The program's main frame, when it has one.
QWidget* FindMainFrame() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<CMainFrame*>(w)) return w;
  return nullptr;
}

void ShowMessageBox(const std::string& text) {
  QWidget* parent = QApplication::activeWindow();
  if (!parent) parent = FindMainFrame();
  // Some designed texts break their lines with CR LF; a label wants LF.
  QString shown = QString::fromStdString(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(partiva::LoadResourceString(partiva::str::kAppTitle)),
                  shown, QMessageBox::Ok, parent);
  box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
  partiva::RunModalDialog(box);
}

}  // namespace

void ShowMessageInBox(const std::string& text) {
  // Windows belong to the user-interface thread; a message from the
  // generation worker is shown there while the worker waits for OK.
  if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), [text] { ShowMessageBox(text); },
                              Qt::BlockingQueuedConnection);
    return;
  }
  ShowMessageBox(text);
}

void InstallMessageBoxHandler() {
  partiva::SetMessageHandler(ShowMessageInBox);
}
