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
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(partiva::LoadResourceString(57344)),
                    QString::fromStdString(text), QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    partiva::RunModalDialog(box);
  });
}
