#include "mml/GenerateThread.h"

namespace partiva::mml {

int GenerateThreadProc(GenerateJob* pJob) {
  GenerateOrviData(*pJob);
  // A stop request may arrive between reading the state and changing it, so
  // the change is retried with the value the exchange found.
  uint8_t nState = pJob->m_nState.load(std::memory_order_acquire);
  for (;;) {
    if (nState == kStateStopRequested) {
      if (pJob->m_nState.compare_exchange_weak(nState, kStateStopped, std::memory_order_acq_rel))
        return 1;
    } else if (nState == kStateRunning) {
      if (pJob->m_nState.compare_exchange_weak(nState, kStateFinished, std::memory_order_acq_rel))
        return 0;
    } else {
      // Already ended: the job was run twice without being reset.
      return nState == kStateStopped ? 1 : 0;
    }
  }
}

bool RequestStop(GenerateJob& job) {
  uint8_t nExpected = kStateRunning;
  return job.m_nState.compare_exchange_strong(nExpected, kStateStopRequested, std::memory_order_acq_rel);
}

GenerateWorker::~GenerateWorker() {
  if (m_thread.joinable()) {
    RequestStop(m_job);
    m_thread.join();
  }
}

void GenerateWorker::Start() {
  if (m_thread.joinable() || m_nExitCode != -1) return;
  m_job.m_nState.store(kStateRunning, std::memory_order_release);
  m_thread = std::thread([this] { m_nExitCode = GenerateThreadProc(&m_job); });
}

int GenerateWorker::Join() {
  if (m_thread.joinable()) m_thread.join();
  return m_nExitCode;
}

}  // namespace partiva::mml
