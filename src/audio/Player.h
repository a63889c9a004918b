#pragma once
// The built-in player: one synthesizer whose SoundFont is loaded once, in
// the background, and one performance at a time played through an audio
// driver. Every slow step (loading, opening and closing the sound device)
// runs on the player's own control thread; the caller's calls return at
// once and it learns what happened from Status().
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "perform/Performance.h"

namespace partiva::audio {

class SynthEngine;
class PerformanceCursor;
class AudioSink;

// Audio outputs tried in order when the setting names none.
std::vector<std::string> DefaultAudioDrivers();
// The sound-server outputs this build of the synthesizer can use, of
// "pulseaudio", "pipewire", "jack", "alsa", in that order.
std::vector<std::string> AvailableAudioDrivers();

// A note sounded on its own while writing (audition, or a MIDI keyboard's
// note played through): on the member's audition channel, with its
// instrument, for `millis` milliseconds.
struct AuditionNote {
  uint8_t member = 0;   // 0-15 (A-O, Z); member J (9) plays the percussion kit
  uint8_t bank = 0;
  uint8_t program = 0;
  uint8_t key = 60;
  uint8_t velocity = 100;
  uint32_t millis = 500;  // 0: until NoteOff for the same member and key
};

// How a playback runs beside the music itself.
struct PlayOptions {
  // Plays again from `loopFromTick` each time the performance reaches
  // `loopEndTick` (0: its end tick), until stopped.
  bool loop = false;
  uint64_t loopFromTick = 0;
  uint64_t loopEndTick = 0;
  // Clicks on the beats of the time signature (the first beat of a measure
  // higher), on a channel of the player's own: never part of the music.
  bool metronome = false;
  // One measure of clicks before the music starts.
  bool countIn = false;
};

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
    uint64_t tick = 0;      // the performance's tick now playing (during a count-in: 0)
    uint32_t loops = 0;     // how often a looping playback has started again
    bool countingIn = false;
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
  uint64_t Play(std::shared_ptr<const perform::Performance> performance, const PlayOptions& options = {});
  void Stop();

  // Sounds a note beside whatever plays. Returns at once; the output opens
  // first when it is closed (see KeepOutputOpen), and a preset whose
  // samples are not in memory yet is read on the player's thread first.
  void Audition(const AuditionNote& note);
  void AuditionOff(uint8_t member, uint8_t key);
  // While true, the output stays open when nothing plays, so an audition
  // sounds within one output period.
  void KeepOutputOpen(bool keep);
  // Frames the output has asked for since it opened last (the audio
  // callback's clock), and for the last audition the output frame at its
  // request (the clock between callbacks runs on with the wall clock) and of
  // its first audible sample (for latency measurements).
  uint64_t OutputFrames() const { return m_nOutputFrames.load(); }
  struct AuditionTiming {
    uint64_t requestFrame = 0;   // output frame when the request was made
    uint64_t firstSoundFrame = 0;  // output frame of its first non-silent sample (0: none yet)
  };
  AuditionTiming LastAuditionTiming() const;
  Status GetStatus() const;
  // Blocks until the SoundFont has been tried (benchmarks and tests).
  void WaitUntilLoaded();

  // The audio driver's callback (public for the sinks).
  int RenderCallback(int len, int nfx, float* fx[], int nout, float* out[]);

 private:
  struct Command {
    enum Kind { kNone, kPlay, kStop } kind = kNone;
    std::shared_ptr<const perform::Performance> performance;
    PlayOptions options;
    uint64_t serial = 0;
  };
  struct QueuedAudition {
    AuditionNote note;
    bool off = false;
    uint64_t requestFrame = 0;
  };
  static constexpr size_t kMaxAuditions = 256;
  void RenderAuditions(int len);
  bool AuditionsPending();
  std::chrono::steady_clock::time_point LastAuditionTime();
  bool IsPresetReady(const AuditionNote& note) const;
  void LoadAuditionPresets();
  void ForgetAuditionPrograms();
  bool OpenIdleOutput();
  void Click(bool accent);
  void PreparePractice(const PlayOptions& options, const perform::Performance& performance);
  uint64_t FirstBeatFrom(uint64_t tick) const;
  uint64_t OutputFrameNow() const;
  uint64_t CountInClickFrame(uint64_t beat) const;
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
  std::atomic<uint64_t> m_nTick{0};
  std::atomic<uint32_t> m_nLoops{0};
  std::atomic<bool> m_bCountingIn{false};
  std::atomic<bool> m_bEnded{false};
  bool m_bKeepOpen = false;
  bool m_bIdleFailed = false;  // the kept-open output did not open: not retried until the settings change
  bool WantsIdleOutput() const { return m_bKeepOpen && !m_bIdleFailed && !m_bReload; }

  // Auditions: queued by any thread, taken by the audio callback (which
  // never waits for the lock: a busy queue waits for the next period).
  std::mutex m_auditionMutex;
  std::vector<QueuedAudition> m_auditions;        // waiting for the callback
  std::vector<QueuedAudition> m_auditionsToLoad;  // waiting for their samples (control thread)
  bool m_bWantOutput = false;                     // an audition came while the output was closed
  bool m_bOutputOpen = false;
  std::set<std::pair<int, int>> m_readyPresets;   // (bank, program) whose samples are in memory
  std::chrono::steady_clock::time_point m_lastAudition{};
  // Owned by the audio callback while the output runs.
  struct Sounding {
    uint8_t channel = 0, key = 0;
    uint64_t endFrame = 0;  // 0: until its note-off
  };
  std::vector<QueuedAudition> m_auditionBatch;
  std::vector<Sounding> m_sounding;
  int m_auditionBank[16];
  int m_auditionProgram[16];
  std::atomic<uint64_t> m_nOutputFrames{0};
  std::atomic<uint64_t> m_nCallbackStartFrame{0};
  std::atomic<int64_t> m_nCallbackStartNs{0};  // steady clock; 0 before the first callback
  std::atomic<uint64_t> m_nAuditionRequestFrame{0};
  std::atomic<uint64_t> m_nAuditionSoundFrame{0};
  bool m_bAuditionListening = false;  // callback: waiting for the last audition's first sound

  // The running playback's practice aids, set before its output opens and
  // then read by the callback alone.
  PlayOptions m_options;
  uint64_t m_nBeatTicks = perform::kTicksPerQuarter;
  uint64_t m_nMeasureTicks = 4 * perform::kTicksPerQuarter;
  uint64_t m_nLoopEndFrame = 0;
  uint64_t m_nNextClickTick = 0, m_nNextClickFrame = 0;
  uint64_t m_nCountInStartTick = 0, m_nCountInFrames = 0, m_nCountInPos = 0, m_nCountInClicks = 0;
  std::thread m_thread;
};

}  // namespace partiva::audio
