/*
 * Runs the generation worker behind a small modal window and reports whether its text is complete.
 * DoModal starts worker and timer, and the timer polls the job's state until it reads finished or
 * stopped. The stop button, Esc and a close request all lead to OnStop, which only asks the worker
 * to end; the window stays until the timer sees the result. The job's state is what links the
 * window and the worker.
 */
#include "mml/qt/GenerateProgressDlg.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/qt/DialogRunner.h"

namespace partiva::mml {

CGenerateProgressDlg::CGenerateProgressDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("245"));
  setModal(true);

  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("icon129"));
  QPixmap picture(QStringLiteral(":/app/icon_129_32.png"));
  if (!picture.isNull()) icon->setPixmap(picture);
  icon->setFixedSize(32, 32);

  auto* title = new QLabel(QStringLiteral("Orvi 演奏データを生成中..."), this);
  auto* edit = new QLineEdit(this);  // nothing writes here
  edit->setObjectName(QStringLiteral("1181"));
  edit->setReadOnly(true);
  auto* product = new QLabel(QStringLiteral("Partiva\u3000Version 2.0 - Orvi Data Generator"), this);

  m_pStopButton = new QPushButton(QStringLiteral("中止"), this);
  m_pStopButton->setObjectName(QStringLiteral("2"));
  m_pStopButton->setAutoDefault(false);
  connect(m_pStopButton, &QPushButton::clicked, this, [this] { OnStop(); });

  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addWidget(title, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(product, 1);
  bottom->addWidget(m_pStopButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(edit);
  layout->addLayout(bottom);

  m_pTimer = new QTimer(this);
  m_pTimer->setInterval(kPollMilliseconds);
  connect(m_pTimer, &QTimer::timeout, this, [this] { OnTimer(); });
}

// The worker is declared after the job it refers to, so it is destroyed first and the job outlives
// it.
CGenerateProgressDlg::~CGenerateProgressDlg() = default;  // the worker is stopped and joined

void CGenerateProgressDlg::OnInitDialog() {
  m_Worker.Start();  // sets the state to running first
  m_pTimer->start();
}

void CGenerateProgressDlg::OnTimer() {
  uint8_t state = GetState(m_Job);
  if (state == kStateFinished) {
    m_pTimer->stop();
    done(QDialog::Accepted);
  } else if (state == kStateStopped) {
    m_pTimer->stop();
    // It has to be done() here, since reject() is overridden to request a stop and would not close
    // the window.
    done(QDialog::Rejected);
  }
}

void CGenerateProgressDlg::OnStop() {
  // Once the run has finished, a late press changes nothing, and the next timer tick still accepts
  // the text.
  if (GetState(m_Job) != kStateRunning) return;
  m_pStopButton->setText(QStringLiteral("停止中"));
  m_pStopButton->setEnabled(false);
  RequestStop(m_Job);
}

// QDialog sends Esc here. The base version is left uncalled, as it would close the window while
// the worker is still running.
void CGenerateProgressDlg::reject() { OnStop(); }

void CGenerateProgressDlg::closeEvent(QCloseEvent* event) {
  // Only the timer closes the window; a close request counts as stop.
  OnStop();
  event->ignore();
}

int CGenerateProgressDlg::DoModal() {
  OnInitDialog();
  int result = RunModalDialog(*this);
  m_pTimer->stop();
  // The request comes before Join, so that a window ended without acceptance does not wait for the
  // whole generation.
  if (result != QDialog::Accepted) RequestStop(m_Job);
  // After this the worker no longer writes to the job, so the caller can read m_strResult.
  m_Worker.Join();
  // The text is handed over only when the worker completed it.
  return result == QDialog::Accepted && GetState(m_Job) == kStateFinished ? QDialog::Accepted
                                                                          : QDialog::Rejected;
}

}  // namespace partiva::mml
