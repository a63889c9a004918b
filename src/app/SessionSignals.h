#pragma once
// SIGTERM and SIGHUP (logout, shutdown, a plain `kill`) reach the program as
// a call on the user-interface thread: the signal handler only writes the
// signal's number into a pipe, and a socket notifier in the event loop reads
// it and runs the callback there, where any of the program's code may run.
#include <QObject>

#include <functional>

class QSocketNotifier;

class CSessionSignals : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers; `onSignal` gets the signal's number.
  explicit CSessionSignals(std::function<void(int)> onSignal, QObject* parent = nullptr);
  // Restores the handlers there were before.
  ~CSessionSignals() override;
  bool IsInstalled() const { return m_pNotifier != nullptr; }

 private:
  void OnReadable();

  std::function<void(int)> m_onSignal;
  QSocketNotifier* m_pNotifier = nullptr;
};
