#pragma once
// The built-in player: one synthesizer whose SoundFont is loaded once, in
// the background, and one performance at a time played through an audio
// driver. Every slow step (loading, opening and closing the sound device)
// runs on the player's own control thread; the caller's calls return at
// once and it learns what happened from Status().
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "perform/Performance.h"

namespace partiva::audio {

class SynthEngine;
class PerformanceCursor;
class AudioSink;

// Audio outputs tried in order when the setting names none.
std::vector<std::string> DefaultAudioDrivers();

class Player {
 public:
  enum class State { kIdle, kStarting, kPlaying, kFailed };
  enum class Failure { kNone, kNoSoundFont, kBadSoundFont, kNoAudioDevice };

  struct Status {
    State state = State::kIdle;
    Failure failure = Failure::kNone;
    std::string detail;     // the SoundFont path or the drivers tried (UTF-8)
    uint64_t serial = 0;    // of the Play call this status belongs to
    uint64_t frame = 0;     // frames played so far
    bool soundFontReady = false;
  };

  // `audioDriver`: a FluidSynth driver name, "null" (plays in real time to
  // nowhere), "file:PATH" (plays in real time into a WAV file), or "" to try
  // DefaultAudioDrivers().
  Player(std::string soundFont, std::string audioDriver);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Changes the SoundFont (loaded before the next playback) or the output.
  void Configure(std::string soundFont, std::string audioDriver);
  // Starts playing `performance` from its tick 0, stopping whatever plays.
  // Returns the serial that Status() reports for this playback.
  uint64_t Play(std::shared_ptr<const perform::Performance> performance);
  void Stop();
  Status GetStatus() const;
  // Blocks until the SoundFont has been tried (benchmarks and tests).
  void WaitUntilLoaded();

  // The audio driver's callback (public for the sinks).
  int RenderCallback(int len, int nfx, float* fx[], int nout, float* out[]);

 private:
  struct Command {
    enum Kind { kNone, kPlay, kStop } kind = kNone;
    std::shared_ptr<const perform::Performance> performance;
    uint64_t serial = 0;
  };
  void Run();
  bool EnsureLoaded(std::unique_lock<std::mutex>& lock);
  void CloseOutput();
  bool OpenOutput(std::string& tried);
  void SetStatus(State state, Failure failure, const std::string& detail, uint64_t serial);

  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_loaded;
  Command m_command;
  bool m_bQuit = false;
  std::string m_strSoundFont, m_strDriver;
  bool m_bReload = true;
  Status m_status;
  uint64_t m_nSerial = 0;

  // Owned by the control thread.
  std::unique_ptr<SynthEngine> m_pEngine;
  std::unique_ptr<AudioSink> m_pSink;
  std::unique_ptr<PerformanceCursor> m_pCursor;  // read by the audio callback while the sink runs
  std::string m_strLoadedFont;
  bool m_bTried = false;

  std::atomic<uint64_t> m_nFrame{0};
  std::atomic<bool> m_bEnded{false};
  std::thread m_thread;
};

}  // namespace partiva::audio
