#pragma once
// Values of a generation job's state byte (GenerateJob::m_nState).
#include <cstdint>

namespace partiva::mml {

constexpr uint8_t kStateRunning = 0;
constexpr uint8_t kStateStopRequested = 1;
constexpr uint8_t kStateFinished = 2;
constexpr uint8_t kStateStopped = 3;

}  // namespace partiva::mml
