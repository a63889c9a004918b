/*
 * Stacks an empty tab widget above a button row in the dialog's own layout; the dialog owns all of
 * it as parent, and the caller fills the returned tabs.
 */
#include "dialogs/SheetFrame.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace partiva {

QTabWidget* BuildSheetFrame(QDialog& dialog) {
  auto* layout = new QVBoxLayout(&dialog);
  auto* tabs = new QTabWidget(&dialog);
  layout->addWidget(tabs);
  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("1"));
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(QString::fromUtf8("キャンセル"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("2"));
  layout->addWidget(buttons);
  // The box emits accepted or rejected by the role of the clicked button, so the roles above
  // decide the dialog's result.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return tabs;
}

}  // namespace partiva
