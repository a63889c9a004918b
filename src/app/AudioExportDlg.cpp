/*
 * Renders a performance into an audio file on a worker thread while a modal window polls the
 * progress. While both threads run they talk through atomics: the worker writes the counts and
 * m_bDone, the window sets m_bStop. m_strError and m_result are plain members, so DoModal reads
 * the result only after the join.
 */
#include "app/AudioExportDlg.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "StringTable.h"
#include "app/AppTexts.h"
#include "audio/Synth.h"
#include "perform/Performance.h"
#include "platform/qt/DialogRunner.h"

namespace {
constexpr int kPollMs = 100;
}

CAudioExportDlg::CAudioExportDlg(std::shared_ptr<const partiva::perform::Performance> performance,
                                 std::string soundFont, std::string path, QWidget* parent)
    : QDialog(parent),
      m_pPerformance(std::move(performance)),
      m_strSoundFont(std::move(soundFont)),
      m_strPath(std::move(path)) {
  setObjectName("AudioExport");
  setWindowTitle(QString::fromStdString(partiva::LoadResourceString(app_text::kAudioExportTitle)));
  auto* top = new QVBoxLayout(this);
  auto* text = new QLabel(QString::fromStdString(partiva::LoadResourceString(app_text::kAudioExportProgress)), this);
  top->addWidget(text);
  auto* file = new QLabel(QString::fromStdString(m_strPath), this);
  // Plain text keeps Qt from taking a path with markup characters for rich text.
  file->setTextFormat(Qt::PlainText);
  top->addWidget(file);
  m_pBar = new QProgressBar(this);
  m_pBar->setObjectName("1000");
  m_pBar->setRange(0, 1000);
  m_pBar->setValue(0);
  m_pBar->setMinimumWidth(360);
  top->addWidget(m_pBar);
  m_pStop = new QPushButton(QStringLiteral("中止"), this);
  m_pStop->setObjectName("2");
  top->addWidget(m_pStop, 0, Qt::AlignRight);
  connect(m_pStop, &QPushButton::clicked, this, [this] { OnStop(); });
  m_timer.setInterval(kPollMs);
  connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

CAudioExportDlg::~CAudioExportDlg() {
  // Destroying a thread that is still joinable would terminate the program.
  m_bStop = true;
  if (m_worker.joinable()) m_worker.join();
}

partiva::audio::ExportResult CAudioExportDlg::DoModal() {
  m_worker = std::thread([this] {
    partiva::audio::SynthEngine engine;
    std::string error;
    if (!engine.Load(m_strSoundFont, error)) {
      m_strError = error;
      m_result = partiva::audio::ExportResult::kFailed;
    } else if (m_bStop) {
      // A stop pressed while the SoundFont was loading ends here, before any rendering starts.
      m_result = partiva::audio::ExportResult::kStopped;
    } else {
      m_result = partiva::audio::RenderToFile(
          engine, m_pPerformance, m_strPath,
          [this](uint64_t done, uint64_t total) {
            m_nDone = done;
            m_nTotal = total;
            return !m_bStop.load();
          },
          m_strError);
    }
    // Set last, since the window may close as soon as it sees this flag; the result and error are
    // written by then.
    m_bDone = true;
  });
  m_timer.start();
  partiva::RunModalDialog(*this);
  m_timer.stop();
  // The window may have been closed from outside: the worker stops then.
  if (!m_bDone) m_bStop = true;
  m_worker.join();
  return m_result;
}

void CAudioExportDlg::OnTimer() {
  const uint64_t total = m_nTotal, done = m_nDone;
  // The total is 0 until the first progress call. 48000 of 192000 done gives 250 on the bar's
  // scale of 1000.
  if (total) m_pBar->setValue(static_cast<int>(1000.0 * double(done) / double(total)));
  // Accepted only closes the window; success or failure is told by m_result.
  if (m_bDone) QDialog::done(QDialog::Accepted);
}

void CAudioExportDlg::OnStop() {
  m_bStop = true;
  m_pStop->setEnabled(false);
}

void CAudioExportDlg::reject() {
  // Esc stops; the window closes when the worker has ended.
  if (!m_bDone) {
    OnStop();
    return;
  }
  QDialog::reject();
}

void CAudioExportDlg::closeEvent(QCloseEvent* event) {
  if (!m_bDone) {
    OnStop();
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}
