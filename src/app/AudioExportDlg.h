#pragma once
// Tools > "オーディオ書き出し...": the progress window of an offline audio
// export. A worker thread loads the SoundFont into a synthesizer of its own
// (playback goes on undisturbed) and renders the performance into the file;
// the window shows how far it got and its stop button (or Esc) ends it,
// leaving no partial file behind.
#include <QDialog>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "audio/AudioExport.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace partiva::perform {
struct Performance;
}

class CAudioExportDlg : public QDialog {
  Q_OBJECT

 public:
  CAudioExportDlg(std::shared_ptr<const partiva::perform::Performance> performance, std::string soundFont,
                  std::string path, QWidget* parent = nullptr);
  ~CAudioExportDlg() override;

  // Runs the export behind the window; the result once the worker has ended.
  partiva::audio::ExportResult DoModal();
  const std::string& GetError() const { return m_strError; }
  // The stop button and Esc: the worker stops after its current block.
  void OnStop();

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnTimer();

  std::shared_ptr<const partiva::perform::Performance> m_pPerformance;
  std::string m_strSoundFont, m_strPath, m_strError;
  std::atomic<bool> m_bStop{false};
  std::atomic<bool> m_bDone{false};
  std::atomic<uint64_t> m_nDone{0}, m_nTotal{0};
  partiva::audio::ExportResult m_result = partiva::audio::ExportResult::kFailed;
  std::thread m_worker;
  QTimer m_timer;
  QProgressBar* m_pBar;
  QPushButton* m_pStop;
};
