#pragma once
// The small modal window shown while the generation worker runs (dialog
// 245): a stop button, and a 250 ms timer that watches the job's state and
// closes the window with OK when the text is complete, with Cancel when the
// run was stopped.
#include <QDialog>

#include <memory>

#include "mml/GenerateThread.h"

class QPushButton;
class QTimer;

namespace partiva::mml {

class CGenerateProgressDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CGenerateProgressDlg(QWidget* parent = nullptr);
  ~CGenerateProgressDlg() override;

  // Filled by the caller before DoModal; m_strResult holds the body after
  // DoModal returned Accepted.
  GenerateJob m_Job;

  // Starts the worker and the timer, runs the window modally and waits for
  // the worker to end. Accepted only when the text is complete; Rejected
  // when the run was stopped (the text is then incomplete).
  int DoModal();

  // The stop button and Esc: asks a running generation to stop, once.
  void OnStop();

  // Polling period of the state.
  static constexpr int kTimerId = 1;
  static constexpr int kPollMilliseconds = 250;

 protected:
  void reject() override;  // Esc stops instead of closing
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnInitDialog();
  void OnTimer();

  GenerateWorker m_Worker{m_Job};
  QPushButton* m_pStopButton = nullptr;
  QTimer* m_pTimer = nullptr;
};

}  // namespace partiva::mml
