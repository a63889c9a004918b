#pragma once
// Dialog 224: the start-up logo with the version text; it closes itself one
// second after it has been shown.
#include <QDialog>
#include <QTimer>

#include <string>

class QLabel;

class CSplashDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kShowMs = 1000;  // timer 1

  explicit CSplashDlg(const std::string& versionText, QWidget* parent = nullptr);

  QString GetVersionText() const;
  bool IsTimerActive() const { return m_timer.isActive(); }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* m_pVersion;
  QTimer m_timer;
};
