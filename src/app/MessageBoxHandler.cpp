#include "app/MessageBoxHandler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include "StringTable.h"
#include "app/MainFrame.h"
#include "platform/Message.h"
#include "platform/qt/DialogRunner.h"

void InstallMessageBoxHandler() {
  partiva::SetMessageHandler([](const std::string& text) {
    QWidget* parent = QApplication::activeWindow();
    if (!parent) parent = GetMainFrame();
    // Some designed texts break their lines with CR LF; a label wants LF.
    QString shown = QString::fromStdString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(partiva::LoadResourceString(57344)), shown,
                    QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    partiva::RunModalDialog(box);
  });
}
