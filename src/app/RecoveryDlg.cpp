/*
 * Lists the scores found for recovery and asks what to do with them: restore, discard or decide
 * later. The constructor turns each row into one line of four columns and enables the restore
 * button if at least one row can be restored. The answer leaves only as the dialog's result code;
 * no file is read or changed here. Discarding passes through a second question in OnDiscard first.
 */
#include "app/RecoveryDlg.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "StringTable.h"
#include "app/RecoveryTexts.h"
#include "platform/FileIO.h"
#include "platform/qt/DialogRunner.h"

namespace {

QString Text(unsigned nID) { return QString::fromStdString(partiva::LoadResourceString(nID)); }

// Names and paths come from files anyone may have written: a very long one is
// cut in the middle for the list (the whole, up to a limit, in its tip).
constexpr int kMaxShownChars = 240;
// Name and file columns at most this wide, so time and state stay in sight.
constexpr int kMaxColumnWidth[2] = {220, 300};
constexpr int kMaxTipChars = 2000;

// A text of 500 characters shows its first 120, an ellipsis and its last 120, so both the start
// and the end of a path stay readable. The tip is cut at its end instead.
void SetCapped(QTreeWidgetItem* item, int column, const QString& text) {
  item->setText(column, text.size() > kMaxShownChars
                            ? text.left(kMaxShownChars / 2) + QChar(0x2026) + text.right(kMaxShownChars / 2)
                            : text);
  item->setToolTip(column, text.size() > kMaxTipChars ? text.left(kMaxTipChars) + QChar(0x2026) : text);
}

}  // namespace

CRecoveryDlg::CRecoveryDlg(const std::vector<Row>& rows, QWidget* parent) : QDialog(parent) {
  setObjectName("RecoveryDlg");
  setWindowTitle(Text(recovery_text::kDialogTitle));
  auto* top = new QVBoxLayout(this);
  auto* text = new QLabel(Text(recovery_text::kDialogText), this);
  text->setWordWrap(true);
  top->addWidget(text);

  m_pList = new QTreeWidget(this);
  m_pList->setObjectName("RecoveryList");
  m_pList->setRootIsDecorated(false);
  // One answer covers the whole list, so single rows cannot be picked.
  m_pList->setSelectionMode(QAbstractItemView::NoSelection);
  m_pList->setHeaderLabels({Text(recovery_text::kColumnName), Text(recovery_text::kColumnPath),
                            Text(recovery_text::kColumnTime), Text(recovery_text::kColumnState)});
  bool anyRestorable = false;
  for (const Row& r : rows) {
    auto* item = new QTreeWidgetItem(m_pList);
    SetCapped(item, 0, QString::fromStdString(r.name));
    SetCapped(item, 1, r.path.empty() ? Text(recovery_text::kNeverSaved)
                                      : QString::fromStdString(partiva::DisplayPath(r.path)));
    // Seconds since 1970; zero or less leaves the cell empty instead of showing a date around
    // 1970.
    item->setText(2, r.changed > 0 ? QDateTime::fromSecsSinceEpoch(r.changed).toString("yyyy/MM/dd HH:mm:ss")
                                   : QString());
    // The text follows problem and the red colour follows restorable, so a row may name a problem
    // and still be restorable.
    SetCapped(item, 3, r.problem.empty() ? Text(recovery_text::kRestorable) : QString::fromStdString(r.problem));
    if (!r.restorable) item->setForeground(3, QColor(192, 0, 0));
    anyRestorable |= r.restorable;
  }
  m_pList->setTextElideMode(Qt::ElideMiddle);
  for (int c = 0; c < 4; ++c) {
    // Measures the rows, so it has to come after they are filled in.
    m_pList->resizeColumnToContents(c);
    // The limits exist for the first two columns only; the check on c also keeps the index inside
    // the array.
    if (c < 2 && m_pList->columnWidth(c) > kMaxColumnWidth[c]) m_pList->setColumnWidth(c, kMaxColumnWidth[c]);
  }
  top->addWidget(m_pList, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  m_pRestore = new QPushButton(Text(recovery_text::kRestore), this);
  m_pRestore->setObjectName("Restore");
  m_pRestore->setEnabled(anyRestorable);
  m_pRestore->setDefault(anyRestorable);
  auto* discard = new QPushButton(Text(recovery_text::kDiscard), this);
  discard->setObjectName("Discard");
  // Buttons in a dialog are auto-default unless told otherwise, and Enter would then press this
  // one when it has the focus.
  discard->setAutoDefault(false);
  auto* later = new QPushButton(Text(recovery_text::kLater), this);
  later->setObjectName("Later");
  later->setAutoDefault(false);
  buttons->addWidget(m_pRestore);
  buttons->addWidget(discard);
  buttons->addWidget(later);
  top->addLayout(buttons);
  resize(900, 320);

  connect(m_pRestore, &QPushButton::clicked, this, [this] { done(kRestore); });
  connect(discard, &QPushButton::clicked, this, [this] { OnDiscard(); });
  connect(later, &QPushButton::clicked, this, &QDialog::reject);
}

// Calls done only on Yes; with No the recovery dialog stays open and the user can choose again.
void CRecoveryDlg::OnDiscard() {
  QMessageBox box(QMessageBox::Warning, Text(recovery_text::kDialogTitle), Text(recovery_text::kConfirmDiscard),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setObjectName("RecoveryDiscardConfirm");
  box.button(QMessageBox::Yes)->setText(QStringLiteral("はい(&Y)"));
  box.button(QMessageBox::No)->setText(QStringLiteral("いいえ(&N)"));
  // Enter pressed without reading keeps the recovery data.
  box.setDefaultButton(QMessageBox::No);
  if (partiva::RunModalDialog(box) == QMessageBox::Yes) done(kDiscard);
}
