#pragma once
// Gathers the keys of a MIDI keyboard into the notes of step entry: keys
// pressed together (the first and the last within the chord window) make
// one chord; a chord is complete when its window has passed, or earlier,
// when one of its keys is released. Standard library only; the caller
// passes the times.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace partiva::audio {

class StepChords {
 public:
  static constexpr int64_t kDefaultWindowNs = 40'000'000;  // 40 ms

  explicit StepChords(int64_t windowNs = kDefaultWindowNs) : m_nWindow(windowNs) {}

  // A key went down at `timeNs`. A key that starts a new chord first
  // completes the one before, which is returned.
  std::optional<std::vector<uint8_t>> Press(uint8_t key, int64_t timeNs) {
    std::optional<std::vector<uint8_t>> done;
    if (!m_keys.empty() && timeNs - m_nStart > m_nWindow) done = Take();
    if (m_keys.empty()) m_nStart = timeNs;
    if (std::find(m_keys.begin(), m_keys.end(), key) == m_keys.end()) m_keys.push_back(key);
    return done;
  }
  // A key went up: a chord still gathering that holds it is complete.
  std::optional<std::vector<uint8_t>> Release(uint8_t key) {
    if (std::find(m_keys.begin(), m_keys.end(), key) == m_keys.end()) return std::nullopt;
    return Take();
  }
  // The chord whose window has passed by `timeNs`, if any.
  std::optional<std::vector<uint8_t>> Poll(int64_t timeNs) {
    if (m_keys.empty() || timeNs - m_nStart < m_nWindow) return std::nullopt;
    return Take();
  }
  // When the gathering chord is due (for a wait with a timeout); nullopt
  // when nothing gathers.
  std::optional<int64_t> Due() const {
    if (m_keys.empty()) return std::nullopt;
    return m_nStart + m_nWindow;
  }

 private:
  std::vector<uint8_t> Take() {
    std::vector<uint8_t> keys;
    keys.swap(m_keys);
    std::sort(keys.begin(), keys.end());  // lowest first, as a chord is written
    return keys;
  }

  int64_t m_nWindow;
  int64_t m_nStart = 0;
  std::vector<uint8_t> m_keys;
};

}  // namespace partiva::audio
