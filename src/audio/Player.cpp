#include "audio/Player.h"

#include <fluidsynth.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>

#include "audio/Synth.h"

namespace partiva::audio {

// An audio output: calls the player's callback for every period while it
// exists; its destructor returns only after the last call has ended.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
};

namespace {
// Frames after the last sound's end during which the release and reverb may
// still ring before playback counts as finished.
constexpr uint64_t kTailFrames = static_cast<uint64_t>(2.0 * kSampleRate);
constexpr int kClockPeriod = 256;
constexpr int kOutputPeriod = 256;
constexpr int kOutputPeriods = 2;
// A sample beyond this counts as sound (about -80 dB).
constexpr float kAudible = 1e-4f;
// An output opened for auditions alone stays this long after the last one.
constexpr auto kIdleOutputKept = std::chrono::seconds(10);
// Woodblocks of the percussion kit: high for the first beat of a measure.
constexpr uint8_t kClickKeys[2] = {76, 77};

int Trampoline(void* data, int len, int nfx, float* fx[], int nout, float* out[]) {
  return static_cast<Player*>(data)->RenderCallback(len, nfx, fx, nout, out);
}

class FluidSink : public AudioSink {
 public:
  explicit FluidSink(fluid_audio_driver_t* driver) : m_pDriver(driver) {}
  ~FluidSink() override { delete_fluid_audio_driver(m_pDriver); }

 private:
  fluid_audio_driver_t* m_pDriver;
};

// Plays in real time without a sound card: a thread asks for each period
// when its time has come, and writes the sound into a WAV file when given.
class ClockSink : public AudioSink {
 public:
  ClockSink(Player* player, const std::string& path) : m_pPlayer(player) {
    if (!path.empty()) {
      SF_INFO info{};
      info.samplerate = static_cast<int>(kSampleRate);
      info.channels = 2;
      info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
      m_pFile = sf_open(path.c_str(), SFM_WRITE, &info);
    }
    // Started last, because Run reads m_pFile without a lock.
    m_thread = std::thread([this] { Run(); });
  }
  ~ClockSink() override {
    m_bQuit = true;
    // Joined before the file is closed, since Run may still be writing its last period.
    m_thread.join();
    if (m_pFile) sf_close(m_pFile);
  }
  bool Usable(const std::string& path) const { return path.empty() || m_pFile != nullptr; }

 private:
  void Run() {
    std::vector<float> left(kClockPeriod), right(kClockPeriod), both(2 * kClockPeriod);
    const auto start = std::chrono::steady_clock::now();
    uint64_t frames = 0;
    while (!m_bQuit) {
      // Cleared for each period because RenderCallback leaves the buffers untouched once playback
      // has ended; the previous period would otherwise sound again.
      std::fill(left.begin(), left.end(), 0.0f);
      std::fill(right.begin(), right.end(), 0.0f);
      float* out[2] = {left.data(), right.data()};
      m_pPlayer->RenderCallback(kClockPeriod, 0, nullptr, 2, out);
      if (m_pFile) {
        for (int i = 0; i < kClockPeriod; ++i) {
          both[2 * i] = left[i];
          both[2 * i + 1] = right[i];
        }
        sf_writef_float(m_pFile, both.data(), kClockPeriod);
      }
      frames += kClockPeriod;
      // The deadline is counted from the start and not from the last wake-up, so delays do not add
      // up: at 44.1 kHz, 256 frames are due after 5804 microseconds and 512 after 11609.
      std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<int64_t>(frames * 1e6 / kSampleRate)));
    }
  }

  Player* m_pPlayer;
  SNDFILE* m_pFile = nullptr;
  std::atomic<bool> m_bQuit{false};
  std::thread m_thread;
};
}  // namespace

std::vector<std::string> DefaultAudioDrivers() { return {"pulseaudio", "alsa"}; }

std::vector<std::string> AvailableAudioDrivers() {
  fluid_settings_t* settings = new_fluid_settings();
  std::vector<std::string> known;
  fluid_settings_foreach_option(
      settings, "audio.driver", &known,
      [](void* data, const char*, const char* option) { static_cast<std::vector<std::string>*>(data)->push_back(option); });
  delete_fluid_settings(settings);
  std::vector<std::string> out;
  for (const char* name : {"pulseaudio", "pipewire", "jack", "alsa"})
    if (std::find(known.begin(), known.end(), name) != known.end()) out.push_back(name);
  return out;
}

Player::Player(std::string soundFont, std::string audioDriver)
    : m_strSoundFont(std::move(soundFont)), m_strDriver(std::move(audioDriver)) {
  // The callback's lists never grow while audio runs.
  m_auditions.reserve(kMaxAuditions);
  m_auditionBatch.reserve(kMaxAuditions);
  m_sounding.reserve(kMaxAuditions);
  ForgetAuditionPrograms();
  m_thread = std::thread([this] { Run(); });
}

void Player::ForgetAuditionPrograms() {
  for (int i = 0; i < 16; ++i) m_auditionBank[i] = m_auditionProgram[i] = -1;
}

Player::~Player() {
  {
    // Set under the mutex so that the control thread cannot miss it between testing its wait
    // condition and going to sleep.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bQuit = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

void Player::Configure(std::string soundFont, std::string audioDriver) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (soundFont != m_strSoundFont) m_bReload = true;
  m_bIdleFailed = false;
  m_strSoundFont = std::move(soundFont);
  m_strDriver = std::move(audioDriver);
  m_wake.notify_all();
}

uint64_t Player::Play(std::shared_ptr<const perform::Performance> performance, const PlayOptions& options) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_command.kind = Command::kPlay;
  m_command.performance = std::move(performance);
  m_command.options = options;
  m_command.serial = ++m_nSerial;
  m_status.state = State::kStarting;
  m_status.failure = Failure::kNone;
  m_status.detail.clear();
  m_status.serial = m_nSerial;
  m_nFrame = 0;
  m_wake.notify_all();
  return m_nSerial;
}

void Player::Stop() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_command = Command{};
  m_command.kind = Command::kStop;
  if (m_status.state == State::kStarting || m_status.state == State::kPlaying) m_status.state = State::kIdle;
  m_wake.notify_all();
}

Player::Status Player::GetStatus() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  Status s = m_status;
  s.frame = m_nFrame.load();
  s.tick = m_nTick.load();
  s.loops = m_nLoops.load();
  s.countingIn = m_bCountingIn.load();
  return s;
}

void Player::Audition(const AuditionNote& note) {
  QueuedAudition q;
  q.note = note;
  q.note.member &= 15;
  q.requestFrame = OutputFrameNow();
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(m_auditionMutex);
    m_lastAudition = std::chrono::steady_clock::now();
    const bool ready = m_pEngine && IsPresetReady(q.note);
    std::vector<QueuedAudition>& to = ready ? m_auditions : m_auditionsToLoad;
    if (to.size() >= kMaxAuditions) return;  // a burst beyond this is not worth hearing
    to.push_back(q);
    wake = !ready || !m_bOutputOpen;
    if (!m_bOutputOpen) m_bWantOutput = true;
  }
  if (wake) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wake.notify_all();
  }
}

void Player::AuditionOff(uint8_t member, uint8_t key) {
  QueuedAudition q;
  q.note.member = member & 15;
  q.note.key = key;
  q.off = true;
  std::lock_guard<std::mutex> lock(m_auditionMutex);
  // Behind a note still waiting for its samples, the note-off waits too.
  std::vector<QueuedAudition>& to = m_auditionsToLoad.empty() ? m_auditions : m_auditionsToLoad;
  if (to.size() < kMaxAuditions) to.push_back(q);
}

void Player::KeepOutputOpen(bool keep) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (keep && !m_bKeepOpen) m_bIdleFailed = false;
  m_bKeepOpen = keep;
  m_wake.notify_all();
}

Player::AuditionTiming Player::LastAuditionTiming() const {
  return {m_nAuditionRequestFrame.load(), m_nAuditionSoundFrame.load()};
}

bool Player::IsPresetReady(const AuditionNote& note) const {
  // Called with m_auditionMutex held; the pinned set changes only under it.
  if (note.member == 9) return m_readyPresets.count({128, note.program}) != 0;
  return m_readyPresets.count({note.bank, note.program}) != 0;
}

void Player::LoadAuditionPresets() {
  std::vector<QueuedAudition> waiting;
  {
    std::lock_guard<std::mutex> lock(m_auditionMutex);
    waiting.swap(m_auditionsToLoad);
  }
  if (waiting.empty() || !m_pEngine) return;
  std::set<std::pair<int, int>> ready;
  for (const QueuedAudition& q : waiting) {
    if (q.off) continue;
    if (q.note.member == 9) {
      if (m_pEngine->Pin(128, q.note.program) || m_pEngine->Pin(128, 0)) ready.insert({128, q.note.program});
    } else if (m_pEngine->Pin(q.note.bank, q.note.program) || m_pEngine->Pin(0, q.note.program)) {
      ready.insert({q.note.bank, q.note.program});
    }
  }
  std::lock_guard<std::mutex> lock(m_auditionMutex);
  m_readyPresets.insert(ready.begin(), ready.end());
  for (const QueuedAudition& q : waiting)
    if (m_auditions.size() < kMaxAuditions) m_auditions.push_back(q);
}

void Player::WaitUntilLoaded() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_loaded.wait(lock, [this] { return m_bTried && !m_bReload; });
}

void Player::SetStatus(State state, Failure failure, const std::string& detail, uint64_t serial) {
  // Only the newest request's outcome is reported.
  if (serial != m_nSerial) return;
  m_status.state = state;
  m_status.failure = failure;
  m_status.detail = detail;
  m_status.serial = serial;
}

bool Player::EnsureLoaded(std::unique_lock<std::mutex>& lock) {
  if (!m_bReload && m_pEngine) return m_pEngine->IsLoaded();
  const std::string path = m_strSoundFont;
  m_bReload = false;
  lock.unlock();
  auto engine = std::make_unique<SynthEngine>();
  std::string error;
  bool bOk = !path.empty() && engine->Load(path, error);
  lock.lock();
  {
    std::lock_guard<std::mutex> alock(m_auditionMutex);
    m_pEngine = std::move(engine);
    m_readyPresets.clear();
    if (bOk) m_readyPresets = {{0, 0}, {128, 0}};
  }
  ForgetAuditionPrograms();
  m_strLoadedFont = path;
  m_bTried = true;
  m_status.soundFontReady = bOk;
  m_loaded.notify_all();
  return bOk;
}

bool Player::OpenOutput(std::string& tried) {
  std::string driver;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    driver = m_strDriver;
  }
  if (driver == "null" || driver.rfind("file:", 0) == 0) {
    const std::string path = driver == "null" ? std::string() : driver.substr(5);
    auto sink = std::make_unique<ClockSink>(this, path);
    tried = driver;
    if (!sink->Usable(path)) return false;
    m_pSink = std::move(sink);
    return true;
  }
  std::vector<std::string> drivers = driver.empty() ? DefaultAudioDrivers() : std::vector<std::string>{driver};
  for (const std::string& name : drivers) {
    if (!tried.empty()) tried += ", ";
    tried += name;
    fluid_settings_setstr(m_pEngine->Settings(), "audio.driver", name.c_str());
    // Two periods of 256 frames (11.6 ms at 44.1 kHz): an auditioned note
    // leaves the synthesizer within them, and dense scores still render in
    // time on an ordinary desktop.
    fluid_settings_setint(m_pEngine->Settings(), "audio.period-size", kOutputPeriod);
    fluid_settings_setint(m_pEngine->Settings(), "audio.periods", kOutputPeriods);
    if (fluid_audio_driver_t* d = new_fluid_audio_driver2(m_pEngine->Settings(), Trampoline, this)) {
      m_pSink = std::make_unique<FluidSink>(d);
      return true;
    }
  }
  return false;
}

void Player::CloseOutput() {
  m_pSink.reset();  // the callback is not running any more after this
  {
    std::lock_guard<std::mutex> lock(m_auditionMutex);
    m_bOutputOpen = false;
  }
  m_pCursor.reset();
  m_sounding.clear();
  m_bCountingIn = false;
  if (m_pEngine) m_pEngine->Reset();
  ForgetAuditionPrograms();
}

bool Player::OpenIdleOutput() {
  if (m_pSink || !m_pEngine || !m_pEngine->IsLoaded()) return m_pSink != nullptr;
  m_options = PlayOptions{};
  m_nOutputFrames = 0;
  m_nCallbackStartNs = 0;
  std::string tried;
  const bool bOpen = OpenOutput(tried);
  std::lock_guard<std::mutex> lock(m_auditionMutex);
  m_bOutputOpen = bOpen;
  m_bWantOutput = false;
  return bOpen;
}

void Player::RenderAuditions(int len) {
  // Note-offs that are due within this period end at its start: audition
  // lengths need no finer clock.
  const uint64_t now = m_nOutputFrames.load();
  for (size_t i = 0; i < m_sounding.size();) {
    if (m_sounding[i].endFrame != 0 && m_sounding[i].endFrame <= now + static_cast<uint64_t>(len)) {
      m_pEngine->NoteOff(m_sounding[i].channel, m_sounding[i].key);
      m_sounding[i] = m_sounding.back();
      m_sounding.pop_back();
    } else {
      ++i;
    }
  }
  m_auditionBatch.clear();
  {
    std::unique_lock<std::mutex> lock(m_auditionMutex, std::try_to_lock);
    if (lock.owns_lock()) m_auditionBatch.swap(m_auditions);
  }
  for (const QueuedAudition& q : m_auditionBatch) {
    const int member = q.note.member;
    const int channel = kAuditionChannelBase + member;
    if (q.off) {
      m_pEngine->NoteOff(channel, q.note.key);
      for (size_t i = 0; i < m_sounding.size(); ++i)
        if (m_sounding[i].channel == channel && m_sounding[i].key == q.note.key) {
          m_sounding[i] = m_sounding.back();
          m_sounding.pop_back();
          break;
        }
      continue;
    }
    if (m_auditionBank[member] != q.note.bank || m_auditionProgram[member] != q.note.program) {
      m_pEngine->SelectProgram(channel, q.note.bank, q.note.program);
      m_auditionBank[member] = q.note.bank;
      m_auditionProgram[member] = q.note.program;
    }
    // The same key again restarts it.
    for (size_t i = 0; i < m_sounding.size(); ++i)
      if (m_sounding[i].channel == channel && m_sounding[i].key == q.note.key) {
        m_pEngine->NoteOff(channel, q.note.key);
        m_sounding[i] = m_sounding.back();
        m_sounding.pop_back();
        break;
      }
    m_pEngine->NoteOn(channel, q.note.key, q.note.velocity);
    if (m_sounding.size() < kMaxAuditions) {
      const uint64_t frames = static_cast<uint64_t>(q.note.millis * kSampleRate / 1000.0);
      m_sounding.push_back({static_cast<uint8_t>(channel), q.note.key, q.note.millis ? now + frames + 1 : 0});
    }
    m_nAuditionRequestFrame = q.requestFrame;
    m_nAuditionSoundFrame = 0;
    m_bAuditionListening = true;
  }
  m_auditionBatch.clear();
}

void Player::Click(bool accent) {
  m_pEngine->NoteOff(kClickChannel, kClickKeys[0]);
  m_pEngine->NoteOff(kClickChannel, kClickKeys[1]);
  m_pEngine->NoteOn(kClickChannel, kClickKeys[accent ? 0 : 1], accent ? 120 : 90);
}

bool Player::AuditionsPending() {
  std::lock_guard<std::mutex> lock(m_auditionMutex);
  return !m_auditionsToLoad.empty() || (m_bWantOutput && !m_bOutputOpen);
}

std::chrono::steady_clock::time_point Player::LastAuditionTime() {
  std::lock_guard<std::mutex> lock(m_auditionMutex);
  return m_lastAudition;
}

uint64_t Player::OutputFrameNow() const {
  // The output's clock between two callbacks: the frames handed out by the
  // last one, plus the time since it began.
  const int64_t since = std::chrono::steady_clock::now().time_since_epoch().count() - m_nCallbackStartNs.load();
  const uint64_t at = m_nCallbackStartFrame.load();
  const uint64_t handedOut = m_nOutputFrames.load();
  if (m_nCallbackStartNs.load() == 0 || since < 0) return handedOut;
  // A callback that comes late does not make the clock run past the frames
  // it has handed out: the next period starts there.
  return std::min(handedOut, at + static_cast<uint64_t>(double(since) * 1e-9 * kSampleRate));
}

int Player::RenderCallback(int len, int nfx, float* fx[], int nout, float* out[]) {
  if (!m_pEngine) return 0;
  m_nCallbackStartFrame = m_nOutputFrames.load();
  m_nCallbackStartNs = std::chrono::steady_clock::now().time_since_epoch().count();
  RenderAuditions(len);
  const int no = std::min(nout, 8), nf = std::min(nfx, 8);
  auto renderRun = [&](int offset, int count) {
    float* o[8];
    float* f[8];
    for (int i = 0; i < no; ++i) o[i] = out[i] + offset;
    for (int i = 0; i < nf; ++i) f[i] = fx[i] + offset;
    m_pEngine->Process(count, nf, fx ? f : nullptr, no, o);
  };
  PerformanceCursor* cursor = m_pCursor.get();
  if (!cursor || m_bEnded) {
    // Nothing plays: the output runs for auditions alone.
    renderRun(0, len);
  } else {
    int done = 0;
    while (done < len) {
      int run = len - done;
      if (m_nCountInPos < m_nCountInFrames) {
        // The count-in: clicks alone, before the music's first frame.
        if (m_nCountInPos >= CountInClickFrame(m_nCountInClicks)) {
          Click(m_nCountInClicks == 0);
          ++m_nCountInClicks;
        }
        const uint64_t until = std::min(CountInClickFrame(m_nCountInClicks), m_nCountInFrames) - m_nCountInPos;
        if (until < static_cast<uint64_t>(run)) run = static_cast<int>(until);
        renderRun(done, run);
        m_nCountInPos += static_cast<uint64_t>(run);
        if (m_nCountInPos >= m_nCountInFrames) m_bCountingIn = false;
        done += run;
        continue;
      }
      const uint64_t frame = cursor->Frame();
      // Clicks go with the music: a playback that has ended but still rings
      // clicks no more.
      if (m_options.metronome && frame >= m_nNextClickFrame && frame < m_nLoopEndFrame) {
        Click(m_nNextClickTick % m_nMeasureTicks == 0);
        m_nNextClickTick += m_nBeatTicks;
        m_nNextClickFrame = cursor->Schedule().FrameOfTick(m_nNextClickTick);
      }
      if (m_options.loop && frame >= m_nLoopEndFrame) {
        m_pEngine->Silence(0, kScoreChannels - 1);
        cursor->Rewind(*m_pEngine, m_options.loopFromTick);
        m_nLoops = m_nLoops.load() + 1;
        m_nNextClickTick = FirstBeatFrom(m_options.loopFromTick);
        m_nNextClickFrame = cursor->Schedule().FrameOfTick(m_nNextClickTick);
        continue;
      }
      if (m_options.metronome && m_nNextClickFrame > frame && m_nNextClickFrame - frame < static_cast<uint64_t>(run))
        run = static_cast<int>(m_nNextClickFrame - frame);
      if (m_options.loop && m_nLoopEndFrame - frame < static_cast<uint64_t>(run))
        run = static_cast<int>(m_nLoopEndFrame - frame);
      cursor->Advance(*m_pEngine, run, [&](int offset, int count) { renderRun(done + offset, count); });
      done += run;
    }
    m_nFrame = cursor->Frame();
    m_nTick = cursor->Schedule().TickOfFrame(cursor->Frame());
    // Without a loop, playback ends after the last sound (and its ring);
    // clicks alone keep nobody waiting.
    if (!m_options.loop && cursor->PastEnd() &&
        (m_pEngine->ActiveVoices() == 0 || cursor->Frame() >= cursor->Schedule().EndFrame() + kTailFrames))
      m_bEnded = true;
  }
  if (m_bAuditionListening) {
    for (int c = 0; c < no && m_bAuditionListening; ++c)
      for (int i = 0; i < len; ++i)
        if (out[c][i] > kAudible || out[c][i] < -kAudible) {
          m_nAuditionSoundFrame = m_nOutputFrames.load() + static_cast<uint64_t>(i);
          m_bAuditionListening = false;
          break;
        }
  }
  m_nOutputFrames = m_nOutputFrames.load() + static_cast<uint64_t>(len);
  return 0;
}

uint64_t Player::CountInClickFrame(uint64_t beat) const {
  const EventSchedule& schedule = m_pCursor->Schedule();
  return schedule.FrameOfTick(m_nCountInStartTick + beat * m_nBeatTicks) - schedule.FrameOfTick(m_nCountInStartTick);
}

uint64_t Player::FirstBeatFrom(uint64_t tick) const {
  return (tick + m_nBeatTicks - 1) / m_nBeatTicks * m_nBeatTicks;
}

void Player::Run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  EnsureLoaded(lock);  // the SoundFont loads at once, before anyone plays
  while (true) {
    m_wake.wait_for(lock, std::chrono::milliseconds(m_pSink ? 20 : 1000),
                    [this] {
                      // A new SoundFont waits until nothing plays.
                      return m_bQuit || m_command.kind != Command::kNone || (m_bReload && !m_pSink) || m_bEnded ||
                             AuditionsPending() || (WantsIdleOutput() && !m_pSink);
                    });
    if (m_bQuit) break;
    if (AuditionsPending()) {
      // Samples first (the callback must never read the disk), then the
      // output when it is closed.
      lock.unlock();
      LoadAuditionPresets();
      lock.lock();
      if (!m_pSink && !m_bReload) {
        lock.unlock();
        OpenIdleOutput();
        lock.lock();
      }
    }
    if (m_bEnded && m_pSink) {
      const uint64_t serial = m_status.serial;
      lock.unlock();
      CloseOutput();
      m_bEnded = false;
      lock.lock();
      if (m_status.state == State::kPlaying) SetStatus(State::kIdle, Failure::kNone, "", serial);
    }
    Command command = std::move(m_command);
    m_command = Command{};
    if (command.kind == Command::kNone) {
      if (m_bReload && !m_pSink) EnsureLoaded(lock);
      if (WantsIdleOutput() && !m_pSink) {
        lock.unlock();
        const bool bOpen = OpenIdleOutput();
        lock.lock();
        // An output that does not open is not tried again and again: only
        // after the settings change, or for the next playback.
        if (!bOpen) m_bIdleFailed = true;
      } else if (!m_bKeepOpen && m_pSink && !m_pCursor &&
                 std::chrono::steady_clock::now() - LastAuditionTime() > kIdleOutputKept) {
        // An output opened for auditions alone closes again when they stop.
        lock.unlock();
        CloseOutput();
        lock.lock();
      }
      continue;
    }
    // Stop or play: whatever plays ends first.
    lock.unlock();
    CloseOutput();
    lock.lock();
    if (command.kind == Command::kStop) continue;  // an output kept open opens again on the next turn

    if (!EnsureLoaded(lock)) {
      SetStatus(State::kFailed, m_strLoadedFont.empty() ? Failure::kNoSoundFont : Failure::kBadSoundFont,
                m_strLoadedFont, command.serial);
      continue;
    }
    if (command.serial != m_nSerial) continue;  // a newer request is waiting
    lock.unlock();
    // Every sample the music needs is read now, not in the audio callback.
    m_pEngine->PinPresetsOf(*command.performance);
    {
      std::lock_guard<std::mutex> alock(m_auditionMutex);
      m_readyPresets.insert(m_pEngine->Pinned().begin(), m_pEngine->Pinned().end());
    }
    m_pCursor = std::make_unique<PerformanceCursor>(command.performance, kSampleRate);
    PreparePractice(command.options, *command.performance);
    m_nFrame = 0;
    m_nTick = 0;
    m_nLoops = 0;
    m_nOutputFrames = 0;
    m_nCallbackStartNs = 0;
    m_bEnded = false;
    std::string tried;
    const bool bOpen = OpenOutput(tried);
    if (!bOpen) m_pCursor.reset();
    {
      std::lock_guard<std::mutex> alock(m_auditionMutex);
      m_bOutputOpen = bOpen;
      m_bWantOutput = false;
    }
    lock.lock();
    if (bOpen)
      SetStatus(State::kPlaying, Failure::kNone, "", command.serial);
    else
      SetStatus(State::kFailed, Failure::kNoAudioDevice, tried, command.serial);
  }
  lock.unlock();
  CloseOutput();
}

void Player::PreparePractice(const PlayOptions& options, const perform::Performance& performance) {
  m_options = options;
  const uint32_t unit = performance.beatUnit ? performance.beatUnit : 4;
  m_nBeatTicks = std::max<uint64_t>(1, perform::kTicksPerQuarter * 4 / unit);
  m_nMeasureTicks = m_nBeatTicks * std::max<uint32_t>(1, performance.beatsPerMeasure);
  const EventSchedule& schedule = m_pCursor->Schedule();
  const uint64_t loopEnd = options.loopEndTick ? options.loopEndTick : performance.endTick;
  if (m_options.loop && loopEnd <= options.loopFromTick) m_options.loop = false;  // nothing to repeat
  m_nLoopEndFrame = schedule.FrameOfTick(loopEnd);
  if (m_options.loop && options.loopFromTick > 0) m_pCursor->Rewind(*m_pEngine, options.loopFromTick);
  m_nNextClickTick = FirstBeatFrom(m_options.loop ? options.loopFromTick : 0);
  m_nNextClickFrame = schedule.FrameOfTick(m_nNextClickTick);
  // The count-in lasts one measure at the tempo the music starts with.
  const uint64_t startTick = m_options.loop ? options.loopFromTick : 0;
  m_nCountInStartTick = startTick;
  m_nCountInFrames = 0;
  if (options.countIn)
    m_nCountInFrames = schedule.FrameOfTick(startTick + m_nMeasureTicks) - schedule.FrameOfTick(startTick);
  m_nCountInPos = 0;
  m_nCountInClicks = 0;
  m_bCountingIn = m_nCountInFrames > 0;
}

}  // namespace partiva::audio
