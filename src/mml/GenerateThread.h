#pragma once
// The generation worker: GenerateThreadProc runs on its own thread, and the
// state byte is the only thing the user-interface thread and the worker both
// change, each change one compare-and-exchange:
//   running -> stop requested (RequestStop, only while still running)
//   running -> finished, stop requested -> stopped (the worker's last step).
#include <cstdint>
#include <thread>

#include "mml/GenerateJob.h"

namespace partiva::mml {

// Runs GenerateOrviData, then sets the end state. Returns 1 when the run was
// stopped (also when the request came after the text was complete), 0 when
// it finished.
int GenerateThreadProc(GenerateJob* pJob);

// Asks a running generation to stop. True when the request was taken (the
// state was still running); false when it had already left that state.
bool RequestStop(GenerateJob& job);

// The current state, as the progress dialog's timer reads it.
inline uint8_t GetState(const GenerateJob& job) { return job.m_nState.load(std::memory_order_acquire); }

// True once the worker has set an end state; m_strResult may then be read.
inline bool IsEnded(uint8_t nState) { return nState == kStateFinished || nState == kStateStopped; }

// Owns the worker thread of one job. The job must outlive the worker; the
// destructor asks a still-running generation to stop and waits for it.
class GenerateWorker {
 public:
  explicit GenerateWorker(GenerateJob& job) : m_job(job) {}
  ~GenerateWorker();
  GenerateWorker(const GenerateWorker&) = delete;
  GenerateWorker& operator=(const GenerateWorker&) = delete;

  // Sets the state to running and starts GenerateThreadProc on a new thread.
  // Does nothing when a thread was already started.
  void Start();
  // Waits for the thread; returns its exit code (0 finished, 1 stopped), or
  // -1 when no thread was started.
  int Join();

 private:
  GenerateJob& m_job;
  std::thread m_thread;
  int m_nExitCode = -1;
};

}  // namespace partiva::mml
