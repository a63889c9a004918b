/*
 * Turns SIGTERM and SIGHUP into calls of m_onSignal from the Qt event loop. The pipe and the saved
 * handlers are globals, since a signal handler gets no object pointer, so one instance at a time
 * can own them.
 */
#include "app/SessionSignals.h"

#include <QSocketNotifier>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

#ifndef _WIN32
int g_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGHUP};
struct sigaction g_previous[2];

void OnSignal(int sig) {
  // Only what is safe inside a signal handler: one write to the pipe.
  const int saved = errno;
  const char byte = static_cast<char>(sig);
  if (g_pipe[1] >= 0) (void)!write(g_pipe[1], &byte, 1);
  errno = saved;
}
#endif

}  // namespace

CSessionSignals::CSessionSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal)) {
#ifndef _WIN32
  if (g_pipe[0] >= 0) return;  // one watcher at a time
  // Non-blocking at both ends: a full pipe can't stall the handler, and the read loop in
  // OnReadable ends once the pipe is drained.
  if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_pipe[0] = g_pipe[1] = -1;
    return;
  }
  m_pNotifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(m_pNotifier, &QSocketNotifier::activated, this, [this] { OnReadable(); });
  for (int i = 0; i < 2; ++i) {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(kSignals[i], &sa, &g_previous[i]);
  }
#endif
}

CSessionSignals::~CSessionSignals() {
#ifndef _WIN32
  // Without a notifier this instance owns neither the pipe nor the handlers and must leave them
  // alone.
  if (!m_pNotifier) return;
  // The old handlers return before the pipe closes; otherwise a signal could write to a closed
  // descriptor.
  for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  delete m_pNotifier;
  m_pNotifier = nullptr;
  close(g_pipe[0]);
  close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
#endif
}

void CSessionSignals::OnReadable() {
#ifndef _WIN32
  char buf[16];
  ssize_t n;
  while ((n = read(g_pipe[0], buf, sizeof buf)) > 0)
    for (ssize_t i = 0; i < n; ++i)
      if (m_onSignal) m_onSignal(static_cast<unsigned char>(buf[i]));
#endif
}
